/*
 * Pins down the starting values of three small records: the object id counter, the names and
 * defaults of a game action and the defaults of a turn action record.
 */
#include "WorldTestSupport.h"
#include "game/world/CVGameAction.h"
#include "game/world/TurnActionRecord.h"

namespace {

class GameStateRecordTest : public WorldTest {};

TEST_F(GameStateRecordTest, ObjectIdsCountFromAHundred)
{
    // Each call returns the counter and then steps it, so the test needs it at 100 on entry and
    // finds 102 after two calls.
    EXPECT_EQ(nextObjectId(), 100);
    EXPECT_EQ(nextObjectId(), 101);
    EXPECT_EQ(gameState.objectIdCounter, 102);
}

TEST_F(GameStateRecordTest, ActionsAreNamedByType)
{
    const char* names[] = {"Paint", "Repaint", "Repair", "Get", "Put",
                           "Rotate", "Target", "Untarget", "Use Special", "Reload"};
    // Subtracting 25 gives the table index: type 31 is names[6], "Target".
    for (int32_t type = 25; type <= 34; ++type)
        EXPECT_EQ(CVGameAction(type).name, names[type - 25]);
    // 24 and 35 are the nearest neighbours of the named range and must already fall back to the
    // general name.
    for (int32_t type : {0, 1, 24, 35, 255})
        EXPECT_EQ(CVGameAction(type).name, "Game Action");
    const CVGameAction action(31);
    EXPECT_EQ(action.actionType, 31);
    EXPECT_EQ(action.ownerId, -1);
    EXPECT_EQ(action.ownerKind, -1);
    EXPECT_EQ(action.owner, nullptr);
    EXPECT_EQ(action.targetValue, 999999.0f);
}

TEST_F(GameStateRecordTest, TurnActionRecordDefaults)
{
    const TurnActionRecord record;
    EXPECT_EQ(record.targetId, -1);
    EXPECT_EQ(record.ownerKind, ActionObjectPlayer);
    EXPECT_EQ(record.targetKind, ActionObjectNone);
    for (uint8_t byte : record.reserved)
        EXPECT_EQ(byte, 0);
}

} // namespace
