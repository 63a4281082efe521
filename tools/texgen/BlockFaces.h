#pragma once

#include <vector>

#include "tools/texgen/PaintedTexture.h"

// The world's textures: the 8 x 8 block-face atlas, the 4 x 4 plant atlas,
// the water frames and the glass and fence icon textures.
std::vector<PaintedTexture> paintBlockTextures();
