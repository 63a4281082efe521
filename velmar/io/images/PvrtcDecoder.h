#pragma once

#include <cstddef>
#include <cstdint>

// PVRTC (version 1) decompression. Each 64-bit block holds a 32-bit
// modulation word and two low-resolution colours; the colour images are
// upscaled bilinearly from the block centres (wrapping at the edges) and
// blended per pixel by the modulation. Blocks lie in Morton order.
//
// 4 bits per pixel: 4 x 4 blocks; 2 bits per pixel: 8 x 4 blocks. The stored
// block grid is never smaller than 2 x 2 blocks, and both sides must be
// powers of two.

// Bytes of one level, the small-size padding included; 0 when the size is
// not a power of two.
size_t pvrtcLevelSize(int32_t width, int32_t height, bool twoBitsPerPixel);

// Decodes a level into width x height RGBA8 pixels, rows top to bottom;
// false when the size is not valid or the data are shorter than the level.
bool decodePvrtc(const uint8_t* data, size_t dataSize, int32_t width, int32_t height, bool twoBitsPerPixel,
                 uint8_t* rgba);
