#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A KTX 1 file read from memory: its header values, the key/value data
// skipped, and where each level's bytes lie. Only the first face of a
// level is described; cube maps come as one file per face.
class KtxFile {
public:
    struct Level {
        size_t offset = 0;  // from the start of the file
        uint32_t size = 0;
    };

    // False, with the reason in *error, when the header or a level does not
    // fit the file. The identifier and the endianness value are not compared.
    // A file whose levels are uploaded with another texture's sizes (an
    // alpha companion) gives those: its own sizes are then not checked.
    bool parse(const uint8_t* bytes, size_t byteCount, std::string* error, uint32_t levelWidth = 0,
               uint32_t levelHeight = 0);

    const uint8_t* levelData(size_t level) const { return bytes_ + levels[level].offset; }

    uint32_t glType = 0;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;  // as stored: 0 for a one-row texture
    uint32_t numberOfFaces = 0;
    uint32_t numberOfMipmapLevels = 0;
    std::vector<Level> levels;  // max(1, numberOfMipmapLevels) of them

private:
    const uint8_t* bytes_ = nullptr;
};
