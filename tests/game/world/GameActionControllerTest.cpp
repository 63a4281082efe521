/*
 * Checks how the controller routes a turn's action record: it finds the owner the record names,
 * decides whether the acting player may use it, finds the target and calls the matching handler.
 * Blocks and characters that write down their calls stand in the world, so a test can tell which
 * handler ran and with what target. Records owned by a player go to the HUD and the world layer
 * instead, which share one log. Refusals and missing objects are read from the sync log, which has
 * to be cleared between steps that look for similar lines.
 */
#include <gtest/gtest.h>

#include "SyncLogSupport.h"

#include <string>
#include <vector>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/characters/TerrainCharacter.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/CVGameActionController.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

// The block type that the recording blocks are built with.
constexpr int kBuilding = 24;

// One handler call. The target is kept as a bare address, which is enough to compare with a block,
// a face or a character, and is null when the handler takes no target.
struct Call {
    std::string what;
    int type = 0;
    const void* target = nullptr;
};

// Overrides the four action handlers to write down the call in place of the real block behaviour,
// and reports success from each. The team and owner bytes are set directly, since the controller's
// permission check depends on them.
class RecordingBlock : public Block {
public:
    RecordingBlock(Terrain* terrain, int team, int owner) : Block(terrain, kBuilding)
    {
        typeWord.team = static_cast<uint8_t>(team);
        typeWord.owner = static_cast<uint8_t>(owner);
    }
    bool doGameAction(const TurnActionRecord& a) override { return note("game", a, nullptr); }
    bool doBlockTargetAction(const TurnActionRecord& a, Block* b) override { return note("block", a, b); }
    bool doCharacterTargetAction(const TurnActionRecord& a, TerrainCharacter* c) override
    {
        return note("character", a, c);
    }
    bool doFaceTargetAction(const TurnActionRecord& a, BlockFace* f) override { return note("face", a, f); }

    std::vector<Call> calls;

private:
    bool note(const char* what, const TurnActionRecord& a, const void* target)
    {
        calls.push_back({what, a.actionType, target});
        return true;
    }
};

// The counterpart of RecordingBlock for characters. Its result can be switched through answer, so
// that a test can make a handler fail after it has been called. playerCharacter decides
// isNonPlayer(), on which the treatment of dead characters depends.
class RecordingCharacter : public TerrainCharacter {
public:
    RecordingCharacter(Terrain* world, int id, int player, bool playerCharacter)
        : playerCharacter(playerCharacter)
    {
        terrain = world;
        objectId = id;
        playerNumber = player;
    }
    bool isNonPlayer() const override { return !playerCharacter; }
    bool doGameAction(const TurnActionRecord& a) override { return note("game", a, nullptr); }
    bool doGameActionOnBlock(const TurnActionRecord& a, Block* b) override { return note("block", a, b); }
    bool doGameActionOnCharacter(const TurnActionRecord& a, TerrainCharacter* c) override
    {
        return note("character", a, c);
    }
    // Building on a face is a character's handler for a face target, so it is logged as "face"
    // like the block's.
    bool doBuildAction(const TurnActionRecord& a, BlockFace* f) override { return note("face", a, f); }

    bool playerCharacter;
    bool answer = true;
    std::vector<Call> calls;

private:
    bool note(const char* what, const TurnActionRecord& a, const void* target)
    {
        calls.push_back({what, a.actionType, target});
        return answer;
    }
};

// Player-owned actions as the HUD and the world layer see them, in one log.
std::vector<std::string> handled;

class RecordingControls : public Controls {
public:
    void handlePlayerAction(const TurnActionRecord& a) override
    {
        handled.push_back("hud " + std::to_string(a.actionType));
    }
};

class RecordingEnvironment : public Environment {
public:
    void handlePlayerAction(const TurnActionRecord& a) override
    {
        handled.push_back("world " + std::to_string(a.actionType));
        // The base handler still runs after the entry is logged, so the world layer does its real
        // work here, while the HUD's class above only logs.
        Environment::handlePlayerAction(a);
    }
};

PlayerRecord recordFor(int player, int team)
{
    PlayerRecord record;
    record.playerNumber = player;
    record.team = team;
    return record;
}

