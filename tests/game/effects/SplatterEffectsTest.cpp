/*
 * Steps drip, splash, spray and blood effects through frames of a test world and checks the
 * particles they leave. A test adds an effect to the world, calls one of its emitting methods,
 * then walks the effect's linked list of particles to count types or read velocity, scale, alpha
 * and frame. Several timing checks run at both 30 and 60 frames per second, because the number of
 * frames differs there while the outcome must not. Loops that make one effect per rate take it out
 * of the world and flush released objects before the next pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "game/effects/BloodEffects.h"
#include "game/effects/ParticleRates.h"
#include "game/effects/SplatterEffects.h"
#include "velmar/engine/math/Random.h"
#include "tests/game/effects/EffectTestSupport.h"

namespace {

namespace pr = particle_rate;

// Returns a fresh snapshot, so a caller must count again after each frame. Reading a type that has
// no particle through operator[] gives 0, which lets the tests check for absence without a lookup.
std::map<int32_t, int32_t> countByType(const ParticleSystem& system)
{
    std::map<int32_t, int32_t> counts;
    for (Particle* p = system.getFirstParticle(); p != nullptr; p = p->next)
        ++counts[p->type];
    return counts;
}

// Covers every velocity slot as well as position and width, so a NaN or infinity in a rate that
// has not yet reached the position is caught too.
bool allFinite(const Particle& p)
{
    for (float v : p.velocity)
        if (!std::isfinite(v))
            return false;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.width);
}

class SplatterTest : public EffectTest {
protected:
    // Hands back the pointer in its own type, so a test can create an effect, add it to the world
    // and keep calling members of the derived class in one expression.
    template <class T>
    T* inWorld(T* effect)
    {
        world->addChild(effect);
        return effect;
    }
};

TEST_F(SplatterTest, ALandingDropBurstsIntoASplatAPuffAndFourSmallDropsAtBothRates)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        auto* s = inWorld(new SplatterEffects());
        EXPECT_TRUE(s->isActive()) << "it starts at construction";
        s->dripAt(0.0f, 20.0f, 0.0f, 2.0f, 200.0f, 10.0f, 10.0f);
        ASSERT_EQ(s->getParticleCount(), 1);
        // The limit of ten seconds of frames turns a drop that fails to land into failed counts
        // below instead of an endless loop.
        int32_t steps = 0;
        while (countByType(*s)[SplatterEffects::kGroundSplat] == 0 && steps < 10 * fps) {
            frame();
            ++steps;
        }
        // Counted on the very frame the splat appears: the drip is already gone and its four small
        // drops have not yet had time to land.
        auto counts = countByType(*s);
        EXPECT_EQ(counts[SplatterEffects::kDrip], 0) << fps;
        EXPECT_EQ(counts[SplatterEffects::kGroundSplat], 1) << fps;
        EXPECT_EQ(counts[SplatterEffects::kSplatPuff], 1) << fps;
        EXPECT_EQ(counts[SplatterEffects::kSecondaryDrop], 4) << fps;
        for (Particle* p = s->getFirstParticle(); p != nullptr; p = p->next) {
            EXPECT_FLOAT_EQ(p->z, 0.0f);
            if (p->type == SplatterEffects::kGroundSplat) {
                // Without billboarding the splat keeps its own rotation, and 90 degrees about x
                // lays it flat on the ground.
                EXPECT_EQ(p->billboardMode, 0);
                EXPECT_FLOAT_EQ(p->rotationX, 90.0f);
            }
        }
        // Small drops die on landing and make no splats of their own; in the
        // end nothing is left, and the effect itself stays for the next call.
        frames(10 * fps);
        EXPECT_EQ(s->getParticleCount(), 0) << fps;
        EXPECT_FALSE(s->isFinished());
        EXPECT_EQ(s->getParent(), world);
        // The next rate must start without this effect; the flush completes the release before
        // another one is made.
        world->removeChildAndRelease(s);
        flushReleasedObjects();
    }
}

TEST_F(SplatterTest, WithoutSplatsDropsFallThroughTheGroundUntilTheyFade)
{
    auto* s = inWorld(new SplatterEffects());
    s->splatOnLanding = false;
    s->splashAt(20, 0.0f, 5.0f, 0.0f, 2.0f, 255.0f, 255.0f, 255.0f);
    bool wentBelow = false;
    // Ends early once the last drop has gone; 300 frames is the upper limit if the fade does not
    // finish them.
    for (int32_t i = 0; i < 300 && s->getParticleCount() > 0; ++i) {
        frame();
        for (Particle* p = s->getFirstParticle(); p != nullptr; p = p->next) {
            EXPECT_NE(p->type, SplatterEffects::kGroundSplat);
            // Latches as soon as one drop is seen more than a unit under the ground, since that
            // drop may fade out before the loop ends.
            wentBelow = wentBelow || p->y < -1.0f;
        }
    }
    EXPECT_TRUE(wentBelow);
    EXPECT_EQ(s->getParticleCount(), 0) << "the growing fade ends every drop";
}

TEST_F(SplatterTest, SplashDropsLeaveAtRandomAnglesWithRandomSigns)
{
    auto* s = inWorld(new SplatterEffects());
    s->splashAt(400, 0.0f, 10.0f, 0.0f, 2.0f, 255.0f, 255.0f, 255.0f);
    int32_t up = 0, down = 0, east = 0, west = 0, north = 0, south = 0;
    for (Particle* p = s->getFirstParticle(); p != nullptr; p = p->next) {
        // Read before any frame has run, so these are the launch velocities. A component of
        // exactly zero would count as down, west or south.
        const float vx = p->velocity[pr::kX], vy = p->velocity[pr::kY], vz = p->velocity[pr::kZ];
        (vy > 0 ? up : down)++;
        (vx > 0 ? east : west)++;
        (vz > 0 ? north : south)++;
        // |vy| = f a and each horizontal part R(0.6 b, 1.1 b) of b = 2 f (1 - a),
        // a in [0.5, 0.8]: the ratio of the two lies in [0.3, 2.2].
        const float ratio = std::abs(vx) / std::abs(vy);
        // Traced at the ends of a: a = 0.8 gives b = 0.4 f and 0.6 * 0.4 / 0.8 = 0.3, while a =
        // 0.5 gives b = f and 1.1 / 0.5 = 2.2. The small margin absorbs float rounding.
        EXPECT_GE(ratio, 0.3f - 1e-4f);
        EXPECT_LE(ratio, 2.2f + 1e-4f);
        EXPECT_FLOAT_EQ(p->velocity[pr::kFade], -0.0025f);
    }
    // With even odds about 200 of the 400 drops fall on each side with a standard deviation of 10,
    // so a count of 100 or less practically means a biased sign.
    for (int32_t n : {up, down, east, west, north, south})
        EXPECT_GT(n, 100);
}

TEST_F(SplatterTest, SprayFollowsItsDirectionAndDegenerateInputStaysFinite)
{
    auto* s = inWorld(new SplatterEffects());
    // Size 0: no spread, so every drop heads along (3, 0, 4) (gravity only adds to y).
    s->sprayAt(20, 0.0f, 10.0f, 0.0f, 3.0f, 0.0f, 4.0f, 2.0f, 0.0f, 255.0f, 0.0f, 0.0f);
    // The direction (3, 0, 4) has length 5, so its unit vector is (0.6, 0, 0.8); times the 2
    // passed after it this gives 1.2 and 1.6.
    EXPECT_FLOAT_EQ(s->splatVelocity.x, 1.2f);
    EXPECT_FLOAT_EQ(s->splatVelocity.z, 1.6f);
    for (Particle* p = s->getFirstParticle(); p != nullptr; p = p->next) {
        ASSERT_TRUE(allFinite(*p));
        EXPECT_NEAR(p->velocity[pr::kX] / p->velocity[pr::kZ], 0.75f, 1e-3f);
        // The ratio alone would also hold for drops flying the opposite way, where both signs
        // flip.
        EXPECT_GT(p->velocity[pr::kX], 0.0f);
    }
    // Clears the first spray so that the count below covers just the three degenerate calls: 10 +
    // 1 + 10 = 21.
    s->removeAllParticles();
    // A zero direction and a zero size: no division by zero anywhere.
    s->sprayAt(10, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 5.0f, 0.0f, 255.0f, 0.0f, 0.0f);
    s->dripAt(0.0f, 10.0f, 0.0f, 0.0f, 255.0f, 0.0f, 0.0f);
    s->splashAt(10, 0.0f, 10.0f, 0.0f, 0.0f, 255.0f, 0.0f, 0.0f);
    EXPECT_EQ(s->getParticleCount(), 21);
    // A bad value can also arise while particles are being updated, so the check is repeated after
    // each of thirty frames.
    for (int32_t i = 0; i < 30; ++i) {
        frame();
        for (Particle* p = s->getFirstParticle(); p != nullptr; p = p->next)
            ASSERT_TRUE(allFinite(*p)) << "type " << p->type;
    }
}

TEST_F(SplatterTest, GroundSplatGrowsThenStopsAndFadesAfterItsDelay)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        auto* s = inWorld(new SplatterEffects());
        // The emit call below passes only a type and a null pointer, so the state is set
        // beforehand.
        s->setSplatterState(255.0f, 255.0f, 255.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f);
        Particle* splat = s->emitSplatter(SplatterEffects::kGroundSplat, nullptr);
        float lastScale = splat->scaleX;
        bool stopped = false;
        // No pass starts within half a frame of 0.66 s: the limit is 0.643 s at 30 frames per
        // second and 0.652 s at 60. The splat must live through the whole loop, as its pointer is
        // read after each frame.
        while (splat->age < 0.66f - 0.5f / static_cast<float>(fps)) {
            frame();
            EXPECT_EQ(splat->alpha, 1.0f) << "no fade before the delay, age " << splat->age;
            EXPECT_GE(splat->scaleX, lastScale);
            // A zero scale rate marks the end of growth. From then on the flag demands that the
            // rate stays zero, while the scale may hold but not shrink.
            if (splat->velocity[pr::kScaleX] == 0.0f)
                stopped = true;
            else
                EXPECT_FALSE(stopped) << "once stopped it never grows again";
            lastScale = splat->scaleX;
        }
        EXPECT_TRUE(stopped);
        EXPECT_GT(splat->scaleX, 0.3f);
        frames(3);
        EXPECT_LT(splat->alpha, 1.0f) << fps;
        world->removeChildAndRelease(s);
        flushReleasedObjects();
    }
}

TEST_F(SplatterTest, SplatsTakeFrameOneOnlyFromASheetOfSeveralFrames)
{
    auto* flame = inWorld(new SplatterEffects());
    auto* blood = inWorld(new BloodEffects());
    auto* pixelated = inWorld(new BloodEffects());
    pixelated->setTexture("bloodParticlesPixelated.pvr", 85.0f, 85.0f);
    pixelated->setFrameLayout(9, 3, 3);
    // Base class pointers let one table drive plain splatter and blood through the same call.
    const struct {
        SplatterEffects* effect;
        int32_t frame;
    } cases[] = {{flame, 0}, {blood, 1}, {pixelated, 1}};
    for (const auto& c : cases) {
        for (int16_t type : {SplatterEffects::kGroundSplat, SplatterEffects::kSplatPuff})
            EXPECT_EQ(c.effect->emitSplatter(type, nullptr)->frame, c.frame) << c.effect->getClassName();
        // The sheet does not matter for a splash drop: it keeps frame 0 even in the effects whose
        // splats take frame 1.
        EXPECT_EQ(c.effect->emitSplatter(SplatterEffects::kSplashDrop, nullptr)->frame, 0);
    }
}

TEST_F(SplatterTest, DropChannelsLieBetween85And100PercentOfTheColour)
{
    auto* s = inWorld(new SplatterEffects());
    s->splashAt(300, 0.0f, 10.0f, 0.0f, 2.0f, 100.0f, 0.0f, 255.0f);
    // Starting at the opposite extremes makes an empty particle list fail the equalities below.
    int32_t low = 255, high = 0;
    for (Particle* p = s->getFirstParticle(); p != nullptr; p = p->next) {
        low = std::min<int32_t>(low, p->red);
        high = std::max<int32_t>(high, p->red);
        EXPECT_EQ(p->green, 0);
        // 85 percent of 255 is 216.75, which a byte holds as 216.
        EXPECT_GE(p->blue, 216);
    }
    // Exact ends rather than bounds: the 300 drops together have to reach both the darkest and the
    // full red.
    EXPECT_EQ(low, 85);
    EXPECT_EQ(high, 100);
}

class BloodTest : public SplatterTest {};

TEST_F(BloodTest, DropsComeAtMostTwiceASecondWhileEveryHitLeavesAStain)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        auto* b = inWorld(new BloodEffects());
        // Keeps landing drops from adding splats and small drops of their own to the counts.
        b->splatOnLanding = false;
        // A fresh effect has counted no frames yet: the first hit brings no drops.
        b->emitBlood(5, 0.0f, 30.0f, 0.0f, 2.0f, 200.0f, 0.0f, 0.0f, -1.0f, -1.0f);
        EXPECT_EQ(countByType(*b)[SplatterEffects::kSplashDrop], 0);
        // One frame more than half a second: 16 frames at 30 per second, 31 at 60.
        frames(fps / 2 + 1);
        // Taken as a baseline because the stain of the first hit may or may not have faded by now.
        const int32_t stains = countByType(*b)[BloodEffects::kStain];
        b->emitBlood(5, 0.0f, 30.0f, 0.0f, 2.0f, 200.0f, 0.0f, 0.0f, -1.0f, -1.0f);
        b->emitBlood(5, 0.0f, 30.0f, 0.0f, 2.0f, 200.0f, 0.0f, 0.0f, -1.0f, -1.0f);
        auto counts = countByType(*b);
        EXPECT_EQ(counts[BloodEffects::kStain], stains + 2) << fps;
        EXPECT_EQ(counts[SplatterEffects::kSplashDrop], 5) << "only the first of the two brings drops";
        // Exactly half a second of frames since the last drops, 15 or 30, which is one short of
        // what the next burst needs.
        frames(fps / 2);
        b->emitBlood(5, 0.0f, 30.0f, 0.0f, 2.0f, 200.0f, 0.0f, 0.0f, -1.0f, -1.0f);
        EXPECT_EQ(countByType(*b)[SplatterEffects::kSplashDrop], 5) << "half a second is not yet over";
        frame();
        b->emitBlood(5, 0.0f, 30.0f, 0.0f, 2.0f, 200.0f, 0.0f, 0.0f, -1.0f, -1.0f);
        // Five older drops alone cannot reach six, so this proves a new burst while allowing up to
        // four of the old ones to have faded.
        EXPECT_GE(countByType(*b)[SplatterEffects::kSplashDrop], 6) << fps;
        world->removeChildAndRelease(b);
        flushReleasedObjects();
    }
}

TEST_F(BloodTest, TheStainTakesTheCallsScaleAndRotationAndFadesAway)
{
    auto* b = inWorld(new BloodEffects());
    b->emitBlood(3, 1.0f, 2.0f, 3.0f, 2.0f, 200.0f, 0.0f, 0.0f, 2.0f, 45.0f);
    EXPECT_FLOAT_EQ(b->dropScale, 1.0f) << "the drop scale of a call is restored";
    // A fresh effect brings no drops on its first hit, and the stain is read from the end of the
    // list.
    Particle* stain = b->getLastParticle();
    ASSERT_EQ(stain->type, BloodEffects::kStain);
    // The last two arguments of the call are scale and rotation: the base width of 28 times 2
    // gives 56, and the pivot follows the scaled width, -0.16 * 56 = -8.96.
    EXPECT_FLOAT_EQ(stain->width, 56.0f);
    EXPECT_FLOAT_EQ(stain->pivotX, -0.16f * 56.0f);
    EXPECT_FLOAT_EQ(stain->pivotY, -0.16f * 56.0f);
    EXPECT_FLOAT_EQ(stain->rotationZ, 45.0f);
    EXPECT_GE(stain->frame, 2);
    EXPECT_LE(stain->frame, 5);
    EXPECT_FLOAT_EQ(stain->x, 1.0f);
    EXPECT_FLOAT_EQ(stain->z, 3.0f);
    b->emitBlood(3, 0.0f, 0.0f, 0.0f, 2.0f, 200.0f, 0.0f, 0.0f, 0.0f, -1.0f);
    EXPECT_FLOAT_EQ(b->getLastParticle()->width, 28.0f) << "a drop scale of 0 keeps the effect's";
    // The stain grows, then fades after 0.165 s and is gone within a second or so.
    frames(3);
    EXPECT_GT(stain->scaleX, 0.25f);
    EXPECT_EQ(stain->alpha, 1.0f);
    // The stain's particle is gone after this, so only the count is read from here on and not the
    // old pointer.
    frames(60);
    EXPECT_EQ(countByType(*b)[BloodEffects::kStain], 0);
    EXPECT_FALSE(b->isFinished());
    EXPECT_EQ(b->getParent(), world) << "the shared blood lives as long as the world";
}

TEST_F(BloodTest, FramesAreCountedWhilePaused)
{
    auto* b = inWorld(new BloodEffects());
    pauseEffects(true, true);
    // Twenty frames cover the half-second gap at 30 frames per second, where sixteen are enough.
    // Had the pause stopped the count, the hit below would bring no drops.
    frames(20);
    resumeEffects(true, true);
    b->emitBlood(4, 0.0f, 30.0f, 0.0f, 2.0f, 200.0f, 0.0f, 0.0f, -1.0f, -1.0f);
    EXPECT_EQ(countByType(*b)[SplatterEffects::kSplashDrop], 4);
    // Bringing drops starts the count again from zero.
    EXPECT_EQ(b->frameCounter, 0);
}

TEST_F(BloodTest, PausedBloodFreezesInMidFlight)
{
    auto* b = inWorld(new BloodEffects());
    b->splashAt(5, 0.0f, 40.0f, 0.0f, 2.0f, 200.0f, 0.0f, 0.0f);
    frames(2);
    Particle* p = b->getFirstParticle();
    const float y = p->y, age = p->age;
    pauseEffects(true, true);
    frames(10);
    // Exact equality is intended: a paused particle must not be touched at all, not even by a tiny
    // step.
    EXPECT_EQ(p->y, y);
    EXPECT_EQ(p->age, age);
    resumeEffects(true, true);
    frame();
    EXPECT_NE(p->y, y);
}

}  // namespace
