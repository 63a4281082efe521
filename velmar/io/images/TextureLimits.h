#pragma once

#include <cstdint>

// Bounds that every texture file reader applies before it trusts a header.

// Larger than any GPU we run on takes; a header above it is lying or hostile.
constexpr uint32_t kMaxTextureSide = 16384;

// Levels of a full chain down to 1 x 1.
inline int fullMipChainLength(int32_t width, int32_t height)
{
    uint32_t side = static_cast<uint32_t>(width > height ? width : height);
    int levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

// The size of a level, never below 1; the level must be below 32.
inline int32_t mipSize(int32_t size, int level)
{
    const int32_t shifted = size >> level;
    return shifted > 0 ? shifted : 1;
}
