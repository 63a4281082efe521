/*
 * Fires single turret shots through createTurretAttackEffect and compares what they draw with
 * expected text lines. The factory's drawing calls go to a log in the test world, which turns each
 * call into a line, while larger effects are looked up as objects in the terrain. Both are
 * checked, because a turret type may use either or both. Tests that go through many cases build a
 * new world for each, so effects of one shot do not show up in the next, and several also check
 * that a shot draws nothing from the synchronised random generator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "game/blocks/Block.h"
#include "game/effects/EnergyExplosionEffect.h"
#include "game/effects/SnowExplosionEffect.h"
#include "game/effects/SparkExplosionEffect.h"
#include "game/effects/TurretAttackEffects.h"
#include "game/effects/VoidExplosionEffect.h"
#include "game/items/GameWeapon.h"
#include "tests/game/effects/EffectFactoryTestSupport.h"
#include "tests/game/effects/EffectTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// The muzzle, and a target four blocks along +x: the impact point lies 20
// units short of it.
constexpr Vec3 kO{100.0f, 80.0f, 100.0f};
constexpr Vec3 kT{300.0f, 80.0f, 100.0f};
// The target's x of 300 less 20 units along the line of fire.
constexpr Vec3 kP{280.0f, 80.0f, 100.0f};
constexpr float kAoe = 200.0f;

class TurretAttackEffectsTest : public EffectFactoryTest {
protected:
    void SetUp() override
    {
        EffectFactoryTest::SetUp();
        // The fixture owns the weapon and lends the factory a raw pointer; it is given up in
        // TearDown before the base class takes the world down.
        weapon = std::make_unique<GameWeapon>();
        weapon->aoe = kAoe;
        weapon->range = 250.0f;
    }
    void TearDown() override
    {
        weapon.reset();
        EffectFactoryTest::TearDown();
    }

    // One shot of a turret of the type: a bare block of that type id stands
    // in for the turret, as only its type and terrain are read.
    Lines shoot(int32_t type, int32_t strike = 0, const Vec3& to = kT)
    {
        Block block(fx->terrain, type);
        // Clears the calls of an earlier shot, but not the effects already placed in the terrain;
        // a test that looks at those needs a new world.
        fx->log.calls.clear();
        createTurretAttackEffect(weapon.get(), &block, strike, kO.x, kO.y, kO.z, to.x, to.y, to.z);
        return fx->log.lines();
    }

    std::unique_ptr<GameWeapon> weapon;
};

TEST_F(TurretAttackEffectsTest, EachTypeShowsItsRowOfTheTable)
{
    struct Case {
        int32_t type;
        Lines lines;
        Lines effects;
    };
    // The smoke that opens the rows of types 62, 63 and 67; their rows differ only in the flash
    // and the pixels added after it.
    const Lines mortarSmoke = {"many 2 x4 51,51,51 50 spread 20", "many 2 x10 51,51,51 25 spread 35"};
    auto launch = [&](const std::string& flash, const std::string& pixels) {
        Lines l = mortarSmoke;
        l.push_back(flash);
        l.push_back(pixels);
        return l;
    };
    // Goes into the plasma row twice, as the same three glows are drawn before each of the two
    // pixel bursts.
    const Lines plasmaGlow = {"P 16 109,255,240 48", "P 16 136,255,255 40", "P 16 255,255,255 32"};
    Lines plasma = {"fading 109,255,240 30 for 1"};
    plasma.insert(plasma.end(), plasmaGlow.begin(), plasmaGlow.end());
    plasma.push_back("pixels x16 136,255,255 speed 0.3 spread 2 size 3");
    plasma.insert(plasma.end(), plasmaGlow.begin(), plasmaGlow.end());
    plasma.push_back("pixels x12 136,255,255 speed 0.4 spread 2 size 3");
    // 25 streak pixels, the first eight of them each with a puff of smoke.
    for (int i = 0; i < 25; ++i) {
        plasma.push_back("pixel");
        // Indices 0 to 7 give eight puffs, each logged right after its own pixel, so the row ends
        // up with 9 + 25 + 8 + 2 = 44 lines.
        if (i <= 7)
            plasma.push_back("P 4 221,255,255 *");
    }
    plasma.push_back("P 24 204,255,255 130");
    plasma.push_back("P 24 204,255,255 160");

    // Lines are compared in order, so a row also fixes the sequence of the drawing calls. Types
    // 61, 64 and 1 must draw nothing, and type 69 is the one row that also leaves an effect in the
    // terrain.
    const Case cases[] = {
        {57,
         {"P 4 221,215,196 40", "burst 255,153,0 45", "tracer 80..100 5", "fading 255,204,51 12 for 0.3",
          "spray 0 x4 -1,-1,-1 14 v -1,-1,-1..1,1,1 spread 5 alpha 1", "pixels x5 255,204,51 speed 0.4 spread 2 size 3",
          "pixel"},
         {}},
        {58,
         {"burst 255,153,0 55", "P 4 255,170,0 30", "many 2 x10 60,55,49 35 spread 25",
          "line 4 60,55,49 20 step 12 start 0 jitter 4 v 0,0,0 alpha 1",
          "pixels x8 255,204,51 speed 0.3 spread 10 size 3",
          "spray 11 x3 255,136,0 8 v -0.5,-0.5,-0.5..0.5,0.5,0.5 spread 20 alpha 1",
          "spray 0 x10 -1,-1,-1 36 v -3,-3,-3..3,3,3 spread 20 alpha 1",
          "pixels x15 255,204,51 speed 0.6 spread 10 size 3"},
         {}},
        {59,
         {"P 19 102,255,0 40", "P 19 237,255,0 30", "beam 102,255,0 25 alpha 0.8 life 0",
          "beam 237,255,0 18 alpha 0.8 life 0", "P 19 102,255,0 40", "P 19 237,255,0 30",
          "pixels x1 136,255,0 speed 0.3 spread 5 size 3", "P 24 153,255,0 130", "P 24 153,255,0 130"},
         {}},
        {60, plasma, {}},
        {62, launch("many 0 x5 -1,-1,-1 20 spread 10", "pixels x15 255,204,51 speed 0.4 spread 10 size 3"), {}},
        {63, launch("many 0 x5 -1,-1,-1 20 spread 10", "pixels x15 255,204,51 speed 0.5 spread 10 size 3"), {}},
        {67, launch("many 1 x5 -1,-1,-1 40 spread 10", "pixels x15 255,204,51 speed 0.5 spread 10 size 3"), {}},
        {69, {"dashed 0,0,0 24 alpha 1 life 1", "line 10 0,0,0 15 step 20 start 0 jitter 0 v 0,0,0 alpha 1"},
         {"VoidExplosionEffect"}},
        {104, {"many 2 x4 68,187,17 45 spread 15", "many 4 x10 158,234,45 30 spread 35"}, {}},
        {61, {}, {}},
        {64, {}, {}},
        {1, {}, {}},
    };
    for (const Case& c : cases) {
        fx = std::make_unique<EffectFactoryWorld>();
        // Taken after the new world is built, so that only the shot itself lies between the two
        // readings.
        const auto before = EffectFactoryWorld::syncedState();
        Lines got = shoot(c.type);
        // A "*" stands for a free size at the end of a line.
        for (size_t i = 0; i < got.size() && i < c.lines.size(); ++i)
            if (c.lines[i].ends_with(" *") && got[i].starts_with(c.lines[i].substr(0, c.lines[i].size() - 1)))
                got[i] = c.lines[i];
        // Lines that matched a pattern were replaced by the pattern above, so whole lists can be
        // compared and a failure prints both in full. A differing number of lines still fails.
        EXPECT_EQ(got, c.lines) << "type " << c.type;
        EXPECT_EQ(fx->effectsInTerrain(), c.effects) << "type " << c.type;
        EffectFactoryWorld::expectNoSynchronisedDraws(before);
    }
}

TEST_F(TurretAttackEffectsTest, TheBarracksGunsShowWhatTheMachineGunShows)
{
    const Lines tail = {"burst 255,153,0 45", "tracer 80..100 5", "pixels x1 255,204,51 speed 0.4 spread 2 size 3",
                        "pixel"};
    for (int32_t type : {56, 3}) {
        // The shot may or may not begin with a smoke puff. Removing that first line when it is
        // there lets both outcomes be compared with the same tail.
        Lines got = shoot(type);
        // The smoke puff is a free chance of one frame time in 0.1 s.
        if (!got.empty() && got.front() == "P 4 221,215,196 35")
            got.erase(got.begin());
        EXPECT_EQ(got, tail) << type;
    }
}

TEST_F(TurretAttackEffectsTest, TheImpactLiesTwentyUnitsShortAndAShotAtTheMuzzleGoesUp)
{
    shoot(59);
    // Guards the fixed indices below: a shorter log must stop the test before it is read out of
    // range.
    ASSERT_EQ(fx->log.calls.size(), 9u);
    expectAt(fx->log.calls[0].at, kO, "muzzle glow");
    expectAt(fx->log.calls[2].to, kP, "beam end");
    expectAt(fx->log.calls[4].at, kP, "impact glow");

    // With target and muzzle at the same point there is no direction to normalise, so straight up
    // is used. Twenty units short of the target along it is y = 80 - 20 = 60.
    shoot(59, 0, kO);
    ASSERT_EQ(fx->log.calls.size(), 9u);
    expectAt(fx->log.calls[4].at, Vec3{kO.x, kO.y - 20.0f, kO.z}, "straight up: the impact is below the muzzle");
}

TEST_F(TurretAttackEffectsTest, TheOrbitalStrikeGrowsWithItsNumber)
{
    struct Case {
        int32_t strike;
        // Counts beams of widths 60, 80 and 100 together; more of these widths appear as the
        // strike number rises.
        int cyanBeams;
        float size;
        bool flares;
        bool rings;
    };
    // The size is 0.4 times the strike number up to the fourth, 1.6; strike 6 shows that later
    // ones stay there. Flares begin with the second strike and rings with the third.
    const Case cases[] = {
        {1, 1, 0.4f, false, false}, {2, 2, 0.8f, true, false}, {3, 2, 1.2f, true, true},
        {4, 3, 1.6f, true, true},   {6, 3, 1.6f, true, true},
    };
    for (const Case& c : cases) {
        // A new world for each strike leaves a single blast to be found in the terrain.
        fx = std::make_unique<EffectFactoryWorld>();
        const auto before = EffectFactoryWorld::syncedState();
        const Lines lines = shoot(68, c.strike);
        // The count compares whole lines, so each width has to be searched for on its own and the
        // three results are added.
        const auto cyan = std::count(lines.begin(), lines.end(), std::string("beam 109,255,240 ") +
                                                                     "60 alpha 1 life 0.4") +
                          std::count(lines.begin(), lines.end(), std::string("beam 109,255,240 80 alpha 1 life 0.4")) +
                          std::count(lines.begin(), lines.end(), std::string("beam 109,255,240 100 alpha 1 life 0.4"));
        EXPECT_EQ(cyan, c.cyanBeams) << "strike " << c.strike;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("beam 255,255,255 10 alpha 1 life 0.4")), 1);
        // Matches the start of the line alone, because the rest of it is not fixed here.
        const bool rain = std::any_of(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.starts_with("line 10 109,255,240 8"); });
        EXPECT_EQ(rain, c.strike > 2) << "strike " << c.strike;
        auto* blast = fx->only<EnergyExplosionEffect>();
        ASSERT_NE(blast, nullptr);
        EXPECT_FLOAT_EQ(blast->sizeFactor, c.size) << "strike " << c.strike;
        EXPECT_EQ(blast->showFlares, c.flares) << "strike " << c.strike;
        EXPECT_EQ(blast->showRings, c.rings) << "strike " << c.strike;
        EXPECT_FALSE(blast->onGround);
        EXPECT_EQ(blast->soundName, "explosion_plasma.wav");
        expectAt(Vec3{blast->x, blast->y, blast->z}, kP, "the blast");
        EffectFactoryWorld::expectNoSynchronisedDraws(before);
    }

    // The start of the attack: one beam to the sky from the muzzle and ten pixels.
    fx = std::make_unique<EffectFactoryWorld>();
    // Strike 0 is the charge before the first blow and draws a different set from the numbered
    // strikes.
    const Lines start = shoot(68, 0);
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.front(), "beam 109,255,240 30 alpha 0.4 life 2");
    // Whole lines are compared, so bursts logged as "pixels x..." are not counted.
    EXPECT_EQ(std::count(start.begin(), start.end(), std::string("pixel")), 10);
    EXPECT_EQ(start.back(), "P 24 153,255,255 130");
    // The beam keeps the muzzle's x and z and ends at a height of 8000, so it stands upright.
    expectAt(fx->log.calls.front().to, Vec3{kO.x, 8000.0f, kO.z}, "the sky");
}

TEST_F(TurretAttackEffectsTest, TheFreezeGunLeavesSnowAndColdSparksScaledByItsArea)
{
    const auto before = EffectFactoryWorld::syncedState();
    const Lines lines = shoot(65);
    // The lines are picked by index below, so their number has to be right first.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "dashed 255,255,255 16 alpha 1 life 0.4");
    // The speed is left open; count and colour are what this line fixes.
    EXPECT_TRUE(lines[5].starts_with("pixels x10 109,255,240 speed ")) << lines[5];
    auto* snow = fx->only<SnowExplosionEffect>();
    auto* sparks = fx->only<SparkExplosionEffect>();
    ASSERT_TRUE(snow && sparks);
    EXPECT_FALSE(snow->showPuffs);
    // Both sizes are checked as ranges for the fixture's area of 200, as they may vary from shot
    // to shot.
    EXPECT_GE(snow->sizeFactor, 1.0f);
    EXPECT_LE(snow->sizeFactor, 1.2f);
    EXPECT_GE(sparks->sizeFactor, 0.7f);
    EXPECT_LE(sparks->sizeFactor, 0.9f);
    // This blast is reduced to its remaining parts: no sparks of its own and no rings.
    EXPECT_EQ(sparks->sparkCount, 0);
    EXPECT_FALSE(sparks->showRings);
    // The sparks stand another 20 units back along the line of fire, at x = 260.
    expectAt(Vec3{sparks->x, sparks->y, sparks->z}, Vec3{kP.x - 20.0f, kP.y, kP.z}, "sparks short of the impact");
    EffectFactoryWorld::expectNoSynchronisedDraws(before);
}

TEST_F(TurretAttackEffectsTest, TheHowitzerRaisesDustFromTheGroundUnderItsImpact)
{
    // Eight lines are the full row of type 58, so without ground the dust is missing but the rest
    // is still drawn.
    EXPECT_TRUE(shoot(58).size() == 8u && fx->effectsInTerrain().empty()) << "no ground, no dust";
    // Four blocks span 200 units, so a block is 50 wide. The impact at x = 280 and z = 100 falls
    // into column 5, 2, and the ground is put at the bottom of it, well below the height of 80.
    handbuilt::put(*fx->terrain, handbuilt::kGround, 5, 0, 2);
    shoot(58);
    EXPECT_EQ(fx->effectsInTerrain(), Lines{"DirtExplosionEffect"});
}

TEST_F(TurretAttackEffectsTest, ABlockWithoutATerrainShowsNothing)
{
    // Calls the factory directly, since shoot() gives its block a terrain. Type 58 draws eight
    // lines otherwise, so the silence here comes from the missing terrain and not from the type.
    Block detached(nullptr, 58);
    createTurretAttackEffect(weapon.get(), &detached, 0, kO.x, kO.y, kO.z, kT.x, kT.y, kT.z);
    EXPECT_TRUE(fx->log.calls.empty());
    EXPECT_TRUE(fx->effectsInTerrain().empty());
}

} // namespace
