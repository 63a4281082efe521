// The replay's world layer: the scripted world operations on a small built
// world, what each adds to the trace and the checksum, the records it must
// refuse without touching the world, and the player characters it starts with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/tools/ReplayActions.h"
#include "game/tools/ReplayEnvironment.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

// Feeds hand-made action records to a replay environment and judges each by four traces it can
// leave: the blocks and characters in the world, the environment's counters, the sync log with its
// checksum, and the number of synced random draws. The fixture builds a fresh 12 by 8 by 12 world
// for each test, and the records go through handlePlayerAction one after another, so later steps
// in a test often depend on the cells that earlier ones filled or emptied. Game state, player
// list, network pointer and random stream are global, which is why setup and teardown reset them.
// The last test needs other world dimensions and therefore repeats that work by hand.
constexpr int32_t kGround = 9;
constexpr int32_t kBuilding = 24;

// Packs one world operation the way the environment reads it: params[0] is the operation,
// params[1] to params[3] the cell, params[4] a value whose meaning depends on the operation, a
// block type for placing and a radius for exploding. Everything is a float, so tests can also pass
// fractions, NaN and infinity.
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
    // Resets the global state before the environment and terrain are created, so nothing left by
    // an earlier test reaches them. The fixed seed makes every run draw the same random numbers.
    void SetUp() override
    {
        setFrameRate(30);
        gameState = GameStateRecord{};
        floatingBlocks = false;
        seedSyncedRandom(99);
        resetTurnEngine();
        environment = new ReplayEnvironment();
        terrain = new Terrain(12, 8, 12);
        environment->setTerrain(terrain);
        // Flat ground on the bottom row, then the world counts as built.
        for (int32_t x = 0; x < 12; ++x)
            for (int32_t z = 0; z < 12; ++z)
                terrain->createBlockAt(kGround, x, 0, z, 0, -1);
        terrain->notBuilt = 0;
    }

    // Undoes the globals a test may have switched on, whether or not it did. The network pointer
    // has to be cleared here because it refers to a member of this fixture, which is destroyed
    // right after. The second flush follows the deletion of queued blocks, so objects released by
    // that step are handled too.
    void TearDown() override
    {
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        randomStartPositions = false;
        playersList.clear();
        delete environment;
        flushReleasedObjects();
        deleteQueuedBlocks();
        flushReleasedObjects();
        gameState = GameStateRecord{};
    }

    // Gives 0 for an empty cell, so one comparison covers both "no block" and "wrong block"
    // without a null check in the tests.
    int32_t typeAt(int32_t x, int32_t y, int32_t z)
    {
        const Block* block = terrain->getBlockAt(x, y, z);
        return block ? block->getTypeId() : 0;
    }

    // Trace lines are kept only while a network game runs.
    void traceOn()
    {
        network.startGame();
        setGameNetwork(&network);
        clearSyncLog();
        setSyncLogging(true);
    }

    // Keeps the given order in the list. Teams are the number plus 100, so player 3 is in team 103
    // and a check cannot pass by mistaking one for the other.
    void setPlayers(std::initializer_list<int32_t> numbers)
    {
        playersList.clear();
        for (int32_t number : numbers) {
            PlayerRecord record{};
            record.playerNumber = number;
            record.team = number + 100;
            playersList.push_back(record);
        }
    }

    ReplayEnvironment* environment = nullptr;
    // Created in SetUp and handed to the environment; TearDown deletes only the environment.
    Terrain* terrain = nullptr;
    LoopbackGameNetwork network{1};
};

} // namespace

