/*
 * Checks the screen overlay that shows its effects as tile particles. A test builds an overlay of
 * a chosen size, asks for an effect by kind and intensity, advances it by dispatching a global
 * event once per update, and then reads the tiles straight from the particle list. The frame rate
 * and the screen metrics are global state, so the fixture puts the frame rate back after each
 * test. Most step counts below assume 30 updates per second, and the fade rates are given per
 * thirtieth of a second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/effects/ControlsEffects.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/Random.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

namespace {

using Tile = ControlsEffects::Tile;

class ControlsEffectsTest : public SceneTest {
protected:
    void SetUp() override
    {
        // The rate is read before it is overwritten, because it is global and would otherwise stay
        // at 30 for later tests.
        savedRate = framesPerSecond;
        setFrameRate(30);
    }
    void TearDown() override
    {
        setFrameRate(static_cast<int32_t>(savedRate));
        SceneTest::TearDown();
    }
    ControlsEffects* overlay(float w = 1024.0f, float h = 768.0f)
    {
        auto* o = own(new ControlsEffects());
        o->width = w;
        o->height = h;
        return o;
    }
    // One dispatch of event 14 is one update, so step(30) is a second at the default rate of 30
    // and half a second at 60.
    static void step(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            dispatchGlobalEvent(14);
    }
    // Collects the tiles of one kind in list order, which the white-out test relies on to find the
    // last one. The type is tested before the cast because the list can also hold markers, which
    // are not tiles. The pointers belong to the overlay and are only good while the tile is still
    // in its list.
    static std::vector<Tile*> tiles(ControlsEffects* o, int32_t kind)
    {
        std::vector<Tile*> out;
        for (Particle* p = o->getFirstParticle(); p != nullptr; p = p->next)
            if (p->type == ControlsEffects::kTileType && static_cast<Tile*>(p)->kind == kind)
                out.push_back(static_cast<Tile*>(p));
        return out;
    }

    FakeGraphics fake;
    float savedRate = 30.0f;
};

TEST_F(ControlsEffectsTest, TilesAreWholeAndNoScreenSizeHangsOrDividesByZero)
{
    // The expected tile size stretches 32 so that a whole number fits: 500 / 32 is 15.6, so 15
    // tiles of 33.3, and 300 / 32 is 9.4, so 9 tiles of 33.3. 1024 x 768 and 480 x 320 divide
    // evenly and keep 32.
    struct Case {
        float w, h, tileW, tileH;
    };
    // A screen narrower than one tile is one tile; a screen of no size has none.
    for (const Case& c : {Case{1024, 768, 32, 32}, Case{480, 320, 32, 32}, Case{500, 300, 500.0f / 15, 300.0f / 9},
                          Case{20, 10, 20, 10}, Case{0, 0, 0, 0}}) {
        // An overlay without a size of its own takes the screen's.
        screenMetrics.screenWidth = c.w;
        screenMetrics.screenHeight = c.h;
        ControlsEffects* o = overlay(0.0f, 0.0f);
        EXPECT_FLOAT_EQ(o->getTileWidth(), c.tileW) << c.w;
        EXPECT_FLOAT_EQ(o->getTileHeight(), c.tileH) << c.h;
        for (int32_t kind : {0, 1, 2, 3})
            o->showEffect(kind, 1.0f);
        for (Particle* p = o->getFirstParticle(); p != nullptr; p = p->next)
            EXPECT_TRUE(p->width > 0.0f || c.w == 0.0f) << c.w;
        if (c.w == 0.0f)
            EXPECT_EQ(o->getParticleCount(), 1) << "only the white full-screen tile";
        else
            EXPECT_GT(o->getParticleCount(), 1);
    }
}

TEST_F(ControlsEffectsTest, DamageFlashIsARedBandAlongTheEdgesStrongestAtTheEdge)
{
    ControlsEffects* o = overlay();
    o->showEffect(ControlsEffects::kDamageFlash, 1.0f);
    const auto shown = tiles(o, 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(static_cast<int32_t>(shown.size()), o->getParticleCount());
    // Both start at values that fail the checks after the loop, so a missing corner or inner tile
    // is noticed as well as a wrong alpha.
    float corner = 0.0f, inner = 1.0f;
    for (Tile* t : shown) {
        // Tile positions are top left corners, so the far edges subtract the tile's own size. The
        // tile at 96, 384 gives min(96, 896, 384, 352) = 96, the last column inside the limit of
        // 100; the next one, at 128, is outside.
        const float fromEdge = std::min({t->x, 1024.0f - 32.0f - t->x, t->y, 768.0f - 32.0f - t->y});
        EXPECT_LT(fromEdge, 100.0f) << "no tile in the middle of the screen";
        EXPECT_GE(t->red, 221);
        EXPECT_EQ(t->green, 0);
        EXPECT_EQ(t->blue, 0);
        EXPECT_EQ(t->frame, 4);
        EXPECT_FLOAT_EQ(t->width, 32.0f);
        EXPECT_GE(t->delay, 0.0f);
        EXPECT_LE(t->delay, 0.2f);
        EXPECT_FLOAT_EQ(t->fadeRate, -0.08f);
        EXPECT_LE(t->alpha, 1.0f);
        if (t->x == 0.0f && t->y == 0.0f)
            corner = t->alpha;
        if (t->x == 96.0f && t->y == 384.0f)
            inner = t->alpha;
    }
    EXPECT_GE(corner, 0.5f);  // factor 1 at full intensity
    EXPECT_LE(inner, 0.05f);  // 1 - 96 / 100
}

TEST_F(ControlsEffectsTest, HealFlashIsGreenCyanAndHalfAsStrong)
{
    ControlsEffects* o = overlay();
    o->showEffect(ControlsEffects::kHealFlash, 1.0f);
    const auto shown = tiles(o, 1);
    ASSERT_FALSE(shown.empty());
    for (Tile* t : shown) {
        EXPECT_GE(t->red, 96);
        EXPECT_LE(t->red, 112);
        EXPECT_EQ(t->green, 255);
        EXPECT_GE(t->blue, 236);
        EXPECT_LE(t->blue, 243);
        // The small margin only absorbs float rounding at the cap.
        EXPECT_LE(t->alpha, 0.5f + 1e-6f);
    }
}

TEST_F(ControlsEffectsTest, FlashesReplaceEachOtherAndFadeAwayAtAnyFrameRate)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        ControlsEffects* o = overlay();
        o->showEffect(ControlsEffects::kDamageFlash, 1.0f);
        const int32_t once = o->getParticleCount();
        o->showEffect(ControlsEffects::kDamageFlash, 1.0f);
        EXPECT_EQ(o->getParticleCount(), once) << "the second flash replaces the first";
        // A tenth of a second at either rate, too short for a flash to have faded.
        step(fps / 10);
        EXPECT_GT(o->getParticleCount(), 0);
        // At most 0.2 s of delay and 1 / 0.08 thirtieths of fading.
        step(fps * 2 / 3);
        EXPECT_EQ(o->getParticleCount(), 0) << fps << " fps";
    }
}

TEST_F(ControlsEffectsTest, IntensityIsCappedAndUnknownKindsDoNothing)
{
    ControlsEffects* o = overlay();
    // Kinds 0 to 5 exist, so -1 and 6 are the nearest values outside the range.
    for (int32_t kind : {-1, 6, 100})
        o->showEffect(kind, 1.0f);
    EXPECT_EQ(o->getParticleCount(), 0);
    o->showEffect(ControlsEffects::kDamageFlash, 50.0f);
    for (Tile* t : tiles(o, 0))
        EXPECT_LE(t->alpha, 1.0f);
    o->showEffect(ControlsEffects::kDarken, 50.0f);
    EXPECT_FLOAT_EQ(tiles(o, 4).at(0)->velocity[2], 1.0f);
}

TEST_F(ControlsEffectsTest, VignetteFollowsTheIntensityWithoutNewTiles)
{
    ControlsEffects* o = overlay();
    o->showEffect(ControlsEffects::kVignette, 1.0f);
    const auto shown = tiles(o, 2);
    ASSERT_FALSE(shown.empty());
    for (Tile* t : shown) {
        // New tiles start at their base alpha and move towards a target of intensity times factor
        // times base alpha; the intensity is 1 here.
        EXPECT_FLOAT_EQ(t->alpha, t->baseAlpha);
        EXPECT_FLOAT_EQ(t->targetAlpha, t->baseFactor * t->baseAlpha);
        const float fromEdge = std::min({t->x, 1024.0f - 32.0f - t->x, t->y, 768.0f - 32.0f - t->y});
        EXPECT_LT(fromEdge, 90.0f);
    }
    step(30);  // settled on the first target
    o->showEffect(ControlsEffects::kVignette, 0.2f);
    ASSERT_EQ(o->getParticleCount(), static_cast<int32_t>(shown.size())) << "no new tiles";
    // The strongest tile has the longest way to fall. The check on the remaining distance below
    // makes sure that a single step of 0.05 cannot already reach the target.
    Tile* strongest = *std::max_element(shown.begin(), shown.end(),
                                        [](Tile* a, Tile* b) { return a->alpha < b->alpha; });
    const float target = 0.2f * strongest->baseFactor * strongest->baseAlpha;
    ASSERT_GT(strongest->alpha - target, 0.1f);
    const float before = strongest->alpha;
    step();
    EXPECT_NEAR(strongest->alpha, before - 0.05f, 1e-5f);
    // 60 updates of 0.05 could move the alpha by 3, far more than is left, so a fade that did not
    // stop at its target would show.
    step(60);
    EXPECT_FLOAT_EQ(strongest->alpha, target) << "not past the target";
    o->showEffect(ControlsEffects::kVignette, 0.0f);
    step(60);
    EXPECT_EQ(o->getParticleCount(), static_cast<int32_t>(shown.size())) << "a lasting vignette stays at alpha 0";
    // The tiles were kept at alpha 0, so the same pointer is still valid and one update brings it
    // up by one step.
    o->showEffect(ControlsEffects::kVignette, 1.0f);
    step();
    EXPECT_NEAR(strongest->alpha, 0.05f, 1e-5f);
}

TEST_F(ControlsEffectsTest, DarkeningAddsOneTileAndIntensityZeroFadesItAway)
{
    // Zero and a negative intensity both have to switch the darkening off.
    for (float off : {0.0f, -0.2f}) {
        ControlsEffects* o = overlay();
        o->showEffect(ControlsEffects::kDarken, 0.1f);
        o->showEffect(ControlsEffects::kDarken, 0.5f);
        auto dark = tiles(o, 4);
        ASSERT_EQ(dark.size(), 1u);
        EXPECT_TRUE(o->isDarkActive());
        EXPECT_EQ(dark[0]->red, 26);
        // The tile is 10 wider than the screen and placed by its centre, unlike the edge tiles:
        // 1034 around 512 runs from -5 to 1029.
        EXPECT_FLOAT_EQ(dark[0]->width, 1034.0f);
        EXPECT_FLOAT_EQ(dark[0]->x, 512.0f);
        EXPECT_FLOAT_EQ(dark[0]->alpha, 0.0f);
        step(5);
        // Five updates reach 0.5, so the tile darkens by 0.1 per update from 0.
        EXPECT_NEAR(dark[0]->alpha, 0.5f, 1e-5f);
        step(30);
        EXPECT_FLOAT_EQ(dark[0]->alpha, 1.0f) << "stays dark";
        o->showEffect(ControlsEffects::kDarken, off);
        EXPECT_FALSE(o->isDarkActive());
        step(30);
        EXPECT_EQ(o->getParticleCount(), 0) << "off value " << off;
    }
}

TEST_F(ControlsEffectsTest, WhiteOutCoversTheScreenAndFullScreenFadeHoldsFirst)
{
    ControlsEffects* o = overlay(480.0f, 320.0f);
    o->showEffect(ControlsEffects::kWhiteOut, 1.0f);
    const auto white = tiles(o, 3);
    ASSERT_EQ(white.size(), 16u * 11u + 1u);  // columns 0 .. 480 step 32, rows 0 .. 320, and the white tile
    // The white tile is added after the grid, which is why it is the last in the list and why the
    // loop below stops one short.
    EXPECT_EQ(white.back()->red, 255);
    EXPECT_FLOAT_EQ(white.back()->width, 490.0f);
    EXPECT_FLOAT_EQ(white.back()->height, 330.0f);
    for (size_t i = 0; i + 1 < white.size(); ++i) {
        EXPECT_EQ(white[i]->red, white[i]->blue);
        EXPECT_GE(white[i]->red, 221);
        EXPECT_LE(white[i]->red, 238);
    }
    // 15 updates of delay and about 7 of fading make 22, so 30 leave some room.
    step(30);
    EXPECT_EQ(o->getParticleCount(), 0) << "0.5 s at most of delay, then 1 / 0.15 updates";

    o->showEffect(ControlsEffects::kFullScreenFade, 1.0f);
    Tile* fade = tiles(o, 5).at(0);
    step(3);  // 0.1 s
    EXPECT_FLOAT_EQ(fade->alpha, 1.0f);
    step(2);
    // Measured from wherever the fade has got to, so the next check does not depend on the exact
    // update at which the hold ended.
    const float started = fade->alpha;
    EXPECT_LT(started, 1.0f);
    step();
    EXPECT_NEAR(fade->alpha, started - 0.05f, 1e-5f);
    step(30);
    EXPECT_EQ(o->getParticleCount(), 0);
}

TEST_F(ControlsEffectsTest, PausedOverlayStandsStill)
{
    ControlsEffects* o = overlay();
    o->showEffect(ControlsEffects::kFullScreenFade, 1.0f);
    Tile* fade = tiles(o, 5).at(0);
    step(4);
    const float alpha = fade->alpha;
    const float age = fade->age;
    o->paused = true;
    step(30);
    // Compared exactly, since a paused overlay must not touch the tile at all.
    EXPECT_EQ(fade->alpha, alpha);
    EXPECT_EQ(fade->age, age);
    o->paused = false;
    step();
    EXPECT_LT(fade->alpha, alpha);
}

TEST_F(ControlsEffectsTest, MarkersAreTheHudsOwnAndEffectsNeverDrawSynchronised)
{
    const int32_t before = srands;
    ControlsEffects* o = overlay();
    Particle* marker = o->addParticle(ControlsEffects::kMarkerType);
    EXPECT_EQ(marker->frame, 5);
    EXPECT_FLOAT_EQ(marker->width, 20.0f);
    // Kinds 0 to 5 are requested on one overlay, so the short-lived effects have to clear without
    // taking the marker or the lasting tiles with them.
    for (int32_t kind = 0; kind <= 5; ++kind)
        o->showEffect(kind, 0.8f);
    step(60);
    EXPECT_EQ(o->getParticleCount(), 1 + static_cast<int32_t>(tiles(o, 2).size()) + 1)
        << "the marker, the lasting vignette and the darkening remain";
    // srands counts the draws from the synchronised generator; the effects must leave it as it
    // was.
    EXPECT_EQ(srands, before);
}

}  // namespace
