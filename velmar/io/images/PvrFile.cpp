/*
 * Reads a PVR header from memory, checks it and works out where each mip level lies in the same
 * buffer; no pixel is decoded or copied here. parse has to succeed first: it fills in the pixel
 * layout, the size and the level list and keeps the caller's pointer, so the buffer must outlive
 * every use of levelData. The GL getters then only translate the parsed layout into GL constants,
 * one for compressed uploads and two for plain ones.
 */
#include "velmar/io/images/PvrFile.h"

#include "velmar/io/images/PvrtcDecoder.h"
#include "velmar/io/images/TextureFileReading.h"
#include "velmar/io/images/TextureLimits.h"

namespace {

constexpr uint32_t kShortHeader = 44;
constexpr uint32_t kTaggedHeader = 52;
constexpr uint32_t kTag = 0x21525650;  // "PVR!"
constexpr uint32_t kFlagTwiddled = 0x200;
constexpr uint32_t kFlagAlpha = 0x8000;

// Writes `pixels` only for a type it knows. Both PVRTC layouts have two type codes each, which are
// treated alike from here on.
bool pixelsOf(uint32_t type, PvrFile::Pixels& pixels)
{
    using P = PvrFile::Pixels;
    switch (type) {
    case 0x10: pixels = P::rgba4444; return true;
    case 0x11: pixels = P::rgba5551; return true;
    case 0x12: pixels = P::rgba8888; return true;
    case 0x13: pixels = P::rgb565; return true;
    case 0x15: pixels = P::rgb888; return true;
    case 0x16: pixels = P::luminance8; return true;
    case 0x17: pixels = P::luminanceAlpha88; return true;
    case 0x1B: pixels = P::alpha8; return true;
    case 0x0C: case 0x18: pixels = P::pvrtc2; return true;
    case 0x0D: case 0x19: pixels = P::pvrtc4; return true;
    default: return false;  // 555, BGRA and the rest
    }
}

size_t bitsPerPixel(PvrFile::Pixels pixels)
{
    using P = PvrFile::Pixels;
    switch (pixels) {
    case P::rgba8888: return 32;
    case P::rgb888: return 24;
    case P::luminance8: case P::alpha8: return 8;
    // The remaining plain layouts (4444, 5551, 565, luminance with alpha) take 16 bits. PVRTC
    // would land here too, but parse sizes it by whole blocks instead.
    default: return 16;
    }
}

bool isPowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

bool PvrFile::parse(const uint8_t* bytes, size_t byteCount, std::string* error)
{
    auto fail = [&](const char* why) { return refuseTextureFile(error, why, levels, bytes_); };
    levels.clear();
    if (bytes == nullptr || byteCount < kShortHeader)
        return fail("not a PVR file");
    const uint32_t headerSize = readLE32(bytes);
    if (headerSize != kShortHeader && headerSize != kTaggedHeader)
        return fail("not a PVR file");
    // The length test comes first so that the tag, bytes 44 to 47, is read only when all 52 header
    // bytes are there.
    if (headerSize == kTaggedHeader && (byteCount < kTaggedHeader || readLE32(bytes + 44) != kTag))
        return fail("not a PVR file");
    // Height is stored before width.
    const uint32_t fileHeight = readLE32(bytes + 4);
    const uint32_t fileWidth = readLE32(bytes + 8);
    const uint32_t mipCount = readLE32(bytes + 12);
    const uint32_t flags = readLE32(bytes + 16);

    if (!pixelsOf(flags & 0xFF, pixels))
        return fail("PVR pixel format not supported");
    if ((flags & kFlagTwiddled) && !isPvrtc())
        return fail("twiddled PVR data are only taken as PVRTC");
    if (fileWidth == 0 || fileHeight == 0 || fileWidth > kMaxTextureSide || fileHeight > kMaxTextureSide)
        return fail("PVR size out of range");
    if (isPvrtc() && (!isPowerOfTwo(fileWidth) || !isPowerOfTwo(fileHeight)))
        return fail("PVRTC size is not a power of two");
    width = static_cast<int32_t>(fileWidth);
    height = static_cast<int32_t>(fileHeight);
    // The header counts the levels below the first, so the count must stay under the chain length:
    // 8 x 8 has four levels (8, 4, 2, 1) and may claim at most 3.
    if (mipCount >= static_cast<uint32_t>(fullMipChainLength(width, height)))
        return fail("PVR file claims more levels than its size has");
    mipLevelCount = static_cast<int32_t>(mipCount);
    hasAlpha = (flags & kFlagAlpha) != 0;

    size_t offset = headerSize;
    for (uint32_t i = 0; i <= mipCount; ++i) {
        Level level;
        level.width = mipSize(width, static_cast<int>(i));
        level.height = mipSize(height, static_cast<int>(i));
        // PVRTC levels are whole blocks with a minimum grid, so small ones take more than their
        // pixel count suggests. Plain levels are tightly packed: 4 x 4 in 565 is 4 * 4 * 16 / 8 =
        // 32 bytes.
        if (isPvrtc())
            level.size = pvrtcLevelSize(level.width, level.height, pixels == Pixels::pvrtc2);
        else
            level.size = (static_cast<size_t>(level.width) * level.height * bitsPerPixel(pixels) + 7) / 8;
        level.offset = offset;
        // `offset` starts within the buffer and grows only by sizes that passed this test, so the
        // subtraction cannot wrap. Bytes after the last level are ignored.
        if (level.size > byteCount - offset)
            return fail("PVR file ends inside its image data");
        offset += level.size;
        levels.push_back(level);
    }
    bytes_ = bytes;
    return true;
}

uint32_t PvrFile::glCompressedFormat() const
{
    // GL_COMPRESSED_RGB(A)_PVRTC_{4,2}BPPV1_IMG
    if (pixels == Pixels::pvrtc4)
        return hasAlpha ? 0x8C02 : 0x8C00;
    // Whatever is not pvrtc4 ends here, so the result means something only when isPvrtc() holds.
    return hasAlpha ? 0x8C03 : 0x8C01;
}

uint32_t PvrFile::glFormat() const
{
    switch (pixels) {
    case Pixels::rgb565: case Pixels::rgb888: return 0x1907;  // GL_RGB
    case Pixels::luminance8: return 0x1909;                   // GL_LUMINANCE
    case Pixels::luminanceAlpha88: return 0x190A;             // GL_LUMINANCE_ALPHA
    case Pixels::alpha8: return 0x1906;                       // GL_ALPHA
    default: return 0x1908;                                   // GL_RGBA
    }
}

uint32_t PvrFile::glType() const
{
    switch (pixels) {
    case Pixels::rgba4444: return 0x8033;  // GL_UNSIGNED_SHORT_4_4_4_4
    case Pixels::rgba5551: return 0x8034;  // GL_UNSIGNED_SHORT_5_5_5_1
    case Pixels::rgb565: return 0x8363;    // GL_UNSIGNED_SHORT_5_6_5
    // The layouts with whole bytes per channel end here, where the three packed ones above need a
    // 16-bit type.
    default: return 0x1401;                // GL_UNSIGNED_BYTE
    }
}
