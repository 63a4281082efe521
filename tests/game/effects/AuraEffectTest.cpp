/*
 * Runs aura effects frame by frame and checks which particles they emit, when, and what is left
 * afterwards. An effect holds named entries, each with a kind, duration, interval and serial, and
 * its clock paces both their emission and their end. Adding or removing an entry changes the
 * reference counts and merged durations that later calls depend on. The fixture places the effect
 * in the world and starts it before entries are added; frames then drive emission, and dropping
 * the effect releases and flushes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/effects/AuraEffect.h"
#include "game/effects/LightAuraEffect.h"
#include "game/effects/ParticleRates.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Sprite.h"
#include "tests/game/effects/EffectTestSupport.h"

namespace {

namespace pr = particle_rate;

// Walks the system's linked particle list and counts the matches. Particles already gone from the
// list are not counted, so a result is what is alive now and not what was emitted.
int32_t countOfKind(const ParticleSystem& system, int32_t kind)
{
    int32_t n = 0;
    for (Particle* p = system.getFirstParticle(); p != nullptr; p = p->next)
        n += p->type == kind ? 1 : 0;
    return n;
}

class AuraTest : public EffectTest {
protected:
    // A running aura effect in the world, as a character's would be.
    AuraEffect* aura(float sizeFactor = 1.0f)
    {
        auto* a = new AuraEffect(sizeFactor);
        world->addChild(a);
        a->start(0.0f);
        return a;
    }
    // A duration of -1 makes the aura permanent, and a negative interval picks the default of the
    // kind.
    AuraEntry* add(AuraEffect* a, const std::string& name, int32_t kind, float duration = -1.0f,
                   float interval = -1.0f, float extra = 0.0f)
    {
        return a->addAura(name, kind, 255, 128, 0, 1.0f, duration, interval, extra);
    }
    // Detaching and releasing come first, and the flush then deletes what was released. The
    // pointer must not be used after this call. An effect that has already left the scene has no
    // parent and is only flushed.
    void dropEffect(Effect* e)
    {
        if (e->getParent() != nullptr)
            e->getParent()->removeChildAndRelease(e);
        flushReleasedObjects();
    }
};

TEST_F(AuraTest, TheBoxAndTheParticlesScaleWithTheSizeFactors)
{
    for (float sizeFactor : {0.5f, 1.0f, 2.0f}) {
        AuraEffect aura(sizeFactor);
        EXPECT_FLOAT_EQ(aura.width, 50.0f * sizeFactor);
        EXPECT_FLOAT_EQ(aura.height, 80.0f * sizeFactor);
        EXPECT_FLOAT_EQ(aura.depth, 50.0f * sizeFactor);
        EXPECT_FALSE(aura.removeWhenFinished);
        LightAuraEffect light(sizeFactor);
        EXPECT_FLOAT_EQ(light.width, 50.0f * sizeFactor);
        EXPECT_FLOAT_EQ(light.depth, 50.0f * sizeFactor);
    }
    // While an aura emits, its own size is the size factor; afterwards the effect's returns.
    AuraEffect* a = aura(1.0f);
    // An interval of 99 seconds leaves just the first emission, which comes on the first frame, so
    // the list holds particles of a single burst.
    a->addAura("big", 7, 255, 255, 255, 3.0f, -1.0f, 99.0f, 0.0f);
    frame();
    const Particle* spark = a->getFirstParticle();
    // The base size 14 times the aura's size 3 gives 42, and the particle may be as small as 0.8
    // of that, 33.6. The small margin absorbs float rounding.
    EXPECT_GE(spark->width, 14.0f * 3.0f * 0.8f - 1e-3f);
    EXPECT_LE(spark->width, 14.0f * 3.0f);
    EXPECT_FLOAT_EQ(a->sizeFactor, 1.0f);
    EXPECT_FLOAT_EQ(a->extraValue, 0.0f);
}

// Each permanent add counts as one holder, so the aura lasts until each holder has removed it. A
// further removal finds nothing and returns false.
TEST_F(AuraTest, PermanentAurasAddedTwiceNeedTwoRemovals)
{
    AuraEffect* a = aura();
    add(a, "sergeant", 16);
    add(a, "sergeant", 16);
    EXPECT_EQ(a->getAuraCount(), 1);
    EXPECT_EQ(a->findAura("sergeant")->refCount, 2);
    EXPECT_TRUE(a->removeAura("sergeant"));
    EXPECT_TRUE(a->hasAura("sergeant"));
    EXPECT_TRUE(a->removeAura("sergeant"));
    EXPECT_FALSE(a->hasAura("sergeant"));
    EXPECT_FALSE(a->removeAura("sergeant"));

    add(a, "x", 7);
    add(a, "x", 7);
    add(a, "y", 8);
    // x was added twice and y once, so a single removal per name would leave x behind.
    a->removeAllAuras();
    EXPECT_EQ(a->getAuraCount(), 0) << "removeAllAuras removes until none is left";
}

// When a name is added again, only the duration can change: kind, size and colour stay those of
// the first add. The count stays 1 in these cases, because it grows only when both adds are
// permanent.
TEST_F(AuraTest, StackingMergesDurationsAndKeepsTheLook)
{
    const struct {
        float first, second, expected;
    } cases[] = {
        {5.0f, 2.0f, 5.0f},       // the longer of two timed
        {2.0f, 5.0f, 5.0f},
        {5.0f, -1.0f, -1.0f},     // a permanent one makes it permanent
        {-1.0f, 2.0f, -1.0f},     // a timed one leaves a permanent one alone
        {999999.0f, 3.0f, 999999.0f},
    };
    AuraEffect* a = aura();
    for (const auto& c : cases) {
        a->addAura("regen", 7, 10, 20, 30, 1.5f, c.first, -1.0f, 0.0f);
        AuraEntry* e = a->addAura("regen", 9, 200, 200, 200, 3.0f, c.second, -1.0f, 0.0f);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->duration, c.expected) << c.first << " then " << c.second;
        EXPECT_EQ(e->kind, 7);
        EXPECT_FLOAT_EQ(e->size, 1.5f);
        EXPECT_FLOAT_EQ(e->color.red, 10.0f);
        EXPECT_EQ(e->refCount, 1);
        a->removeAllAuras();
    }
}

TEST_F(AuraTest, WithoutStackingANameIsReplacedOrKept)
{
    AuraEffect* a = aura();
    a->stackAuras = false;
    AuraEntry* first = add(a, "shield", 28);
    // Kept as a number, so the comparison does not read the first entry after it has been
    // replaced.
    const int32_t firstSerial = first->serial;
    AuraEntry* second = add(a, "shield", 33);
    EXPECT_EQ(second->kind, 33) << "replaced";
    EXPECT_NE(second->serial, firstSerial);
    a->replaceAuras = false;
    // With both switches off, the existing entry is returned unchanged, so a caller cannot assume
    // that the returned entry has the kind it asked for.
    AuraEntry* third = add(a, "shield", 7);
    EXPECT_EQ(third->kind, 33) << "kept as it was";
    EXPECT_TRUE(a->removeAura("shield")) << "without stacking one removal ends it";
    EXPECT_EQ(a->getAuraCount(), 0);
}

TEST_F(AuraTest, NewEntriesTakeTheirDefaultsAndSerials)
{
    AuraEffect* a = aura();
    a->setColor2(10, 20, 30, 1.0f);
    // The counter is raised before it is used, so 31998 gives 31999 to the first entry and 32000
    // to the next, the last value before the wrap.
    a->serialCounter = 31998;
    AuraEntry* e = a->addAura("a", 34, 1, 2, 3, 2.0f, 4.0f, -5.0f, 0.5f);
    EXPECT_EQ(e->serial, 31999);
    EXPECT_FLOAT_EQ(e->interval, 0.0f) << "kind 34 emits every frame by default";
    EXPECT_FLOAT_EQ(e->opacity, -1.0f);
    EXPECT_FLOAT_EQ(e->color2.green, 20.0f) << "colour 2 of the effect at the time of adding";
    EXPECT_FLOAT_EQ(e->lastEmit, a->clock);
    // The counter wraps from 32000 to -32000; stacking adds count too.
    EXPECT_EQ(add(a, "b", 7)->serial, 32000);
    EXPECT_EQ(add(a, "c", 7)->serial, -32000);
    // Stacking onto c creates no entry but still moves the counter from -32000 to -31999, so d
    // receives -31998.
    add(a, "c", 7);
    EXPECT_EQ(a->serialCounter, -31999);
    EXPECT_EQ(add(a, "d", 7)->serial, -31998);

    // A default of 0 does not by itself mean emission on each frame: kind 16 has it too, yet it
    // emits once, as the one-shot test shows.
    const struct {
        int32_t kind;
        float interval;
    } defaults[] = {{0, 0.1f}, {7, 0.15f}, {14, 0.03f}, {16, 0.0f}, {23, 0.25f},
                    {26, 0.1f}, {32, 0.15f}, {36, 0.5f}, {38, 0.1f}, {39, 0.25f}};
    for (const auto& d : defaults)
        EXPECT_FLOAT_EQ(AuraEffect::defaultInterval(d.kind), d.interval) << d.kind;
}

// 40 and -1 lie just outside the valid kinds at either end. A refused add returns null and stores
// no entry, so callers have to check the result before using it.
TEST_F(AuraTest, AnUnknownKindIsRefusedWithAnError)
{
    AuraEffect* a = aura();
    // The error goes to standard output. The capture is closed before that text is checked.
    testing::internal::CaptureStdout();
    EXPECT_EQ(add(a, "bad", 40), nullptr);
    EXPECT_EQ(add(a, "bad", -1), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR - "), std::string::npos) << out;
    EXPECT_EQ(a->getAuraCount(), 0);
    EXPECT_EQ(a->addParticle(40), nullptr);
    frames(3);
    EXPECT_EQ(a->getParticleCount(), 0);
}

TEST_F(AuraTest, IntervalsPaceTheEmissionAtBothRates)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        AuraEffect* a = aura();
        add(a, "every frame", 34);
        for (int32_t i = 1; i <= 10; ++i) {
            frame();
            EXPECT_EQ(countOfKind(*a, 34), i) << fps << " fps, frame " << i;
        }
        a->removeAllAuras();
        a->removeAllParticles();
        add(a, "regen", 7);  // one every 0.15 s; each lives about a second
        frames(framesFor(0.9f));
        // 0.9 s divided by 0.15 s gives 6. The tolerance of 1 is needed because emission falls on
        // whole frames: at 30 frames a second, 0.15 s is 4.5 frames.
        EXPECT_NEAR(countOfKind(*a, 7), 6, 1) << fps;
        dropEffect(a);
    }
}

TEST_F(AuraTest, GroundDiscsDoubleTheGlowsAndLayFlatPuffs)
{
    for (bool discs : {true, false}) {
        AuraEffect* a = aura();
        a->groundDiscs = discs;
        for (int32_t kind = 0; kind <= 3; ++kind) {
            // The interval of 0.1 s is longer than one frame, so the single frame below holds just
            // the first emission.
            add(a, "glow", kind, -1.0f, 0.1f);
            frame();  // exactly one emission
            int32_t flat = 0, facing = 0;
            for (Particle* p = a->getFirstParticle(); p != nullptr; p = p->next)
                (p->billboardMode == 0 ? flat : facing)++;
            EXPECT_EQ(flat, discs ? 1 : 0) << "kind " << kind;
            EXPECT_EQ(facing, 1) << "kind " << kind;
            if (discs) {
                EXPECT_EQ(a->getFirstParticle()->billboardMode, 0) << "the disc comes first";
            }
            a->removeAllAuras();
            a->removeAllParticles();
        }
        add(a, "puffs", 33, -1.0f, 0.0f);
        // Only the presence of flat puffs is checked, not their share, and 200 frames of emission
        // give them ample chance to appear.
        frames(200);
        int32_t flat = 0;
        for (Particle* p = a->getFirstParticle(); p != nullptr; p = p->next)
            flat += p->billboardMode == 0 ? 1 : 0;
        if (discs) {
            EXPECT_GT(flat, 0);
        } else {
            EXPECT_EQ(flat, 0);
        }
        dropEffect(a);
    }
}

// After 2 seconds the count is still that of a single emission: two particles for kinds 4, 5 and
// 13, one for the others. lastEmit then holds a marker instead of a time, which stops the entry
// from emitting again.
TEST_F(AuraTest, OneShotKindsEmitOnceWithOneOrTwoParticles)
{
    const struct {
        int32_t kind, particles;
    } cases[] = {{4, 2}, {5, 2}, {13, 2}, {12, 1}, {21, 1}, {15, 1}, {16, 1}, {17, 1}, {20, 1}};
    for (const auto& c : cases) {
        AuraEffect* a = aura();
        add(a, "once", c.kind);
        frames(framesFor(2.0f));
        EXPECT_EQ(countOfKind(*a, c.kind), c.particles) << "kind " << c.kind;
        EXPECT_FLOAT_EQ(a->findAura("once")->lastEmit, AuraEffect::kEmittedOnce);
        dropEffect(a);
    }
}

// The ring is not emitted anew but updated each frame from the effect's clock and box. Its angle
// is the clock times 150, and its width is the box width times 1.5 times the aura's size: 50 gives
// 60, 100 gives 120.
TEST_F(AuraTest, ASergeantRingTurnsWithTheClockFollowsTheBoxAndFadesWhenRemoved)
{
    AuraEffect* a = aura(1.0f);
    a->addAura("sergeant", 16, 255, 255, 255, 0.8f, -1.0f, -1.0f, 0.0f);
    frame();
    ASSERT_EQ(a->getParticleCount(), 1);
    Particle* ring = a->getFirstParticle();
    for (int32_t i = 0; i < 20; ++i) {
        frame();
        EXPECT_FLOAT_EQ(ring->rotationZ, a->clock * 150.0f);
    }
    EXPECT_FLOAT_EQ(ring->width, 50.0f * 1.5f * 0.8f);
    a->width = 100.0f;
    frame();
    EXPECT_FLOAT_EQ(ring->width, 100.0f * 1.5f * 0.8f);
    EXPECT_FLOAT_EQ(ring->height, ring->width);
    frames(framesFor(3.0f));
    EXPECT_EQ(a->getParticleCount(), 1) << "the ring stays while the aura does";
    EXPECT_GT(ring->alpha, 0.9f);
    a->removeAura("sergeant");
    // Removing the aura cuts the tie between entry and ring and gives the ring a fade of its own.
    // From an alpha near 1, steps of 0.1 need about ten, so 12 frames are enough.
    EXPECT_EQ(ring->spare2, AuraEffect::kUntagged);
    EXPECT_FLOAT_EQ(ring->velocity[pr::kFade], -0.1f);
    frames(12);
    EXPECT_EQ(a->getParticleCount(), 0);
}

TEST_F(AuraTest, TimedAurasRunOutAndTheEffectStaysForTheNextOne)
{
    AuraEffect* a = aura();
    add(a, "level_up7", 26, 3.0f);
    add(a, "aura", 24, 1.0f);
    // The extra frame carries the clock past the end of the one-second aura, so the check does not
    // hang on rounding at the boundary.
    frames(framesFor(1.0f) + 1);
    EXPECT_FALSE(a->hasAura("aura"));
    EXPECT_TRUE(a->hasAura("level_up7"));
    frames(framesFor(2.0f));
    EXPECT_EQ(a->getAuraCount(), 0);
    frames(framesFor(3.0f));
    EXPECT_EQ(a->getParticleCount(), 0);
    EXPECT_FALSE(a->isFinished()) << "as constructed it never finishes by itself";
    EXPECT_EQ(a->getParent(), world);
    add(a, "next", 7);
    frame();
    EXPECT_EQ(countOfKind(*a, 7), 1);
}

TEST_F(AuraTest, WithRemoveWhenFinishedItLeavesOnceEmptyOfParticlesAndAuras)
{
    AuraEffect* a = aura();
    a->removeWhenFinished = true;
    add(a, "regen", 7, 0.5f);
    frames(3);
    ASSERT_GT(a->getParticleCount(), 0);
    // The helper returns -1 if the effect is still there after 5 seconds. Otherwise the effect has
    // been deleted, so it is not touched again below.
    const int32_t taken = framesUntilDeleted(a, 5.0f);
    EXPECT_GT(taken, framesFor(0.5f));
    EXPECT_NE(taken, -1) << "it goes once both are gone";
}

// Fading out finishes the effect by its particles alone: the two entries remain but no longer
// emit. This differs from the ordinary end, where the auras have to be gone as well.
TEST_F(AuraTest, FadingOutStopsEmissionAndFinishesWhenTheParticlesAreGone)
{
    AuraEffect* a = aura();
    add(a, "halo", 4);
    add(a, "sparks", 34);
    frames(5);
    a->fadeOut();
    const int32_t count = a->getParticleCount();
    frame();
    EXPECT_LE(a->getParticleCount(), count) << "no aura emits while fading out";
    frames(40);
    EXPECT_TRUE(a->isFinished());
    EXPECT_EQ(a->getAuraCount(), 2) << "its entries remain";
    EXPECT_EQ(a->getParent(), world) << "removeWhenFinished is off";
}

TEST_F(AuraTest, DetachingFromADeletedOwnerTakesTheEffectOutOfTheScene)
{
    auto* owner = new Sprite();
    world->addChild(owner);
    AuraEffect* a = aura();
    a->attachTo(owner, "", false, 0.0f, 0.0f, 0.0f);
    add(a, "regen", 7);
    frames(5);
    world->removeChildAndRelease(owner);
    // Releasing the owner must lead to the effect's own deletion within 3 seconds; -1 would mean
    // that it stayed behind.
    EXPECT_NE(framesUntilDeleted(a, 3.0f), -1);
}

TEST_F(AuraTest, PausingFreezesClockEmissionAndParticles)
{
    AuraEffect* a = aura();
    add(a, "regen", 7);
    frames(5);
    const float clock = a->clock;
    const int32_t count = a->getParticleCount();
    const float y = a->getFirstParticle()->y;
    pauseEffects(true, true);
    frames(30);
    // Exact comparison is meant here: while paused, clock and position may not move at all, not
    // even by a rounding step.
    EXPECT_EQ(a->clock, clock);
    EXPECT_EQ(a->getParticleCount(), count);
    EXPECT_EQ(a->getFirstParticle()->y, y);
    resumeEffects(true, true);
    frame();
    EXPECT_GT(a->clock, clock);
}

// The effect takes the parent's angles with opposite signs. Negated angles cancel a turn only when
// applied in the reverse order, so the rotation order is checked along with them.
TEST_F(AuraTest, TheEffectKeepsItsWorldOrientationWhileItsParentTurns)
{
    auto* owner = new Sprite();
    world->addChild(owner);
    auto* a = new AuraEffect(1.0f);
    owner->addChild(a);
    a->start(0.0f);
    owner->rotate(10.0f, 45.0f, -5.0f);
    frame();
    EXPECT_EQ(a->rotationOrder, 8);
    EXPECT_FLOAT_EQ(a->rotationX, -10.0f);
    EXPECT_FLOAT_EQ(a->rotationY, -45.0f);
    EXPECT_FLOAT_EQ(a->rotationZ, 5.0f);
    // Switching this off stops the updates but does not reset the angles, so the last -45 remains
    // while the parent turns on.
    a->counterRotate = false;
    owner->rotate(0.0f, 10.0f, 0.0f);
    frame();
    EXPECT_FLOAT_EQ(a->rotationY, -45.0f);
}

// Every kind, made by an aura that lasts a second, is gone some seconds after
// at both rates: nothing lives on by itself (one-shots fade once their aura ends).
TEST_F(AuraTest, EveryKindEndsAfterItsAuraEndsAtBothRates)
{
    // Auras are only for show. If they drew from the synced generator, the number of visible
    // particles would shift the synced sequence for the rest of the game.
    const int32_t syncedDraws = srands;
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        for (int32_t kind = 0; kind < AuraEffect::kKindCount; ++kind) {
            AuraEffect* a = aura();
            a->addAura("k", kind, 200, 100, 50, 1.0f, 1.0f, -1.0f, 0.0f);
            frames(framesFor(0.5f));
            // Some kinds show themselves through a child named energy instead of particles, so
            // either one proves that the aura is at work.
            EXPECT_TRUE(a->getParticleCount() > 0 || a->getChildByName("energy") != nullptr) << "kind " << kind;
            frames(framesFor(6.0f));
            EXPECT_EQ(a->getAuraCount(), 0);
            EXPECT_EQ(a->getParticleCount(), 0) << "kind " << kind << " at " << fps;
            EXPECT_EQ(a->getChildByName("energy"), nullptr) << "kind " << kind << " at " << fps;
            for (Particle* p = a->getFirstParticle(); p != nullptr; p = p->next)
                EXPECT_EQ(p->type, kind);
            dropEffect(a);
        }
    }
    EXPECT_EQ(srands, syncedDraws) << "auras draw only from the free generator";
}

TEST_F(AuraTest, DeletingTheEffectTakesItsLiveRingsAndPulsesWithIt)
{
    AuraEffect* a = aura();
    // Kind 36 at a short interval creates the energy child, and kind 4 adds its two one-shot
    // particles, so both sorts are alive when the effect is dropped.
    add(a, "rings", 36, -1.0f, 0.1f, 2.0f);
    add(a, "halo", 4);
    frames(5);
    ASSERT_NE(a->getChildByName("energy"), nullptr);
    dropEffect(a);
    frames(framesFor(3.0f));  // their tweens must not outlive them
}

}  // namespace
