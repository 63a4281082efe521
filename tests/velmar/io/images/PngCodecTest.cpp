/*
 * Builds small PNG files in memory and checks the path from file to texture: decoding to 8-bit
 * pixels, padding to texture size, encoding back, and the callback that feeds bytes from a
 * ReadStream. Decoded pixels are tightly packed with the top row first, while padForTexture turns
 * the rows over so that the top row comes last. Failures are checked too: a refused file has to
 * leave a reason and no pixels.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/velmar/io/images/TextureFileBuilders.h"
#include "velmar/io/ReadStream.h"
#include "velmar/io/images/PngCodec.h"

using namespace texturetest;

namespace {

struct KindCase {
    const char* what;
    PngSpec spec;
    // Channels after decoding, which can differ from the file: a palette image stores one index
    // per pixel but comes out with 3 or 4.
    int channels;
    Bytes firstPixel;  // expected bytes of pixel (0, 0) after decoding
};

// Takes the row bytes as the file stores them before compression, so their number depends on the
// kind: 2 for 8-bit grey, 4 for 16-bit grey, and a single byte for 1-bit grey, where both pixels
// share it.
PngSpec spec2x1(int colorType, int bitDepth, Bytes rows)
{
    PngSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.colorType = colorType;
    spec.bitDepth = bitDepth;
    spec.rows = std::move(rows);
    return spec;
}

}  // namespace

TEST(PngDecode, EveryKindComesOutAsEightBitGreyRgbOrRgba)
{
    std::vector<KindCase> cases;
    cases.push_back({"grey 8", spec2x1(PNG_COLOR_TYPE_GRAY, 8, {77, 200}), 1, {77}});
    cases.push_back({"grey 16 keeps the high byte", spec2x1(PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xFF, 0xFF}), 1, {0x12}});
    // 1-bit grey: the set bit is white.
    cases.push_back({"grey 1", spec2x1(PNG_COLOR_TYPE_GRAY, 1, {0x80}), 1, {255}});
    // The result has no two-channel form, so grey is repeated into red, green and blue and the
    // alpha 30 goes last.
    cases.push_back({"grey with alpha", spec2x1(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {90, 30, 1, 2}), 4, {90, 90, 90, 30}});
    cases.push_back({"RGB 8", spec2x1(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), 3, {1, 2, 3}});
    cases.push_back({"RGB 16", spec2x1(PNG_COLOR_TYPE_RGB, 16, {0xA0, 1, 0xB0, 2, 0xC0, 3, 0, 0, 0, 0, 0, 0}), 3,
                     {0xA0, 0xB0, 0xC0}});
    cases.push_back({"RGBA 8", spec2x1(PNG_COLOR_TYPE_RGB_ALPHA, 8, {9, 8, 7, 6, 5, 4, 3, 2}), 4, {9, 8, 7, 6}});
    {
        // The first pixel holds index 1, so it takes the second palette entry, and below also the
        // second alpha, 128.
        PngSpec palette = spec2x1(PNG_COLOR_TYPE_PALETTE, 8, {1, 0});
        palette.palette = {{10, 20, 30}, {40, 50, 60}};
        cases.push_back({"palette", palette, 3, {40, 50, 60}});
        palette.paletteAlpha = {255, 128};
        cases.push_back({"palette with alpha", palette, 4, {40, 50, 60, 128}});
    }
    {
        // The first pixel equals the key value 5, so it becomes fully transparent but keeps its
        // grey.
        PngSpec keyed = spec2x1(PNG_COLOR_TYPE_GRAY, 8, {5, 6});
        keyed.greyKey = true;
        keyed.greyKeyValue = 5;
        cases.push_back({"grey colour key", keyed, 4, {5, 5, 5, 0}});
    }
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = makePng(c.spec);
        ASSERT_FALSE(file.empty());
        PngImage image;
        std::string error;
        ASSERT_TRUE(decodePng(file.data(), file.size(), image, &error)) << error;
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(image.channels, c.channels);
        // Reports the kind stored in the file, not the layout of the decoded pixels.
        EXPECT_EQ(image.colorType, c.spec.colorType);
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(2 * c.channels));
        EXPECT_EQ(Bytes(image.pixels.begin(), image.pixels.begin() + c.channels), c.firstPixel);
    }
}

TEST(PngDecode, InterlacedImagesComeOutInRowOrder)
{
    PngSpec spec;
    // Interlacing works on 8 x 8 blocks, so 9 spills over into a second, partial block both ways.
    // Each pixel carries its own x and y, which makes a misplaced one show up.
    spec.width = 9;
    spec.height = 9;
    spec.colorType = PNG_COLOR_TYPE_RGB;
    spec.interlaced = true;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            spec.rows.insert(spec.rows.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7});
    const Bytes file = makePng(spec);
    PngImage image;
    ASSERT_TRUE(decodePng(file.data(), file.size(), image, nullptr));
    EXPECT_EQ(image.pixels, spec.rows);
}

TEST(PngDecode, BrokenFilesAreRefusedWithAReason)
{
    Bytes rgba(16 * 16 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>(i * 7);
    const Bytes good = makeRgbaPng(16, 16, rgba);
    PngImage image;
    std::string error;

    // Cut at every length: never a crash, never success.
    for (size_t length = 0; length < good.size(); ++length) {
        // The image and the error string are reused, so the error is cleared to prove that this
        // very call sets it.
        error.clear();
        EXPECT_FALSE(decodePng(good.data(), length, image, &error)) << "length " << length;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.pixels.empty());
    }

    Bytes badCrc = good;
    badCrc[29] ^= 0x01;  // last byte of the IHDR checksum
    EXPECT_FALSE(decodePng(badCrc.data(), badCrc.size(), image, &error));

    // A header that claims far more pixels than the data could hold is
    // refused before anything that size is allocated.
    Bytes huge = good;
    huge[16] = 0x00; huge[17] = 0x00; huge[18] = 0x3F; huge[19] = 0xFF;  // width 16383
    huge[20] = 0x00; huge[21] = 0x00; huge[22] = 0x3F; huge[23] = 0xFF;  // height 16383
    // The checksum covers 17 bytes from offset 12: the 4-byte chunk type and 13 bytes of header
    // data. It has to match the changed size, or the file would be refused for its checksum before
    // the size check is reached.
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), huge.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    EXPECT_FALSE(decodePng(huge.data(), huge.size(), image, &error));
    EXPECT_EQ(error, "image data too short for its size");

    const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'};
    EXPECT_FALSE(decodePng(text.data(), text.size(), image, &error));
    EXPECT_EQ(error, "not a PNG file");
}

TEST(PngTexture, SizesRoundUpTo32AndRowsGoBottomUp)
{
    // 33 x 1 grey: a 64 x 32 RGB texture with the picture in its top row.
    PngImage grey;
    grey.width = 33;
    grey.height = 1;
    grey.channels = 1;
    grey.pixels.assign(33, 0);
    grey.pixels[0] = 10;
    grey.pixels[32] = 250;
    const PaddedTexture wide = padForTexture(grey);
    EXPECT_EQ(wide.width, 64);
    EXPECT_EQ(wide.height, 32);
    EXPECT_EQ(wide.bytesPerPixel, 3);
    ASSERT_EQ(wide.pixels.size(), 64u * 32u * 3u);
    // Row 31 is the last of 32 and holds the picture's only row. It starts at byte 31 x 64 x 3 =
    // 5952, and pixel 32 lies 96 bytes further on.
    const size_t top = 31 * 64 * 3;
    EXPECT_EQ(Bytes(wide.pixels.begin() + top, wide.pixels.begin() + top + 3), (Bytes{10, 10, 10}));
    EXPECT_EQ(Bytes(wide.pixels.begin() + top + 32 * 3, wide.pixels.begin() + top + 33 * 3), (Bytes{250, 250, 250}));
    EXPECT_EQ(wide.pixels[top + 33 * 3], 0);  // padding on the right
    EXPECT_EQ(wide.pixels[30 * 64 * 3], 0);   // padding rows below

    struct SizeCase {
        int w, h, tw, th;
    };
    // Sides go up to the next multiple of 32, not to a power of two: 80 becomes 96. An exact 32
    // stays, and 33 becomes 64.
    for (SizeCase c : {SizeCase{100, 60, 128, 64}, SizeCase{80, 64, 96, 64}, SizeCase{32, 32, 32, 32},
                       SizeCase{1, 33, 32, 64}}) {
        PngImage rgba;
        rgba.width = c.w;
        rgba.height = c.h;
        rgba.channels = 4;
        rgba.pixels.assign(static_cast<size_t>(c.w) * c.h * 4, 1);
        const PaddedTexture t = padForTexture(rgba);
        EXPECT_EQ(t.width, c.tw) << c.w;
        EXPECT_EQ(t.height, c.th) << c.h;
        EXPECT_EQ(t.bytesPerPixel, 4);
    }

    // Two rows of RGB: the first (top) row lands in the texture's last row.
    PngImage rgb;
    rgb.width = 1;
    rgb.height = 2;
    rgb.channels = 3;
    rgb.pixels = {1, 2, 3, 4, 5, 6};
    const PaddedTexture two = padForTexture(rgb);
    EXPECT_EQ(Bytes(two.pixels.begin() + 31 * 32 * 3, two.pixels.begin() + 31 * 32 * 3 + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(Bytes(two.pixels.begin() + 30 * 32 * 3, two.pixels.begin() + 30 * 32 * 3 + 3), (Bytes{4, 5, 6}));
}

TEST(PngEncode, RgbaRoundTripsWithTheFirstRowOnTop)
{
    Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128,   // top row
                  0, 0, 255, 0, 10, 20, 30, 40};    // bottom row
    Bytes file;
    ASSERT_TRUE(encodePngRgba(rgba.data(), 2, 2, file));
    PngImage image;
    ASSERT_TRUE(decodePng(file.data(), file.size(), image, nullptr));
    EXPECT_EQ(image.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(image.channels, 4);
    // Colour survives even under alpha 0: the pixel 0, 0, 255, 0 comes back unchanged.
    EXPECT_EQ(image.pixels, rgba);

    EXPECT_FALSE(encodePngRgba(rgba.data(), 0, 2, file));
    EXPECT_FALSE(encodePngRgba(nullptr, 2, 2, file));
    // The buffer still held the first PNG, so being empty shows that a refused call does not leave
    // old output behind.
    EXPECT_TRUE(file.empty());
}

TEST(PngReadCallback, TakesWhatIsLeftAndSkipsWithoutADestination)
{
    const Bytes bytes = {1, 2, 3, 4, 5};
    ReadStream stream(bytes.data(), static_cast<int>(bytes.size()));
    uint8_t out[8] = {};
    // The amount asked for is size times count, and the result counts bytes, not items: 2 x 1
    // gives 2 below, and 4 x 2 asks for 8 but gets 1.
    EXPECT_EQ(readPngBytes(out, 1, 2, &stream), 2u);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(readPngBytes(nullptr, 2, 1, &stream), 2u);  // skipped 3 and 4
    EXPECT_EQ(readPngBytes(out, 4, 2, &stream), 1u);      // only 5 is left
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(readPngBytes(out, 1, 1, &stream), 0u);
}
