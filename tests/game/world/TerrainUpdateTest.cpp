/*
 * Runs whole turns of a small hand-laid Terrain through updateTurn and checks what they leave
 * behind: trace lines, characters, gravity zones, friction factors, acting and falling blocks,
 * items and the walkability event. Stub characters, items and blocks record their calls instead of
 * running the real turn code. The trace can be read back because the fixture starts a loopback
 * game and switches logging on before each test. Trace lines carry the count of synced random
 * draws, so the tests that compare them seed the generator first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/characters/TerrainCharacter.h"
#include "game/items/TerrainItem.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"
#include "tests/game/world/TerrainUpdateFixture.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Uses the counters as they are now. Called after a turn, it matches only if nothing was drawn and
// the checksum did not change since that stage was logged.
std::string stageLine(int stage)
{
    return "tupdate" + std::to_string(stage) + " - srands = " + std::to_string(srands) +
           ", cs = " + std::to_string(getSyncChecksum());
}

// A character that counts its turns and landings, and may draw once a turn.
class CountingCharacter : public TerrainCharacter {
public:
    void updateTurn() override
    {
        ++turns;
        // The draw raises srands by one, which shows between this character's updateA and updateB
        // lines.
        if (drawsPerTurn)
            syncedRandomInt(0, 10);
    }
    void onLand() override { ++landings; }

    int turns = 0;
    int landings = 0;
    bool drawsPerTurn = false;
};

class CountingItem : public TerrainItem {
public:
    explicit CountingItem(Terrain* terrain) : TerrainItem(terrain, "") {}
    void updateTurn() override { ++turns; }
    int turns = 0;
};

// An acting block that notes its turns in a shared log and may take another
// block (or itself) out of the world while it acts.
class LoggingBlock : public ActiveBlock {
public:
    LoggingBlock(Terrain* terrain, std::vector<int32_t>* log) : ActiveBlock(terrain, 24), log(log) {}
    void updateTurn() override
    {
        // The id is logged before the removal, so a block that is its own victim is still noted,
        // and no member is touched once removeBlock returns.
        log->push_back(objectId);
        if (victim)
            terrain->removeBlock(victim);
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }

    std::vector<int32_t>* log;
    Block* victim = nullptr;
    int pauses = 0;
    int resumes = 0;
};

struct WalkabilityCounter : public Object {
    int heard = 0;
    void onEvent(Event*) { ++heard; }
};

class TurnUpdateTest : public TerrainTurnTest {
protected:
    void SetUp() override
    {
        TerrainTurnTest::SetUp();
        // Trace lines are kept only while a game runs.
        network = new LoopbackGameNetwork(0, "me");
        network->startGame();
        previousNetwork = currentGameNetwork;
        setGameNetwork(network);
        setSyncLogging(true);
        setSyncLogLineLimit(3000);
        clearSyncLog();
    }

    void TearDown() override
    {
        // Logging stops before the terrain is torn down, and the network is deleted only after the
        // earlier one is current again, so the global is not left pointing at a deleted object.
        setSyncLogging(false);
        clearSyncLog();
        TerrainTurnTest::TearDown();
        setGameNetwork(previousNetwork);
        delete network;
    }

    // Sets the fields directly and joins the terrain's list. Ids count up from 500 in the order of
    // adding; the expected trace lines rely on them and on player number 3.
    template <class T = CountingCharacter>
    T* addCharacter(float x, float y, float z, int32_t team = 1)
    {
        auto* character = new T();
        character->terrain = terrain;
        character->x = x;
        character->y = y;
        character->z = z;
        character->team = team;
        character->objectId = 500 + static_cast<int32_t>(terrain->characters.size());
        character->playerNumber = 3;
        terrain->characters.push_back(character);
        return character;
    }

    // Unlike a block from createBlockAt, this one is made here and needs its init call. As in lay,
    // notBuilt is set only around the placing, so that later removals act as in a game.
    LoggingBlock* addLoggingBlock(int32_t x, int32_t y, int32_t z)
    {
        auto* block = new LoggingBlock(terrain, &actedLog);
        block->init();
        terrain->notBuilt = 1;
        EXPECT_EQ(terrain->addBlockAt(block, x, y, z), block);
        terrain->notBuilt = 0;
        return block;
    }

    LoopbackGameNetwork* network = nullptr;
    IGameNetwork* previousNetwork = nullptr;
    std::vector<int32_t> actedLog;
};

TEST_F(TurnUpdateTest, AQuietTurnTracesItsEightStagesInOrder)
{
    seedSyncedRandom(77);
    // Seeding puts the draw counter at 0 and this draw makes it 1. If the stage lines still say 1,
    // the turn itself drew nothing.
    syncedRandomInt(0, 5);
    terrain->updateTurn();
    std::vector<std::string> expected;
    for (int stage = 1; stage <= 8; ++stage)
        expected.push_back(stageLine(stage));
    EXPECT_EQ(getSyncLog(), expected);
    EXPECT_EQ(getSyncLog().front(), "tupdate1 - srands = 1, cs = " + std::to_string(getSyncChecksum()));
}

TEST_F(TurnUpdateTest, EachCharacterIsTracedAndUpdatedBetweenTheThirdAndFourthStage)
{
    layFloor();
    CountingCharacter* walker = addCharacter(175.0f, 50.0f, 175.0f);
    walker->drawsPerTurn = true;
    CountingCharacter* fallen = addCharacter(225.0f, 50.0f, 175.0f);
    fallen->dead = 1;
    CountingCharacter* pinned = addCharacter(275.0f, 200.0f, 175.0f);
    pinned->airborne = true;
    pinned->setImmobilized(true);
    CountingCharacter* gone = addCharacter(325.0f, 50.0f, 175.0f);
    gone->release(1);

    seedSyncedRandom(5);
    terrain->updateTurn();
    const std::string name = walker->getClassName();
    // The dead (501), pinned (502) and released (503) characters get a >> line but no updateA or
    // updateB. The pinned one still shows falling = 1 because that line is written before it is
    // put down.
    const std::vector<std::string> expected = {
        "tupdate3 - srands = 0, cs = 0",
        ">> " + name + " (500) -- falling = 0, srands = 0, cs = 0",
        "character 500 (player = 3) updateA - srands = 0, cs = 0",
        "character 500 (player = 3) updateB - srands = 1, cs = 0",
        ">> " + name + " (501) -- falling = 0, srands = 1, cs = 0",
        ">> " + name + " (502) -- falling = 1, srands = 1, cs = 0",
        ">> " + name + " (503) -- falling = 0, srands = 1, cs = 0",
        "tupdate4 - srands = 1, cs = 0",
    };
    const auto& log = getSyncLog();
    // Eight stage lines, four >> lines and the walker's two update lines make 14. Two stages come
    // first, so stage 3 to stage 4 are the entries 2 to 9.
    ASSERT_EQ(log.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.begin() + 10), expected);
    EXPECT_EQ(gone->turns, 0);
    EXPECT_EQ(walker->turns, 1);
    EXPECT_EQ(fallen->turns, 0);
    // Immobilised in the air: put down, no physics, no turn of its own.
    EXPECT_FALSE(pinned->airborne);
    EXPECT_EQ(pinned->landings, 1);
    EXPECT_EQ(pinned->turns, 0);
    EXPECT_EQ(pinned->y, 200.0f);
}

TEST_F(TurnUpdateTest, GravityZonesLiveUntilTheirTimeIsBelowZero)
{
    AreaEffect zone;
    zone.timeLeft = frameSeconds;
    terrain->areaEffects.push_back(zone);
    zone.timeLeft = 2.5f * frameSeconds;
    terrain->areaEffects.push_back(zone);

    // Counted in frames, the zones go from 1 and 2.5 to 0 and 1.5, then to -1 and 0.5, and the
    // second then to -0.5. A zone at exactly 0 stays for another turn, so the sizes are 2, 1 and
    // 0.
    terrain->updateTurn();
    ASSERT_EQ(terrain->areaEffects.size(), 2u);
    EXPECT_EQ(terrain->areaEffects.front().timeLeft, 0.0f);
    terrain->updateTurn();
    ASSERT_EQ(terrain->areaEffects.size(), 1u);
    terrain->updateTurn();
    EXPECT_TRUE(terrain->areaEffects.empty());
}

TEST_F(TurnUpdateTest, TheTurnsFrictionsFollowTheFrameRate)
{
    struct Case {
        int fps;
        int32_t waterLevel;
        float k, air, water, zip, zipWater, threshold;
    };
    // k is 30 / fps, and each friction is its value at 30 frames raised to k: 0.97 to the power
    // 0.5 is about 0.98489, so two turns at 60 slow a thing as much as one at 30. The threshold
    // for level 3 is 3 * 50 - 10 = 140, and level 0 gives one far below the world.
    for (const Case c : {Case{30, 0, 1.0f, 0.97f, 0.873f, 0.985f, 0.8865f, -999999.0f},
                         Case{60, 3, 0.5f, 0.9848858f, 0.9343447f, 0.9924717f, 0.9415413f, 140.0f}}) {
        SCOPED_TRACE(c.fps);
        setFrameRate(c.fps);
        terrain->waterLevel = c.waterLevel;
        terrain->updateTurn();
        const TurnFactors& f = terrain->turnFactors;
        EXPECT_EQ(f.k, c.k);
        EXPECT_FLOAT_EQ(f.dt, 1.0f / c.fps);
        EXPECT_NEAR(f.air, c.air, 1e-6);
        EXPECT_NEAR(f.water, c.water, 1e-6);
        EXPECT_NEAR(f.zip, c.zip, 1e-6);
        EXPECT_NEAR(f.zipWater, c.zipWater, 1e-6);
        EXPECT_EQ(f.waterThreshold, c.threshold);
    }
}

TEST_F(TurnUpdateTest, ActiveBlocksActInOrderAndMayTakeEachOtherOut)
{
    layFloor();
    LoggingBlock* first = addLoggingBlock(1, 1, 1);
    LoggingBlock* second = addLoggingBlock(2, 1, 1);
    LoggingBlock* third = addLoggingBlock(3, 1, 1);
    terrain->updateTurn();
    EXPECT_EQ(actedLog, (std::vector<int32_t>{first->objectId, second->objectId, third->objectId}));

    // The first takes the second out before the second's turn comes.
    first->victim = second;
    actedLog.clear();
    // The removal happens in the middle of the pass over the acting blocks. The pass has to leave
    // out the removed block and still reach the third exactly once.
    terrain->updateTurn();
    EXPECT_EQ(actedLog, (std::vector<int32_t>{first->objectId, third->objectId}));
    EXPECT_TRUE(second->isMarkedForDeletion());

    // Pausing and resuming reach each acting block once.
    terrain->pause();
    terrain->pause();
    EXPECT_TRUE(terrain->paused);
    EXPECT_EQ(first->pauses, 1);
    EXPECT_EQ(third->pauses, 1);
    terrain->resume();
    terrain->resume();
    EXPECT_FALSE(terrain->paused);
    EXPECT_EQ(first->resumes, 1);
    EXPECT_EQ(third->resumes, 1);
    // The turn itself runs whether paused or not.
    terrain->pause();
    actedLog.clear();
    terrain->updateTurn();
    EXPECT_EQ(actedLog.size(), 2u);
}

TEST_F(TurnUpdateTest, SupportChecksRunTheSameTurnAndLowerFullWaterBelowTheGap)
{
    layFloor();
    Block* water = lay(kWater, 3, 1, 3);
    water->setHeight(50);
    lay(kWood, 3, 2, 3);
    layColumn(4, 3, 1, 2);
    lay(kWood, 4, 3, 3);
    lay(kWood, 3, 3, 3); // held by (4, 3) only once (3, 2) goes
    // This opens a gap above the water and leaves (3, 3, 3) hanging on its side neighbour (4, 3,
    // 3), which the next removal takes away. The checks wait in the queue for the turn, when both
    // holds are gone.
    terrain->removeBlockAt(3, 2, 3);
    terrain->removeBlockAt(4, 3, 3);
    terrain->updateTurn();
    EXPECT_EQ(water->height, 35);
    // Both queued checks ran in this turn: (3, 3) lost its last hold.
    EXPECT_TRUE(terrain->supportQueue.empty());
    ASSERT_EQ(terrain->fallingBlocks.size(), 1u);
    EXPECT_EQ(terrain->fallingBlocks.front()->cellY, 3);
}

TEST_F(TurnUpdateTest, TheEndOfTheTurnAnnouncesWalkabilityAndDropsAStaleHighlight)
{
    WalkabilityCounter counter;
    terrain->addEventListener(Terrain::kWalkabilityChangedEvent, FunctorWrapper(&counter, &WalkabilityCounter::onEvent));
    layFloor();
    // Cleared by hand so that laying the floor is not announced in the first turn.
    terrain->walkabilityChanged = false;
    terrain->updateTurn();
    EXPECT_EQ(counter.heard, 0);
    terrain->removeBlockAt(5, 0, 5);
    terrain->updateTurn();
    EXPECT_EQ(counter.heard, 1);
    EXPECT_FALSE(terrain->walkabilityChanged);
    terrain->updateTurn();
    EXPECT_EQ(counter.heard, 1);

    Block* shown = terrain->getBlockAt(2, 0, 2);
    terrain->highlightBlock(shown, 0, 0, false, false, 0.0f);
    ASSERT_EQ(terrain->highlightedBlockId, shown->objectId);
    terrain->updateTurn();
    EXPECT_EQ(terrain->highlightedBlockId, shown->objectId);
    // Another block in the same cell is not the highlighted one.
    terrain->replaceBlockAt(kGrass, 2, 0, 2);
    terrain->updateTurn();
    // The highlight is remembered by object id, not by cell, so the replacement does not inherit
    // it and the turn resets it to -1.
    EXPECT_EQ(terrain->highlightedBlockId, -1);
}

TEST_F(TurnUpdateTest, ItemsAreUpdatedCollectedByTheirTeamsAndCrushed)
{
    layFloor();
    // A coin, which every character of the players' side may take, within
    // reach of the collector's body centre.
    auto* near = new CountingItem(terrain);
    near->kind = TerrainItem::kCoin;
    near->radius = 80.0f;
    near->setPosition(175.0f, 50.0f, 180.0f);
    auto* other = new CountingItem(terrain);
    other->setPosition(375.0f, 50.0f, 175.0f);
    auto* crushed = new CountingItem(terrain);
    crushed->setPosition(325.0f, 50.0f, 325.0f);
    // Not open to collecting, so its release has to come from the falling block.
    crushed->collectable = false;
    for (TerrainItem* item : {static_cast<TerrainItem*>(near), static_cast<TerrainItem*>(other),
                              static_cast<TerrainItem*>(crushed)})
        terrain->items.push_back(item);

    addCharacter(175.0f, 50.0f, 175.0f, 1);
    addCharacter(375.0f, 50.0f, 175.0f, 2);

    // A block falling onto the third item.
    lay(kWood, 6, 5, 6);
    terrain->startBlockFalling(6, 5, 6, 0.0f);
    Block* falling = terrain->fallingBlocks.front();
    // translate takes offsets, so each is the wanted corner minus the present one. The corner ends
    // at 50 + 2 * radius - 10, which is 10 units below the top of an item that rises 2 * radius
    // from the floor at 50. The next line centres the block over the item: its corner goes to 325
    // - 25 = 300.
    falling->translate(0.0f, 50.0f + 2.0f * crushed->radius - 10.0f - falling->corner.y, 0.0f);
    falling->translate(325.0f - 25.0f - falling->corner.x, 0.0f, 325.0f - 25.0f - falling->corner.z);
    falling->fallSpeed = 0.0f;

    terrain->updateTurn();
    EXPECT_FALSE(near->collectable);
    EXPECT_TRUE(near->isReleased());
    EXPECT_EQ(std::count(terrain->items.begin(), terrain->items.end(), near), 0);
    // The enemies' team picks nothing up.
    EXPECT_TRUE(other->collectable);
    EXPECT_FALSE(other->isReleased());
    EXPECT_EQ(other->turns, 1);
    EXPECT_TRUE(crushed->isReleased());
}

}  // namespace
