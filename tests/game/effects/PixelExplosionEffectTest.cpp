/*
 * Checks the pixel explosion effect in two roles: a standalone burst that fires on start and
 * deletes itself, and a shared instance that stays in the world and takes further bursts and
 * implosions. The tests start or feed an effect, step frames through the fixture, then read the
 * raw particles for position, velocity, colour and size. Draws are random, so most checks are
 * ranges rather than exact values. Lifetime and damping run at both 30 and 60 fps, because the
 * effect must behave the same per second at either rate.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>
#include <vector>

#include "game/effects/PixelExplosionEffect.h"
#include "velmar/engine/math/Random.h"
#include "tests/game/effects/EffectTestSupport.h"

namespace {

// Index of the x component of motion in a particle's velocity array; y and z follow it at 4 and 5.
constexpr int kVelocityX = 3;

struct Vec {
    float x, y, z;
};

Vec velocityOf(const Particle* p)
{
    return Vec{p->velocity[kVelocityX], p->velocity[kVelocityX + 1], p->velocity[kVelocityX + 2]};
}

float lengthOf(Vec v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

std::vector<Particle*> pixelsOf(const ParticleSystem* s)
{
    // The pointers still belong to the system, so the list is good only while no particle in it
    // has died.
    std::vector<Particle*> all;
    for (Particle* p = s->getFirstParticle(); p != nullptr; p = p->next)
        all.push_back(p);
    return all;
}

// Counts the effect's finished events.
struct FinishCounter : Object {
    int32_t count = 0;
    void onFinished(Event*) { ++count; }
};

class PixelExplosionEffectTest : public EffectTest {
protected:
    PixelExplosionEffect* inWorld(float sizeFactor = 1.0f)
    {
        auto* e = new PixelExplosionEffect(sizeFactor);
        world->addChild(e);
        return e;
    }
    // The shared instance as the world keeps it.
    PixelExplosionEffect* sharedInstance()
    {
        // Clearing removeWhenFinished before the start keeps the effect in the world once it is
        // empty. The start still fires its own 30 pixels, so callers step 120 frames before a
        // burst they want to count.
        PixelExplosionEffect* e = inWorld();
        e->removeWhenFinished = false;
        e->start(0.0f);
        e->alpha = 0.99f;
        return e;
    }
};

TEST_F(PixelExplosionEffectTest, StandaloneBurstsOnceAndRemovesItselfAtBothRates)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        const int32_t drawsBefore = srands;
        PixelExplosionEffect* e = inWorld(2.0f);
        FinishCounter finished;
        e->addEventListener(Effect::kFinishedEvent, FunctorWrapper(&finished, &FinishCounter::onFinished));
        EXPECT_EQ(e->getParticleCount(), 0) << "nothing before the start";
        e->start(0.0f);
        EXPECT_TRUE(e->armed);
        ASSERT_EQ(e->getParticleCount(), 30);
        for (const Particle* p : pixelsOf(e)) {
            EXPECT_EQ(p->width, 3.0f);
            // With size factor 2 the draw of up to 20 either way becomes at most 40.
            EXPECT_LE(std::fabs(p->x), 40.0f) << "R(-20, 20) x size factor";
            EXPECT_LE(std::fabs(p->velocity[kVelocityX]), 24.0f);
            EXPECT_EQ(p->velocity[9], -0.015f);
            // Colour 1 (255, 204, 51) times one draw for the three channels.
            const float f = p->red / 255.0f;
            EXPECT_GE(f, 0.79f);
            // The channels are whole numbers, so green and blue worked out from red can be off by
            // rounding; 1.5 allows for that.
            EXPECT_NEAR(p->green, 204.0f * f, 1.5f);
            EXPECT_NEAR(p->blue, 51.0f * f, 1.5f);
        }
        // Scale shrinks 0.015 per update: at most about 67 updates, whatever the rate.
        const int32_t n = framesUntilDeleted(e, 70.0f / static_cast<float>(fps) + 0.5f);
        // The wait allows 85 frames at 30 fps and 100 at 60, both above 70, so the next check sets
        // the real limit. The effect is gone after this, and e must not be used again.
        EXPECT_GT(n, 0) << fps << " fps";
        EXPECT_LE(n, 70) << fps << " fps";
        EXPECT_EQ(finished.count, 1);
        EXPECT_EQ(srands, drawsBefore);
    }
}

TEST_F(PixelExplosionEffectTest, SharedInstanceStaysWhenEmptyAndTakesBursts)
{
    PixelExplosionEffect* e = sharedInstance();
    // Pixels last about 67 updates, so 120 frames clear the starting burst.
    frames(120);
    EXPECT_EQ(e->getParticleCount(), 0);
    EXPECT_EQ(e->getParent(), world);
    EXPECT_FALSE(e->isFinished());
    e->burstAt(12, 10, 20, 30, 100, 200, 300, 1.0f, 5.0f, 4.0f);
    ASSERT_EQ(e->getParticleCount(), 12);
    for (const Particle* p : pixelsOf(e)) {
        EXPECT_EQ(p->width, 4.0f);
        EXPECT_EQ(p->height, 4.0f);
        EXPECT_LE(p->red, 10);
        EXPECT_GE(p->red, 8);
        EXPECT_NEAR(p->x, 100.0f, 5.0f);
        EXPECT_NEAR(p->y, 200.0f, 5.0f);
        EXPECT_NEAR(p->z, 300.0f, 5.0f);
        EXPECT_LE(lengthOf(velocityOf(p)), 20.0f + 1e-3f);
    }
    frames(120);
    EXPECT_EQ(e->getParticleCount(), 0);
    EXPECT_EQ(e->getParent(), world);
}

TEST_F(PixelExplosionEffectTest, BurstWithoutSpreadStillFliesApart)
{
    PixelExplosionEffect* e = sharedInstance();
    frames(120);
    e->burstAt(40, 255, 255, 255, 10, 20, 30, 1.0f, 0.0f, 2.0f);
    std::set<int> octants;
    for (const Particle* p : pixelsOf(e)) {
        EXPECT_LE(std::fabs(p->x - 10.0f), 0.02f);
        EXPECT_LE(std::fabs(p->y - 20.0f), 0.02f);
        EXPECT_LE(std::fabs(p->z - 30.0f), 0.02f);
        const Vec v = velocityOf(p);
        // Along the pixel's own offset.
        const Vec o{p->x - 10.0f, p->y - 20.0f, p->z - 30.0f};
        // The sum of the absolute cross product components is near zero only when offset and
        // velocity are parallel. The small fixed term covers rounding, since offsets of at most
        // 0.02 are differences of much larger coordinates.
        const float cross = std::fabs(o.y * v.z - o.z * v.y) + std::fabs(o.z * v.x - o.x * v.z) +
                            std::fabs(o.x * v.y - o.y * v.x);
        EXPECT_LE(cross, 1e-2f * lengthOf(o) * lengthOf(v) + 1e-5f);
        // Numbers the eight sign combinations 0 to 7: a velocity of (1, -1, 1) gives 1 + 0 + 4 =
        // 5.
        octants.insert((v.x > 0) + 2 * (v.y > 0) + 4 * (v.z > 0));
    }
    EXPECT_GE(octants.size(), 5u) << "random directions";
}

TEST_F(PixelExplosionEffectTest, ImplosionRushesIntoTheCentre)
{
    PixelExplosionEffect* e = sharedInstance();
    frames(120);
    e->implodeAt(30, 255, 0, 0, 0, 50, 0, 1.0f, 40.0f, 3.0f);
    for (const Particle* p : pixelsOf(e)) {
        const Vec o{p->x, p->y - 50.0f, p->z};
        const float distance = lengthOf(o);
        EXPECT_GE(distance, 30.0f - 1e-3f);
        EXPECT_LE(distance, 40.0f + 1e-3f);
        const Vec v = velocityOf(p);
        const float speed = lengthOf(v);
        EXPECT_GE(speed, 10.0f - 1e-3f);
        EXPECT_LE(speed, 20.0f + 1e-3f);
        // Cosine of the angle between the velocity and the line to the centre; the minus sign
        // turns the outward offset inward, so 1 is a direct hit.
        const float towards = -(o.x * v.x + o.y * v.y + o.z * v.z) / (distance * speed);
        EXPECT_NEAR(towards, 1.0f, 1e-3f) << "straight at the centre";
        EXPECT_EQ(p->green, 0);
    }
}

TEST_F(PixelExplosionEffectTest, DampingPerUpdateFollowsTheFrameRate)
{
    // At 60 fps 0.82^0.5 per update: the same slowing per second as at 30.
    for (int32_t fps : {30, 60}) {
        for (bool alwaysDamp : {true, false}) {
            setFrameRate(fps);
            PixelExplosionEffect* e = sharedInstance();
            e->alwaysDamp = alwaysDamp;
            frames(120);
            e->burstAt(1, 255, 255, 255, 0, 0, 0, 1.0f, 10.0f, 3.0f);
            Particle* p = e->getFirstParticle();
            // Gives 0.82 at 30 fps and about 0.906 at 60, where two updates multiply back to 0.82.
            const float step = std::pow(0.82f, 30.0f / static_cast<float>(fps));
            float before = lengthOf(velocityOf(p));
            frame();
            EXPECT_NEAR(lengthOf(velocityOf(p)), before * step, 1e-4f * before + 1e-6f);
            // Goes one frame past 0.1 s, after which only alwaysDamp keeps slowing the pixel;
            // otherwise its speed must stay exactly equal.
            frames(framesFor(0.1f) + 1);
            before = lengthOf(velocityOf(p));
            frame();
            const float after = lengthOf(velocityOf(p));
            if (alwaysDamp)
                EXPECT_NEAR(after, before * step, 1e-4f * before + 1e-6f) << fps;
            else
                EXPECT_EQ(after, before) << fps << " fps: undamped after 0.1 s";
            world->removeChildAndRelease(e);
            frame();
        }
    }
}

TEST_F(PixelExplosionEffectTest, PausedPixelsFreezeAndTheEffectWaits)
{
    PixelExplosionEffect* e = inWorld();
    e->start(0.0f);
    frame();
    const Particle* p = e->getFirstParticle();
    const float x = p->x;
    const float age = p->age;
    pauseEffects(true, true);
    // Far more frames than a pixel's life, so a full count of 30 shows that ageing stopped too.
    frames(200);
    EXPECT_EQ(e->getParticleCount(), 30);
    EXPECT_EQ(p->x, x);
    EXPECT_EQ(p->age, age);
    resumeEffects(true, true);
    EXPECT_GT(framesUntilDeleted(e, 5.0f), 0);
}

}  // namespace
