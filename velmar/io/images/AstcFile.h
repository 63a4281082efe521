#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An .astc file read from memory: a 16-byte header and the blocks of one image.
class AstcFile {
public:
    static constexpr size_t kHeaderSize = 16;

    // False, with the reason in *error, for a bad header, a block size
    // without a 2-D GL format, or fewer block bytes than the header announces.
    bool parse(const uint8_t* bytes, size_t byteCount, std::string* error);

    // GL_COMPRESSED_RGBA_ASTC_<w>x<h>_KHR, or 0 for a pair without one.
    static uint32_t glFormatFor(int blockWidth, int blockHeight);

    const uint8_t* blocks = nullptr;
    uint32_t glFormat = 0;
    int32_t blockWidth = 0;
    int32_t blockHeight = 0;
    int32_t blockDepth = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    uint32_t dataSize = 0;  // 16 bytes per block
};