// Builds a record that finds its owner: id and cell are both copied from the block, since the
// controller wants the block with that id in that cell. Tests then spoil one field at a time.
TurnActionRecord blockRecord(int player, const Block* owner, int type)
{
    TurnActionRecord record;
    record.playerNumber = static_cast<uint8_t>(player);
    record.actionType = static_cast<uint8_t>(type);
    record.ownerKind = ActionObjectBlock;
    record.ownerId = owner->objectId;
    record.ownerCell[0] = static_cast<uint8_t>(owner->cellX);
    record.ownerCell[1] = static_cast<uint8_t>(owner->cellY);
    record.ownerCell[2] = static_cast<uint8_t>(owner->cellZ);
    return record;
}

// Characters are found by id alone, so the owner's cell is left as it is.
TurnActionRecord characterRecord(int player, int ownerId, int type)
{
    TurnActionRecord record;
    record.playerNumber = static_cast<uint8_t>(player);
    record.actionType = static_cast<uint8_t>(type);
    record.ownerKind = ActionObjectCharacter;
    record.ownerId = ownerId;
    return record;
}

// The owner is the acting player itself. A test of one player speaking for another changes ownerId
// afterwards.
TurnActionRecord playerRecord(int player, int type)
{
    TurnActionRecord record;
    record.playerNumber = static_cast<uint8_t>(player);
    record.actionType = static_cast<uint8_t>(type);
    record.ownerKind = ActionObjectPlayer;
    record.ownerId = player;
    return record;
}

// Fills in the target's id and cell for a block or for one of its faces. A face is named by the
// kind, ActionObjectFaceTop plus its index, while id and cell stay those of the block.
void aimAt(TurnActionRecord& record, int kind, const Block* target)
{
    record.targetKind = static_cast<uint8_t>(kind);
    record.targetId = target->objectId;
    record.targetCell[0] = static_cast<uint8_t>(target->cellX);
    record.targetCell[1] = static_cast<uint8_t>(target->cellY);
    record.targetCell[2] = static_cast<uint8_t>(target->cellZ);
}

// A world of two blocks and four characters, with local player 0 and
// player 1 in team 1, player 2 in team 3. The trace is on, as in a network game.
class GameActionControllerTest : public ::testing::Test {
protected:
    // The network is set before the game starts, and the player records are put in after it, so
    // the tests see exactly these three. The environment must exist before it is given the
    // terrain, and the terrain before the blocks and characters that are built on it.
    void SetUp() override
    {
        setFrameRate(30);
        gameState = GameStateRecord{};
        seedSyncedRandom(77);
        network.addJoinedPlayer(1, "Bryn");
        network.addJoinedPlayer(2, "Cael");
        setGameNetwork(&network);
        network.startGame();
        playersList = {recordFor(0, 1), recordFor(1, 1), recordFor(2, 3)};
        setSyncLogging(true);
        setSyncLogLineLimit(3000);
        clearSyncLog();

        environment = new RecordingEnvironment();
        controls = new RecordingControls();
        terrain = new Terrain(8, 8, 8);
        environment->setTerrain(terrain);
        // Owner byte 255 stands for no player, so this block is open to players 0 and 1 through
        // team 1 alone.
        owner = place(new RecordingBlock(terrain, 1, 255), 2, 1, 2);
        target = place(new RecordingBlock(terrain, 2, 255), 4, 1, 4);

        local = addCharacter(new RecordingCharacter(terrain, 0, 0, true));
        local->isLocal = true;
        // The local and remote characters are registered with the environment as well as the
        // terrain, since it looks player characters up by player number. The bot and the enemy are
        // known to the terrain only.
        environment->addPlayerCharacter(local);
        remote = addCharacter(new RecordingCharacter(terrain, 1, 1, true));
        environment->addPlayerCharacter(remote);
        bot = addCharacter(new RecordingCharacter(terrain, 300, 1, false));
        // Player -1 matches no acting player, because the player number in a record is an unsigned
        // byte.
        enemy = addCharacter(new RecordingCharacter(terrain, 500, -1, false));
        enemy->team = 2;
        handled.clear();
    }

    void TearDown() override
    {
        // A test may have deleted the controls already and set the pointer to null, which makes
        // this delete do nothing.
        delete controls;
        delete environment;
        flushReleasedObjects();
        deleteQueuedBlocks();
        // Flushed a second time for whatever deleting the queued blocks has released.
        flushReleasedObjects();
        playersList.clear();
        setSyncLogging(false);
        clearSyncLog();
        // The network is a member of the fixture, so the global must let go of it before the
        // fixture is destroyed.
        setGameNetwork(nullptr);
        gameState = GameStateRecord{};
    }

