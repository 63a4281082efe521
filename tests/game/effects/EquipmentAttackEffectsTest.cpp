/*
 * Fires equipment items by id through createAttackEffectForEquipment and compares what that call
 * emits, in order, with expected text lines. Recording emitters take the place of the shared ones
 * and of the player's muzzle flash; they write to one log and pass the call on, so the real
 * particles can be inspected too. attack() builds the arguments from a fixed shot, and sameLines()
 * compares the log, which has to be cleared between compared shots. The lockstep fixture adds a
 * loopback network and the sync log, and follows srands, the count of synchronised draws, around
 * the muzzle light.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/DirtExplosionEffect.h"
#include "game/effects/EffectFactoryHelpers.h"
#include "game/effects/EquipmentAttackEffects.h"
#include "game/effects/MuzzleFlashEffects.h"
#include "game/effects/ParticleRates.h"
#include "game/effects/ShockwaveExplosionEffect.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/SyncLog.h"
#include "game/world/TerrainLight.h"
#include "tests/game/effects/EffectFactoryTestSupport.h"
#include "tests/game/effects/EmitterLineMatch.h"

namespace {

using emitter_lines::Lines;
using emitter_lines::sameLines;

// A shot four blocks along +x: the impact point lies 32.5 short of the target.
constexpr Vec3 kO{100.0f, 100.0f, 100.0f};
constexpr Vec3 kT{300.0f, 100.0f, 100.0f};
// The shot is 200 long, so the impact point is 167.5 from the muzzle: 300 - 32.5 = 267.5.
constexpr Vec3 kP{267.5f, 100.0f, 100.0f};
// Given to the weapons that weaponFor() makes. Expected lines contain shares of these two: the
// shrink gun's spreads 112.5 and 67.5 are 0.75 and 0.45 of the area, the flame thrower's length
// 320 is 0.8 of the range.
constexpr float kAoe = 150.0f;
constexpr float kRange = 400.0f;

// The character's flashes as lines of the same log, so that their order
// among the other emitters shows.
class RecordingFlashes : public MuzzleFlashEffects {
public:
    explicit RecordingFlashes(EmitterLog& log) : log(log) {}

    // Logs first and emits second, so this line stands ahead of whatever the base call might log.
    // The base still makes the real particle, which the caller gets back and the tests look up
    // through the log entry.
    Particle* emitFlash(int32_t kind, int32_t r, int32_t g, int32_t b, float x, float y, float z,
                        float scale) override
    {
        EmitterLog::Scope scope(log);
        EmitterCall* call = log.add(scope.outer, fmt("flash %d %d,%d,%d", kind, r, g, b), {x, y, z});
        scales.push_back(scale);
        Particle* p = MuzzleFlashEffects::emitFlash(kind, r, g, b, x, y, z, scale);
        // add() may return null, in which case there is no entry to attach the particle to.
        if (call)
            call->particle = p;
        return p;
    }

    // One scale per flash, in call order. It is kept out of the text line because it is random
    // within a range; the pistol test checks it here.
    std::vector<float> scales;

private:
    // Held by reference, so the log must outlive the flashes.
    EmitterLog& log;
};

// Spark beams and implosions, which the shared recorders leave out.
class MoreShooting : public RecordingShooting {
public:
    explicit MoreShooting(EmitterLog& log) : RecordingShooting(log), log(log) {}

    // Only the first colour goes into the line. The second one is random, so a fixed text could
    // not match it; it is kept in a field for a range check.
    void emitSparkBeam(int32_t r, int32_t g, int32_t b, int32_t r2, int32_t g2, int32_t b2, float fromX, float fromY,
                       float fromZ, float toX, float toY, float toZ, float length, float size) override
    {
        EmitterLog::Scope scope(log);
        log.add(scope.outer, fmt("sparkbeam %d,%d,%d length %g size %g", r, g, b, length, size),
                {fromX, fromY, fromZ}, {toX, toY, toZ});
        // Overwritten by each beam, so it belongs to the latest one.
        second = {r2, g2, b2};
        ShootingEffects::emitSparkBeam(r, g, b, r2, g2, b2, fromX, fromY, fromZ, toX, toY, toZ, length, size);
    }

    EffectRgb second{};

private:
    EmitterLog& log;
};

class MorePixels : public RecordingPixels {
public:
    explicit MorePixels(EmitterLog& log) : RecordingPixels(log), log(log) {}

    // Writes count, colour and the three sizes into the line and the position beside it, then lets
    // the base emit the pixels.
    void implodeAt(int count, int r, int g, int b, float x, float y, float z, float speed, float spread,
                   float size) override
    {
        EmitterLog::Scope scope(log);
        log.add(scope.outer,
                fmt("implode x%d %d,%d,%d speed %g spread %g size %g", count, r, g, b, speed, spread, size),
                {x, y, z});
        PixelExplosionEffect::implodeAt(count, r, g, b, x, y, z, speed, spread, size);
    }

private:
    EmitterLog& log;
};

// What the shot meets, as attack() translates it: Nothing passes neither face nor object, Face and
// Liquid pass the same block face with the block's liquid flag off or on, and Object passes the
// target character without a face.
enum class Hit { Nothing, Face, Liquid, Object };

// Holds one player, one block and one target for a whole test, so shots fired in a loop share
// them. Whatever a shot changes, such as the block's liquid flag, has to be set again for the next
// one.
class EquipmentAttackEffectsTest : public EffectFactoryTest {
protected:
    void SetUp() override
    {
        EffectFactoryTest::SetUp();
        auto* shooting = new MoreShooting(fx->log);
        // The slot is switched before the old recorder is released, so it never points at a
        // released object. fx->shooting must follow as well, because a later test casts it to
        // MoreShooting.
        setSharedEffect(SharedEffectSlot::Shooting, shooting);
        fx->shooting->release(1);
        fx->shooting = shooting;
        auto* pixels = new MorePixels(fx->log);
        setSharedEffect(SharedEffectSlot::PixelExplosion, pixels);
        fx->pixels->release(1);
        fx->pixels = pixels;

        player = new TerrainPlayerCharacter(fx->terrain);
        // Shows up again as "player = 3" in the expected sync trace.
        player->playerNumber = 3;
        player->setPosition(100.0f, 50.0f, 100.0f);
        // The flashes the player was built with have to go from both places, the child list and
        // the member; the recorder then takes over both.
        player->removeChildAndRelease(player->muzzleFlash);
        flashes = new RecordingFlashes(fx->log);
        player->muzzleFlash = flashes;
        player->addChild(flashes);

        ground = createBlock(fx->terrain, 24, 0, -1);
        // A fatal failure here makes GoogleTest skip the test body, so the tests may use the face
        // without checking it.
        ASSERT_TRUE(fx->terrain->addBlockAt(ground, 6, 0, 6));
        face = ground->getFace(0);
        ASSERT_NE(face, nullptr);
        target = new TerrainCharacter(fx->terrain);
        target->setPosition(kT.x, 50.0f, kT.z);
    }
    // The items are released while the base fixture still stands. The weapons go later, when the
    // fixture object itself is destroyed after TearDown.
    void TearDown() override
    {
        for (CharacterEquipmentObject* item : items)
            item->release(1);
        // The turn clock is shared through get(), so turns advanced by one test would otherwise
        // carry over into the next.
        TurnClock::get().reset();
        EffectFactoryTest::TearDown();
    }

    CharacterEquipmentObject* item(int32_t id)
    {
        CharacterEquipmentObject* made = createEquipmentObject(id);
        items.push_back(made);
        return made;
    }
    GameWeapon* weaponFor(const std::string& name)
    {
        auto* w = new GameWeapon();
        // Owned from the moment it is made, so it is released even when the test stops early at a
        // failed assertion.
        weapons.emplace_back(w);
        w->name = name;
        w->aoe = kAoe;
        w->range = kRange;
        return w;
    }

    // Fires one shot from kO with the player as holder. A null weapon is replaced by a fresh one
    // named after the id, so tests that need no weapon, no item or another holder call
    // createAttackEffectForEquipment themselves.
    void attack(int32_t id, Hit hit = Hit::Face, const Vec3& to = kT, GameWeapon* weapon = nullptr)
    {
        if (!weapon)
            weapon = weaponFor("item" + std::to_string(id));
        // Set on every shot, off as well as on; otherwise a liquid hit would colour the impacts of
        // the shots after it.
        ground->liquid = hit == Hit::Liquid;
        BlockFace* hitFace = hit == Hit::Face || hit == Hit::Liquid ? face : nullptr;
        Object* hitObject = hit == Hit::Object ? target : nullptr;
        createAttackEffectForEquipment(weapon, item(id), player, hitObject, hitFace, kO.x, kO.y, kO.z, to.x, to.y,
                                       to.z);
    }

    struct WeaponDeleter {
        // Gives up the reference with release() instead of deleting the weapon directly.
        void operator()(GameWeapon* w) const { w->release(1); }
    };

    TerrainPlayerCharacter* player = nullptr;
    RecordingFlashes* flashes = nullptr;
    Block* ground = nullptr;
    BlockFace* face = nullptr;
    TerrainCharacter* target = nullptr;
    std::vector<CharacterEquipmentObject*> items;
    std::vector<std::unique_ptr<GameWeapon, WeaponDeleter>> weapons;
};

// Ends in a space so that a size can be appended: with "30" it makes the four words P, 4,
// 221,215,196 and 30, and with "*" it accepts any size.
const std::string kDust = "P 4 221,215,196 ";
const std::string kImpact8 = "pixels x8 255,204,51 speed 0.5 spread 2 size 3";

TEST_F(EquipmentAttackEffectsTest, EachItemShowsItsSteps)
{
    struct Case {
        int32_t id;
        Lines lines;
        // Class names of the effects the shot adds to the terrain, in the order they are added.
        std::vector<std::string> effects;
    };
    // Words are compared as text, so a value has to be written as the log prints it, down to the
    // "-0" of a negative zero in row 221. "*" covers a random number within a line; "?" covers a
    // line that chance may leave out, as with the tracer of 203.
    const Case cases[] = {
        {200,
         {"P 6 221,215,196 *", "flash 0 255,255,255", "tracer 200..250 4",
          "pixels x12 255,204,51 speed 0.45 spread 2 size 3"},
         {}},
        {203, {"?" + kDust + "*", "?tracer 200..250 4", kImpact8}, {}},
        {204, {kDust + "30", "flash 2 255,255,255", "flash 0 255,255,255", "tracer 200..250 4", kImpact8}, {}},
        {205,
         {"flash 0 255,255,255", "pixels x10 255,204,51 speed 0.2 spread 2 size 3", "fading 221,221,221 10 for 0.8",
          "fading 221,221,221 6 for 1", "tracer 200..250 4", "pixels x15 255,204,51 speed 0.6 spread 2 size 3",
          "pixel", "pixel", "pixel", "pixel", "pixel", "pixel"},
         {}},
        {206, {"flash 3 109,255,240", "flash 3 255,255,255"}, {}},
        {210, {"flash 3 109,255,240", "flash 3 255,255,255"}, {}},
        {207,
         {"pixels x10 255,204,51 speed 0.2 spread 2 size 3", "pixel", "pixel", "pixel", "pixel", "pixel", "pixel"},
         {"ExplosionEffect"}},
        {208,
         {"dashed 255,255,255 8 alpha 1 life 0.3", "dashed 204,225,234 4 alpha 1 life 0.3",
          "beam 171,223,244 2 alpha 1 life 0.3", "line 8 255,255,255 10 step 20 start 4 jitter 0 v 0,0,0 alpha 1",
          "line 13 -1,-1,-1 4 step 20 start 2 jitter 8 v 0,0,0 alpha 1", "P 16 255,255,255 15",
          "P 16 255,255,255 15", "P 16 204,225,234 10", "pixels x10 255,255,255 speed * spread 15 size 3"},
         {"SnowExplosionEffect", "SparkExplosionEffect"}},
        {209,
         {kDust + "30", "flash 0 255,255,255", "tracer 60..80 3", "?fading 255,204,51 8 for 0.3", "?pixel",
          "pixels x8 255,204,51 speed * spread 2 size 3"},
         {}},
        {216, {"many 0 x1 -1,-1,-1 * spread 5", "pixels x6 255,204,51 speed 0.3 spread 2 size 3"}, {}},
        {217,
         {kDust + "30", "flash 0 255,255,255", "pixels x3 255,204,51 speed 0.3 spread 2 size 3", "tracer 80..100 5",
          "fading 255,204,51 10 for 0.3", "spray 0 x4 -1,-1,-1 * v -1,-1,-1..1,1,1 spread 5 alpha 1",
          "pixels x6 255,204,51 speed 0.4 spread 2 size 3", "pixel"},
         {}},
        {219,
         {"P 14 109,255,240 36", "P 14 136,255,255 28", "P 14 255,255,255 20",
          "pixels x16 136,255,255 speed 0.3 spread 2 size 3"},
         {"LightningEffect"}},
        {221,
         {"spray 12 x10 255,255,204 0.6 v -0,-0,-0..0,0,0 spread 2 alpha 1",
          "pixels x10 255,255,238 speed 0.8 spread 2 size 3"},
         {}},
        {223,
         {kDust + "20", "burst 255,153,0 20", "tracer 40..60 3", "?fading 255,204,51 8 for 0.3", "?pixel",
          "pixels x8 255,204,51 speed * spread 2 size 3"},
         {}},
        {225, {"pixels x26 109,255,240 speed 0.6 spread 4 size 3"}, {}},
        {226,
         {kDust + "30", "flash 0 255,255,255", "pixels x10 255,204,51 speed 0.2 spread 2 size 3", "pixel", "pixel",
          "pixel", "pixel", "pixel", "pixel"},
         {}},
        {227, {"sparkbeam 246,251,149 length 320 size 80", "?P 7 255,232,150 *", "?pixel"}, {}},
        {228, {"flash 3 109,255,240", "flash 3 255,255,255"}, {"LightningEffect"}},
        // No attack effect: the log lines only.
        {211, {}, {}},
        {214, {}, {}},
        {229, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The rows share one world and one log, so the lines of the previous item have to go
        // first.
        fx->log.calls.clear();
        // Effects of earlier rows may still be in the terrain. Only the names after this count are
        // compared, which relies on new effects being listed last.
        const size_t effectsBefore = fx->effectsInTerrain().size();
        const auto before = EffectFactoryWorld::syncedState();
        attack(c.id);
        EXPECT_TRUE(sameLines(c.lines, fx->log.lines()));
        const std::vector<std::string> all = fx->effectsInTerrain();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(effectsBefore), all.end()), c.effects);
        // In daylight even the guns with a muzzle light draw nothing synchronised.
        EffectFactoryWorld::expectNoSynchronisedDraws(before);
    }
}

TEST_F(EquipmentAttackEffectsTest, TracersRunFromTheMuzzleToShortOfTheTarget)
{
    attack(200);
    // The index follows the pistol's row in the table: 0 dust, 1 flash, 2 tracer, 3 impact pixels.
    // Checking the line next catches a changed order before positions are compared.
    const EmitterCall& tracer = fx->log.calls.at(2);
    ASSERT_EQ(tracer.line, "tracer 200..250 4");
    expectAt(tracer.at, kO, "tracer start");
    expectAt(tracer.to, kP, "tracer end");
    expectAt(fx->log.calls.at(3).at, kP, "impact pixels");

    // The pistol's dust: a spinning puff drifting along the shot, frame 3.
    const Particle* dust = fx->log.calls.at(0).particle;
    ASSERT_NE(dust, nullptr);
    EXPECT_EQ(dust->frame, 3);
    EXPECT_GE(dust->velocity[particle_rate::kSpin], 4.0f);
    EXPECT_LE(dust->velocity[particle_rate::kSpin], 5.0f);
    // On top of the type's own drift (a hundredth of its size at most), 1-1.5 along the shot.
    EXPECT_GT(dust->velocity[particle_rate::kX], 0.6f);
    ASSERT_EQ(flashes->scales.size(), 1u);
    EXPECT_GE(flashes->scales[0], 1.3f);
    EXPECT_LE(flashes->scales[0], 1.5f);
}

TEST_F(EquipmentAttackEffectsTest, TheMachineGunTurnsItsStarFlatAndPullsItsFlashBack)
{
    attack(204);
    // Entry 0 is the muzzle dust; the star, "flash 2", and the round flash, "flash 0", come after
    // it.
    const Particle* star = fx->log.calls.at(1).particle;
    const Particle* flash = fx->log.calls.at(2).particle;
    ASSERT_NE(star, nullptr);
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(star->billboardMode, 0);
    EXPECT_EQ(flash->billboardMode, 2);
    // The flash sits one unit behind the star, which stays at 0.
    EXPECT_FLOAT_EQ(flash->z, -1.0f);
    EXPECT_FLOAT_EQ(star->z, 0.0f);
}

TEST_F(EquipmentAttackEffectsTest, WhatWasHitDecidesTheImpact)
{
    struct Case {
        int32_t id;
        Hit hit;
        Lines lines;
    };
    // Over liquid the impact pixels turn from 255,204,51 to 204,255,255, and without a hit they
    // are left out while dust, flash and tracer remain. Item 225 consists of its impact pixels
    // alone, so with nothing hit it logs no line at all.
    const Case cases[] = {
        {200, Hit::Nothing, {"P 6 221,215,196 *", "flash 0 255,255,255", "tracer 200..250 4"}},
        {200, Hit::Object,
         {"P 6 221,215,196 *", "flash 0 255,255,255", "tracer 200..250 4",
          "pixels x12 255,204,51 speed 0.45 spread 2 size 3"}},
        {200, Hit::Liquid,
         {"P 6 221,215,196 *", "flash 0 255,255,255", "tracer 200..250 4",
          "pixels x12 204,255,255 speed 0.45 spread 2 size 3"}},
        // The heavy machine gun's burst is gold over water too, and missing
        // without a target.
        {217, Hit::Liquid,
         {kDust + "30", "flash 0 255,255,255", "pixels x3 255,204,51 speed 0.3 spread 2 size 3", "tracer 80..100 5",
          "fading 255,204,51 10 for 0.3", "spray 0 x4 -1,-1,-1 * v -1,-1,-1..1,1,1 spread 5 alpha 1",
          "pixels x6 255,204,51 speed 0.4 spread 2 size 3", "pixel"}},
        {217, Hit::Nothing,
         {kDust + "30", "flash 0 255,255,255", "pixels x3 255,204,51 speed 0.3 spread 2 size 3", "tracer 80..100 5",
          "fading 255,204,51 10 for 0.3", "pixel"}},
        {225, Hit::Nothing, {}},
        {204, Hit::Liquid,
         {kDust + "30", "flash 2 255,255,255", "flash 0 255,255,255", "tracer 200..250 4",
          "pixels x8 204,255,255 speed 0.5 spread 2 size 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fx->log.calls.clear();
        attack(c.id, c.hit);
        EXPECT_TRUE(sameLines(c.lines, fx->log.lines()));
    }
}

TEST_F(EquipmentAttackEffectsTest, FirstPersonShowsNoMuzzleDust)
{
    // The expected lines are the table row of 204 without its dust, so the view mode must not
    // affect flashes, tracer or impact.
    player->setViewMode(1);
    attack(204);
    EXPECT_TRUE(sameLines({"flash 2 255,255,255", "flash 0 255,255,255", "tracer 200..250 4", kImpact8},
                          fx->log.lines()));
}

TEST_F(EquipmentAttackEffectsTest, TheShrinkGunTrailFollowsTheShotLength)
{
    // The lines before the rings. The rings follow, then the middle part, then the trail, and
    // sameLines() insists on this order.
    const std::string head[] = {"P 16 222,2,255 50", "P 16 225,123,255 40", "P 16 255,255,255 30",
                                "pixels x10 255,255,255 speed 0.5 spread 2 size 3", "fading 255,255,255 30 for 1"};
    const std::string middle[] = {"P 16 222,2,255 30",
                                  "P 16 225,123,255 25",
                                  "P 16 255,255,255 15",
                                  "pixels x10 225,123,255 speed 0.4 spread 2 size 3",
                                  "pixels x10 255,255,255 speed 0.4 spread 2 size 3",
                                  "implode x40 225,123,255 speed 0.75 spread 112.5 size 3",
                                  "implode x20 242,197,255 speed 0.375 spread 67.5 size 3"};
    // Length, rings along it (every 100 from 50 while short of the length),
    // trail pixels trunc(L / 10), the first six with a smoke puff.
    struct Case {
        float length;
        int rings;
        int trail;
    };
    // Rings stand at 50, 150, 250 and so on, strictly short of the length: 250 gives two, 260
    // three and 50 none. The length runs to the target and not to the impact point; 260 less 32.5
    // would give only two. At 9 the trail is empty as well, since 9 / 10 truncates to 0.
    for (const Case& c : {Case{200.0f, 2, 20}, Case{250.0f, 2, 25}, Case{260.0f, 3, 26}, Case{50.0f, 0, 5},
                          Case{40.0f, 0, 4}, Case{9.0f, 0, 0}}) {
        SCOPED_TRACE(c.length);
        fx->log.calls.clear();
        attack(220, Hit::Face, {kO.x + c.length, kO.y, kO.z});
        Lines want(std::begin(head), std::end(head));
        for (int i = 0; i < c.rings; ++i)
            want.push_back("P 20 222,2,255 *");
        want.insert(want.end(), std::begin(middle), std::end(middle));
        // Puffs alternate with the pixels instead of following them. A length of 50 gives five
        // pixels with a puff each; 200 gives twenty, of which the first six have one.
        for (int i = 0; i < c.trail; ++i) {
            want.push_back("pixel");
            if (i <= 5)
                want.push_back("P 4 242,197,255 *");
        }
        EXPECT_TRUE(sameLines(want, fx->log.lines()));
    }
}

TEST_F(EquipmentAttackEffectsTest, ThePlasmaPistolGlowsAtBothEndsAndStreaksBetween)
{
    attack(201);
    Lines want = {"flash 3 109,255,240", "flash 3 109,255,240", "flash 3 255,255,255", "fading 109,255,240 30 for 1",
                  "P 16 109,255,240 30", "P 16 136,255,255 22", "P 16 255,255,255 14",
                  "pixels x16 136,255,255 speed 0.3 spread 2 size 3", "P 24 204,255,255 160",
                  "P 16 109,255,240 48", "P 16 136,255,255 40", "P 16 255,255,255 32",
                  "pixels x12 136,255,255 speed 0.4 spread 2 size 3"};
    // Both ends count, so there are 25 streak pixels, and the first eight are followed by a puff.
    for (int i = 0; i <= 24; ++i) {
        want.push_back("pixel");
        if (i <= 7)
            want.push_back("P 4 221,255,255 *");
    }
    // Fatal on a mismatch, because the loop below counts pixels by their place in this list.
    ASSERT_TRUE(sameLines(want, fx->log.lines()));
    // The streak pixels start alternately at the impact and at the muzzle.
    int pixel = 0;
    for (const EmitterCall& call : fx->log.calls)
        if (call.line == "pixel" && call.particle) {
            const float start = pixel % 2 == 0 ? kP.x : kO.x;
            // The tolerance of 27 is small against the 167.5 between the two ends, so a pixel
            // starting at the wrong end fails.
            EXPECT_NEAR(call.particle->x, start, 20.0f + 6.0f + 1.0f) << pixel;
            ++pixel;
        }
    // Makes sure the loop really saw all the pixels, as entries without a particle are passed
    // over.
    EXPECT_EQ(pixel, 25);
}

TEST_F(EquipmentAttackEffectsTest, ThePowerHammerShakesTheGroundInFront)
{
    // Heading 0 faces -z: the blow lands 60 ahead, 12 up, on the block below.
    ASSERT_TRUE(fx->terrain->addBlockAt(createBlock(fx->terrain, 24, 0, -1), 2, 0, 0));
    // A heading other than 0, so that a blow or wave ignoring the player's turn would be noticed.
    player->rotationY = 30.0f;
    attack(202);
    EXPECT_TRUE(sameLines({"pixels x30 109,255,240 speed * spread 5 size 3"}, fx->log.lines()));
    const auto* wave = fx->only<ShockwaveExplosionEffect>();
    ASSERT_NE(wave, nullptr);
    // The wave is turned a quarter further than the player: 30 + 90.
    EXPECT_FLOAT_EQ(wave->rotationY, 120.0f);
    EXPECT_FLOAT_EQ(wave->alpha, 0.65f);
    // Without sparks and puffs, what is left of the shockwave is its rings and its rim dust.
    EXPECT_FALSE(wave->showSparks);
    EXPECT_FALSE(wave->showPuffs);
    const Vec3 forward = player->getForwardVector();
    // Worked out from the player's own forward vector, 60 ahead on the ground plane; the height 62
    // is the player's 50 plus 12.
    expectAt({wave->x, wave->y, wave->z}, {100.0f + forward.x * 60.0f, 62.0f, 100.0f + forward.z * 60.0f},
             "the blow");
    EXPECT_NE(fx->only<DirtExplosionEffect>(), nullptr);
}

TEST_F(EquipmentAttackEffectsTest, TheFlameThrowerBeamReachesFourFifthsOfTheRange)
{
    attack(227);
    ASSERT_FALSE(fx->log.calls.empty());
    const EmitterCall& beam = fx->log.calls[0];
    expectAt(beam.at, kO, "beam start");
    // The end point is still the impact point, 167.5 from the muzzle. The reach is the separate
    // length in the logged line, 320 = 0.8 x 400, and goes beyond it.
    expectAt(beam.to, kP, "beam end");
    // The cast holds because SetUp put a MoreShooting into fx->shooting.
    const EffectRgb c = static_cast<MoreShooting*>(fx->shooting)->second;
    // (229 f, 114 f g, 0) with f and g of 0.8-1 and 0.9-1.
    EXPECT_GE(c.r, 183);
    EXPECT_LE(c.r, 229);
    // Lowest values: 229 x 0.8 is 183.2 and 114 x 0.8 x 0.9 is about 82.1, which gives the lower
    // bounds 183 and 82.
    EXPECT_GE(c.g, 82);
    EXPECT_LE(c.g, 114);
    EXPECT_EQ(c.b, 0);
}

TEST_F(EquipmentAttackEffectsTest, WithoutAWorldOrAnItemOnlyTheFirstLineIsShown)
{
    // The global is put back right after the one shot, since the later calls are meant to fail for
    // other reasons and the teardown follows.
    Environment* world = currentEnvironment;
    currentEnvironment = nullptr;
    attack(204);
    currentEnvironment = world;
    // Here the world is present but the item is missing; in the next call the item is there and
    // the holder is missing.
    createAttackEffectForEquipment(weaponFor("x"), nullptr, player, nullptr, face, kO.x, kO.y, kO.z, kT.x, kT.y,
                                   kT.z);
    createAttackEffectForEquipment(weaponFor("x"), item(204), nullptr, nullptr, face, kO.x, kO.y, kO.z, kT.x, kT.y,
                                   kT.z);
    EXPECT_TRUE(fx->log.calls.empty());
    EXPECT_TRUE(fx->effectsInTerrain().empty());
}

TEST_F(EquipmentAttackEffectsTest, ItemsThatReadTheWeaponShowNothingWithoutOne)
{
    // The null weapon is passed directly because attack() would replace it with a new one.
    for (int32_t id : {202, 208, 220, 227}) {
        SCOPED_TRACE(id);
        createAttackEffectForEquipment(nullptr, item(id), player, nullptr, face, kO.x, kO.y, kO.z, kT.x, kT.y, kT.z);
    }
    EXPECT_TRUE(fx->log.calls.empty());
    EXPECT_TRUE(fx->effectsInTerrain().empty());
    // Others need no weapon.
    createAttackEffectForEquipment(nullptr, item(206), player, nullptr, face, kO.x, kO.y, kO.z, kT.x, kT.y, kT.z);
    // The two flashes from the table row of 206, so the missing weapon changed nothing for this
    // item.
    EXPECT_EQ(fx->log.calls.size(), 2u);
}

TEST_F(EquipmentAttackEffectsTest, AShotOfNoLengthLandsBelowTheMuzzle)
{
    // Start and target coincide, so the shot has no direction along which the impact point could
    // be set back.
    attack(200, Hit::Face, kO);
    const EmitterCall& tracer = fx->log.calls.at(2);
    ASSERT_EQ(tracer.line, "tracer 200..250 4");
    // The 32.5 are then taken straight down, from 100 to 67.5, instead of dividing by a length of
    // 0.
    expectAt(tracer.to, {kO.x, kO.y - 32.5f, kO.z}, "impact of a shot of no length");
}

// ---- the lockstep: the one synchronised draw of the muzzle light ----

class EquipmentAttackLockstepTest : public EquipmentAttackEffectsTest {
protected:
    void SetUp() override
    {
        EquipmentAttackEffectsTest::SetUp();
        network.startGame();
        setGameNetwork(&network);
        // Cleared and limited before logging is switched on, so the log holds only what the test
        // itself causes.
        clearSyncLog();
        setSyncLogLineLimit(3000);
        setSyncLogging(true);
    }
    // Undoes the setup before the base fixture goes. The global network pointer has to be unset
    // while the member it points at still exists.
    void TearDown() override
    {
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        EquipmentAttackEffectsTest::TearDown();
    }

    LoopbackGameNetwork network{1};
};

TEST_F(EquipmentAttackLockstepTest, AfterDarkOnlyTheGunsWithAMuzzleLightDrawOnce)
{
    // Dark enough for the light; further down 0.9 counts as daylight.
    fx->terrain->setBrightness(0.75f);
    // The ids whose guns light the muzzle. In lockstep the machines must make the same
    // synchronised draws, so a draw too many or too few matters even though the light is only
    // decoration.
    const std::vector<int32_t> lit = {200, 204, 205, 209, 217, 223, 226, 227};
    // Runs past the ids of the table on both sides, so ids outside it are held to no draw as well.
    for (int32_t id = 195; id <= 232; ++id) {
        SCOPED_TRACE(id);
        const int32_t before = srands;
        attack(id);
        const bool lights = std::find(lit.begin(), lit.end(), id) != lit.end();
        EXPECT_EQ(srands - before, lights ? 1 : 0);
    }
}

TEST_F(EquipmentAttackLockstepTest, TheTraceShowsTheDrawCountAroundTheLight)
{
    fx->terrain->setBrightness(0.5f);
    const int32_t n = srands;
    attack(200, Hit::Face, kT, weaponFor("Pistol"));
    // The count stays at n through the first four lines and is n + 1 in the last, which places the
    // single draw between the second and third light line. "muzzleFlashLight = 0" says that no
    // light existed yet.
    const std::vector<std::string> want = {
        "createAttackEffectForEquipment1 - Pistol, srands = " + std::to_string(n),
        "createAttackEffectForEquipment2 - srands = " + std::to_string(n) +
            ", player = 3, effect type = 200, attackOrigin = 100.000000, 100.000000, 100.000000",
        "showMuzzleFlashLight1 - ambientLighting = 0.500000, srands = " + std::to_string(n),
        "showMuzzleFlashLight2 - muzzleFlashLight = 0, srands = " + std::to_string(n),
        "showMuzzleFlashLight3 - srands = " + std::to_string(n + 1),
    };
    EXPECT_EQ(getSyncLog(), want);

    // The light then exists: a second shot moves it and draws its strength.
    ASSERT_NE(player->muzzleFlashLight, nullptr);
    clearSyncLog();
    attack(204);
    ASSERT_EQ(getSyncLog().size(), 5u);
    // The light is now reported as present, and the count still lacks the draw of this shot, which
    // comes after this line.
    EXPECT_EQ(getSyncLog()[3], "showMuzzleFlashLight2 - muzzleFlashLight = 1, srands = " + std::to_string(n + 1));
    EXPECT_EQ(srands, n + 2);

    // In daylight: the first trace line of the light and no draw.
    fx->terrain->setBrightness(0.9f);
    clearSyncLog();
    // The light code is entered but stops after tracing the brightness, so that line is the last
    // in the log.
    attack(209, Hit::Face, kT, weaponFor("Minigun"));
    EXPECT_EQ(getSyncLog().back(), "showMuzzleFlashLight1 - ambientLighting = 0.900000, srands = " +
                                       std::to_string(n + 2));
    EXPECT_EQ(srands, n + 2);

    // The shotgun never lights the muzzle; an item without attack effect
    // traces both entry lines.
    fx->terrain->setBrightness(0.5f);
    clearSyncLog();
    attack(203);
    attack(211, Hit::Face, kT, weaponFor("Spotter"));
    EXPECT_EQ(srands, n + 2);
    // Two entry lines for each of the two shots and none from the light; index 2 is thus the first
    // line of the second shot.
    ASSERT_EQ(getSyncLog().size(), 4u);
    EXPECT_EQ(getSyncLog()[2], "createAttackEffectForEquipment1 - Spotter, srands = " + std::to_string(n + 2));
}

TEST_F(EquipmentAttackLockstepTest, AHolderThatIsNoPlayerCharacterHasNoFlashOrLight)
{
    fx->terrain->setBrightness(0.5f);
    const int32_t before = srands;
    // Called directly because attack() passes the player as holder; the target is a plain
    // TerrainCharacter.
    createAttackEffectForEquipment(weaponFor("Machine Gun"), item(204), target, nullptr, face, kO.x, kO.y, kO.z,
                                   kT.x, kT.y, kT.z);
    EXPECT_EQ(srands, before);
    // The machine gun's row without its two flashes: dust, tracer and impact do not depend on the
    // holder being a player.
    EXPECT_TRUE(sameLines({kDust + "30", "tracer 200..250 4", kImpact8}, fx->log.lines()));
    // Only the two entry lines, so the light code was not even entered.
    EXPECT_EQ(getSyncLog().size(), 2u);
}

TEST_F(EquipmentAttackLockstepTest, TheMuzzleLightGoesOutAfterATenthOfASecondOfTurns)
{
    fx->terrain->setBrightness(0.5f);
    attack(204);
    TerrainLight* light = player->muzzleFlashLight;
    ASSERT_NE(light, nullptr);
    // A newly made light may start anywhere from 1 to 16; the check after the next shot requires
    // at least 9 from the light that already exists.
    EXPECT_GE(light->intensity, 1);
    EXPECT_LE(light->intensity, 16);
    EXPECT_FLOAT_EQ(light->radius, 400.0f);
    // Ten units along the look direction (heading 0: -z) from the centre.
    const Vec3 c = player->getCenterPosition();
    EXPECT_EQ(light->cell.z, static_cast<float>(fx->terrain->worldToCell(c.z - 10.0f)));

    // Frames alone do not end it; turns do.
    frames(10);
    EXPECT_GT(light->intensity, 0);
    TurnClock::get().advanceSeconds(0.05f);
    EXPECT_GT(light->intensity, 0);
    // 0.05 + 0.1 = 0.15 s of turns since the shot, past the tenth of a second.
    TurnClock::get().advanceSeconds(0.1f);
    // The light object stays and only its intensity drops to 0, so the pointer is still good for
    // the following shots.
    EXPECT_EQ(light->intensity, 0);

    // A shot while it is lit starts the tenth of a second again.
    attack(204);
    EXPECT_GE(light->intensity, 9);
    TurnClock::get().advanceSeconds(0.05f);
    attack(204);
    // By now 0.1 s have passed since the earlier shot but only 0.05 s since the latest, so the
    // light is still on only if that shot restarted the time.
    TurnClock::get().advanceSeconds(0.05f);
    EXPECT_GT(light->intensity, 0);
    TurnClock::get().advanceSeconds(0.1f);
    EXPECT_EQ(light->intensity, 0);
}

TEST_F(EquipmentAttackEffectsTest, TheLookFollowsHeadingAndPitch)
{
    TerrainPlayerCharacter& look = *player;
    struct Case {
        float pitch, heading;
        Vec3 look;
    };
    // Angles are in degrees. Heading 0 looks along -z and 90 along +x; a positive pitch looks
    // down, so 90 points straight down whatever the heading, and -30 gives 0.5 up and 0.866
    // forward.
    for (const Case& c : {Case{0.0f, 90.0f, {1.0f, 0.0f, 0.0f}}, Case{90.0f, 37.0f, {0.0f, -1.0f, 0.0f}},
                          Case{0.0f, 0.0f, {0.0f, 0.0f, -1.0f}}, Case{0.0f, 180.0f, {0.0f, 0.0f, 1.0f}},
                          Case{-30.0f, 0.0f, {0.0f, 0.5f, -0.866f}}}) {
        look.shownPitch = c.pitch;
        look.rotationY = c.heading;
        const Vec3 d = look.getLookDirection();
        // Cut to thousandths: within one of them below the exact value.
        EXPECT_NEAR(d.x, c.look.x, 1.1e-3f) << c.pitch << " " << c.heading;
        EXPECT_NEAR(d.y, c.look.y, 1.1e-3f) << c.pitch << " " << c.heading;
        EXPECT_NEAR(d.z, c.look.z, 1.1e-3f) << c.pitch << " " << c.heading;
        // Times a thousand the component must be a whole number, which shows that the cut was
        // really made and the value is not merely close.
        for (float v : {d.x, d.y, d.z})
            EXPECT_FLOAT_EQ(v * 1000.0f, std::round(v * 1000.0f));
    }
    // Offsets add to both angles.
    look.shownPitch = -20.0f;
    look.rotationY = 45.0f;
    // -20 + 20 = 0 and 45 + 45 = 90, so the result has to match the first case above, straight
    // along +x.
    const Vec3 turned = look.getLookDirection(20.0f, 45.0f);
    EXPECT_NEAR(turned.x, 1.0f, 1.1e-3f);
    EXPECT_NEAR(turned.y, 0.0f, 1.1e-3f);
}

}  // namespace
