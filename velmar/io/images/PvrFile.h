#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A .pvr file of the legacy layouts (the 44-byte header and the 52-byte
// one tagged "PVR!"), read from memory. Only the first surface is
// described: cube maps come as one file per face.
class PvrFile {
public:
    enum class Pixels { rgba4444, rgba5551, rgba8888, rgb565, rgb888, luminance8, luminanceAlpha88, alpha8, pvrtc2, pvrtc4 };

    struct Level {
        int32_t width = 0;
        int32_t height = 0;
        size_t offset = 0;  // from the start of the file
        size_t size = 0;
    };

    // False, with the reason in *error, for a malformed, lying or
    // unsupported file (twiddled non-PVRTC data, RGB 555, BGRA).
    bool parse(const uint8_t* bytes, size_t byteCount, std::string* error);

    bool isPvrtc() const { return pixels == Pixels::pvrtc2 || pixels == Pixels::pvrtc4; }
    // GL internal format of a compressed upload; format and type otherwise.
    uint32_t glCompressedFormat() const;
    uint32_t glFormat() const;
    uint32_t glType() const;
    const uint8_t* levelData(size_t level) const { return bytes_ + levels[level].offset; }

    Pixels pixels = Pixels::rgba8888;
    bool hasAlpha = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevelCount = 0;  // levels below the first, as the header counts them
    std::vector<Level> levels;

private:
    const uint8_t* bytes_ = nullptr;
};
