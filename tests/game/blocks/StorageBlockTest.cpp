/*
 * Drives a StorageBlock through Put and Get records, content swaps and save records, then compares
 * the acting player's wallet with the crate's producedItem. The fixture builds one crate and fills
 * two wallets, and the table tests return to fixed amounts before each row, so rows do not depend
 * on one another. An accepted transfer moves both currencies together; a refused one leaves wallet
 * and crate as they were. The cap of 250 applies to gold and minerals summed, and gold is served
 * first when content has to be cut down.
 */
#include <cmath>
#include <limits>

#include "MiningTestWorld.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/StorageBlock.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "game/world/GameAction.h"
#include "game/world/SavedGame.h"
#include "game/world/TurnActionRecord.h"

namespace {

constexpr int32_t kCrate = StorageBlock::kWoodenCrateType;
constexpr int32_t kLargeCrate = StorageBlock::kLargeCrateType;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class StorageTest : public ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        ground(kGrass, 3, 3);
        crate = build<StorageBlock>(kCrate, 3, 1, 3);
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // crate without checking it again.
        ASSERT_NE(crate, nullptr);
        fillWallet(0, 400, 100);
        fillWallet(1, 10, 10);
    }

    static void fillWallet(int32_t player, int32_t gold, int32_t minerals)
    {
        getWallet(player)->set("gold", gold);
        getWallet(player)->set("minerals", minerals);
    }

    // Gold travels in params[0] and minerals in params[1], as floats, which is why a row can pass
    // a fraction or a non-number.
    static TurnActionRecord action(int32_t type, float gold, float minerals, int32_t player = 0)
    {
        TurnActionRecord record;
        record.actionType = static_cast<uint8_t>(type);
        record.params[0] = gold;
        record.params[1] = minerals;
        record.playerNumber = static_cast<uint8_t>(player);
        return record;
    }

    void setContent(int32_t gold, int32_t minerals)
    {
        crate->producedItem->set("gold", gold);
        crate->producedItem->set("minerals", minerals);
    }

    StorageBlock* crate = nullptr;
};

TEST_F(StorageTest, ACrateHoldsGoldAndMineralsUnderItsCap)
{
    ASSERT_NE(crate->producedItem, nullptr);
    const std::map<std::string, int32_t> empty{{"gold", 0}, {"minerals", 0}};
    EXPECT_EQ(crate->producedItem->getEntries(), empty);
    EXPECT_EQ(crate->producedItem->cap, 250);
    EXPECT_EQ(crate->getKind(), BlockKindStorage);
    EXPECT_EQ(crate->maxHp, 50.0f);
    for (int32_t face = 0; face < Block::kFaceCount; ++face)
        EXPECT_EQ(crate->faces[face]->material, 56);
    auto* large = build<StorageBlock>(kLargeCrate, 5, 0, 5);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->maxHp, 500.0f);
    EXPECT_EQ(large->storageCapacity, 250);
    EXPECT_EQ(large->faces[0]->material, 58);
    EXPECT_EQ(large->faces[1]->material, 43);
    EXPECT_EQ(large->faces[2]->material, 42);

    // The local team's crate offers Put, then Get; another team's nothing.
    ASSERT_NE(crate->actions[1], nullptr);
    EXPECT_EQ(crate->actions[1]->actionType, ActionPut);
    EXPECT_EQ(crate->actions[1]->name, "Put");
    ASSERT_NE(crate->actions[2], nullptr);
    EXPECT_EQ(crate->actions[2]->actionType, ActionGet);
    EXPECT_EQ(crate->actions[2]->name, "Get");
    Block* theirs = createBlock(terrain, kCrate, 2, 1);
    EXPECT_EQ(theirs->findAction(ActionPut), nullptr);
    EXPECT_EQ(theirs->findAction(ActionGet), nullptr);
    theirs->markForDeletion(false);
}

