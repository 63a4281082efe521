/*
 * Builds massive explosions in a test world, sets their public options between construction and
 * start(), then inspects the particles by type. What start() emits can be read at once, while
 * column puffs, trailing smoke and fading need frames to be stepped first. The effects share the
 * global layer2D, which decides whether a screen flash can be added, so the fixture puts it back
 * after each test. An effect may delete itself once it has finished, so its pointer is good only
 * while it is known to be running.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/effects/ExplosionParticles.h"
#include "game/effects/MassiveExplosionEffect.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/scene/Fill.h"
#include "tests/game/effects/ExplosionTestSupport.h"

using namespace explosion;

namespace {

// Guards the global layer2D, which the flash test changes. The pointer is saved after the base
// SetUp has run and restored before the base TearDown, so the base class finds the value it left
// there.
class MassiveExplosionEffectTest : public ExplosionTest {
protected:
    void SetUp() override
    {
        ExplosionTest::SetUp();
        savedLayer2D = layer2D;
    }
    void TearDown() override
    {
        layer2D = savedLayer2D;
        ExplosionTest::TearDown();
    }
    Layer2D* savedLayer2D = nullptr;
};

// Hears an effect's finished event.
struct FinishWatch : Object {
    bool finished = false;
    void onFinished(Event*) { finished = true; }
};

// One set of options with the particle counts expected from it. Ground dust has no column because
// it is 10 in each row, whatever the flags say.
struct DetonationCase {
    bool columnMode, showFireballs, showRing;
    int32_t fireballCount;
    int32_t discs, fireballs, rings;
};

TEST_F(MassiveExplosionEffectTest, DetonationHoldsItsParticlesByFlags)
{
    // Column mode adds two ground discs, so the second row totals 2 + 10 + 10 + 1 = 23 particles.
    // The fourth row shows that fireballCount is obeyed: 0 + 10 + 3 + 0 = 13.
    const DetonationCase cases[] = {
        {false, true, true, 10, 0, 10, 1},
        {true, true, true, 10, 2, 10, 1},
        {false, false, true, 10, 0, 0, 1},
        {false, true, false, 3, 0, 3, 0},
        {true, false, false, 10, 2, 0, 0},
    };
    for (const DetonationCase& c : cases) {
        // The options must be set before start(), since the detonation reads them when it emits
        // its particles.
        auto* e = addToWorld(new MassiveExplosionEffect(1.0f, 0));
        e->screenFlash = false;
        e->columnMode = c.columnMode;
        e->showFireballs = c.showFireballs;
        e->showRing = c.showRing;
        e->fireballCount = c.fireballCount;
        EXPECT_EQ(e->getParticleCount(), 0) << "the constructor emits nothing";
        e->start(0.0f);
        // Names the failing row by its flags and count: column, fireballs and ring with 10
        // fireballs reads "11110".
        const std::string label = std::to_string(c.columnMode) + std::to_string(c.showFireballs) +
                                  std::to_string(c.showRing) + std::to_string(c.fireballCount);
        auto counts = countsByType(e);
        EXPECT_EQ(counts[MassiveExplosionEffect::kGroundDisc], c.discs) << label;
        EXPECT_EQ(counts[MassiveExplosionEffect::kGroundDust], 10) << label;
        EXPECT_EQ(counts[MassiveExplosionEffect::kFireball], c.fireballs) << label;
        EXPECT_EQ(counts[MassiveExplosionEffect::kFlashRing], c.rings) << label;
        // The total also proves that no other type, such as smoke or column puffs, is present
        // straight after start().
        EXPECT_EQ(e->getParticleCount(), c.discs + 10 + c.fireballs + c.rings) << label;
        EXPECT_TRUE(e->firePhase) << label;
        world->removeChildAndRelease(e);
    }
}

TEST_F(MassiveExplosionEffectTest, FireballsAndTheRingAreMadeAtOneAndAHalfTimesTheSize)
{
    auto* e = addToWorld(new MassiveExplosionEffect(1.3f, 1));
    e->screenFlash = false;
    e->columnMode = true;
    e->start(0.0f);
    // Compared without tolerance on purpose: scaling by 1.5 and dividing back could leave a
    // rounding error that later particles would inherit.
    EXPECT_EQ(e->sizeFactor, 1.3f) << "restored exactly after the detonation";
    // The width is 70 x 1.3 x 1.5 = 136.5. The ring below follows the same rule with 100 x 1.3 x
    // 1.5 = 195, while the disc takes the plain factor, 200 x 1.3 = 260.
    forEachOfType(e, MassiveExplosionEffect::kFireball, [](Particle* p) {
        EXPECT_NEAR(p->width, 136.5f, 1e-3f);
        EXPECT_EQ(p->frame, 2);
    });
    forEachOfType(e, MassiveExplosionEffect::kFlashRing, [](Particle* p) { EXPECT_NEAR(p->width, 195.0f, 1e-3f); });
    forEachOfType(e, MassiveExplosionEffect::kGroundDisc, [](Particle* p) { EXPECT_NEAR(p->width, 260.0f, 1e-3f); });
    forEachOfType(e, MassiveExplosionEffect::kGroundDust, [](Particle* p) {
        EXPECT_GE(p->width, 55.0f * 1.3f - 1e-3f);
        EXPECT_LE(p->width, 75.0f * 1.3f + 1e-3f);
        EXPECT_EQ(p->frame, 1) << "variant 1 takes the second dust frame";
    });
    // Column puffs are not part of the detonation; they need an update before there are any to
    // measure.
    frame();
    forEachOfType(e, MassiveExplosionEffect::kColumnPuff, [](Particle* p) {
        EXPECT_LE(p->width, 70.0f * 1.3f + 1e-3f);
        EXPECT_EQ(p->frame, 1);
    });
}

TEST_F(MassiveExplosionEffectTest, ScreenFlashCoversTheScreenLayerAndIsGoneAfterTwoSeconds)
{
    layer2D = screen;
    auto* e = addToWorld(new MassiveExplosionEffect(1.0f, 0));
    e->flashAlpha = 0.6f;
    // Counted first because the screen layer may already have children; the flash is then expected
    // as the last one.
    const int32_t before = screen->getNumChildren();
    e->start(0.0f);
    ASSERT_EQ(screen->getNumChildren(), before + 1);
    auto* flash = dynamic_cast<Fill*>(screen->getChildAt(screen->getNumChildren() - 1));
    ASSERT_NE(flash, nullptr);
    EXPECT_FLOAT_EQ(flash->alpha, 0.6f);
    EXPECT_FLOAT_EQ(flash->width, MassiveExplosionEffect::kFlashWidth);
    EXPECT_FLOAT_EQ(flash->height, MassiveExplosionEffect::kFlashHeight);
    frame();
    EXPECT_FLOAT_EQ(flash->alpha, 0.6f) << "held for 0.05 s";
    // About one second in, the flash must be partly faded: the hold is over but the removal is not
    // yet due.
    frames(framesFor(1.0f));
    EXPECT_GT(flash->alpha, 0.0f);
    EXPECT_LT(flash->alpha, 0.6f);
    // The steps add up to a little over 2.1 s, past the removal at 2.05 s. The flash pointer must
    // not be read from here on.
    frames(framesFor(1.1f));
    EXPECT_EQ(screen->getNumChildren(), before) << "removed 2.05 s after the detonation";

    // Without a screen layer, or with the flash off, nothing is added.
    layer2D = nullptr;
    addToWorld(new MassiveExplosionEffect(1.0f, 0))->start(0.0f);
    layer2D = screen;
    auto* quiet = addToWorld(new MassiveExplosionEffect(1.0f, 0));
    quiet->screenFlash = false;
    quiet->start(0.0f);
    EXPECT_EQ(screen->getNumChildren(), before);
}

TEST_F(MassiveExplosionEffectTest, WithoutFireballsTheFirePhaseEndsAtTheFirstUpdate)
{
    auto* e = addToWorld(new MassiveExplosionEffect(1.0f, 0));
    e->screenFlash = false;
    e->showFireballs = false;
    e->start(0.0f);
    // The phase starts as true even with no fireballs; it is the first update that finds none and
    // ends it.
    EXPECT_TRUE(e->firePhase);
    frame();
    EXPECT_FALSE(e->firePhase);
}

TEST_F(MassiveExplosionEffectTest, FireballsTrailSmokeAndTheFirePhaseEndsWhenTheyAreGone)
{
    auto* e = addToWorld(new MassiveExplosionEffect(1.0f, 0));
    e->screenFlash = false;
    e->start(0.0f);
    int32_t most = 0;
    // The clock limit keeps the loop from running forever if the fire phase should fail to end.
    while (e->firePhase && e->clock < 3.0f) {
        frame();
        // The peak is kept because smoke particles come and go, so the count at the end would say
        // little.
        most = std::max(most, countOfType(e, MassiveExplosionEffect::kSmoke));
        EXPECT_LE(countOfType(e, MassiveExplosionEffect::kFireball), 10) << "a fireball goes on as one copy";
    }
    EXPECT_FALSE(e->firePhase);
    EXPECT_LT(e->clock, 1.5f);
    EXPECT_GT(most, 10);
    EXPECT_EQ(countOfType(e, MassiveExplosionEffect::kFireball), 0);
    // The fade rate is negative, so smoke loses alpha at 0.02 to 0.1 per unit of the rate, with a
    // small allowance for rounding.
    forEachOfType(e, MassiveExplosionEffect::kSmoke, [](Particle* p) {
        EXPECT_LE(p->velocity[kFade], -0.02f + 1e-6f);
        EXPECT_GE(p->velocity[kFade], -0.1f - 1e-6f);
    });
}

TEST_F(MassiveExplosionEffectTest, SmokeColumnRisesForSixSecondsOnlyWithSmoke)
{
    for (bool smoke : {true, false}) {
        auto* e = addToWorld(new MassiveExplosionEffect(1.0f, 0));
        e->screenFlash = false;
        e->showSmoke = smoke;
        e->start(0.0f);
        // Lives for one pass of the loop only, so an effect that outlives the pass must let go of
        // it first.
        FinishWatch watch;
        e->addEventListener(Effect::kFinishedEvent, FunctorWrapper(&watch, &FinishWatch::onFinished));
        int32_t columns = 0;
        while (e->clock < 6.5f) {
            frame();
            // Checked straight after the frame, because the loop condition and the count below
            // would otherwise read a deleted effect.
            if (watch.finished)
                break;  // deleted with the frame
            columns = std::max(columns, countOfType(e, MassiveExplosionEffect::kColumnPuff));
        }
        EXPECT_EQ(watch.finished, !smoke) << "without smoke it is over well before six seconds";
        if (smoke) {
            EXPECT_GT(columns, 100);
            EXPECT_EQ(e->getParent(), world) << "the column is still there after six seconds";
            const int32_t count = countOfType(e, MassiveExplosionEffect::kColumnPuff);
            frame();
            // At most, not equal: old puffs may die in this frame, but no new one may be added.
            EXPECT_LE(countOfType(e, MassiveExplosionEffect::kColumnPuff), count) << "no new puffs after six seconds";
            // The effect is still alive in this branch and holds a pointer to the local watch, so
            // the listener goes before the effect is released.
            e->removeEventListener(Effect::kFinishedEvent, FunctorWrapper(&watch, &FinishWatch::onFinished));
            world->removeChildAndRelease(e);
        } else {
            EXPECT_EQ(columns, 0);
        }
    }
}

TEST_F(MassiveExplosionEffectTest, LateDustLiesFartherOutAndIsFainter)
{
    struct Case {
        float clock;
        float radius;
        float targetAlpha;
    };
    // With a size factor of 2 the radius grows by 90 per second: 60 + 90 x 1 = 150 and 60 + 90 x 4
    // = 420. The alpha does not follow a straight line, which would be down to -0.4 at four
    // seconds.
    const Case cases[] = {{0.0f, 60.0f, 0.8f}, {1.0f, 150.0f, 0.5f}, {4.0f, 420.0f, 0.2f}};
    auto* e = addToWorld(new MassiveExplosionEffect(2.0f, 0));
    for (const Case& c : cases) {
        // The clock is set by hand and start() is left out, so the age of the explosion is the
        // only thing that varies.
        e->clock = c.clock;
        Particle* p = e->addParticle(MassiveExplosionEffect::kGroundDust);
        EXPECT_NEAR(std::hypot(p->x, p->z), c.radius, 1e-2f) << c.clock;
        // Free value 1 holds the alpha the dust fades in to. The particle itself starts at 0 with
        // a positive fade rate.
        EXPECT_NEAR(freeValue(p, 1), c.targetAlpha, 1e-5f) << c.clock;
        EXPECT_EQ(p->alpha, 0.0f);
        EXPECT_GT(p->velocity[kFade], 0.0f);
    }
}

TEST_F(MassiveExplosionEffectTest, ColourStepFollowsFireAndSmokeColours)
{
    auto* e = addToWorld(new MassiveExplosionEffect(1.0f, 0));
    // Recovers the random fraction from red and demands the same one for green and blue, so the
    // step points straight from colour 1 to colour 3. Their reds must differ, or this divides by
    // zero.
    const auto checkStep = [e](const char* when) {
        const float f = e->colorStep[0] / (e->color3.red - e->color1.red);
        EXPECT_GE(f, 0.1f) << when;
        EXPECT_LE(f, 0.16f) << when;
        EXPECT_NEAR(e->colorStep[1], (e->color3.green - e->color1.green) * f, 1e-3f) << when;
        EXPECT_NEAR(e->colorStep[2], (e->color3.blue - e->color1.blue) * f, 1e-3f) << when;
    };
    checkStep("constructed");
    EXPECT_FLOAT_EQ(e->color2.red, 255.0f);
    EXPECT_FLOAT_EQ(e->color3.green, 51.0f);
    // Changing the colour must also renew the step, and it has to happen before start() for the
    // fireballs to pick it up.
    e->setColor3(0, 0, 255, 1.0f);
    checkStep("colour 3 set");
    // Fireballs made now carry a share of the new step and head for blue.
    e->screenFlash = false;
    e->start(0.0f);
    // Free value 3 is a fireball's blue step, so dividing by the effect's blue step gives its
    // share, between one half and the whole.
    forEachOfType(e, MassiveExplosionEffect::kFireball, [e](Particle* p) {
        const float share = freeValue(p, 3) / e->colorStep[2];
        EXPECT_GE(share, 0.5f - 1e-4f);
        EXPECT_LE(share, 1.0f + 1e-4f);
    });
}

}  // namespace
