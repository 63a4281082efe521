/*
 * Carries out recorded turn actions and exchanges the players' pre-game data. An action is routed
 * by the kind of its owner; owner and target are looked up anew in the current terrain, and the
 * acting player's right to the owner is checked before anything is done to it. The payload half
 * writes the local player's record or modifications into the outgoing network message and reads
 * the same layouts from others. There the sender's number as given by the network decides whose
 * data changes, not the number inside the payload.
 */
#include "game/world/CVGameActionController.h"

#include <bit>
#include <cstring>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/BuildableObjectModification.h"
#include "game/world/GameSession.h"
#include "game/world/PreGameVotes.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/services/IGameNetwork.h"

static_assert(std::endian::native == std::endian::little, "payloads are written in memory order");

namespace {

bool isFaceKind(int32_t kind)
{
    return kind >= ActionObjectFace && kind <= ActionObjectFaceLast;
}

bool isBlockOrFaceKind(int32_t kind)
{
    return kind == ActionObjectBlock || isFaceKind(kind);
}

// Payload bytes into the game network's outgoing message; stops at the first
// write the message has no room for.
struct PayloadWriter {
    IGameNetwork* network;
    bool ok = true;

    bool bytes(const void* data, int32_t size)
    {
        ok = ok && network->writeOutgoing(data, size, true);
        return ok;
    }
    bool int32(int32_t value) { return bytes(&value, 4); }
    bool uint8(uint8_t value) { return bytes(&value, 1); }
};

// Reads that never pass the end of the payload.
struct PayloadReader {
    const uint8_t* data;
    int32_t size;
    int32_t offset = 0;

    // Compares with what is left rather than adding count to offset, which could overflow for a
    // large count. Negative counts are refused.
    bool has(int32_t count) const { return count >= 0 && size - offset >= count; }
    bool int32(int32_t& value)
    {
        if (!has(4))
            return false;
        // Copied bytewise because a number may start at any offset, and a direct int32_t access
        // needs alignment.
        std::memcpy(&value, data + offset, 4);
        offset += 4;
        return true;
    }
    bool uint8(uint8_t& value)
    {
        if (!has(1))
            return false;
        value = data[offset++];
        return true;
    }
};

// Ends received text inside its array even if it came without a terminator; text that fills the
// array loses its last character. N is deduced from the array, so passing a mere pointer does not
// compile.
template <size_t N>
void terminate(char (&text)[N])
{
    text[N - 1] = 0;
}

} // namespace

CVGameActionController::CVGameActionController()
{
    className = "CVGameActionController";
}

CVGameActionController::~CVGameActionController() = default;

// ---- ownership ------------------------------------------------------------------------

namespace {

// The team a player plays for: its record's, or the local team for the local
// player before the players list exists.
bool teamOfPlayer(int32_t player, int32_t& team)
{
    if (player < 0)
        return false;
    for (const PlayerRecord& record : playersList)
        if (record.playerNumber == player) {
            team = record.team;
            return true;
        }
    // Only an empty list allows this fallback. Once there are records, a player without one has no
    // team.
    if (playersList.empty() && player == getNetworkLocalPlayerNumber()) {
        team = gameState.localTeam;
        return true;
    }
    return false;
}

} // namespace

// A block is open to its owner, to everybody when its team is 0, and otherwise to its team. With a
// block of player 3 on team 2, player 5 of team 2 may use it and player 6 of team 1 may not.
bool CVGameActionController::playerMayUseBlock(int32_t player, const Block* block)
{
    if (!block)
        return false;
    if (block->getOwner() == player)
        return true;
    if (block->getTeam() == 0)
        return true;
    int32_t team = 0;
    // A player without a team fails before the comparison, so the initial 0 is never taken for a
    // real team.
    return teamOfPlayer(player, team) && team == block->getTeam();
}

// Unlike blocks, characters are not shared with the team. The test for 0 or above keeps an unowned
// character at -1 from matching an action whose player number is also -1.
bool CVGameActionController::playerMayUseCharacter(int32_t player, const TerrainCharacter* character)
{
    return character && character->playerNumber >= 0 && character->playerNumber == player;
}

// ---- finding owners and targets -------------------------------------------------------

namespace {

// Gives null as soon as the environment starts to go away, so the find methods below return
// nothing during teardown instead of reaching into a dying world.
Terrain* worldTerrain()
{
    Environment* environment = currentEnvironment;
    if (!environment || environment->beingDestroyed || environment->isReleased())
        return nullptr;
    return environment->terrain;
}

} // namespace

