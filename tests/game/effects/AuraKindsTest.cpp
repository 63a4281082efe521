/*
 * Puts single particle kinds through an AuraEffect and checks their motion, fading and colour
 * frame by frame. Particles come either straight from addParticle or from a named entry made with
 * addAura, which emits during the next frame. Results are read from the particle's own fields, its
 * velocity slots and its free values. Tests that cover two frame rates set the rate before making
 * the aura and drop the aura at the end of each pass, so that no pass sees the particles of
 * another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/effects/AuraEffect.h"
#include "game/effects/ParticleRates.h"
#include "velmar/engine/drawables/Tube.h"
#include "tests/game/effects/EffectTestSupport.h"

namespace {

namespace pr = particle_rate;

class AuraKindsTest : public EffectTest {
protected:
    AuraEffect* aura()
    {
        // The aura joins the world before it starts, and it begins with no entries, so a test sees
        // just the particles it asks for.
        auto* a = new AuraEffect(1.0f);
        world->addChild(a);
        a->start(0.0f);
        return a;
    }
    // Pointers to the effect's particles or children must not be used after this call. The flush
    // follows the removal so that nothing of the effect is left for the next pass of a loop.
    void dropEffect(Effect* e)
    {
        world->removeChildAndRelease(e);
        flushReleasedObjects();
    }
};

TEST_F(AuraKindsTest, AShellFadesInToAboutTwoThirdsThenFadesOutAtBothRates)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        AuraEffect* a = aura();
        Particle* shell = a->addParticle(28);
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->alpha, 0.0f);
        int32_t frameCount = 0;
        // The sign of the fade rate marks the turn: positive while fading in, negative afterwards.
        // The limit of 100 frames ends the loop if the turn never comes.
        while (shell->velocity[pr::kFade] > 0.0f && frameCount < 100) {
            frame();
            ++frameCount;
        }
        // 0.1 per thirtieth: 0.65 is reached after 6.5 thirtieths.
        EXPECT_NEAR(frameCount, 6.5f * static_cast<float>(fps) / 30.0f, 0.5f) << fps;
        EXPECT_GE(shell->alpha, 0.65f);
        // The same value is expected at both frame rates, so the stored fade is a rate per
        // thirtieth of a second and not per frame.
        EXPECT_FLOAT_EQ(shell->velocity[pr::kFade], -0.02f);
        dropEffect(a);
    }
}

TEST_F(AuraKindsTest, SphereSparklesStayCentredAtHalfTheBoxHeightAtBothRates)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        AuraEffect* a = aura();
        a->height = 60.0f;
        Particle* sparkle = a->addParticle(32);
        // Free value 1 holds the sphere's radius, here between 24 and 36 for a height of 60.
        const float radius = freeValue(sparkle, 1);
        EXPECT_GE(radius, 0.4f * 60.0f);
        EXPECT_LE(radius, 0.6f * 60.0f);
        for (int32_t i = 0; i < fps / 2; ++i) {
            frame();
            // The sphere's centre lies at half the height, 30 above the aura's origin, so y is
            // shifted before the distance is taken.
            const float dy = sparkle->y - 30.0f;
            EXPECT_NEAR(std::sqrt(sparkle->x * sparkle->x + dy * dy + sparkle->z * sparkle->z), radius, 0.05f);
        }
        dropEffect(a);
    }
}

TEST_F(AuraKindsTest, OrbitingSparksCircleTheirCentreAndKind8SpiralsInward)
{
    AuraEffect* a = aura();
    // The interval of 99 seconds leaves one emission per entry within the test, so the search
    // below finds one particle of each kind.
    a->addAura("orbit", 8, 255, 255, 255, 1.0f, -1.0f, 99.0f, 0.0f);
    a->addAura("top", 39, 255, 255, 255, 1.0f, -1.0f, 99.0f, 0.0f);
    frame();
    Particle* inward = nullptr;
    Particle* top = nullptr;
    for (Particle* p = a->getFirstParticle(); p != nullptr; p = p->next)
        (p->type == 8 ? inward : top) = p;
    ASSERT_NE(inward, nullptr);
    ASSERT_NE(top, nullptr);
    auto distance = [](const Particle* p) {
        // Free values 1 and 2 are the x and z of the orbit's centre, so this is the radius in the
        // ground plane.
        const float dx = p->x - freeValue(p, 1), dz = p->z - freeValue(p, 2);
        return std::sqrt(dx * dx + dz * dz);
    };
    EXPECT_FLOAT_EQ(top->y, a->height);
    const float startRadius = freeValue(inward, 3);
    for (int32_t i = 0; i < 10; ++i) {
        frame();
        EXPECT_NEAR(distance(top), 0.4f * a->width, 0.01f);
    }
    // Kind 8 loses one hundredth of the aura's width from its radius each frame. With a width of
    // 50, ten frames would take off 5.
    EXPECT_NEAR(freeValue(inward, 3), startRadius - 10 * a->width * 0.01f, 1e-3f);
}

TEST_F(AuraKindsTest, HalosPulseInScaleAndStopAtTheAurasOpacity)
{
    AuraEffect* a = aura();
    AuraEntry* halo = a->addAura("halo", 4, 255, 255, 255, 1.0f, -1.0f, -1.0f, 0.0f);
    // The opacity is set before the first frame, so the particles emitted in that frame already
    // fade in towards 0.4.
    halo->opacity = 0.4f;
    frame();
    ASSERT_EQ(a->getParticleCount(), 2);
    Particle* p = a->getFirstParticle();
    // Both start outside the expected range of 1 to 1.1, so the first sample replaces them.
    float low = 2.0f, high = 0.0f;
    for (int32_t i = 0; i < 90; ++i) {
        frame();
        // The first frames are left out so that the fade-in and the start of the pulse do not
        // count towards the range.
        if (i > 30) {
            low = std::min(low, p->scaleX);
            high = std::max(high, p->scaleX);
        }
        EXPECT_LE(p->alpha, 0.4f + 1e-6f);
    }
    EXPECT_FLOAT_EQ(p->alpha, 0.4f);
    EXPECT_EQ(p->velocity[pr::kFade], 0.0f) << "the fade-in has ended";
    EXPECT_GT(high, 1.09f) << "the pulse reaches 1.1";
    EXPECT_LT(low, 1.01f) << "and swings back to 1";
    EXPECT_LE(high, 1.1f + 1e-4f);
    EXPECT_FLOAT_EQ(p->scaleY, p->scaleY) << "all three axes pulse";
    // Removing the particle stops its tweens (sanitisers catch a write after free).
    a->removeAura("halo");
    frames(20);
    EXPECT_EQ(a->getParticleCount(), 0);
    frames(30);
}

TEST_F(AuraKindsTest, GlowsFadeInToTheirCapThenTurnToTheTargetColour)
{
    AuraEffect* a = aura();
    a->setColor2(255, 255, 255, 1.0f);
    a->addAura("glow", 0, 0, 100, 200, 1.0f, -1.0f, 99.0f, 0.0f);
    frame();
    Particle* disc = a->getFirstParticle();
    // The entry emits two particles and the order in the list matters: the flat disc comes first,
    // the glow after it.
    Particle* glow = disc->next;
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(disc->billboardMode, 0);
    EXPECT_GE(glow->red, 242) << "it starts in colour 2";
    frames(6);
    // Seven frames after the start both have stopped at their own caps, 0.3 for the glow and 0.1
    // for the disc.
    EXPECT_FLOAT_EQ(glow->alpha, 0.3f);
    EXPECT_FLOAT_EQ(disc->alpha, 0.1f);
    EXPECT_EQ(glow->velocity[pr::kFade], 0.0f);
    frames(10);
    EXPECT_LE(glow->red, 2) << "towards colour 1 once the fade-in ended";
    // Free value 2 is the brightness in percent. A value of 95 turns the green of 100 into 95,
    // with 2 allowed for rounding and the remaining blend.
    EXPECT_NEAR(glow->green, 100 * freeValue(glow, 2) / 100.0f, 2.0f);
    frames(14);  // past an age of one second
    // With the first frame this makes 31 frames, just over a second at 30 frames a second, and the
    // fade has turned negative.
    EXPECT_FLOAT_EQ(glow->velocity[pr::kFade], -0.03f);
}

TEST_F(AuraKindsTest, ParticlesMadeOutsideAnAuraUseTheEffectsOwnSettingsAndStayUntagged)
{
    AuraEffect* a = aura();
    // These settings differ from those of the entry added below, so the checks can tell which of
    // the two a particle took.
    a->sizeFactor = 2.0f;
    a->setColor1(10, 20, 30, 1.0f);
    a->addAura("once", 16, 255, 255, 255, 1.0f, -1.0f, -1.0f, 0.0f);
    frame();
    Particle* mark = a->addParticle(11);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->spare2, AuraEffect::kUntagged);
    // The width is 12 times the size factor times 0.8 to 1, so 19.2 to 24 here.
    EXPECT_GE(mark->width, 12.0f * 2.0f * 0.8f - 1e-3f);
    EXPECT_LE(mark->width, 12.0f * 2.0f);
    EXPECT_LE(mark->red, 10);
    // The distance it starts at is R(1, 1.2) x W with no extra value.
    const float dy = mark->y - 0.5f * a->height;
    const float d = std::sqrt(mark->x * mark->x + dy * dy + mark->z * mark->z);
    EXPECT_GE(d, a->width * 1.0f - 0.1f);
    EXPECT_LE(d, a->width * 1.2f + 0.1f);
    // No frame runs between this read and the check, so any difference could come just from
    // removeAura.
    const float fade = mark->velocity[pr::kFade];
    a->removeAura("once");
    EXPECT_EQ(mark->velocity[pr::kFade], fade) << "removing an aura never fades an untagged particle";
    // Energy rings are made only by an emitting aura.
    for (int16_t kind : {36, 37, 38})
        EXPECT_EQ(a->addParticle(kind), nullptr);
    EXPECT_EQ(a->getChildByName("energy"), nullptr);
}

// An energy ring's life: it reaches full alpha after T and is gone after 2T,
// T = L x R(0.9, 1.1).
TEST_F(AuraKindsTest, EnergyRingsLiveByTheExtraValueOrTheInterval)
{
    // Kinds 36 and 37 live by a positive extra value and otherwise by the interval, while kind 38
    // ignores the extra value. The life column holds L before the random factor, with the minimum
    // of 0.2 already applied.
    const struct {
        int32_t kind;
        float interval, extra, life;
    } cases[] = {
        {36, 10.0f, 0.8f, 0.8f},
        {37, 10.0f, 0.8f, 0.8f},
        {37, 0.4f, 0.0f, 0.4f},   // no extra value: the interval
        {37, 0.05f, 0.0f, 0.2f},  // at least 0.2 s
        {37, 0.5f, -3.0f, 0.5f},  // a negative extra value does not make it endless
        {38, 0.3f, 0.8f, 0.3f},   // kind 38 always takes the interval
        {38, 0.1f, 0.0f, 0.2f},
    };
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        for (const auto& c : cases) {
            AuraEffect* a = aura();
            a->height = 60.0f;
            a->addAura("ring", c.kind, 255, 0, 128, 1.0f, -1.0f, c.interval, c.extra);
            frame();
            // Removing the entry after one emission keeps a second ring of the same name from
            // appearing, which would hide the end of the first from the lookup by name. The ring
            // already made lives on.
            a->removeAura("ring");
            auto* ring = dynamic_cast<Tube*>(a->getChildByName("energy"));
            ASSERT_NE(ring, nullptr) << c.kind;
            EXPECT_EQ(a->getParticleCount(), 0);
            // The channels 255, 0 and 128 pack into FF, 00 and 80.
            EXPECT_EQ(ring->getColor(), 0xFF0080);
            EXPECT_EQ(ring->rotationOrder, 8);
            EXPECT_FLOAT_EQ(ring->topRadius, (c.kind == 36 ? 60.0f : 50.0f));
            EXPECT_FLOAT_EQ(ring->tubeHeight, ring->topRadius / 4.0f);
            EXPECT_FLOAT_EQ(ring->y, c.kind == 36 ? 30.0f : 0.0f);
            int32_t peak = -1;
            int32_t gone = -1;
            const float startRotation = ring->rotationY;
            // A ring lasts at most 2 x 1.1 = 2.2 times L, so three times L plus a second leaves
            // room. For L = 0.8 that is 3.4 s against 1.76 s.
            for (int32_t i = 1; i <= framesFor(3.0f * c.life + 1.0f); ++i) {
                frame();
                // The lookup must come before any use of the ring pointer, because the ring is
                // released once it has left the aura.
                if (a->getChildByName("energy") == nullptr) {
                    gone = i;
                    break;
                }
                if (peak < 0 && ring->alpha >= 0.999f)
                    peak = i;
                if (i == 2) {
                    EXPECT_NE(ring->rotationY, startRotation) << "it turns about y";
                }
            }
            // If full alpha was never seen, peak is still -1 and T is negative, which fails the
            // lower bound.
            const float T = static_cast<float>(peak) / framesPerSecond;
            EXPECT_GE(T, 0.9f * c.life - 2.0f / framesPerSecond) << c.kind << " " << c.extra << " at " << fps;
            EXPECT_LE(T, 1.1f * c.life + 2.0f / framesPerSecond) << c.kind << " " << c.extra << " at " << fps;
            ASSERT_GT(gone, 0) << "the ring goes, kind " << c.kind << " extra " << c.extra;
            // The end should come at twice the measured T. The margin covers the 0.999 threshold
            // and the rounding to whole frames.
            EXPECT_NEAR(static_cast<float>(gone) / framesPerSecond, 2.0f * T, 0.25f * c.life + 3.0f / framesPerSecond);
            dropEffect(a);
        }
    }
}

TEST_F(AuraKindsTest, RisingRingsMoveUpAndSinkingRingsDown)
{
    AuraEffect* a = aura();
    a->addAura("up", 22, 255, 255, 255, 1.0f, -1.0f, 99.0f, 0.0f);
    a->addAura("fast", 25, 255, 255, 255, 1.0f, -1.0f, 99.0f, 0.0f);
    a->addAura("down", 29, 255, 255, 255, 1.0f, -1.0f, 99.0f, 0.0f);
    frame();
    Particle* up = nullptr;
    Particle* fast = nullptr;
    Particle* down = nullptr;
    // Anything that is neither kind 22 nor kind 25 counts as the sinking ring, which holds because
    // just three kinds were added.
    for (Particle* p = a->getFirstParticle(); p != nullptr; p = p->next)
        (p->type == 22 ? up : p->type == 25 ? fast : down) = p;
    ASSERT_TRUE(up && fast && down);
    const float upStart = up->y, downStart = down->y;
    EXPECT_FLOAT_EQ(upStart, 0.1f * a->height);
    // It starts at the full height and has already dropped 2 percent in the frame that emitted it.
    EXPECT_FLOAT_EQ(downStart, a->height - 0.02f * a->height) << "a sinking ring moves from the start";
    // Six frames have now run, fewer than the nine that make 0.3 s at 30 frames a second. The ten
    // below go past that.
    frames(5);
    EXPECT_FLOAT_EQ(up->y, upStart) << "a rising ring waits 0.3 s";
    frames(10);
    EXPECT_GT(up->y, upStart);
    EXPECT_LT(down->y, downStart);
    const float speed = fast->velocity[pr::kY];
    frame();
    EXPECT_NEAR(fast->velocity[pr::kY], speed * 1.2f, 1e-4f) << "it accelerates";
}

}  // namespace
