// The replay's world layer: the four scripted world operations on a small
// built world, and the records it must refuse without touching the world.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/tools/ReplayActions.h"
#include "game/tools/ReplayEnvironment.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kGround = 9;
constexpr int32_t kBuilding = 24;

TurnActionRecord tap(float operation, float x, float y, float z, float value = 0, int32_t player = 2)
{
    TurnActionRecord record;
    record.actionType = ActionTapWorld;
    record.playerNumber = static_cast<uint8_t>(player);
    record.ownerId = player;
    record.params[0] = operation;
    record.params[1] = x;
    record.params[2] = y;
    record.params[3] = z;
    record.params[4] = value;
    return record;
}

class ReplayEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(30);
        gameState = GameStateRecord{};
        floatingBlocks = false;
        seedSyncedRandom(99);
        environment = new ReplayEnvironment();
        terrain = new Terrain(12, 8, 12);
        environment->setTerrain(terrain);
        // Flat ground on the bottom row, then the world counts as built.
        for (int32_t x = 0; x < 12; ++x)
            for (int32_t z = 0; z < 12; ++z)
                terrain->createBlockAt(kGround, x, 0, z, 0, -1);
        terrain->notBuilt = 0;
    }

    void TearDown() override
    {
        delete environment;
        flushReleasedObjects();
        deleteQueuedBlocks();
        flushReleasedObjects();
        gameState = GameStateRecord{};
    }

    int32_t typeAt(int32_t x, int32_t y, int32_t z)
    {
        const Block* block = terrain->getBlockAt(x, y, z);
        return block ? block->getTypeId() : 0;
    }

    ReplayEnvironment* environment = nullptr;
    Terrain* terrain = nullptr;
};

} // namespace

TEST_F(ReplayEnvironmentTest, PlacesTheBlockOfThePlayersTeamAndRemovesIt)
{
    environment->handlePlayerAction(tap(ReplayPlace, 4, 1, 5, kBuilding));
    const Block* placed = terrain->getBlockAt(4, 1, 5);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->getTypeId(), kBuilding);
    EXPECT_EQ(placed->getTeam(), 1);
    EXPECT_EQ(placed->getOwner(), 2);
    EXPECT_EQ(environment->placed, 1);

    // An occupied cell, and a cell in the air with nothing to hold to.
    environment->handlePlayerAction(tap(ReplayPlace, 4, 1, 5, 25));
    environment->handlePlayerAction(tap(ReplayPlace, 8, 5, 8, kBuilding));
    EXPECT_EQ(typeAt(4, 1, 5), kBuilding);
    EXPECT_EQ(typeAt(8, 5, 8), 0);
    EXPECT_EQ(environment->refused, 2);

    environment->handlePlayerAction(tap(ReplayRemove, 4, 1, 5));
    EXPECT_EQ(typeAt(4, 1, 5), 0);
    EXPECT_EQ(environment->removed, 1);
    // Nothing left to remove there.
    environment->handlePlayerAction(tap(ReplayRemove, 4, 1, 5));
    EXPECT_EQ(environment->removed, 1);
    EXPECT_EQ(environment->refused, 3);
}

TEST_F(ReplayEnvironmentTest, ReleasedWaterSpreadsOverTheFollowingTurns)
{
    environment->handlePlayerAction(tap(ReplayWater, 6, 1, 6));
    const Block* water = terrain->getBlockAt(6, 1, 6);
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->getTypeId(), 5);
    EXPECT_TRUE(water->liquid);
    EXPECT_EQ(environment->waterReleased, 1);
    EXPECT_EQ(typeAt(7, 1, 6), 0) << "water spreads in the turn update, not at once";
    for (int turn = 0; turn < 5; ++turn)
        terrain->updateTurn();
    EXPECT_EQ(typeAt(7, 1, 6), 5);
    EXPECT_EQ(typeAt(5, 1, 6), 5);
    // Into an occupied cell nothing is released.
    environment->handlePlayerAction(tap(ReplayWater, 6, 0, 6));
    EXPECT_EQ(typeAt(6, 0, 6), kGround);
    EXPECT_EQ(environment->waterReleased, 1);
}

