#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ReadStream;

// A decoded PNG: 8 bits per channel, rows top to bottom without padding.
// Grey stays one channel; grey with alpha, palettes and colour keys come out
// as RGBA, 16-bit channels are cut to their high byte.
struct PngImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;     // 1 grey, 3 RGB, 4 RGBA
    int32_t colorType = -1;   // as stored in the file's header
    std::vector<uint8_t> pixels;
};

// A picture laid out for upload: rows bottom-up, both sizes rounded up to a
// multiple of 32, padding zero.
struct PaddedTexture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;  // 3 RGB or 4 RGBA
    std::vector<uint8_t> pixels;
};

// Copies at most size x count bytes from the stream's cursor (only skips
// them without a destination); returns how many it took.
size_t readPngBytes(void* destination, size_t size, size_t count, ReadStream* file);

// False, with the reason in *error, for anything that is not a whole, sane PNG.
bool decodePng(const uint8_t* bytes, size_t byteCount, PngImage& out, std::string* error);

int32_t roundUpTo32(int32_t value);
// Grey becomes RGB with equal channels; alpha is kept as stored.
PaddedTexture padForTexture(const PngImage& image);

// An 8-bit RGBA PNG of the pixels, first row at the top. False when the
// size is not positive or too large.
bool encodePngRgba(const uint8_t* rgba, int32_t width, int32_t height, std::vector<uint8_t>& out);
