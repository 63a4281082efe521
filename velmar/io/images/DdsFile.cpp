/*
 * Reads a DDS header from memory, maps its pixel format to one Storage value and records where
 * each mip level lies. parse has to succeed first: it fills storage, levels and bytes_, from which
 * the format getters, squishFlags and levelPixels derive their answers. A caller can pass stored
 * bytes on through levelData, or ask levelPixels for an uncompressed copy in a channel order GL ES
 * accepts.
 */
#include "velmar/io/images/DdsFile.h"

#include <squish.h>

#include <cstring>

#include "velmar/io/images/TextureFileReading.h"
#include "velmar/io/images/TextureLimits.h"

namespace {

constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
// Both ends count from the start of the file, magic included: 4 + 124 = 128 for the legacy header
// and 148 with the DX10 extension.
constexpr size_t kLegacyEnd = 4 + kHeaderSize;
constexpr size_t kDx10End = kLegacyEnd + 20;

constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kPixelAlphaPixels = 0x1;
constexpr uint32_t kPixelAlpha = 0x2;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRGB = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;

// The first character lands in the lowest byte, so the result matches a little-endian read of the
// four characters in file order; 'D', 'D', 'S', ' ' would give kMagic. The uint8_t casts keep a
// negative char from spreading its sign over the higher bytes.
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// True when the mask covers exactly one whole byte among the first few: 0xFF00 passes, while 0 and
// 0x3FF do not, which keeps out packed layouts such as 10-bit channels.
bool isByteMask(uint32_t mask, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        if (mask == 0xFFu << (8 * i))
            return true;
    return false;
}

// The storage of a legacy pixel format, or false when it has none of ours.
bool legacyStorage(const uint8_t* pf, DdsFile::Storage& storage, bool& dxt1Alpha)
{
    // The block's first word is its own size, already checked by parse, so the fields start at
    // offset 4.
    const uint32_t flags = readLE32(pf + 4);
    const uint32_t code = readLE32(pf + 8);
    const uint32_t bits = readLE32(pf + 12);
    const uint32_t r = readLE32(pf + 16);
    const uint32_t g = readLE32(pf + 20);
    const uint32_t b = readLE32(pf + 24);
    const uint32_t a = readLE32(pf + 28);
    using S = DdsFile::Storage;
    if (flags & kPixelFourCC) {
        dxt1Alpha = (flags & kPixelAlphaPixels) != 0;
        // DXT2 and DXT4 use the block layouts of DXT3 and DXT5 and differ in having premultiplied
        // colour, so each pair shares one storage.
        if (code == fourCC('D', 'X', 'T', '1'))
            storage = S::dxt1;
        else if (code == fourCC('D', 'X', 'T', '2') || code == fourCC('D', 'X', 'T', '3'))
            storage = S::dxt3;
        else if (code == fourCC('D', 'X', 'T', '4') || code == fourCC('D', 'X', 'T', '5'))
            storage = S::dxt5;
        else
            return false;
        return true;
    }
    if ((flags & kPixelRGB) && bits == 32 && isByteMask(r, 4) && isByteMask(g, 4) && isByteMask(b, 4)) {
        // An alpha flag whose mask is not a whole byte counts as no alpha; a blue-first picture
        // then becomes bgrx8 and is expanded as opaque.
        const bool alpha = (flags & kPixelAlphaPixels) && isByteMask(a, 4);
        // Masks describe the pixel as a little-endian word, so the lowest mask is the first byte
        // in memory: r == 0xFF means R, G, B order and r == 0xFF0000 means B, G, R.
        if (r == 0xFF && g == 0xFF00 && b == 0xFF0000)
            storage = S::rgba8;
        else if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            storage = alpha ? S::bgra8 : S::bgrx8;
        else
            return false;
        if (storage == S::rgba8 && !alpha)
            return false;  // RGBX would need its own conversion; no tool writes it
        return true;
    }
    if ((flags & kPixelRGB) && bits == 24) {
        if (r == 0xFF && g == 0xFF00 && b == 0xFF0000)
            storage = S::rgb8;
        else if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            storage = S::bgr8;
        else
            return false;
        return true;
    }
    if ((flags & kPixelLuminance) && bits == 8 && r == 0xFF) {
        storage = S::luminance8;
        return true;
    }
    // Luminance comes first and alpha second, the byte order of GL_LUMINANCE_ALPHA, so levelPixels
    // can copy these bytes unchanged.
    if ((flags & kPixelLuminance) && (flags & kPixelAlphaPixels) && bits == 16 && r == 0xFF && a == 0xFF00) {
        storage = S::luminanceAlpha8;
        return true;
    }
    if ((flags & kPixelAlpha) && bits == 8 && a == 0xFF) {
        storage = S::alpha8;
        return true;
    }
    return false;
}

// The sRGB numbers share the storage of their linear partners, so that difference is not kept. BC1
// sets dxt1Alpha because its number does not tell whether blocks use the transparent mode; the
// other cases leave the flag as the caller set it.
bool dx10Storage(uint32_t dxgiFormat, DdsFile::Storage& storage, bool& dxt1Alpha)
{
    using S = DdsFile::Storage;
    switch (dxgiFormat) {
    case 28: case 29: storage = S::rgba8; return true;        // R8G8B8A8 (sRGB)
    case 87: case 91: storage = S::bgra8; return true;        // B8G8R8A8 (sRGB)
    case 88: case 93: storage = S::bgrx8; return true;        // B8G8R8X8 (sRGB)
    case 71: case 72: storage = S::dxt1; dxt1Alpha = true; return true;  // BC1
    case 74: case 75: storage = S::dxt3; return true;         // BC2
    case 77: case 78: storage = S::dxt5; return true;         // BC3
    case 65: storage = S::alpha8; return true;                // A8
    default: return false;
    }
}

// Gives 0 for the DXT storages, whose size goes by 4x4 blocks; parse must test isCompressed before
// using this.
int storedBytesPerPixel(DdsFile::Storage storage)
{
    using S = DdsFile::Storage;
    switch (storage) {
    case S::rgba8: case S::bgra8: case S::bgrx8: return 4;
    case S::rgb8: case S::bgr8: return 3;
    case S::luminanceAlpha8: return 2;
    case S::luminance8: case S::alpha8: return 1;
    default: return 0;
    }
}

}  // namespace