TerrainCharacter* CVGameActionController::findCharacter(int32_t kind, int32_t id)
{
    Terrain* terrain = worldTerrain();
    if (!terrain)
        return nullptr;
    TerrainCharacter* local = currentEnvironment->localCharacter;
    TerrainCharacter* found = nullptr;
    // The local character answers to its player number as well as its object id, and whatever the
    // kind; others are found by object id and only for the character kind.
    if (local && (id == getNetworkLocalPlayerNumber() || id == local->objectId))
        found = local;
    else if (kind == ActionObjectCharacter)
        // Turn actions name characters by object id (a player's character has
        // its player number as object id).
        found = terrain->getCharacterById(id);
    if (!found || found->isReleased())
        return nullptr;
    // A player's character still acts while dead (respawning, leaving the barracks).
    if (found->dead && found->isNonPlayer())
        return nullptr;
    return found;
}

// The cell does the search and the id confirms it. If another block has taken the cell since the
// action was recorded, the ids differ and the action finds nothing rather than hitting the wrong
// block.
Block* CVGameActionController::findBlock(int32_t, int32_t id, int32_t x, int32_t y, int32_t z)
{
    Terrain* terrain = worldTerrain();
    if (!terrain)
        return nullptr;
    Block* block = terrain->getBlockAt(x, y, z);
    if (!block || block->objectId != id || block->dead || block->isMarkedForDeletion())
        return nullptr;
    return block;
}

BlockFace* CVGameActionController::findBlockFace(int32_t kind, int32_t id, int32_t x, int32_t y, int32_t z)
{
    if (kind < ActionObjectFaceTop || kind > ActionObjectFaceLast)
        return nullptr;
    Block* block = findBlock(kind, id, x, y, z);
    // Undoes the packing done when the action was queued: ActionObjectFaceTop + 2 asks for face 2.
    return block ? block->getFace(kind - ActionObjectFaceTop) : nullptr;
}

// ---- executing records ----------------------------------------------------------------

bool CVGameActionController::executeAction(const TurnActionRecord& action)
{
    if (!currentEnvironment || !currentControls)
        return false;
    const int32_t ownerKind = action.ownerKind;
    if (isBlockOrFaceKind(ownerKind))
        return executeBlockAction(action);
    if (ownerKind == ActionObjectCharacter)
        return executeCharacterAction(action);
    if (ownerKind == ActionObjectPlayer) {
        // A player acts only as itself.
        if (action.ownerId != action.playerNumber) {
            writeSyncLog("GameAction Error - player %d may not act as player %d - action %d", action.playerNumber,
                         action.ownerId, action.actionType);
            return false;
        }
        currentControls->handlePlayerAction(action);
        currentEnvironment->handlePlayerAction(action);
        return true;
    }
    return false;
}

bool CVGameActionController::executeBlockAction(const TurnActionRecord& action)
{
    // findBlock ignores the kind, so an action owned by a face is carried out by the face's block.
    Block* owner =
        findBlock(action.ownerKind, action.ownerId, action.ownerCell[0], action.ownerCell[1], action.ownerCell[2]);
    if (!owner)
        return false;
    // The right to use the owner is settled before any target is looked up, so a refused action
    // has no effect but its log entry.
    if (!playerMayUseBlock(action.playerNumber, owner)) {
        writeSyncLog("GameAction Error - player %d may not use block %d - action %d", action.playerNumber,
                     action.ownerId, action.actionType);
        return false;
    }
    const int32_t targetKind = action.targetKind;
    const uint8_t* cell = action.targetCell;
    if (targetKind == ActionObjectBlock) {
        // A target that was named but is gone drops the action; it does not fall through to
        // doGameAction, which is for records without a block, character or face as target.
        if (Block* target = findBlock(targetKind, action.targetId, cell[0], cell[1], cell[2]))
            owner->doBlockTargetAction(action, target);
    } else if (targetKind == ActionObjectCharacter) {
        if (TerrainCharacter* target = findCharacter(ActionObjectCharacter, action.targetId))
            owner->doCharacterTargetAction(action, target);
    } else if (isFaceKind(targetKind)) {
        if (BlockFace* target = findBlockFace(targetKind, action.targetId, cell[0], cell[1], cell[2]))
            owner->doFaceTargetAction(action, target);
    } else {
        owner->doGameAction(action);
    }
    return false;
}

