/*
 * Runs the spark, snow and void explosions from their start until they delete themselves, checking
 * what they emit and how it changes over time. A test constructs an effect, sets its public
 * options, calls startInWorld, and then steps frames while reading particles by type number.
 * Options come before the start because the first particles exist as soon as it returns. Two small
 * subclasses override addParticle to observe emissions that a later look at the particle list
 * could miss. After framesUntilDeleted reports success the effect is gone and its pointer must not
 * be used.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/effects/SnowExplosionEffect.h"
#include "game/effects/SparkExplosionEffect.h"
#include "game/effects/VoidExplosionEffect.h"
#include "velmar/engine/drawables/Sphere.h"
#include "velmar/engine/math/Random.h"
#include "tests/game/effects/BurstTestSupport.h"

namespace {

using SmallExplosionsTest = BurstTest;

// Spark types: 0 spark, 1 puff, 2 smoke, 3 ring.
TEST_F(SmallExplosionsTest, SparkBurstCountsFollowItsSettings)
{
    // The expected map must match in full, so a type that is missing from it must not occur at
    // all. In the first case that means no smoke, and in the second no sparks. The 12 puffs appear
    // throughout because showPuffs keeps its default.
    struct Case {
        const char* name;
        int sparks, rings;
        bool smoke;
        std::map<int16_t, int> expected;
    };
    const Case cases[] = {
        {"defaults", 30, 1, false, {{0, 30}, {1, 12}, {3, 1}}},
        {"no sparks, three rings", 0, 3, false, {{1, 12}, {3, 3}}},
        {"with smoke", 5, 0, true, {{0, 5}, {1, 12}, {2, 4}}},
    };
    for (const Case& c : cases) {
        auto* e = new SparkExplosionEffect(1.0f);
        e->sparkCount = c.sparks;
        e->ringCount = c.rings;
        e->showSmoke = c.smoke;
        startInWorld(e);
        EXPECT_EQ(countByType(e), c.expected) << c.name;
        // The effect is stopped long before its natural end, so it is taken out and the release is
        // flushed before the next case starts in the same world.
        world->removeChildAndRelease(e);
        flushReleasedObjects();
    }
}

TEST_F(SmallExplosionsTest, UndampedSparksKeepTheirSpeedAndRingsGrowSteadily)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        for (bool damped : {true, false}) {
            auto* e = new SparkExplosionEffect(1.0f);
            e->damped = damped;
            e->showPuffs = false;
            // With a single spark, firstOfType cannot pick a different one, and the particle that
            // is given the known speed is the one measured later.
            e->sparkCount = 1;
            startInWorld(e);
            Particle* spark = const_cast<Particle*>(firstOfType(e, 0));
            Particle* ring = const_cast<Particle*>(firstOfType(e, 3));
            ASSERT_NE(spark, nullptr);
            ASSERT_NE(ring, nullptr);
            spark->velocity[3] = 10.0f;  // a known speed in x
            // One frame beyond the first 0.1 s, so the initial slowing is over: 4 frames at 30 per
            // second, 7 at 60. From here on only damping could change the spark's speed.
            frames(framesFor(0.1f) + 1);
            const float speed = spark->velocity[3];
            const float growth = ring->velocity[9];
            frames(3);
            if (damped) {
                EXPECT_LT(spark->velocity[3], speed) << fps;
                EXPECT_LT(ring->velocity[9], growth) << fps;
            } else {
                // Compared exactly, since an undamped spark's velocity must be left untouched
                // rather than multiplied by something close to 1. The ring's growth rate has to
                // settle at 0.3 at both frame rates.
                EXPECT_EQ(spark->velocity[3], speed) << fps;
                EXPECT_FLOAT_EQ(ring->velocity[9], 0.3f) << fps;
                EXPECT_LT(speed, 10.0f) << "slowed in its first 0.1 s";
            }
            world->removeChildAndRelease(e);
            flushReleasedObjects();
        }
    }
}

TEST_F(SmallExplosionsTest, SparkSmokeAppearsLateGreyAndThenFades)
{
    auto* e = new SparkExplosionEffect(1.0f);
    // With the other three kinds switched off, the particle count below is the number of smoke
    // clouds alone.
    e->showSparks = e->showPuffs = e->showRings = false;
    e->showSmoke = true;
    startInWorld(e);
    const Particle* smoke = firstOfType(e, 2);
    ASSERT_NE(smoke, nullptr);
    EXPECT_GE(smoke->red, 45);
    EXPECT_LE(smoke->red, 51);
    EXPECT_EQ(smoke->red, smoke->blue);
    // Stops at 0.6 s, before the earliest appearance at 0.65 s. The next 0.4 s leads to 1.0 s,
    // past the latest at 0.85 s, so the cloud must be visible by then.
    frames(framesFor(0.6f));
    EXPECT_EQ(e->getParticleCount(), 4) << "hidden clouds are kept";
    EXPECT_EQ(smoke->alpha, 0.0f);
    frames(framesFor(0.4f));
    EXPECT_GT(smoke->alpha, 0.0f) << "shown from 0.65 to 0.85 s";
    EXPECT_GT(framesUntilDeleted(e, 4.0f), 0);
}

// Counts the snowflakes the snow explosion adds.
class CountingSnow : public SnowExplosionEffect {
public:
    using SnowExplosionEffect::SnowExplosionEffect;
    // Counting at creation gives the total ever made. The system's own particle count would lose
    // flakes that have already died during the three seconds.
    Particle* addParticle(int16_t type) override
    {
        if (type == 2)
            ++flakes;
        return SnowExplosionEffect::addParticle(type);
    }
    int flakes = 0;
};

TEST_F(SmallExplosionsTest, SnowKeepsAddingOneFlakePerFrameForThreeSeconds)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        auto* e = new CountingSnow(1.0f);
        startInWorld(e);
        EXPECT_EQ(e->flakes, 50) << "the burst";
        // Two frames more than the three seconds, so a snowfall that fails to stop would raise the
        // total. One flake per frame means the total depends on the rate: 50 + 90 = 140 at 30
        // frames per second, 50 + 180 = 230 at 60.
        frames(framesFor(3.0f) + 2);
        EXPECT_EQ(e->flakes, 50 + 3 * fps) << fps << " fps";
        EXPECT_GT(framesUntilDeleted(e, 5.0f), 0) << fps << " fps";
    }
}

TEST_F(SmallExplosionsTest, SnowCloudsDenseOrThin)
{
    for (bool dense : {true, false}) {
        auto* e = new SnowExplosionEffect(1.0f);
        e->denseClouds = dense;
        e->showPuffs = false;
        startInWorld(e);
        int clouds = 0, flat = 0;
        for (const Particle* p = e->getFirstParticle(); p != nullptr; p = p->next) {
            if (p->type != 1)
                continue;
            ++clouds;
            // A flat cloud does not turn to the camera and is tipped by 90 degrees around x. Both
            // conditions are needed; the conditional covers the whole test, so the sum grows by 1
            // or 0.
            flat += p->billboardMode == 0 && p->rotationX == 90.0f ? 1 : 0;
        }
        EXPECT_EQ(clouds, dense ? 12 : 6);
        EXPECT_EQ(flat, dense ? 5 : 3);
        // Thin clouds stop fading in at 0.2.
        float peak = 0.0f;
        // Samples every frame for 1.6 s because the highest alpha may last only briefly. The list
        // is walked afresh each time, so clouds that die in between do no harm.
        for (int i = 0; i < framesFor(1.6f); ++i) {
            frame();
            for (const Particle* p = e->getFirstParticle(); p != nullptr; p = p->next) {
                if (p->type == 1)
                    peak = std::max(peak, p->alpha);
            }
        }
        if (dense) {
            EXPECT_GT(peak, 0.9f);
        } else {
            // The limit of 0.2 may be overshot by one fade step, for which 0.05 is allowed; the
            // last term absorbs float rounding.
            EXPECT_LT(peak, 0.2f + 0.05f + 1e-4f);
        }
        world->removeChildAndRelease(e);
        flushReleasedObjects();
    }
}

TEST_F(SmallExplosionsTest, SnowOnTheGroundNeverThrowsFlakesDownward)
{
    auto* e = new SnowExplosionEffect(1.0f);
    // Set before the start, since the burst's flakes already have their velocities when
    // startInWorld returns and are checked without stepping a frame.
    e->onGround = true;
    startInWorld(e);
    int flakes = 0;
    for (const Particle* p = e->getFirstParticle(); p != nullptr; p = p->next) {
        if (p->type == 2) {
            EXPECT_GE(p->velocity[4], 0.0f);
            ++flakes;
        }
    }
    EXPECT_EQ(flakes, 50);
}

TEST_F(SmallExplosionsTest, VoidHoldsThenCollapsesAndEnds)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        auto* e = new VoidExplosionEffect(1.0f);
        startInWorld(e);
        EXPECT_FLOAT_EQ(e->sphere->scaleX, 0.1f);
        frames(framesFor(e->growDuration));
        EXPECT_NEAR(e->sphere->scaleX, 1.0f, 1e-3f) << fps;
        EXPECT_FLOAT_EQ(e->sphere->alpha, 1.0f);
        EXPECT_NEAR(e->getSphereRadius(), 120.0f, 0.2f);
        // The hold time counts from the start of the effect and includes the growth. The frames
        // already spent growing are therefore subtracted, which brings the clock to holdTime +
        // shrinkDuration, where the sphere should have closed.
        frames(framesFor(e->holdTime - e->growDuration + e->shrinkDuration));
        EXPECT_NEAR(e->sphere->scaleX, 0.0f, 1e-3f) << fps;
        const int32_t took = framesUntilDeleted(e, 3.0f);
        EXPECT_GT(took, 0) << fps;
    }
}

TEST_F(SmallExplosionsTest, APausedVoidFreezesItsSphereGlowAndPull)
{
    auto* e = new VoidExplosionEffect(1.0f);
    startInWorld(e);
    frames(framesFor(0.5f));
    const Particle* glow = firstOfType(e, 1);
    ASSERT_NE(glow, nullptr);
    pauseEffects(true, true);
    // The tween clock steps before the effect's update sees the pause.
    frame();
    // The reference values are taken after the frame in which the pause is noticed; taken earlier,
    // they would include the last tween step and differ from the frozen state.
    const float sphereScale = e->sphere->scaleX;
    const float glowScale = glow->scaleX;
    const int particles = e->getParticleCount();
    frames(framesFor(4.0f));
    EXPECT_EQ(e->sphere->scaleX, sphereScale);
    EXPECT_EQ(glow->scaleX, glowScale);
    EXPECT_EQ(e->getParticleCount(), particles) << "no inward particles while paused";
    EXPECT_FALSE(e->tweensRunning);
    resumeEffects(true, true);
    frame();
    EXPECT_TRUE(e->tweensRunning);
    // While running, the void adds one inward particle per frame, so exactly one more after one
    // frame shows that emission resumed without making up for the paused time.
    EXPECT_EQ(e->getParticleCount(), particles + 1);
    frame();  // the tweens it resumed step from the next frame on
    EXPECT_NE(e->sphere->scaleX, sphereScale);
    EXPECT_NE(glow->scaleX, glowScale);
    EXPECT_GT(framesUntilDeleted(e, 5.0f), 0);
}

// Records where each inward particle starts, against the sphere's radius then.
class WatchedVoid : public VoidExplosionEffect {
public:
    using VoidExplosionEffect::VoidExplosionEffect;
    // Calls the base class first because the distance can only be measured once it has placed the
    // particle. The radius is read at the same moment, as the sphere changes size during the
    // effect.
    Particle* addParticle(int16_t type) override
    {
        Particle* p = VoidExplosionEffect::addParticle(type);
        if (type == 0) {
            const float d = std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z);
            // Particles should start 60 to 90 units beyond the sphere, scaled by the size: 120 to
            // 180 at size 2. Both records begin at 0, so they move only when a particle is too
            // near (negative) or too far (positive).
            worstBelow = std::min(worstBelow, d - (getSphereRadius() + 60.0f * sizeFactor));
            worstAbove = std::max(worstAbove, d - (getSphereRadius() + 90.0f * sizeFactor));
            ++inward;
        }
        return p;
    }
    float worstBelow = 0.0f, worstAbove = 0.0f;
    int inward = 0;
};

TEST_F(SmallExplosionsTest, VoidPullsParticlesInFromJustBeyondItsCurrentRadius)
{
    auto* e = new WatchedVoid(2.0f);
    startInWorld(e);
    // The two extra frames would expose particles added after the hold; the count must still equal
    // the number of frames in holdTime.
    frames(framesFor(e->holdTime) + 2);
    EXPECT_EQ(e->inward, framesFor(e->holdTime));
    // The engine's sine table is coarse: allow a unit of rounding.
    EXPECT_GE(e->worstBelow, -1.0f);
    EXPECT_LE(e->worstAbove, 1.0f);
}

TEST_F(SmallExplosionsTest, EachFinishesAndLeavesItsParentWithoutSynchronisedDraws)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        // Size 0 is included because an effect with nothing to show must still run its course and
        // leave the world.
        for (float s : {0.0f, 1.0f, 3.0f}) {
            Effect* effects[] = {new SparkExplosionEffect(s), new SnowExplosionEffect(s),
                                 new VoidExplosionEffect(s)};
            for (Effect* e : effects) {
                // Copied now because the messages below are built after the effect has deleted
                // itself.
                const std::string name = e->getClassName();
                // Read after all three effects were constructed, so the comparison covers this
                // effect's start and run until its deletion, not the constructors.
                const int32_t draws = srands;
                startInWorld(e);
                EXPECT_GT(framesUntilDeleted(e, 8.0f), 0) << name << " s " << s << " at " << fps;
                EXPECT_EQ(srands, draws) << name;
                EXPECT_FALSE(world->hasChildren()) << name;
            }
        }
    }
}

}  // namespace
