/*
 * Runs the fire, dirt and massive explosions frame by frame in a test world and checks their
 * particles, colours, clocks and lifetimes. A test makes an effect, sets its flags, adds it to the
 * world and calls start, which emits the burst; flags set later would miss it. The first tests
 * count and measure that burst and follow the fire phase to its end. The last ones run a shared
 * table of makers through finishing, early emptying and pausing. Most timings are checked at both
 * 30 and 60 frames a second, because results must depend on seconds and not on frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/effects/DirtExplosionEffect.h"
#include "game/effects/ExplosionEffect.h"
#include "game/effects/ExplosionParticles.h"
#include "game/effects/MassiveExplosionEffect.h"
#include "velmar/engine/math/Random.h"
#include "tests/game/effects/ExplosionTestSupport.h"

using namespace explosion;

namespace {

// Counts the fire-phase ends and the fire left at each.
class CountingExplosion : public ExplosionEffect {
public:
    using ExplosionEffect::ExplosionEffect;
    // Takes its readings before calling the base, because the base turns the remaining fire into
    // smoke and the count would then be 0.
    void endFirePhase() override
    {
        ++fireEnds;
        endedAt = clock;
        fireLeft = 0;
        for (const Particle* p = getFirstParticle(); p != nullptr; p = p->next)
            fireLeft += p->type == kFire ? 1 : 0;
        ExplosionEffect::endFirePhase();
    }
    int32_t fireEnds = 0;
    // Below zero means the phase has not ended yet.
    float endedAt = -1.0f;
    // Starts at -1 because 0 is a real result: trail fire ends its phase with none left.
    int32_t fireLeft = -1;
};

class ExplosionEffectTest : public ExplosionTest {};

// Three flags to set before start, then the number of shadows and sparks they should give.
struct BurstCase {
    bool onGround;
    bool showShadow;
    bool showSparks;
    int32_t shadows;
    int32_t sparks;
};

TEST_F(ExplosionEffectTest, StartBurstHoldsItsParticlesByFlags)
{
    // A shadow needs both onGround and showShadow, while sparks follow their own flag alone.
    const BurstCase cases[] = {
        {true, true, true, 2, 20},
        {true, false, true, 0, 20},
        {false, true, true, 0, 20},  // a burst in the air casts no shadow
        {true, true, false, 2, 0},
    };
    for (const BurstCase& c : cases) {
        auto* e = addToWorld(new ExplosionEffect(0, 1.0f));
        e->onGround = c.onGround;
        e->showShadow = c.showShadow;
        e->showSparks = c.showSparks;
        EXPECT_EQ(e->getParticleCount(), 0) << "the constructor emits nothing";
        e->start(0.0f);
        const std::string label = std::to_string(c.onGround) + std::to_string(c.showShadow) + std::to_string(c.showSparks);
        auto counts = countsByType(e);
        EXPECT_EQ(counts[ExplosionEffect::kGroundShadow], c.shadows) << label;
        EXPECT_EQ(counts[ExplosionEffect::kSpark], c.sparks) << label;
        EXPECT_EQ(counts[ExplosionEffect::kBigGlow], 1) << label;
        EXPECT_EQ(counts[ExplosionEffect::kFire], 10) << label;
        EXPECT_EQ(counts[ExplosionEffect::kDebris], 10) << label;
        EXPECT_EQ(counts[ExplosionEffect::kShockRing], 1) << label;
        EXPECT_EQ(counts[ExplosionEffect::kGlowPuff], 1) << label;
        // The fixed part is 1 big glow, 10 fire, 10 debris, 1 ring and 1 puff, which makes 23.
        // With shadows and sparks the full burst holds 45.
        EXPECT_EQ(e->getParticleCount(), 23 + c.shadows + c.sparks) << label;
        EXPECT_EQ(e->fireCount, 10) << label;
        EXPECT_TRUE(e->firePhase) << label;
        // A second start of the running burst adds nothing.
        e->start(0.0f);
        // The same total as before shows that start is ignored while the burst is running.
        EXPECT_EQ(e->getParticleCount(), 23 + c.shadows + c.sparks) << label;
        world->removeChildAndRelease(e);
    }
}

TEST_F(ExplosionEffectTest, FirePhaseEndsOnceWhenTheFireFallsBelowTheBurnScale)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        auto* e = addToWorld(new CountingExplosion(0, 1.0f));
        e->start(0.0f);
        // Asserted, since the checks below read values that are recorded when the phase ends.
        ASSERT_GT(framesUntil([e] { return !e->firePhase; }, 2.0f), 0) << fps;
        EXPECT_EQ(e->fireEnds, 1) << fps;
        // The same window holds at both rates, so the end depends on elapsed time and not on the
        // number of frames.
        EXPECT_GE(e->endedAt, 0.45f) << fps;
        EXPECT_LE(e->endedAt, 0.75f) << fps;
        EXPECT_GT(e->fireLeft, 0) << "kind 0 fire ends below 0.4, before it dies at 0.25";
        // The fire was still there when the count above was taken; the base method has changed its
        // type since.
        EXPECT_EQ(countOfType(e, ExplosionEffect::kFire), 0) << "the fire turned to smoke";
        // From now on every particle fades.
        for (const Particle* p = e->getFirstParticle(); p != nullptr; p = p->next)
            EXPECT_LT(p->velocity[kFade], 0.0f) << fps << " type " << p->type;
        // Another second of frames, to show that the end of the phase is not run again.
        frames(framesFor(1.0f));
        EXPECT_EQ(e->fireEnds, 1) << fps;
        world->removeChildAndRelease(e);
    }
}

TEST_F(ExplosionEffectTest, TrailFireStaysFaintAndEndsOnlyWhenNoneIsLeft)
{
    auto* e = addToWorld(new CountingExplosion(1, 1.0f));
    e->start(0.0f);
    // Kind 1 fire is 40 wide at size 1, where kind 0 is 50.
    forEachOfType(e, ExplosionEffect::kFire, [](Particle* p) { EXPECT_FLOAT_EQ(p->width, 40.0f); });
    int32_t smokeSeen = 0;
    // The clock limit keeps a phase that does not end from hanging the test; the check after the
    // loop then fails instead.
    while (e->firePhase && e->clock < 3.0f) {
        frame();
        forEachOfType(e, ExplosionEffect::kFire, [](Particle* p) { EXPECT_FLOAT_EQ(p->alpha, 0.01f); });
        forEachOfType(e, ExplosionEffect::kSmoke, [&smokeSeen](Particle* p) {
            EXPECT_LE(p->alpha, 0.8f);
            // Counts sightings, not particles: a puff alive for ten frames adds ten. It just has
            // to be above zero, so that the smoke check is known to have run.
            ++smokeSeen;
        });
    }
    EXPECT_FALSE(e->firePhase);
    EXPECT_EQ(e->fireEnds, 1);
    EXPECT_EQ(e->fireLeft, 0) << "trail fire never drops below 0.05: it ends when it has died";
    EXPECT_GT(smokeSeen, 0);
    // The effect removes itself here, so it is neither released by the test nor touched again.
    EXPECT_GT(framesUntilDeleted(e, 5.0f), 0);
}

// Whether any particle of the types moves (or sits) downward.
bool anyDownward(ExplosionEffect* e)
{
    bool down = false;
    for (const Particle* p = e->getFirstParticle(); p != nullptr; p = p->next) {
        // A glow puff is judged by where it sits relative to the effect; fire, debris and sparks
        // are judged by the direction they move in.
        if (p->type == ExplosionEffect::kGlowPuff)
            down = down || p->y < 0.0f;
        if (p->type == ExplosionEffect::kFire || p->type == ExplosionEffect::kDebris ||
            p->type == ExplosionEffect::kSpark)
            down = down || p->velocity[kVelocityY] < 0.0f;
    }
    return down;
}

TEST_F(ExplosionEffectTest, OnTheGroundEverythingGoesUpInTheAirBothWays)
{
    for (bool onGround : {true, false}) {
        auto* e = addToWorld(new ExplosionEffect(0, 1.0f));
        e->onGround = onGround;
        e->start(0.0f);
        // The burst holds a single glow puff, too few to tell where puffs may appear, so eight
        // more are added. The 40 moving particles are 10 fire, 10 debris and 20 sparks.
        for (int32_t i = 0; i < 8; ++i)
            e->addParticle(ExplosionEffect::kGlowPuff);
        // 40 moving particles: all upward in the air would be a one in 2^40 draw.
        EXPECT_EQ(anyDownward(e), !onGround) << onGround;
        forEachOfType(e, ExplosionEffect::kBigGlow, [onGround](Particle* p) {
            EXPECT_EQ(p->billboardMode, onGround ? 0 : 2);
            EXPECT_FLOAT_EQ(p->alpha, onGround ? 0.7f : 0.2f);
            EXPECT_FLOAT_EQ(p->rotationX, 90.0f);
        });
        world->removeChildAndRelease(e);
    }
}

TEST_F(ExplosionEffectTest, SizesAndFireVelocitiesFollowSizeFactorKindAndScale)
{
    struct Case {
        int32_t kind;
        float size;
        Vec3 velocityScale;
        float fireWidth;
        float speedFactor;
    };
    // Fire width is 50 times the size for kind 0 and 40 times for kind 1, so size 2 gives 100 and
    // 80. Speed doubles with size 2 for kind 0, but kind 1 reaches just 1.5. The last row takes
    // out the vertical part of the velocity.
    const Case cases[] = {
        {0, 1.0f, {1.0f, 1.0f, 1.0f}, 50.0f, 1.0f},
        {0, 2.0f, {1.0f, 1.0f, 1.0f}, 100.0f, 2.0f},
        {1, 2.0f, {1.0f, 1.0f, 1.0f}, 80.0f, 1.5f},
        {0, 1.0f, {1.0f, 0.0f, 1.0f}, 50.0f, 1.0f},
    };
    for (const Case& c : cases) {
        auto* e = addToWorld(new ExplosionEffect(c.kind, c.size));
        // Has to be set before start, where the fire gets its velocities.
        e->fireVelocityScale = c.velocityScale;
        e->start(0.0f);
        const float s = c.size;
        // Position in the list: the fire at 0 is the upright one, the other nine form the fan.
        int32_t n = 0;
        forEachOfType(e, ExplosionEffect::kFire, [&](Particle* p) {
            EXPECT_FLOAT_EQ(p->width, c.fireWidth);
            EXPECT_FLOAT_EQ(p->height, c.fireWidth);
            const float vx = p->velocity[kVelocityX], vy = p->velocity[kVelocityY], vz = p->velocity[kVelocityZ];
            // With the vertical scale at 0 the speed bounds below no longer hold, so this case
            // checks just that nothing moves up or down.
            if (c.velocityScale.y == 0.0f) {
                EXPECT_EQ(vy, 0.0f);
            } else if (n == 0) {
                // The first fire goes up, tilted only in x.
                EXPECT_EQ(vz, 0.0f);
                // The small margin allows for float rounding. For kind 0 at size 2 the range is 26
                // to 32.
                EXPECT_GE(vy, 13.0f * c.speedFactor - 1e-3f);
                EXPECT_LE(vy, 16.0f * c.speedFactor + 1e-3f);
            } else {
                // The others fan out round the circle at 14 to 20 per thirtieth, tilted out of the vertical.
                const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
                EXPECT_GE(speed, 14.0f * c.speedFactor * 0.999f) << n;
                EXPECT_LE(speed, 20.0f * c.speedFactor * 1.001f) << n;
                EXPECT_GT(vy, 0.0f) << n;
                // A horizontal share above 0.6 of the speed means a tilt of more than about 37
                // degrees from the vertical.
                EXPECT_GT(std::hypot(vx, vz), 0.6f * speed) << n;
            }
            ++n;
        });
        // Shows that the checks above really ran, ten times; with no fire in the list they would
        // pass unseen.
        EXPECT_EQ(n, 10);
        forEachOfType(e, ExplosionEffect::kGroundShadow, [s, e](Particle* p) {
            EXPECT_FLOAT_EQ(p->width, 200.0f * s);
            EXPECT_FLOAT_EQ(p->y, 2.0f * s - e->y);
        });
        forEachOfType(e, ExplosionEffect::kShockRing, [s](Particle* p) { EXPECT_FLOAT_EQ(p->width, 100.0f * s); });
        forEachOfType(e, ExplosionEffect::kBigGlow, [s](Particle* p) {
            EXPECT_GE(p->width, 500.0f * s);
            EXPECT_LE(p->width, 520.0f * s);
        });
        world->removeChildAndRelease(e);
    }
}

TEST_F(ExplosionEffectTest, GroundShadowSitsAtTheGroundWhateverTheEffectsHeight)
{
    auto* e = addToWorld(new ExplosionEffect(0, 1.5f));
    e->setPosition(100.0f, 40.0f, 100.0f);
    e->start(0.0f);
    // Asserted so that the height check below cannot pass on an empty list.
    ASSERT_EQ(countOfType(e, ExplosionEffect::kGroundShadow), 2);
    // Particle positions are relative to the effect. The shadow belongs at 2 x 1.5 = 3, so with
    // the effect at height 40 its own y is -37.
    forEachOfType(e, ExplosionEffect::kGroundShadow, [](Particle* p) { EXPECT_FLOAT_EQ(p->y, 3.0f - 40.0f); });
}

TEST_F(ExplosionEffectTest, FlashesAreAChancePerFrameSoTwiceTheRateMakesAboutTwiceAsMany)
{
    // A fixed sequence: the bounds below hold for almost every draw, and a
    // suite must not fail on the rare one that falls outside them.
    freeRandomGenerator.seed(20261227);
    int32_t flashes[2] = {0, 0};
    for (int32_t r = 0; r < 2; ++r) {
        setFrameRate(r == 0 ? 30 : 60);
        for (int32_t i = 0; i < 30; ++i) {
            auto* e = addToWorld(new ExplosionEffect(0, 1.0f));
            e->start(0.0f);
            // Runs just past 0.3 seconds of the effect's clock, about twice as many frames at 60
            // as at 30.
            while (e->clock < 0.31f)
                frame();
            // Flashes live for well over a second, so all of them are still here.
            flashes[r] += countOfType(e, ExplosionEffect::kFlash);
            world->removeChildAndRelease(e);
        }
    }
    // About 0.65 x 9 per explosion at 30 and 0.65 x 18 at 60.
    EXPECT_GT(flashes[0], 30 * 4);
    // The expected total is about 5.85 x 30 = 176, between the bounds of 120 and 240.
    EXPECT_LT(flashes[0], 30 * 8);
    const float ratio = static_cast<float>(flashes[1]) / static_cast<float>(flashes[0]);
    // The expected ratio is 2; the room on both sides is for chance.
    EXPECT_GT(ratio, 1.6f);
    EXPECT_LT(ratio, 2.5f);
}

TEST_F(ExplosionEffectTest, ColourStepIsOneFactorOfTheColourGapRecomputedOnEverySet)
{
    auto* e = addToWorld(new ExplosionEffect(0, 1.0f));
    // Works the factor out from red and then demands the same one for green and blue. Red must
    // differ between the two colours, since its gap is the divisor. A gap of -155 with a factor of
    // 0.1 gives a step of -15.5.
    const auto checkStep = [e](const char* when) {
        const float gap[3] = {e->color2.red - e->color1.red, e->color2.green - e->color1.green,
                              e->color2.blue - e->color1.blue};
        const float f = e->colorStep[0] / gap[0];
        EXPECT_GE(f, 0.1f) << when;
        EXPECT_LE(f, 0.16f) << when;
        EXPECT_NEAR(e->colorStep[1], gap[1] * f, 1e-3f) << when;
        EXPECT_NEAR(e->colorStep[2], gap[2] * f, 1e-3f) << when;
    };
    checkStep("constructed");
    e->setColor2(0, 100, 255, 1.0f);
    checkStep("colour 2 set");
    // The hex form is another way in and must bring the step up to date as well.
    e->setColor1Hex(0x40FF10, 1.0f);
    checkStep("colour 1 set through its hex form");
    EXPECT_FLOAT_EQ(e->color1.green, 255.0f);
}

TEST_F(ExplosionEffectTest, ColoursStepTowardTheirTargetAndStopShortOfIt)
{
    struct Case {
        uint8_t channel;
        float target;
        float amount;
        uint8_t expected;
    };
    // A step is taken when the target is at least one full step away. From 10 by 7.5 gives 17.5,
    // stored as 18; from 5 a step of 9 would pass 0, so the value stays.
    const Case cases[] = {
        {200, 51.0f, -20.0f, 180},  // far: moves
        {60, 51.0f, -20.0f, 60},    // nearer than one step: stays
        {71, 51.0f, -20.0f, 51},    // exactly one step away: lands on it
        {10, 250.0f, 7.5f, 18},     // rounded, not truncated
        {5, 0.0f, -9.0f, 5},
        {100, 100.0f, 0.0f, 100},   // a zero step changes nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepChannel(c.channel, c.target, c.amount), c.expected)
            << int(c.channel) << " to " << c.target << " by " << c.amount;

    // A whole explosion: the smoke never passes the smoke colour.
    auto* e = addToWorld(new ExplosionEffect(0, 1.0f));
    e->setColor2(60, 60, 60, 1.0f);
    e->start(0.0f);
    // The fire phase of this kind is over by 0.75 seconds, so at 0.9 there is smoke to look at.
    frames(framesFor(0.9f));
    int32_t smoke = 0;
    forEachOfType(e, ExplosionEffect::kSmoke, [&smoke](Particle* p) {
        // Red is checked for falling past 60 and blue for rising past it, with one unit of room
        // for rounding to whole channel values.
        EXPECT_GE(p->red, 60 - 1);
        EXPECT_LE(p->blue, 60 + 1);
        ++smoke;
    });
    EXPECT_GT(smoke, 0);
}

TEST_F(ExplosionEffectTest, DampingsFollowTheFrameRate)
{
    // Goes back to 60 at the end, so a table that is filled once and not refreshed on a rate
    // change is caught.
    for (int32_t fps : {60, 30, 60}) {
        setFrameRate(fps);
        const float* d = frameDamping();
        // The factor is meant per thirtieth of a second: 0.9 at 30 frames, and its square root,
        // about 0.949, at 60, so two short frames damp as much as one long one.
        EXPECT_FLOAT_EQ(d[kDamp090], std::pow(0.9f, 30.0f / static_cast<float>(fps))) << fps;
        // Squared to avoid a root in the expected value: 0.75 x 0.75 = 0.5625 at 30, and 0.75
        // itself at 60.
        EXPECT_FLOAT_EQ(d[kDamp075] * d[kDamp075], fps == 30 ? 0.5625f : 0.75f) << fps;
        EXPECT_FLOAT_EQ(d[kGrow102], std::pow(1.02f, 30.0f / static_cast<float>(fps))) << fps;
    }
}

// ---- dirt explosions -------------------------------------------------------------------------

struct DirtCase {
    bool groundBurst, showRing, showClouds, showDebris, showColumns;
    int32_t puffs, clouds, debris, rings;
};

TEST_F(ExplosionEffectTest, DirtBurstHoldsItsParticlesByFlags)
{
    // Puffs start from 18, with 6 more for a ground burst and 4 more for columns, so both give 28.
    // Debris is 25, or 35 with columns, and stays 0 when showDebris is off.
    const DirtCase cases[] = {
        {false, true, true, true, false, 18, 10, 25, 1},
        {true, true, true, true, false, 24, 10, 25, 1},
        {false, false, false, false, false, 18, 0, 0, 0},  // every flag off still puffs
        {true, false, false, false, false, 24, 0, 0, 0},
        {false, true, true, true, true, 22, 10, 35, 1},
        {true, true, true, false, true, 28, 10, 0, 1},  // columns without debris add no debris
    };
    for (const DirtCase& c : cases) {
        auto* e = addToWorld(new DirtExplosionEffect(1.0f));
        e->groundBurst = c.groundBurst;
        e->showRing = c.showRing;
        e->showClouds = c.showClouds;
        e->showDebris = c.showDebris;
        e->showColumns = c.showColumns;
        e->start(0.0f);
        const std::string label = std::to_string(c.groundBurst) + std::to_string(c.showRing) +
                                  std::to_string(c.showClouds) + std::to_string(c.showDebris) +
                                  std::to_string(c.showColumns);
        auto counts = countsByType(e);
        EXPECT_EQ(counts[DirtExplosionEffect::kPuff], c.puffs) << label;
        EXPECT_EQ(counts[DirtExplosionEffect::kCloud], c.clouds) << label;
        EXPECT_EQ(counts[DirtExplosionEffect::kDebris], c.debris) << label;
        EXPECT_EQ(counts[DirtExplosionEffect::kRing], c.rings) << label;
        // 74 is the burst with all flags on: 28 puffs, 10 clouds, 35 debris and 1 ring. No row
        // here reaches it.
        EXPECT_LE(e->getParticleCount(), 74) << label;
        EXPECT_TRUE(e->armed) << label;
        world->removeChildAndRelease(e);
    }
}

TEST_F(ExplosionEffectTest, DirtSkirtsAndColumnsAreShapedUpright)
{
    auto* e = addToWorld(new DirtExplosionEffect(2.0f));
    e->showColumns = true;
    // Leaves out the debris; the four column puffs tested below do not depend on it.
    e->showDebris = false;
    e->start(0.0f);
    std::vector<Particle*> puffs;
    forEachOfType(e, DirtExplosionEffect::kPuff, [&puffs](Particle* p) { puffs.push_back(p); });
    // 18 basic puffs and 4 columns. The loops below index up to 21, so a wrong count has to stop
    // the test here.
    ASSERT_EQ(puffs.size(), 22u);
    // The first four puffs in the list are the skirts, turned to about 0, 90, 180 and 270 degrees
    // with up to 20 degrees of scatter.
    for (int32_t i = 0; i < 4; ++i) {
        const Particle* skirt = puffs[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(skirt->width, 80.0f) << i;
        EXPECT_FLOAT_EQ(skirt->pivotY, -0.35f * 80.0f) << i;
        EXPECT_EQ(skirt->billboardMode, 0) << i;
        EXPECT_FLOAT_EQ(skirt->rotationX, 88.0f) << i;
        EXPECT_NEAR(skirt->rotationY, 90.0f * static_cast<float>(i), 20.0f) << i;
    }
    // The columns are the last four puffs in the list, after the 18 basic ones.
    for (size_t i = 18; i < 22; ++i) {
        const Particle* column = puffs[i];
        EXPECT_GE(column->width, 100.0f);
        EXPECT_LE(column->width, 140.0f);
        EXPECT_GE(column->height / column->width, 1.5f - 1e-4f);
        EXPECT_LE(column->height / column->width, 2.5f + 1e-4f);
        // The pivot follows the drawn height, not the width: a column 200 high has it at -80.
        EXPECT_FLOAT_EQ(column->pivotY, -0.4f * column->height);
        EXPECT_FLOAT_EQ(column->rotationX, 0.0f);
    }
}

TEST_F(ExplosionEffectTest, DirtColourOneSetsColourTwoUnlessItIsSetAfterwards)
{
    auto* plain = addToWorld(new DirtExplosionEffect(1.0f));
    EXPECT_FLOAT_EQ(plain->color1.red, 73.0f);
    EXPECT_FLOAT_EQ(plain->color2.green, 51.0f);
    // The hex value is 200, 160, 100. Setting colour 1 alone carries over to colour 2, as the next
    // checks show.
    plain->setColor1Hex(0xC8A064, 1.0f);
    EXPECT_FLOAT_EQ(plain->color2.red, 200.0f);
    EXPECT_FLOAT_EQ(plain->color2.blue, 100.0f);
    // Fractions are cut off, not rounded: 100.7 becomes 100 and 200.9 becomes 200.
    plain->setColor1Floats(100.7f, 150.2f, 200.9f, 1.0f);
    EXPECT_FLOAT_EQ(plain->color2.red, 100.0f);
    EXPECT_FLOAT_EQ(plain->color2.blue, 200.0f);
    plain->start(0.0f);

    auto* lit = addToWorld(new DirtExplosionEffect(1.0f));
    lit->setColor1(100, 150, 200, 1.0f);
    // The order matters: colour 2 is set last, so it counts as set apart even though its hue is
    // that of colour 1.
    lit->setColor2(100, 150, 200, 0.0f);  // same hue, another brightness
    // Reads back how much the brightness argument scaled the colour, so the cloud bounds below
    // need no fixed number for it.
    const float f2 = lit->color2.blue / 200.0f;
    lit->start(0.0f);

    // Clouds of the dirt's own colour are darker (0.6 to 0.9); set apart, 0.9 to 1.
    forEachOfType(plain, DirtExplosionEffect::kCloud, [](Particle* p) {
        // Colour 2 of the plain burst has blue 200, so its clouds lie between 119 and 181 with one
        // unit of room for rounding.
        EXPECT_GE(p->blue, 200 * 0.6f - 1.0f);
        EXPECT_LE(p->blue, 200 * 0.9f + 1.0f);
    });
    forEachOfType(lit, DirtExplosionEffect::kCloud, [f2](Particle* p) {
        EXPECT_GE(p->blue, 200 * f2 * 0.9f - 1.0f);
        EXPECT_LE(p->blue, 200 * f2 + 1.0f);
    });
}

TEST_F(ExplosionEffectTest, DirtCloudsHideForHalfASecondFadeInAndFadeFromOneSixtyFive)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        auto* e = addToWorld(new DirtExplosionEffect(1.0f));
        e->showDebris = false;
        e->start(0.0f);
        float age = 0.0f;
        bool sawShown = false;
        // Ends at age 2 or when the clouds are gone, so it cannot run on. The age is taken from
        // the clouds themselves, not from a frame count.
        while (age < 2.0f && countOfType(e, DirtExplosionEffect::kCloud) > 0) {
            frame();
            forEachOfType(e, DirtExplosionEffect::kCloud, [&](Particle* p) {
                age = p->age;
                // Ages from 0.45 to 0.6 are left unchecked, because the clouds appear on a
                // different frame at each rate.
                if (p->age < 0.45f) {
                    EXPECT_EQ(p->alpha, 0.0f) << fps << " at " << p->age;
                } else if (p->age > 0.6f && p->age < 1.65f) {
                    EXPECT_GT(p->alpha, 0.0f) << fps << " at " << p->age;
                    EXPECT_FLOAT_EQ(p->velocity[kFade], 0.05f) << fps << " at " << p->age;
                    sawShown = true;
                } else if (p->age >= 1.65f) {
                    EXPECT_FLOAT_EQ(p->velocity[kFade], -0.05f) << fps << " at " << p->age;
                }
            });
        }
        // Without this the test would also pass if the clouds died before they were ever shown.
        EXPECT_TRUE(sawShown) << fps;
        world->removeChildAndRelease(e);
    }
}

// ---- all three ---------------------------------------------------------------------------------

struct Maker {
    const char* name;
    // Returns a new effect with its flags set but not yet started; the test adds it to the world
    // and starts it.
    std::function<Effect*(float size)> make;
    // It lasts longer than the first and is gone before the second.
    float minSeconds;
    float maxSeconds;
};

// The table shared by the tests below, so a new kind of explosion is covered by all of them once
// it has a row. The minimum of 1.65 for dirt is the age at which its clouds begin to fade.
std::vector<Maker> explosionMakers()
{
    return {
        {"explosion", [](float s) { return new ExplosionEffect(0, s); }, 0.6f, 5.0f},
        {"air trail explosion",
         [](float s) {
             auto* e = new ExplosionEffect(1, s);
             e->onGround = false;
             return e;
         },
         0.6f, 5.0f},
        {"dirt", [](float s) { return new DirtExplosionEffect(s); }, 1.65f, 4.0f},
        {"ground dirt with columns",
         [](float s) {
             auto* e = new DirtExplosionEffect(s);
             e->groundBurst = true;
             e->showColumns = true;
             return e;
         },
         1.65f, 4.0f},
        {"massive", [](float s) { return new MassiveExplosionEffect(s, 0); }, 6.0f, 16.0f},
        {"massive column", [](float s) {
             auto* e = new MassiveExplosionEffect(s, 1);
             e->columnMode = true;
             return e;
         },
         6.0f, 16.0f},
    };
}

TEST_F(ExplosionEffectTest, EveryExplosionFinishesAndLeavesTheWorldWithoutSyncedDraws)
{
    for (const Maker& m : explosionMakers()) {
        // Size 0 is included because an explosion with no extent must still come to an end.
        for (float size : {0.0f, 0.5f, 1.0f, 3.0f}) {
            for (int32_t fps : {30, 60}) {
                setFrameRate(fps);
                // Read before the effect is made, so draws in its constructor would count too.
                const int32_t drawsBefore = srands;
                Effect* e = m.make(size);
                world->addChild(e);
                e->start(0.0f);
                // From here on the effect may be deleted, so the messages use the maker's name and
                // not the effect.
                const int32_t took = framesUntilDeleted(e, m.maxSeconds);
                EXPECT_GT(took, 0) << m.name << " size " << size << " at " << fps;
                EXPECT_GT(took, framesFor(m.minSeconds)) << m.name << " size " << size << " at " << fps;
                EXPECT_EQ(srands, drawsBefore) << m.name;
                EXPECT_EQ(world->getNumChildren(), 0) << m.name;
                // Whatever stayed is taken away before the next case.
                while (world->getNumChildren() > 0)
                    world->removeChildAndRelease(world->getChildAt(0));
                // Clears out what was released before the next case starts.
                flushReleasedObjects();
            }
        }
    }
}

TEST_F(ExplosionEffectTest, AnExplosionEmptiedBeforeItsFireBurntOutStillFinishes)
{
    // Fire taken away before it burns out leaves nothing to end the fire
    // phase by; once nothing more is emitted the explosion must not wait for ever.
    for (const Maker& m : explosionMakers()) {
        // The switch matters for the massive explosions; the others run the same case twice.
        for (bool smoke : {true, false}) {
            Effect* e = m.make(1.0f);
            if (auto* massive = dynamic_cast<MassiveExplosionEffect*>(e))
                massive->showSmoke = smoke;
            world->addChild(e);
            e->start(0.0f);
            // Keeps emptying the effect for 6.5 seconds. The loop stops as soon as the world is
            // empty, because the effect is gone by then and must not be touched.
            for (int32_t i = framesFor(6.5f); i > 0 && world->getNumChildren() > 0; --i) {
                e->removeAllParticles();
                frame();
            }
            // The explosion may have left during the loop already, which makes 0 a valid answer;
            // only -1 means that it stayed.
            const int32_t took = framesUntil([this] { return world->getNumChildren() == 0; }, 1.0f);
            EXPECT_NE(took, -1) << m.name << (smoke ? "" : " without smoke");
            while (world->getNumChildren() > 0)
                world->removeChildAndRelease(world->getChildAt(0));
            flushReleasedObjects();
        }
    }
}

// The effect clock of the explosions that keep one; 0 for the dirt.
float clockOf(Effect* e)
{
    if (auto* ex = dynamic_cast<ExplosionEffect*>(e))
        return ex->clock;
    if (auto* mx = dynamic_cast<MassiveExplosionEffect*>(e))
        return mx->clock;
    // For dirt the clock comparison in the pause test is therefore 0 against 0, and the particle's
    // age and position carry the check.
    return 0.0f;
}

TEST_F(ExplosionEffectTest, PausingTheWorldGroupFreezesEveryExplosionAndItsClock)
{
    for (const Maker& m : explosionMakers()) {
        Effect* e = m.make(1.0f);
        world->addChild(e);
        e->start(0.0f);
        // A few frames first, so that the values noted down are not just those of the start.
        frames(5);
        const int32_t count = e->getParticleCount();
        const Particle* first = e->getFirstParticle();
        ASSERT_NE(first, nullptr) << m.name;
        const float x = first->x, y = first->y, age = first->age, alpha = first->alpha;
        const float clock = clockOf(e);
        pauseEffects(true, true);
        frames(framesFor(2.0f));
        EXPECT_EQ(e->getParent(), world) << m.name;
        EXPECT_EQ(e->getParticleCount(), count) << m.name;
        EXPECT_EQ(e->getFirstParticle(), first) << m.name;
        // Compared exactly, without a tolerance: a paused particle must not be updated at all.
        EXPECT_EQ(first->x, x) << m.name;
        EXPECT_EQ(first->y, y) << m.name;
        EXPECT_EQ(first->age, age) << m.name;
        EXPECT_EQ(first->alpha, alpha) << m.name;
        EXPECT_EQ(clockOf(e), clock) << m.name;
        resumeEffects(true, true);
        frame();
        // One frame after two paused seconds must add one frame of age; adding the paused time
        // would be off by 2.
        EXPECT_NEAR(first->age, age + frameSeconds, 1e-5f) << m.name << ": no jump after the pause";
        world->removeChildAndRelease(e);
        flushReleasedObjects();
    }
}

}  // namespace
