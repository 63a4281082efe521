/*
 * Runs the energy burst, the energy sphere and the shockwave in a test world and checks their
 * particle counts, shapes, colours and timing. An effect is built, its switches are set and only
 * then is it started, because the start already emits what the first checks read. After that the
 * tests step frames by hand, at 30 and 60 fps where timing matters, and compare live particles and
 * meshes with the expected course. Finished effects delete themselves, so tests that run to the
 * end watch for the deletion instead of reading the object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/effects/EnergyExplosionEffect.h"
#include "game/effects/EnergySphereExplosionEffect.h"
#include "game/effects/ShockwaveExplosionEffect.h"
#include "velmar/engine/drawables/Sphere.h"
#include "velmar/engine/drawables/Tube.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/images/TextureCache.h"
#include "tests/game/effects/BurstTestSupport.h"

namespace {

using EnergyExplosionsTest = BurstTest;

// Type numbers of the energy burst: 0 spark, 1 puff, 2 flare, 3 ground shadow, 5 ring, 6 big glow.
TEST_F(EnergyExplosionsTest, EnergyBurstCountsFollowItsSettings)
{
    struct Case {
        const char* name;
        bool onGround, puffs, sparks, rings, flares;
        // Type number to count. The whole map is compared, so a type that appears without being
        // listed fails the row just as a wrong count does.
        std::map<int16_t, int> expected;
    };
    // Without flares the sparks rise from 25 to 40 while the other counts stay. The glow, type 6,
    // is in all four rows because none of these switches removes it.
    const Case cases[] = {
        {"defaults", false, true, true, true, true, {{0, 25}, {1, 28}, {2, 12}, {5, 3}, {6, 1}}},
        {"no flares: more sparks", false, true, true, true, false, {{0, 40}, {1, 28}, {5, 3}, {6, 1}}},
        {"on the ground: shadows", true, false, false, false, false, {{3, 2}, {6, 1}}},
        {"everything off: the glow alone", false, false, false, false, false, {{6, 1}}},
    };
    for (const Case& c : cases) {
        auto* e = new EnergyExplosionEffect(1.0f);
        // The switches go in before the start; the count is taken straight after it, with no frame
        // in between.
        e->onGround = c.onGround;
        e->showPuffs = c.puffs;
        e->showSparks = c.sparks;
        e->showRings = c.rings;
        e->showFlares = c.flares;
        startInWorld(e);
        EXPECT_EQ(countByType(e), c.expected) << c.name;
        EXPECT_TRUE(e->armed) << c.name;
        world->removeChildAndRelease(e);
        flushReleasedObjects();
    }
}

TEST_F(EnergyExplosionsTest, EnergyGlowLiesFlatOnTheGroundAndFacesTheCameraInTheAir)
{
    for (bool ground : {false, true}) {
        auto* e = new EnergyExplosionEffect(2.0f);
        e->onGround = ground;
        startInWorld(e);
        // The glow is expected at the head of the list, ahead of the particles of the other types.
        const Particle* glow = e->getFirstParticle();
        ASSERT_EQ(glow->type, 6);
        EXPECT_EQ(glow->billboardMode, ground ? 0 : 2);
        EXPECT_FLOAT_EQ(glow->alpha, ground ? 0.7f : 0.2f);
        EXPECT_GE(glow->width, 1000.0f) << "500 to 520 x the size factor";
        EXPECT_LE(glow->width, 1040.0f);
        // One brightening for all channels, capped at 254.
        EXPECT_EQ(glow->green, 254);
        // The brightening shows as red's rise above 109. A red of 115 means 6, so blue must be
        // 246; a red of 130 means 21, and blue stops at 254 instead of reaching 261.
        EXPECT_GE(glow->red, 109);
        EXPECT_LE(glow->red, 109 + 34);
        EXPECT_EQ(glow->blue, std::min(240 + (glow->red - 109), 254));
        world->removeChildAndRelease(e);
        flushReleasedObjects();
    }
}

TEST_F(EnergyExplosionsTest, EnergyPuffsSpiralSmallerAndWhiterAlongTheBurst)
{
    auto* e = new EnergyExplosionEffect(1.0f);
    e->showSparks = e->showFlares = e->showRings = false;
    // With colour 1 black, the red of a puff directly shows how far it has moved toward white.
    e->setColor1(0, 0, 0, 1.0f);
    startInWorld(e);
    // Position among the puffs in list order, which must be the order of their making, since size
    // and colour below are worked out from it.
    int i = 0;
    for (const Particle* p = e->getFirstParticle(); p != nullptr; p = p->next) {
        if (p->type != 1)
            continue;
        // The first puff has factor 1.0, the 21st 0.6 and the last, i = 27, 0.46. The last one's
        // width therefore lies between 34.5 and about 43.1, the random part adding up to a
        // quarter.
        const float factor = 0.6f + 0.02f * static_cast<float>(20 - i);
        EXPECT_GE(p->width, 75.0f * factor - 1e-3f) << i;
        EXPECT_LE(p->width, 75.0f * 1.25f * factor + 1e-3f) << i;
        // From black toward white (colour 2) by (i - 2) x 0.05, clamped.
        const int expected = static_cast<int>(std::clamp((i - 2) * 0.05f, 0.0f, 1.0f) * 255.0f);
        // Puffs 0 to 2 stay black, puff 12 is half way at 127, and from puff 22 on they are white.
        // The tolerance of 1 leaves open whether the effect rounds or truncates.
        EXPECT_NEAR(p->red, expected, 1) << i;
        if (i < 6) {
            EXPECT_EQ(p->billboardMode, 0) << "blade " << i;
        }
        if (i >= 23) {
            EXPECT_EQ(p->frame, 4) << i;
            EXPECT_EQ(p->billboardMode, 2) << i;
            EXPECT_EQ(p->pivotY, 0.0f) << i;
        }
        ++i;
    }
    // Without this count a burst with no puffs would pass, as the loop would check nothing.
    EXPECT_EQ(i, 28);
}

TEST_F(EnergyExplosionsTest, SphereTakesTheColourAsGivenWhileColourOneIsDimmedAtRandom)
{
    auto* e = new EnergySphereExplosionEffect(1.0f);
    world->addChild(e);
    // The dimming is random, so a single draw could pass by luck.
    for (int attempt = 0; attempt < 20; ++attempt) {
        e->setColor1(200, 100, 50, 0.0f);
        // 200, 100 and 50 in hex: the mesh gets the undimmed colour, while color1 holds the dimmed
        // one.
        EXPECT_EQ(e->sphere->color, 0xC86432);
        EXPECT_LE(e->color1.red, 200.0f);
        // Green was given as half of red, and one common factor keeps that ratio; separate factors
        // per channel would break it.
        EXPECT_NEAR(e->color1.green * 2.0f, e->color1.red, 0.01f) << "one brightness for all channels";
    }
}

TEST_F(EnergyExplosionsTest, SphereEndsOnlyOnceItsMeshHasFaded)
{
    // Without particles the sphere alone keeps the effect: 1.1 s springing
    // in, 0.8 s growing steadily.
    struct Case {
        bool springIn;
        float fadedBy;
    };
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        for (Case c : {Case{true, 1.1f}, Case{false, 0.8f}}) {
            auto* e = new EnergySphereExplosionEffect(1.0f);
            e->showSparks = e->showPuffs = e->showFlashRing = false;
            e->springIn = c.springIn;
            startInWorld(e);
            float peak = 0.0f;
            Sphere* sphere = e->sphere;
            // Learns of the end through the event, because the effect must not be read once it has
            // been deleted.
            DeletionWatch watch;
            e->addPropertyListener("deleted", FunctorWrapper(&watch, &DeletionWatch::onDeleted));
            int32_t frameCount = 0;
            while (!watch.deleted && frameCount < framesFor(5.0f)) {
                // Read before the frame is run: that frame may delete the effect, and the sphere
                // may go with it.
                peak = std::max(peak, sphere->alpha);
                frame();
                ++frameCount;
            }
            ASSERT_TRUE(watch.deleted) << fps << " fps, spring " << c.springIn;
            EXPECT_NEAR(peak, 0.3f, 0.02f);
            // One frame early to two frames late is accepted. At 30 fps, 0.8 s is about 24 frames,
            // so 23 to 26 pass.
            EXPECT_GE(frameCount, framesFor(c.fadedBy) - 1) << fps << " fps, spring " << c.springIn;
            EXPECT_LE(frameCount, framesFor(c.fadedBy) + 2) << fps << " fps, spring " << c.springIn;
        }
    }
}

// Started after the frame's tween step, the flash ring meets a particle
// update while still clear; it must wait for its fade-in.
TEST_F(EnergyExplosionsTest, FlashRingStartedClearSurvivesUntilItsTweenFadesItIn)
{
    auto* e = new EnergySphereExplosionEffect(1.0f);
    e->showSparks = e->showPuffs = false;
    startInWorld(e);
    // Sends the update by itself, so the particles are updated before a tween has raised the
    // ring's alpha from 0.
    dispatchGlobalEvent(kFrameUpdateEvent);
    // Type numbers belong to the effect: 3 is the flash ring here, but a ground shadow in the
    // energy burst.
    const Particle* ring = firstOfType(e, 3);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->alpha, 0.0f);
    frames(framesFor(0.4f));
    EXPECT_NEAR(ring->alpha, 0.5f, 1e-3f);
    EXPECT_GT(framesUntilDeleted(e, 2.0f), 0);
}

TEST_F(EnergyExplosionsTest, SphereSpringsPastItsSizeAndItsFlashRingFollows)
{
    auto* e = new EnergySphereExplosionEffect(2.0f);
    e->showSparks = false;  // the puffs outlive the sphere
    startInWorld(e);
    const Particle* ring = firstOfType(e, 3);
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->type, 3);
    EXPECT_FLOAT_EQ(e->sphere->scaleX, 0.2f) << "0.1 x the size factor";
    float peak = 0.0f, ringAlphaPeak = 0.0f;
    // Covers the spring-in. The peak is tracked because the overshoot lies inside this span and is
    // gone by its end.
    for (int i = 0; i < framesFor(0.8f); ++i) {
        frame();
        peak = std::max(peak, e->sphere->scaleX);
        ringAlphaPeak = std::max(ringAlphaPeak, ring->alpha);
        // Checked on every frame, overshoot included: a ring that took the sphere's scale before
        // the sphere's own tween moved it would lag one frame behind.
        EXPECT_FLOAT_EQ(ring->scaleX, e->sphere->scaleX) << "frame " << i;
    }
    EXPECT_GT(peak, 2.0f) << "back ease-out overshoots the size factor";
    EXPECT_NEAR(e->sphere->scaleX, 2.0f, 1e-3f);
    EXPECT_NEAR(ringAlphaPeak, 0.5f, 0.02f);
    // With the 0.8 s above this makes 1.1 s, the time by which a sphere that springs in has faded.
    frames(framesFor(0.3f));
    EXPECT_NEAR(e->sphere->scaleX, 2.4f, 1e-3f) << "swells to 1.2 x the size factor as it fades";
}

TEST_F(EnergyExplosionsTest, ShockwaveRingWidensFromTwentyToTwoHundredTimesTheSize)
{
    for (float s : {1.0f, 2.0f}) {
        auto* e = new ShockwaveExplosionEffect(s);
        startInWorld(e);
        // The starting radius does not grow with the size: it is 20 for both, while the tube
        // height is 30 or 60 and the final radius 200 or 400.
        EXPECT_FLOAT_EQ(e->getRingRadius(), 20.0f);
        EXPECT_FLOAT_EQ(e->ring->tubeHeight, 30.0f * s);
        EXPECT_FLOAT_EQ(e->ring->y, 10.0f);
        float previous = e->getRingRadius();
        for (int i = 0; i < framesFor(e->expandDuration); ++i) {
            frame();
            EXPECT_GE(e->getRingRadius(), previous) << "never shrinks";
            previous = e->getRingRadius();
        }
        EXPECT_NEAR(e->getRingRadius(), 200.0f * s, 1e-3f);
        world->removeChildAndRelease(e);
        flushReleasedObjects();
    }
}

// Counts what the shockwave adds per frame.
class CountingShockwave : public ShockwaveExplosionEffect {
public:
    using ShockwaveExplosionEffect::ShockwaveExplosionEffect;
    // Counts the request and passes it on unchanged, so the effect behaves as it would without the
    // count.
    Particle* addParticle(int16_t type) override
    {
        if (type == 1)
            ++rimDust;
        return ShockwaveExplosionEffect::addParticle(type);
    }
    // Counts additions only and does not fall when dust dies, so the difference over one frame is
    // what that frame added.
    int rimDust = 0;
};

TEST_F(EnergyExplosionsTest, ShockwaveRimDustStartsAfterTheFirstMeasureAndStaysBounded)
{
    // 5: the default quintic ease-out widens fastest at first, past the cap
    // of 8 a frame; 0: a linear widening below it.
    for (int32_t easing : {5, 0}) {
        for (int32_t fps : {30, 60}) {
            setFrameRate(fps);
            auto* e = new CountingShockwave(1.0f);
            e->showSparks = e->showPuffs = false;  // as the factory uses it for some attacks
            e->expandEasing = easing;
            startInWorld(e);
            EXPECT_EQ(countByType(e), (std::map<int16_t, int>{{6, 1}})) << "the flat ring";
            frame();
            EXPECT_EQ(e->rimDust, 0) << "the first update only measures the rim";
            // Baseline for the gain below; the growth before this first measure yields no dust and
            // must not be counted.
            const float measured = e->lastCircumference;
            EXPECT_GT(measured, 0.0f);
            int total = 0, most = 0;
            for (int i = 0; i < framesFor(e->expandDuration); ++i) {
                const int before = e->rimDust;
                frame();
                most = std::max(most, e->rimDust - before);
                total += e->rimDust - before;
            }
            const std::string which = std::to_string(easing) + " at " + std::to_string(fps);
            EXPECT_LE(most, 8) << which;
            // One particle per whole 5 units gained, the remainders dropped.
            const float gained = e->lastCircumference - measured;
            // Dropping remainders frame by frame can only lose particles: two frames gaining 23
            // each give 4 + 4 = 8, while 46 at once would give 9.
            EXPECT_LE(total, static_cast<int>(gained / 5.0f)) << which;
            if (easing == 5) {
                EXPECT_EQ(most, 8) << which;
            } else {
                EXPECT_LT(most, 8) << which;
                // A frame loses less than one particle to its remainder, so the total falls short
                // by at most one per frame. This bound holds only where the cap never cuts in,
                // which is why the quintic case has none.
                EXPECT_GE(total, static_cast<int>(gained / 5.0f) - framesFor(e->expandDuration)) << which;
            }
            for (const Particle* p = e->getFirstParticle(); p != nullptr; p = p->next) {
                if (p->type == 1) {
                    const float r = std::sqrt(p->x * p->x + p->z * p->z);
                    EXPECT_LE(r, 200.0f) << "dust sits on the rim, a quarter width in";
                }
            }
            world->removeChildAndRelease(e);
            flushReleasedObjects();
        }
    }
}

TEST_F(EnergyExplosionsTest, ShockwaveRegistersItsTubeFrameOnce)
{
    auto* first = new ShockwaveExplosionEffect(1.0f);
    ASSERT_TRUE(hasTextureFrame(ShockwaveExplosionEffect::kTubeFrame));
    TextureFrame* frameBefore = findTextureFrame(ShockwaveExplosionEffect::kTubeFrame);
    auto* second = new ShockwaveExplosionEffect(1.0f);
    // The same pointer shows that the second constructor did not put a new frame in place of the
    // first.
    EXPECT_EQ(findTextureFrame(ShockwaveExplosionEffect::kTubeFrame), frameBefore);
    // Neither was added to the world, so the test deletes them itself.
    delete first;
    delete second;
}

TEST_F(EnergyExplosionsTest, ShockwaveColourGoesToTheRingAsGiven)
{
    auto* e = new ShockwaveExplosionEffect(1.0f);
    world->addChild(e);
    e->setColor1(10, 20, 30, 0.0f);
    EXPECT_EQ(e->ring->color, 0x0A141E);
    EXPECT_EQ(e->ring->alpha, 0.0f) << "its alpha is left alone";
}

// Every one of the three ends by itself, at any size (0 included, where
// the rim-dust spacing is 0) and at both frame rates, leaves its parent and
// never touches the synchronised generator.
TEST_F(EnergyExplosionsTest, EachFinishesAndLeavesItsParentWithoutSynchronisedDraws)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        for (float s : {0.0f, 1.0f, 3.0f}) {
            Effect* effects[] = {new EnergyExplosionEffect(s), new EnergySphereExplosionEffect(s),
                                 new ShockwaveExplosionEffect(s)};
            for (Effect* e : effects) {
                // Copied now, since the messages below are built after the effect has been
                // deleted.
                const std::string name = e->getClassName();
                // Taken before the start, so that draws made on starting count too.
                const int32_t draws = srands;
                startInWorld(e);
                const int32_t took = framesUntilDeleted(e, 6.0f);
                EXPECT_GT(took, 0) << name << " s " << s << " at " << fps;
                EXPECT_EQ(srands, draws) << name;
                EXPECT_FALSE(world->hasChildren()) << name;
            }
        }
    }
}

TEST_F(EnergyExplosionsTest, APausedBurstStandsStillAndGoesOnAfterwards)
{
    auto* e = new EnergyExplosionEffect(1.0f);
    startInWorld(e);
    frames(3);
    const Particle* spark = e->getLastParticle();
    const float age = spark->age, x = spark->x;
    pauseEffects(true, true);
    // The pause lasts as long as the span allowed below for finishing the burst, so paused time
    // that leaked through would show.
    frames(framesFor(5.0f));
    EXPECT_EQ(spark->age, age);
    EXPECT_EQ(spark->x, x);
    EXPECT_TRUE(e->armed);
    resumeEffects(true, true);
    EXPECT_GT(framesUntilDeleted(e, 5.0f), 0);
}

}  // namespace