    // The block's own coordinates and the terrain's grid must name the same cell: blockRecord and
    // aimAt copy the first, and the controller has to find the block through the second.
    RecordingBlock* place(RecordingBlock* block, int x, int y, int z)
    {
        block->moveToCell(x, y, z);
        terrain->setCellBlock(block, x, y, z);
        return block;
    }

    RecordingCharacter* addCharacter(RecordingCharacter* character)
    {
        terrain->characters.push_back(character);
        return character;
    }

    LoopbackGameNetwork network{0, "Ash"};
    CVGameActionController controller;
    RecordingEnvironment* environment = nullptr;
    RecordingControls* controls = nullptr;
    Terrain* terrain = nullptr;
    RecordingBlock* owner = nullptr;
    RecordingBlock* target = nullptr;
    RecordingCharacter* local = nullptr;
    RecordingCharacter* remote = nullptr;
    RecordingCharacter* bot = nullptr;
    RecordingCharacter* enemy = nullptr;
};

// The target kind picks the handler, and the owner kind may be the block or one of its faces with
// the same result. A target that cannot be found stops the action; it does not fall back to the
// handler without a target.
TEST_F(GameActionControllerTest, ABlockOwnerGetsTheRecordByItsTargetKind)
{
    struct Case {
        const char* what;
        int ownerKind;
        int targetKind;
        bool rightTargetId;
        const char* expected; // null: the block does nothing
        const void* expectedTarget;
    };
    BlockFace* side = target->getFace(1);
    const Case cases[] = {
        {"no target", ActionObjectBlock, ActionObjectNone, true, "game", nullptr},
        {"owned by its face 0: the block acts", ActionObjectFaceTop, ActionObjectNone, true, "game", nullptr},
        {"owned by its face 5", ActionObjectFaceLast, ActionObjectNone, true, "game", nullptr},
        {"a block target", ActionObjectBlock, ActionObjectBlock, true, "block", target},
        {"a block target with another id", ActionObjectBlock, ActionObjectBlock, false, nullptr, nullptr},
        {"face 1 of the target", ActionObjectBlock, ActionObjectFaceTop + 1, true, "face", side},
        {"the bare face kind finds no face", ActionObjectBlock, ActionObjectFace, true, nullptr, nullptr},
        {"a character target", ActionObjectBlock, ActionObjectCharacter, true, "character", enemy},
    };
    for (const Case& c : cases) {
        owner->calls.clear();
        TurnActionRecord record = blockRecord(1, owner, ActionTarget);
        record.ownerKind = static_cast<uint8_t>(c.ownerKind);
        if (c.targetKind == ActionObjectCharacter) {
            record.targetKind = ActionObjectCharacter;
            record.targetId = enemy->objectId;
        } else if (c.targetKind != ActionObjectNone) {
            aimAt(record, c.targetKind, target);
            // The cell still holds the target, but under another id, as if the block there had
            // been replaced since the record was made.
            if (!c.rightTargetId)
                record.targetId += 1000;
        }
        // The result is false even when the block's handler ran and returned true. In these tests
        // only records owned by a player give true.
        EXPECT_FALSE(controller.executeAction(record)) << c.what;
        if (!c.expected) {
            EXPECT_TRUE(owner->calls.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(owner->calls.size(), 1u) << c.what;
        EXPECT_EQ(owner->calls[0].what, c.expected) << c.what;
        EXPECT_EQ(owner->calls[0].target, c.expectedTarget) << c.what;
        EXPECT_EQ(owner->calls[0].type, ActionTarget) << c.what;
    }
    // The block aimed at is passed as an argument and receives no action of its own.
    EXPECT_TRUE(target->calls.empty());
}

// Three ways to miss the owner: right cell with the wrong id, right id with an empty cell, and a
// cell outside the world. Height 200 in a world 8 high must be turned away before the grid is
// read. A dead block is not used even when id and cell both match.
TEST_F(GameActionControllerTest, ABlockOwnerThatIsGoneOrReplacedDoesNothing)
{
    TurnActionRecord replaced = blockRecord(1, owner, ActionRepair);
    replaced.ownerId += 1;
    TurnActionRecord elsewhere = blockRecord(1, owner, ActionRepair);
    elsewhere.ownerCell[0] = 3;
    TurnActionRecord outside = blockRecord(1, owner, ActionRepair);
    outside.ownerCell[1] = 200;
    for (const TurnActionRecord& record : {replaced, elsewhere, outside})
        controller.executeAction(record);
    owner->dead = true;
    controller.executeAction(blockRecord(1, owner, ActionRepair));
    EXPECT_TRUE(owner->calls.empty());
}

// A block may be used when its owner byte names the player, when its team is the player's, or when
// its team is 0. Team 3's block with owner 255 is closed to player 1 of team 1, but opens once the
// owner byte is 1. A player without a record has no team to compare and is refused.
TEST_F(GameActionControllerTest, APlayerActsOnlyThroughItsOwnItsTeamsOrNobodysBlocks)
{
    struct Case {
        const char* what;
        int team;
        int ownerByte;
        int player;
        bool acts;
    };
    const Case cases[] = {
        {"its team's block", 1, 255, 1, true},
        {"the local player's team's block", 1, 255, 0, true},
        {"another team's block", 3, 255, 1, false},
        {"another team's block it owns", 3, 1, 1, true},
        {"a block of nobody's", 0, 255, 2, true},
        {"a player without a record", 1, 255, 7, false},
        {"the team 3 player on team 1", 1, 255, 2, false},
    };
    for (const Case& c : cases) {
        owner->typeWord.team = static_cast<uint8_t>(c.team);
        owner->typeWord.owner = static_cast<uint8_t>(c.ownerByte);
        owner->calls.clear();
        // The third case refuses player 1 and the fourth lets the same player act. Without
        // clearing, the fourth would find the third's error line.
        clearSyncLog();
        controller.executeAction(blockRecord(c.player, owner, ActionRotate));
        EXPECT_EQ(owner->calls.size(), c.acts ? 1u : 0u) << c.what;
        // The error must be there exactly when the block did not act, so a silent refusal fails as
        // well as a false alarm.
        EXPECT_EQ(syncLogHas("GameAction Error - player " + std::to_string(c.player) + " may not use block"), !c.acts)
            << c.what;
    }
}

TEST_F(GameActionControllerTest, ACharacterOwnerGetsTheRecordByItsTargetKindWithItsTraces)
{
    TurnActionRecord plain = characterRecord(1, remote->objectId, 36);
    controller.executeAction(plain);

    TurnActionRecord onBlock = characterRecord(1, remote->objectId, ActionTarget);
    aimAt(onBlock, ActionObjectBlock, target);
    // Parameters are traced rounded to the nearest whole number: 1.4 becomes 1 and -2.6 becomes
    // -3, where cutting off the fraction would give -2.
    onBlock.params[0] = 1.4f;
    onBlock.params[4] = -2.6f;
    controller.executeAction(onBlock);

    TurnActionRecord onFace = characterRecord(1, remote->objectId, 37);
    aimAt(onFace, ActionObjectFaceTop + 2, target);
    controller.executeAction(onFace);

    TurnActionRecord onCharacter = characterRecord(1, remote->objectId, 38);
    onCharacter.targetKind = ActionObjectCharacter;
    onCharacter.targetId = enemy->objectId;
    controller.executeAction(onCharacter);

    ASSERT_EQ(remote->calls.size(), 4u);
    EXPECT_EQ(remote->calls[0].what, "game");
    EXPECT_EQ(remote->calls[1].what, "block");
    EXPECT_EQ(remote->calls[1].target, target);
    EXPECT_EQ(remote->calls[2].what, "face");
    EXPECT_EQ(remote->calls[2].target, target->getFace(2));
    EXPECT_EQ(remote->calls[3].what, "character");
    EXPECT_EQ(remote->calls[3].target, enemy);
    // After the player come the target's kind, its cell 4 1 4 and five parameters. Both traces aim
    // at the same block, so the first of these numbers differs by kind alone.
    EXPECT_TRUE(syncLogHas("do block action 31 for player 1 - 11 4 1 4 - 1 0 0 0 -3"));
    EXPECT_TRUE(syncLogHas("do block face action 37 for player 1 - 15 4 1 4 - 0 0 0 0 0"));
}

TEST_F(GameActionControllerTest, ACharacterOwnerWithoutItsTargetTracesWhatIsMissing)
{
    TurnActionRecord bareFace = characterRecord(1, remote->objectId, 37);
    // The bare face kind does not say which of the block's faces is meant, so there is no target
    // even though the block exists.
    aimAt(bareFace, ActionObjectFace, target);
    controller.executeAction(bareFace);
    EXPECT_TRUE(syncLogHas("no target for action 37"));

    clearSyncLog();
    TurnActionRecord goneBlock = characterRecord(1, remote->objectId, ActionTarget);
    aimAt(goneBlock, ActionObjectBlock, target);
    // The target stands at z = 4, so cell 4 1 5 is empty and the id alone does not find it.
    goneBlock.targetCell[2] = 5;
    controller.executeAction(goneBlock);
    EXPECT_TRUE(syncLogHas("no target for action 31"));

    clearSyncLog();
    TurnActionRecord goneCharacter = characterRecord(1, remote->objectId, 38);
    goneCharacter.targetKind = ActionObjectCharacter;
    goneCharacter.targetId = 4242;
    controller.executeAction(goneCharacter);
    EXPECT_TRUE(remote->calls.empty());

    // Here the handler is found and called but reports failure, which has a trace of its own with
    // the pending turn in it.
    remote->answer = false;
    controller.executeAction(characterRecord(1, remote->objectId, 36));
    EXPECT_TRUE(syncLogHas("couldn't do game action 36 for player 1 on turn " + std::to_string(getPendingTurn())));
}

// Death stops a character without a player behind it but not a player's own. The dead bot counts
// as no owner at all, and the trace takes its turn number from the record.
TEST_F(GameActionControllerTest, ADeadPlayerCharacterActsADeadBotDoesNot)
{
    remote->dead = 1;
    bot->dead = 1;
    controller.executeAction(characterRecord(1, remote->objectId, 36));
    TurnActionRecord botRecord = characterRecord(1, bot->objectId, 38);
    botRecord.turn = 9;
    controller.executeAction(botRecord);
    EXPECT_EQ(remote->calls.size(), 1u);
    EXPECT_TRUE(bot->calls.empty());
    EXPECT_TRUE(syncLogHas("GameAction Error - no owner for action 38 - owner: 300 - turn: 9"));

    bot->dead = 0;
    // The same record as before, so being alive is the only difference.
    controller.executeAction(botRecord);
    EXPECT_EQ(bot->calls.size(), 1u) << "player 1's own bot";
}

// Unlike blocks, characters are not shared within a team: players 0 and 1 are both in team 1, and
// player 1 is still refused player 0's character.
TEST_F(GameActionControllerTest, APlayerActsOnlyThroughItsOwnCharacters)
{
    // Player 1 naming player 0's character, the enemy and player 2 naming player 1's bot.
    controller.executeAction(characterRecord(1, local->objectId, 36));
    controller.executeAction(characterRecord(1, enemy->objectId, 36));
    controller.executeAction(characterRecord(2, bot->objectId, 36));
    controller.executeAction(characterRecord(2, remote->objectId, 36));
    EXPECT_TRUE(local->calls.empty());
    EXPECT_TRUE(enemy->calls.empty());
    EXPECT_TRUE(bot->calls.empty());
    EXPECT_TRUE(remote->calls.empty());
    EXPECT_TRUE(syncLogHas("GameAction Error - player 2 may not use character 300 - action 36"));

    // The local player's number stands for the local character.
    controller.executeAction(characterRecord(0, 0, ActionUnlockObject));
    EXPECT_EQ(local->calls.size(), 1u);
}

TEST_F(GameActionControllerTest, FindsOnlyLiveCharactersAndBlocksWhereTheRecordSaysTheyAre)
{
    EXPECT_EQ(controller.findCharacter(ActionObjectCharacter, 500), enemy);
    EXPECT_EQ(controller.findCharacter(ActionObjectCharacter, 0), local);
    // Id 0 is the local player's number here as well as the local character's id. The next line
    // shows that the player kind does not find other characters by id.
    EXPECT_EQ(controller.findCharacter(ActionObjectPlayer, 0), local) << "the local player number, any kind";
    EXPECT_EQ(controller.findCharacter(ActionObjectPlayer, 500), nullptr);
    enemy->dead = 1;
    EXPECT_EQ(controller.findCharacter(ActionObjectCharacter, 500), nullptr);
    // Released but not yet flushed, so the object still exists and must be skipped by the search.
    remote->release(1);
    EXPECT_EQ(controller.findCharacter(ActionObjectCharacter, 1), nullptr) << "released";

    EXPECT_EQ(controller.findBlock(ActionObjectBlock, target->objectId, 4, 1, 4), target);
    EXPECT_EQ(controller.findBlock(ActionObjectBlock, target->objectId, 4, 2, 4), nullptr);
    EXPECT_EQ(controller.findBlockFace(ActionObjectFaceTop + 5, target->objectId, 4, 1, 4), target->getFace(5));
    EXPECT_EQ(controller.findBlockFace(ActionObjectFace, target->objectId, 4, 1, 4), nullptr);
    EXPECT_EQ(controller.findBlockFace(ActionObjectBlock, target->objectId, 4, 1, 4), nullptr);
    target->markedForDeletion = true;
    EXPECT_EQ(controller.findBlock(ActionObjectBlock, target->objectId, 4, 1, 4), nullptr);
    // Put back before the next check, so that the null found there is due to the environment's
    // flag alone.
    target->markedForDeletion = false;

    // While the environment is being destroyed lookups give null, although the block and the
    // character are still in place.
    environment->beingDestroyed = true;
    EXPECT_EQ(controller.findBlock(ActionObjectBlock, target->objectId, 4, 1, 4), nullptr);
    EXPECT_EQ(controller.findCharacter(ActionObjectCharacter, 0), nullptr);
    environment->beingDestroyed = false;
}

TEST_F(GameActionControllerTest, PlayerRecordsGoToTheHudThenTheWorldLayerForTheActingPlayerOnly)
{
    TurnActionRecord ping = playerRecord(2, ActionPing);
    EXPECT_TRUE(controller.executeAction(ping));
    // The order matters as well as the content: the HUD hears of the action first.
    EXPECT_EQ(handled, (std::vector<std::string>{"hud 6", "world 6"}));

    handled.clear();
    // The acting player stays 2 while the owner becomes 1. The record is refused before either
    // handler hears of it.
    ping.ownerId = 1;
    EXPECT_FALSE(controller.executeAction(ping)) << "player 2 speaking for player 1";
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(syncLogHas("GameAction Error - player 2 may not act as player 1 - action 6"));

    TurnActionRecord odd = ping;
    odd.ownerKind = 7;
    EXPECT_FALSE(controller.executeAction(odd));
    EXPECT_TRUE(handled.empty());
}

// The record is run twice to show that a repeat is harmless: it still returns true, but finds no
// character left to remove, so the event is sent once.
TEST_F(GameActionControllerTest, ADepartedPlayersCharacterLeavesTheWorldOnce)
{
    struct Heard {
        int count = 0;
        void heard(Event*) { ++count; }
    } heard;
    remote->addEventListener(TerrainCharacter::kRemovedEvent, FunctorWrapper(&heard, &Heard::heard));
    TurnActionRecord left = playerRecord(1, ActionPlayerLeft);
    EXPECT_TRUE(controller.executeAction(left));
    EXPECT_TRUE(controller.executeAction(left));

    EXPECT_EQ(heard.count, 1);
    // Read before the flush, while the object still exists.
    EXPECT_TRUE(remote->isReleased());
    EXPECT_EQ(environment->getPlayerCharacter(1), nullptr);
    EXPECT_EQ(controller.findCharacter(ActionObjectCharacter, 1), nullptr);
    EXPECT_EQ(environment->getPlayerCharacter(0), local) << "the others stay";
    flushReleasedObjects();
    // The character leaves the terrain's list when it is really deleted, which takes the four down
    // to three.
    EXPECT_EQ(terrain->characters.size(), 3u);
}

TEST_F(GameActionControllerTest, NothingRunsWithoutTheWorldLayerOrTheHud)
{
    // Deleting the controls also clears the global currentControls. The member is set to null so
    // that TearDown does not delete them again.
    delete controls;
    controls = nullptr;
    EXPECT_EQ(currentControls, nullptr);
    TurnActionRecord ping;
    ping.actionType = ActionPing;
    EXPECT_FALSE(controller.executeAction(ping));
    // Without the HUD even a block record, which the HUD has no part in, is not carried out.
    controller.executeAction(blockRecord(1, owner, ActionRepair));
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(owner->calls.empty());
}

} // namespace
