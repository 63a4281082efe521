#include <gtest/gtest.h>

#include "velmar/io/fonts/FontCache.h"
#include "velmar/io/fonts/FontData.h"

TEST(GlyphPage, SizeAndPackingFollowTheRowRule)
{
    // Three glyphs 10 wide with 8, 4 and 6 rows, border 1: width from
    // sqrt(8 x 36) = 16.9 -> 16 -> 32. They pack at x = 1, 13, then the
    // third (25 + 10 >= 32) starts a row at y = 1 + 8 + 2 = 11; height
    // 11 + 6 + 1 = 18 -> 32.
    GlyphPageLayout layout = computeGlyphPageSize({10, 10, 10}, {8, 4, 6}, 1);
    EXPECT_EQ(layout.width, 32u);
    EXPECT_EQ(layout.height, 32u);
    EXPECT_EQ(layout.x, (std::vector<int32_t>{1, 13, 1}));
    EXPECT_EQ(layout.y, (std::vector<int32_t>{1, 1, 11}));

    // Forty glyphs of 20 x 30 with border 2: sqrt(30 x 40 x 24) = 169.7 ->
    // 169 -> 192. Glyph i of a row starts at 2 + 24i; eight fit (the eighth
    // at 170, 170 + 20 < 192; a ninth at 194 would not), rows 34 apart;
    // five rows, the last from y = 2 + 4 x 34 = 138, height 138 + 30 + 2 =
    // 170 -> 192.
    layout = computeGlyphPageSize(std::vector<int32_t>(40, 20), std::vector<int32_t>(40, 30), 2);
    EXPECT_EQ(layout.width, 192u);
    EXPECT_EQ(layout.height, 192u);
    EXPECT_EQ(layout.x[7], 170);
    EXPECT_EQ(layout.x[8], 2);
    EXPECT_EQ(layout.y[8], 36);
    EXPECT_EQ(layout.y[39], 138);

    // One glyph wider than the square estimate still fits across.
    layout = computeGlyphPageSize({100}, {1}, 0);
    EXPECT_GE(layout.width, 100u);
    EXPECT_EQ(layout.width % 32, 0u);
}

TEST(BitmapFont, CellsOfTheCharacterGrid)
{
    struct Case {
        int code;
        int32_t cell;
    };
    const Case cases[] = {{'A', 0},  {'Z', 25}, {'a', 26}, {'z', 51}, {'0', 52}, {'9', 61}, {'.', 62},
                          {'!', 63}, {'?', 64}, {',', 65}, {'\'', 66}, {'-', 67}, {'+', 68}, {'%', 69},
                          {'(', 70}, {')', 71}, {' ', -1}, {'@', -1}, {127, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(bitmapGlyphCell(c.code), c.cell) << static_cast<char>(c.code);
}

TEST(FontCache, NamesThatCannotLoadAreNotKept)
{
    EXPECT_EQ(acquireFontSize("", 12), nullptr);
    EXPECT_EQ(acquireFontSize("DejaVuSans.ttf", 0), nullptr);
    EXPECT_EQ(acquireFont("", 8, 9), nullptr);
    EXPECT_EQ(preloadFont("digits.png", 12), nullptr);
    EXPECT_EQ(loadFont("no-such-font.ttf", 12), nullptr);
    EXPECT_EQ(findFont("no-such-font.ttf", 12), nullptr);
    EXPECT_EQ(cachedFontSizes("no-such-font.ttf"), nullptr);
    EXPECT_EQ(fontSizeRegistry().count("no-such-font.ttf"), 0u);

    FontData* none = nullFont();
    EXPECT_TRUE(none->name.empty());
    EXPECT_EQ(none->size, 0);
    EXPECT_FALSE(none->hasPage());
    releaseFont(none);
    EXPECT_EQ(none->useCount, 0);
}

TEST(FontData, StartsEmpty)
{
    FontData font("Some.ttf", 14);
    EXPECT_EQ(font.size, 14);
    EXPECT_EQ(font.gridRows, 8);
    EXPECT_EQ(font.gridColumns, 9);
    EXPECT_EQ(font.advanceUpper, 0.6f);
    EXPECT_FALSE(font.loaded);
    EXPECT_EQ(font.page, emptyFontPage());
    EXPECT_EQ(font.glyphs[65].pageScale, 1.0f);
    EXPECT_EQ(font.glyphs[65].advanceFactor, -1.0f);
}