bool CVGameActionController::executeCharacterAction(const TurnActionRecord& action)
{
    TerrainCharacter* character = findCharacter(ActionObjectCharacter, action.ownerId);
    if (!character) {
        writeSyncLog("GameAction Error - no owner for action %d - owner: %d - turn: %d", action.actionType,
                     action.ownerId, action.turn);
        return false;
    }
    // The player number and the character id come separately in the record, so finding the
    // character does not yet prove that this player controls it.
    if (!playerMayUseCharacter(action.playerNumber, character)) {
        writeSyncLog("GameAction Error - player %d may not use character %d - action %d", action.playerNumber,
                     action.ownerId, action.actionType);
        return false;
    }
    const int32_t targetKind = action.targetKind;
    const uint8_t* cell = action.targetCell;
    const float* p = action.params;
    bool done = false;
    if (targetKind == ActionObjectBlock) {
        writeSyncLog("do block action %d for player %d - %d %d %d %d - %.0f %.0f %.0f %.0f %.0f", action.actionType,
                     action.ownerId, targetKind, cell[0], cell[1], cell[2], p[0], p[1], p[2], p[3], p[4]);
        Block* target = findBlock(targetKind, action.targetId, cell[0], cell[1], cell[2]);
        if (!target) {
            writeSyncLog("no target for action %d", action.actionType);
            return false;
        }
        done = character->doGameActionOnBlock(action, target);
    } else if (targetKind == ActionObjectCharacter) {
        TerrainCharacter* target = findCharacter(ActionObjectCharacter, action.targetId);
        if (!target)
            return false;
        done = character->doGameActionOnCharacter(action, target);
    } else if (isFaceKind(targetKind)) {
        writeSyncLog("do block face action %d for player %d - %d %d %d %d - %.0f %.0f %.0f %.0f %.0f",
                     action.actionType, action.ownerId, targetKind, cell[0], cell[1], cell[2], p[0], p[1], p[2], p[3],
                     p[4]);
        BlockFace* target = findBlockFace(targetKind, action.targetId, cell[0], cell[1], cell[2]);
        if (!target) {
            writeSyncLog("no target for action %d", action.actionType);
            return false;
        }
        done = character->doBuildAction(action, target);
    } else {
        done = character->doGameAction(action);
    }
    // Reached only when the needed target was found, so this entry means that the character itself
    // declined the action.
    if (!done)
        writeSyncLog("couldn't do game action %d for player %d on turn %d", action.actionType, character->objectId,
                     getPendingTurn());
    return false;
}

// ---- pre-game payloads ----------------------------------------------------------------

void CVGameActionController::writeActionPayload(int32_t code)
{
    IGameNetwork* network = currentGameNetwork;
    if (!network)
        return;
    PayloadWriter out{network};
    const int32_t local = getNetworkLocalPlayerNumber();
    if (code >= TurnMessagePlayerRecord && code <= TurnMessageEquipReady) {
        // The list's record is refreshed before the copy is taken. The copy then gets the local
        // player number, leaving the list untouched; with an empty list a default record goes out.
        syncLocalPlayerRecord();
        PlayerRecord record;
        if (!playersList.empty())
            record = playersList.front();
        record.playerNumber = local;
        out.int32(local);
        // The record travels as its raw memory and is read back with the same sizeof, so a change
        // to PlayerRecord's layout changes the message, and both ends must agree on it.
        out.bytes(&record, sizeof record);
        return;
    }
    if (code != TurnMessageModifications)
        return;
    out.int32(local);
    // The number of entries is known only at the end, so a 0 holds its place and is patched later.
    // If own modifications do not apply, that 0 stays and the payload ends there. Two objects with
    // 3 and 1 modifications take 4 + 1 + (4 + 1 + 3) + (4 + 1 + 1) = 19 bytes.
    const int32_t countOffset = network->getOutgoingSize();
    if (!out.uint8(0) || !gameState.ownModsApply)
        return;
    uint8_t count = 0;
    for (BuildableObject* object : BuildableObjectCatalogue::get().getLocalTable()) {
        if (!object || object->category < 2 || !object->hasInstalledModifications())
            continue;
        const int32_t installed = object->countInstalledModifications(-1);
        // The length is sent as one byte, so at most 255 modifications of an object are listed;
        // 300 would be cut to 255.
        const uint8_t n = static_cast<uint8_t>(installed > 255 ? 255 : installed);
        // The entry count is one byte too: stopping at 255 keeps it from wrapping to 0.
        if (count == 255 || !out.int32(object->catalogueId) || !out.uint8(n))
            break;
        for (uint8_t k = 0; k < n && out.ok; ++k)
            out.uint8(static_cast<uint8_t>(object->getInstalledModification(k)->modId));
        // Leaving before the increment keeps an entry cut short by a full message out of the
        // count, and the reader, which goes by the count, never looks at its bytes.
        if (!out.ok)
            break;
        ++count;
    }
    network->patchOutgoing(&count, countOffset, 1);
}

void CVGameActionController::readActionPayload(int32_t sender, int32_t code, const uint8_t* bytes, int32_t size)
{
    // The readers below rely on this: their bounds checks assume a size of 0 or more.
    if (!bytes || size < 0)
        return;
    if (code >= TurnMessagePlayerRecord && code <= TurnMessageEquipReady)
        readPlayerRecordPayload(sender, code, bytes, size);
    else if (code == TurnMessageModifications)
        readModificationsPayload(sender, bytes, size);
}