bool DdsFile::parse(const uint8_t* bytes, size_t byteCount, std::string* error)
{
    auto fail = [&](const char* why) { return refuseTextureFile(error, why, levels, bytes_); };
    levels.clear();
    // The length test has to come before the reads: the fixed offsets below reach up to byte 128.
    if (bytes == nullptr || byteCount < kLegacyEnd || readLE32(bytes) != kMagic)
        return fail("not a DDS file");
    const uint8_t* header = bytes + 4;
    if (readLE32(header) != kHeaderSize || readLE32(header + 72) != kPixelFormatSize)
        return fail("DDS header has the wrong size");
    const uint32_t flags = readLE32(header + 4);
    const uint32_t fileHeight = readLE32(header + 8);
    const uint32_t fileWidth = readLE32(header + 12);
    const uint32_t mipCount = readLE32(header + 24);
    const uint8_t* pixelFormat = header + 72;

    size_t dataStart = kLegacyEnd;
    // Reset on each parse, since the format helpers write the flag in some of their branches and a
    // value from an earlier file would otherwise remain.
    dxt1HasAlpha = false;
    // Tested ahead of legacyStorage, which does not know the DX10 code and would refuse the file.
    if ((readLE32(pixelFormat + 4) & kPixelFourCC) && readLE32(pixelFormat + 8) == fourCC('D', 'X', '1', '0')) {
        if (byteCount < kDx10End)
            return fail("DDS file ends inside its DX10 header");
        const uint8_t* dx10 = bytes + kLegacyEnd;
        if (readLE32(dx10 + 4) != 3)
            return fail("DDS file is not a 2-D texture");
        if (!dx10Storage(readLE32(dx10), storage, dxt1HasAlpha))
            return fail("DDS pixel format not supported");
        dataStart = kDx10End;
    } else if (!legacyStorage(pixelFormat, storage, dxt1HasAlpha)) {
        return fail("DDS pixel format not supported");
    }

    // Compared while still unsigned, so a huge value cannot turn negative in the casts below.
    if (fileWidth == 0 || fileHeight == 0 || fileWidth > kMaxTextureSide || fileHeight > kMaxTextureSide)
        return fail("DDS size out of range");
    width = static_cast<int32_t>(fileWidth);
    height = static_cast<int32_t>(fileHeight);
    // The stored count matters when its flag is set, and zero means one level, so a successful
    // parse leaves at least one entry in levels.
    const uint32_t levelCount = (flags & kFlagMipMapCount) && mipCount > 0 ? mipCount : 1;
    if (levelCount > static_cast<uint32_t>(fullMipChainLength(width, height)))
        return fail("DDS file claims more levels than its size has");

    size_t offset = dataStart;
    for (uint32_t i = 0; i < levelCount; ++i) {
        Level level;
        level.width = mipSize(width, static_cast<int>(i));
        level.height = mipSize(height, static_cast<int>(i));
        if (isCompressed()) {
            const size_t blockBytes = storage == Storage::dxt1 ? 8 : 16;
            // Partial blocks are stored whole: a 10x6 DXT1 level takes 3 * 2 blocks of 8 bytes, 48
            // in all, and a 1x1 level still takes one block.
            level.size = static_cast<size_t>((level.width + 3) / 4) * ((level.height + 3) / 4) * blockBytes;
        } else {
            level.size = static_cast<size_t>(level.width) * level.height * storedBytesPerPixel(storage);
        }
        level.offset = offset;
        // The subtraction cannot wrap: offset starts at a header end already known to fit and
        // grows by sizes that passed this test.
        if (level.size > byteCount - offset)
            return fail("DDS file ends inside its image data");
        offset += level.size;
        levels.push_back(level);
    }
    // Set once the levels are known to fit, because levelData adds their offsets to this pointer
    // without checking.
    bytes_ = bytes;
    return true;
}

