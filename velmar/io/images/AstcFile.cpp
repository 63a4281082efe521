/*
 * Validates the header of an .astc file held in memory and works out which GL compressed format
 * its blocks need and how many bytes they take. Nothing is copied: on success blocks points into
 * the caller's buffer, which must outlive its use. glFormatFor also works on its own; parse calls
 * it as one of its checks, before the data size is computed.
 */
#include "velmar/io/images/AstcFile.h"

#include "velmar/io/images/TextureFileReading.h"

namespace {

constexpr uint32_t kMagic = 0x5CA1AB13;

uint32_t read24(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// Rounds up, so a partly covered edge block counts in full: 10 pixels in blocks of 4 give (10 + 4
// - 1) / 4 = 3.
uint64_t blocksAlong(uint32_t pixels, uint32_t block)
{
    return (static_cast<uint64_t>(pixels) + block - 1) / block;
}

}  // namespace

uint32_t AstcFile::glFormatFor(int w, int h)
{
    struct Entry {
        int w, h;
        uint32_t format;
    };
    static const Entry table[] = {
        {4, 4, 0x93B0},  {5, 4, 0x93B1},  {5, 5, 0x93B2},   {6, 5, 0x93B3},   {6, 6, 0x93B4},
        {8, 5, 0x93B5},  {8, 6, 0x93B6},  {8, 8, 0x93B7},   {10, 5, 0x93B8},  {10, 6, 0x93B9},
        {10, 8, 0x93BA}, {10, 10, 0x93BB}, {12, 10, 0x93BC}, {12, 12, 0x93BD},
    };
    for (const Entry& entry : table)
        if (entry.w == w && entry.h == h)
            return entry.format;
    return 0;
}

bool AstcFile::parse(const uint8_t* bytes, size_t byteCount, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error != nullptr)
            *error = why;
        // These two are reset even if an earlier parse had set them; the other fields may keep
        // values from the refused header.
        blocks = nullptr;
        glFormat = 0;
        return false;
    };
    if (bytes == nullptr || byteCount < kHeaderSize)
        return fail("ASTC file shorter than its header");
    const uint32_t magic = readLE32(bytes);
    blockWidth = bytes[4];
    blockHeight = bytes[5];
    blockDepth = bytes[6];
    if (magic != kMagic)
        return fail("not an ASTC file");
    if (blockWidth < 3 || blockWidth > 12 || blockHeight < 3 || blockHeight > 12 ||
        (blockDepth != 1 && (blockDepth < 3 || blockDepth > 12)))
        return fail("ASTC block size out of range");
    const uint32_t w = read24(bytes + 7);
    const uint32_t h = read24(bytes + 10);
    const uint32_t d = read24(bytes + 13);
    if (w == 0 || h == 0 || d == 0)
        return fail("ASTC image has no pixels");
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    depth = static_cast<int32_t>(d);
    glFormat = glFormatFor(blockWidth, blockHeight);
    if (glFormat == 0)
        return fail("ASTC block size has no 2-D format");

    // Each factor is below 2^24, so the running product is checked against
    // what the file holds before it can overflow.
    const uint64_t available = (byteCount - kHeaderSize) / 16;
    uint64_t count = blocksAlong(w, static_cast<uint32_t>(blockWidth)) * blocksAlong(h, static_cast<uint32_t>(blockHeight));
    if (count > available)
        return fail("ASTC file ends inside its blocks");
    count *= blocksAlong(d, static_cast<uint32_t>(blockDepth));
    // The byte size is also held to what a signed 32-bit length can carry. A 10x10 image of depth
    // 1 in 4x4 blocks needs 3 * 3 * 1 = 9 blocks, 144 bytes.
    if (count > available || count * 16 > 0x7FFFFFFF)
        return fail("ASTC file ends inside its blocks");
    dataSize = static_cast<uint32_t>(count * 16);
    blocks = bytes + kHeaderSize;
    return true;
}