TEST_F(ReplayEnvironmentTest, PlacesTheBlockOfThePlayersTeamAndRemovesIt)
{
    environment->handlePlayerAction(tap(ReplayPlace, 4, 1, 5, kBuilding));
    // This pointer is read only before the remove below; after that the cell is asked again
    // through typeAt.
    const Block* placed = terrain->getBlockAt(4, 1, 5);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->getTypeId(), kBuilding);
    // Team and owner differ here, 1 and 2, so swapping them would fail.
    EXPECT_EQ(placed->getTeam(), 1);
    EXPECT_EQ(placed->getOwner(), 2);
    EXPECT_EQ(environment->placed, 1);

    // An occupied cell, and a cell in the air with nothing to hold to.
    environment->handlePlayerAction(tap(ReplayPlace, 4, 1, 5, 25));
    environment->handlePlayerAction(tap(ReplayPlace, 8, 5, 8, kBuilding));
    // The refused record asked for type 25, so an overwrite would show as a changed type and not
    // only in the counter.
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
    // The count of turns is only a generous allowance for the water to reach both neighbours along
    // x; the test does not pin down the exact turn.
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
    // Hit points are taken after both placements and just before the blast, so any difference
    // comes from the explosion alone.
    const float nearHp = near->hp, farHp = far->hp;
    // Centred on the cell beside the near block; the far one lies outside 120 units.
    environment->handlePlayerAction(tap(ReplayExplode, 6, 1, 5, 120));
    EXPECT_EQ(environment->explosions, 1);
    // Cells are 50 units wide, so the near block's centre is 50 units from the blast and the far
    // one's about 390 (250 along x, 300 along z). The near block may be damaged or destroyed
    // outright, and any of the three signs counts.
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
    // Limits are probed right at the edge: x 12 and y 8 are the first values past a world of 12
    // columns and 8 rows, and 1001 is just over the largest radius. NaN gets its own cases because
    // every ordered comparison with it is false, so a test such as "below 0 or too large" lets it
    // through. 3e9 exceeds the int32 maximum of about 2.1e9, where converting a float to an
    // integer is undefined, so the range must be checked before the conversion.
    const Case cases[] = {
        {"no operation", tap(0, 4, 1, 4, kBuilding)},
        {"an unknown operation", tap(6, 4, 1, 4, kBuilding)},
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
        {"a spawn past the world", tap(ReplaySpawn, 4, 8, 4)},
        {"a NaN spawn cell", tap(ReplaySpawn, 4, 1, nan)},
    };
    int32_t refused = 0;
    traceOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Peers share the synced random stream, so a refused record that drew even one number
        // would shift every later draw.
        const int32_t drawsBefore = srands;
        environment->handlePlayerAction(c.record);
        // The expected count rises by one per case, so a record refused twice or silently ignored
        // fails at its own case.
        EXPECT_EQ(environment->refused, ++refused);
        EXPECT_EQ(srands, drawsBefore);
        // A refusal adds nothing: a peer that ran the operation differs from here on.
        EXPECT_EQ(getSyncChecksum(), 0);
        EXPECT_TRUE(getSyncLog().empty());
        EXPECT_EQ(typeAt(4, 1, 4), 0);
        EXPECT_EQ(typeAt(4, 0, 4), kGround);
    }
    EXPECT_EQ(environment->placed + environment->removed + environment->explosions + environment->waterReleased +
                  environment->spawned,
              0);
    EXPECT_TRUE(terrain->characters.empty());
}

TEST_F(ReplayEnvironmentTest, OtherActionTypesAreLeftToTheWorldLayer)
{
    // A chosen bot (4) and a departed player (255) are no world operations.
    TurnActionRecord bot = tap(ReplayPlace, 4, 1, 4, kBuilding);
    // Only the action type is changed; the params still describe a valid placement. If the type
    // were not checked first, the block would appear.
    bot.actionType = ActionChosenBot;
    environment->handlePlayerAction(bot);
    TurnActionRecord left = tap(ReplayRemove, 4, 0, 4);
    // Aimed at a ground block that exists, so a wrongly executed removal would be visible.
    left.actionType = ActionPlayerLeft;
    environment->handlePlayerAction(left);
    EXPECT_EQ(typeAt(4, 1, 4), 0);
    EXPECT_EQ(typeAt(4, 0, 4), kGround);
    // Leaving a record alone is different from refusing it: the refusal counter must not move
    // either.
    EXPECT_EQ(environment->refused, 0);
    EXPECT_EQ(environment->placed + environment->removed, 0);
}

