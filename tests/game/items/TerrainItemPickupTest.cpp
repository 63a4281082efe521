/*
 * Lets players, bots and enemies take items lying on a small terrain, then checks what the pickup
 * left behind in wallets, wave loot, slots, hit points, the terrain's item list and the sync log.
 * The fixture sets up the shared global state first and the terrain last. Most tests call collect
 * directly, while an enemy's drop is picked up through a whole terrain turn. Where an id is drawn
 * at random, the test seeds the synchronised generator, counts the draws itself, then seeds it
 * again and compares that count with srands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/SyncLogSupport.h"
#include "CatalogueTestSupport.h"
#include "game/blocks/BlockFactory.h"
#include "game/characters/Enemy.h"
#include "game/characters/Soldier.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/items/TerrainItem.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"

namespace {

// The tests expect pickups in slots 4 to 7. Slots 0 to 3 are build slots, so a free one there does
// not make room for an item.
constexpr int32_t kSlots = 8;

// A player's character whose eight slots are plain catalogue ids: the item
// asks only which slots are free, what is carried and whether it may go in.
class SlotPlayer : public TerrainPlayerCharacter {
public:
    SlotPlayer(Terrain* terrain, int32_t number) : TerrainPlayerCharacter(terrain, number)
    {
        playerNumber = number;
        objectId = number;
        team = 1;
    }
    // A negative entry means a free slot, and a negative start is raised to 0. With 201 and 202 in
    // slots 4 and 5, a search from 4 gives 6; -1 means nothing is free from there on.
    int32_t findEmptySlot(int32_t from) const override
    {
        for (int32_t i = std::max(from, 0); i < kSlots; ++i)
            if (held[static_cast<size_t>(i)] < 0)
                return i;
        return -1;
    }
    // Gives the first match at or after the start, so a second copy is found by starting one past
    // the first. Asking for -1 would find an empty slot, because empty slots hold that value.
    int32_t findSlotOfObject(int32_t id, int32_t from) const override
    {
        for (int32_t i = std::max(from, 0); i < kSlots; ++i)
            if (held[static_cast<size_t>(i)] == id)
                return i;
        return -1;
    }
    bool hasObjectEquipped(int32_t id) const override { return findSlotOfObject(id, 0) >= 0; }
    bool canEquip(int32_t, int32_t slot, bool) override { return slot >= 0 && slot < kSlots && !refuseAll; }
    // The index is not checked here, so the caller has to ask canEquip first, which accepts slots
    // 0 to 7 only.
    void setSlotObject(int32_t id, int32_t slot) override { held[static_cast<size_t>(slot)] = id; }

    std::vector<int32_t> held = std::vector<int32_t>(kSlots, -1);
    bool refuseAll = false;
};

// Items of a two-player game (1 on this device, 2 elsewhere) with the local
// catalogue, gold wallets of 10 each and the trace kept.
class TerrainItemPickupTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        gameState = GameStateRecord{};
        registerCurrency("gold", "Gold", "", "", 0, -1);
        GameCurrencyAmount start;
        start.add("gold", 10);
        setWallet(1, &start);
        setWallet(2, &start);
        getWaveLoot().clear();
        network.addJoinedPlayer(2, "Bravo");
        network.startGame();
        setGameNetwork(&network);
        clearSyncLog();
        setSyncLogLineLimit(100000);
        setSyncLogging(true);
        terrain = new Terrain(16, 8, 16);
        handbuilt::fillGround(*terrain, 0, 0, 15, 15, 0);
    }

    void TearDown() override
    {
        // Characters are built on the terrain, so they are released and flushed while it still
        // exists. The second flush comes after the terrain and the queued blocks are gone and
        // clears what was released in between.
        for (TerrainCharacter* c : characters)
            c->release(1);
        characters.clear();
        flushReleasedObjects();
        delete terrain;
        terrain = nullptr;
        deleteQueuedBlocks();
        flushReleasedObjects();
        setSyncLogging(false);
        clearSyncLog();
        // The network is a member of this fixture, so the global pointer to it is cleared before
        // the fixture is destroyed.
        setGameNetwork(nullptr);
        getWaveLoot().clear();
        clearWallets();
        gameState = GameStateRecord{};
        CatalogueTest::TearDown();
    }

    // Returns the pointer under its own type, so a test can create, place and register a character
    // in one expression. The cell is updated after the position because it depends on it, and
    // TearDown releases whatever is registered here.
    template <class T>
    T* keep(T* c, float x, float z)
    {
        c->setPosition(x, 50.0f, z);
        c->updateCell();
        characters.push_back(c);
        return c;
    }

    SlotPlayer* player(int32_t number, float x = 400.0f, float z = 400.0f)
    {
        return keep(new SlotPlayer(terrain, number), x, z);
    }

    // A soldier of player 2, the kind every bot derives from.
    Soldier* bot(float x = 400.0f, float z = 400.0f) { return keep(createSoldier(terrain, 359, 1, 2), x, z); }

    TerrainItem* item(int32_t kind, int32_t gold = 0)
    {
        TerrainItem* it = createTerrainItem(terrain, kind);
        it->setPosition(400.0f, 50.0f, 400.0f);
        if (gold)
            it->reward->add("gold", gold);
        return it;
    }

    bool listed(const TerrainItem* it) const
    {
        return std::find(terrain->items.begin(), terrain->items.end(), it) != terrain->items.end();
    }

    static int32_t gold(int32_t player) { return getCurrencyAmount("gold", player); }

    LoopbackGameNetwork network{1, "Alpha"};
    Terrain* terrain = nullptr;
    std::vector<TerrainCharacter*> characters;
};

TEST_F(TerrainItemPickupTest, WhoMayTakeWhichKind)
{
    SlotPlayer* free = player(1);
    SlotPlayer* full = player(2);
    for (int32_t slot = 4; slot < kSlots; ++slot)
        full->held[static_cast<size_t>(slot)] = 300 + slot;
    full->held[1] = -1; // a free build slot does not count
    Soldier* soldier = bot();
    // Player number -1 leaves this soldier without a player, and then even a coin is refused.
    Soldier* stray = keep(createSoldier(terrain, 359, 1, -1), 400.0f, 400.0f);

    struct Case {
        int32_t kind;
        bool freePlayer, fullPlayer, bot, noPlayer;
    };
    const Case cases[] = {
        {TerrainItem::kCoin, true, true, true, false},
        {TerrainItem::kHealthPack, true, true, false, false},
        {TerrainItem::kEquipment, true, false, false, false},
        {TerrainItem::kTurret, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TerrainItem* it = item(c.kind);
        EXPECT_EQ(it->canBeCollectedBy(free), c.freePlayer);
        EXPECT_EQ(it->canBeCollectedBy(full), c.fullPlayer);
        EXPECT_EQ(it->canBeCollectedBy(soldier), c.bot);
        EXPECT_EQ(it->canBeCollectedBy(stray), c.noPlayer);
        EXPECT_FALSE(it->canBeCollectedBy(nullptr));
        // An item of a team is only for that team.
        it->team = 3;
        EXPECT_FALSE(it->canBeCollectedBy(free));
        free->team = 3;
        EXPECT_EQ(it->canBeCollectedBy(free), c.freePlayer);
        free->team = 1;
        // The team goes back to 0 first, so the refusal below is down to expired and not to a team
        // mismatch.
        it->team = 0;
        it->expired = true;
        EXPECT_FALSE(it->canBeCollectedBy(free));
    }
}

TEST_F(TerrainItemPickupTest, ACoinPaysTheCollectorsWalletOrTheWavesLootAndLeavesTheWorld)
{
    SlotPlayer* alpha = player(1);
    Soldier* soldier = bot();

    TerrainItem* coin = item(TerrainItem::kCoin, 7);
    coin->collect(alpha);
    EXPECT_EQ(gold(1), 17);
    EXPECT_EQ(gold(2), 10);
    EXPECT_TRUE(coin->isCollected());
    EXPECT_FALSE(listed(coin));
    EXPECT_EQ(coin->getParent(), nullptr);
    // Released objects live on until the next flush, so the coin can still be read and offered
    // again below.
    EXPECT_TRUE(coin->isReleased());
    // Only once.
    coin->collect(alpha);
    EXPECT_EQ(gold(1), 17);

    TerrainItem* botCoin = item(TerrainItem::kCoin, 5);
    botCoin->collect(soldier);
    EXPECT_EQ(gold(2), 15) << "a bot's pickup goes to its player";

    TerrainItem* waveCoin = item(TerrainItem::kCoin, 4);
    // Diverts the gold from the collector to the wave's loot: the wallet stays at 17 and the loot
    // gets the 4.
    waveCoin->toWaveReward = true;
    waveCoin->collect(alpha);
    EXPECT_EQ(gold(1), 17);
    EXPECT_EQ(getWaveLoot().get("gold"), 4);
}

TEST_F(TerrainItemPickupTest, AHealthPackHealsAPlayerAndABotLeavesIt)
{
    SlotPlayer* alpha = player(1);
    alpha->maxHp = 300.0f;
    alpha->hp = 50.0f;
    Soldier* soldier = bot();
    soldier->hp = 10.0f;

    TerrainItem* pack = item(TerrainItem::kHealthPack);
    // collect checks the collector itself, so a refused bot leaves the pack untouched and the same
    // pack can then heal the player from 50 to 150.
    pack->collect(soldier);
    EXPECT_FLOAT_EQ(soldier->hp, 10.0f);
    EXPECT_TRUE(listed(pack));
    EXPECT_FALSE(pack->isCollected());

    pack->collect(alpha);
    EXPECT_FLOAT_EQ(alpha->hp, 150.0f);
    EXPECT_FALSE(listed(pack));
}

TEST_F(TerrainItemPickupTest, AnEquipmentItemDrawsCandidatesUntilOneIsNotCarried)
{
    SlotPlayer* alpha = player(1);
    alpha->held[4] = 201;
    alpha->held[5] = 202;
    TerrainItem* it = item(TerrainItem::kEquipment);
    it->candidateIds = {201, 202, 203};

    // The held id 0 is no equipment: every id comes from a draw, until 203.
    seedSyncedRandom(99);
    // Index 2 is 203, the one id not carried. Draws of 0, 1, 2 would give a count of 3, and
    // collect must use exactly as many.
    int draws = 0;
    for (int32_t drawn = -1; drawn != 2; ++draws)
        drawn = syncedRandomInt(0, 2);
    // Seeding again repeats the sequence and sets srands back to 0.
    seedSyncedRandom(99);
    it->collect(alpha);

    EXPECT_EQ(srands, draws);
    EXPECT_EQ(alpha->held[6], 203);
    CharacterEquipmentObject* shotgun = getEquipmentObject(203, 1);
    ASSERT_NE(shotgun, nullptr);
    EXPECT_TRUE(shotgun->singleUse);
    ASSERT_NE(shotgun->weapon, nullptr);
    EXPECT_EQ(shotgun->weapon->getGroupUses(), shotgun->weapon->getGroupSize());
    EXPECT_TRUE(syncLogHas("player 1 collect equipment item in slot number 6"));
    EXPECT_TRUE(syncLogHas("player 1 equip item 203!"));
    EXPECT_FALSE(syncLogHas("player 1 equip item 201??")) << "a carried item gets no further";
    EXPECT_FALSE(syncLogHas("player 1 equip item 0?")) << "no such equipment";
    EXPECT_FALSE(listed(it));
}

TEST_F(TerrainItemPickupTest, APlayersCharacterPutsThePickedUpItemIntoItsFirstFreeEquipmentSlot)
{
    auto* alpha = keep(new TerrainPlayerCharacter(terrain, 1), 400.0f, 400.0f);
    const int32_t slot = alpha->findEmptySlot(4);
    ASSERT_GE(slot, 4);
    TerrainItem* it = item(TerrainItem::kEquipment);
    it->candidateIds = {203};
    ASSERT_TRUE(it->canBeCollectedBy(alpha));
    it->collect(alpha);
    ASSERT_NE(alpha->getSlotObject(slot), nullptr);
    EXPECT_EQ(alpha->getSlotObject(slot)->catalogueId, 203);
    EXPECT_TRUE(alpha->getSlotObject(slot)->singleUse);
    // A second one of the same kind finds it carried and draws to the limit.
    TerrainItem* again = item(TerrainItem::kEquipment);
    again->candidateIds = {203};
    seedSyncedRandom(8);
    again->collect(alpha);
    EXPECT_EQ(srands, 100);
    // The search starts after the first copy, so it could find only a second one.
    EXPECT_EQ(alpha->findSlotOfObject(203, slot + 1), -1);
}

TEST_F(TerrainItemPickupTest, AnItemThatNeverFitsStopsAfterAHundredTriesAndIsStillUsedUp)
{
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<int32_t> candidates;
        int draws;
    };
    const Case cases[] = {
        {"every candidate carried", TerrainItem::kEquipment, {201, 202}, 100},
        {"no candidates", TerrainItem::kEquipment, {}, 0},
        {"turrets the player already carries", TerrainItem::kTurret, {56}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearSyncLog();
        // Slot 7 stays free, so the item is not stopped by lack of room; the candidates alone
        // decide.
        SlotPlayer* alpha = player(1);
        alpha->held[4] = 201;
        alpha->held[5] = 202;
        alpha->held[6] = 56;
        TerrainItem* it = item(c.kind, 3);
        it->candidateIds = c.candidates;
        // The wallet carries over between the cases, going 10, 13, 16, 19, so the 3 gold is
        // measured against the balance before each pickup. It is paid even though nothing was
        // equipped.
        const int32_t before = gold(1);
        seedSyncedRandom(5);
        it->collect(alpha);
        EXPECT_EQ(srands, c.draws);
        EXPECT_EQ(alpha->held[7], -1);
        EXPECT_EQ(gold(1), before + 3);
        EXPECT_FALSE(listed(it));
    }
}

TEST_F(TerrainItemPickupTest, ATurretItemTakesOnlyATurretAndMakesItSingleUse)
{
    SlotPlayer* alpha = player(1);
    TerrainItem* it = item(TerrainItem::kTurret);
    // Stone (29) is no turret; the machine gun (56) is.
    it->heldObjectId = 29.0f;
    it->candidateIds = {29, 56};
    seedSyncedRandom(31);
    int draws = 0;
    for (int32_t drawn = -1; drawn != 1; ++draws)
        drawn = syncedRandomInt(0, 1);
    seedSyncedRandom(31);
    it->collect(alpha);
    EXPECT_EQ(srands, draws);
    EXPECT_EQ(alpha->held[4], 56);
    BuildableObject* turret = getBuildableObject(56, 1);
    ASSERT_NE(turret, nullptr);
    EXPECT_TRUE(turret->singleUse);
    EXPECT_FALSE(getBuildableObject(29, 1)->singleUse);
}

TEST_F(TerrainItemPickupTest, AKilledEnemysDropIsCollectedByAPlayerAndByABotThroughTheTurn)
{
    struct Case {
        const char* what;
        bool byPlayer;
        int32_t wallet;
    };
    uint32_t seed = 1;
    for (const Case& c : {Case{"a player", true, 1}, Case{"a bot", false, 2}}) {
        SCOPED_TRACE(c.what);
        // The loot chance is a synchronised draw: the first seed from here on
        // whose enemy drops something.
        Enemy* enemy = nullptr;
        const size_t before = terrain->items.size();
        // The seed goes up after each attempt, so the second case carries on from the next one.
        // Enemies that drop nothing stay in the list that TearDown releases.
        for (; terrain->items.size() == before; ++seed) {
            seedSyncedRandom(seed);
            enemy = keep(createEnemy(terrain, 5610), 200.0f, 200.0f);
            enemy->kill();
        }
        const int32_t loot = enemy->reward->get("gold");
        ASSERT_GT(loot, 0);
        TerrainItem* drop = terrain->items.back();
        EXPECT_EQ(drop->kind, TerrainItem::kCoin);
        EXPECT_FLOAT_EQ(drop->lifetime, 30.0f);
        EXPECT_EQ(drop->reward->get("gold"), loot);

        const int32_t walletBefore = gold(c.wallet);
        // Casting one branch to the shared base lets the other convert to it, which the
        // conditional needs. The collector stands 30 units from where the enemy was killed; the
        // other enemy, 10 units away, must not take the drop.
        TerrainCharacter* collector =
            c.byPlayer ? static_cast<TerrainCharacter*>(player(1, 230.0f, 200.0f)) : bot(230.0f, 200.0f);
        // The enemies' own side passes by without taking it.
        Enemy* other = keep(createEnemy(terrain, 5610), 210.0f, 200.0f);
        terrain->updateTurn();
        EXPECT_FALSE(listed(drop));
        EXPECT_EQ(gold(c.wallet), walletBefore + loot);
        // Both move away, or the first collector could still be in reach when the second case
        // drops its coin at the same place.
        collector->setPosition(700.0f, 50.0f, 700.0f);
        other->setPosition(700.0f, 50.0f, 100.0f);
    }
}

} // namespace
