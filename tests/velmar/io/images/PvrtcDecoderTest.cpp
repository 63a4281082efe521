#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/velmar/io/images/TextureFileBuilders.h"
#include "velmar/io/images/PvrtcDecoder.h"

// Blocks are written here by hand from the format's description: a 32-bit
// modulation word, then a 32-bit colour word with colour A in the low half
// (bit 0 the mode flag) and colour B in the high half, bit 15 of each half
// marking an opaque 5:5:5 (A: 5:5:4) colour.

using texturetest::Bytes;
using texturetest::put32;

namespace {

Bytes repeatBlock(uint32_t modulation, uint32_t colours, int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) {
        put32(out, modulation);
        put32(out, colours);
    }
    return out;
}

struct Rgba {
    int r, g, b, a;
};

Rgba pixelAt(const Bytes& rgba, int width, int x, int y)
{
    const uint8_t* p = &rgba[4 * (static_cast<size_t>(y) * width + x)];
    return {p[0], p[1], p[2], p[3]};
}

void expectNear(Rgba got, Rgba want, int tolerance = 0)
{
    EXPECT_LE(std::abs(got.r - want.r), tolerance) << got.r << " vs " << want.r;
    EXPECT_LE(std::abs(got.g - want.g), tolerance) << got.g << " vs " << want.g;
    EXPECT_LE(std::abs(got.b - want.b), tolerance) << got.b << " vs " << want.b;
    EXPECT_LE(std::abs(got.a - want.a), tolerance) << got.a << " vs " << want.a;
}

// Opaque red A (0xFC00: r 31) and opaque blue B (0x801F: b 31).
constexpr uint32_t kRedBlue = 0x801FFC00;

}  // namespace

TEST(Pvrtc, FourBitModulationBlendsTheTwoColoursInEighths)
{
    // Every row of every block reads 0, 1, 2, 3: weights 0, 3/8, 5/8, 1 of B.
    // With all four blocks alike the upscaled colours are exact everywhere.
    const Bytes data = repeatBlock(0xE4E4E4E4, kRedBlue, 4);
    Bytes rgba(8 * 8 * 4);
    ASSERT_TRUE(decodePvrtc(data.data(), data.size(), 8, 8, false, rgba.data()));
    // 255 x 5/8 = 159.375 and 255 x 3/8 = 95.625.
    const Rgba byColumn[4] = {{255, 0, 0, 255}, {159, 0, 96, 255}, {96, 0, 159, 255}, {0, 0, 255, 255}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            expectNear(pixelAt(rgba, 8, x, y), byColumn[x % 4]);
        }
}

TEST(Pvrtc, PunchThroughModeHalvesAndClearsAlpha)
{
    // Mode flag set: 1 is the half-way colour, 2 the same with alpha 0.
    const Bytes data = repeatBlock(0xE4E4E4E4, kRedBlue | 1, 4);
    Bytes rgba(8 * 8 * 4);
    ASSERT_TRUE(decodePvrtc(data.data(), data.size(), 8, 8, false, rgba.data()));
    expectNear(pixelAt(rgba, 8, 0, 0), {255, 0, 0, 255});
    expectNear(pixelAt(rgba, 8, 1, 0), {128, 0, 128, 255}, 1);  // 127.5
    Rgba punched = pixelAt(rgba, 8, 2, 0);
    EXPECT_EQ(punched.a, 0);
    expectNear(pixelAt(rgba, 8, 3, 0), {0, 0, 255, 255});
}

TEST(Pvrtc, TranslucentColoursCarryThreeBitAlpha)
{
    // A: alpha 7 -> 14/15, red 15 -> 31. B: alpha 3 -> 6/15, green 15 -> 31.
    const uint32_t colours = (0x30F0u << 16) | 0x7F00u;
    const Bytes data = repeatBlock(0xFFFF0000, colours, 4);  // rows 0-1 A, rows 2-3 B
    Bytes rgba(8 * 8 * 4);
    ASSERT_TRUE(decodePvrtc(data.data(), data.size(), 8, 8, false, rgba.data()));
    expectNear(pixelAt(rgba, 8, 0, 0), {255, 0, 0, 238});  // 255 x 14/15
    expectNear(pixelAt(rgba, 8, 0, 2), {0, 255, 0, 102});  // 255 x 6/15
}

