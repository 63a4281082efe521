#pragma once

#include <vector>

#include "tools/texgen/PaintedTexture.h"

// The four skies of the world layer as cube maps, one file per face
// ("sky<n>@ct<u|d|l|r|f|b>.pvr"): a gradient from the zenith down to a pale
// horizon and a hazy band below it.
std::vector<PaintedTexture> paintSkyTextures();