void CVGameActionController::readPlayerRecordPayload(int32_t sender, int32_t code, const uint8_t* bytes,
                                                     int32_t size)
{
    PayloadReader in{bytes, size};
    int32_t claimed = 0;
    // The claimed number is read only to step over it. The whole record must be there before it is
    // copied, so a short payload changes nothing.
    if (!in.int32(claimed) || !in.has(static_cast<int32_t>(sizeof(PlayerRecord)))) {
        logError(__FILE__, __func__, __LINE__,
                 "player record from player %d is %d bytes, too short", sender, size);
        return;
    }
    const int32_t local = getNetworkLocalPlayerNumber();
    // Nobody speaks for the local player.
    if (sender == local)
        return;
    PlayerRecord record;
    std::memcpy(&record, bytes + in.offset, sizeof record);
    // Overwrites whatever number the payload carried, so a player can update only the record kept
    // under its own number.
    record.playerNumber = sender;
    // Done before the record is stored or passed on, as the three texts are raw received bytes
    // until then.
    terminate(record.pendingMapKey);
    terminate(record.pendingMapName);
    terminate(record.pendingMapImage);
    // Only a player of the match speaks, and only with votes in range.
    if (!getPlayerRecord(sender)) {
        logError(__FILE__, __func__, __LINE__, "player record from player %d, who is not in the match", sender);
        return;
    }
    // Comes before updatePlayerRecord, so a record with a vote out of range is dropped whole and
    // the previous one stays.
    if (!checkReceivedVotes(record)) {
        logError(__FILE__, __func__, __LINE__,
                 "player record from player %d dropped: terrain type %d, votes %d %d %d %d out of range", sender,
                 record.chosenTerrainType, record.optionVotes[0], record.optionVotes[1], record.optionVotes[2],
                 record.optionVotes[3]);
        return;
    }
    updatePlayerRecord(record);
    const int32_t* votes = record.optionVotes;
    // The code tells which step the sender has finished. Other codes in the accepted range only
    // update the record and send the event below.
    if (code == TurnMessageOptionsReady) {
        setPlayerValue(sender, "options", 1);
        writeSyncLog("player %d is ready (local player: %d) - votes: %d %d %d %d", sender, local, votes[0], votes[1],
                     votes[2], votes[3]);
    } else if (code == TurnMessageMapReady) {
        setPlayerValue(sender, "map", 1);
        writeSyncLog("player %d is ready (local player: %d)", sender, local);
    }
    // The pre-game screen that is shown takes it from here.
    DataEvent received(code, this);
    received.intValues["playerNumber"] = sender;
    // The event lives on the stack, so listeners must take what they need from it during the
    // dispatch and not keep its address.
    gameDispatcher.dispatchEventObject(&received);
}

void CVGameActionController::readModificationsPayload(int32_t sender, const uint8_t* bytes, int32_t size)
{
    PayloadReader in{bytes, size};
    int32_t claimed = 0;
    uint8_t count = 0;
    if (!in.int32(claimed) || !in.uint8(count))
        return;
    // Only a remote player's own table takes its modifications.
    const BuildableObjectCatalogue::Table* table =
        sender == getNetworkLocalPlayerNumber() ? nullptr : BuildableObjectCatalogue::get().getPlayerTable(sender);
    for (uint8_t entry = 0; entry < count; ++entry) {
        int32_t id = 0;
        uint8_t n = 0;
        // All n bytes must be present before the pointer to them is used. A list that breaks off
        // ends here, and the entries before it stay applied.
        if (!in.int32(id) || !in.uint8(n) || !in.has(n))
            break;
        const uint8_t* mods = bytes + in.offset;
        // Moves past the list before the object is looked up, so an entry that gets skipped still
        // leaves the next one starting at the right byte.
        in.offset += n;
        // The id comes from the network and is checked against the table's size before it serves
        // as an index. Without a table, as for the local player, each entry is read and skipped.
        BuildableObject* object =
            table && id >= 0 && id < static_cast<int32_t>(table->size()) ? (*table)[id] : nullptr;
        if (!object)
            continue;
        // The list is the whole set: a repeated payload does not stack.
        while (object->hasInstalledModifications())
            object->uninstallModification(object->getInstalledModification(0));
        for (uint8_t k = 0; k < n; ++k)
            object->installModification(mods[k]);
    }
    // Also runs after a list that broke off, since break leaves only the loop, and so covers the
    // entries already applied.
    resetBuildableObjects(false);
}
