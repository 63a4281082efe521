/*
 * Checks a sun that is drawn in two places: as three discs in the 3D world, and as an overlay with
 * glow, halo and lens flares in the 2D screen layer. The fixture points the camera at the spot
 * where the sun stands at a given hour, starts a sun there and steps frames, since screen
 * position, alphas and flares are worked out during a frame. The tests then compare the parts with
 * the circle of hours, the camera's projection and the expected fades. They also cover hiding,
 * pausing, a missing screen layer and either order of teardown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/effects/SunEffect.h"
#include "tests/game/effects/EffectTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Sprite.h"

namespace {

constexpr float kDistance = 1000.0f;

class SunEffectTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        // The screen layer is swapped in for the test's duration, so the old pointer is kept and
        // put back in TearDown. The base SetUp has to run first, as the world and its camera are
        // used right below.
        savedLayer2D = layer2D;
        layer2D = screen;
        camera()->setScreenSize(480.0f, 320.0f);
        camera()->setPosition(0.0f, 0.0f, 0.0f);
        lookAtHour(18.0f);
    }
    void TearDown() override
    {
        layer2D = savedLayer2D;
        EffectTest::TearDown();
    }
    Camera* camera() { return world->getCamera(); }
    // Turns the camera toward where the sun stands at that hour, level or up.
    void lookAtHour(float h)
    {
        const Vec3 forward = direction(h);
        // Yaw from -z; a negative pitch looks up.
        camera()->rotationY = std::atan2(-forward.x, -forward.z) * 180.0f / 3.14159265f;
        // The direction has length 1, so the arcsine of its y is the height angle; the minus sign
        // turns a sun above the horizon into an upward look.
        camera()->rotationX = -std::asin(forward.y) * 180.0f / 3.14159265f;
        // The angles are written straight into the fields, so the camera has to be told that its
        // rotation changed.
        camera()->rotationDirty = true;
    }
    // Twelve hours is half the circle. The remainder keeps the hour below 24: 18 becomes 30 and
    // then 6.
    void lookAwayFromHour(float h) { lookAtHour(std::fmod(h + 12.0f, 24.0f)); }
    // Unit vector toward the sun, on a circle in the y-z plane at 15 degrees an hour. Hour 6 gives
    // 0 degrees and (0, 0, 1), 12 gives 90 and (0, 1, 0), 18 gives 180 and (0, 0, -1), and 0 gives
    // -90, straight down.
    static Vec3 direction(float h)
    {
        const float a = (h / 24.0f * 360.0f - 90.0f) * 3.14159265f / 180.0f;
        return Vec3{0.0f, std::sin(a), std::cos(a)};
    }
    // The world layer's sun: size factor 10, second value 0.75.
    SunEffect* sun(float hour = 18.0f, float distance = kDistance)
    {
        auto* s = new SunEffect(10.0f, 0.75f);
        // Hour and distance are set before start, so that it already finds the values of this
        // test.
        s->hour = hour;
        s->distance = distance;
        world->addChild(s);
        s->start(0.0f);
        return s;
    }
    Layer2D* savedLayer2D = nullptr;
};

TEST_F(SunEffectTest, TheHourPlacesTheSunOnItsCircle)
{
    struct Case {
        float hour;
        Vec3 expected;
    };
    for (const Case& c : {Case{6.0f, {0, 0, kDistance}}, Case{12.0f, {0, kDistance, 0}},
                          Case{18.0f, {0, 0, -kDistance}}, Case{0.0f, {0, -kDistance, 0}}}) {
        SunEffect* s = sun(c.hour);
        // Moving the effect in x and y separates the local from the global position; z stays 0, so
        // the discs' local z can be compared directly.
        s->setPosition(100.0f, 20.0f, 0.0f);
        frame();
        const Vec3 local = s->getSunPosition(false);
        EXPECT_NEAR(local.x, c.expected.x, 0.01f) << c.hour;
        EXPECT_NEAR(local.y, c.expected.y, 0.01f) << c.hour;
        EXPECT_NEAR(local.z, c.expected.z, 0.01f) << c.hour;
        const Vec3 global = s->getSunPosition(true);
        EXPECT_NEAR(global.x, c.expected.x + 100.0f, 0.01f) << c.hour;
        EXPECT_NEAR(global.y, c.expected.y + 20.0f, 0.01f) << c.hour;
        for (Particle* p = s->getFirstParticle(); p != nullptr; p = p->next)
            EXPECT_NEAR(p->z, c.expected.z, 0.01f) << "the discs stand at the sun";
        // The sun is taken out of the world before it is deleted by hand, so the world keeps no
        // pointer to it.
        s->removeFromParent();
        delete s;
    }
    // No distance: the sun sits at the effect's own position.
    SunEffect* still = sun(15.0f, 0.0f);
    still->setPosition(5.0f, 6.0f, 7.0f);
    frame();
    const Vec3 at = still->getSunPosition(true);
    EXPECT_NEAR(at.x, 5.0f, 1e-4f);
    EXPECT_NEAR(at.y, 6.0f, 1e-4f);
    EXPECT_NEAR(at.z, 7.0f, 1e-4f);
    // Particle positions are relative to the effect, so y is 0 here although the effect stands at
    // 6.
    EXPECT_EQ(still->getFirstParticle()->y, 0.0f);
}

TEST_F(SunEffectTest, StartBuildsTheOverlayUnderTheScreenAndThreeDiscs)
{
    SunEffect* s = sun();
    DisplayObject* overlay = s->getOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(screen->getChildIndex(overlay), 0) << "at the bottom of the screen layer";
    Sprite* glow = s->getGlow();
    ASSERT_NE(glow, nullptr);
    EXPECT_FLOAT_EQ(glow->width, 420.0f);
    EXPECT_EQ(glow->alpha, 0.0f);
    ASSERT_EQ(glow->getNumChildren(), 2) << "the streak and the inner glow";
    EXPECT_FLOAT_EQ(glow->getChildAt(0)->width, 200000.0f) << "streak: 20000 x size factor";
    EXPECT_FLOAT_EQ(glow->getChildAt(0)->height, 200.0f);
    // The inner glow is 0.6 times as wide as the outer one: 252 of 420.
    EXPECT_FLOAT_EQ(glow->getChildAt(1)->width, 252.0f);
    ASSERT_NE(s->getHalo(), nullptr);
    EXPECT_EQ(overlay->getChildIndex(s->getHalo()), 0);

    ASSERT_EQ(s->getParticleCount(), 3);
    // The discs share one width and differ in scale alone, from the largest at the start of the
    // list to the smallest at its end.
    const float scales[3] = {1.0f, 0.75f, 0.5f};
    int i = 0;
    for (Particle* p = s->getFirstParticle(); p != nullptr; p = p->next, ++i) {
        EXPECT_EQ(p->type, 0);
        EXPECT_EQ(p->frame, 0);
        EXPECT_FLOAT_EQ(p->width, 20000.0f);
        EXPECT_FLOAT_EQ(p->scaleX, scales[i]);
        // Slot 8 holds the spin; its size is the same for each disc and only the sign changes.
        EXPECT_FLOAT_EQ(std::fabs(p->velocity[8]), 1.0f);
    }
    Particle* first = s->getFirstParticle();
    EXPECT_EQ(first->velocity[8], -first->next->velocity[8]) << "spins alternate";
    // Colour 1 is (255, 255, 221) dimmed to 0.9 at most; the top disc is colour 2.
    EXPECT_GE(first->blue, static_cast<int>(221 * 0.9f) - 1);
    // The dimming may pick any factor from 0.9 to 1, so blue lies between 197 (198.9 cut to 198,
    // less one for rounding) and 221.
    EXPECT_LE(first->blue, 221);
    // Red and green start out equal at 255 and are dimmed by the same factor.
    EXPECT_EQ(first->red, first->green);
    const Particle* top = s->getLastParticle();
    EXPECT_EQ(top->red, static_cast<uint8_t>(s->color2.red));
    EXPECT_EQ(top->blue, static_cast<uint8_t>(s->color2.blue));
}

TEST_F(SunEffectTest, WithoutStreakTheGlowTurnsByThreeQuartersOfADegreePerThirtieth)
{
    setFrameRate(60);
    // Built by hand instead of through sun(), because the streak has to be switched off before
    // start creates the glow's children.
    auto* s = new SunEffect(10.0f, 0.75f);
    s->hour = 18.0f;
    s->distance = kDistance;
    s->showStreak = false;
    world->addChild(s);
    s->start(0.0f);
    Sprite* glow = s->getGlow();
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->getNumChildren(), 1) << "only the inner glow";
    frames(60);
    // Thirty thirtieths times 0.75 degrees is 22.5, reached here in 60 frames of 0.375 each.
    EXPECT_NEAR(glow->rotationZ, 22.5f, 1e-3f) << "one second is thirty thirtieths";
    // A paused world stops the sun with every other effect.
    pauseEffects(true, true);
    frames(10);
    EXPECT_NEAR(glow->rotationZ, 22.5f, 1e-3f);
    resumeEffects(true, true);
    frames(2);
    // Two frames at 60 per second make one thirtieth, so exactly one step of 0.75 is added and
    // nothing is caught up for the pause.
    EXPECT_NEAR(glow->rotationZ, 23.25f, 1e-3f);
}

TEST_F(SunEffectTest, FlaresFollowTheSunAndFadeWhenItLeavesTheView)
{
    // Compared again at the very end, so the whole life of the flares, including their second
    // creation, lies in between.
    const int32_t draws = srands;
    SunEffect* s = sun();
    // Visibility is worked out during a frame, so right after start the sun still counts as off
    // screen although the camera faces it.
    EXPECT_FALSE(s->isOnScreen());
    frame();
    ASSERT_TRUE(s->isOnScreen());
    ASSERT_EQ(s->getFlares().size(), 10u);
    // By object id: a new sprite may take a released one's address.
    std::set<int32_t> first;
    for (Sprite* flare : s->getFlares())
        first.insert(flare->getId());
    for (float o : s->getFlareOffsets()) {
        EXPECT_GE(o, -0.2f);
        EXPECT_LE(o, 0.2f);
    }
    // Gives the flares time to fade in, as the alphas below are their final range: 0.2 to 0.6
    // times the 0.75 passed to the constructor, or 0.15 to 0.45.
    frames(framesFor(0.25f));
    for (Sprite* flare : s->getFlares()) {
        EXPECT_GE(flare->alpha, 0.2f * 0.75f - 1e-4f);
        EXPECT_LE(flare->alpha, 0.6f * 0.75f + 1e-4f);
        EXPECT_EQ(flare->getParent(), s->getOverlay());
    }
    // Looking straight at it: the sun is at the screen's centre, and so is every flare.
    EXPECT_NEAR(s->getGlow()->x, 240.0f, 0.5f);
    EXPECT_NEAR(s->getGlow()->y, 160.0f, 0.5f);
    EXPECT_NEAR(s->getGlow()->scaleX, 1.0f, 0.01f);
    EXPECT_NEAR(s->getGlow()->alpha, 1.0f, 1e-4f);
    EXPECT_NEAR(s->getHalo()->alpha, 0.07f, 1e-4f);
    // The product is 3: a base of 0.2, the glow's scale of 1 at the centre, the size factor 10 and
    // 1.5.
    EXPECT_NEAR(s->getHalo()->scaleX, 0.2f * 1.0f * 10.0f * 1.5f, 1e-3f);
    for (Sprite* flare : s->getFlares())
        EXPECT_NEAR(flare->x, 240.0f, 0.5f);
    EXPECT_EQ(s->getOverlay()->alpha, 1.0f);

    lookAwayFromHour(18.0f);
    frame();
    EXPECT_FALSE(s->isOnScreen());
    EXPECT_EQ(s->getFlares().size(), 10u) << "fading, not gone yet";
    EXPECT_EQ(s->getOverlay()->alpha, 0.0f) << "the sun is behind the camera";
    // The flares stay in the list until their fade has ended; one extra frame covers rounding of
    // the duration.
    frames(framesFor(0.3f) + 1);
    EXPECT_TRUE(s->getFlares().empty());
    EXPECT_TRUE(s->getFlareOffsets().empty());
    frame();
    int left = 0;
    // The cast counts sprites alone, so other kinds of children in the overlay do not disturb the
    // result.
    for (DisplayObject* child : s->getOverlay()->getChildList())
        left += dynamic_cast<Sprite*>(child) != nullptr ? 1 : 0;
    EXPECT_EQ(left, 2) << "the halo and the glow stay, the flares were released";

    lookAtHour(18.0f);
    frame();
    ASSERT_EQ(s->getFlares().size(), 10u) << "ten flares again";
    for (Sprite* flare : s->getFlares())
        EXPECT_EQ(first.count(flare->getId()), 0u);
    // Flare offsets and alphas vary, yet the counter must not have moved.
    EXPECT_EQ(srands, draws) << "the sun never draws from the synchronised generator";
}

TEST_F(SunEffectTest, LookingUpAtNoonFindsTheSunAtTheCentre)
{
    // At hour 11 the sun stands 75 degrees up. At exactly 12 the direction has practically no
    // horizontal part, which would leave the yaw undefined.
    lookAtHour(11.0f);
    SunEffect* s = sun(11.0f);
    frame();
    ASSERT_TRUE(s->isOnScreen());
    EXPECT_NEAR(s->getGlow()->x, 240.0f, 1.0f);
    EXPECT_NEAR(s->getGlow()->y, 160.0f, 1.0f);
    lookAwayFromHour(11.0f);
    frame();
    EXPECT_FALSE(s->isOnScreen());
}

TEST_F(SunEffectTest, OffCentreFlaresRunThroughTheScreenCentre)
{
    SunEffect* s = sun();
    frame();
    camera()->rotationY += 10.0f;  // the sun drifts sideways but stays in view
    camera()->rotationDirty = true;
    frame();
    ASSERT_TRUE(s->isOnScreen());
    // Hour 18 puts the sun at (0, 0, -1000), so the camera's own projection gives the expected
    // screen point.
    const Vec2 at = camera()->worldToScreen(0.0f, 0.0f, -kDistance);
    // Close to the centre all flares would nearly coincide and the formula below would prove
    // little.
    ASSERT_GT(std::fabs(at.x - 240.0f), 20.0f);
    const float gx = (2.0f * at.x - 480.0f) * 1.2f;
    const auto& flares = s->getFlares();
    for (size_t i = 0; i < flares.size(); ++i) {
        // Flares are spread along a line from beyond the centre toward the sun. With the sun at x
        // = 340, gx is (680 - 480) * 1.2 = 240; flare 0 without offset stands at 100 and flare 5
        // at 340 - 240 + 120 = 220.
        const float o = (static_cast<float>(i) + s->getFlareOffsets()[i]) / 10.0f;
        EXPECT_NEAR(flares[i]->x, at.x - gx + gx * o, 0.01f);
    }
    EXPECT_NEAR(s->getGlow()->x, at.x, 0.01f);
    const float r = std::hypot(at.x - 240.0f, at.y - 160.0f);
    // The glow shrinks in proportion to its distance from the centre and reaches zero at 150
    // units; the maximum keeps it from turning negative.
    EXPECT_NEAR(s->getGlow()->scaleX, std::max(0.0f, 1.0f - r / 150.0f), 1e-4f);
}

TEST_F(SunEffectTest, HiddenSunKeepsItsPartsButShowsNothing)
{
    SunEffect* s = sun();
    frames(10);
    s->setHidden(true);
    EXPECT_TRUE(s->isHidden());
    // Hiding clears this value at once, while the effect and its overlay take it over on the next
    // frame.
    EXPECT_EQ(s->sunAlpha, 0.0f);
    frame();
    EXPECT_EQ(s->alpha, 0.0f);
    EXPECT_EQ(s->getOverlay()->alpha, 0.0f);
    EXPECT_EQ(s->getParticleCount(), 3);
    EXPECT_EQ(s->getFlares().size(), 10u);
    s->setHidden(false);
    frame();
    EXPECT_EQ(s->alpha, 1.0f);
    EXPECT_EQ(s->getOverlay()->alpha, 1.0f);
}

TEST_F(SunEffectTest, ChangingTheFlareModeDropsTheFlares)
{
    SunEffect* s = sun();
    frame();
    ASSERT_EQ(s->getFlares().size(), 10u);
    s->setFlareMode(0);
    EXPECT_EQ(s->getFlares().size(), 10u) << "no change, nothing happens";
    s->setFlareMode(1);
    // The list is emptied at once, but the sprites stay in the overlay until their short fade has
    // run out.
    EXPECT_TRUE(s->getFlares().empty());
    frames(framesFor(0.1f) + 2);
    EXPECT_EQ(s->getOverlay()->getNumChildren(), 2) << "the faded flares were released";
}

TEST_F(SunEffectTest, OverlayAndSunCanGoInEitherOrder)
{
    SunEffect* s = sun();
    frames(3);
    // The screen layer tears its children down first.
    screen->removeChildAndRelease(s->getOverlay());
    // The flush completes the release; the sun must then have dropped its pointers to the overlay
    // and flares, as the frames below update it without them.
    flushReleasedObjects();
    EXPECT_EQ(s->getOverlay(), nullptr);
    EXPECT_TRUE(s->getFlares().empty());
    frames(3);
    EXPECT_EQ(s->getParticleCount(), 3) << "the sky discs go on";

    SunEffect* other = sun();
    // Stops shortly after the flares appear, so the sun is removed while it still has a full
    // overlay.
    frames(framesFor(0.1f));
    DisplayObject* overlay = other->getOverlay();
    ASSERT_EQ(overlay->getParent(), screen);
    world->removeChildAndRelease(other);
    flushReleasedObjects();
    EXPECT_FALSE(screen->containsChild(overlay)) << "the sun takes its overlay along";
    // Runs on for half a second so that anything still pending for the removed parts would show
    // itself here.
    frames(framesFor(0.5f));
}

TEST_F(SunEffectTest, WithoutAScreenLayerTheSunStillRuns)
{
    // Cleared before the sun is made, so start finds no layer. The overlay is still built but has
    // no parent; TearDown puts the old layer back.
    layer2D = nullptr;
    SunEffect* s = sun();
    frames(framesFor(0.5f));
    EXPECT_TRUE(s->isOnScreen());
    EXPECT_EQ(s->getOverlay()->getParent(), nullptr);
    EXPECT_EQ(s->getParticleCount(), 3);
}

}  // namespace
