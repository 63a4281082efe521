#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A DDS file read from memory: the legacy header with its pixel format, or
// the DX10 extension. The levels of the first image (face or array element)
// are described in place; nothing is copied until a level is asked for.
class DdsFile {
public:
    // How a level's stored bytes reach the GPU.
    enum class Storage { dxt1, dxt3, dxt5, rgba8, bgra8, bgrx8, rgb8, bgr8, luminance8, luminanceAlpha8, alpha8 };

    struct Level {
        int32_t width = 0;
        int32_t height = 0;
        size_t offset = 0;  // from the start of the file
        size_t size = 0;
    };

    // False, with the reason in *error, for anything malformed or unsupported.
    // The bytes must outlive the file object.
    bool parse(const uint8_t* bytes, size_t byteCount, std::string* error);

    bool isCompressed() const;
    // The squish flag of a DXT storage: DXT3 and DXT5 by name, else DXT1.
    int squishFlags() const;
    // GL internal format, external format and type of an upload as stored;
    // the compressed ones have only the internal format.
    uint32_t glInternalFormat() const;
    uint32_t glFormat() const;
    uint32_t glType() const;

    const uint8_t* levelData(size_t level) const { return bytes_ + levels[level].offset; }
    // A level as GL takes it uncompressed: RGBA8 for DXT (decompressed) and
    // for the four-byte layouts, the stored bytes otherwise.
    void levelPixels(size_t level, std::vector<uint8_t>& out) const;

    Storage storage = Storage::rgba8;
    bool dxt1HasAlpha = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Level> levels;

private:
    const uint8_t* bytes_ = nullptr;
};
