#pragma once

#include <string>

#include "tools/texgen/Image.h"

class GlyphRaster;

// Draws the symbol named by `key` (an icon name without its "ui_icon_"
// prefix, or one of the sheet symbols) into the square (x, y, size) of the
// image. False when no symbol has that name.
bool drawSymbol(Image& img, const GlyphRaster& font, const std::string& key, float x, float y, float size);
