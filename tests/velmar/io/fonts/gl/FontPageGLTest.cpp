/*
 * Loads real fonts on a GL surface and checks how sizes of one font share a single glyph page,
 * when that page is dropped, and how glyph coordinates relate to it. The fixture puts the font
 * file into the test's resources before a test body runs, and clears the font cache afterwards.
 * Fonts come from a global cache keyed by name and size, so pointers obtained in a test refer to
 * shared objects whose page and glyphs can change when another size is loaded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "tests/velmar/io/images/gl/TextureGLTestSupport.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/io/fonts/FontData.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureIds.h"

using namespace texturetest;

namespace {

const char* const kFont = "DejaVuSans.ttf";

// Records event types in order of arrival. The tests keep it on the stack, so its listeners have
// to be removed before the test returns.
class EventLog : public Object {
public:
    void onEvent(Event* event) { types.push_back(event->type); }
    std::vector<int32_t> types;
};

// The font the build copies into the resources, in the test's own root.
class FontGLTest : public TextureGLTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first; the font has to be in the resources before any loadFont
        // call looks for it.
        TextureGLTest::SetUp();
        std::ifstream in(std::string(CV_TEST_RESOURCE_DIR) + kFont, std::ios::binary);
        Bytes font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(font.empty()) << "the build did not copy " << kFont;
        resources.add(kFont, font);
        resources.use();
    }
    void TearDown() override
    {
        // The font cache and screenScale are global and outlive a test. Without this reset, the
        // scale of 2 set by the 960 x 640 test would carry over into the next one.
        deleteAllFonts();
        screenScale = 1.0f;
        TextureGLTest::TearDown();
    }
};

}  // namespace

TEST_F(FontGLTest, ALargerSizeTakesOverThePageOfASmallerOne)
{
    FontData* small = loadFont(kFont, 20);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(small->loaded);
    EXPECT_TRUE(small->ownsPage);
    ASSERT_TRUE(small->hasPage());
    EXPECT_GT(small->pageWidth, 0u);
    const uint32_t smallPage = small->page->textureId;
    // Copied, not referenced: loading the 32 rewrites the glyphs of this font, and the old quad
    // width is compared later.
    const FontGlyph smallM = small->glyphs[static_cast<int>('M')];
    EXPECT_EQ(smallM.present, 1);
    EXPECT_GT(smallM.advance, 0.0f);
    EXPECT_GT(small->ascent, 0.0f);

    EventLog log;
    small->addEventListener(FontData::kLoadedEvent, FunctorWrapper(&log, &EventLog::onEvent));
    FontData* large = loadFont(kFont, 32);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(large->ownsPage);
    // One page left: the 32's, which the 20 now shares and holds a use of.
    EXPECT_EQ(small->page, large->page);
    EXPECT_NE(large->page->textureId, smallPage);
    EXPECT_FALSE(small->ownsPage);
    EXPECT_EQ(small->pageSource, large);
    EXPECT_EQ(small->pageWidth, 0u);
    // loadFont takes no use of its own, so this one belongs to the 20 that borrows the page.
    EXPECT_EQ(large->useCount, 1);
    // Switching to the other page announces itself as a load, so users of the 20 learn that its
    // texture coordinates changed.
    EXPECT_EQ(log.types, (std::vector<int32_t>{FontData::kLoadedEvent}));
    const FontGlyph& m = small->glyphs[static_cast<int>('M')];
    // 20 / 32 = 0.625; the tolerance accepts 0.575 to 0.675. The coordinates below must equal the
    // 32's, because they address the 32's page.
    EXPECT_NEAR(m.pageScale, 20.0f / 32.0f, 0.05f);
    EXPECT_EQ(m.u, large->glyphs[static_cast<int>('M')].u);
    EXPECT_EQ(m.vSize, large->glyphs[static_cast<int>('M')].vSize);
    EXPECT_EQ(m.quadWidth, smallM.quadWidth);  // its own metrics stay
    small->removeListenersOfObject(&log);

    EXPECT_EQ(fontSizeRegistry().at(kFont), (std::set<int32_t>{20, 32}));
    EXPECT_GT(fontLoadSeconds, 0.0f);
}

TEST_F(FontGLTest, ASmallerSizeLoadedLaterRendersNoPage)
{
    FontData* large = loadFont(kFont, 32);
    FontData* small = loadFont(kFont, 20);
    ASSERT_TRUE(large && small);
    EXPECT_FALSE(small->ownsPage);
    EXPECT_EQ(small->page, large->page);
    // The page dimensions stay with the owner, so a borrowing font reports 0 and its size has to
    // be read from the page source.
    EXPECT_EQ(small->pageWidth, 0u);
    EXPECT_NEAR(small->glyphs[static_cast<int>('W')].pageScale, 20.0f / 32.0f, 0.05f);
    // A glyph without pixels (the space) scales like the sizes.
    EXPECT_FLOAT_EQ(small->glyphs[static_cast<int>(' ')].pageScale, 20.0f / 32.0f);
    EXPECT_EQ(findFont(kFont, 20), small);
}

TEST_F(FontGLTest, AtScreenScaleTwoTheBorderIsOnePoint)
{
    // A 960 x 640 surface: 480 x 320 points, two pixels each.
    graphics->setPendingSize(960, 640);
    // The new size is only pending until this call, which also updates screenScale.
    graphics->applyPendingResize();
    ASSERT_FLOAT_EQ(screenScale, 2.0f);
    FontData* font = loadFont(kFont, 16);
    ASSERT_NE(font, nullptr);
    const FontGlyph& h = font->glyphs[static_cast<int>('H')];
    ASSERT_EQ(h.present, 1);
    // 2 pixels of border on each side of the bitmap: one point at scale 2.
    const float bitmapPixels = h.quadWidth * 2.0f;
    // uSize is a fraction of the page width, so the product is in pixels. A bitmap 10 pixels wide
    // would take 10 + 2 + 2 = 14.
    EXPECT_FLOAT_EQ(h.uSize * static_cast<float>(font->pageWidth), bitmapPixels + 4.0f);
    EXPECT_EQ(h.pageScale, 1.0f);
}

TEST_F(FontGLTest, UsersAndPersistence)
{
    FontData* font = acquireFontSize(kFont, 18);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->useCount, 1);
    font->setPersistent(true);
    releaseFont(font);
    EXPECT_TRUE(font->hasPage());
    EXPECT_TRUE(font->loaded);

    font->setPersistent(false);
    // The release above brought the count to 0, so this makes it 1 again. The next release then
    // reaches 0 without persistence, which is what drops the page.
    font->retain();
    EventLog log;
    font->addEventListener(FontData::kUnloadedEvent, FunctorWrapper(&log, &EventLog::onEvent));
    releaseFont(font);
    EXPECT_FALSE(font->hasPage());
    EXPECT_FALSE(font->loaded);
    EXPECT_EQ(font->page, emptyFontPage());
    EXPECT_EQ(log.types, (std::vector<int32_t>{FontData::kUnloadedEvent}));
    font->removeListenersOfObject(&log);
    EXPECT_EQ(findFont(kFont, 18), font);  // the object stays cached

    // A preloaded font counts no user and is kept.
    FontData* kept = preloadFont(kFont, 24);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->persistent, 1);
    EXPECT_EQ(kept->useCount, 0);
}

TEST_F(FontGLTest, BitmapFontsReadTheirCellsFromATexture)
{
    // Both sides are multiples of 32, so the texture needs no padding and the page size equals the
    // picture size.
    Bytes rgba(96 * 64 * 4, 255);
    resources.add("letters.png", makeRgbaPng(96, 64, rgba));
    resources.use();
    FontData* font = acquireFont("letters.png", 8, 9);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->size, 0);
    EXPECT_EQ(findFont("letters.png", 50), font);  // always size 0
    ASSERT_NE(font->bitmapTexture, nullptr);
    EXPECT_TRUE(font->bitmapTexture->loaded);
    EXPECT_EQ(font->pageWidth, 96u);
    EXPECT_EQ(font->pageHeight, 64u);
    EXPECT_EQ(font->advanceLower, 0.35f);
    EXPECT_EQ(font->advanceUpper, 0.5f);
    const FontGlyph& a = font->glyphs[static_cast<int>('A')];
    EXPECT_EQ(a.u, 0.0f);
    // v starts at 1 and vSize is negative because the first grid row lies at the top of the
    // picture, while v grows upwards.
    EXPECT_EQ(a.v, 1.0f);
    EXPECT_FLOAT_EQ(a.uSize, 1.0f / 9.0f);
    EXPECT_FLOAT_EQ(a.vSize, -1.0f / 8.0f);
    // '0' is cell 52: column 7, row 5.
    const FontGlyph& zero = font->glyphs[static_cast<int>('0')];
    // 52 = 5 x 9 + 7, so v is 1 - 0.625 = 0.375.
    EXPECT_FLOAT_EQ(zero.u, 7.0f / 9.0f);
    EXPECT_FLOAT_EQ(zero.v, 1.0f - 5.0f / 8.0f);
    EXPECT_LT(font->glyphs[static_cast<int>('@')].v, -1.0f);  // no cell: off the grid
    EXPECT_EQ(font->glyphs[static_cast<int>('.')].advanceFactor, 0.2f);
    EXPECT_EQ(font->glyphs[static_cast<int>('W')].advanceFactor, 0.75f);
    EXPECT_EQ(font->glyphs[static_cast<int>('b')].advanceFactor, -1.0f);

    // Kept aside because releasing the font clears its own pointer to the texture.
    TextureData* texture = font->bitmapTexture;
    releaseFont(font);
    EXPECT_EQ(font->bitmapTexture, nullptr);
    EXPECT_FALSE(texture->hasGLData());  // its only user was the font
}

TEST_F(FontGLTest, GlobalEventsDropAndRebuildPages)
{
    FontData* small = acquireFontSize(kFont, 12);
    FontData* large = acquireFontSize(kFont, 30);
    FontData* idle = loadFont(kFont, 40);
    ASSERT_TRUE(small && large && idle);
    // With no use taken and persistence off, the 40 is the one font here that event 24 has to pass
    // over.
    idle->setPersistent(false);

    // Pages go even for fonts in use; the use counts remain and decide what event 24 rebuilds.
    dispatchGlobalEvent(23);
    for (FontData* font : {small, large, idle})
        EXPECT_FALSE(font->hasPage()) << font->size;

    dispatchGlobalEvent(24);
    // The 40 has no users and is not persistent: it stays without a page,
    // so the 30 renders the one page and the 12 shares it.
    EXPECT_FALSE(idle->hasPage());
    EXPECT_TRUE(large->ownsPage);
    EXPECT_EQ(small->page, large->page);

    // From here on the cache no longer knows these fonts, so the test looks them up by name and
    // leaves the old pointers alone.
    dispatchGlobalEvent(4);
    EXPECT_EQ(findFont(kFont, 12), nullptr);
    EXPECT_EQ(cachedFontSizes(kFont), nullptr);
}