TEST_F(ReplayEnvironmentTest, EachOperationThatRunsTracesItsLineAndAddsOperationAndCellToTheChecksum)
{
    traceOn();
    struct Case {
        TurnActionRecord record;
        const char* line;   // %d: the spawned character's id
        int32_t checksum;   // OP << 24 | X << 16 | Y << 8 | Z
    };
    // The order matters: the removal needs the block placed by the case before it. The checksum
    // column is one operation's share, for example exploding at 2, 1, 11 gives 3 << 24 | 2 << 16 |
    // 1 << 8 | 11 = 0x0302010b.
    const Case cases[] = {
        {tap(ReplayPlace, 4, 1, 5, kBuilding), "2 add block (1)", 0x01040105},
        {tap(ReplayRemove, 4, 1, 5), "2 remove block (1)", 0x02040105},
        {tap(ReplayWater, 6, 1, 7), "2 release water at 6, 1, 7", 0x04060107},
        {tap(ReplaySpawn, 9, 6, 3), "2 spawn character %d at 9, 6, 3", 0x05090603},
        {tap(ReplayExplode, 2, 1, 11, 40), "2 explode at 2, 1, 11 radius 40", 0x0302010b},
    };
    int32_t checksum = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        clearSyncLog();
        // Read before the operation runs, since a spawned character takes the counter's current
        // value as its id.
        const int32_t nextId = gameState.objectIdCounter;
        environment->handlePlayerAction(c.record);
        ASSERT_FALSE(getSyncLog().empty());
        char expected[96];
        // Lines without %d simply ignore the extra argument, so one call serves all cases.
        std::snprintf(expected, sizeof expected, c.line, nextId);
        // Only the first line is compared; an operation may log more after its own line.
        EXPECT_EQ(getSyncLog().front(), expected);
        // The checksum accumulates over the cases although the log is cleared for each: after
        // placing and removing it is 0x01040105 + 0x02040105 = 0x0308020a. Adding as unsigned
        // keeps a wrap-around well defined.
        checksum = static_cast<int32_t>(static_cast<uint32_t>(checksum) + static_cast<uint32_t>(c.checksum));
        EXPECT_EQ(getSyncChecksum(), checksum);
    }
    EXPECT_EQ(environment->refused, 0);
    // The largest byte in each coordinate must stay in its own position and not spill into the
    // operation.
    EXPECT_EQ(ReplayEnvironment::operationChecksum(5, 255, 255, 255), 0x05ffffff);
}

TEST_F(ReplayEnvironmentTest, SpawnDropsAnEnemyOntoTheGroundOfTheColumn)
{
    // A block two above the ground: the enemy lands on it, not on the ground.
    environment->handlePlayerAction(tap(ReplayPlace, 3, 1, 3, kBuilding));
    environment->handlePlayerAction(tap(ReplaySpawn, 3, 7, 3));
    environment->handlePlayerAction(tap(ReplaySpawn, 8, 7, 8));
    // Must stop the test on failure, because front and back below are undefined on an empty list.
    ASSERT_EQ(terrain->characters.size(), 2u);
    EXPECT_EQ(environment->spawned, 2);
    const TerrainCharacter* onBlock = terrain->characters.front();
    const TerrainCharacter* onGround = terrain->characters.back();
    for (const TerrainCharacter* enemy : {onBlock, onGround}) {
        EXPECT_TRUE(enemy->isNonPlayer());
        EXPECT_EQ(enemy->team, ReplayEnvironment::kSpawnTeam);
        EXPECT_EQ(enemy->hp, ReplayEnvironment::kSpawnHitPoints);
        EXPECT_EQ(enemy->maxHp, ReplayEnvironment::kSpawnHitPoints);
        EXPECT_FALSE(enemy->isAirborne());
    }
    // Two filled rows of 50 units reach up to 100 and the enemy rests one unit above, at 101; over
    // bare ground it is 50 + 1 = 51. The x value is the middle of column 3: 3 * 50 + 25 = 175.
    EXPECT_EQ(onBlock->getPosition().y, 101.0f);
    EXPECT_EQ(onBlock->getPosition().x, 175.0f);
    EXPECT_EQ(onGround->getPosition().y, 51.0f);
    EXPECT_EQ(onBlock->getOccupiedCell().y, 1.0f);
    EXPECT_NE(onBlock->objectId, onGround->objectId);
}

TEST_F(ReplayEnvironmentTest, ExplosionHitsAndPushesTheCharactersItReaches)
{
    environment->handlePlayerAction(tap(ReplaySpawn, 5, 7, 5));
    environment->handlePlayerAction(tap(ReplaySpawn, 11, 7, 11));
    TerrainCharacter* near = terrain->characters.front();
    TerrainCharacter* far = terrain->characters.back();
    // Taken after both spawns so that only draws made by the explosion are counted.
    const int32_t drawsBefore = srands;
    // Right under the centre of the near one's cell, 24 units below it.
    environment->handlePlayerAction(tap(ReplayExplode, 5, 1, 5, 100));
    EXPECT_EQ(environment->explosionHits, 1);
    EXPECT_LT(near->hp, ReplayEnvironment::kSpawnHitPoints);
    // The far enemy stands six columns away along both x and z, about 424 units, well outside the
    // radius of 100.
    EXPECT_EQ(far->hp, ReplayEnvironment::kSpawnHitPoints);
    EXPECT_FALSE(far->isAirborne());
    // The one reached is thrown (straight up: two draws pick its direction, one its lift).
    EXPECT_TRUE(near->isAirborne());
    EXPECT_GT(near->velocity.y, 0.0f);
    // Exactly three draws in total also shows that the character out of reach cost none.
    EXPECT_EQ(srands, drawsBefore + 3);
}

