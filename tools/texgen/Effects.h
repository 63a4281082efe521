#pragma once

#include <vector>

#include "tools/texgen/PaintedTexture.h"

// The effect textures: particle sheets (cells of soft glows, smoke, sparks,
// flames, rings, debris, drops and flashes) and the one-image effects.
std::vector<PaintedTexture> paintEffectTextures();
