/*
 * Checks the shared systems that draw shots: muzzle flashes in one, and tracers, beams, bolts,
 * dashed lines, muzzle bursts and spark beams in the other. Each test emits into a running system,
 * reads the new particles, then steps frames to watch them move, fade and die. Most shot pieces
 * come as two crossed quads, so particle counts are often even and pairs are adjacent in the list.
 * Anything timed is repeated at 30 and 60 fps and compared in seconds or in thirtieths of a
 * second, the unit of the stored rates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/effects/MuzzleFlashEffects.h"
#include "game/effects/ShootingEffects.h"
#include "velmar/engine/math/Random.h"
#include "tests/game/effects/EffectTestSupport.h"

namespace {

std::vector<Particle*> particlesOf(const ParticleSystem* system)
{
    // New particles go to the end of the list, so the result is in order of emission. The tests
    // depend on this when they pick pairs, layers or the newest particle by position.
    std::vector<Particle*> list;
    for (Particle* p = system->getFirstParticle(); p != nullptr; p = p->next)
        list.push_back(p);
    return list;
}

// Frames until the system has no particles left, at most maxSeconds; -1 when some stay.
int32_t framesUntilEmpty(const ParticleSystem* system, float maxSeconds)
{
    const auto limit = static_cast<int32_t>(maxSeconds * framesPerSecond + 0.5f);
    // Counting starts at 1 and the check follows the dispatch, so particles that vanish on the
    // first update give 1. A system that was already empty gives 1 as well, not 0.
    for (int32_t i = 1; i <= limit; ++i) {
        dispatchGlobalEvent(14);
        if (system->getParticleCount() == 0)
            return i;
    }
    return -1;
}

class ShotTest : public EffectTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the new effect is added to its world straight
        // away.
        EffectTest::SetUp();
        shots = new ShootingEffects(1.0f);
        world->addChild(shots);
    }
    ShootingEffects* shots = nullptr;
};

TEST_F(ShotTest, SharedSystemsStartRunningAndStayAfterTheirParticlesAreGone)
{
    auto* flashes = new MuzzleFlashEffects();
    world->addChild(flashes);
    for (Effect* e : std::initializer_list<Effect*>{shots, flashes}) {
        EXPECT_TRUE(e->isActive());
        EXPECT_FALSE(e->removeWhenFinished);
        EXPECT_EQ(e->motionMode, 2);
    }
    EXPECT_FLOAT_EQ(flashes->getSizeFactor(), 0.5f);
    EXPECT_FLOAT_EQ(shots->lifeScale, 1.0f);
    shots->emitBeam(255, 0, 0, 0, 0, 0, 100, 0, 0, 10, 1, 0.1f);
    flashes->emitFlash(0, 255, 255, 255, 0, 0, 0, 1);
    // Three seconds outlast both the 0.1 s beam and the flash, so the systems are empty when
    // checked and have to stay in the world regardless.
    frames(framesFor(3.0f));
    for (Effect* e : std::initializer_list<Effect*>{shots, flashes}) {
        EXPECT_EQ(e->getParticleCount(), 0);
        EXPECT_FALSE(e->isFinished());
        EXPECT_EQ(e->getParent(), world);
    }
}

TEST_F(ShotTest, TheyFreezeWithTheWorldsPauseGroup)
{
    shots->emitTracer(0, 0, 0, 1000, 0, 0, 50, 50, 4);
    Particle* p = shots->getFirstParticle();
    ASSERT_NE(p, nullptr);
    frame();
    // The pivot offset grows more negative as a tracer moves along its shot, so it serves here as
    // the sign of motion: unchanged while paused, smaller after one resumed frame.
    const float offset = p->pivotX;
    pauseEffects(true, true);
    frames(10);
    EXPECT_EQ(p->pivotX, offset);
    resumeEffects(true, true);
    frame();
    EXPECT_LT(p->pivotX, offset);
}

// ---- muzzle flashes ---------------------------------------------------------------------------

TEST_F(ShotTest, MuzzleFlashKindsOutsideTheSheetAddNothing)
{
    auto* flashes = new MuzzleFlashEffects();
    world->addChild(flashes);
    // Valid kinds are 0 to 3; these values lie just below, just above and far beyond that range.
    for (int32_t kind : {-1, 4, 99})
        flashes->emitFlash(kind, 255, 255, 255, 0, 0, 0, 1);
    EXPECT_EQ(flashes->getParticleCount(), 0);
    struct Case {
        int32_t kind, frame;
        float size;
    };
    // Each kind has its own sheet frame and starting size. The scale argument of 1.5 shows up in
    // scaleX and scaleZ and leaves the width alone.
    for (const Case c : {Case{0, 0, 6}, Case{1, 1, 10}, Case{2, 2, 6}, Case{3, 3, 2}}) {
        flashes->emitFlash(c.kind, 10, 20, 30, 1, 2, 3, 1.5f);
        const Particle* p = flashes->getLastParticle();
        EXPECT_EQ(p->type, c.kind);
        EXPECT_EQ(p->frame, c.frame);
        EXPECT_EQ(p->width, c.size);
        EXPECT_EQ(p->height, c.size);
        EXPECT_EQ(p->alpha, 0.5f);
        EXPECT_EQ(p->billboardMode, 2);
        EXPECT_EQ(p->scaleX, 1.5f);
        EXPECT_EQ(p->scaleZ, 1.5f);
        EXPECT_EQ(p->z, 3.0f);
        EXPECT_EQ(p->blue, 30);
    }
    EXPECT_EQ(flashes->getParticleCount(), 4);
}

TEST_F(ShotTest, AMuzzleFlashGrowsForATenthThenShrinksDarkensAndDiesAtBothRates)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        auto* flashes = new MuzzleFlashEffects();
        world->addChild(flashes);
        flashes->emitFlash(0, 255, 200, 50, 0, 0, 0, 1);
        Particle* p = flashes->getFirstParticle();
        // Stops one frame short of 0.1 s, after 2 frames at 30 fps or 5 at 60, when the flash is
        // nearly at its widest and has not begun to darken.
        frames(framesFor(0.1f) - 1);
        EXPECT_GT(p->width, 9.0f) << fps << " fps";
        EXPECT_LE(p->width, 10.0f);
        EXPECT_EQ(p->red, 255) << "still bright while it grows";
        EXPECT_EQ(p->height, p->width);
        // Now 5 or 11 frames in, well into the shrinking phase. Blue starts at only 50, so it
        // reaches its floor long before red does.
        frames(framesFor(0.1f));
        EXPECT_LT(p->width, 7.0f) << fps << " fps";
        EXPECT_GE(p->width, 4.0f);
        EXPECT_LT(p->red, 200);
        EXPECT_EQ(p->blue, 0) << "channels stop at 0";
        // Alpha climbs to 1 by 0.1 s and loses 0.18 per thirtieth after it.
        const int32_t left = framesUntilEmpty(flashes, 1.0f);
        EXPECT_GT(left, 0) << fps << " fps";
        EXPECT_LE(static_cast<float>(left) / static_cast<float>(fps), 0.25f);
    }
}

TEST_F(ShotTest, AimingTurnsTheFlashesTowardThePoint)
{
    auto* flashes = new MuzzleFlashEffects();
    world->addChild(flashes);
    flashes->aimAt(100.0f, 0.0f, 0.0f);
    const float yawRight = flashes->rotationY;
    flashes->aimAt(-100.0f, 0.0f, 0.0f);
    // The two points lie on opposite sides, so the yaws must differ by half a turn; the absolute
    // value lets the turn go either way.
    EXPECT_NEAR(std::fabs(flashes->rotationY - yawRight), 180.0f, 1e-3f);
}

// ---- tracers -----------------------------------------------------------------------------------

TEST_F(ShotTest, TracersNeedAShotOneAndAHalfTimesTheirLength)
{
    // The drawn length is random between 90 and 100, so the shot must be 135 to 150 long. 130
    // fails even for the shortest draw and 151 passes even for the longest, which keeps the
    // outcome independent of the draw.
    shots->emitTracer(0, 0, 0, 130, 0, 0, 100, 100, 4);
    EXPECT_EQ(shots->getParticleCount(), 0) << "130 < 1.5 x at least 90";
    shots->emitTracer(0, 0, 0, 151, 0, 0, 100, 100, 4);
    ASSERT_EQ(shots->getParticleCount(), 2);
    for (const Particle* p : particlesOf(shots)) {
        EXPECT_EQ(p->type, ShootingEffects::kTracer);
        EXPECT_GE(p->width, 90.0f);
        EXPECT_LE(p->width, 100.0f);
        EXPECT_GE(p->height, 3.6f - 1e-4f);
        EXPECT_LE(p->height, 4.4f + 1e-4f);
        // Drawn somewhere along the shot, never past its end.
        EXPECT_LE(p->pivotX, -0.5f * p->width);
        // The negated pivot is the distance from the muzzle to the quad's centre. For a width of
        // 100 that leaves 50 to 51, for a width of 90 it leaves 45 to 61.
        EXPECT_GE(p->pivotX, -(151.0f - p->width) - 1e-3f);
    }
    // Both quads of the crossed pair must sit at the same place along the shot, though the place
    // itself is random.
    EXPECT_EQ(shots->getFirstParticle()->pivotX, shots->getLastParticle()->pivotX);
}

TEST_F(ShotTest, TracerLengthsDefaultFromTheSizeFactor)
{
    struct Case {
        float size, minimum, maximum, low, high;
    };
    // The low bound is 0.9 times the minimum, since a drawn length may fall a tenth short of it: a
    // minimum of 50 gives 45. The high bound is the maximum itself.
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, 90.0f, 200.0f},   // 100 s to twice that
        {2.0f, -5.0f, 0.0f, 180.0f, 400.0f},
        {1.0f, 50.0f, 20.0f, 45.0f, 50.0f},  // a maximum below the minimum is the minimum
        {1.0f, 50.0f, 80.0f, 45.0f, 80.0f},
    };
    for (const Case& c : cases) {
        auto* effect = new ShootingEffects(c.size);
        world->addChild(effect);
        float low = 1e9f;
        float high = 0.0f;
        for (int i = 0; i < 200; ++i) {
            // A shot of 10000 is far beyond 1.5 times the longest tracer here, 600 for a length of
            // 400, so no draw is rejected and the last particle is always the new one.
            effect->emitTracer(0, 0, 0, 0, 0, 10000, c.minimum, c.maximum, 2);
            low = std::min(low, effect->getLastParticle()->width);
            high = std::max(high, effect->getLastParticle()->width);
        }
        EXPECT_GE(low, c.low * 0.9999f) << c.size << " " << c.minimum << " " << c.maximum;
        EXPECT_LE(high, c.high * 1.0001f) << c.size << " " << c.minimum << " " << c.maximum;
        EXPECT_GT(high - low, (c.high - c.low) * 0.5f) << "spread over the range";
        world->removeChildAndRelease(effect);
        flushReleasedObjects();
    }
}

TEST_F(ShotTest, TracersMoveOnAlongTheShotThenFadeAlikeAtBothRates)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        shots->emitTracer(0, 0, 0, 1000, 0, 0, 50, 50, 4);
        Particle* p = shots->getFirstParticle();
        const float start = p->pivotX;
        const float alpha = p->alpha;
        // Both quads fade by the first one's rate, each from its own alpha.
        float brightest = 0.0f;
        // The system is empty only once the brighter quad has gone, so the expected time must come
        // from the highest alpha of the pair.
        for (const Particle* q : particlesOf(shots))
            brightest = std::max(brightest, q->alpha);
        frame();
        EXPECT_NEAR(p->pivotX, start - frameScale * p->width * 0.1f, 1e-3f);
        // Slot 2 of the velocity array is the change of alpha, negative while fading.
        EXPECT_GE(p->velocity[2], 0.0f) << "no fade before 0.06 s";
        frames(framesFor(0.1f) - 1);
        // 0.3 of its alpha per thirtieth of a second, whatever the rate.
        EXPECT_FLOAT_EQ(p->velocity[2], -0.3f * alpha) << fps << " fps";
        EXPECT_EQ(p->velocity[10], -0.1f);
        const int32_t left = framesUntilEmpty(shots, 2.0f);
        ASSERT_GT(left, 0) << fps << " fps";
        // The frames stepped before the count began add up to 0.1 s.
        const float seconds = 0.1f + static_cast<float>(left) / static_cast<float>(fps);
        // Alpha over the fade rate gives thirtieths of a second, and dividing by 30 gives seconds.
        // With equal alphas that is 1 / 0.3 = 3.3 thirtieths, about 0.11 s; a brighter second quad
        // takes longer.
        const float fadeSeconds = brightest / (0.3f * alpha) / 30.0f;
        // The fade begins somewhere between 0.06 and 0.1 s, so the window spans both, with 0.05 s
        // to spare for whole frames.
        EXPECT_GE(seconds, 0.06f + fadeSeconds - 0.05f) << fps << " fps";
        EXPECT_LE(seconds, 0.1f + fadeSeconds + 0.05f) << fps << " fps";
    }
}

// ---- beams and bolts ---------------------------------------------------------------------------

TEST_F(ShotTest, BeamPairsSpanTheShotAndFadeAfterTheirLife)
{
    shots->emitBeam(10, 20, 30, 0, 0, 0, 0, 0, 80, 6, 0.7f, 0.5f);
    const std::vector<Particle*> pair = particlesOf(shots);
    ASSERT_EQ(pair.size(), 2u);
    for (const Particle* p : pair) {
        EXPECT_EQ(p->width, 80.0f);
        // A quad is centred on its pivot, so moving it by half its length makes it start at the
        // muzzle and end at the target.
        EXPECT_EQ(p->pivotX, -40.0f);
        EXPECT_EQ(p->height, 6.0f);
        EXPECT_FLOAT_EQ(p->alpha, 0.7f);
        EXPECT_EQ(p->green, 20);
        EXPECT_EQ(p->frame, 1);
    }
    EXPECT_FLOAT_EQ(pair[0]->rotationY, -90.0f);
    EXPECT_EQ(pair[1]->rotationOrder, 8);
    // One frame before the life of 0.5 s ends there must be no fade yet; two frames later the end
    // has surely been crossed.
    frames(framesFor(0.5f) - 1);
    EXPECT_EQ(pair[0]->velocity[2], 0.0f);
    frames(2);
    EXPECT_EQ(pair[0]->velocity[2], -0.15f);
    EXPECT_GT(framesUntilEmpty(shots, 1.0f), 0);
}

TEST_F(ShotTest, AFadingBeamFadesOverItsDurationAtBothRates)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        shots->emitFadingBeam(255, 255, 255, 0, 0, 0, 100, 0, 0, 5, 1.0f, 0.5f);
        EXPECT_EQ(shots->getParticleCount(), 2);
        EXPECT_NEAR(framesUntilEmpty(shots, 2.0f), framesFor(0.5f), 1) << fps << " fps";
        // The rate has to follow from both alpha and duration: 0.6 over 1 s is 0.02 per thirtieth.
        // A rate that ignored alpha would end this beam early.
        shots->emitFadingBeam(255, 255, 255, 0, 0, 0, 100, 0, 0, 5, 0.6f, 1.0f);
        EXPECT_NEAR(framesUntilEmpty(shots, 2.0f), framesFor(1.0f), 1) << fps << " fps, alpha 0.6 over 1 s";
    }
    // No duration fades at once rather than dividing by zero.
    shots->emitFadingBeam(255, 255, 255, 0, 0, 0, 100, 0, 0, 5, 1.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(shots->getFirstParticle()->velocity[2]));
    EXPECT_EQ(framesUntilEmpty(shots, 1.0f), 1);
}

TEST_F(ShotTest, ATravellingBoltCrossesTheShotInItsLifeAndDies)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        // A negative length asks for a default one, which for this shot of 100 comes out between 8
        // and 12.
        shots->emitTravellingBolt(0, 255, 0, 0, 0, 0, 100, 0, 0, -1.0f, 4, 1.0f, 0.5f);
        ASSERT_EQ(shots->getParticleCount(), 2);
        Particle* p = shots->getFirstParticle();
        const float len = freeValue(p, 2);
        EXPECT_GE(len, 8.0f);
        EXPECT_LE(len, 12.0f);
        // The bolt starts with no width and grows out of the muzzle to the full length kept in its
        // free value 2.
        EXPECT_EQ(p->width, 0.0f);
        float widest = 0.0f;
        float furthest = 0.0f;
        int32_t i = 0;
        while (shots->getParticleCount() > 0 && i < framesFor(2.0f)) {
            frame();
            ++i;
            // Leaves before p is read again, since the particle is gone once the count is 0.
            if (shots->getParticleCount() == 0)
                break;
            widest = std::max(widest, p->width);
            furthest = std::max(furthest, -p->pivotX);
            // Its front never passes the end of the shot.
            EXPECT_LE(-p->pivotX + 0.5f * p->width, 100.0f + 1e-3f);
        }
        EXPECT_FLOAT_EQ(widest, len);
        EXPECT_GT(furthest, 90.0f) << "it reached the end";
        // Whole frames can miss the exact life, so one and a half frames of error are allowed:
        // 0.05 s at 30 fps, 0.025 s at 60.
        EXPECT_NEAR(static_cast<float>(i) / static_cast<float>(fps), 0.5f, 1.5f / static_cast<float>(fps));
    }
}

TEST_F(ShotTest, TravellingBoltsLongerThanTheShotAndBoltsOfNoLifeShowNothingLasting)
{
    // A bolt of 200 cannot fit in a shot of 100, so nothing is emitted. With a life of 0 a bolt
    // may be emitted but has to be gone after one update.
    shots->emitTravellingBolt(0, 255, 0, 0, 0, 0, 100, 0, 0, 200, 4, 1, 0.5f);
    EXPECT_EQ(shots->getParticleCount(), 0);
    shots->emitTravellingBolt(0, 255, 0, 0, 0, 0, 100, 0, 0, 10, 4, 1, 0.0f);
    EXPECT_EQ(framesUntilEmpty(shots, 1.0f), 1);
}

// ---- dashed lines ------------------------------------------------------------------------------

TEST_F(ShotTest, DashedLinesCutTheShotIntoEvenDashes)
{
    shots->emitDashedLine(1, 2, 3, 0, 0, 0, 100, 0, 0, 4, 0.8f, 1);
    const std::vector<Particle*> dashes = particlesOf(shots);
    ASSERT_EQ(dashes.size(), 20u) << "10 crossed pairs";
    for (size_t i = 0; i < dashes.size(); ++i) {
        EXPECT_FLOAT_EQ(dashes[i]->width, 10.0f);
        EXPECT_FLOAT_EQ(dashes[i]->pivotX, -5.0f);
        EXPECT_FLOAT_EQ(dashes[i]->height, 4.0f);
        // Integer division gives both quads of a pair the same start: particles 6 and 7 both begin
        // at 30.
        EXPECT_NEAR(dashes[i]->x, 10.0f * static_cast<float>(i / 2), 1e-3f);
    }
    // Dashes blink between two frames.
    frame();
    EXPECT_EQ(dashes[0]->frame, 3);
    frame();
    EXPECT_EQ(dashes[0]->frame, 2);
}

TEST_F(ShotTest, DashedLinesWithoutAStepDrawNothingAndShortOnesOneDash)
{
    struct Case {
        float length, thickness;
        int32_t particles;
    };
    const Case cases[] = {
        {100, 0, 0},            // no thickness: no step
        {100, -3, 0},
        {0, 4, 0},              // no length
        {100, std::nanf(""), 0},
        {5, 4, 2},              // shorter than a dash and its gap: one dash over all of it
        {1e6f, 1e-6f, 2 * ShootingEffects::kMaxDashes},  // cut at the most dashes
    };
    for (const Case& c : cases) {
        // Lines from the previous case would still be alive and would add to the count.
        shots->removeAllParticles();
        shots->emitDashedLine(1, 2, 3, 0, 0, 0, c.length, 0, 0, c.thickness, 1, 1);
        EXPECT_EQ(shots->getParticleCount(), c.particles) << c.length << " by " << c.thickness;
        if (c.particles > 0) {
            const Particle* last = shots->getLastParticle();
            // The last dash has to end at the target in the capped case too. The tolerance scales
            // with the length, 0.01 for a shot of 100 and 100 for one of 1e6.
            EXPECT_NEAR(last->x + last->width, c.length, c.length * 1e-4f);
        }
    }
}

// ---- muzzle bursts and spark beams ---------------------------------------------------------------

TEST_F(ShotTest, AMuzzleBurstHasThreeFlameLayersTwoGlowsAndAFlash)
{
    shots->emitMuzzleBurst(200, 100, 0, 0, 0, 0, 0, 0, 100, 30);
    const std::vector<Particle*> burst = particlesOf(shots);
    // The order is fixed: 0 to 8 are three layers of three quads, 9 and 10 the glows, 11 the
    // flash. The indices below rely on it.
    ASSERT_EQ(burst.size(), 12u);
    for (const Particle* p : burst) {
        EXPECT_EQ(p->type, ShootingEffects::kMuzzleBurst);
        EXPECT_EQ(p->alpha, 0.0f) << "it brightens from nothing";
        EXPECT_GT(p->velocity[2], 0.0f);
    }
    for (int layer = 0; layer < 3; ++layer) {
        const Particle* across = burst[3 * layer];
        EXPECT_EQ(across->frame, 7);
        EXPECT_FLOAT_EQ(across->scaleX, 1.2f);
        // A shot along +z has a yaw of -90, as for the beams; the first quad of a layer is turned
        // another 90 to stand across the shot, while the other two lie along it.
        EXPECT_FLOAT_EQ(across->rotationY, -90.0f + 90.0f);
        EXPECT_EQ(burst[3 * layer + 1]->frame, burst[3 * layer + 2]->frame);
        EXPECT_EQ(burst[3 * layer + 2]->rotationOrder, 8);
        EXPECT_FLOAT_EQ(burst[3 * layer + 1]->pivotX, -0.45f * across->width);
    }
    // Later layers are shorter.
    EXPECT_GT(burst[0]->height, burst[6]->height);
    // The glows sit out along the shot (+z), the flash at the muzzle.
    EXPECT_GT(burst[9]->z, 1.5f);
    EXPECT_EQ(burst[11]->frame, 11);
    // The smallest width is 5 x 27 x 0.8 = 108, where 27 is 0.9 of the size 30 passed in; 0.999
    // leaves room for float rounding.
    EXPECT_GE(burst[11]->width, 5.0f * 27.0f * 0.8f * 0.999f);
    EXPECT_LE(freeValue(burst[11], 1), 0.12f);
}

TEST_F(ShotTest, MuzzleBurstsHoldThenFadeAndLifeScaleStretchesThem)
{
    struct Case {
        float lifeScale, lowest, highest;  // seconds until gone
    };
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        // Doubling the life scale doubles both ends of the window, 0.2 to 0.7 s becoming 0.4 to
        // 1.4 s. A scale of 0 must still let the burst die, within 0.2 s.
        for (const Case c : {Case{1.0f, 0.2f, 0.7f}, Case{2.0f, 0.4f, 1.4f}, Case{0.0f, 0.0f, 0.2f}}) {
            // Set before the burst is emitted, so that it covers the whole life of the new
            // particles.
            shots->lifeScale = c.lifeScale;
            shots->emitMuzzleBurst(255, 255, 255, 0, 0, 0, 100, 0, 0, 30);
            const int32_t taken = framesUntilEmpty(shots, 3.0f);
            ASSERT_GT(taken, 0) << "life scale " << c.lifeScale;
            const float seconds = static_cast<float>(taken) / static_cast<float>(fps);
            EXPECT_GE(seconds, c.lowest) << "life scale " << c.lifeScale << ", " << fps << " fps";
            EXPECT_LE(seconds, c.highest) << "life scale " << c.lifeScale << ", " << fps << " fps";
        }
    }
}

TEST_F(ShotTest, AMuzzleBurstAlongNoLineStillDrawsWithoutNaNs)
{
    // Start and end are the same point, so the shot has no direction, and normalising a zero
    // vector would spread NaN into positions and angles.
    shots->emitMuzzleBurst(255, 0, 0, 5, 5, 5, 5, 5, 5, 30);
    ASSERT_EQ(shots->getParticleCount(), 12);
    for (const Particle* p : particlesOf(shots)) {
        EXPECT_TRUE(std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z));
        EXPECT_TRUE(std::isfinite(p->rotationY) && std::isfinite(p->rotationZ));
    }
}

TEST_F(ShotTest, SparkBeamColoursMoveTowardTheSecondColourForSixTenths)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        // Red rises from 0 to 200, green falls from 200 to 0 and blue stays at 100, so one beam
        // covers change in both directions and no change.
        shots->emitSparkBeam(0, 200, 100, 200, 0, 100, 0, 0, 0, 0, 0, 500, 100, 20);
        ASSERT_EQ(shots->getParticleCount(), 5);
        const std::vector<Particle*> beam = particlesOf(shots);
        EXPECT_EQ(beam[0]->type, ShootingEffects::kSparkBeam);
        EXPECT_FLOAT_EQ(beam[0]->width, 18.0f);
        for (int i = 2; i < 5; ++i) {
            EXPECT_EQ(beam[i]->type, ShootingEffects::kSpark);
            EXPECT_LE(beam[i]->z, 80.0f + 1e-3f) << "within 0.8 of its length";
            EXPECT_GT(beam[i]->velocity[5], 0.0f) << "flying on along the shot";
        }
        // 5 % of the difference (10 per channel) per thirtieth of a second.
        frames(framesFor(0.3f));
        // After 0.3 s nine thirtieths have passed at 10 each: red 0 + 90 = 90, green 200 - 90 =
        // 110.
        for (const Particle* p : beam) {
            EXPECT_EQ(p->red, 90) << fps << " fps";
            EXPECT_EQ(p->green, 110);
            EXPECT_EQ(p->blue, 100);
        }
        frames(framesFor(0.5f));
        for (int i = 2; i < 5; ++i) {
            // Eighteen steps in 0.6 s bring red to 180 at most, and one step fewer is accepted. By
            // now 0.8 s have passed, so a colour that kept moving would have gone beyond 180.
            EXPECT_GE(beam[i]->red, 170) << fps << " fps";
            EXPECT_LE(beam[i]->red, 180) << "stops at 0.6 s";
        }
        // Also empties the system, so the next frame rate again starts with exactly five
        // particles.
        EXPECT_GT(framesUntilEmpty(shots, 3.0f), 0) << fps << " fps";
    }
}

}  // namespace
