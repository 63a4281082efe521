/*
 * Exercises the flare block through launching, running empty, paying for a reload, being blocked
 * from above and being saved. Each test places a block with launcher(), sends it action records
 * through act(), then reads the flare count, the active projectiles, the alerts and the gold
 * balance. Gold lives in a currency registry outside the fixture, so it is registered after the
 * base set-up and cleared before the base tear-down.
 */
#include <array>

#include "TeleporterFlareTestWorld.h"
#include "game/blocks/FlareBlock.h"
#include "velmar/profile/Currencies.h"
#include "game/world/GameAction.h"

namespace {

using handbuilt::put;

class FlareBlockTest : public UtilityBlockTest {
protected:
    void SetUp() override
    {
        UtilityBlockTest::SetUp();
        registerCurrency("gold", "Gold", "", "", 0, -1);
    }
    void TearDown() override
    {
        clearCurrencies();
        UtilityBlockTest::TearDown();
    }

    // The unchecked cast holds because put() is asked for FlareBlock's own type.
    FlareBlock* launcher(int x = 4, int z = 4, int team = 1)
    {
        return static_cast<FlareBlock*>(put(terrain(), FlareBlock::kType, x, 1, z, team));
    }
    bool act(FlareBlock* f, int type, int player = kLocalPlayer) { return f->doGameAction(record(type, player)); }
    static int gold() { return getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet); }
};

TEST_F(FlareBlockTest, ThreeUsesLaunchFlaresToTheTopThenItAsksForAPaidReload)
{
    FlareBlock* f = launcher();
    EXPECT_EQ(f->getKind(), BlockKindOther);
    EXPECT_FLOAT_EQ(f->maxHp, 120.0f);
    EXPECT_EQ(f->getFace(FaceTop)->attachLevel, 0);
    EXPECT_EQ(f->powerObject, nullptr);
    ASSERT_NE(f->findAction(ActionUseSpecial), nullptr);
    EXPECT_EQ(f->findAction(ActionUseSpecial)->name, "Use");
    EXPECT_NE(f->findAction(ActionReload), nullptr);
    EXPECT_EQ(launcher(6, 6, 2)->findAction(ActionUseSpecial), nullptr) << "only the local team's";

    for (int left : {2, 1, 0}) {
        EXPECT_TRUE(act(f, ActionUseSpecial));
        EXPECT_EQ(f->flaresLeft, left);
    }
    ASSERT_EQ(activeProjectiles().size(), 3u);
    for (WeaponProjectile* p : activeProjectiles()) {
        EXPECT_EQ(p->kind, 13);
        EXPECT_EQ(p->launcherId, f->objectId);
        EXPECT_FLOAT_EQ(p->targetPoint.x, f->center.x);
        // Eight cells of 50 units put the aim point at y = 400, directly over the block's centre.
        EXPECT_FLOAT_EQ(p->targetPoint.y, 8 * 50.0f) << "the top of the world";
        EXPECT_FLOAT_EQ(p->targetPoint.z, f->center.z);
        EXPECT_EQ(p->getParent(), &terrain());
    }
    EXPECT_TRUE(top.alerts.empty());

    const std::string reloadFirst = "This block needs to be reloaded before it can launch another flare.";
    const std::string tooPoor = "You don't have enough resources to reload this flare block.";
    EXPECT_TRUE(f->needsReload());
    // The other player's refusal is tried first, while the alert list is still empty, so silence
    // can be told from a message.
    EXPECT_FALSE(act(f, ActionUseSpecial, kOtherPlayer));
    EXPECT_TRUE(top.alerts.empty()) << "only the acting player is told";
    EXPECT_FALSE(act(f, ActionUseSpecial));
    EXPECT_EQ(top.alerts, (std::vector<std::string>{reloadFirst}));
    EXPECT_EQ(activeProjectiles().size(), 3u);

    // One gold short of the price: the refusal must leave both the count and the balance as they
    // were.
    setCurrencyAmount("gold", 49, CurrencyOwner::kCurrentWallet);
    EXPECT_FALSE(act(f, ActionReload));
    EXPECT_EQ(top.alerts.back(), tooPoor);
    EXPECT_EQ(f->flaresLeft, 0);
    EXPECT_EQ(gold(), 49);

    // 80 - 50 = 30, and that single payment refills all three flares.
    setCurrencyAmount("gold", 80, CurrencyOwner::kCurrentWallet);
    act(f, ActionReload);
    EXPECT_EQ(f->flaresLeft, 3);
    EXPECT_EQ(gold(), 30) << "a reload costs 50 gold";
    EXPECT_FALSE(f->needsReload());
    EXPECT_TRUE(act(f, ActionUseSpecial));
}

TEST_F(FlareBlockTest, AnyBlockAboveStopsTheLaunch)
{
    FlareBlock* f = launcher();
    // The obstacle is at y 6, five cells above the launcher at y 1, so the whole column counts and
    // not just the next cell.
    put(terrain(), handbuilt::kBuilding, 4, 6, 4);
    EXPECT_FALSE(act(f, ActionUseSpecial));
    EXPECT_EQ(top.alerts,
              (std::vector<std::string>{
                  "A block is in the way! There can't be any blocks above this one when launching a flare."}));
    EXPECT_EQ(f->flaresLeft, 3);
    EXPECT_TRUE(activeProjectiles().empty());

    // A block beside the column is no obstacle.
    put(terrain(), handbuilt::kBuilding, 5, 2, 4);
    FlareBlock* g = launcher(6, 4);
    EXPECT_TRUE(act(g, ActionUseSpecial));
}

TEST_F(FlareBlockTest, AFlareReachingTheTopFlashesTheScreen)
{
    FlareBlock* f = launcher();
    ASSERT_TRUE(act(f, ActionUseSpecial));
    // The limit of 600 turns makes a flare that never ends fail the test instead of hanging it.
    for (int turn = 0; turn < 600 && !activeProjectiles().empty(); ++turn) {
        updateProjectiles();
        TurnClock::get().advance();
        flushReleasedObjects();
    }
    EXPECT_TRUE(activeProjectiles().empty()) << "it ended";
    EXPECT_FLOAT_EQ(screenFlashLevel, 30.0f);
    EXPECT_TRUE(isScreenFlashing());
}

TEST_F(FlareBlockTest, TheRecordKeepsTheCountWithinTheCapacity)
{
    FlareBlock* f = launcher();
    f->flaresLeft = 2;
    std::array<uint8_t, Block::kSaveRecordSize> r{};
    f->writeSaveRecord(r.data());
    EXPECT_EQ(r[24], 2);
    EXPECT_EQ(r[25], 0);

    struct Case {
        uint8_t lo, hi;
        int expected;
    };
    // The two bytes form a signed 16-bit count, low byte first, held to 0..3 on reading: 4 becomes
    // 3, FF FF is -1 and becomes 0, 00 80 is -32768 and becomes 0, FF 7F is 32767 and becomes 3.
    const Case cases[] = {{2, 0, 2}, {0, 0, 0}, {3, 0, 3}, {4, 0, 3}, {0xFF, 0xFF, 0}, {0x00, 0x80, 0}, {0xFF, 0x7F, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.lo) << " " << int(k.hi));
        FlareBlock* g = launcher(7, 7);
        r[24] = k.lo;
        r[25] = k.hi;
        g->readSaveRecord(r.data());
        EXPECT_EQ(g->flaresLeft, k.expected);
        // The block is removed and the queue emptied so that the next case can use the same cell.
        terrain().removeBlock(g);
        deleteQueuedBlocks();
    }
}

} // namespace