bool DdsFile::isCompressed() const
{
    return storage == Storage::dxt1 || storage == Storage::dxt3 || storage == Storage::dxt5;
}

int DdsFile::squishFlags() const
{
    if (storage == Storage::dxt3)
        return squish::kDxt3;
    if (storage == Storage::dxt5)
        return squish::kDxt5;
    return squish::kDxt1;
}

uint32_t DdsFile::glInternalFormat() const
{
    switch (storage) {
    case Storage::dxt1: return dxt1HasAlpha ? 0x83F1 : 0x83F0;  // COMPRESSED_RGB(A)_S3TC_DXT1_EXT
    case Storage::dxt3: return 0x83F2;
    case Storage::dxt5: return 0x83F3;
    default: return glFormat();  // unsized: internal equals external in GL ES
    }
}

uint32_t DdsFile::glFormat() const
{
    switch (storage) {
    case Storage::rgb8: case Storage::bgr8: return 0x1907;               // GL_RGB
    case Storage::luminance8: return 0x1909;                              // GL_LUMINANCE
    case Storage::luminanceAlpha8: return 0x190A;                         // GL_LUMINANCE_ALPHA
    case Storage::alpha8: return 0x1906;                                  // GL_ALPHA
    default: return 0x1908;                                               // GL_RGBA
    }
}

uint32_t DdsFile::glType() const
{
    return 0x1401;  // GL_UNSIGNED_BYTE
}

// Replaces whatever out held. The index must be below levels.size(), and the buffer given to parse
// must still be alive.
void DdsFile::levelPixels(size_t index, std::vector<uint8_t>& out) const
{
    const Level& level = levels[index];
    const uint8_t* source = levelData(index);
    const size_t pixels = static_cast<size_t>(level.width) * level.height;
    switch (storage) {
    case Storage::dxt1: case Storage::dxt3: case Storage::dxt5:
        // squish writes four bytes per pixel and skips the parts of edge blocks outside the
        // picture, so width * height * 4 is enough for sizes that are not multiples of 4.
        out.assign(pixels * 4, 0);
        squish::DecompressImage(out.data(), level.width, level.height, source, squishFlags());
        return;
    case Storage::bgra8: case Storage::bgrx8:
        // GL ES takes no BGRA without an extension: swap on the way.
        out.resize(pixels * 4);
        // Source bytes 2, 1, 0 become 0, 1, 2. The fourth byte of bgrx8 carries no alpha, so 255
        // is written to keep the pixel opaque.
        for (size_t i = 0; i < pixels; ++i) {
            out[4 * i] = source[4 * i + 2];
            out[4 * i + 1] = source[4 * i + 1];
            out[4 * i + 2] = source[4 * i];
            out[4 * i + 3] = storage == Storage::bgra8 ? source[4 * i + 3] : 255;
        }
        return;
    case Storage::bgr8:
        out.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i) {
            out[3 * i] = source[3 * i + 2];
            out[3 * i + 1] = source[3 * i + 1];
            out[3 * i + 2] = source[3 * i];
        }
        return;
    // The remaining storages already lie in the order that glFormat names.
    default:
        out.assign(source, source + level.size);
        return;
    }
}
