#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/texgen/Image.h"

// A named rectangle of a painted atlas.
struct PaintedFrame {
    std::string name;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// One texture file the generator writes, with its named frames.
struct PaintedTexture {
    std::string file;
    Image image;
    std::vector<PaintedFrame> frames;
};
