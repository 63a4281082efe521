/*
 * Tests two particle effects: the lightning bolt, with its geometry, flashes, linked ends and
 * random strikes, and the light beam explosion, with its start burst, fading and screen flash. The
 * fixtures add an effect to the world without starting it, so a test can set fields first; start()
 * then builds the particles from them. After that, frames are stepped and the particle list or the
 * effect's own state is read. Behaviour that depends on time is run at 30 and 60 fps with limits
 * in seconds, and some tests also require that the synchronised random counter stays the same.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/effects/LightBeamExplosionEffect.h"
#include "game/effects/LightningEffect.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "tests/game/effects/EffectTestSupport.h"

namespace {

float length(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

int32_t countOfType(const ParticleSystem* system, int16_t type)
{
    int32_t n = 0;
    for (const Particle* p = system->getFirstParticle(); p != nullptr; p = p->next)
        n += p->type == type ? 1 : 0;
    return n;
}

float largestScaleY(const ParticleSystem* system)
{
    // Starts below the scales in use, so an empty system gives -1. The flash test relies on this
    // value falling while a bolt shrinks and rising when it is shown again.
    float s = -1.0f;
    for (const Particle* p = system->getFirstParticle(); p != nullptr; p = p->next)
        s = std::max(s, p->scaleY);
    return s;
}

class LightningTest : public EffectTest {
protected:
    LightningEffect* bolt(const Vec3& from, const Vec3& to, float size = 1.0f)
    {
        auto* effect = new LightningEffect(from.x, from.y, from.z, to.x, to.y, to.z, size);
        world->addChild(effect);
        return effect;
    }
};

TEST_F(LightningTest, EachLeafSegmentHasFourQuadsAndEightGlowsAtEveryDepth)
{
    // Each level of depth halves the segments, so depth d gives 2^d leaves. Depth 3 makes 8 leaves
    // with 32 quads and 64 glows, 96 particles together. Depth -1 counts as 0, and 14 as 10, which
    // gives 1024 leaves and 12288 particles.
    for (int32_t depth : {-1, 0, 1, 3, 5, 6, 10, 14}) {
        LightningEffect* effect = bolt(Vec3{0, 0, 0}, Vec3{300, 40, -80});
        effect->recursionDepth = depth;
        effect->start(0.0f);
        // No depth is one segment; past ten the bolt is cut at 1024 segments.
        const int32_t leaves = 1 << std::clamp(depth, 0, LightningEffect::kMaxRecursionDepth);
        EXPECT_EQ(countOfType(effect, LightningEffect::kSegmentParticle), 4 * leaves) << "depth " << depth;
        EXPECT_EQ(countOfType(effect, LightningEffect::kGlowParticle), 8 * leaves) << "depth " << depth;
        EXPECT_EQ(effect->getParticleCount(), 12 * leaves) << "depth " << depth;
        world->removeChildAndRelease(effect);
        flushReleasedObjects();
    }
}

TEST_F(LightningTest, SetupGivesTheDocumentedLookAndSizesTheCoreAndHalo)
{
    LightningEffect* effect = bolt(Vec3{0, 0, 0}, Vec3{100, 0, 0}, 2.0f);
    EXPECT_STREQ(effect->getClassName().c_str(), "LightningEffect");
    EXPECT_FLOAT_EQ(effect->boltWidth, 20.0f);
    EXPECT_EQ(effect->recursionDepth, 5);
    EXPECT_FLOAT_EQ(effect->displacement, 6.0f);
    EXPECT_EQ(effect->motionMode, 2);
    // Colour 1 yellow and colour 2 white, at least 90 % bright.
    EXPECT_EQ(effect->color1.blue, 0.0f);
    // 229.5 is 0.9 x 255. Red and green must be equal, so one random brightness is shared by the
    // channels.
    EXPECT_GE(effect->color1.red, 229.5f);
    EXPECT_FLOAT_EQ(effect->color1.red, effect->color1.green);
    EXPECT_GE(effect->color2.blue, 229.5f);

    // Depth 0 leaves a single segment, which makes the position of each particle in the list fixed
    // and the indices below meaningful.
    effect->recursionDepth = 0;
    effect->start(0.0f);
    // One leaf: glow, glow, core pair, halo pair, then three pairs of halo glows.
    std::vector<const Particle*> list;
    for (const Particle* p = effect->getFirstParticle(); p != nullptr; p = p->next)
        list.push_back(p);
    ASSERT_EQ(list.size(), 12u);
    const float w = 20.0f;
    const float g = 0.85f * w;
    EXPECT_FLOAT_EQ(list[0]->width, g);
    EXPECT_EQ(list[0]->billboardMode, 2);
    EXPECT_EQ(list[0]->frame, 1);
    // The first glow lies at the far end of the bolt; other tests use this to read the end point
    // from the first particle.
    EXPECT_FLOAT_EQ(list[0]->x, 100.0f);
    for (int i : {2, 3}) {
        EXPECT_EQ(list[i]->frame, 2);
        EXPECT_FLOAT_EQ(list[i]->width, 100.0f);
        EXPECT_FLOAT_EQ(list[i]->height, w);
        // The quad is placed at the start of the segment, and a pivot of minus half its width
        // makes it reach from there to the end instead of being centred on the start.
        EXPECT_FLOAT_EQ(list[i]->pivotX, -50.0f);
        EXPECT_FLOAT_EQ(list[i]->x, 0.0f);
    }
    EXPECT_FLOAT_EQ(list[4]->height, 0.75f * w);
    EXPECT_EQ(list[4]->blue, static_cast<uint8_t>(effect->color2.blue));
    // With w = 20 the end glow is 17 wide. The three halo pairs begin at 0.68 x 17 = 11.56 and
    // each next pair is a tenth smaller: 10.40, then 9.36.
    const float halo[3] = {0.68f * g, 0.68f * g * 0.9f, 0.68f * g * 0.81f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(list[6 + 2 * i]->width, halo[i], 1e-4f);
        EXPECT_FLOAT_EQ(list[6 + 2 * i]->x, 0.0f) << "at the start";
        EXPECT_FLOAT_EQ(list[7 + 2 * i]->x, 100.0f) << "at the end";
    }
    // A bolt shrinks and fades by itself.
    EXPECT_LE(list[0]->velocity[10], -0.04f);
    EXPECT_GE(list[0]->velocity[10], -0.06f);
}

TEST_F(LightningTest, SegmentsAreTurnedOntoTheirLine)
{
    struct Case {
        Vec3 to;
        float yaw, pitch;
    };
    // yaw = atan2(dx, dz) - 90, pitch = asin(dy / L), in degrees.
    const Case cases[] = {
        {{0, 0, 100}, -90.0f, 0.0f},
        {{100, 0, 0}, 0.0f, 0.0f},
        {{0, 100, 0}, -90.0f, 90.0f},
        {{-100, 0, 0}, -180.0f, 0.0f},
        {{100, 100, 0}, 0.0f, 45.0f},
    };
    for (const Case& c : cases) {
        LightningEffect* effect = bolt(Vec3{0, 0, 0}, c.to);
        effect->recursionDepth = 0;
        effect->start(0.0f);
        // The two end glows come first in the list, so the core quad is the third particle and its
        // crossed partner the fourth.
        const Particle* core = effect->getFirstParticle()->next->next;
        const Particle* cross = core->next;
        EXPECT_NEAR(core->rotationY, c.yaw, 1e-3f);
        EXPECT_NEAR(core->rotationZ, c.pitch, 1e-3f);
        EXPECT_EQ(core->rotationX, 0.0f);
        // The partner has an extra turn of -90 about x so that the bolt is visible from the side
        // as well. With that turn in place, the pitch moves to y with its sign reversed and the
        // yaw moves to z.
        EXPECT_EQ(cross->rotationOrder, 8);
        EXPECT_EQ(cross->rotationX, -90.0f);
        EXPECT_NEAR(cross->rotationY, -c.pitch, 1e-3f);
        EXPECT_NEAR(cross->rotationZ, c.yaw, 1e-3f);
        EXPECT_NEAR(core->width, length(c.to), 1e-3f);
        world->removeChildAndRelease(effect);
        flushReleasedObjects();
    }
}

TEST_F(LightningTest, VerticalBiasKeepsMidpointsOnItsSideOfTheLine)
{
    struct Case {
        int32_t bias;
        bool above, below;  // whether points may lie there
    };
    for (const Case c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, true}}) {
        bool sawAbove = false;
        bool sawBelow = false;
        // The line lies at y = 0, so the sign of y tells on which side a point is. Midpoints are
        // random: the default depth of 5 gives 31 in a bolt, or 620 over twenty runs, which makes
        // it practically certain that an allowed side is seen.
        for (int run = 0; run < 20; ++run) {
            LightningEffect* effect = bolt(Vec3{0, 0, 0}, Vec3{400, 0, 0});
            effect->verticalBias = c.bias;
            // The large displacement pushes the midpoints clearly off the line.
            effect->displacement = 100.0f;
            effect->start(0.0f);
            for (const Particle* p = effect->getFirstParticle(); p != nullptr; p = p->next) {
                sawAbove |= p->y > 0.0f;
                sawBelow |= p->y < 0.0f;
            }
            world->removeChildAndRelease(effect);
            flushReleasedObjects();
        }
        EXPECT_EQ(sawAbove, c.above) << "bias " << c.bias;
        EXPECT_EQ(sawBelow, c.below) << "bias " << c.bias;
    }
}

TEST_F(LightningTest, ABoltWhoseEndsCoincideDrawsNothingAndFinishesTheNextFrame)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        LightningEffect* effect = bolt(Vec3{5, 5, 5}, Vec3{5, 5, 5});
        // A segment without length has no direction to turn a quad onto, so no particles are made,
        // and an effect without particles is finished in its first frame.
        effect->start(0.0f);
        EXPECT_EQ(effect->getParticleCount(), 0);
        EXPECT_EQ(framesUntilDeleted(effect, 1.0f), 1) << fps << " fps";
    }
}

TEST_F(LightningTest, KeepAliveStaysWithoutParticles)
{
    LightningEffect* effect = bolt(Vec3{5, 5, 5}, Vec3{5, 5, 5});
    // Without this flag the same empty bolt would be gone after one frame, so staying for 30
    // frames is due to the flag alone.
    effect->keepAlive = true;
    effect->start(0.0f);
    frames(30);
    EXPECT_FALSE(effect->isFinished());
    EXPECT_EQ(effect->getParent(), world);
}

TEST_F(LightningTest, ABoltFadesAndLeavesItsParentAtBothRatesWithoutSyncedDraws)
{
    // The counter is compared once after both rates, so a synchronised draw in either run would
    // show up.
    const int32_t syncedBefore = srands;
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        LightningEffect* effect = bolt(Vec3{0, 0, 0}, Vec3{0, 500, 0});
        effect->start(0.0f);
        const int32_t taken = framesUntilDeleted(effect, 5.0f);
        ASSERT_GT(taken, 0) << fps << " fps";
        // Scale 1 shrinks by 0.04-0.06 per thirtieth: gone in under a second.
        EXPECT_LT(static_cast<float>(taken) / static_cast<float>(fps), 1.0f) << fps << " fps";
        // At 0.04 to 0.06 per thirtieth, scale 1 lasts about 17 to 25 thirtieths, or 0.56 to 0.83
        // s. The limits of 0.3 and 1.0 s leave room on both sides, and they hold at 60 fps only if
        // the shrinking follows time and not frames.
        EXPECT_GT(static_cast<float>(taken) / static_cast<float>(fps), 0.3f) << fps << " fps";
    }
    EXPECT_EQ(srands, syncedBefore);
}

TEST_F(LightningTest, FlashesReshowTheBoltAndNothingDiesWhileTheyArePending)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        LightningEffect* effect = bolt(Vec3{0, 0, 0}, Vec3{200, 0, 0});
        effect->addFlashes(1);
        EXPECT_TRUE(effect->flashDelays.empty()) << "one flash is the bolt itself";
        // The first of the three flashes is the bolt made by start(), so only two waits are
        // stored.
        effect->addFlashes(3);
        ASSERT_EQ(effect->flashDelays.size(), 2u);
        for (float d : effect->flashDelays) {
            EXPECT_GE(d, 0.15f);
            EXPECT_LE(d, 0.35f);
        }
        // Copied because the effect removes a delay from its own list once that flash has been
        // shown.
        const std::vector<float> delays = effect->flashDelays;
        effect->start(0.0f);
        const int32_t count = effect->getParticleCount();
        // Frames at which the bolt came back at full size; the last one ends the wait.
        std::vector<int32_t> reshown;
        float lastScale = largestScaleY(effect);
        for (int32_t i = 1; !effect->flashDelays.empty() && i <= framesFor(2.0f); ++i) {
            frame();
            // The particles are used again for the next flash, so their number must stay the same
            // while a delay is pending, even when they have shrunk.
            EXPECT_EQ(effect->getParticleCount(), count) << "frame " << i;
            const float scale = largestScaleY(effect);
            // Between flashes the scale only falls, so a rise marks the frame in which the bolt
            // came back.
            if (scale > lastScale)
                reshown.push_back(i);
            lastScale = scale;
        }
        ASSERT_EQ(reshown.size(), 2u) << fps << " fps";
        // Each flash comes its delay after the one before, give or take a frame.
        const float first = static_cast<float>(reshown[0]) / static_cast<float>(fps);
        const float second = static_cast<float>(reshown[1] - reshown[0]) / static_cast<float>(fps);
        // Delays are taken from the back of the list: the last one is waited for first. The
        // tolerance of 2.5 frames, about 0.083 s at 30 fps, covers rounding to whole frames.
        EXPECT_NEAR(first, delays[1], 2.5f / static_cast<float>(fps));
        EXPECT_NEAR(second, delays[0], 2.5f / static_cast<float>(fps));
        EXPECT_GT(framesUntilDeleted(effect, 1.0f), 0) << "the bolt fades after its last flash";
    }
}

TEST_F(LightningTest, EndsFollowLinkedTargetsInWorldSpace)
{
    auto* from = new DisplayObject();
    world->addChild(from);
    from->setPosition(100.0f, 0.0f, 0.0f);
    LightningEffect* effect = bolt(Vec3{0, 10, 0}, Vec3{0, 0, 50});
    effect->recursionDepth = 0;
    // With a target set, the start point becomes an offset from it: (100, 0, 0) + (0, 10, 0) gives
    // the (100, 10, 0) expected below. The other end has no target and stays at (0, 0, 50).
    effect->setFromTarget(from);
    EXPECT_EQ(effect->getFromTarget(), from);
    EXPECT_EQ(effect->getToTarget(), nullptr);
    effect->start(0.0f);
    const Particle* core = effect->getFirstParticle()->next->next;
    EXPECT_FLOAT_EQ(core->x, 100.0f);
    EXPECT_FLOAT_EQ(core->y, 10.0f);
    EXPECT_FLOAT_EQ(effect->getFirstParticle()->z, 50.0f) << "the far end is a point in the effect's space";
}

TEST_F(LightningTest, LosingALinkedTargetFinishesAtTheNextBolt)
{
    for (bool finishWhenLost : {true, false}) {
        auto* target = new DisplayObject();
        world->addChild(target);
        LightningEffect* effect = bolt(Vec3{0, 0, 0}, Vec3{0, 50, 0});
        effect->finishWhenTargetLost = finishWhenLost;
        effect->setToTarget(target);
        // Loss of the target is acted on when a bolt is built, so the effect needs further
        // strikes; the high strike rate brings the next one soon.
        effect->setRandomStrikes(2, 0.0f, 10.0f);
        effect->start(0.0f);
        world->removeChildAndRelease(target);
        flushReleasedObjects();
        // The pointer is cleared when the target goes, but the flag stays set. Together they tell
        // an end whose target was lost from one that never had a target.
        EXPECT_EQ(effect->getToTarget(), nullptr);
        EXPECT_TRUE(effect->hasToTarget);
        if (finishWhenLost) {
            EXPECT_GT(framesUntilDeleted(effect, 1.0f), 0);
        } else {
            // Without finishWhenTargetLost the effect keeps striking, so it has to be removed by
            // hand afterwards.
            frames(10);
            EXPECT_FALSE(effect->isFinished()) << "strikes on at the stored point";
            EXPECT_GT(effect->getParticleCount(), 0);
            world->removeChildAndRelease(effect);
        }
    }
}

TEST_F(LightningTest, EndlessRandomStrikesGoOnUntilFadedOut)
{
    const int32_t syncedBefore = srands;
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        // Both ends may start at the same point here, because each strike chooses new ones.
        LightningEffect* effect = bolt(Vec3{}, Vec3{});
        effect->setRandomStrikes(3, 80.0f, 1.0f);
        EXPECT_EQ(effect->recursionDepth, 3);
        EXPECT_FLOAT_EQ(effect->displacement, 80.0f);
        effect->start(0.0f);
        int32_t framesWithBolts = 0;
        for (int32_t i = 0; i < framesFor(5.0f); ++i) {
            frame();
            framesWithBolts += effect->getParticleCount() > 0 ? 1 : 0;
            // Every strike picks new ends on the sphere, through the middle.
            EXPECT_LE(length(effect->fromPoint), 80.0f * 1.001f);
            // The ends are opposite points, so the bolt passes through the origin. With radius 80
            // an end lies 64 to 80 away from it, which is 0.8 to 1 times the radius.
            EXPECT_FLOAT_EQ(effect->toPoint.x, -effect->fromPoint.x);
            EXPECT_FLOAT_EQ(effect->toPoint.y, -effect->fromPoint.y);
        }
        EXPECT_GE(length(effect->fromPoint), 64.0f * 0.999f);
        // Bolts must be visible in more than half of the frames: above 75 of 150 at 30 fps.
        EXPECT_GT(framesWithBolts, framesFor(2.5f)) << fps << " fps";
        EXPECT_EQ(effect->getParent(), world) << "no end of its own";
        effect->fadeOut();
        EXPECT_FALSE(effect->randomStrikes);
        EXPECT_GT(framesUntilDeleted(effect, 2.0f), 0) << fps << " fps";
    }
    EXPECT_EQ(srands, syncedBefore);
}

TEST_F(LightningTest, ARandomStrikeShrinksAwayInATenthAtBothRates)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        LightningEffect* effect = bolt(Vec3{}, Vec3{});
        // No chance of another strike: only the first bolt, built at the start.
        effect->setRandomStrikes(2, 80.0f, 0.0f);
        // Moves one end away from the other, since a bolt with coinciding ends draws nothing and
        // there would be no shrinking to time.
        effect->fromPoint = Vec3{0, 100, 0};
        effect->start(0.0f);
        ASSERT_GT(effect->getParticleCount(), 0);
        int32_t taken = 0;
        // The limit of one second of frames ends the loop even if the particles never go.
        while (effect->getParticleCount() > 0 && taken < fps) {
            frame();
            ++taken;
        }
        const float seconds = static_cast<float>(taken) / static_cast<float>(fps);
        // A tenth of a second is 3 frames at 30 fps and 6 at 60. The upper limit of 0.14 allows
        // one more frame at 30 fps (0.133 s) and two more at 60.
        EXPECT_GE(seconds, 0.09f) << fps << " fps";
        EXPECT_LE(seconds, 0.14f) << fps << " fps";
        // Running out of particles does not end an effect that is still in random strike mode, so
        // it has to be faded out.
        effect->fadeOut();
        EXPECT_GT(framesUntilDeleted(effect, 1.0f), 0);
    }
}

TEST_F(LightningTest, TimedRandomStrikesStopAfterTheirActiveSeconds)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        LightningEffect* effect = bolt(Vec3{}, Vec3{});
        effect->setRandomStrikes(3, 80.0f, 1.0f);
        effect->strikeDuration = 2.0f;
        effect->start(0.0f);
        frames(framesFor(1.0f));
        // Paused time does not count.
        pauseEffects(true, true);
        // This pause is longer than the whole strike time of 2 s, so strikes would already be over
        // if paused frames were counted.
        frames(framesFor(3.0f));
        EXPECT_TRUE(effect->randomStrikes);
        resumeEffects(true, true);
        // At 30 fps this makes 30 + 28 = 58 active frames of 60, so strikes are still on. The
        // three frames that follow bring it to 61, just past the end. At 60 fps the numbers are
        // 118 and 121.
        frames(framesFor(1.0f) - 2);
        EXPECT_TRUE(effect->randomStrikes) << fps << " fps";
        frames(3);
        EXPECT_FALSE(effect->randomStrikes) << fps << " fps";
        EXPECT_GT(framesUntilDeleted(effect, 1.0f), 0) << fps << " fps";
    }
}

TEST_F(LightningTest, FadeOutEndsTimedStrikesToo)
{
    LightningEffect* effect = bolt(Vec3{}, Vec3{});
    effect->setRandomStrikes(2, 50.0f, 1.0f);
    effect->strikeDuration = 10.0f;
    effect->start(0.0f);
    frames(5);
    effect->fadeOut();
    // The remaining strike time is dropped as well as the mode, so nearly ten unused seconds
    // cannot hold up the fade.
    EXPECT_EQ(effect->strikeDuration, 0.0f);
    EXPECT_FALSE(effect->randomStrikes);
    EXPECT_TRUE(effect->fadingOut);
    EXPECT_GT(framesUntilDeleted(effect, 1.0f), 0);
}

// ---- light beams -----------------------------------------------------------------------------

class LightBeamTest : public EffectTest {
protected:
    LightBeamExplosionEffect* beam(float size = 1.0f)
    {
        auto* effect = new LightBeamExplosionEffect(size);
        world->addChild(effect);
        return effect;
    }
    void TearDown() override
    {
        // Tests of the screen flash point this at the fixture's screen. It is cleared first so
        // that nothing refers to that screen during the base teardown.
        layer2D = nullptr;
        EffectTest::TearDown();
    }
};

TEST_F(LightBeamTest, TheStartBurstHoldsRingSparksBeamsAndPuffs)
{
    struct Case {
        bool sparks, beams;
        int32_t total;
    };
    // The ring and 20 puffs are made in any case, 21 in total. Sparks add 30 and beams add 10, so
    // both together give 61.
    for (const Case c : {Case{true, true, 61}, Case{false, true, 31}, Case{true, false, 51}, Case{false, false, 21}}) {
        LightBeamExplosionEffect* effect = beam();
        effect->showSparks = c.sparks;
        effect->showBeams = c.beams;
        EXPECT_FALSE(effect->armed);
        effect->start(0.0f);
        EXPECT_TRUE(effect->armed);
        EXPECT_EQ(effect->getParticleCount(), c.total);
        EXPECT_EQ(countOfType(effect, LightBeamExplosionEffect::kGroundRing), 1);
        EXPECT_EQ(countOfType(effect, LightBeamExplosionEffect::kGlowPuff), 20);
        EXPECT_EQ(countOfType(effect, LightBeamExplosionEffect::kSpark), c.sparks ? 30 : 0);
        EXPECT_EQ(countOfType(effect, LightBeamExplosionEffect::kBeam), c.beams ? 10 : 0);
        world->removeChildAndRelease(effect);
        flushReleasedObjects();
    }
}

TEST_F(LightBeamTest, PuffsShrinkInTurnAndTheLastTurnTowardColourTwo)
{
    LightBeamExplosionEffect* effect = beam(2.0f);
    // Sparks and beams are switched off before start(), which leaves only the ring to be filtered
    // out below.
    effect->showSparks = effect->showBeams = false;
    effect->setColor1(255, 0, 0, 1.0f);
    effect->setColor2(0, 0, 255, 1.0f);
    effect->start(0.0f);
    std::vector<const Particle*> puffs;
    for (const Particle* p = effect->getFirstParticle(); p != nullptr; p = p->next)
        if (p->type == LightBeamExplosionEffect::kGlowPuff)
            puffs.push_back(p);
    ASSERT_EQ(puffs.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        // The factor falls from 1.0 for the first puff to 0.62 for the last. At size 2 the last
        // puff is therefore 74.4 to 93 wide, while the first is 120 to 150.
        const float factor = static_cast<float>(20 - i) * 0.02f + 0.6f;
        // 60 s x R(1, 1.25), times the puff's place in the row.
        EXPECT_GE(puffs[i]->width, 120.0f * factor * 0.999f) << i;
        EXPECT_LE(puffs[i]->width, 150.0f * factor * 1.001f) << i;
        EXPECT_EQ(puffs[i]->frame, i > 16 ? 4 : 7) << i;
        // The share of colour 2 is held at 0 up to index 2 and then grows by 0.05. Index 19
        // reaches 0.85, so red is about 38 and blue about 217; no puff turns fully into colour 2.
        const float h = std::clamp(static_cast<float>(i - 2) * 0.05f, 0.0f, 1.0f);
        EXPECT_NEAR(puffs[i]->red, 255.0f * (1.0f - h), 1.0f) << i;
        EXPECT_NEAR(puffs[i]->blue, 255.0f * h, 1.0f) << i;
    }
    EXPECT_EQ(puffs[19]->billboardMode, 2);
    EXPECT_EQ(puffs[19]->pivotY, 0.0f);
}

TEST_F(LightBeamTest, ItFadesAfterItsDurationAndLeavesItsParentAtBothRates)
{
    const int32_t syncedBefore = srands;
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        for (float duration : {2.0f, 0.5f}) {
            LightBeamExplosionEffect* effect = beam();
            effect->setDuration(duration);
            effect->start(0.0f);
            // Stops two frames short of the duration, so a fade that began too early would already
            // have removed puffs.
            frames(framesFor(duration) - 2);
            EXPECT_GE(countOfType(effect, LightBeamExplosionEffect::kGlowPuff), 1) << "still there at its duration";
            const int32_t taken = framesUntilDeleted(effect, duration + 5.0f);
            ASSERT_GT(taken, 0) << fps << " fps, duration " << duration;
            // Measured from just before the end of the duration, so the same limit fits both the
            // long and the short case.
            EXPECT_LT(static_cast<float>(taken) / static_cast<float>(fps), 3.0f);
        }
    }
    EXPECT_EQ(srands, syncedBefore);
}

TEST_F(LightBeamTest, BeamsShowUpOnceThenFadeAtTheirFadeTime)
{
    LightBeamExplosionEffect* effect = beam();
    effect->showSparks = false;
    effect->setDuration(1.0f);
    effect->start(0.0f);
    // These pointers are used again after the frames below, so the beams must still be alive then.
    // The earliest fade starts at 1.0 s and the last look is at 1.15 s: about five steps of 0.1
    // from an alpha of at least 0.7 leave some 0.2.
    std::vector<Particle*> beams;
    for (Particle* p = effect->getFirstParticle(); p != nullptr; p = p->next)
        if (p->type == LightBeamExplosionEffect::kBeam) {
            EXPECT_EQ(p->alpha, 0.0f);
            // Free value 2 holds the beam's fade time, here 1.0 to 1.1 s for a duration of 1 s.
            EXPECT_GE(freeValue(p, 2), 1.0f);
            EXPECT_LE(freeValue(p, 2), 1.1f);
            beams.push_back(p);
        }
    ASSERT_EQ(beams.size(), 10u);
    frames(framesFor(0.9f));
    for (const Particle* p : beams) {
        EXPECT_GE(p->alpha, 0.7f);
        EXPECT_LE(p->alpha, 0.9f);
        EXPECT_EQ(p->velocity[2], 0.0f) << "steady until its fade time";
    }
    // Brings the time to 1.15 s, past the latest possible fade time of 1.1 s, so the fade must
    // have begun for the whole set.
    frames(framesFor(0.25f));
    for (const Particle* p : beams)
        EXPECT_EQ(p->velocity[2], -0.1f);
}

TEST_F(LightBeamTest, FadeOutFadesEverythingAtOnce)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        LightBeamExplosionEffect* effect = beam();
        // The duration is far longer than the test runs, so the effect can only end in time
        // through fadeOut().
        effect->setDuration(10.0f);
        effect->start(0.0f);
        frames(framesFor(0.6f));
        effect->fadeOut();
        EXPECT_EQ(effect->duration, 0.0f);
        const int32_t taken = framesUntilDeleted(effect, 5.0f);
        ASSERT_GT(taken, 0) << fps << " fps";
        // The ring fades slowest: 0.4 at 0.04 per thirtieth, plus a spark's last sparkle.
        EXPECT_LT(static_cast<float>(taken) / static_cast<float>(fps), 1.5f) << fps << " fps";
    }
}

TEST_F(LightBeamTest, TheScreenFlashShowsAtHalfASecondAndIsGoneAtOneAndThreeQuarters)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        layer2D = screen;
        const int32_t before = screen->getNumChildren();
        LightBeamExplosionEffect* effect = beam();
        effect->screenFlash = true;
        effect->setColor1(0, 255, 0, 1.0f);
        effect->start(0.0f);
        ASSERT_EQ(screen->getNumChildren(), before + 1);
        // The fill is added last, so its index equals the number of children before the start.
        DisplayObject* fill = screen->getChildAt(before);
        // The mask keeps the three colour channels and leaves out the top byte.
        EXPECT_EQ(fill->getColor() & 0xFFFFFF, 0x00FF00);
        EXPECT_EQ(fill->width, 480.0f);
        EXPECT_EQ(fill->height, 320.0f);
        // The waits add up: 0.45 s is just before the flash, 0.55 s just after it at full
        // strength, 1.55 s on the way down and 1.8 s past its end.
        frames(framesFor(0.45f));
        EXPECT_EQ(fill->alpha, 0.0f) << fps << " fps";
        frames(framesFor(0.1f));
        EXPECT_NEAR(fill->alpha, 0.8f, 0.05f) << fps << " fps";
        frames(framesFor(1.0f));
        EXPECT_GT(fill->alpha, 0.0f);
        EXPECT_LT(fill->alpha, 0.8f);
        frames(framesFor(0.25f));
        // Only the number of children is read from here on, because the fill has left the screen
        // and its pointer must no longer be used.
        EXPECT_EQ(screen->getNumChildren(), before) << fps << " fps: removed when faded";
        flushReleasedObjects();
        world->removeChildAndRelease(effect);
    }
}

TEST_F(LightBeamTest, NoFlashWithoutTheFlagOrWithoutAScreenLayer)
{
    layer2D = screen;
    const int32_t before = screen->getNumChildren();
    // The layer is present here but the flag is left at its default, so the flag alone decides
    // that nothing is added.
    beam()->start(0.0f);
    EXPECT_EQ(screen->getNumChildren(), before);
    layer2D = nullptr;
    LightBeamExplosionEffect* effect = beam();
    effect->screenFlash = true;
    effect->start(0.0f);
    EXPECT_EQ(screen->getNumChildren(), before);
    // Without a layer just the flash is left out; the burst still has its full 61 particles.
    EXPECT_EQ(effect->getParticleCount(), 61);
}

}  // namespace
