#pragma once

#include <cstdint>

// The GL names behind one texture slot. A main name of 0 means no GL texture.
struct TextureIds {
    uint32_t alphaTextureId = 0;  // separate alpha texture (ETC1 pairs), 0 when none
    uint32_t textureId = 0;
    bool discreteAlpha = false;   // the alpha is only ever 0 or 1
    bool isCubeMap = false;
};
