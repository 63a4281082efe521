/*
 * Walks a KTX file in memory, checks that its key/value pairs and levels follow one another inside
 * the buffer, and records where each level lies. A single cursor runs from the header past the
 * key/value data and through the levels, staying at or below the file size. levelData points into
 * the caller's buffer, which must stay alive.
 */
#include "velmar/io/images/KtxFile.h"

#include "velmar/io/images/TextureFileReading.h"
#include "velmar/io/images/TextureLimits.h"

namespace {

constexpr size_t kHeaderEnd = 12 + 13 * 4;

// Bytes missing to the next multiple of 4: 5 gives 3 - 8 % 4 = 3, and 8 gives 3 - 11 % 4 = 0.
uint64_t padding(uint64_t size)
{
    return 3 - ((size + 3) % 4);
}

}  // namespace

bool KtxFile::parse(const uint8_t* bytes, size_t byteCount, std::string* error, uint32_t levelWidth,
                    uint32_t levelHeight)
{
    auto fail = [&](const char* why) { return refuseTextureFile(error, why, levels, bytes_); };
    levels.clear();
    if (bytes == nullptr || byteCount < kHeaderEnd)
        return fail("KTX file shorter than its header");
    const uint8_t* values = bytes + 12;
    glType = readLE32(values + 4);
    glFormat = readLE32(values + 12);
    glInternalFormat = readLE32(values + 16);
    pixelWidth = readLE32(values + 24);
    pixelHeight = readLE32(values + 28);
    numberOfFaces = readLE32(values + 40);
    numberOfMipmapLevels = readLE32(values + 44);
    const uint32_t keyValueBytes = readLE32(values + 48);

    // A nonzero levelWidth replaces both sizes; a levelHeight of 0 then counts as one row.
    const uint32_t width = levelWidth != 0 ? levelWidth : pixelWidth;
    const uint32_t rows = levelWidth != 0 ? levelHeight : pixelHeight;
    if (width == 0 || width > kMaxTextureSide || rows > kMaxTextureSide)
        return fail("KTX size out of range");
    if (numberOfFaces > 6)
        return fail("KTX face count out of range");
    const int32_t height = rows == 0 ? 1 : static_cast<int32_t>(rows);
    const uint32_t levelCount = numberOfMipmapLevels == 0 ? 1 : numberOfMipmapLevels;
    if (levelCount > static_cast<uint32_t>(fullMipChainLength(static_cast<int32_t>(width), height)))
        return fail("KTX file claims more levels than its size has");

    const uint64_t size = byteCount;
    if (keyValueBytes > size - kHeaderEnd)
        return fail("KTX key/value data run past the end of the file");
    // Every pair must lie inside the key/value block.
    uint64_t walked = 0;
    while (walked < keyValueBytes) {
        if (keyValueBytes - walked < 4)
            return fail("KTX key/value data are damaged");
        const uint64_t pairSize = readLE32(bytes + kHeaderEnd + walked);
        // Summed in 64 bits, so a huge pair size cannot wrap. The step is at least 4, so the walk
        // ends; a 5-byte pair takes 5 + 3 + 4 = 12.
        const uint64_t step = pairSize + padding(pairSize) + 4;
        if (step > keyValueBytes - walked)
            return fail("KTX key/value data are damaged");
        walked += step;
    }

    uint64_t cursor = kHeaderEnd + walked;
    const uint32_t faces = numberOfFaces == 0 ? 1 : numberOfFaces;
    for (uint32_t i = 0; i < levelCount; ++i) {
        if (size - cursor < 4)
            return fail("KTX file ends before a level");
        Level level;
        level.size = readLE32(bytes + cursor);
        cursor += 4;
        level.offset = static_cast<size_t>(cursor);
        // The faces of a level follow each other, each padded.
        const uint64_t faceStep = level.size + padding(level.size);
        for (uint32_t face = 0; face < faces; ++face) {
            if (level.size > size - cursor)
                return fail("KTX file ends inside a level");
            // The step is cut at the end of the file, so the last face may lack its padding and
            // the unsigned subtractions cannot wrap.
            cursor += faceStep < size - cursor ? faceStep : size - cursor;
        }
        levels.push_back(level);
    }
    bytes_ = bytes;
    return true;
}
