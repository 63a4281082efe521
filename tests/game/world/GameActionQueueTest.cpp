/*
 * Checks how a queued game action becomes a turn record: which owner, target, cell and parameters
 * are written, and when the turn engine refuses it. Apart from a check on the names, each test
 * builds an action, points it at a block, a face or a character, queues it and inspects the record
 * that comes back. That record belongs to the open turn of a global turn list. The fixture
 * therefore resets the list, the game state and the network before each test, so that record
 * counts and turn numbers start from a known point.
 */
#include <gtest/gtest.h>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/CVGameAction.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr int kBuilding = 24;

// Single play (the default network, local player 0) with a fresh turn list.
class GameActionQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(30);
        gameState = GameStateRecord{};
        setGameNetwork(nullptr);
        resetTurnEngine();
        terrain = new Terrain(8, 8, 8);
        block = new Block(terrain, kBuilding);
        // The two blocks differ in every coordinate and no coordinate repeats within a cell, so a
        // swapped axis or a mix-up of owner and target shows up in the record.
        block->moveToCell(3, 2, 5);
        terrain->setCellBlock(block, 3, 2, 5);
        other = new Block(terrain, kBuilding);
        other->moveToCell(6, 7, 1);
        terrain->setCellBlock(other, 6, 7, 1);
        character.objectId = 41;
    }

    void TearDown() override
    {
        // The two queues are emptied last, so that what the terrain's destruction may put into
        // them is drained as well.
        resetTurnEngine();
        delete terrain;
        deleteQueuedBlocks();
        flushReleasedObjects();
    }

    Terrain* terrain = nullptr;
    Block* block = nullptr;
    Block* other = nullptr;
    TerrainCharacter character;
};

TEST_F(GameActionQueueTest, TheNamesFollowTheType)
{
    // Types 24 and 35 lie right beside named ones and pin the fallback to the generic name.
    const std::pair<int, const char*> cases[] = {
        {25, "Paint"}, {30, "Rotate"}, {33, "Use Special"}, {34, "Reload"}, {24, "Game Action"}, {35, "Game Action"},
    };
    for (const auto& [type, name] : cases)
        EXPECT_EQ(CVGameAction(type).name, name) << type;
}

