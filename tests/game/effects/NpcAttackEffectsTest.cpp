/*
 * Fires createNpcAttackEffect for NPCs placed by hand and checks the result through two records: a
 * log of emitter calls as text lines, and the effect objects added to the terrain. The large table
 * fixes the calls for an NPC type and weapon; later tests pick calls out of that log by index to
 * check positions, speeds and alphas, so a reordered row shifts their indices too. Replacing fx
 * gives an empty log and terrain, and NPCs must be made after that because they are built on its
 * terrain. Shots are partly random, so many checks are ranges.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "game/characters/TerrainNPC.h"
#include "game/effects/LightningEffect.h"
#include "game/effects/MassiveExplosionEffect.h"
#include "game/effects/NpcAttackEffects.h"
#include "game/effects/ParticleRates.h"
#include "game/effects/ShockwaveExplosionEffect.h"
#include "game/effects/SparkExplosionEffect.h"
#include "game/items/GameWeapon.h"
#include "tests/game/effects/EffectFactoryTestSupport.h"
#include "tests/game/effects/EmitterLineMatch.h"
#include "tests/game/effects/EffectTestSupport.h"
#include "velmar/engine/scene/Camera.h"

namespace {

using emitter_lines::Lines;
using emitter_lines::sameLines;

// The launch point, and an aim point four blocks along +x: the effect target
// lies 37.5 units short of it.
constexpr Vec3 kM{100.0f, 80.0f, 100.0f};
// The aim is 200 units away, which makes a block 50 units and the shortfall 0.75 x 50 = 37.5, so
// the target's x is 300 - 37.5 = 262.5.
constexpr Vec3 kA{300.0f, 80.0f, 100.0f};
constexpr Vec3 kT{262.5f, 80.0f, 100.0f};
// Both weapons get this area, and several expected sizes below are fractions of it.
constexpr float kAoe = 150.0f;

// Segment quads of a bolt effect: two crossed pairs per segment of each bolt built.
int boltSegments(const Effect* bolt)
{
    int segments = 0;
    // Walks the effect's linked particle list and skips other types, so glows or sparks in the
    // same effect do not disturb the count.
    for (const Particle* p = bolt->getFirstParticle(); p; p = p->next)
        segments += p->type == LightningEffect::kSegmentParticle ? 1 : 0;
    return segments;
}

// Supplies NPCs with known weapon values and a short way to fire. The world itself, fx, belongs to
// the base fixture and is replaced by tests that need a clean log.
class NpcAttackEffectsTest : public EffectFactoryTest {
protected:
    // An NPC of the type standing at (100, 47.5, 100), its own weapon with an
    // area of 150 and, for bots, a second one.
    TerrainNPC* npc(int32_t type)
    {
        auto* n = new TerrainNPC(fx->terrain, type);
        n->setPosition(100.0f, 47.5f, 100.0f);
        // Some types may already come with a weapon. It is kept, and only the numbers the
        // expectations rest on are overwritten.
        if (!n->weapon)
            n->weapon = new GameWeapon();
        n->weapon->aoe = kAoe;
        n->weapon->recoilDistance = 15.0f;
        // Filled in for all types, so a test can pass secondWeapon without checking for null.
        if (!n->secondWeapon)
            n->secondWeapon = new GameWeapon();
        n->secondWeapon->aoe = kAoe;
        return n;
    }

    // Passes the weapon and NPC on as they are, null included, with the standard launch and aim
    // points unless a test gives others.
    void shoot(GameWeapon* weapon, TerrainNPC* who, const Vec3& from = kM, const Vec3& at = kA)
    {
        createNpcAttackEffect(weapon, who, from.x, from.y, from.z, at.x, at.y, at.z);
    }

};

// Which weapon pointer goes into the call: the NPC's first, its second, one that belongs to
// neither slot, or null. The same type can draw something quite different for each.
enum class Use { Own, Second, Foreign, None };

// Checks the full output of one shot per row. Type 302 shows why the weapon matters: its own
// weapon fires two tracers with flashes, its second gives a single puff, and a foreign one gives
// nothing.
TEST_F(NpcAttackEffectsTest, EachTypeShowsItsRowOfTheTable)
{
    // The lines are the expected emitter calls, the effects the class names of the objects added
    // to the terrain. Both empty means that the shot must show nothing.
    struct Case {
        int32_t type;
        Use weapon;
        Lines lines;
        Lines effects;
    };
    // Shared start of the orange flare lines; only the last number is added, so flare + "60"
    // becomes "P 16 255,85,34 60".
    const std::string flare = "P 16 255,85,34 ";
    // A null weapon is not the same as no effect: type 300 draws its flares and beam without one,
    // while type 305 draws nothing.
    const Case cases[] = {
        {300, Use::None,
         {"P 16 255,85,34 20", "P 16 255,221,34 12", "P 16 255,85,34 25", "P 16 255,221,34 15",
          "pixels x1 255,204,51 speed 0.3 spread 5 size 3", "beam 255,51,0 5 alpha 1 life 0"},
         {}},
        {301, Use::Own, {"pixels x12 255,204,51 speed 0.45 spread 2 size 3"}, {}},
        {306, Use::Second, {"pixels x12 255,204,51 speed 0.45 spread 2 size 3"}, {}},
        {302, Use::Own,
         {"tracer 80..100 3", "burst 255,153,0 35", "P 4 221,215,196 25", "tracer 80..100 3", "burst 255,153,0 35",
          "P 4 221,215,196 25", "pixels x6 255,204,51 speed 0.45 spread 2 size 3"},
         {}},
        {302, Use::Second, {"P 4 221,215,196 25"}, {}},
        {302, Use::Foreign, {}, {}},
        {303, Use::Own,
         {"P 16 109,255,240 12", "P 16 255,255,255 8", "pixel", "pixels x10 109,255,240 speed * spread 15 size 3",
          "?line 4 109,255,240 12 step 8 start 0 jitter 2 v 0.6,0.6,0.6 alpha 1"},
         {"SparkExplosionEffect"}},
        {305, Use::Own,
         {"spray 11 x3 255,136,0 8 v -0.5,-0.5,-0.5..0.5,0.5,0.5 spread 20 alpha 1",
          "spray 0 x10 -1,-1,-1 36 v -3,-3,-3..3,3,3 spread 20 alpha 1",
          "pixels x15 255,204,51 speed 0.6 spread 10 size 3"},
         {"ShockwaveExplosionEffect"}},
        {305, Use::Second, {}, {"MassiveExplosionEffect"}},
        {305, Use::None, {}, {}},
        {307, Use::Own,
         {"burst 255,153,0 35", "P 4 221,215,196 25", "pixels x16 255,204,51 speed 0.45 spread 2 size 3",
          "P 4 221,215,196 25", "pixels x3 255,204,51 speed 0.3 spread 5 size 3", "tracer 150..200 3",
          "spray 0 x4 -1,-1,-1 14 v -1,-1,-1..1,1,1 spread 5 alpha 1"},
         {}},
        {307, Use::Second,
         {"burst 255,153,0 55", "P 4 255,170,0 30", "many 2 x10 60,55,49 35 spread 20",
          "line 4 60,55,49 12 step 8 start 0 jitter 4 v 0.75,0.75,0.75 alpha 1",
          "spray 11 x3 255,136,0 8 v -0.5,-0.5,-0.5..0.5,0.5,0.5 spread 20 alpha 1",
          "spray 0 x10 -1,-1,-1 36 v -3,-3,-3..3,3,3 spread 15 alpha 1",
          "pixels x15 255,204,51 speed 0.6 spread 10 size 3"},
         {}},
        {307, Use::Foreign, {}, {}},
        {308, Use::Own,
         {"pixels x10 255,255,51 speed 0.4 spread 2 size 3", "pixels x16 255,255,51 speed 0.45 spread 2 size 3"},
         {"LightningEffect"}},
        {5617, Use::Own,
         {"burst 255,153,0 25", "tracer 60..80 3", "pixels x8 255,204,51 speed 0.3 spread 2 size 3"}, {}},
        {5618, Use::Own,
         {"P 4 255,170,0 30", "many 2 x10 60,55,49 35 spread 25", "P 0 -1,-1,-1 30", "P 4 60,55,49 45",
          "pixels x10 255,204,51 speed 0.4 spread 2 size 3"},
         {}},
        {5619, Use::Own,
         {flare + "60", flare + "55", "P 16 255,221,34 45", "pixels x10 255,204,51 speed 0.4 spread 2 size 3",
          "many 2 x8 60,55,49 40 spread 25", "dashed 255,85,34 30 alpha 1 life 0.3",
          "beam 255,221,34 25 alpha 1 life 0.3", "line 10 255,190,34 8 step 20 start 0 jitter 5 v 0,0,0 alpha 1",
          "line 4 51,51,51 25 step 20 start 0 jitter 0 v 0,0,0 alpha 1", flare + "60", flare + "55",
          "P 16 255,221,34 45", "pixels x10 255,204,51 speed 0.4 spread 2 size 3", "P 24 255,85,34 120",
          "P 24 255,85,34 120"},
         {}},
        {5620, Use::Own,
         {"dashed 255,85,34 30 alpha 1 life 0.3", "beam 255,221,34 25 alpha 1 life 0.3",
          "line 10 255,190,34 8 step 20 start 0 jitter 5 v 0,0,0 alpha 1", "many 2 x10 60,55,49 35 spread 25",
          flare + "38", "P 16 255,187,34 30", "P 16 255,255,34 20", "P 4 255,85,34 30",
          "pixels x8 255,204,51 speed 0.3 spread 10 size 3", "fading 255,153,0 20 for 0.3",
          "line 4 255,85,34 30 step 8 start 0 jitter 4 v 0,0,0 alpha 1", "many 2 x4 60,55,49 30 spread 10",
          "many 4 x4 255,85,34 60 spread 30", flare + "70", "P 16 255,153,34 55", "P 16 255,204,34 45",
          "pixels x16 255,153,34 speed 0.6 spread 5 size 3", "P 24 255,153,34 210"},
         {"LightningEffect", "LightningEffect"}},
        {5621, Use::Own,
         {"many 4 x1 99,99,99 30 spread 10", "burst 255,153,0 50", "tracer 60..80 3", "fading 255,204,51 10 for 0.3",
          "pixel", "pixels x12 255,204,51 speed 0.6 spread 3 size 3"},
         {}},
        {5629, Use::Own,
         {"P 4 221,215,196 30", "burst 255,153,0 35", "pixels x10 255,204,51 speed 0.3 spread 2 size 3",
          "tracer 80..100 3"},
         {}},
        {5630, Use::Own,
         {"P 16 109,255,240 48", "P 16 136,255,255 40", "P 16 255,255,255 32", "P 16 109,255,240 58",
          "P 16 136,255,255 50", "P 16 255,255,255 42",
          "line 4 109,255,240 30 step 8 start 0 jitter 4 v 0,0,0 alpha 1",
          "pixels x16 136,255,255 speed 0.3 spread 2 size 3", "pixels x16 136,255,255 speed 0.5 spread 2 size 3",
          "P 24 204,255,255 120", "P 24 204,255,255 120"},
         {"LightningEffect"}},
        // Soldiers, melee enemies, the support and the Rudolph bot: nothing.
        {360, Use::Own, {}, {}},
        {361, Use::Own, {}, {}},
        {5610, Use::Own, {}, {}},
        {5616, Use::Own, {}, {}},
        {5622, Use::Own, {}, {}},
        {5627, Use::Own, {}, {}},
        {5628, Use::Own, {}, {}},
        {304, Use::Own, {}, {}},
        {309, Use::Own, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.type << " weapon " << static_cast<int>(test.weapon));
        // A new world for each row keeps the calls and effects of the previous shot out of the
        // comparison.
        fx = std::make_unique<EffectFactoryWorld>();
        TerrainNPC* n = npc(test.type);
        // A real weapon that is in neither slot of the NPC, so a match can fail only by identity,
        // not because of a null pointer.
        GameWeapon foreign;
        GameWeapon* weapon = test.weapon == Use::Own      ? n->weapon
                             : test.weapon == Use::Second ? n->secondWeapon
                             : test.weapon == Use::Foreign ? &foreign
                                                           : nullptr;
        // Taken after the NPC is built, so that only what the shot itself does to the synchronised
        // state is compared.
        const auto before = EffectFactoryWorld::syncedState();
        shoot(weapon, n);
        EXPECT_TRUE(sameLines(test.lines, fx->log.lines()));
        EXPECT_EQ(fx->effectsInTerrain(), test.effects);
        EffectFactoryWorld::expectNoSynchronisedDraws(before);
    }
}

TEST_F(NpcAttackEffectsTest, TheTargetLiesThreeQuartersOfABlockShortOfTheAimPoint)
{
    struct Case {
        const char* what;
        Vec3 aim;
        Vec3 target;
    };
    // In the second row the aim is exactly 37.5 away, so nothing is left of the distance. Straight
    // down, the target is at -20 + 37.5 = 17.5. The last row has no direction at all and must
    // still give the launch point.
    const Case cases[] = {
        {"four blocks away", kA, kT},
        {"three quarters of a block away: on the launch point", {100.0f, 80.0f, 137.5f}, kM},
        {"straight down", {100.0f, -20.0f, 100.0f}, {100.0f, 17.5f, 100.0f}},
        {"the aim on the launch point", kM, kM},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fx = std::make_unique<EffectFactoryWorld>();
        // Type 300 needs no weapon and has no random positions in its row, which makes it a good
        // probe for the target point.
        shoot(nullptr, npc(300), kM, test.aim);
        const auto& calls = fx->log.calls;
        // Stops here if the count is off, since the fixed indices below would read past the end.
        // Calls 0 and 1 are the flares at the launch, 2 and 3 those at the target, then the pixel
        // and the beam.
        ASSERT_EQ(calls.size(), 6u);
        expectAt(calls[0].at, kM, "flare at the launch point");
        expectAt(calls[2].at, test.target, "flare at the target");
        expectAt(calls[4].at, test.target, "pixel at the target");
        expectAt(calls[5].at, kM, "beam from the launch point");
        expectAt(calls[5].to, test.target, "beam to the target");
    }
}

TEST_F(NpcAttackEffectsTest, TheCaptainsBoltIsFinerBeyondFiveBlocks)
{
    struct Case {
        float distance;
        int32_t depth;
    };
    // The limit of five blocks is 250 units and counts as beyond: 249 gives depth 3, 250 gives 4.
    // It is measured to the aim point, since at 250 the target is only 212.5 away.
    for (const Case& test : {Case{200.0f, 3}, Case{249.0f, 3}, Case{250.0f, 4}, Case{300.0f, 4}}) {
        SCOPED_TRACE(test.distance);
        fx = std::make_unique<EffectFactoryWorld>();
        const Vec3 aim{kM.x + test.distance, kM.y, kM.z};
        TerrainNPC* captain = npc(5620);
        shoot(captain->weapon, captain, kM, aim);
        const std::vector<Effect*> bolts = fx->effectObjects();
        // The order matters: the bolt along the shot is made first, the crackling one at the
        // target second.
        ASSERT_EQ(bolts.size(), 2u);
        auto* first = dynamic_cast<LightningEffect*>(bolts[0]);
        auto* second = dynamic_cast<LightningEffect*>(bolts[1]);
        ASSERT_TRUE(first && second);

        // The bolt ends at the target, and its displacement goes by this shorter length: at 200
        // units that is 162.5, and 0.15 x 162.5 = 24.375.
        const float toTarget = test.distance - 37.5f;
        EXPECT_EQ(first->recursionDepth, test.depth);
        expectAt(first->fromPoint, kM, "from the launch point");
        expectAt(first->toPoint, {kM.x + toTarget, kM.y, kM.z}, "to the target");
        EXPECT_NEAR(first->displacement, 0.15f * toTarget, 1e-3f);
        // The width is that of the bolt built last, as the effect keeps one value for all three.
        // With depth 3 they come to 3 x 4 x 8 = 96 quads, with depth 4 to 192.
        EXPECT_FLOAT_EQ(first->boltWidth, 12.0f) << "the last of three";
        // Three bolts along the shot (the start had no length), each of
        // 2^depth segments of two crossed pairs.
        EXPECT_EQ(boltSegments(first), 3 * 4 * (1 << test.depth));

        // The crackle depends on the weapon's area and not on the distance, so its depth stays 3
        // in all rows. With an area of 150 its displacement is 144 and its strike radius 72.
        EXPECT_EQ(second->recursionDepth, 3);
        EXPECT_FLOAT_EQ(second->boltWidth, 9.0f);
        EXPECT_FLOAT_EQ(second->displacement, 0.96f * kAoe);
        EXPECT_TRUE(second->randomStrikes);
        EXPECT_FLOAT_EQ(second->strikeRadius, 0.48f * kAoe);
        EXPECT_FLOAT_EQ(second->strikeDuration, 1.0f);
        EXPECT_FLOAT_EQ(second->strikeRate, 0.4f);
        expectAt({second->x, second->y, second->z}, {kM.x + toTarget, kM.y, kM.z}, "crackles at the target");
        // Both must still be emitting after the shot, otherwise the bolts would not go on
        // flickering.
        EXPECT_TRUE(first->emitting && second->emitting);
    }
}

TEST_F(NpcAttackEffectsTest, TheBotBoltsFlickerAlongTheShot)
{
    TerrainNPC* light = npc(308);
    shoot(light->weapon, light);
    auto* bolt = fx->only<LightningEffect>();
    ASSERT_NE(bolt, nullptr);
    expectAt(bolt->fromPoint, kM, "from");
    expectAt(bolt->toPoint, kT, "to");
    // The width is drawn at random for each shot, so only its range can be checked.
    EXPECT_GE(bolt->boltWidth, 2.0f);
    EXPECT_LE(bolt->boltWidth, 5.0f);
    EXPECT_EQ(bolt->verticalBias, 1);
    EXPECT_EQ(bolt->recursionDepth, 4);
    // Scaled by the distance to the target, 200 - 37.5 = 162.5, which gives 97.5.
    EXPECT_NEAR(bolt->displacement, 0.6f * 162.5f, 1e-3f);
    // One random brightness dims the whole colour. It is recovered from blue, whose full value is
    // 204, and red must then show the same factor.
    const float f = bolt->color1.blue / 204.0f;
    EXPECT_GE(f, 0.9f);
    EXPECT_FLOAT_EQ(bolt->color1.red, 255.0f * f);
    EXPECT_EQ(boltSegments(bolt), 3 * 4 * 16) << "the start and two more";

    fx = std::make_unique<EffectFactoryWorld>();
    TerrainNPC* tinkerer = npc(5630);
    shoot(tinkerer->weapon, tinkerer);
    auto* arc = fx->only<LightningEffect>();
    ASSERT_NE(arc, nullptr);
    // The aim is below the 250 unit limit, so the coarser depth applies, with 8 segments per bolt
    // instead of 16.
    EXPECT_EQ(arc->recursionDepth, 3) << "aim 200 units away";
    EXPECT_EQ(arc->verticalBias, 0);
    // This bolt is scaled by the full distance to the aim point, 0.2 x 200 = 40, unlike the one
    // above, which uses the distance to the target.
    EXPECT_NEAR(arc->displacement, 0.2f * 200.0f, 1e-3f);
    EXPECT_GE(arc->boltWidth, 3.0f);
    EXPECT_LE(arc->boltWidth, 5.0f);
    expectAt(arc->fromPoint, kM, "from");
    // The end is jittered by up to 6 units on each axis, while the start stays exactly on the
    // launch point.
    EXPECT_LE(std::fabs(arc->toPoint.x - kT.x), 6.0f);
    EXPECT_LE(std::fabs(arc->toPoint.y - kT.y), 6.0f);
    EXPECT_LE(std::fabs(arc->toPoint.z - kT.z), 6.0f);
    EXPECT_EQ(boltSegments(arc), 3 * 4 * 8);
    EXPECT_TRUE(arc->emitting);
}

TEST_F(NpcAttackEffectsTest, TheFutureBotsHitSparksInRingsScaledByItsArea)
{
    TerrainNPC* bot = npc(303);
    shoot(bot->weapon, bot);
    auto* sparks = fx->only<SparkExplosionEffect>();
    ASSERT_NE(sparks, nullptr);
    // The size is the area divided by 200, times a random 0.8 to 1. An area of 150 gives 0.6 to
    // 0.75.
    EXPECT_GE(sparks->sizeFactor, 0.8f * kAoe / 200.0f - 1e-4f);
    EXPECT_LE(sparks->sizeFactor, kAoe / 200.0f + 1e-4f);
    EXPECT_TRUE(sparks->showRings);
    EXPECT_FALSE(sparks->showSmoke);
    // No loose sparks: the hit is made of three rings alone.
    EXPECT_EQ(sparks->sparkCount, 0);
    EXPECT_EQ(sparks->ringCount, 3);
    expectAt({sparks->x, sparks->y, sparks->z}, kT, "at the target");

    // The flare sits 5 units ahead of the launch point; one pixel flies at the target.
    const Vec3 ahead = bot->getForwardVector();
    // The offset follows the way the bot faces, not the line of the shot, so the expected point is
    // built from its forward vector.
    expectAt(fx->log.calls[0].at, {kM.x + 5.0f * ahead.x, kM.y + 5.0f * ahead.y, kM.z + 5.0f * ahead.z}, "flare");
    // Index 2 is the single "pixel" line in the row for type 303, after the two flares.
    const Particle* pixel = fx->log.calls[2].particle;
    ASSERT_NE(pixel, nullptr);
    expectAt({pixel->x, pixel->y, pixel->z}, kM, "pixel from the launch point");
    // The shot runs along +x, so the random speed shows on that axis only and the other two must
    // be exactly zero.
    EXPECT_GE(pixel->velocity[particle_rate::kX], 0.0f);
    EXPECT_LE(pixel->velocity[particle_rate::kX], 25.0f);
    EXPECT_EQ(pixel->velocity[particle_rate::kY], 0.0f);
    EXPECT_EQ(pixel->velocity[particle_rate::kZ], 0.0f);
    EXPECT_LE(pixel->green, 255);
    EXPECT_GE(pixel->green, 204) << "255 x 0.8 at least";
}

TEST_F(NpcAttackEffectsTest, TheBruisersPunchRaisesDustUnlessItClimbs)
{
    // The dust needs ground under the bot. The table test builds none, which is why its row for
    // this type lists the shockwave alone.
    handbuilt::fillGround(*fx->terrain, 0, 0, 7, 7, 0);
    struct Case {
        const char* what;
        bool climbing;
        Lines effects;
    };
    for (const Case& test : {Case{"standing", false, {"DirtExplosionEffect", "ShockwaveExplosionEffect"}},
                             Case{"climbing", true, {"ShockwaveExplosionEffect"}}}) {
        SCOPED_TRACE(test.what);
        // The world is kept between the rows because it holds the ground, so the effects of the
        // previous punch are taken out by hand and the log is cleared before the shot.
        for (Effect* e : fx->effectObjects())
            e->removeFromParent();
        TerrainNPC* bruiser = npc(305);
        if (test.climbing)
            bruiser->setOccupiedCell(FaceMinusX, 2, 0, 2);
        // Makes sure the set-up took hold; otherwise the climbing row would test a standing bot
        // without anyone noticing.
        ASSERT_EQ(bruiser->isClimbing(), test.climbing);
        fx->log.calls.clear();
        shoot(bruiser->weapon, bruiser);
        EXPECT_EQ(fx->effectsInTerrain(), test.effects);

        const Vec3 c = bruiser->getCenterPosition();
        const Vec3 f = bruiser->getForwardVector();
        // The punch lands 20 units ahead of the body's centre. The launch and aim points passed to
        // the call do not place it.
        const Vec3 h{c.x + 20.0f * f.x, c.y + 20.0f * f.y, c.z + 20.0f * f.z};
        // The shockwave is the last effect in both rows, with or without the dust before it.
        auto* wave = dynamic_cast<ShockwaveExplosionEffect*>(fx->effectObjects().back());
        ASSERT_NE(wave, nullptr);
        EXPECT_FLOAT_EQ(wave->sizeFactor, 0.5f);
        EXPECT_FLOAT_EQ(wave->alpha, 0.3f);
        EXPECT_FALSE(wave->showSparks);
        EXPECT_FALSE(wave->showPuffs);
        expectAt({wave->x, wave->y, wave->z}, h, "in front of the body");
        // Each axis gets its own small random tilt between 0 and 10, so no exact angles can be
        // expected.
        for (float angle : {wave->rotationX, wave->rotationY, wave->rotationZ}) {
            EXPECT_GE(angle, 0.0f);
            EXPECT_LE(angle, 10.0f);
        }
        // Only the sprays and the 15 pixels have to start at the punch point; other log lines are
        // passed over.
        for (const EmitterCall& call : fx->log.calls)
            if (call.line.starts_with("spray") || call.line.starts_with("pixels x15"))
                expectAt(call.at, h, call.line);
    }
}

TEST_F(NpcAttackEffectsTest, TheAreaPunchFlashesTheScreenOnlyWhenTheBotIsInView)
{
    // The camera is found through the layer the terrain hangs in, so the terrain has to be in the
    // world before the shot.
    world->addChild(fx->terrain);
    Camera* camera = world->getCamera();
    struct Case {
        const char* what;
        float cameraZ;
        bool flash;
    };
    // The bot stands at z = 100. A camera at z = 600 has it in view; moved to z = -400 with the
    // same direction, it has the bot at its back.
    for (const Case& test : {Case{"in front of the camera", 600.0f, true}, Case{"behind it", -400.0f, false}}) {
        SCOPED_TRACE(test.what);
        camera->setPosition(100.0f, 60.0f, test.cameraZ);
        TerrainNPC* bruiser = npc(305);
        // Confirms the view before firing, so that a failure of the flash check points at the
        // effect and not at the camera position.
        ASSERT_EQ(camera->isInFrustum(bruiser->x, bruiser->y, bruiser->z), test.flash);
        shoot(bruiser->secondWeapon, bruiser);
        // Blasts from earlier rows are still in the terrain, so the newest one is taken from the
        // end.
        auto* blast = dynamic_cast<MassiveExplosionEffect*>(fx->effectObjects().back());
        ASSERT_NE(blast, nullptr);
        EXPECT_EQ(blast->soundName, "explosion_nuke.wav");
        EXPECT_EQ(blast->screenFlash, test.flash);
        EXPECT_FLOAT_EQ(blast->sizeFactor, 1.0f);
        EXPECT_EQ(blast->variant, 0);
        // The area punch goes off where it is launched; the target plays no part in its place.
        expectAt({blast->x, blast->y, blast->z}, kM, "at the launch point");
    }
    // Takes the terrain out of the world again, which also sets up the last case.
    fx->terrain->removeFromParent();

    // Outside any layer there is no camera to see it.
    TerrainNPC* unseen = npc(305);
    shoot(unseen->secondWeapon, unseen);
    auto* blast = dynamic_cast<MassiveExplosionEffect*>(fx->effectObjects().back());
    ASSERT_NE(blast, nullptr);
    // Without a camera the answer must be no flash, reached without following a null pointer.
    EXPECT_FALSE(blast->screenFlash);
}

TEST_F(NpcAttackEffectsTest, ShotsStartWhereTheirRowSays)
{
    // The sniper's flash starts behind the muzzle by 0.75 of the recoil.
    TerrainNPC* sniper = npc(307);
    // The recoil distance is set to 15, so the flash starts 0.75 x 15 = 11.25 units back against
    // the shot, at x = 88.75.
    shoot(sniper->weapon, sniper);
    expectAt(fx->log.calls[0].at, {kM.x - 11.25f, kM.y, kM.z}, "flash behind the muzzle");
    expectAt(fx->log.calls[0].to, kT, "toward the target");
    // The last call of the row is the spray at the hit. It scatters up to 10 units sideways but at
    // most 2 down, so it stays mostly above the target.
    const Vec3 hit = fx->log.calls.back().at;
    EXPECT_LE(std::fabs(hit.x - kT.x), 10.0f);
    EXPECT_GE(hit.y - kT.y, -2.0f);
    EXPECT_LE(hit.y - kT.y, 10.0f);
    EXPECT_LE(std::fabs(hit.z - kT.z), 10.0f);

    // The attacker's guns fire from their two muzzles, in model space turned global.
    fx = std::make_unique<EffectFactoryWorld>();
    TerrainNPC* attacker = npc(302);
    shoot(attacker->weapon, attacker);
    // The row has three calls per gun, so the tracers are calls 0 and 3, from "shoot01" and
    // "shoot02", and the flash of the same gun is the call after.
    for (int n : {0, 3}) {
        const Vec3 g = attacker->getAttachmentPointPosition("shoot0" + std::to_string(n == 0 ? 1 : 2), true);
        expectAt(fx->log.calls[n].at, g, "tracer from the muzzle");
        expectAt(fx->log.calls[n].to, kT, "tracer to the target");
        expectAt(fx->log.calls[n + 1].at, g, "flash at the muzzle");
    }

    // The shooter fires level toward a target jittered by up to 5.
    fx = std::make_unique<EffectFactoryWorld>();
    TerrainNPC* shooter = npc(5617);
    shoot(shooter->weapon, shooter);
    // These are references into the log of the current fx; they must not be used once fx is
    // replaced below.
    const EmitterCall& burst = fx->log.calls[0];
    const EmitterCall& tracer = fx->log.calls[1];
    // Flash and tracer share one jittered target, but the flash takes its height from the launch
    // point, so it does not tilt with the jitter.
    EXPECT_FLOAT_EQ(burst.to.y, kM.y) << "level";
    EXPECT_FLOAT_EQ(burst.to.x, tracer.to.x);
    EXPECT_FLOAT_EQ(burst.to.z, tracer.to.z);
    for (float offset : {tracer.to.x - kT.x, tracer.to.y - kT.y, tracer.to.z - kT.z})
        EXPECT_LE(std::fabs(offset), 5.0f);

    // The medic's puff hangs 6 to 10 units ahead of the muzzle.
    fx = std::make_unique<EffectFactoryWorld>();
    TerrainNPC* medic = npc(5629);
    shoot(medic->weapon, medic);
    const EmitterCall& puff = fx->log.calls[0];
    // The shot runs along +x, so the distance ahead can be read from x alone, and the height must
    // not change.
    EXPECT_GE(puff.at.x - kM.x, 6.0f);
    EXPECT_LE(puff.at.x - kM.x, 10.0f);
    EXPECT_FLOAT_EQ(puff.at.y, kM.y);
    ASSERT_NE(puff.particle, nullptr);
    EXPECT_FLOAT_EQ(puff.particle->alpha, 0.75f);

    // The general's one pixel leaves near the muzzle along the shot.
    fx = std::make_unique<EffectFactoryWorld>();
    TerrainNPC* general = npc(5621);
    shoot(general->weapon, general);
    // Call 4 is the single "pixel" line of this type's row, after the smoke, flash, tracer and
    // fading line.
    const Particle* pixel = fx->log.calls[4].particle;
    ASSERT_NE(pixel, nullptr);
    EXPECT_LE(std::fabs(pixel->x - kM.x), 4.0f);
    EXPECT_LE(std::fabs(pixel->y - kM.y), 4.0f);
    EXPECT_LE(std::fabs(pixel->z - kM.z), 4.0f);
    // The speed along the shot is random from 0 to 18, so a pixel that hardly moves is valid too.
    EXPECT_GE(pixel->velocity[particle_rate::kX], 0.0f);
    EXPECT_LE(pixel->velocity[particle_rate::kX], 18.0f);
    EXPECT_EQ(pixel->velocity[particle_rate::kY], 0.0f);
    EXPECT_GE(pixel->alpha, 0.6f);
    EXPECT_LE(pixel->alpha, 1.0f);
    // The log line for the fading beam does not include its alpha, so the value is read from the
    // shooting recorder instead.
    EXPECT_GE(fx->shooting->lastFadingAlpha, 0.05f);
    EXPECT_LE(fx->shooting->lastFadingAlpha, 0.15f);
}

TEST_F(NpcAttackEffectsTest, SmokeAndGlowsGetTheirAlphaAndTiming)
{
    TerrainNPC* attacker = npc(302);
    shoot(attacker->secondWeapon, attacker);
    // The rocket shot is one puff of smoke and nothing else; the assertion also protects the index
    // below.
    ASSERT_EQ(fx->log.calls.size(), 1u);
    ASSERT_NE(fx->log.calls[0].particle, nullptr);
    EXPECT_FLOAT_EQ(fx->log.calls[0].particle->alpha, 0.5f);
    expectAt(fx->log.calls[0].at, kM, "rocket smoke at the launch point");

    // Expected glow timing, in the order in which the particle's free values 1 to 3 hold it.
    struct Case {
        int32_t type;
        float life, rise, fall;
    };
    for (const Case& test : {Case{5619, 0.6f, 0.1f, 0.3f}, Case{5620, 0.8f, 0.1f, 0.4f}, Case{5630, 0.6f, 0.1f, 0.3f}}) {
        SCOPED_TRACE(test.type);
        fx = std::make_unique<EffectFactoryWorld>();
        TerrainNPC* n = npc(test.type);
        shoot(n->weapon, n);
        int glows = 0;
        // Types 5619 and 5630 make two glows and 5620 one, and both of a pair must have the same
        // timing. Lines of other kinds are skipped.
        for (const EmitterCall& call : fx->log.calls) {
            if (!call.line.starts_with("P 24"))
                continue;
            ++glows;
            ASSERT_NE(call.particle, nullptr);
            EXPECT_FLOAT_EQ(freeValue(call.particle, 1), test.life);
            EXPECT_FLOAT_EQ(freeValue(call.particle, 2), test.rise);
            EXPECT_FLOAT_EQ(freeValue(call.particle, 3), test.fall);
        }
        // Without this the test would pass even if no glow had been made, since the loop would
        // then check nothing.
        EXPECT_GE(glows, 1);
    }
}

TEST_F(NpcAttackEffectsTest, NoCharacterOrNoTerrainShowsNothing)
{
    shoot(nullptr, nullptr);
    // An NPC that was built without a terrain has nowhere to add effects, so the call must return
    // without drawing.
    TerrainNPC outside(nullptr, 5617);
    shoot(nullptr, &outside);
    EXPECT_TRUE(fx->log.calls.empty());
    EXPECT_TRUE(fx->effectsInTerrain().empty());
}

TEST_F(NpcAttackEffectsTest, TwoEqualShotsLookDifferentAndLeaveTheGameAlone)
{
    TerrainNPC* n = npc(5617);
    const auto before = EffectFactoryWorld::syncedState();
    shoot(n->weapon, n);
    shoot(n->weapon, n);
    // A shot of this type logs three calls: flash, tracer, pixels. Two shots make six, and their
    // tracers are calls 1 and 4.
    ASSERT_EQ(fx->log.calls.size(), 6u);
    const Vec3 first = fx->log.calls[1].to;
    const Vec3 second = fx->log.calls[4].to;
    // One differing coordinate is enough, as the jitter is drawn anew for each shot.
    EXPECT_FALSE(first.x == second.x && first.y == second.y && first.z == second.z);
    // Runs the world for a second before comparing, so that random draws made while the particles
    // move are covered as well as those of the shot.
    frames(framesFor(1.0f));
    EffectFactoryWorld::expectNoSynchronisedDraws(before);
}

}  // namespace
