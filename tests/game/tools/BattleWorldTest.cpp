// The battle's set-up and script: every turret kind stands powered on the
// ground round the barracks, the waves come when and where they should, and
// the set-up refuses what does not fit instead of fighting a smaller battle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "game/blocks/Barracks.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/TurretBlock.h"
#include "game/characters/Enemy.h"
#include "game/tools/BattleWorld.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"

namespace {

struct Enemies {
    int32_t count = 0;
    std::set<int32_t> types;
    bool allOnEntry = true;
};

// The live enemies: how many, of which types, and whether each stands where
// the waves enter (16 cells from the barracks' anchor, either way).
Enemies enemiesIn(const BattleWorld& world)
{
    Enemies seen;
    const Vec3 anchor = currentBarracks->getAnchorCell();
    for (TerrainCharacter* character : world.getTerrain()->characters) {
        auto* enemy = dynamic_cast<Enemy*>(character);
        if (!enemy || enemy->dead)
            continue;
        ++seen.count;
        seen.types.insert(enemy->objectType);
        const Vec3 cell = enemy->getCellPosition();
        const float away = std::max(std::fabs(cell.x - anchor.x), std::fabs(cell.z - anchor.z));
        seen.allOnEntry = seen.allOnEntry && away == static_cast<float>(BattleWorld::kEntryDistance);
    }
    return seen;
}

TEST(BattleWorld, EveryTurretKindStandsPoweredOnTheGround)
{
    // The tool's battle, and the benchmark's with 40 turrets.
    for (const int32_t turrets : {0, 40}) {
        SCOPED_TRACE(turrets);
        BattleWorld world;
        BattleWorld::Setup setup;
        setup.seed = 5;
        setup.turrets = turrets;
        std::string error;
        ASSERT_TRUE(world.build(setup, error)) << error;
        ASSERT_NE(currentBarracks, nullptr);

        const std::vector<TurretBlock*> live = world.liveTurrets();
        const int32_t kinds = static_cast<int32_t>(BattleWorld::turretKinds().size());
        const int32_t want = (turrets == 0 ? kinds : turrets) + 4; // and the barracks' four guns
        ASSERT_EQ(static_cast<int32_t>(live.size()), want);
        std::map<int32_t, int32_t> placed;
        const float groundY = currentBarracks->getCell().y;
        for (TurretBlock* turret : live) {
            SCOPED_TRACE(turret->getTypeId());
            ++placed[turret->getTypeId()];
            if (turret->getTypeId() == BattleWorld::kBarracksGuns)
                continue;
            EXPECT_EQ(turret->getCell().y, groundY);
            EXPECT_EQ(turret->getMountFace(), 0);
            ASSERT_NE(turret->powerObject, nullptr);
            EXPECT_TRUE(turret->powerObject->isPowered());
        }
        for (const int32_t type : BattleWorld::turretKinds())
            EXPECT_GE(placed[type], 1) << "type " << type;
        EXPECT_EQ(placed[BattleWorld::kBarracksGuns], 4);
        // The counts list what stands.
        for (const auto& [type, count] : world.getCounts())
            EXPECT_EQ(count.placed, placed[type]) << "type " << type;
    }
}

TEST(BattleWorld, WavesEnterOnTheSquareEveryThreeSeconds)
{
    BattleWorld world;
    BattleWorld::Setup setup;
    setup.seed = 5;
    setup.enemies = 13; // five waves of three, the last one short
    std::string error;
    ASSERT_TRUE(world.build(setup, error)) << error;
    const int32_t waveTurns = static_cast<int32_t>(BattleWorld::kWaveSeconds * framesPerSecond);

    // The first wave comes in the first turn, the next a wave's time later.
    world.runTurn();
    Enemies first = enemiesIn(world);
    EXPECT_EQ(world.getSpawned(), 3);
    EXPECT_EQ(first.count, 3);
    EXPECT_TRUE(first.allOnEntry);
    while (world.getTurnsRun() < waveTurns - 2)
        world.runTurn();
    EXPECT_EQ(world.getSpawned(), 3);
    while (world.getTurnsRun() < waveTurns + 2)
        world.runTurn();
    EXPECT_EQ(world.getSpawned(), 6);
    while (world.getTurnsRun() < 5 * waveTurns + 2)
        world.runTurn();
    EXPECT_EQ(world.getSpawned(), 13);
    // Every kind of the script came, in its order.
    const std::vector<int32_t>& kinds = BattleWorld::enemyKinds();
    std::set<int32_t> types;
    for (TerrainCharacter* character : world.getTerrain()->characters)
        if (auto* enemy = dynamic_cast<Enemy*>(character))
            types.insert(enemy->objectType);
    EXPECT_EQ(types, std::set<int32_t>(kinds.begin(), kinds.end()));
}

TEST(BattleWorld, RefusesWhatDoesNotFit)
{
    // More turrets than the power blocks round the barracks can feed: an
    // error, not a battle of unpowered turrets.
    for (const int32_t turrets : {41, 200}) {
        SCOPED_TRACE(turrets);
        BattleWorld world;
        BattleWorld::Setup setup;
        setup.turrets = turrets;
        std::string error;
        EXPECT_FALSE(world.build(setup, error));
        EXPECT_NE(error.find(std::to_string(turrets) + " turrets"), std::string::npos) << error;
    }
}

} // namespace