TEST(Pvrtc, BlocksLieInMortonOrderAndBlendBetweenCentres)
{
    // 16 x 8 at 4bpp: 4 x 2 blocks. Stored block i has colour A red = 4i
    // (5 bits) and all-zero modulation. With y in the low bit of the index,
    // block (x, y) is stored at (y & 1) | (x & 1) << 1 | (x >> 1) << 2.
    Bytes data;
    for (uint32_t i = 0; i < 8; ++i) {
        put32(data, 0);
        put32(data, 0x80000000u | 0x8000u | (4 * i) << 10);
    }
    Bytes rgba(16 * 8 * 4);
    ASSERT_TRUE(decodePvrtc(data.data(), data.size(), 16, 8, false, rgba.data()));
    // A block's centre pixel (4x + 2, 4y + 2) shows its own colour:
    // round(255 x red / 31) for red 0, 8, 4, 12, 16, 24, 20, 28.
    const int expectedRed[2][4] = {{0, 66, 132, 197}, {33, 99, 165, 230}};
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            SCOPED_TRACE(testing::Message() << "block " << bx << "," << by);
            EXPECT_EQ(pixelAt(rgba, 16, 4 * bx + 2, 4 * by + 2).r, expectedRed[by][bx]);
        }
    // Half-way between the centres of blocks (0,0) and (1,0): red (0 + 8) / 2 = 4.
    EXPECT_EQ(pixelAt(rgba, 16, 4, 2).r, 33);
}

TEST(Pvrtc, TwoBitDirectModeTakesOneBitPerPixel)
{
    // 16 x 8 at 2bpp: 2 x 2 blocks of 8 x 4. A black, B white; rows: all B,
    // all A, left half B, left half B.
    const Bytes data = repeatBlock(0x0F0F00FF, 0xFFFF8000, 4);
    Bytes rgba(16 * 8 * 4);
    ASSERT_TRUE(decodePvrtc(data.data(), data.size(), 16, 8, true, rgba.data()));
    expectNear(pixelAt(rgba, 16, 5, 0), {255, 255, 255, 255});
    expectNear(pixelAt(rgba, 16, 5, 1), {0, 0, 0, 255});
    expectNear(pixelAt(rgba, 16, 3, 2), {255, 255, 255, 255});
    expectNear(pixelAt(rgba, 16, 4, 3), {0, 0, 0, 255});
    expectNear(pixelAt(rgba, 16, 12, 6), {0, 0, 0, 255});
}

TEST(Pvrtc, TwoBitInterpolatedModeFillsTheOtherPixelsFromNeighbours)
{
    // Mode flag set: only pixels with x + y even are stored (value k of
    // row y at bits 2k, k = 4y + x / 2). Stored rows: 0 and 2 all 3 (B),
    // rows 1 and 3 all 0 (A). Bit 0 picks the two-neighbour modes, bit 20
    // then picks vertical over horizontal; both are also value bits, which
    // read as a copy of their neighbour bit.
    struct Case {
        const char* what;
        uint32_t modulation;
        Rgba row1;  // a pixel of row 1 that is not stored
    };
    const Case cases[] = {
        {"horizontal: both neighbours are A", 0x00EF00FF, {0, 0, 0, 255}},
        {"vertical: both neighbours are B", 0x00FF00FF, {255, 255, 255, 255}},
        {"four neighbours: half of each", 0x00FF00FE, {128, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes data = repeatBlock(c.modulation, 0xFFFF8001, 4);
        Bytes rgba(16 * 8 * 4);
        ASSERT_TRUE(decodePvrtc(data.data(), data.size(), 16, 8, true, rgba.data()));
        expectNear(pixelAt(rgba, 16, 0, 0), {255, 255, 255, 255});  // stored 3
        expectNear(pixelAt(rgba, 16, 1, 1), {0, 0, 0, 255});        // stored 0
        expectNear(pixelAt(rgba, 16, 2, 1), c.row1, 1);
        expectNear(pixelAt(rgba, 16, 0, 1), c.row1, 1);  // its left neighbour is in the next block over
    }
}

TEST(Pvrtc, SizesAndShortData)
{
    struct Case {
        int w, h;
        bool twoBpp;
        size_t size;
    };
    // Never fewer than 2 x 2 blocks.
    const Case cases[] = {{8, 8, false, 32}, {4, 4, false, 32}, {1, 1, false, 32}, {16, 16, false, 128},
                          {16, 8, true, 32}, {8, 8, true, 32},  {32, 32, true, 256}, {12, 8, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(pvrtcLevelSize(c.w, c.h, c.twoBpp), c.size) << c.w << "x" << c.h << (c.twoBpp ? " 2bpp" : " 4bpp");

    // A small level decodes from the padded grid.
    const Bytes data = repeatBlock(0, kRedBlue, 4);
    Bytes rgba(4 * 4 * 4);
    ASSERT_TRUE(decodePvrtc(data.data(), data.size(), 4, 4, false, rgba.data()));
    expectNear(pixelAt(rgba, 4, 3, 3), {255, 0, 0, 255});
    EXPECT_FALSE(decodePvrtc(data.data(), data.size() - 1, 4, 4, false, rgba.data()));
    EXPECT_FALSE(decodePvrtc(data.data(), data.size(), 6, 4, false, rgba.data()));
}
