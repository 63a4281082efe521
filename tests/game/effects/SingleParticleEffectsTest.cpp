/*
 * Exercises one particle system that stays alive between emissions, checking the colours, counts,
 * motion and lifetimes of what it emits. Tests put a system into the fixture's world through
 * shared(), emit into it, then either walk its list with particlesOf or step frames and read the
 * particles in place. Random results are held to bounds or, for one colour case, compared with a
 * Replay that repeats the emission's draws. Settings such as lifeScale, thicknessScale and colour
 * 1 are set before the emission that should show them. Particle pointers are stale once the
 * particle dies or the system is cleared, so tests fetch them again after removeAllParticles.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "game/effects/SingleParticleEffects.h"
#include "velmar/engine/math/Random.h"
#include "tests/game/effects/EffectTestSupport.h"

namespace {

constexpr int kFade = 2;
// Indexes into Particle::velocity, which holds the movement in slots 3 to 5 and the rate of change
// of scaleX in slot 9.
constexpr int kVelocityX = 3;
constexpr int kVelocityY = 4;
constexpr int kVelocityZ = 5;
constexpr int kScaleRateX = 9;

// Draws of a copy of the free generator, the way the helpers make them, so a
// test can replay what an emission drew.
struct Replay {
    // The state is copied when the Replay is built, so build it just before the emission to be
    // replayed. Drawing from the copy leaves the real generator where it was.
    RandomGenerator copy = freeRandomGenerator;
    float R(float a, float b)
    {
        // The sum is formed in double and narrowed once at the end. Rounding earlier could shift
        // the float slightly, and a colour cut down to a byte could then differ by one from the
        // emitted particle's.
        const double r = copy.random();
        return static_cast<float>(static_cast<double>(a) + static_cast<double>(b - a) * r);
    }
    int I(int a, int b) { return copy.intRange(a, b); }
};

// Takes a snapshot of the linked list in list order, which the tests index as emission order. The
// system keeps the particles, so the pointers must not be used after a particle has died or been
// removed.
std::vector<Particle*> particlesOf(const ParticleSystem* s)
{
    std::vector<Particle*> all;
    for (Particle* p = s->getFirstParticle(); p != nullptr; p = p->next)
        all.push_back(p);
    return all;
}

class SingleParticleEffectsTest : public EffectTest {
protected:
    // Makes a new system on every call and hands it to the fixture's world. A test that calls it
    // in a loop takes the previous system out of the world first.
    SingleParticleEffects* shared()
    {
        auto* e = new SingleParticleEffects();
        world->addChild(e);
        return e;
    }
    // Frames until the system is empty, at most maxSeconds; -1 if never.
    int32_t framesUntilEmpty(const ParticleSystem* s, float maxSeconds)
    {
        // Checks after stepping, so an emptied system gives at least 1 and callers can test for a
        // result above 0 to rule out the -1 of a timeout.
        const int32_t limit = framesFor(maxSeconds);
        for (int32_t i = 1; i <= limit; ++i) {
            frame();
            if (s->getParticleCount() == 0)
                return i;
        }
        return -1;
    }
};

TEST_F(SingleParticleEffectsTest, StartsAtOnceAndStaysWhenEmpty)
{
    SingleParticleEffects* e = shared();
    EXPECT_EQ(e->getClassName(), "SingleParticleEffects");
    EXPECT_TRUE(e->emitting) << "started by its constructor";
    EXPECT_TRUE(e->isActive());
    EXPECT_FALSE(e->removeWhenFinished);
    EXPECT_EQ(e->motionMode, 2);
    EXPECT_EQ(e->getBillboardMode(), 2);
    EXPECT_FLOAT_EQ(e->getSizeFactor(), 0.5f);
    EXPECT_EQ(e->color1.red, -1.0f) << "no colour given";

    e->emitParticles(2, 5, 255, 0, 0, 10.0f, 0, 0, 0, 5.0f, 0, 0, 0, 1.0f);
    EXPECT_EQ(e->getParticleCount(), 5);
    EXPECT_GT(framesUntilEmpty(e, 5.0f), 0);
    // Extra frames after the last particle is gone would give a system that removes itself the
    // time to do so, which makes the parent check below meaningful.
    frames(10);
    EXPECT_EQ(e->getParent(), world) << "the shared instance never finishes";
    EXPECT_FALSE(e->isFinished());
}

TEST_F(SingleParticleEffectsTest, ColourComesFromTheCallerThenColourOneThenTheType)
{
    SingleParticleEffects* e = shared();
    // No colour anywhere: a small fire takes the orange family.
    Particle* fire = e->emitParticle(0, -1, -1, -1, 10.0f, 0, 0, 0, 0, 0, 0);
    // The lower bounds take two brightness factors at their smallest: 0.9 x 0.9 x 204 = 165.24 for
    // red and 82.62 for green. One is taken off for the cut to a whole byte.
    EXPECT_GE(fire->red, 0.9f * 0.9f * 204.0f - 1.0f);
    EXPECT_GE(fire->green, 0.9f * 0.9f * 102.0f - 1.0f);
    EXPECT_LE(fire->green, 153);
    EXPECT_EQ(fire->blue, 0);
    EXPECT_GT(fire->red, fire->green);
    // The particle is updated in place, so the starting values have to be copied before the frames
    // run.
    const uint8_t red = fire->red;
    const uint8_t blue = fire->blue;
    frames(5);
    EXPECT_LT(fire->red, red) << "drifts toward dark grey";
    EXPECT_GT(fire->blue, blue);

    // Colour 1 stands in for a missing one, times the type's brightness draw.
    e->setColor1(10, 20, 30, 1.0f);
    // Taken after colour 1 is set and before the emission, so the copy starts from the state that
    // emitParticle will draw from.
    Replay replay;
    Particle* glow = e->emitParticle(2, -1, 0, 0, 10.0f, 0, 0, 0, 0, 0, 0);
    // The results of the first three draws are thrown away; they only move the copy forward. If
    // the emission gains, loses or reorders a draw ahead of the brightness, this list must change
    // with it or f will be a different number.
    replay.I(0, 2);        // frame
    replay.R(0.9f, 1.0f);  // size
    replay.R(0.0f, 360.0f);
    const float f = replay.R(0.9f, 1.0f);
    // The cast drops the fraction: with f at 0.95, red is 9.5 and becomes 9. Rounding here instead
    // would disagree with the particle.
    EXPECT_EQ(glow->red, static_cast<uint8_t>(10.0f * f));
    EXPECT_EQ(glow->green, static_cast<uint8_t>(20.0f * f));
    EXPECT_EQ(glow->blue, static_cast<uint8_t>(30.0f * f));

    // The caller's colour wins over colour 1; a fire keeps it (no orange).
    Particle* given = e->emitParticle(0, 0, 200, 0, 10.0f, 0, 0, 0, 0, 0, 0);
    // Red at 0 shows that the orange family was not used. Green may be dimmed to 0.9 x 200 = 180
    // but no lower.
    EXPECT_EQ(given->red, 0);
    EXPECT_GE(given->green, 180);
    // Any negative component of colour 1 means none again: the type's grey.
    e->setColor1(-1, 50, 50, 1.0f);
    Particle* smoke = e->emitParticle(13, -1, -1, -1, 10.0f, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(smoke->red, smoke->green);
    EXPECT_GE(smoke->red, 242);
}

TEST_F(SingleParticleEffectsTest, TypesWithoutSettingsMakeNothing)
{
    SingleParticleEffects* e = shared();
    // One type below the range, the gap at 5, the first past the last type 28, and one far beyond.
    for (int type : {-1, 5, 29, 1000}) {
        // GoogleTest allows one stdout capture at a time, so the GetCapturedStdout call further
        // down must end this one before the next type begins. The single search covers the output
        // of all three emit calls together.
        testing::internal::CaptureStdout();
        EXPECT_EQ(e->emitParticle(type, 1, 2, 3, 10.0f, 0, 0, 0, 0, 0, 0), nullptr) << type;
        e->emitParticles(type, 3, 1, 2, 3, 10.0f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f);
        e->emitParticleRing(type, 3, 1, 2, 3, 10.0f, 0, 0, 0, 1.0f, 1.0f);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR - "), std::string::npos);
        EXPECT_EQ(e->getParticleCount(), 0) << type;
    }
}

TEST_F(SingleParticleEffectsTest, LinesEndWhateverTheirStep)
{
    SingleParticleEffects* e = shared();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The count is the length divided by the size of the step: 100 / 10 gives 10 particles at 0 to
    // 90, with none on the end point, and 100 / 25 gives 4. Steps or lengths that cannot be
    // divided sensibly must still give exactly one particle.
    struct Case {
        const char* what;
        float fromX, toX, step, startJitter;
        int expected;  // -1: only bounded
    } cases[] = {
        {"every 10 units over 100", 0.0f, 100.0f, 10.0f, 0.0f, 10},
        {"negative step: its size counts", 0.0f, 100.0f, -25.0f, 0.0f, 4},
        {"zero length, jitter under the step", 5.0f, 5.0f, 10.0f, 3.0f, 1},
        {"zero step", 0.0f, 100.0f, 0.0f, 0.0f, 1},
        {"zero step with start jitter", 0.0f, 100.0f, 0.0f, 5.0f, 1},
        {"endpoint not a number", 0.0f, nan, 10.0f, 0.0f, 1},
        {"step not a number", 0.0f, 100.0f, nan, 0.0f, 1},
        {"tiny step over a long line", 0.0f, 1.0e6f, 1.0e-3f, 0.0f, -1},
    };
    for (const Case& c : cases) {
        // The cases share one system, so it is emptied first and the count below belongs to this
        // line alone.
        e->removeAllParticles();
        // The tiny step would ask for 1.0e6 / 1.0e-3, a thousand million particles. Both the time
        // and the count are bounded, so a line that is capped in number but still walks every step
        // would be noticed too.
        const auto began = std::chrono::steady_clock::now();
        e->emitParticleLine(2, 255, 255, 255, 4.0f, c.fromX, 0, 0, c.toX, 0, 0, c.step, c.startJitter, 0.0f, 0, 0,
                            0, 0.5f);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << c.what;
        if (c.expected >= 0) {
            EXPECT_EQ(e->getParticleCount(), c.expected) << c.what;
        } else {
            EXPECT_GE(e->getParticleCount(), 1) << c.what;
            EXPECT_LE(e->getParticleCount(), ParticleSystem::getMaxQuads()) << c.what;
        }
    }
    // Along the line at the step, of the given size, alpha set; type 2 sits
    // 0.1 x size off its point.
    e->removeAllParticles();
    e->emitParticleLine(2, 255, 255, 255, 4.0f, 0, 0, 0, 0, 0, 100.0f, 10.0f, 0.0f, 0.0f, 0, 0, 0, 0.5f);
    const std::vector<Particle*> line = particlesOf(e);
    ASSERT_EQ(line.size(), 10u);
    for (size_t i = 0; i < line.size(); ++i) {
        // The offset is 0.1 x 4 = 0.4 on the axes checked, so the third particle is expected at z
        // = 20.4 and x = 0.4 although the line itself runs along x = 0.
        EXPECT_NEAR(line[i]->z, 10.0f * static_cast<float>(i) + 0.4f, 1e-4f);
        EXPECT_NEAR(line[i]->x, 0.4f, 1e-5f);
        EXPECT_EQ(line[i]->alpha, 0.5f);
        EXPECT_GE(line[i]->width, 0.9f * 4.0f - 1e-5f) << "no size variation beyond the type's own";
    }
    // A point-like line with jitter: one particle, at its point plus the jitter.
    e->removeAllParticles();
    // The start jitter of 2 is less than the step of 10, so the line still yields one particle.
    // The position jitter of 1.5 then allows x from 5.5 to 8.5; type 3 adds no offset that would
    // have to be allowed for.
    e->emitParticleLine(3, 255, 255, 255, 4.0f, 7, 8, 9, 7, 8, 9, 10.0f, 2.0f, 1.5f, 0, 0, 0, 1.0f);
    ASSERT_EQ(e->getParticleCount(), 1);
    const Particle* p = e->getFirstParticle();
    EXPECT_NEAR(p->x, 7.0f, 1.5f);
    EXPECT_NEAR(p->y, 8.0f, 1.5f);
    EXPECT_NEAR(p->z, 9.0f, 1.5f);
}

TEST_F(SingleParticleEffectsTest, BurstsSlowDownAndAcceleratingBurstsSpeedUp)
{
    SingleParticleEffects* e = shared();
    const float size = 10.0f;
    // All six bounds 0: +-0.3 x size on each axis (type 3 has no velocity of its own).
    e->emitParticleBurst(3, 50, 255, 255, 255, size, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.7f);
    std::vector<Particle*> burst = particlesOf(e);
    ASSERT_EQ(burst.size(), 50u);
    // The limit alone would also pass if nothing moved. Taking the largest of 150 components, 50
    // particles on three axes, and asking for more than 2 out of a possible 3 shows that the range
    // is really drawn from.
    float largest = 0.0f;
    for (const Particle* p : burst) {
        for (int axis = kVelocityX; axis <= kVelocityZ; ++axis) {
            EXPECT_LE(std::fabs(p->velocity[axis]), 0.3f * size + 1e-5f);
            largest = std::max(largest, std::fabs(p->velocity[axis]));
        }
        EXPECT_EQ(p->spare2, SingleParticleEffects::kSlowsDown);
        EXPECT_EQ(p->alpha, 0.7f);
        EXPECT_EQ(p->x, 0.0f) << "no spread";
    }
    EXPECT_GT(largest, 0.2f * size) << "the ranges are used, not zero";
    // Explicit bounds; glows remember the alpha as the one to fade from.
    e->removeAllParticles();
    // Lower and upper bounds are equal, so the burst's own velocity is fixed at 1, 2, 3. What
    // remains is the velocity of type 2 itself, at most 0.1 x 10 = 1 on y, which gives the
    // tolerance.
    e->emitParticleBurst(2, 20, 255, 255, 255, size, 0, 0, 0, 1, 2, 3, 1, 2, 3, 0.0f, 0.6f);
    for (const Particle* p : particlesOf(e)) {
        EXPECT_NEAR(p->velocity[kVelocityY], 2.0f, 0.1f * size + 1e-5f);
        EXPECT_EQ(freeValue(p, 1), 0.6f);
    }
    // Accelerating: the random velocity is subtracted and the particle speeds up.
    e->removeAllParticles();
    e->emitAcceleratingBurst(3, 1, 255, 255, 255, size, 0, 0, 0, 1, 2, 3, 1, 2, 3, 0.0f, 1.0f);
    Particle* fast = e->getFirstParticle();
    EXPECT_EQ(fast->spare2, SingleParticleEffects::kSpeedsUp);
    EXPECT_FLOAT_EQ(fast->velocity[kVelocityY], -2.0f);
    // Exactly one frame, because the factor of 1.05 applies per update. The velocity goes from -2
    // to -2.1 while y moves by -2, so the particle moves with its old speed before that speed
    // grows.
    frame();
    EXPECT_NEAR(fast->velocity[kVelocityY], -2.0f * 1.05f, 1e-5f);
    EXPECT_NEAR(fast->y, -2.0f, 1e-5f);
}

TEST_F(SingleParticleEffectsTest, OutwardAndInwardParticlesLeaveOrSeekTheCentre)
{
    SingleParticleEffects* e = shared();
    for (bool inward : {false, true}) {
        e->removeAllParticles();
        if (inward)
            e->emitParticlesInward(3, 40, 255, 255, 255, 10.0f, 5, 6, 7, 2.0f, 4.0f, 30.0f, 0.9f);
        else
            e->emitParticlesOutward(3, 40, 255, 255, 255, 10.0f, 5, 6, 7, 2.0f, 4.0f, 30.0f, 0.9f);
        const std::vector<Particle*> all = particlesOf(e);
        ASSERT_EQ(all.size(), 40u);
        // Both extremes start at the centre's height. A flat ring would leave them at 0, whereas a
        // spread over the sphere of radius 30 pushes them past 10 on either side.
        float lowestY = 0.0f;
        float highestY = 0.0f;
        for (const Particle* p : all) {
            const float dx = p->x - 5.0f, dy = p->y - 6.0f, dz = p->z - 7.0f;
            const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
            EXPECT_NEAR(r, 30.0f, 0.05f) << "on the sphere of the radius";
            const float vx = p->velocity[kVelocityX], vy = p->velocity[kVelocityY], vz = p->velocity[kVelocityZ];
            const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
            EXPECT_GE(speed, 2.0f - 1e-3f);
            EXPECT_LE(speed, 4.0f + 1e-3f);
            // Cosine of the angle between the offset from the centre and the velocity: 1 points
            // straight away, -1 straight back. A tolerance of 0.01 allows about 8 degrees of
            // error.
            const float along = (dx * vx + dy * vy + dz * vz) / (r * speed);
            EXPECT_NEAR(along, inward ? -1.0f : 1.0f, 1e-2f);
            EXPECT_EQ(p->spare2, inward ? SingleParticleEffects::kSpeedsUp : SingleParticleEffects::kSlowsDown);
            EXPECT_EQ(p->alpha, 0.9f);
            lowestY = std::min(lowestY, dy);
            highestY = std::max(highestY, dy);
        }
        EXPECT_LT(lowestY, -10.0f) << "spread over the sphere, not a ring";
        EXPECT_GT(highestY, 10.0f);
    }
}

TEST_F(SingleParticleEffectsTest, StreaksTakeTheirAngleAndLieInParallel)
{
    SingleParticleEffects* e = shared();
    // Of the last three arguments, the 30 becomes the streak's angle in degrees, while the 5 that
    // would move another type along x has no effect.
    Particle* given = e->emitParticle(22, 255, 255, 255, 10.0f, 0, 0, 0, 5.0f, 6.0f, 30.0f);
    EXPECT_EQ(given->rotationZ, 30.0f);
    EXPECT_EQ(given->velocity[kVelocityX], 0.0f) << "a streak takes no velocity";
    EXPECT_EQ(given->pivotX, given->width);

    e->removeAllParticles();
    // Set before emitting because the height is checked straight after the call, with no frame in
    // between that could apply it.
    e->thicknessScale = 2.0f;
    e->emitParticles(22, 5, 255, 255, 255, 10.0f, 1, 2, 3, 4.0f, 0, 0, 0, 1.0f);
    const std::vector<Particle*> streaks = particlesOf(e);
    ASSERT_EQ(streaks.size(), 5u);
    const float angle = streaks[0]->rotationZ;
    // A streak looks the same after half a turn, so the angle is reduced to 0 to 180. Dropping the
    // sign is harmless because the two accepted bands mirror each other: 10 to 45 and 135 to 170.
    const float folded = std::fmod(std::fabs(angle), 180.0f);
    EXPECT_TRUE((folded >= 10.0f && folded <= 45.0f) || (folded >= 135.0f && folded <= 170.0f)) << angle;
    // The argument of 4 that scatters other types spaces streaks instead. They step out to
    // alternate sides in multiples of 4 through pivotY, while their position stays at the given
    // point.
    const float registration[] = {0.0f, 4.0f, -4.0f, 8.0f, -8.0f};
    for (size_t i = 0; i < streaks.size(); ++i) {
        EXPECT_EQ(streaks[i]->rotationZ, angle) << "one angle for the call";
        EXPECT_EQ(streaks[i]->pivotY, registration[i]);
        EXPECT_EQ(streaks[i]->x, 1.0f) << "no jitter";
        // The smallest height is 0.11 x 0.8 x 10 = 0.88, doubled by the thickness scale to 1.76.
        EXPECT_GE(streaks[i]->height, 0.11f * 0.8f * 10.0f * 2.0f - 1e-4f) << "thickness scale";
    }
}

TEST_F(SingleParticleEffectsTest, PopsHoldTheirSizeOnlyWithAHoldTime)
{
    // Type 3 has no hold: once grown it shrinks at once. Type 17 holds still
    // for 0.03 x lifeScale seconds (0.3 s here) before it shrinks. Both die.
    struct Case {
        int type;
        float lifeScale;
        // A hold of 0.3 s is 9 updates at 30 frames per second; one either way is allowed for
        // where the hold begins and ends within a frame.
        int heldMin, heldMax;  // updates with the scale rates held at 0
    } cases[] = {{3, 1.0f, 0, 0}, {3, 10.0f, 0, 0}, {17, 10.0f, 8, 10}, {18, 1.0f, 1, 2}};
    for (const Case& c : cases) {
        SingleParticleEffects* e = shared();
        e->lifeScale = c.lifeScale;
        Particle* p = e->emitParticle(c.type, 255, 255, 255, 10.0f, 0, 0, 0, 0, 0, 0);
        int held = 0;
        float largest = p->scaleX;
        int i = 0;
        for (; i < 300; ++i) {
            frame();
            // Leave before reading p: it was the only particle, so an empty system means p is no
            // longer alive.
            if (e->getParticleCount() == 0)
                break;
            largest = std::max(largest, p->scaleX);
            // Growing and shrinking both need a rate other than 0, so a zero rate marks the hold.
            // Type 3 must never show one, not even at the turn from growing to shrinking.
            if (p->velocity[kScaleRateX] == 0.0f)
                ++held;
        }
        // The loop index reaches 300 only when the break was never taken, which means the particle
        // outlived the limit.
        EXPECT_LT(i, 300) << "type " << c.type << " never died";
        EXPECT_GT(largest, 1.0f) << "type " << c.type << " grew";
        EXPECT_GE(held, c.heldMin) << "type " << c.type << " lifeScale " << c.lifeScale;
        EXPECT_LE(held, c.heldMax) << "type " << c.type << " lifeScale " << c.lifeScale;
        world->removeChildAndRelease(e);
        frame();
    }
}

TEST_F(SingleParticleEffectsTest, RingsStartAtMinusZAndStepByEqualTurns)
{
    SingleParticleEffects* e = shared();
    const float size = 20.0f;
    e->emitParticleRing(3, 4, 255, 255, 255, size, 100, 50, 0, -1.0f, 0.8f);
    const std::vector<Particle*> ring = particlesOf(e);
    ASSERT_EQ(ring.size(), 4u);
    // With a speed argument below 0 the ring derives its speed from the size, here 0.5 x 20 = 10.
    // The upward part is 0.4 of that within 10 percent, so 3.6 to 4.4.
    const float speed = 0.5f * size;  // negative speed
    for (size_t i = 0; i < ring.size(); ++i) {
        const Particle* p = ring[i];
        const float dx = p->x - 100.0f;
        const float dz = p->z;
        const float r = std::hypot(dx, dz);
        // The starting radius varies around the size by a tenth, 18 to 22 here, so it is bounded
        // while the direction is checked separately below.
        EXPECT_GE(r, 0.9f * size - 1e-3f);
        EXPECT_LE(r, 1.1f * size + 1e-3f);
        EXPECT_EQ(p->y, 50.0f);
        // Outward and upward.
        EXPECT_GT(p->velocity[kVelocityX] * dx + p->velocity[kVelocityZ] * dz, 0.0f);
        EXPECT_GE(p->velocity[kVelocityY], speed * 0.4f * 0.9f - 1e-4f);
        EXPECT_LE(p->velocity[kVelocityY], speed * 0.4f * 1.1f + 1e-4f);
        EXPECT_EQ(p->alpha, 0.8f);
        EXPECT_EQ(p->spare2, SingleParticleEffects::kSlowsDown);
    }
    EXPECT_NEAR(ring[0]->x, 100.0f, 1e-3f);
    EXPECT_LT(ring[0]->z, 0.0f) << "the first at -z";
    for (size_t i = 1; i < ring.size(); ++i) {
        // With x first and z second the angle is measured from +z, which puts the first particle,
        // at -z, right on the seam between 180 and -180 degrees.
        const float a0 = std::atan2(ring[i - 1]->x - 100.0f, ring[i - 1]->z);
        const float a1 = std::atan2(ring[i]->x - 100.0f, ring[i]->z);
        float turn = std::fabs(a1 - a0) * 57.2958f;
        // Undoes the jump at that seam: from -180 to 90 reads as a turn of 270, and 360 - 270
        // gives the true 90. Four particles make 360 / 4 = 90 degrees apart.
        if (turn > 180.0f)
            turn = 360.0f - turn;
        EXPECT_NEAR(turn, 90.0f, 1.0f) << i;
    }
}

TEST_F(SingleParticleEffectsTest, CrossedPairsShareRegistrationOnly)
{
    SingleParticleEffects* e = shared();
    // A count of 1 produces two particles for type 12, two quads crossing each other, so code that
    // counts or indexes particles must not assume one per emission.
    e->emitParticleBurst(12, 1, 255, 255, 255, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, 0.5f);
    const std::vector<Particle*> pair = particlesOf(e);
    ASSERT_EQ(pair.size(), 2u);
    const Particle* a = pair[0];
    const Particle* b = pair[1];
    EXPECT_EQ(a->pivotX, b->pivotX);
    // The spread of 10 goes into the registration here: pivotX lies up to 10 below minus half the
    // width, and both quads must get the same value to stay joined.
    EXPECT_LE(a->pivotX, -a->width / 2.0f);
    EXPECT_GE(a->pivotX, -a->width / 2.0f - 10.0f);
    EXPECT_EQ(a->alpha, 0.5f);
    EXPECT_EQ(b->alpha, 1.0f) << "the second quad keeps what it copied";
    EXPECT_EQ(a->spare2, SingleParticleEffects::kSlowsDown);
    EXPECT_EQ(b->spare2, 0);
    EXPECT_EQ(b->rotationOrder, 8);
    EXPECT_EQ(b->rotationX, -90.0f);
    // The second quad's angles are derived from the first's with the axes swapped, and they depend
    // on rotation order 8. Changing the order or one angle alone would break the cross.
    EXPECT_EQ(b->rotationY, -a->rotationZ);
    EXPECT_EQ(b->rotationZ, a->rotationY);
}

// Every type at its defaults dies by itself within a few seconds, in about the
// same time and about the same place at 30 and at 60 frames per second, and
// the shared system never draws from the synchronised generator.
TEST_F(SingleParticleEffectsTest, EveryTypeDiesInTheSameTimeAtBothFrameRates)
{
    for (int type = 0; type <= 28; ++type) {
        if (type == 5)
            continue;
        float seconds[2] = {};
        float height[2] = {};
        // Read before either system is built, so the comparison at the end also covers the
        // constructors of both runs.
        const int32_t drawsBefore = srands;
        for (int run = 0; run < 2; ++run) {
            setFrameRate(run == 0 ? 30 : 60);
            freeRandomGenerator.seed(1234 + type);
            SingleParticleEffects* e = shared();
            // Seeded again after construction so that the emission starts from the same state in
            // both runs, whatever the constructor drew. Without equal draws the lifetimes and
            // heights could not be compared.
            freeRandomGenerator.seed(99 + type);
            e->emitParticle(type, -1, -1, -1, 20.0f, 0, 0, 0, 0, 1.0f, 0);
            // The same moment in both runs: 0.2 s is 6 frames at 30 per second and 12 at 60. The
            // height is read here, while the particle is known to be alive.
            const int32_t early = framesFor(0.2f);
            frames(early);
            ASSERT_GT(e->getParticleCount(), 0) << "type " << type << " lives at least 0.2 s";
            height[run] = e->getFirstParticle()->y;
            const int32_t n = framesUntilEmpty(e, 10.0f);
            ASSERT_GT(n, 0) << "type " << type << " at " << framesPerSecond << " fps never died";
            // framesUntilEmpty starts counting at its call, so the early frames are added back
            // before converting to seconds.
            seconds[run] = static_cast<float>(early + n) / framesPerSecond;
            world->removeChildAndRelease(e);
            frame();
        }
        // The tolerance grows with the lifetime and has a fixed part for whole-frame rounding: a
        // life of 2 s may differ by 0.15 x 2 + 0.1 = 0.4 s.
        EXPECT_NEAR(seconds[1], seconds[0], 0.15f * seconds[0] + 0.1f) << "type " << type;
        EXPECT_NEAR(height[1], height[0], 0.15f * std::fabs(height[0]) + 0.5f) << "type " << type;
        EXPECT_EQ(srands, drawsBefore) << "type " << type;
    }
}

}  // namespace
