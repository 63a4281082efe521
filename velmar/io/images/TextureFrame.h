#pragma once

#include <cstdint>
#include <string>

// A named sub-rectangle of an atlas texture, in the atlas's pixels.
struct TextureFrame {
    std::string frameName;
    std::string textureName;
    float width = 0.0f;
    float height = 0.0f;
    int32_t x = 0;
    int32_t y = 0;
    int32_t frameCount = 1;
    int32_t frameLayout = 1;
    int32_t framesPerRow = 1;
    float sizeFactor = 1.0f;  // 1 / the atlas scale: pixels times this are display units
    uint8_t nineSlice = 0;
    float marginTop = 0.0f;
    float marginRight = 0.0f;
    float marginBottom = 0.0f;
    float marginLeft = 0.0f;
};
