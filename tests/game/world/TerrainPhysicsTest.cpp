/*
 * Drives Terrain::updateCharacterPhysics directly on characters placed in mid-air and checks their
 * speed, position and contacts, mostly after a single step. The expected speeds follow the order
 * of the step: gravity is added, friction multiplies the sum, the move uses the new speed, and a
 * contact then corrects both. The tests build just the blocks they need and put values such as the
 * water level or step factor into the terrain before the call. The characters are not deleted by
 * the tests but go with the world in TearDown.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/app/Environment.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/world/GameSession.h"

namespace {

using namespace handbuilt;

// Counts its landings and keeps its state changes.
template <class Base>
class Watched : public Base {
public:
    using Base::Base;
    // Replaces the base's reaction to landing instead of extending it, so what the tests see after
    // a landing comes from the physics step.
    void onLand() override { ++landings; }
    bool setState(int16_t state) override
    {
        // Noted before the base decides, so a state the base refuses is listed too.
        states.push_back(state);
        return Base::setState(state);
    }
    int landings = 0;
    std::vector<int16_t> states;
};

class TerrainPhysicsTest : public WorldTest {
protected:
    void TearDown() override
    {
        // Characters that left the world go while it still stands; the world
        // releases the rest.
        flushReleasedObjects();
        // The terrain reference dangles from here on, so nothing after this may use it.
        world.reset();
        WorldTest::TearDown();
    }

    // Makes a character already in flight. The default type records landings and states; tests
    // that need a player name that type instead.
    template <class T = Watched<TerrainCharacter>>
    T* falling(float x, float y, float z, Vec3 velocity)
    {
        auto* character = new T(&terrain);
        character->airborne = true;
        // The qualified call runs the Object3D version alone, past any override in the character.
        // Tests that depend on the cell, such as those with water, therefore call updateCell
        // themselves.
        character->Object3D::setPosition(x, y, z);
        character->velocity = velocity;
        return character;
    }

    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(8, 8, 8);
    // Bound to the object world points to, so world has to stay declared above it.
    Terrain& terrain = *world;
};

TEST_F(TerrainPhysicsTest, AFallEndsOneAboveTheBlockTopAtRestAndIdle)
{
    fillGround(terrain, 0, 0, 7, 7, 0); // tops at 50
    // Two units above the top at 50 and moving down at 5, so the landing falls within this one
    // step.
    auto* faller = falling(125.0f, 52.0f, 125.0f, {0.0f, -5.0f, 0.0f});
    terrain.updateCharacterPhysics(faller);
    EXPECT_FALSE(faller->isAirborne());
    EXPECT_FLOAT_EQ(faller->y, 51.0f);
    EXPECT_FLOAT_EQ(faller->x, 125.0f);
    EXPECT_EQ(faller->velocity.x, 0.0f);
    EXPECT_EQ(faller->velocity.y, 0.0f);
    EXPECT_EQ(faller->landings, 1);
    // One landing makes one state change, not one for each contact checked on the way.
    EXPECT_EQ(faller->states, std::vector<int16_t>{320});
    EXPECT_EQ(faller->getOccupiedCell().x, 2.0f);
    EXPECT_EQ(faller->getOccupiedCell().y, 0.0f) << "the block it stands on";
    EXPECT_EQ(faller->getOccupiedFace(), 0);

    // Well above the ground nothing is hit: gravity and air friction only.
    auto* high = falling(225.0f, 300.0f, 225.0f, {1.0f, -2.0f, 0.0f});
    terrain.updateCharacterPhysics(high);
    const float air = terrain.turnFactors.air;
    // Gravity adds 0.9 * -1.5 = -1.35, giving -3.35, and friction is applied to that sum. The
    // position then moves by the new speed, not by the old one.
    const float vy = static_cast<float>(-2.0 + 0.9 * -1.5) * air;
    EXPECT_TRUE(high->isAirborne());
    EXPECT_FLOAT_EQ(high->velocity.y, vy);
    EXPECT_FLOAT_EQ(high->velocity.x, air);
    EXPECT_FLOAT_EQ(high->y, 300.0f + vy);
    EXPECT_EQ(high->landings, 0);
}

TEST_F(TerrainPhysicsTest, AHardOrWetLandingRaisesDust)
{
    fillGround(terrain, 0, 0, 7, 7, 0);
    auto* particles = new SingleParticleEffects();
    setSharedEffect(SharedEffectSlot::SingleParticles, particles);
    struct Case {
        const char* what;
        float vy;
        bool wet;
        int dust;
    };
    const Case cases[] = {{"soft", -6.0f, false, 0}, {"hard", -14.0f, false, 1}, {"soft in water", -6.0f, true, 1}};
    int x = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The effect object is shared by the cases and keeps its particles, so each case counts
        // only what it adds.
        const int before = particles->getParticleCount();
        // The cases fall at x = 75, 175 and 275, in columns of their own, so those already landed
        // are not in the way.
        auto* faller = falling(75.0f + 100.0f * x++, 55.0f, 125.0f, {0.0f, test.vy, 0.0f});
        // A water level above the feet's cell (1) puts it in water.
        terrain.waterLevel = test.wet ? 2 : 0;
        // Has to follow the change of water level and come before the step, since the character's
        // water state is what decides about dust on a soft landing.
        faller->updateCell();
        ASSERT_EQ(faller->isInWater(), test.wet);
        terrain.updateCharacterPhysics(faller);
        EXPECT_FALSE(faller->isAirborne());
        EXPECT_EQ(particles->getParticleCount() - before, test.dust);
    }
    // The slot is emptied before the release, so the shared pointer never refers to a released
    // object.
    setSharedEffect(SharedEffectSlot::SingleParticles, nullptr);
    particles->release(1);
}

TEST_F(TerrainPhysicsTest, CeilingsBounceDownAndWallsTurnTheSpeedBack)
{
    // A ceiling block at cell y 3 (from 150): the head reaches it moving up.
    put(terrain, kBuilding, 2, 3, 2);
    auto* jumper = falling(125.0f, 100.0f, 125.0f, {4.0f, 5.0f, 0.0f});
    const float air = terrain.turnFactors.air;
    const float vx = 4.0f * air;
    const float vy = static_cast<float>(5.0 + 0.9 * -1.5) * air;
    terrain.updateCharacterPhysics(jumper);
    EXPECT_TRUE(jumper->isAirborne());
    // Hitting the ceiling keeps three quarters of the sideways speed and turns a tenth of the
    // upward speed downward: (5 - 1.35) * air becomes that times -0.1.
    EXPECT_FLOAT_EQ(jumper->velocity.x, vx * 0.75f);
    EXPECT_FLOAT_EQ(jumper->velocity.y, vy * -0.1f);
    EXPECT_LT(jumper->y + jumper->getHeight(), 150.0f) << "kept below the ceiling";

    // A wall at cell x 4 (from 200): moving +x, the edge stops 0.01 short.
    put(terrain, kBuilding, 4, 5, 6);
    // The character reaches 20 to each side, so its edge is at 199, one short of the wall. The
    // step would carry it into the block, and a quarter of the speed comes back.
    auto* runner = falling(179.0f, 260.0f, 325.0f, {5.0f, 0.0f, 0.0f});
    terrain.updateCharacterPhysics(runner);
    EXPECT_FLOAT_EQ(runner->velocity.x, 5.0f * air * -0.25f);
    EXPECT_FLOAT_EQ(runner->x, 200.0f - 20.0f - 0.01f);

    // The same wall from the other side, moving -x.
    auto* back = falling(271.0f, 260.0f, 325.0f, {-5.0f, 0.0f, 0.0f});
    terrain.updateCharacterPhysics(back);
    EXPECT_FLOAT_EQ(back->velocity.x, -5.0f * air * -0.25f);
    EXPECT_FLOAT_EQ(back->x, 250.0f + 20.0f + 0.01f);
}

TEST_F(TerrainPhysicsTest, TheWorldsSidesHoldEveryCharacter)
{
    struct Case {
        float x, z, vx, vz;
        float expectedX, expectedZ;
    };
    // The two limits differ: 20 on the low sides, but 400 - 20 - 1 = 379 on the high ones. The
    // third case meets one of each in a corner.
    const float far = 8 * 50.0f - 20.0f - 1.0f;
    const Case cases[] = {
        {10.0f, 200.0f, -3.0f, 0.0f, 20.0f, 200.0f},
        {200.0f, 395.0f, 0.0f, 4.0f, 200.0f, far},
        {395.0f, 5.0f, 4.0f, -4.0f, far, 20.0f},
    };
    for (const Case& test : cases) {
        auto* pushed = falling(test.x, 300.0f, test.z, {test.vx, 0.0f, test.vz});
        terrain.updateCharacterPhysics(pushed);
        EXPECT_FLOAT_EQ(pushed->x, test.expectedX);
        EXPECT_FLOAT_EQ(pushed->z, test.expectedZ);
    }
}

TEST_F(TerrainPhysicsTest, UnderWaterTheWaterFrictionApplies)
{
    // Both factors are set here so that the results do not hang on the terrain's defaults.
    terrain.turnFactors.air = 0.97f;
    terrain.turnFactors.water = 0.873f;
    for (const bool submerged : {false, true}) {
        SCOPED_TRACE(submerged);
        // Level 8 is the full height of this world, which puts the swimmer in cell 3 wholly under
        // water.
        terrain.waterLevel = submerged ? 8 : 0;
        auto* swimmer = falling(125.0f, 150.0f, 125.0f, {2.0f, 0.0f, -2.0f});
        swimmer->updateCell();
        ASSERT_EQ(swimmer->isSubmerged(), submerged);
        terrain.updateCharacterPhysics(swimmer);
        const float f = submerged ? 0.873f : 0.97f;
        // Under the water level gravity is a quarter.
        const double g = submerged ? -1.5 * 0.25 : -1.5;
        EXPECT_FLOAT_EQ(swimmer->velocity.x, 2.0f * f);
        EXPECT_FLOAT_EQ(swimmer->velocity.z, -2.0f * f);
        // In air this is -1.35 * 0.97, about -1.31; under water -0.3375 * 0.873, about -0.29.
        EXPECT_FLOAT_EQ(swimmer->velocity.y, static_cast<float>(0.9 * g) * f);
    }
}

TEST_F(TerrainPhysicsTest, TheStepFactorScalesGravityAndTheMove)
{
    terrain.turnFactors.k = 0.5f;
    auto* faller = falling(125.0f, 300.0f, 125.0f, {0.0f, -2.0f, 0.0f});
    terrain.updateCharacterPhysics(faller);
    // Half a step halves gravity to -0.675 and also the distance moved, but friction is applied in
    // full.
    const float vy = static_cast<float>(-2.0 + 0.9 * (-1.5 * 0.5)) * terrain.turnFactors.air;
    EXPECT_FLOAT_EQ(faller->velocity.y, vy);
    EXPECT_FLOAT_EQ(faller->y, 300.0f + vy * 0.5f);
}

TEST_F(TerrainPhysicsTest, ImmobilisedCharactersDoNotMove)
{
    auto* held = falling(125.0f, 300.0f, 125.0f, {3.0f, -3.0f, 0.0f});
    held->setImmobilized(1);
    terrain.updateCharacterPhysics(held);
    EXPECT_FLOAT_EQ(held->y, 300.0f);
    // The speed is kept and not zeroed: neither gravity nor friction touches it while the
    // character is held.
    EXPECT_FLOAT_EQ(held->velocity.x, 3.0f);
}

// Both characters start below the world at the same speed, so the differing outcome comes from
// their type and from the layer being set.
TEST_F(TerrainPhysicsTest, APlayerFallingBelowTheWorldLeavesItOnlyWithAWorldLayer)
{
    auto* player = falling<TerrainPlayerCharacter>(125.0f, -10.0f, 125.0f, {0.0f, -3.0f, 0.0f});
    auto* other = falling(225.0f, -10.0f, 225.0f, {0.0f, -3.0f, 0.0f});
    terrain.characters = {player, other};

    terrain.updateCharacterPhysics(player);
    EXPECT_FALSE(player->isReleased()) << "no world layer: nothing removes it";

    Environment layer;
    Environment* previous = currentEnvironment;
    currentEnvironment = &layer;
    terrain.updateCharacterPhysics(player);
    terrain.updateCharacterPhysics(other);
    // Put back before the checks, because the layer is a local and the global pointer must not
    // outlive it.
    currentEnvironment = previous;
    // Still readable here, since released objects stay until TearDown flushes them.
    EXPECT_TRUE(player->isReleased());
    EXPECT_FALSE(other->isReleased()) << "other characters handle their own fall below the world";
    EXPECT_EQ(terrain.characters, (std::list<TerrainCharacter*>{other}));
}

// An x that is not a number belongs to no column. This removes even a plain character, and without
// the test setting a world layer, unlike the fall below the world.
TEST_F(TerrainPhysicsTest, ACharacterWithoutADefinedColumnLeavesTheWorld)
{
    auto* lost = falling(NAN, 200.0f, 125.0f, {0.0f, -1.0f, 0.0f});
    terrain.characters = {lost};
    terrain.updateCharacterPhysics(lost);
    EXPECT_TRUE(lost->isReleased());
    EXPECT_TRUE(terrain.characters.empty());
}

TEST_F(TerrainPhysicsTest, AGrapplingCharacterStopsOnWhatItHits)
{
    put(terrain, kBuilding, 2, 3, 2);
    auto* grappler = falling<TerrainPlayerCharacter>(125.0f, 100.0f, 125.0f, {0.0f, 5.0f, 0.0f});
    // The target at y = 800 is far above the ceiling block, which starts at 150, so it is the hit
    // and not arrival that ends the pull.
    grappler->setGrappling(true, {125.0f, 800.0f, 125.0f});
    terrain.updateCharacterPhysics(grappler);
    EXPECT_FALSE(grappler->isGrappling()) << "the ceiling ends the grapple";
    // The bounce applies as for any other character, so the player is already moving down after
    // the step.
    EXPECT_LT(grappler->velocity.y, 0.0f);
}

} // namespace

namespace {

TEST_F(TerrainPhysicsTest, ARunawaySpeedEndsTheSweepInsteadOfHangingTheTurn)
{
    // A wall at the +x edge is hit at once; the sweep would start a billion
    // units back.
    for (int y = 0; y < 8; ++y)
        put(terrain, kBuilding, 7, y, 3);
    auto* shot = falling(300.0f, 160.0f, 175.0f, {1.0e9f, 0.0f, 0.0f});
    terrain.updateCharacterPhysics(shot);
    EXPECT_TRUE(std::isfinite(shot->x));
    // A sweep carried through to the wall would leave it near 350 - 20 = 330. A negative x shows
    // that it gave up on the way, so after such a speed the position may lie outside the world.
    EXPECT_LT(shot->x, 0.0f) << "stopped part of the way";
}

} // namespace