TEST_F(StorageTest, PutTakesFromTheActingPlayerOnlyWhatFitsWhole)
{
    // The wallet columns belong to the player named in put, so the row for player 1 expects 10 and
    // 10, not the local player's amounts.
    struct Case {
        const char* what;
        int32_t startGold, startMinerals; // in the crate
        TurnActionRecord put;
        bool handled;
        int32_t walletGold, walletMinerals; // of the acting player afterwards
        int32_t crateGold, crateMinerals;
        size_t messages;
    };
    // Amounts are cut to whole units, so 100.9 gold moves 100. From 200 gold, 10 and 40 reach
    // exactly 250 and pass, while 11 and 40 make 251 and nothing moves. The 500 gold row breaks
    // both the wallet and the cap yet still expects the message, so a shortage has to be reported
    // even when room is lacking too. A shortage for player 1 stays silent. Negative and non-number
    // amounts count as zero, and the negative row still moves its 20 minerals.
    const Case cases[] = {
        // A forged record over the room left changes nothing: no payment for
        // what the cap would throw away.
        {"300 gold into an empty crate", 0, 0, action(ActionPut, 300, 0), false, 400, 100, 0, 0, 0},
        {"both currencies", 0, 0, action(ActionPut, 100.9f, 50), true, 300, 50, 100, 50, 0},
        {"minerals over the room of a nearly full crate", 200, 0, action(ActionPut, 0, 100), false, 400, 100, 200,
         0, 0},
        {"exactly the room left", 200, 0, action(ActionPut, 10, 40), true, 390, 60, 210, 40, 0},
        {"one over the room left", 200, 0, action(ActionPut, 11, 40), false, 400, 100, 200, 0, 0},
        {"more than the local player has", 0, 0, action(ActionPut, 500, 0), false, 400, 100, 0, 0, 1},
        {"more than another player has", 0, 0, action(ActionPut, 50, 0, 1), false, 10, 10, 0, 0, 0},
        {"a negative amount puts nothing", 0, 0, action(ActionPut, -100, 20), true, 400, 80, 0, 20, 0},
        {"a non-number puts nothing", 0, 0, action(ActionPut, kNaN, 0), true, 400, 100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillWallet(0, 400, 100);
        fillWallet(1, 10, 10);
        setContent(c.startGold, c.startMinerals);
        top.messages.clear();
        EXPECT_EQ(crate->doGameAction(c.put), c.handled);
        const int32_t player = c.put.playerNumber;
        EXPECT_EQ(getWallet(player)->get("gold"), c.walletGold);
        EXPECT_EQ(getWallet(player)->get("minerals"), c.walletMinerals);
        EXPECT_EQ(crate->producedItem->get("gold"), c.crateGold);
        EXPECT_EQ(crate->producedItem->get("minerals"), c.crateMinerals);
        ASSERT_EQ(top.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(top.messages[0], "You enough resources to put that much into this storage block.");
        }
    }
}

TEST_F(StorageTest, GetMovesOnlyWhatTheCrateHoldsAndIsAlwaysHandled)
{
    struct Case {
        const char* what;
        TurnActionRecord get;
        int32_t walletGold, walletMinerals;
        int32_t crateGold, crateMinerals;
        // With -1 the gold amount is not limited here: the row that takes everything ends at 500.
        int32_t goldMaximum = -1;
    };
    // A request is not trimmed to fit: 200 gold from a crate of 100 moves nothing, and asking for
    // 60 minerals out of 50 also holds back the 50 gold that is there. The maximum is inclusive,
    // since 400 + 50 = 450 passes and 400 + 60 = 460 does not.
    const Case cases[] = {
        {"some gold", action(ActionGet, 60, 0), 460, 100, 40, 50},
        {"everything", action(ActionGet, 100, 50), 500, 150, 0, 0},
        {"more gold than held", action(ActionGet, 200, 0), 400, 100, 100, 50},
        {"one currency short", action(ActionGet, 50, 60), 400, 100, 100, 50},
        {"a negative amount takes nothing", action(ActionGet, -100, 0), 400, 100, 100, 50},
        {"to another player", action(ActionGet, 10, 10, 1), 20, 20, 90, 40},
        // A record taking the player past a currency's maximum moves
        // nothing at all, not even the other currency.
        {"past the gold maximum", action(ActionGet, 60, 10), 400, 100, 100, 50, 450},
        {"up to the gold maximum", action(ActionGet, 50, 10), 450, 110, 50, 40, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillWallet(0, 400, 100);
        fillWallet(1, 10, 10);
        setContent(100, 50);
        getCurrency("gold")->maximum = c.goldMaximum;
        // The result is true even when nothing moved, so it cannot tell a caller whether the
        // transfer took place.
        EXPECT_TRUE(crate->doGameAction(c.get));
        const int32_t player = c.get.playerNumber;
        EXPECT_EQ(getWallet(player)->get("gold"), c.walletGold);
        EXPECT_EQ(getWallet(player)->get("minerals"), c.walletMinerals);
        EXPECT_EQ(crate->producedItem->get("gold"), c.crateGold);
        EXPECT_EQ(crate->producedItem->get("minerals"), c.crateMinerals);
    }
    // Other actions are the block's: paint.
    TurnActionRecord paint = action(ActionPaint, 10, 20);
    // The helper fills params[0] and params[1], so the third colour parameter is added by hand;
    // the 20 passed as minerals is what paintColor[1] shows.
    paint.params[2] = 30;
    EXPECT_TRUE(crate->doGameAction(paint));
    EXPECT_EQ(crate->paintColor[1], 20);
}

TEST_F(StorageTest, TakingAndSettingTheContentKeepTheCrateAndItsCap)
{
    setContent(120, 30);
    // The taken amounts are the caller's to release, and the crate has to hold a usable empty
    // amount with the same cap afterwards.
    GameCurrencyAmount* taken = crate->takeProducedItem();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->get("gold"), 120);
    EXPECT_EQ(taken->get("minerals"), 30);
    taken->release(1);
    ASSERT_NE(crate->producedItem, nullptr);
    EXPECT_EQ(crate->producedItem->getTotal(), 0);
    EXPECT_EQ(crate->producedItem->cap, 250);

    auto* given = new GameCurrencyAmount();
    given->add("gold", 200);
    given->add("minerals", 100);
    // 200 + 100 is 50 over the cap: gold is kept whole and minerals get the remaining 50. The
    // given amount is not released here after being handed over.
    crate->setProducedItem(given);
    EXPECT_EQ(crate->producedItem->get("gold"), 200);
    EXPECT_EQ(crate->producedItem->get("minerals"), 50);
}

TEST_F(StorageTest, TheSavedRecordKeepsTheAmountsWithinWhatACrateHolds)
{
    setContent(120, 30);
    crate->hp = 42.0f;
    uint8_t record[Block::kSaveRecordSize] = {};
    crate->writeSaveRecord(record);
    EXPECT_EQ(readRecordInt16(record, 24), 120);
    EXPECT_EQ(readRecordInt16(record, 26), 30);
    EXPECT_EQ(readRecordInt16(record, 28), 0);
    EXPECT_EQ(readRecordInt16(record, 30), 0);

    struct Case {
        const char* what;
        int32_t gold, minerals;
        int32_t readGold, readMinerals;
    };
    // Loading repairs amounts instead of rejecting the record. Negatives become 0, then gold takes
    // its share first: 200 and 100 load as 200 and 50, and 30000 each as 250 and 0.
    const Case cases[] = {
        {"as written", 120, 30, 120, 30},
        {"negative amounts", -5, -32768, 0, 0},
        {"over the cap in total", 200, 100, 200, 50},
        {"each over the cap", 30000, 30000, 250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Just the two amounts at bytes 24 and 26 are replaced; the rest of the record stays as
        // the first crate wrote it, which is why hp is 42 in each row.
        writeRecordInt16(record, 24, c.gold);
        writeRecordInt16(record, 26, c.minerals);
        auto* loaded = static_cast<StorageBlock*>(createBlock(terrain, kCrate, 1, 0));
        loaded->readSaveRecord(record);
        EXPECT_EQ(loaded->hp, 42.0f);
        EXPECT_EQ(loaded->producedItem->get("gold"), c.readGold);
        EXPECT_EQ(loaded->producedItem->get("minerals"), c.readMinerals);
        EXPECT_LE(loaded->producedItem->getTotal(), 250);
        loaded->markForDeletion(false);
    }
}

} // namespace
