/*
 * Tests the spawn pads, block types 90 to 95, from construction through level actions and save
 * records to the spawning of items and enemies. The fixture builds a flat world and installs an
 * enemy player as the global opponent, which an enemy pad needs before it spawns anything. Where a
 * choice is random, a test seeds the synced generator, makes the expected draws by hand, seeds it
 * again and lets the pad repeat them, so the order of the draws is pinned as well as the result.
 * The last test looks at the pads of a generated arena world instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SpecialTurretTestWorld.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/SpawnBlock.h"
#include "game/characters/Enemy.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/AuraEffect.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TerrainItem.h"
#include "game/items/TurnClock.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/drawables/Tube.h"
#include "velmar/io/Files.h"

namespace {

// The id lists below are compared whole and indexed by a draw, so the order of the ids matters as
// much as which ids are there.
const std::vector<int32_t> kNormalEquipment = {201, 202, 203, 205, 208, 214, 215, 217,
                                               218, 219, 220, 221, 222, 223, 225, 227};
const std::vector<int32_t> kPowerfulEquipment = {226, 207, 209, 210, 216, 228};
const std::vector<int32_t> kNormalTurrets = {56, 60, 62, 104, 64, 65, 66};
const std::vector<int32_t> kPowerfulTurrets = {57, 61, 63};
const std::vector<int32_t> kNormalEnemies = {5610, 5611, 5617, 5618, 5612, 5613};
const std::vector<int32_t> kPowerfulEnemies = {5614, 5615, 5620, 5625};
// These can come only at levels 2 and 3, and only after the chance draw has come out rare.
const std::vector<int32_t> kRareEnemies = {5627, 5616, 5621};

// Takes the first list by value, so the shared constants stay as they are. The second list follows
// the first, which is the order the pads use for their combined levels.
std::vector<int32_t> joined(std::vector<int32_t> a, const std::vector<int32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Action types 44, 45 and 46 choose levels 1, 2 and 3, so the level is the action type minus 43.
// The acting player is number 0, the default owner in pad().
TurnActionRecord levelAction(int32_t type)
{
    TurnActionRecord record;
    record.actionType = static_cast<uint8_t>(type);
    record.playerNumber = 0;
    return record;
}

// The turret tests' flat world (ground at row 0, models from the build's
// resources, alerts recorded) with an enemy player running on it.
class SpawnBlockTest : public SpecialTurretTest {
protected:
    // flatWorld() creates the world, so the raw terrain pointer is taken only after it. The
    // planner gets that terrain before it becomes the opponent.
    void SetUp() override
    {
        SpecialTurretTest::SetUp();
        gameState.gameMode = GameModeSurvival;
        gameState.localTeam = 1;
        flatWorld(12, 8, 12);
        terrain = world.get();
        planner = new EnemyPlayer();
        planner->terrain = terrain;
        opponent = planner;
    }

    void TearDown() override
    {
        // The global must not go on pointing at the planner after its release. The planner also
        // refers to the terrain, so it goes before the base class takes the world down.
        if (opponent == planner)
            opponent = nullptr;
        planner->release(1);
        terrain = nullptr;
        SpecialTurretTest::TearDown();
    }

    // Places a pad of team 1, the local team, on the row above the ground. A failed cast is
    // reported here but does not end the test, and the null pointer is still returned, so a caller
    // that goes on to use the pad should assert on it.
    SpawnBlock* pad(int32_t type, int32_t x = 5, int32_t z = 5, int32_t owner = 0)
    {
        Block* block = terrain->createBlockAt(type, x, 1, z, 1, owner);
        auto* spawnPad = dynamic_cast<SpawnBlock*>(block);
        EXPECT_NE(spawnPad, nullptr) << "type " << type;
        return spawnPad;
    }

    // A snapshot: later spawns and pickups change the terrain's list but not a vector taken
    // earlier.
    std::vector<TerrainItem*> items() const { return {terrain->items.begin(), terrain->items.end()}; }

    // A player's character walks by and takes the item, then leaves the world.
    void pickUp(TerrainItem* item)
    {
        auto* taker = new TerrainPlayerCharacter(terrain, 1);
        taker->team = 1;
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(item->canBeCollectedBy(taker));
        item->collect(taker);
        taker->release(1);
        flushReleasedObjects();
    }

    // Keeps the order of the terrain's characters. New characters are appended there, so back() is
    // the enemy spawned last.
    std::vector<Enemy*> enemies() const
    {
        std::vector<Enemy*> out;
        for (TerrainCharacter* c : terrain->characters)
            if (auto* e = dynamic_cast<Enemy*>(c))
                out.push_back(e);
        return out;
    }

    Terrain* terrain = nullptr;
    EnemyPlayer* planner = nullptr;
};

// ---- construction --------------------------------------------------------------

TEST_F(SpawnBlockTest, PadsAreFlatInvulnerableNonTargetsThatHoldNothing)
{
    for (int32_t type = 90; type <= 95; ++type) {
        SCOPED_TRACE(type);
        // x = type - 88 puts the six pads side by side in cells 2 to 7, so none of them takes
        // another's cell.
        SpawnBlock* p = pad(type, type - 88, 3);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getKind(), BlockKindSpawn);
        EXPECT_EQ(p->height, 6);
        EXPECT_FALSE(p->visible);
        EXPECT_TRUE(p->transparent);
        EXPECT_FALSE(p->attackable);
        EXPECT_TRUE(p->invulnerable);
        EXPECT_EQ(p->spawnLevel, 3);
        for (int32_t f = 0; f < Block::kFaceCount; ++f)
            if (f != FaceBottom) {
                EXPECT_EQ(p->faces[f]->attachLevel, 1) << "face " << f;
            }
        ASSERT_NE(p->model, nullptr);

        // The damage is fifty times the pad's 100 hp. The call must return false, and the pad must
        // keep its hp and its cell.
        EXPECT_FALSE(p->takeDamage(0, 5000.0f, 1.0f));
        EXPECT_FLOAT_EQ(p->hp, 100.0f);
        EXPECT_FALSE(p->dead);
        EXPECT_EQ(terrain->getBlockAt(type - 88, 1, 3), p);
    }
}

TEST_F(SpawnBlockTest, IntervalsAndTheActiveListByType)
{
    struct Case {
        int32_t type;
        float interval;
        bool active;
    };
    const Case cases[] = {{90, 0, false}, {91, 30, true}, {92, 30, true},
                          {93, 20, true}, {94, 20, true}, {95, 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SpawnBlock* p = pad(c.type, c.type - 88, 3);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->spawnInterval, c.interval);
        EXPECT_EQ(p->active, c.active);
        const auto& list = terrain->activeBlocks;
        // The flag and the list have to agree. Type 90 is missing from the list, and for that
        // reason it gets no update when the terrain runs a turn.
        EXPECT_EQ(std::find(list.begin(), list.end(), p) != list.end(), c.active);
    }
}

TEST_F(SpawnBlockTest, OnlyTheEnemyPadDrawsAtConstructionForItsTurn)
{
    for (int32_t type = 90; type <= 95; ++type) {
        // Seeding also sets srands back to zero, so it counts the draws made since the last seed.
        seedSyncedRandom(77);
        SpawnBlock* p = pad(type, type - 88, 3);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(srands, type == 91 ? 1 : 0) << type;
        if (type != 91) {
            EXPECT_FLOAT_EQ(p->model->rotationY, 0.0f);
        }
    }
    // Makes the pad's one draw by hand: 0 to 3 stands for a turn of 0, 90, 180 or 270 degrees. The
    // second seeding lets the pad make the same draw.
    seedSyncedRandom(77);
    const float expected = static_cast<float>(syncedRandomInt(0, 3)) * 90.0f;
    seedSyncedRandom(77);
    SpawnBlock* enemyPad = pad(91, 9, 9);
    EXPECT_FLOAT_EQ(enemyPad->model->rotationY, expected);

    // Without a terrain there is no model and no draw.
    seedSyncedRandom(77);
    SpawnBlock detached(nullptr, 91);
    EXPECT_EQ(detached.model, nullptr);
    EXPECT_EQ(srands, 0);
}

// ---- levels ----------------------------------------------------------------------

TEST_F(SpawnBlockTest, LevelActionsGoToTheLocalTeamsChoosablePads)
{
    for (int32_t type = 90; type <= 95; ++type) {
        SpawnBlock* p = pad(type, type - 88, 3);
        // The other three types offer none of the level actions, though a level record that
        // reaches them is still accepted, as the next test shows.
        const bool choosable = type == 91 || type == 93 || type == 95;
        EXPECT_EQ(p->findAction(44) != nullptr, choosable) << type;
        EXPECT_EQ(p->findAction(45) != nullptr, choosable) << type;
        EXPECT_EQ(p->findAction(46) != nullptr, choosable) << type;
    }
    // Another team's pad offers nothing here.
    Block* other = terrain->createBlockAt(93, 9, 1, 9, 2, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->findAction(44), nullptr);
}

TEST_F(SpawnBlockTest, LevelActionsSetTheLevelAndTellTheOwner)
{
    struct Case {
        int32_t type;
        int32_t action;
        const char* message; // null: none
    };
    // The last two rows are pads that do not offer these actions. The record still sets their
    // level, but no message is shown.
    const Case cases[] = {
        {95, 44, "This block will spawn normal turrets."},
        {95, 45, "This block will spawn powerful turrets."},
        {95, 46, "This block will spawn both normal and powerful turrets."},
        {93, 44, "This block will spawn normal equipment."},
        {93, 45, "This block will spawn powerful equipment."},
        {93, 46, "This block will spawn both normal and powerful equipment."},
        {91, 44, "This block will spawn normal enemies."},
        {91, 45, "This block will spawn powerful enemies."},
        {91, 46, "This block will spawn all types of enemies."},
        {94, 44, nullptr},
        {92, 45, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " action " << c.action);
        terrain->removeBlockAt(5, 1, 5);
        SpawnBlock* p = pad(c.type);
        ASSERT_NE(p, nullptr);
        // Starts from a level other than the one asked for, so an ignored action cannot pass: 46
        // leads from 1 to 3, while 44 and 45 lead from 3 to 1 and 2.
        p->setSpawnLevel(c.action == 46 ? 1 : 3);
        alerts.messages.clear();
        EXPECT_TRUE(p->doGameAction(levelAction(c.action)));
        EXPECT_EQ(p->spawnLevel, c.action - 43);
        if (c.message)
            EXPECT_EQ(alerts.messages, std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(alerts.messages.empty());
    }

    // Someone else's pad takes the level silently here.
    terrain->removeBlockAt(5, 1, 5);
    SpawnBlock* foreign = pad(95, 5, 5, 3);
    alerts.messages.clear();
    // The record comes from player 0 while the pad belongs to player 3. The level changes all the
    // same; only the message depends on the owner.
    EXPECT_TRUE(foreign->doGameAction(levelAction(44)));
    EXPECT_EQ(foreign->spawnLevel, 1);
    EXPECT_TRUE(alerts.messages.empty());

    // Other action types are not the pad's.
    EXPECT_FALSE(foreign->doGameAction(levelAction(ActionUseSpecial)));
    EXPECT_EQ(foreign->spawnLevel, 1);
}

TEST_F(SpawnBlockTest, TheAuraShowsAtLevelTwoOnlyAndTheRingKeepsThePadColour)
{
    SpawnBlock* p = pad(95);
    ASSERT_NE(p->spawnRing, nullptr);
    EXPECT_EQ(p->spawnRing->getParent(), p->model);
    EXPECT_EQ(p->spawnAura, nullptr);
    // Three bytes packed into one integer with 255 in the highest place, 16771447 in all.
    const int32_t padColour = (255 << 16) | (233 << 8) | 119;

    struct Step {
        int32_t action;
        bool aura;
    };
    // The repeated 45 shows that a second aura is not stacked on the first. The steps after it
    // take the aura away, bring it back and take it away again.
    for (const Step& s : {Step{45, true}, Step{45, true}, Step{44, false}, Step{45, true}, Step{46, false}}) {
        SCOPED_TRACE(s.action);
        p->doGameAction(levelAction(s.action));
        EXPECT_EQ(p->spawnAura != nullptr, s.aura);
        ASSERT_NE(p->spawnRing, nullptr);
        EXPECT_EQ(p->spawnRing->getColor(), padColour);
        EXPECT_FLOAT_EQ(p->spawnRing->alpha, 0.2f);
        // Counting the children catches a ring or an aura that was replaced but left hanging on
        // the model, which the two pointers alone would not show.
        EXPECT_EQ(p->model->getNumChildren(), s.aura ? 2 : 1) << "one ring, at most one aura";
        if (s.aura) {
            EXPECT_EQ(p->spawnAura->getParent(), p->model);
            const AuraEntry* entry = p->spawnAura->findAura("aura");
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->kind, 24);
        }
    }

    // The enemy pad has no ring; its aura is white.
    SpawnBlock* enemyPad = pad(91, 8, 8);
    EXPECT_EQ(enemyPad->spawnRing, nullptr);
    enemyPad->setSpawnLevel(2);
    ASSERT_NE(enemyPad->spawnAura, nullptr);
    const AuraEntry* white = enemyPad->spawnAura->findAura("aura");
    ASSERT_NE(white, nullptr);
    EXPECT_FLOAT_EQ(white->color.red, 255.0f);
    EXPECT_FLOAT_EQ(white->color.green, 255.0f);
    EXPECT_FLOAT_EQ(white->color.blue, 255.0f);
}

// ---- saved records -------------------------------------------------------------

TEST_F(SpawnBlockTest, TheLevelRoundTripsThroughTheRecord)
{
    SpawnBlock* saved = pad(95);
    saved->doGameAction(levelAction(44));
    uint8_t record[Block::kSaveRecordSize] = {};
    saved->writeSaveRecord(record);
    // The level is saved as a 16-bit number in bytes 24 and 25, low byte first.
    EXPECT_EQ(record[24], 1);
    EXPECT_EQ(record[25], 0);

    SpawnBlock* loaded = pad(95, 8, 8);
    // Starts with an aura, so the load has to take it down as well as change the number.
    loaded->setSpawnLevel(2);
    ASSERT_NE(loaded->spawnAura, nullptr);
    loaded->readSaveRecord(record);
    EXPECT_EQ(loaded->spawnLevel, 1);
    EXPECT_EQ(loaded->spawnAura, nullptr);

    // Only the low byte changes, and the same record now carries level 2. Loading has to bring the
    // aura back, just as choosing the level would.
    record[24] = 2;
    loaded->readSaveRecord(record);
    EXPECT_EQ(loaded->spawnLevel, 2);
    EXPECT_NE(loaded->spawnAura, nullptr);
}

TEST_F(SpawnBlockTest, ALevelOutsideOneToThreeInAFileBecomesAll)
{
    SpawnBlock* p = pad(93);
    // The values next to both ends of the range, a negative one and the two extremes of a 16-bit
    // number.
    for (const int16_t bad : {int16_t{0}, int16_t{4}, int16_t{-1}, int16_t{32767}, int16_t{-32768}}) {
        SCOPED_TRACE(bad);
        // Starts from 1, so a 3 afterwards can only come from the load.
        p->setSpawnLevel(1);
        uint8_t record[Block::kSaveRecordSize] = {};
        p->writeSaveRecord(record);
        // Splitting goes through an unsigned value, so a negative number is taken by its bits: -1
        // becomes 0xFFFF and fills both bytes with 0xFF.
        const auto bits = static_cast<uint16_t>(bad);
        record[24] = static_cast<uint8_t>(bits & 0xFF);
        record[25] = static_cast<uint8_t>(bits >> 8);
        p->readSaveRecord(record);
        EXPECT_EQ(p->spawnLevel, 3);
        // The 22 are the 16 normal and the 6 powerful ids, so the replaced level selects a full
        // list and not an empty one.
        EXPECT_EQ(SpawnBlock::equipmentCandidates(p->spawnLevel).size(), 22u);
    }
}

// ---- item pads -------------------------------------------------------------------

TEST_F(SpawnBlockTest, AnItemPadSpawnsInItsFirstTurnAndWaitsWhileTheItemLies)
{
    SpawnBlock* p = pad(93);
    p->updateTurn();
    ASSERT_EQ(items().size(), 1u);
    TerrainItem* item = items()[0];
    // The pad remembers its item by object id. While that item lies there canSpawn() is false;
    // once it is collected the id reads -1.
    EXPECT_EQ(p->spawnedItemId, item->objectId);
    EXPECT_EQ(item->kind, TerrainItem::kEquipment);
    EXPECT_FLOAT_EQ(item->x, p->center.x);
    EXPECT_FLOAT_EQ(item->y, p->center.y);
    EXPECT_FLOAT_EQ(item->z, p->center.z);
    EXPECT_FALSE(p->canSpawn());

    // A minute with the item lying there spawns nothing more, and spawn() refuses.
    for (int i = 0; i < 60 * 30; ++i)
        p->updateTurn();
    EXPECT_EQ(items().size(), 1u);
    EXPECT_FALSE(p->spawn());
    EXPECT_EQ(items().size(), 1u);
}

// At 30 turns a second the wait must last 570 to 600 turns. The point within a second at which the
// item is taken may move the result by up to one second, but no further.
TEST_F(SpawnBlockTest, TheNextItemComesNineteenToTwentySecondsAfterCollection)
{
    // Collected at different points within a second of pad time.
    for (const int32_t extraTurns : {0, 1, 14, 29}) {
        SCOPED_TRACE(extraTurns);
        terrain->removeBlockAt(5, 1, 5);
        SpawnBlock* p = pad(94);
        p->updateTurn();
        ASSERT_EQ(items().size(), 1u);
        // The item lies there for at least 5 seconds first, and that time must not count. If the
        // 20 seconds ran from the spawn, the next item would come about 15 seconds after
        // collection, below the lower bound.
        for (int i = 0; i < 5 * 30 + extraTurns; ++i)
            p->updateTurn();
        pickUp(items()[0]);
        ASSERT_TRUE(items().empty());
        EXPECT_TRUE(p->canSpawn());
        EXPECT_EQ(p->spawnedItemId, -1);

        int turns = 0;
        // The limit of 1200 turns is twice the interval. If nothing spawns the loop still ends,
        // and the upper check fails.
        while (items().empty() && turns < 40 * 30) {
            p->updateTurn();
            ++turns;
        }
        EXPECT_GE(turns, 19 * 30);
        EXPECT_LE(turns, 20 * 30);
        EXPECT_EQ(items().size(), 1u);
    }
}

TEST_F(SpawnBlockTest, ItemPadsPickFromTheirLevelsListAfterTheItemsOwnDraw)
{
    struct Case {
        int32_t type;
        int32_t level;
        std::vector<int32_t> list;
    };
    const Case cases[] = {
        {93, 1, kNormalEquipment},
        {93, 2, kPowerfulEquipment},
        {93, 3, joined(kNormalEquipment, kPowerfulEquipment)},
        {95, 1, kNormalTurrets},
        {95, 2, kPowerfulTurrets},
        {95, 3, joined(kNormalTurrets, kPowerfulTurrets)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " level " << c.level);
        std::set<int32_t> seen;
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            terrain->removeBlockAt(5, 1, 5);
            SpawnBlock* p = pad(c.type);
            p->setSpawnLevel(c.level);
            // The item's construction draws its spin sign, then the pad picks.
            seedSyncedRandom(seed);
            syncedRandomSign();
            // Both ends of the range can be drawn, hence the size minus 1.
            const int32_t expected = c.list[syncedRandomInt(0, static_cast<int32_t>(c.list.size()) - 1)];
            seedSyncedRandom(seed);
            ASSERT_TRUE(p->spawn());
            // One draw for the spin and one for the pick. An extra or missing draw would shift
            // every later result of the synced sequence, even if this pick came out right.
            EXPECT_EQ(srands, 2);
            ASSERT_EQ(items().size(), 1u);
            TerrainItem* item = items()[0];
            // The item carries the whole list in order, not only the id that was picked.
            EXPECT_EQ(item->candidateIds, c.list);
            EXPECT_FLOAT_EQ(item->heldObjectId, static_cast<float>(expected));
            EXPECT_EQ(item->kind, c.type == 93 ? TerrainItem::kEquipment : TerrainItem::kTurret);
            seen.insert(expected);
        }
        // The shortest list has three ids, so for the powerful turrets this means that each of
        // them came up at least once.
        EXPECT_GT(seen.size(), 2u);
    }
}

TEST_F(SpawnBlockTest, HealthCratesDrawOnlyTheirItemsSpin)
{
    SpawnBlock* p = pad(94);
    seedSyncedRandom(5);
    ASSERT_TRUE(p->spawn());
    // One draw fewer than the pads of types 93 and 95, since nothing is picked from a list.
    EXPECT_EQ(srands, 1);
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items()[0]->kind, TerrainItem::kHealthPack);
}

TEST_F(SpawnBlockTest, PlayerAndBotPadsNeverSpawn)
{
    SpawnBlock* player = pad(90, 3, 3);
    SpawnBlock* bot = pad(92, 7, 7);
    seedSyncedRandom(9);
    // 90 seconds is three times the longest interval, so a pad that could spawn would have had
    // several chances.
    for (int i = 0; i < 90 * 30; ++i) {
        // Runs the whole terrain instead of calling the pads, so the active list decides who is
        // updated. That is why the two turn times checked below differ.
        terrain->updateTurn();
        TurnClock::get().advance();
    }
    EXPECT_TRUE(items().empty());
    EXPECT_TRUE(enemies().empty());
    EXPECT_FLOAT_EQ(player->turnTime, 0.0f) << "the player pad gets no turn update";
    EXPECT_GT(bot->turnTime, 89.0f);
    // A true result does not mean that something appeared: both pads return true and the lists
    // stay empty. An item pad returns false while its item still lies there.
    EXPECT_TRUE(player->spawn());
    EXPECT_TRUE(bot->spawn());
    EXPECT_TRUE(items().empty());
    EXPECT_TRUE(enemies().empty());
}

TEST_F(SpawnBlockTest, TheItemFollowsItsPadAndGoesWithIt)
{
    SpawnBlock* p = pad(95);
    ASSERT_TRUE(p->spawn());
    TerrainItem* item = items()[0];
    p->translate(0.0f, 50.0f, 0.0f);
    EXPECT_FLOAT_EQ(item->y, p->center.y);
    EXPECT_FLOAT_EQ(item->x, p->center.x);
    // Moves the pad back by the same 50 units, one cell, so that it stands in its own cell again
    // when it is removed.
    p->translate(0.0f, -50.0f, 0.0f);
    EXPECT_FLOAT_EQ(item->y, p->center.y);

    terrain->removeBlock(p);
    EXPECT_TRUE(items().empty()) << "an uncollected item disappears with its pad";
    EXPECT_TRUE(item->isReleased());

    // A pad whose item was collected leaves the other items alone.
    SpawnBlock* q = pad(93, 8, 8);
    ASSERT_TRUE(q->spawn());
    pickUp(items()[0]);
    // An item that no pad spawned. With its own id at -1, the pad must find nothing to take along
    // when it moves and nothing to remove when it goes.
    TerrainItem* stranger = createTerrainItem(terrain, TerrainItem::kHealthPack);
    q->translate(0.0f, 0.0f, 50.0f);
    EXPECT_EQ(q->spawnedItemId, -1);
    q->translate(0.0f, 0.0f, -50.0f);
    terrain->removeBlock(q);
    EXPECT_EQ(items(), std::vector<TerrainItem*>{stranger});
}

// ---- enemy pads ------------------------------------------------------------------

TEST_F(SpawnBlockTest, AnEnemyPadAtLevelOneNeverSpawnsPowerfulOrRareEnemies)
{
    SpawnBlock* p = pad(91);
    p->setSpawnLevel(1);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        seedSyncedRandom(seed);
        // At level 1 the pick is the very first draw, with no chance draw before it. The range 0
        // to 5 covers the six normal enemies.
        const int32_t expected = kNormalEnemies[syncedRandomInt(0, 5)];
        seedSyncedRandom(seed);
        // An enemy pad does not wait for its earlier enemies to go, so they add up over the 40
        // seeds and the count is compared with the one just before.
        const size_t before = enemies().size();
        ASSERT_TRUE(p->spawn());
        ASSERT_EQ(enemies().size(), before + 1);
        const int32_t type = enemies().back()->objectType;
        EXPECT_EQ(type, expected) << "seed " << seed;
        // 5617 and 5618 are normal shooters; the powerful and rare ones never come.
        EXPECT_EQ(std::count(kNormalEnemies.begin(), kNormalEnemies.end(), type), 1) << type;
    }
}

TEST_F(SpawnBlockTest, EnemyPadsAtLevelsTwoAndThreeDrawTheRareChanceBeforeThePick)
{
    SpawnBlock* p = pad(91);
    for (const int32_t level : {2, 3}) {
        const std::vector<int32_t> common = level == 3 ? joined(kNormalEnemies, kPowerfulEnemies) : kPowerfulEnemies;
        // The rare ones come last. At level 3 the indexes 0 to 9 are the common enemies and 10 to
        // 12 the rare ones; at level 2 they are 0 to 3 and 4 to 6.
        const std::vector<int32_t> all = joined(common, kRareEnemies);
        p->setSpawnLevel(level);
        for (const bool rare : {true, false}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " rare " << rare);
            int32_t expected = -1;
            // With the rare ones the seed must pick one of them, which no other
            // order of draws would give.
            seedWhere([&] {
                if (syncedRandomChance(0.1f) != rare)
                    return false;
                // A rare result only makes the list longer, so a common enemy can still be picked
                // from it.
                const std::vector<int32_t>& list = rare ? all : common;
                expected = list[syncedRandomInt(0, static_cast<int32_t>(list.size()) - 1)];
                // expected is captured by reference, so it ends with the value from the accepted
                // seed.
                return !rare || std::find(kRareEnemies.begin(), kRareEnemies.end(), expected) != kRareEnemies.end();
            });
            const size_t before = enemies().size();
            ASSERT_TRUE(p->spawn());
            ASSERT_EQ(enemies().size(), before + 1);
            EXPECT_EQ(enemies().back()->objectType, expected);
        }
    }
    EXPECT_EQ(SpawnBlock::enemyCandidates(1, true), kNormalEnemies) << "no rare enemies at level 1";
}

TEST_F(SpawnBlockTest, EnemyPadsSpawnNothingWhileTheEnemyPlayerIsIdleOrAbsent)
{
    SpawnBlock* p = pad(91);
    planner->idle = true;
    seedSyncedRandom(3);
    // An idle enemy player stops the spawn before any draw is made, so the synced sequence stays
    // where it was. The call still returns true.
    EXPECT_TRUE(p->spawn());
    EXPECT_TRUE(enemies().empty());
    EXPECT_EQ(srands, 0);

    opponent = nullptr;
    EXPECT_TRUE(p->spawn());
    EXPECT_TRUE(enemies().empty());
    EXPECT_EQ(srands, 0);
    // Put back because the pad needs a running opponent for the rest of the test.
    opponent = planner;

    // Running again: every 30 seconds of turns.
    planner->idle = false;
    // Enemies come at 0, 30 and 60 seconds. The 61st second keeps the third spawn clear of the
    // loop's end.
    for (int i = 0; i < 61 * 30; ++i)
        p->updateTurn();
    EXPECT_EQ(enemies().size(), 3u) << "at the first turn and after 30 and 60 seconds";
}

} // namespace

// ---- generated worlds ------------------------------------------------------------

TEST_F(SpawnBlockTest, AGeneratedArenaWorldsSpawnSpotsArePadsThatSpawnAtOnce)
{
    gameState.gameMode = GameModeArena;
    // The two player records are there only while the world is generated.
    playersList.assign(2, PlayerRecord{});
    // A terrain of its own, apart from the fixture's flat world.
    auto arena = std::make_unique<Terrain>(48, 30, 48);
    arena->generateWorld(0, 4321, 6);
    playersList.clear();

    // Spots at 12, 24 and 36 on both axes; a power block follows each turret pad.
    std::vector<SpawnBlock*> pads;
    int32_t powerBlocks = 0;
    for (int32_t x = 0; x < 48; ++x)
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t z = 0; z < 48; ++z) {
                Block* block = arena->getBlockAt(x, y, z);
                if (!block)
                    continue;
                // The comparison adds 1 or 0. Type 70 is the power block.
                powerBlocks += block->getTypeId() == 70;
                if (block->getKind() != BlockKindSpawn)
                    continue;
                auto* p = dynamic_cast<SpawnBlock*>(block);
                ASSERT_NE(p, nullptr) << block->getTypeId();
                EXPECT_GE(p->getTypeId(), 93);
                EXPECT_LE(p->getTypeId(), 95);
                EXPECT_EQ(p->getTeam(), 0);
                pads.push_back(p);
            }
    // Three positions on each of two axes make nine spots, and each must hold either a pad or a
    // power block.
    EXPECT_EQ(static_cast<int32_t>(pads.size()) + powerBlocks, 9);
    ASSERT_FALSE(pads.empty());

    // One turn is enough, because a new pad does not wait out its interval before the first spawn.
    arena->updateTurn();
    EXPECT_EQ(arena->items.size(), pads.size()) << "each pad spawns in its first turn";
    for (SpawnBlock* p : pads)
        EXPECT_GT(p->spawnedItemId, 0);
}
