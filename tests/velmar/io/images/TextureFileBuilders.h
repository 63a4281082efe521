/*
 * Builds PNG, DDS, PVR, KTX and ASTC data as byte vectors. PNG files come out complete through
 * libpng, while the other formats are written field by field with put32 and put24 as headers to
 * which the caller appends the image data. Those fields are written without checks, so a test can
 * also describe a file that a reader must refuse. The spec structs carry defaults, and a test sets
 * only what it is about.
 */
#pragma once

// Small texture files made in memory, so that each test shows the bytes it
// feeds to a reader.

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace texturetest {

using Bytes = std::vector<uint8_t>;

// Lowest byte first on any host: 0x20534444 is written as 44 44 53 20, which reads "DDS ".
inline void put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes only the low 24 bits, so 0x010203 gives 03 02 01 and a value of 2^24 or more loses its
// top byte.
inline void put24(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 3; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The two vectors must be different objects, as insert may not take a range from the vector it
// grows.
inline void append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

struct PngSpec {
    int width = 1;
    int height = 1;
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    Bytes rows;                    // packed rows as stored, top first
    std::vector<png_color> palette;
    Bytes paletteAlpha;            // tRNS of a palette image
    // A flag apart from the value, because 0 is a valid key.
    bool greyKey = false;          // tRNS colour key of a grey image
    uint16_t greyKeyValue = 0;
};

// libpng hands over the file in successive pieces, so each call appends to the vector given to
// png_set_write_fn.
inline void pngWriteToVector(png_structp png, png_bytep bytes, size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + length);
}

// Does nothing, but has to exist: given no flush function, libpng falls back to one that treats
// the io pointer as a FILE.
inline void pngFlush(png_structp) {}

// Any PNG kind, through the library's writer.
inline Bytes makePng(const PngSpec& spec)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a spec it rejects gives an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &pngWriteToVector, &pngFlush);
    // Comes before the palette and transparency calls, which depend on the colour type set here.
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()), nullptr);
    if (spec.greyKey) {
        png_color_16 key{};
        key.gray = spec.greyKeyValue;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Taken from the data, which spares working out the size for each depth: 16 bytes of 2 x 2
    // RGBA give 8 per row. The height must not be 0, and all rows must have the same length.
    const size_t rowBytes = spec.rows.size() / static_cast<size_t>(spec.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < spec.height; ++y)
        rows.push_back(const_cast<png_bytep>(spec.rows.data() + rowBytes * y));
    // Takes all rows at once, which lets libpng make the Adam7 passes itself for an interlaced
    // image.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An RGBA PNG of the given pixels (first row at the top).
inline Bytes makeRgbaPng(int width, int height, const Bytes& rgba)
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.rows = rgba;
    return makePng(spec);
}

// The first character goes in the lowest byte, so put32 writes the code in reading order: "DXT1"
// is 0x31545844. The casts to uint8_t keep characters above 127 from spreading their sign. The
// string needs four characters.
inline uint32_t fourCC(const char* code)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) | static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

struct DdsSpec {
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mipCount = 0;      // 0: the count flag stays off
    uint32_t pixelFlags = 0x4;  // four-character code
    // Replaced by "DX10" when dx10 is set.
    uint32_t fourCC = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    bool dx10 = false;
    uint32_t dxgiFormat = 0;
    uint32_t dimension = 3;
};

