/*
 * Feeds hand-made turn records to a player's character and to computer-controlled units, then
 * checks selection, gold, ammunition, HUD calls and trace lines. Several tests fill the
 * character's slots, select one with an action of type 18 and run the action under test straight
 * through doGameAction. The unit tests start one step further out, at the controller, which finds
 * the unit a record names. The queue tests look the other way, at the records the owner's device
 * puts into the turn list. Controls, game state and turn list are globals, so the fixtures install
 * or reset what they use.
 */
#include "PlayerCommandTestWorld.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/blocks/FaceDirection.h"
#include "game/characters/Bot.h"
#include "game/characters/NPCAI.h"
#include "game/characters/Soldier.h"
#include "game/characters/TerrainNPC.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/world/CVGameActionController.h"
#include "game/world/TurnEngine.h"

namespace {

constexpr int kPistol = 200;
constexpr int kRifle = 205;

// Counts what a slot change does to the stats and the hand.
class CountingPlayer : public TerrainPlayerCharacter {
public:
    using TerrainPlayerCharacter::TerrainPlayerCharacter;
    void applyEquipmentStats(CharacterEquipmentObject*) override { ++applied; }
    void removeEquipmentStats(CharacterEquipmentObject*) override { ++removed; }
    void removeEquipmentModel(int32_t) override { ++modelsRemoved; }
    void updateHandModel() override { ++handUpdates; }
    int applied = 0, removed = 0, modelsRemoved = 0, handUpdates = 0;
};

// Takes the place of the global controls and writes down HUD calls; the base versions are not
// called.
class RecordingControls : public Controls {
public:
    void updateTargetButton() override { ++targetButtonUpdates; }
    void showLevelUp(int32_t level) override { levels.push_back(level); }
    void updateCatalogueList() override { ++catalogueUpdates; }
    int targetButtonUpdates = 0, catalogueUpdates = 0;
    std::vector<int> levels;
};

class PlayerCommandTest : public PlayerCommandWorldTest {
protected:
    void SetUp() override
    {
        PlayerCommandWorldTest::SetUp();
        // The global is pointed at a member of this fixture, so the old value is kept for
        // TearDown; otherwise it would dangle once the test object is gone.
        previousControls = currentControls;
        currentControls = &controls;
    }
    void TearDown() override
    {
        currentControls = previousControls;
        PlayerCommandWorldTest::TearDown();
    }

    // Returns what doGameAction returned. The record names character 1 whatever `by` says, so by =
    // 2 gives a command from a player who does not own it.
    bool act(int type, float p1 = 0.0f, int by = kPlayer)
    {
        return player->doGameAction(record(type, p1, by));
    }

    // Gives the catalogue's own entry, so changes made to it are seen by actions that look the id
    // up. Null for an unknown id or an entry that is not equipment. The base fixture destroys the
    // catalogue, so tests do not release the result.
    CharacterEquipmentObject* item(int id)
    {
        return dynamic_cast<CharacterEquipmentObject*>(getBuildableObject(id, kPlayer));
    }