TEST_F(GameActionQueueTest, TheRecordDescribesTheOwnerFromTheObject)
{
    struct Case {
        const char* what;
        int ownerKind;
        void* owner;
        // The kind as stored in the record. For a face it also carries the face index, so face 4
        // is stored as ActionObjectFaceTop + 4.
        int kindByte;
        int id;
        int cell[3];
    };
    // A face reports the id and cell of its block, and a character leaves the cell at zero.
    // Without an object the action's own ownerId, 77, is written instead.
    const Case cases[] = {
        {"a block", ActionObjectBlock, block, ActionObjectBlock, block->objectId, {3, 2, 5}},
        {"face 4 of a block", ActionObjectFace, block->getFace(4), ActionObjectFaceTop + 4, block->objectId, {3, 2, 5}},
        {"a character", ActionObjectCharacter, &character, ActionObjectCharacter, 41, {0, 0, 0}},
        {"no owner object", ActionObjectBlock, nullptr, ActionObjectBlock, 77, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        CVGameAction action(ActionRepair);
        action.owner = c.owner;
        action.ownerKind = c.ownerKind;
        action.ownerId = 77; // what the object says wins
        TurnActionRecord* record = action.queue(false, 1, 2, 3, 4, 5);
        ASSERT_NE(record, nullptr) << c.what;
        EXPECT_EQ(record->ownerKind, c.kindByte) << c.what;
        EXPECT_EQ(record->ownerId, c.id) << c.what;
        EXPECT_EQ(record->ownerCell[0], c.cell[0]) << c.what;
        EXPECT_EQ(record->ownerCell[1], c.cell[1]) << c.what;
        EXPECT_EQ(record->ownerCell[2], c.cell[2]) << c.what;
        EXPECT_EQ(record->actionType, ActionRepair) << c.what;
        EXPECT_EQ(record->turn, getLocalTurn()) << c.what;
        EXPECT_EQ(record->playerNumber, 0) << c.what;
        EXPECT_EQ(record->targetKind, ActionObjectNone) << c.what;
        EXPECT_EQ(record->targetId, -1) << c.what;
        EXPECT_EQ(record->params[0], 1.0f) << c.what;
        EXPECT_EQ(record->params[4], 5.0f) << c.what;
    }
    EXPECT_EQ(getTurnList().back().records.size(), 4u) << "every record waits in the open turn";
}

TEST_F(GameActionQueueTest, TheRecordDescribesTheTargetFromTheObject)
{
    struct Case {
        const char* what;
        int targetKind;
        void* target;
        int kindByte;
        int id;
        int cell[3];
    };
    // Unlike an owner, a target has no fallback id: a null object, or a kind that cannot be a
    // target, gives kind none and id -1 even if a pointer is passed along.
    const Case cases[] = {
        {"a block", ActionObjectBlock, other, ActionObjectBlock, other->objectId, {6, 7, 1}},
        {"face 2 of a block", ActionObjectFace, other->getFace(2), ActionObjectFaceTop + 2, other->objectId, {6, 7, 1}},
        {"a character", ActionObjectCharacter, &character, ActionObjectCharacter, 41, {0, 0, 0}},
        {"a kind without targets", ActionObjectPlayer, other, ActionObjectNone, -1, {0, 0, 0}},
        {"no target object", ActionObjectBlock, nullptr, ActionObjectNone, -1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        CVGameAction action(ActionTarget);
        action.owner = block;
        action.ownerKind = ActionObjectBlock;
        TurnActionRecord* record = action.queueForTarget(false, c.targetKind, c.target, 9);
        ASSERT_NE(record, nullptr) << c.what;
        EXPECT_EQ(record->ownerId, block->objectId) << c.what;
        EXPECT_EQ(record->targetKind, c.kindByte) << c.what;
        EXPECT_EQ(record->targetId, c.id) << c.what;
        EXPECT_EQ(record->targetCell[0], c.cell[0]) << c.what;
        EXPECT_EQ(record->targetCell[1], c.cell[1]) << c.what;
        EXPECT_EQ(record->targetCell[2], c.cell[2]) << c.what;
        EXPECT_EQ(record->params[0], 9.0f) << c.what;
    }
}

TEST_F(GameActionQueueTest, TheBaseWritesItsOwnFieldsAndIgnoresATargetObject)
{
    GameAction action(ActionUseSpecial);
    action.ownerId = 12;
    action.ownerKind = 0x10b; // only the low byte travels
    TurnActionRecord* record = action.queueWithTarget(false, 0x20e, 808, 0.5f);
    ASSERT_NE(record, nullptr);
    // The base looks at no object, so ownerId is written as it stands. The kinds are cut to a
    // byte: 0x10b becomes 0x0b, which is 11, and 0x20e becomes 0x0e, which is 14.
    EXPECT_EQ(record->ownerId, 12);
    EXPECT_EQ(record->ownerKind, 11);
    EXPECT_EQ(record->targetKind, 14);
    EXPECT_EQ(record->targetId, 808);
    EXPECT_EQ(record->params[0], 0.5f);

    TurnActionRecord* untargeted = action.queueForTarget(false, ActionObjectBlock, other, 0.5f);
    ASSERT_NE(untargeted, nullptr);
    EXPECT_EQ(untargeted->targetKind, ActionObjectNone);
    EXPECT_EQ(untargeted->targetId, -1);
}

TEST_F(GameActionQueueTest, TooFarAheadOnlyForcedActionsAreQueued)
{
    for (int i = 0; i < kMaxTurnsAhead; ++i)
        advanceTurn();
    // No turn has been processed meanwhile, so the lead equals the limit exactly, and that is
    // already enough for a refusal. A caller has to expect null from an unforced queue call.
    ASSERT_EQ(getLocalTurn() - getPendingTurn(), kMaxTurnsAhead);
    CVGameAction action(ActionRotate);
    action.owner = block;
    action.ownerKind = ActionObjectBlock;
    EXPECT_EQ(action.queue(false), nullptr);
    EXPECT_EQ(action.queueForTarget(false, ActionObjectBlock, other), nullptr);
    TurnActionRecord* forced = action.queueForTarget(true, ActionObjectBlock, other);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->turn, getLocalTurn());
    EXPECT_EQ(forced->ownerId, block->objectId);
    EXPECT_EQ(forced->targetId, other->objectId);
}

} // namespace
