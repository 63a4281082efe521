/*
 * Tests the functions that turn a projectile hit, a bomb phase or a terrain marker into visible
 * effects. A case builds its input in an EffectFactoryWorld, calls the function under test and
 * then reads two records: the effects that became children of the terrain, and the log of emitter
 * calls. Tables of cases replace that world for each row, so both records start empty. Several
 * tests also compare the synchronised random state before and after the call, which must not
 * change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/FaceDirection.h"
#include "game/blocks/Projectile.h"
#include "game/effects/EnergySphereExplosionEffect.h"
#include "game/effects/ExplosionEffect.h"
#include "game/effects/ImpactEffects.h"
#include "game/effects/MassiveExplosionEffect.h"
#include "game/effects/SparkExplosionEffect.h"
#include "game/items/GameWeapon.h"
#include "tests/game/effects/EffectFactoryTestSupport.h"
#include "tests/game/effects/EffectTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// The first word of every emitter line: what kind of call it was.
Lines callKinds(const EmitterLog& log)
{
    Lines kinds;
    // A line without a space is kept whole, because find then returns npos and substr takes the
    // rest. For example, "pixels x15 109,255,240" gives "pixels".
    for (const std::string& line : log.lines())
        kinds.push_back(line.substr(0, line.find(' ')));
    return kinds;
}

class ImpactEffectsTest : public EffectFactoryTest {
protected:
    void TearDown() override
    {
        // The weapons go before the base teardown, and the list is emptied so that no released
        // pointer stays in it.
        for (GameWeapon* w : weapons)
            w->release(1);
        weapons.clear();
        EffectFactoryTest::TearDown();
    }

    // A projectile of the kind at (150, 60, 90) flying along +x, fired by a
    // weapon of that catalogue id and blast radius; not in the world, so the
    // terrain's children are the impact's effects only.
    WeaponProjectile* projectile(int32_t kind, int32_t weaponId, float aoe = 200.0f)
    {
        auto* w = new GameWeapon();
        w->objectId = weaponId;
        w->aoe = aoe;
        weapons.push_back(w);
        auto* p = new WeaponProjectile(fx->terrain, kind, w, 2);
        p->setLaunchPoint(-1, 150.0f, 60.0f, 90.0f);
        // Launch and target differ only in x, so the flight direction is exactly (1, 0, 0).
        // Stepping back 20 units therefore turns x = 150 into 130 and leaves y and z alone, which
        // is how kP is derived.
        p->setTargetPoint(400.0f, 60.0f, 90.0f);
        return p;
    }

    // Holds each weapon that projectile() made, so TearDown can release it even when a test has
    // changed the projectile's own weapon pointer.
    std::vector<GameWeapon*> weapons;
};

// P, where every impact shows: 20 units back along the flight.
constexpr Vec3 kP{130.0f, 60.0f, 90.0f};

// The weapon id is looked at before the projectile kind. Id 1 leaves the choice to the kind, while
// 228, 210 and 219 override it: kind 10 alone gives a SparkExplosionEffect, but with id 219 it
// gives a LightningEffect and an EnergyExplosionEffect.
TEST_F(ImpactEffectsTest, ImpactsByProjectileKindAndBySpecialWeapon)
{
    struct Case {
        const char* what;
        int32_t kind;
        int32_t weaponId;
        Lines effects;
        Lines calls;
    };
    const Lines fire = {"ExplosionEffect"};
    const Lines fireCalls = {"pixels", "outward"};
    // Fifteen rising pixels, the first six each with a ring above and below,
    // two beams down the column, two pops and a glow.
    Lines gravityCalls;
    // The lists are compared element by element, so the order here must match the order of the
    // emitter calls. The loop gives 15 pixel entries and 12 others mixed into the first six
    // rounds; the five added below make 32.
    for (int i = 0; i < 15; ++i) {
        gravityCalls.push_back("pixel");
        if (i < 6) {
            gravityCalls.push_back("P");
            gravityCalls.push_back("P");
        }
    }
    for (const char* call : {"fading", "fading", "P", "P", "P"})
        gravityCalls.push_back(call);
    const Case cases[] = {
        {"rocket", 2, 1, fire, fireCalls},
        {"missile pack", 3, 1, fire, fireCalls},
        {"bazooka", 4, 1, fire, fireCalls},
        {"warhead", 5, 1, fire, fireCalls},
        {"MIRV warhead", 6, 1, fire, fireCalls},
        {"mortar", 7, 1, fire, fireCalls},
        {"grenade", 16, 1, fire, fireCalls},
        {"the MIRV itself shows nothing here", 8, 1, {}, {}},
        {"the wobbly kind shows nothing", 12, 1, {}, {}},
        {"heavy plasma of equipment shows nothing by its kind", 15, 1, {}, {}},
        {"a kind without an impact", 17, 1, {}, {}},
        {"nuke", 9, 1, {"MassiveExplosionEffect"}, {}},
        {"plasma", 10, 1, {"SparkExplosionEffect"}, {"pixels"}},
        {"heavy plasma turret", 11, 1, {"EnergySphereExplosionEffect"}, {"pixels"}},
        {"flare", 13, 1, {"LightBeamExplosionEffect"}, {"pixels"}},
        {"gas", 14, 1, {"ExplosionEffect"}, {"spray", "pixels", "pixels"}},
        {"the devastator's weapon wins over the kind", 2, 228,
         {"MassiveExplosionEffect", "ExplosionEffect", "LightningEffect"}, fireCalls},
        {"the heavy plasma's weapon wins even for kind 15", 15, 210,
         {"MassiveExplosionEffect", "EnergySphereExplosionEffect"}, {"pixels"}},
        {"the gravity gun's weapon wins over the kind", 10, 219, {"LightningEffect", "EnergyExplosionEffect"},
         gravityCalls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The new world must exist before projectile() runs, since that passes fx->terrain to the
        // projectile.
        fx = std::make_unique<EffectFactoryWorld>();
        WeaponProjectile* p = projectile(c.kind, c.weaponId);
        // The state is saved after the projectile is built and directly before the call, so only
        // draws made by the impact itself can fail the comparison.
        const auto before = EffectFactoryWorld::syncedState();
        createProjectileImpactEffect(p);
        EffectFactoryWorld::expectNoSynchronisedDraws(before);
        EXPECT_EQ(fx->effectsInTerrain(), c.effects);
        EXPECT_EQ(callKinds(fx->log), c.calls);
        for (Effect* e : fx->effectObjects()) {
            // With this weapon the effects sit 25 units above the usual point, at y = 60 + 25 =
            // 85.
            if (c.weaponId == 219)
                expectAt(e->getPosition(), {kP.x, kP.y + 25.0f, kP.z}, e->getClassName());
            else
                expectAt(e->getPosition(), kP, e->getClassName());
        }
        p->release(1);
        // Flushing here keeps released objects of one case from waiting into the next.
        flushReleasedObjects();
    }
}

// As multiples of blast radius / 200, the plasma factor is 0.8 to 1.0 at radius 200, and the heavy
// plasma factor is 1.0 to 1.2 times 2 at radius 400. The bounds are ranges because the factor has
// a random part.
TEST_F(ImpactEffectsTest, ImpactEffectsTakeTheirSizesAndColoursFromTheBlastRadius)
{
    WeaponProjectile* plasma = projectile(10, 1, 200.0f);
    createProjectileImpactEffect(plasma);
    auto* sparks = fx->only<SparkExplosionEffect>();
    ASSERT_NE(sparks, nullptr);
    EXPECT_GE(sparks->getSizeFactor(), 0.8f);
    EXPECT_LE(sparks->getSizeFactor(), 1.0f);
    EXPECT_TRUE(sparks->showRings);
    EXPECT_FALSE(sparks->showSparks);
    EXPECT_EQ(sparks->ringCount, 3);
    ASSERT_EQ(fx->log.lines().size(), 1u);
    // Only the start and the end of the line are compared; the speed between them is left open.
    EXPECT_TRUE(fx->log.lines()[0].starts_with("pixels x15 109,255,240 speed ")) << fx->log.lines()[0];
    EXPECT_TRUE(fx->log.lines()[0].ends_with("spread 20 size 3")) << fx->log.lines()[0];

    fx = std::make_unique<EffectFactoryWorld>();
    WeaponProjectile* heavy = projectile(11, 1, 400.0f);
    createProjectileImpactEffect(heavy);
    auto* sphere = fx->only<EnergySphereExplosionEffect>();
    ASSERT_NE(sphere, nullptr);
    EXPECT_GE(sphere->getSizeFactor(), 2.0f);
    EXPECT_LE(sphere->getSizeFactor(), 2.4f);
    EXPECT_EQ(sphere->soundName, "explosion_plasma.wav");
    EXPECT_FLOAT_EQ(sphere->puffSizeRatio, 0.6f);
    EXPECT_TRUE(fx->log.lines()[0].ends_with("spread 40 size 10")) << fx->log.lines()[0];

    fx = std::make_unique<EffectFactoryWorld>();
    WeaponProjectile* nuke = projectile(9, 1);
    createProjectileImpactEffect(nuke);
    auto* blast = fx->only<MassiveExplosionEffect>();
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->variant, 0);
    EXPECT_TRUE(blast->screenFlash);
    EXPECT_EQ(blast->soundName, "explosion_nuke.wav");
    for (WeaponProjectile* p : {plasma, heavy, nuke})
        p->release(1);
}

// Kind 2 with weapon id 1 normally makes an ExplosionEffect, so an empty terrain and log here can
// only come from the missing projectile, terrain or weapon.
TEST_F(ImpactEffectsTest, NothingWithoutAWeaponOrATerrain)
{
    createProjectileImpactEffect(nullptr);
    WeaponProjectile* orphan = projectile(2, 1);
    orphan->terrain = nullptr;
    createProjectileImpactEffect(orphan);
    WeaponProjectile* unarmed = projectile(2, 1);
    GameWeapon* own = unarmed->weapon;
    unarmed->weapon = nullptr;
    createProjectileImpactEffect(unarmed);
    // The pointer is put back before the release, so the projectile is released with the weapon it
    // was built with.
    unarmed->weapon = own;
    EXPECT_TRUE(fx->effectsInTerrain().empty());
    EXPECT_TRUE(fx->log.lines().empty());
    orphan->release(1);
    unarmed->release(1);
}

TEST_F(ImpactEffectsTest, BombExplosionsShowOnlyInPhaseOne)
{
    struct Case {
        const char* what;
        int32_t typeId;
        int32_t phase;
        Lines effects;
        Vec3 at;
    };
    // The centre of cell (4, 1, 3) with cells 50 units wide: 4 x 50 + 25 = 225, 50 + 25 = 75 and 3
    // x 50 + 25 = 175. TNT adds 20 on each axis, which gives (245, 95, 195).
    const Vec3 centre{225.0f, 75.0f, 175.0f};
    const Case cases[] = {
        {"TNT: the fire explosion 20 units off the centre on each axis", 85, 1, {"ExplosionEffect"},
         {245.0f, 95.0f, 195.0f}},
        {"TNT before its phase", 85, 0, {}, {}},
        {"TNT after its phase", 85, 2, {}, {}},
        {"the barracks: fire at the centre and the big blast", 1, 1, {"ExplosionEffect", "MassiveExplosionEffect"},
         centre},
        {"any other block", 24, 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx = std::make_unique<EffectFactoryWorld>();
        auto* bomb = new Block(fx->terrain, c.typeId);
        bomb->center = centre;
        bomb->weapon = new GameWeapon();
        bomb->weapon->aoe = 300.0f;
        const auto before = EffectFactoryWorld::syncedState();
        createBombExplosion(bomb, c.phase);
        EffectFactoryWorld::expectNoSynchronisedDraws(before);
        EXPECT_EQ(fx->effectsInTerrain(), c.effects);
        // The expected position belongs to the first effect in the terrain, which is the fire
        // explosion in both cases that show something.
        if (!c.effects.empty())
            expectAt(fx->effectObjects().front()->getPosition(), c.at, "the fire explosion");
        if (c.typeId == 85 && c.phase == 1) {
            EXPECT_FLOAT_EQ(fx->effectObjects().front()->getSizeFactor(), 1.5f) << "aoe / 200";
        }
        if (c.typeId == 1) {
            auto* blast = fx->only<MassiveExplosionEffect>();
            ASSERT_NE(blast, nullptr);
            EXPECT_TRUE(blast->startDelayPending) << "it starts 0.15 s later";
            // The blast radius does not set this size: with the same 300 the TNT's fire gets 300 /
            // 200 = 1.5, while this blast stays at 0.8.
            EXPECT_FLOAT_EQ(blast->getSizeFactor(), 0.8f);
            EXPECT_FLOAT_EQ(blast->flashAlpha, 0.6f);
            EXPECT_EQ(blast->soundName, "explosion_nuke.wav");
        }
        bomb->markForDeletion(true);
    }
    // A null block must simply be accepted; the test passes by returning from the call.
    createBombExplosion(nullptr, 1);
}

TEST_F(ImpactEffectsTest, TerrainParticlesRiseOrFallOntoTheGroundNearAMarker)
{
    struct Case {
        const char* what;
        int32_t direction;
        bool ground;
        float yMin, yMax;
        float vyMin, vyMax;
    };
    // The start height is the ground height plus a random part: 0 to 200 when rising and 200 to
    // 400 when falling. Two blocks of 50 put the ground at 100, so the third range becomes 100 to
    // 300. The sign of the direction is also the sign of the vertical speed.
    const Case cases[] = {
        {"rising over empty space from height 0", 1, false, 0.0f, 200.0f, 1.0f, 1.5f},
        {"falling over empty space", -1, false, 200.0f, 400.0f, -1.5f, -1.0f},
        {"rising from the top of the ground", 1, true, 100.0f, 300.0f, 1.0f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx = std::make_unique<EffectFactoryWorld>();
        Block* top = nullptr;
        if (c.ground) {
            // A 3 x 3 pad, two blocks high, around the marker's column.
            for (int x = 2; x <= 4; ++x)
                for (int z = 2; z <= 4; ++z)
                    for (int y = 0; y <= 1; ++y) {
                        Block* b = createBlock(fx->terrain, 24, 0, -1);
                        // Cells 2 to 4 cover 100 to 250 on x and z. A pixel lies at most 40 from
                        // 175, so between 135 and 215, and thus has the pad below it whatever the
                        // random angle.
                        b->moveToCell(x, y, z);
                        fx->terrain->setCellBlock(b, x, y, z);
                        if (x == 3 && z == 3 && y == 1)
                            top = b;
                    }
        }
        const auto before = EffectFactoryWorld::syncedState();
        // The height argument of 999 must have no effect: the expected heights follow from the
        // ground under the marker and never exceed 400.
        createTerrainParticles(9, c.direction, 175.0f, 999.0f, 175.0f, 40.0f);
        EffectFactoryWorld::expectNoSynchronisedDraws(before);
        ASSERT_EQ(fx->log.calls.size(), 1u);
        const Particle* pixel = fx->log.calls[0].particle;
        ASSERT_NE(pixel, nullptr);
        // Pixels start in a ring and not over the whole disc: for radius 40 the distance from the
        // marker lies between 32 and 40. The 0.01 allows for rounding.
        const float r = std::hypot(pixel->x - 175.0f, pixel->z - 175.0f);
        EXPECT_GE(r, 0.8f * 40.0f - 0.01f);
        EXPECT_LE(r, 40.0f + 0.01f);
        EXPECT_GE(pixel->y, c.yMin);
        EXPECT_LE(pixel->y, c.yMax);
        EXPECT_GE(pixel->velocity[4], c.vyMin);
        EXPECT_LE(pixel->velocity[4], c.vyMax);
        EXPECT_FLOAT_EQ(pixel->velocity[3], 0.0f);
        EXPECT_FLOAT_EQ(pixel->velocity[5], 0.0f);
        if (top) {
            const BlockFace* face = top->getFace(FaceTop);
            // The pixel takes the colour of the ground's top face, darkened by that face's
            // brightness. The cast drops the fraction, so the expected value must be truncated and
            // not rounded.
            EXPECT_EQ(pixel->red, static_cast<uint8_t>(face->colorR * faceBrightness(*face)));
        }
    }
}

TEST_F(ImpactEffectsTest, TerrainParticlesNeedKindNineAndAWorldLayer)
{
    createTerrainParticles(8, 1, 175.0f, 0.0f, 175.0f, 40.0f);
    EXPECT_TRUE(fx->log.calls.empty());
    // The same call with kind 9 makes a pixel in a normal world, so here the missing environment
    // is the reason for the empty log. It is restored before the last expectation, so the teardown
    // finds it in place.
    Environment* saved = currentEnvironment;
    currentEnvironment = nullptr;
    createTerrainParticles(9, 1, 175.0f, 0.0f, 175.0f, 40.0f);
    currentEnvironment = saved;
    EXPECT_TRUE(fx->log.calls.empty());
}

TEST_F(ImpactEffectsTest, EachLiveMarkerMakesOnePixelPerTerrainUpdateAStrengthOfZeroFalling)
{
    // The first marker has strength 0 and lasts a second; the second has strength 2 but only 0.02
    // s, which runs out within the one update. Cell 3 has its centre at 175 and cell 5 at 275, so
    // the distance measured below also tells which marker made the pixel.
    fx->terrain->addAreaEffect(3, 0, 3, 0.0f, 40.0f, 1.0f);
    fx->terrain->addAreaEffect(5, 0, 5, 2.0f, 40.0f, 0.02f);
    fx->terrain->updateTurn();
    ASSERT_EQ(fx->log.calls.size(), 1u) << "the short marker ran out first";
    const Particle* pixel = fx->log.calls[0].particle;
    ASSERT_NE(pixel, nullptr);
    EXPECT_LT(pixel->velocity[4], 0.0f) << "strength 0 falls";
    EXPECT_LE(std::hypot(pixel->x - 175.0f, pixel->z - 175.0f), 40.01f);
}

} // namespace
