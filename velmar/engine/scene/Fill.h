#pragma once

#include <cstdint>

#include "velmar/engine/scene/Sprite.h"

// A sprite of one solid colour.
class Fill : public Sprite {
public:
    // colour 0xRRGGBB; a negative colour leaves the fill textured, so it draws
    // nothing until a texture is set. Display sizes of 0 take the fill size.
    Fill(int32_t rgb, float fillWidth, float fillHeight, float fillAlpha, float displayWidth = 0.0f,
         float displayHeight = 0.0f);
};
