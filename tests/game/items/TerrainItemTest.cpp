/*
 * Follows terrain items through their life: creation with one random draw, growing to full size,
 * spinning, and leaving once a lifetime has run out. Growth runs on the frame animations of
 * AnimationManager, while shrinking away after expiry runs on TurnClock. The helper therefore
 * steps the item and the turn clock together, one turn each. The clock is shared between tests and
 * is reset after each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/items/TerrainItem.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "game/items/TurnClock.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

class TerrainItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At 30 frames a second a lifetime of 1.0 runs out on the 30th turn, which is the number
        // the tests below count with.
        setFrameRate(30);
        gameState = GameStateRecord{};
        seedSyncedRandom(5);
        terrain = new Terrain(8, 8, 8);
    }

    void TearDown() override
    {
        delete terrain;
        flushReleasedObjects();
        TurnClock::get().reset();
        gameState = GameStateRecord{};
    }

    bool listed(const TerrainItem* item) const
    {
        return std::find(terrain->items.begin(), terrain->items.end(), item) != terrain->items.end();
    }

    // Turns of the item and of the turn clock, as the game update runs them.
    void turns(TerrainItem* item, int n)
    {
        // The list is asked before each turn, so the loop stops early once the item has left the
        // terrain and does not update a released one.
        for (int i = 0; i < n && listed(item); ++i) {
            item->updateTurn();
            TurnClock::get().advance();
        }
    }

    Terrain* terrain = nullptr;
};

TEST_F(TerrainItemTest, EachKindIsMadeWithOneSynchronisedSpinDraw)
{
    struct Case {
        int32_t kind;
        float scale;
        size_t candidates;
        int32_t firstCandidate;
        float held;
    };
    const Case cases[] = {
        {TerrainItem::kCoin, 1.0f, 0, 0, -1.0f},
        {TerrainItem::kEquipment, 0.5f, 22, 201, 0.0f},
        {TerrainItem::kHealthPack, 0.5f, 0, 0, 100.0f},
        {TerrainItem::kTurret, 0.5f, 11, 56, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        seedSyncedRandom(5);
        // The sign is drawn in advance and the generator seeded again, so the item's own draw must
        // give the same one.
        const float sign = syncedRandomSign();
        seedSyncedRandom(5);
        TerrainItem* item = createTerrainItem(terrain, c.kind);
        EXPECT_EQ(srands, 1);
        EXPECT_EQ(item->spinSign, sign);
        EXPECT_EQ(item->kind, c.kind);
        EXPECT_TRUE(listed(item));
        EXPECT_EQ(item->getParent(), terrain);
        EXPECT_GE(item->objectId, 0);
        EXPECT_TRUE(item->reward->isEmpty());
        EXPECT_EQ(item->candidateIds.size(), c.candidates);
        if (c.candidates) {
            EXPECT_EQ(item->candidateIds.front(), c.firstCandidate);
        }
        EXPECT_FLOAT_EQ(item->heldObjectId, c.held);
        // It grows from a tenth toward its own scale on the frame clock.
        EXPECT_FLOAT_EQ(item->scaleX, 0.1f);
        // Forty steps are enough for the growth to finish.
        for (int i = 0; i < 40; ++i)
            AnimationManager::getDefault().update(0);
        EXPECT_FLOAT_EQ(item->scaleX, c.scale);
        const float spin = item->rotationY;
        item->updateTurn();
        EXPECT_FLOAT_EQ(item->rotationY - spin, sign * 3.0f * frameScale);
    }
    // An item made by model name is as it was: no draw, not listed.
    seedSyncedRandom(5);
    auto* named = new TerrainItem(terrain, "coin.vqb2");
    EXPECT_EQ(srands, 0);
    EXPECT_FALSE(listed(named));
    // Unlisted, it keeps the terrain pointer: gone before the terrain is.
    named->release(1);
    flushReleasedObjects();
}

TEST_F(TerrainItemTest, ALifetimeRunsOutAndTheItemLeavesOnTheTurnClock)
{
    TerrainItem* coin = createTerrainItem(terrain, TerrainItem::kCoin);
    coin->setLifetime(1.0f);
    turns(coin, 29);
    EXPECT_FALSE(coin->isExpired());
    EXPECT_TRUE(coin->collectable);
    turns(coin, 1);
    EXPECT_TRUE(coin->isExpired());
    EXPECT_FALSE(coin->collectable);
    EXPECT_TRUE(listed(coin)) << "it shrinks away first";
    // Setting a lifetime on an expired item changes nothing.
    coin->setLifetime(100.0f);
    EXPECT_FLOAT_EQ(coin->lifetime, 1.0f);
    // Twelve turns are enough for the shrinking, and the helper stops as soon as the item is off
    // the list.
    turns(coin, 12);
    EXPECT_FALSE(listed(coin));
    EXPECT_TRUE(coin->isReleased());
}

TEST_F(TerrainItemTest, AnItemWithoutParentOrLifetimeEndsAtOnceOrNever)
{
    // Built directly instead of through createTerrainItem, it is listed but has no parent. On turn
    // 15 (0.5 at 30 a second) it leaves in the same turn it expires, without shrinking first.
    auto* loose = new TerrainItem(terrain, TerrainItem::kHealthPack);
    ASSERT_TRUE(listed(loose));
    loose->setLifetime(0.5f);
    turns(loose, 15);
    EXPECT_TRUE(loose->isExpired());
    EXPECT_FALSE(listed(loose));
    EXPECT_TRUE(loose->isReleased());

    TerrainItem* forever = createTerrainItem(terrain, TerrainItem::kCoin);
    turns(forever, 3000);
    EXPECT_FALSE(forever->isExpired());
    EXPECT_TRUE(listed(forever));

    // A reset lifetime starts counting again from nothing.
    TerrainItem* coin = createTerrainItem(terrain, TerrainItem::kCoin);
    coin->setLifetime(1.0f);
    turns(coin, 20);
    // Twenty turns and twenty more make 40, past the limit of 30, but the count restarts here and
    // reaches only 20.
    coin->setLifetime(1.0f);
    turns(coin, 20);
    EXPECT_FALSE(coin->isExpired());
}

} // namespace