TEST_F(ReplayEnvironmentTest, PlayersStartBesideTheBarracksOrTheMiddleInPlayerNumberOrder)
{
    // The local player's record comes first in the session's list.
    setPlayers({2, 1, 3});
    gameState.characterHealthFactor = 0.5f;
    const int32_t drawsBefore = srands;
    // The argument is the local player's number, not an index into the list.
    environment->addPlayerCharacters(2);
    ASSERT_EQ(environment->playerCharacters.size(), 3u);
    // With random start positions off, placing the players must leave the synced random stream
    // untouched.
    EXPECT_EQ(srands, drawsBefore);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TerrainCharacter* character = environment->playerCharacters[i];
        EXPECT_NE(dynamic_cast<TerrainPlayerCharacter*>(character), nullptr);
        // Index i holds player i + 1 although the list was given as 2, 1, 3, so the characters are
        // ordered by number.
        EXPECT_EQ(character->playerNumber, i + 1);
        EXPECT_EQ(character->team, i + 101);
        EXPECT_EQ(character->isLocal, i + 1 == 2);
        EXPECT_EQ(character->hp, 100.0f);
        EXPECT_EQ(character->maxHp, 100.0f);
        // Two columns apart from the middle (6, 6), standing on the ground.
        EXPECT_EQ(character->getPosition().x, static_cast<float>(6 + 2 * i) * 50.0f + 25.0f);
        EXPECT_EQ(character->getPosition().z, 325.0f);
        EXPECT_EQ(character->getPosition().y, 51.0f);
    }
    EXPECT_EQ(environment->localCharacter, environment->playerCharacters[1]);
    EXPECT_EQ(environment->getPlayerCharacter(3), environment->playerCharacters[2]);
    // Ids follow the player numbers, not the list: every peer gives the same ones.
    EXPECT_LT(environment->playerCharacters[0]->objectId, environment->playerCharacters[1]->objectId);
    EXPECT_LT(environment->playerCharacters[1]->objectId, environment->playerCharacters[2]->objectId);
}

// Works without the fixture because it needs a world of another size, so it has to set up and
// clean up the globals itself.
TEST(ReplayEnvironmentStart, RandomStartCellsAreDrawnAtLeastTenCellsInsideTheEdges)
{
    setFrameRate(30);
    gameState = GameStateRecord{};
    seedSyncedRandom(5);
    playersList.clear();
    for (int32_t number = 1; number <= 40; ++number) {
        PlayerRecord record{};
        record.playerNumber = number;
        playersList.push_back(record);
    }
    randomStartPositions = true;
    auto* environment = new ReplayEnvironment();
    // 22 cells wide: the start columns are 10 and 11 only.
    auto* terrain = new Terrain(22, 4, 23);
    environment->setTerrain(terrain);
    for (int32_t x = 0; x < 22; ++x)
        for (int32_t z = 0; z < 23; ++z)
            terrain->createBlockAt(kGround, x, 0, z, 0, -1);
    terrain->notBuilt = 0;
    const int32_t drawsBefore = srands;
    // Forty players share only 2 * 3 = 6 possible cells, so several necessarily start in the same
    // one.
    environment->addPlayerCharacters(1);
    // x, then z, per player.
    EXPECT_EQ(srands, drawsBefore + 80);
    bool sawLow = false, sawHigh = false;
    for (const TerrainCharacter* character : environment->playerCharacters) {
        const int32_t x = terrain->worldToCell(character->getPosition().x);
        const int32_t z = terrain->worldToCell(character->getPosition().z);
        EXPECT_TRUE(x == 10 || x == 11) << x;
        EXPECT_TRUE(z >= 10 && z <= 12) << z;
        sawLow = sawLow || x == 10;
        sawHigh = sawHigh || x == 11;
    }
    // Both columns must turn up, which catches a range that is one too short. The fixed seed keeps
    // this from passing on one run and failing on the next.
    EXPECT_TRUE(sawLow && sawHigh);
    // All checks above are non-fatal, so this cleanup is reached even when one fails and the next
    // test does not inherit the random starts or the forty players.
    randomStartPositions = false;
    playersList.clear();
    delete environment;
    flushReleasedObjects();
    deleteQueuedBlocks();
    flushReleasedObjects();
    gameState = GameStateRecord{};
}
