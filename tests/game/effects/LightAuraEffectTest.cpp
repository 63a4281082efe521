/*
 * Tests the LightAuraEffect through its particle list: the beams made at the start, the steady
 * supply of puffs, their change of colour, the fade-out and the fixed orientation. The fixture
 * adds an effect to the world and starts it, with or without beams; a test then steps frames and
 * reads the particles.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/effects/LightAuraEffect.h"
#include "game/effects/ParticleRates.h"
#include "velmar/engine/scene/Sprite.h"
#include "tests/game/effects/EffectTestSupport.h"

namespace {

namespace pr = particle_rate;

int32_t countOfType(const ParticleSystem& system, int32_t type)
{
    int32_t n = 0;
    for (Particle* p = system.getFirstParticle(); p != nullptr; p = p->next)
        n += p->type == type ? 1 : 0;
    return n;
}

class LightAuraTest : public EffectTest {
protected:
    LightAuraEffect* light(bool beams)
    {
        auto* e = new LightAuraEffect(1.0f);
        // Must be set before start(), because the beams are made there.
        e->showBeams = beams;
        world->addChild(e);
        e->start(0.0f);
        return e;
    }
};

TEST_F(LightAuraTest, TheStartBurstIsTenBeamsWhenShown)
{
    LightAuraEffect* with = light(true);
    EXPECT_EQ(countOfType(*with, LightAuraEffect::kBeam), 10);
    for (Particle* p = with->getFirstParticle(); p != nullptr; p = p->next) {
        EXPECT_GE(p->height, 300.0f * 0.75f);
        EXPECT_LE(p->height, 500.0f * 0.75f);
        EXPECT_FLOAT_EQ(p->width, 0.2f * p->height);
        EXPECT_FLOAT_EQ(p->pivotY, -0.45f * p->height);
    }
    LightAuraEffect* without = light(false);
    EXPECT_EQ(without->getParticleCount(), 0);
}

TEST_F(LightAuraTest, PuffsComeEveryTenthOfASecondAtAnyRate)
{
    // At 5 fps a frame lasts 0.2 s and spans two intervals, yet it makes one puff only; missed
    // puffs are not made up.
    const struct {
        int32_t fps, puffsInASecond;
    } cases[] = {{30, 10}, {60, 10}, {5, 5}};  // below 10 fps: one every frame
    for (const auto& c : cases) {
        setFrameRate(c.fps);
        LightAuraEffect* e = light(false);
        frames(c.fps);
        EXPECT_EQ(countOfType(*e, LightAuraEffect::kPuff), c.puffsInASecond) << c.fps;
        world->removeChildAndRelease(e);
        flushReleasedObjects();
    }
}

TEST_F(LightAuraTest, PuffsTintFromColourTwoToColourOne)
{
    LightAuraEffect* e = light(false);
    e->setColor1(109, 255, 240, 1.0f);
    e->setColor2(255, 255, 255, 1.0f);
    // The first puff appears in the third frame. One step is 0.05 x (109 - 255) = -7.3, so red
    // goes from 255 to 247.7 and then to 240.4.
    frames(3);
    Particle* puff = e->getFirstParticle();
    ASSERT_NE(puff, nullptr);
    // Made in colour 2 and stepped once in the frame that made it.
    const float step = 0.05f * (109.0f - 255.0f);
    EXPECT_NEAR(puff->red, 255.0f + step, 1.0f);
    frame();
    EXPECT_NEAR(puff->red, 255.0f + 2.0f * step, 1.5f);
    EXPECT_EQ(puff->green, 255) << "no step where the colours agree";
    // The whole way from 255 to 109 takes 20 steps, so 25 more frames are enough to arrive and to
    // show that the colour does not run past its goal.
    frames(25);
    EXPECT_NEAR(puff->red, 109.0f, std::abs(step) + 1.0f);
    EXPECT_GE(puff->red, 109) << "it stops within a step";
}

TEST_F(LightAuraTest, AfterFadingOutBeamsShrinkAndTheEffectLeavesWithItsLastParticle)
{
    LightAuraEffect* e = light(true);
    frames(10);
    e->fadeOut();
    // Counted after fadeOut() but before the next frame, so a puff made during the fade would
    // raise the number.
    const int32_t puffs = countOfType(*e, LightAuraEffect::kPuff);
    frame();
    EXPECT_LE(countOfType(*e, LightAuraEffect::kPuff), puffs) << "no new puffs";
    for (Particle* p = e->getFirstParticle(); p != nullptr; p = p->next) {
        if (p->type == LightAuraEffect::kBeam) {
            EXPECT_FLOAT_EQ(p->velocity[pr::kFade], -0.1f);
            EXPECT_FLOAT_EQ(p->velocity[pr::kScaleX], -0.1f);
        }
    }
    EXPECT_NE(framesUntilDeleted(e, 3.0f), -1);
}

TEST_F(LightAuraTest, ItKeepsItsWorldOrientationUnderATurningParent)
{
    auto* holder = new Sprite();
    world->addChild(holder);
    LightAuraEffect* e = new LightAuraEffect(1.0f);
    holder->addChild(e);
    e->start(0.0f);
    holder->rotate(0.0f, 30.0f, 0.0f);
    // The correction is made in the frame update, so one frame must pass after the parent turns.
    // The effect then holds -30 against the parent's +30, which leaves its world rotation at 0.
    frame();
    EXPECT_FLOAT_EQ(e->rotationY, -30.0f);
    EXPECT_EQ(e->rotationOrder, 8);
}

}  // namespace