    RecordingControls controls;
    Controls* previousControls = nullptr;
};

// The parameter 4 is chosen so that an accepted record would show: it is the filled slot for type
// 18, an aim x for type 8 and a valid level for type 23.
TEST_F(PlayerCommandTest, EveryCommandFromAnotherPlayersRecordIsRefusedAndChangesNothing)
{
    player->slots.assign(TerrainPlayerCharacter::kSlotCount, nullptr);
    player->slots[4] = item(kPistol);
    for (int type : {7, 8, 9, 10, 16, 17, 18, 20, 21, 22, 23, 36}) {
        SCOPED_TRACE(type);
        clearSyncLog();
        TurnActionRecord r = record(type, 4.0f, 2);
        r.params[1] = 5.0f;
        EXPECT_FALSE(player->doGameAction(r));
        EXPECT_TRUE(syncLogHas("GameAction Error - player 2 may not command character 1 - action " +
                               std::to_string(type)));
    }
    // Checked once after the loop, since nothing in it resets the character: a selection, marker,
    // aim point or level let through by one record would still be there.
    EXPECT_EQ(player->getSelectedObject(), nullptr);
    EXPECT_FALSE(player->markerShown);
    EXPECT_EQ(player->playState, TerrainPlayerCharacter::kInWorld);
    EXPECT_FLOAT_EQ(player->getViewPoint().x, 0.0f);
    EXPECT_TRUE(player->objectsInUse.empty());
    EXPECT_TRUE(controls.levels.empty());
}

TEST_F(PlayerCommandTest, TheAimPointAndTheMarkerFollowTheOwnersRecords)
{
    TurnActionRecord aim = record(8, 10.0f);
    aim.params[1] = 20.0f;
    aim.params[2] = 30.0f;
    ASSERT_TRUE(player->doGameAction(aim));
    EXPECT_FLOAT_EQ(player->getViewPoint().x, 10.0f);
    EXPECT_FLOAT_EQ(player->getViewPoint().y, 20.0f);
    EXPECT_FLOAT_EQ(player->getViewPoint().z, 30.0f);

    // The marker is the character base's.
    EXPECT_TRUE(act(36));
    EXPECT_TRUE(player->markerShown);
    EXPECT_FALSE(act(99)) << "an unknown type is left to the base, which does not handle it";
}

TEST_F(PlayerCommandTest, SelectingASlotSwapsStatsAndHandOnceAndNeverLeavesTheSlots)
{
    // Replaces the fixture's character, because act() sends its records to `player`. It needs the
    // number and id the records name, and isLocal for the HUD count.
    auto* counting = new CountingPlayer(&terrain, kPlayer);
    counting->playerNumber = counting->objectId = kPlayer;
    counting->isLocal = true;
    player = counting;
    player->slots.assign(TerrainPlayerCharacter::kSlotCount, nullptr);
    CharacterEquipmentObject* pistol = item(kPistol);
    CharacterEquipmentObject* rifle = item(kRifle);
    ASSERT_NE(pistol, nullptr);
    ASSERT_NE(rifle, nullptr);
    player->slots[4] = pistol;
    player->slots[5] = rifle;

    ASSERT_TRUE(act(18, 4.0f));
    EXPECT_EQ(player->getSelectedObject(), pistol);
    EXPECT_EQ(player->getSelectedSlot(), 4);
    EXPECT_EQ(pistol->weapon->target, player) << "the weapon is bound to its holder";
    EXPECT_EQ(counting->applied, 1);
    EXPECT_EQ(counting->removed, 0);
    EXPECT_EQ(counting->handUpdates, 1);
    EXPECT_EQ(controls.targetButtonUpdates, 1);

    ASSERT_TRUE(act(18, 4.0f));
    EXPECT_EQ(counting->applied, 1) << "the selected slot again changes nothing";
    EXPECT_EQ(counting->handUpdates, 1);

    player->usingFlag = true;
    // 5.9 becomes slot 5. The pistol's stats and model come off once and the rifle's stats go on,
    // which brings applied from 1 to 2.
    ASSERT_TRUE(act(18, 5.9f));
    EXPECT_EQ(player->getSelectedObject(), rifle) << "slot indices are truncated";
    EXPECT_FALSE(player->usingFlag) << "the held use of the old item is let go";
    EXPECT_EQ(counting->removed, 1);
    EXPECT_EQ(counting->modelsRemoved, 1);
    EXPECT_EQ(counting->applied, 2);

    // -1 and 8 are whole numbers outside the slots, 1e12 does not fit an int32_t, and NaN fails
    // each ordered comparison. The range therefore has to be tested on the float, before it is
    // converted to an index.
    for (float outside : {-1.0f, 8.0f, 1e12f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(outside);
        act(18, outside);
        EXPECT_EQ(player->getSelectedSlot(), 5);
        EXPECT_EQ(player->getSelectedObject(), rifle);
    }

    // Another player's device refreshes no HUD.
    player->isLocal = false;
    // Slot 0 is empty, and selecting it is valid: it leaves nothing in the hand. The button count
    // stays at 2, one for the pistol and one for the rifle.
    ASSERT_TRUE(act(18, 0.0f));
    EXPECT_EQ(player->getSelectedObject(), nullptr);
    EXPECT_EQ(controls.targetButtonUpdates, 2);
}

TEST_F(PlayerCommandTest, AnUnlockIsPaidOrRefusedWithAnAlert)
{
    // At a price of 30, an unlock with 20 gold is refused and costs nothing; with 50 it goes
    // through and leaves 20.
    BuildableObject* rifle = priced(kRifle, 30);
    rifle->unlocked = false;
    setGold(20);
    EXPECT_FALSE(act(16, kRifle));
    EXPECT_FALSE(rifle->unlocked);
    EXPECT_EQ(gold(), 20);
    ASSERT_EQ(top.alerts.size(), 1u);
    EXPECT_EQ(top.alerts[0], "You can't afford to unlock this item.");
    EXPECT_EQ(controls.catalogueUpdates, 0);

    setGold(50);
    act(16, kRifle);
    EXPECT_TRUE(rifle->unlocked);
    EXPECT_EQ(gold(), 20);
    EXPECT_EQ(controls.catalogueUpdates, 1);
    EXPECT_FALSE(act(16, 999.0f)) << "no such object";
    EXPECT_EQ(gold(), 20);
}

// The unlock is checked again when it runs: the info window's checks ran on
// one device only, and a record may be forged or repeated.
TEST_F(PlayerCommandTest, AnUnlockForTheBattleMakesTheEntryAvailableAndIsPaidOnce)
{
    // This entry lacks `available`, not `unlocked`. Base level 2 against the required 3 leaves the
    // 100 gold whole; at level 3 the price brings it to 70, and the repeat charges nothing.
    BuildableObject* rifle = priced(kRifle, 30);
    rifle->available = false;
    rifle->requiredBaseLevel = 3;
    gameState.baseLevel = 2;
    setGold(100);
    EXPECT_FALSE(act(16, kRifle)) << "the barracks is below the level the entry needs";
    EXPECT_FALSE(rifle->available);
    EXPECT_EQ(gold(), 100);

    gameState.baseLevel = 3;
    act(16, kRifle);
    EXPECT_TRUE(rifle->available);
    EXPECT_EQ(gold(), 70);
    EXPECT_FALSE(act(16, kRifle)) << "already usable: nothing to pay for";
    EXPECT_EQ(gold(), 70);
    gameState.baseLevel = 1;
}

TEST_F(PlayerCommandTest, AReloadRefillsANotFullClipButNeverASingleUseItem)
{
    player->slots.assign(TerrainPlayerCharacter::kSlotCount, nullptr);
    CharacterEquipmentObject* pistol = item(kPistol);
    GameWeapon* gun = pistol->weapon;
    ASSERT_NE(gun, nullptr);
    gun->groupSize = 12.0f;
    gun->groupUses = 3;
    // With no reload time the clip is refilled inside the call, so the 3 of 12 rounds read as 12
    // straight afterwards.
    gun->reloadDuration = 0.0f;
    player->slots[4] = pistol;
    ASSERT_TRUE(act(18, 4.0f));

    ASSERT_TRUE(act(21, 0.0f)) << "0 names the selected object";
    EXPECT_EQ(gun->groupUses, 12);
    EXPECT_TRUE(top.messages.empty());

    // One round of twelve is left, so a refill would show. The single-use item keeps its 1 and the
    // player gets a message, yet the action still returns true.
    gun->groupUses = 1;
    pistol->singleUse = true;
    ASSERT_TRUE(act(21, kPistol));
    EXPECT_EQ(gun->groupUses, 1);
    ASSERT_EQ(top.messages.size(), 1u);
    EXPECT_EQ(top.messages[0], "You can't reload single-use items!");

    pistol->singleUse = false;
    EXPECT_TRUE(act(21, 999.0f)) << "an object that is not in the catalogue reloads nothing";
    EXPECT_EQ(gun->groupUses, 1);
}

TEST_F(PlayerCommandTest, ALevelFromARecordStaysWithinTheLevelsACharacterCanReach)
{
    // 0 and -3 are too low and 1001 is too high; 3e9 is beyond int32_t and NaN lies in no range at
    // all.
    for (float level : {0.0f, -3.0f, 1001.0f, 3e9f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(level);
        EXPECT_FALSE(act(23, level));
    }
    EXPECT_TRUE(controls.levels.empty());
    EXPECT_TRUE(syncLogHas("GameAction Error - player 1 asks for character level 0"));

    ASSERT_TRUE(act(23, 3.0f));
    ASSERT_EQ(controls.levels.size(), 1u);
    // On another device the record is still handled, but the HUD is not told.
    player->isLocal = false;
    ASSERT_TRUE(act(23, 4.0f));
    EXPECT_EQ(controls.levels.size(), 1u) << "only the owner's device shows the level";
}

TEST_F(PlayerCommandTest, OnlyTheOwnerMarksItemsInUseAndOnlyWhileTheBattleRuns)
{
    player->slots.assign(TerrainPlayerCharacter::kSlotCount, nullptr);
    player->slots[4] = item(kPistol);
    ASSERT_TRUE(act(18, 4.0f));
    struct Case {
        const char* what;
        bool local;
        int phase;
        bool dead;
        bool marked;
    };
    // Each case after the first changes one condition, so a missing mark can be put down to that
    // one. The item counts as being used in all four, marked or not.
    const Case cases[] = {
        {"the owner in battle", true, GamePhaseBattle, false, true},
        {"another player's device", false, GamePhaseBattle, false, false},
        {"the build phase", true, GamePhaseBuild, false, false},
        {"a dead character", true, GamePhaseBattle, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->objectsInUse.clear();
        player->isLocal = c.local;
        player->dead = c.dead;
        gameState.gamePhase = c.phase;
        player->useSelectedObject(true);
        EXPECT_EQ(player->objectsInUse.count(kPistol), c.marked ? 1u : 0u);
        EXPECT_TRUE(player->isUsingSelected());
        player->usingFlag = false;
    }
    // The last case left the battle phase on, so with a living owner again only the rifle's
    // absence from the slots can cause the refusal.
    player->dead = false;
    player->isLocal = true;
    player->objectsInUse.clear();
    player->markObjectInUse(kRifle);
    EXPECT_TRUE(player->objectsInUse.empty()) << "neither selected nor equipped";
}

TEST_F(PlayerCommandTest, AnAttackRunsOnlyForAVisibleCharacterInPlayThatIsNotClimbing)
{
    CharacterEquipmentObject* pistol = item(kPistol);
    pistol->holder = player;
    struct Case {
        const char* what;
        void (*prepare)(TerrainPlayerCharacter&);
        bool attacks;
    };
    const Case cases[] = {
        {"in play", [](TerrainPlayerCharacter&) {}, true},
        {"cloaked", [](TerrainPlayerCharacter& c) { c.cloakCount = 1; }, false},
        {"climbing", [](TerrainPlayerCharacter& c) { c.climbing = true; }, false},
        {"dead", [](TerrainPlayerCharacter& c) { c.dead = true; }, false},
        {"in the barracks, inactive", [](TerrainPlayerCharacter& c) { c.attackable = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All four conditions go back to normal before the case breaks its one; otherwise the
        // cloak of the second case would also stop the later ones.
        player->cloakCount = 0;
        player->climbing = false;
        player->dead = false;
        player->attackable = true;
        c.prepare(*player);
        clearSyncLog();
        player->attackWith(pistol);
        EXPECT_EQ(syncLogHas("attack1 - Pistol"), c.attacks);
    }
    // Without an object the selected one is used, and nothing is selected.
    clearSyncLog();
    player->attackWith(nullptr);
    EXPECT_FALSE(syncLogHas("attack1"));
    // The catalogue is destroyed after the world, so its pistol must not keep pointing at a
    // character from that world.
    pistol->holder = nullptr;
}

// The controller hands unit commands to the soldier or bot they name, only
// from the player that owns it.
class UnitCommandTest : public PlayerCommandTest {
protected:
    void SetUp() override
    {
        PlayerCommandTest::SetUp();
        environment = new Environment();
        // The environment takes over the terrain. `world` is empty from here on, so the base
        // TearDown's reset deletes nothing, while the `terrain` reference still names the same
        // object.
        environment->setTerrain(world.release());
    }
    void TearDown() override
    {
        // The environment goes first and released objects are flushed before the base teardown,
        // while the recording controls and the catalogue still exist.
        delete environment;
        flushReleasedObjects();
        PlayerCommandTest::TearDown();
    }

    // Owned by the terrain, standing on the ground at (5, 1, 5).
    template <class T>
    T* standing(T* unit)
    {
        unit->playerNumber = kPlayer;
        unit->team = kTeam;
        terrain.placeCharacterAt(unit, 5, 2, 5);
        return unit;
    }

    static TurnActionRecord command(const TerrainCharacter& unit, int type, int by)
    {
        TurnActionRecord r;
        r.actionType = static_cast<uint8_t>(type);
        r.playerNumber = static_cast<uint8_t>(by);
        r.ownerKind = ActionObjectCharacter;
        r.ownerId = unit.objectId;
        return r;
    }

    // Each command sets its AI type for the owner only; "Move" names a block
    // face, whose cell and face become the unit's goal.
    void commandsReach(TerrainNPC& unit, const std::vector<std::pair<int, int>>& modes)
    {
        ASSERT_NE(unit.ai, nullptr);
        for (const auto& [type, aiType] : modes) {
            SCOPED_TRACE(type);
            // Back to 0, which none of the listed modes expects, so an untouched type can be told
            // from a newly set one.
            unit.ai->aiType = 0;
            clearSyncLog();
            // The other player's command goes first: after the owner's, the type would already
            // hold the expected value and a wrongly accepted command would not show. The move
            // below keeps the same order.
            controller.executeAction(command(unit, type, 2));
            EXPECT_EQ(unit.ai->aiType, 0);
            EXPECT_TRUE(syncLogHas("GameAction Error - player 2 may not use character " +
                                   std::to_string(unit.objectId)));
            controller.executeAction(command(unit, type, kPlayer));
            EXPECT_EQ(unit.ai->aiType, aiType);
        }
        Block* goal = terrain.getBlockAt(7, 1, 6);
        ASSERT_NE(goal, nullptr);
        for (int by : {2, kPlayer}) {
            TurnActionRecord move = command(unit, 37, by);
            move.targetKind = static_cast<uint8_t>(ActionObjectFaceTop + FaceTop);
            move.targetId = goal->objectId;
            move.targetCell[0] = 7;
            move.targetCell[1] = 1;
            move.targetCell[2] = 6;
            controller.executeAction(move);
            if (by == 2)
                EXPECT_NE(unit.commandCell.x, 7.0f) << "another player's move is refused";
        }
        EXPECT_FLOAT_EQ(unit.commandCell.x, 7.0f);
        EXPECT_FLOAT_EQ(unit.commandCell.y, 1.0f);
        EXPECT_FLOAT_EQ(unit.commandCell.z, 6.0f);
        EXPECT_EQ(unit.commandFace, FaceTop);
        EXPECT_EQ(unit.ai->aiType, 3);
    }

    CVGameActionController controller;
    Environment* environment = nullptr;
};

TEST_F(UnitCommandTest, AComputerControlledCharacterTakesEveryUnitCommandFromItsOwner)
{
    // Pairs of action type and the AI type expected after it. The move that commandsReach adds at
    // the end leads to type 3.
    commandsReach(*standing(new TerrainNPC(&terrain, 1)), {{38, 6}, {39, 9}, {40, 8}, {41, 10}, {42, 11}});
}

TEST_F(UnitCommandTest, ASoldierIsMovedAndABotFollowsCollectsAndHunts)
{
    commandsReach(*standing(createSoldier(&terrain, 361, kTeam, kPlayer)), {});
    commandsReach(*standing(createBot(&terrain, 300, kPlayer)), {{38, 6}, {39, 9}, {40, 8}});
}

} // namespace

namespace {

// The records the owner's device queues for its own character.
class PlayerQueueTest : public PlayerCommandTest {
protected:
    void SetUp() override
    {
        PlayerCommandTest::SetUp();
        // The turn list is global, and records left by an earlier test would be counted with this
        // one's, so it is reset here and again in TearDown.
        resetTurnEngine();
    }
    void TearDown() override
    {
        resetTurnEngine();
        PlayerCommandTest::TearDown();
    }
    // Copies the newest turn's records so they can be indexed. back() requires that the turn list
    // is not empty.
    static std::vector<TurnActionRecord> queued()
    {
        const std::list<TurnActionRecord>& records = getTurnList().back().records;
        return {records.begin(), records.end()};
    }
};

TEST_F(PlayerQueueTest, TheOwnersDeviceQueuesItsCharactersRecords)
{
    player->slots.assign(TerrainPlayerCharacter::kSlotCount, nullptr);
    player->slots[4] = item(kPistol);
    // doGameAction handles this on the spot, so the selection adds no record and the expected list
    // starts with the barracks.
    ASSERT_TRUE(act(18, 4.0f));

    player->queueEnterBarracks();
    player->queueCloseDoor(nullptr);
    player->queueReloadSelected();
    player->useSelectedObject(false); // a tap: used and let go at once
    // In the order of the four calls above. Reload and release name the pistol by its id, not by
    // the 0 that a reload record also accepts.
    const struct {
        int type;
        float p1;
    } expected[] = {{7, 1411.0f}, {22, 0.0f}, {21, float(kPistol)}, {20, float(kPistol)}};
    ASSERT_EQ(queued().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(queued()[i].actionType, expected[i].type);
        EXPECT_FLOAT_EQ(queued()[i].params[0], expected[i].p1);
        EXPECT_EQ(queued()[i].ownerKind, ActionObjectCharacter);
        EXPECT_EQ(queued()[i].ownerId, kPlayer);
    }
    EXPECT_FALSE(player->isUsingSelected());

    // Another player's character is never queued for from here.
    player->isLocal = false;
    player->queueEnterBarracks();
    player->queueRelease(kPistol);
    EXPECT_EQ(queued().size(), std::size(expected));
}

} // namespace