// The DDS headers; the caller appends the level data.
inline Bytes makeDdsHeader(const DdsSpec& spec)
{
    // 32 words make 128 bytes: the tag and a header of 124. The dx10 part adds five words, for
    // 148, and the level data starts right after.
    Bytes out;
    put32(out, 0x20534444);
    put32(out, 124);
    // With a mip count the flags become 0x21007; with 0 the count field is still written, but not
    // announced.
    put32(out, 0x1007 | (spec.mipCount ? 0x20000 : 0));
    put32(out, spec.height);
    put32(out, spec.width);
    put32(out, 0);
    put32(out, 0);
    put32(out, spec.mipCount);
    for (int i = 0; i < 11; ++i)
        put32(out, 0);
    put32(out, 32);
    put32(out, spec.pixelFlags);
    put32(out, spec.dx10 ? fourCC("DX10") : spec.fourCC);
    put32(out, spec.bitCount);
    for (uint32_t mask : spec.masks)
        put32(out, mask);
    put32(out, 0x1000);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    if (spec.dx10) {
        put32(out, spec.dxgiFormat);
        put32(out, spec.dimension);
        put32(out, 0);
        put32(out, 1);
        put32(out, 0);
    }
    return out;
}

// A legacy .pvr header (the 52-byte tagged kind, or the 44-byte one).
inline Bytes makePvrHeader(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t flags, bool tagged = true)
{
    Bytes out;
    // Height comes before width, and the first word is the header's own length: 11 words make 44
    // bytes, and the tag and one more word make 52.
    put32(out, tagged ? 52 : 44);
    put32(out, height);
    put32(out, width);
    put32(out, mipCount);
    put32(out, flags);
    put32(out, 0);
    put32(out, 0);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    if (tagged) {
        put32(out, 0x21525650);
        put32(out, 1);
    }
    return out;
}

struct KtxSpec {
    uint32_t glInternalFormat = 0x8D64;  // ETC1
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t faces = 1;
    uint32_t mipLevels = 1;
    Bytes keyValues;
};

// A KTX header and key/value block; the caller appends the levels.
inline Bytes makeKtxHeader(const KtxSpec& spec)
{
    // 12 signature bytes and 13 words make 64 bytes, followed by the key/value block.
    Bytes out = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    // Written as 01 02 03 04, which tells a reader that the words are little-endian, as put32
    // writes them.
    put32(out, 0x04030201);
    put32(out, 0);
    put32(out, 1);
    put32(out, 0);
    put32(out, spec.glInternalFormat);
    put32(out, 0x1907);
    put32(out, spec.width);
    put32(out, spec.height);
    put32(out, 0);
    put32(out, 0);
    put32(out, spec.faces);
    put32(out, spec.mipLevels);
    // Covers the whole block, including the size words and padding that ktxKeyValue adds.
    put32(out, static_cast<uint32_t>(spec.keyValues.size()));
    append(out, spec.keyValues);
    return out;
}

// One key/value pair with its padding.
inline Bytes ktxKeyValue(const std::string& key, const std::string& value)
{
    Bytes out;
    // Counts the key, its closing zero and the value, but not the padding. Key "ab" with value
    // "xyz" gives 2 + 1 + 3 = 6; with the size word that is 10 bytes, padded to 12.
    const uint32_t size = static_cast<uint32_t>(key.size() + 1 + value.size());
    put32(out, size);
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
    out.insert(out.end(), value.begin(), value.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
    return out;
}

// One KTX level: its size, the bytes and the padding.
inline Bytes ktxLevel(const Bytes& data)
{
    Bytes out;
    // The size before padding: 5 bytes of data store 5 and take 4 + 5 = 9 bytes, padded to 12.
    put32(out, static_cast<uint32_t>(data.size()));
    append(out, data);
    while (out.size() % 4 != 0)
        out.push_back(0);
    return out;
}

inline Bytes makeAstcHeader(int bw, int bh, int bd, uint32_t w, uint32_t h, uint32_t d)
{
    // 4 tag bytes, 3 single bytes and three 24-bit sizes make 16 bytes, so the blocks follow
    // without padding.
    Bytes out;
    put32(out, 0x5CA1AB13);
    out.push_back(static_cast<uint8_t>(bw));
    out.push_back(static_cast<uint8_t>(bh));
    out.push_back(static_cast<uint8_t>(bd));
    put24(out, w);
    put24(out, h);
    put24(out, d);
    return out;
}

}  // namespace texturetest