TEST_F(ReplayEnvironmentTest, ExplosionDamagesBlocksOfEveryTeamWithinItsRadius)
{
    environment->handlePlayerAction(tap(ReplayPlace, 5, 1, 5, kBuilding));
    Block* near = terrain->getBlockAt(5, 1, 5);
    ASSERT_NE(near, nullptr);
    environment->handlePlayerAction(tap(ReplayPlace, 11, 1, 11, kBuilding));
    Block* far = terrain->getBlockAt(11, 1, 11);
    ASSERT_NE(far, nullptr);
    const float nearHp = near->hp, farHp = far->hp;
    // Centred on the cell beside the near block; the far one lies outside 120 units.
    environment->handlePlayerAction(tap(ReplayExplode, 6, 1, 5, 120));
    EXPECT_EQ(environment->explosions, 1);
    EXPECT_TRUE(near->hp < nearHp || near->dead || near->isMarkedForDeletion());
    EXPECT_EQ(far->hp, farHp);
}

TEST_F(ReplayEnvironmentTest, RecordsOutOfRangeAreRefusedAndChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        TurnActionRecord record;
    };
    const Case cases[] = {
        {"no operation", tap(0, 4, 1, 4, kBuilding)},
        {"an unknown operation", tap(5, 4, 1, 4, kBuilding)},
        {"a fraction of an operation", tap(1.5f, 4, 1, 4, kBuilding)},
        {"a NaN operation", tap(nan, 4, 1, 4, kBuilding)},
        {"a NaN cell", tap(ReplayPlace, nan, 1, 4, kBuilding)},
        {"an infinite cell", tap(ReplayPlace, 4, inf, 4, kBuilding)},
        {"a cell below the world", tap(ReplayPlace, 4, -1, 4, kBuilding)},
        {"a cell past the world", tap(ReplayPlace, 12, 1, 4, kBuilding)},
        {"a cell far past any integer", tap(ReplayPlace, 4, 1, 3e9f, kBuilding)},
        {"a fraction of a cell", tap(ReplayPlace, 4.5f, 1, 4, kBuilding)},
        {"block type 0", tap(ReplayPlace, 4, 1, 4, 0)},
        {"block type 123", tap(ReplayPlace, 4, 1, 4, 123)},
        {"a NaN block type", tap(ReplayPlace, 4, 1, 4, nan)},
        {"a radius of 0", tap(ReplayExplode, 4, 1, 4, 0)},
        {"a negative radius", tap(ReplayExplode, 4, 1, 4, -50)},
        {"a NaN radius", tap(ReplayExplode, 4, 1, 4, nan)},
        {"a radius past 1000", tap(ReplayExplode, 4, 1, 4, 1001)},
    };
    int32_t refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t drawsBefore = srands;
        environment->handlePlayerAction(c.record);
        EXPECT_EQ(environment->refused, ++refused);
        EXPECT_EQ(srands, drawsBefore);
        EXPECT_EQ(typeAt(4, 1, 4), 0);
        EXPECT_EQ(typeAt(4, 0, 4), kGround);
    }
    EXPECT_EQ(environment->placed + environment->removed + environment->explosions + environment->waterReleased, 0);
}

TEST_F(ReplayEnvironmentTest, OtherActionTypesAreLeftToTheWorldLayer)
{
    // A chosen bot (4) and a departed player (255) are no world operations.
    TurnActionRecord bot = tap(ReplayPlace, 4, 1, 4, kBuilding);
    bot.actionType = ActionChosenBot;
    environment->handlePlayerAction(bot);
    TurnActionRecord left = tap(ReplayRemove, 4, 0, 4);
    left.actionType = ActionPlayerLeft;
    environment->handlePlayerAction(left);
    EXPECT_EQ(typeAt(4, 1, 4), 0);
    EXPECT_EQ(typeAt(4, 0, 4), kGround);
    EXPECT_EQ(environment->refused, 0);
    EXPECT_EQ(environment->placed + environment->removed, 0);
}
