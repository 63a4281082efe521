// Saving a game as its differences from the generated world, and the saved
// games' metadata in the key/value store.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/PowerGridBlock.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/Player.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/DataManager.h"

// Kept between saves: fillGameMetadata refreshes the fields it can take from the running game,
// while the name set by saveGame and the description and author already held here are written out
// again unchanged.
SavedGameInfo currentSaveInfo;

namespace savedgame {

// Ids become parts of file names and data keys, so only ASCII digits pass, apart from the literal
// kTempId. "170" is accepted; "", "17a", "-5" and a run of 21 digits are not. The empty test is
// needed because all_of is true for an empty range.
bool isValidSavedGameId(const std::string& id)
{
    if (id == kTempId)
        return true;
    // Twenty digits is past any time-based id and keeps names short.
    return !id.empty() && id.size() <= 20 && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string savedGameFileName(const std::string& id)
{
    return isValidSavedGameId(id) ? "game" + id + ".dat" : std::string();
}

} // namespace savedgame

namespace {

using namespace savedgame;

// Id 170 with field "level" gives "game170.level". The id is not checked here, so each caller
// validates it first.
std::string metadataKey(const std::string& id, const char* field)
{
    return "game" + id + "." + field;
}

// Guard for the functions that write or delete: true means the caller must stop. The log gets the
// caller's name and the length of the id, not its text.
bool refuseId(const std::string& id, const char* function)
{
    if (isValidSavedGameId(id))
        return false;
    logError(__FILE__, function, __LINE__, "saved-game id is not digits or Temp (%zu characters): refused", id.size());
    return true;
}

void alertIf(bool showMessage, const char* text)
{
    if (showMessage && topLayer != nullptr)
        topLayer->showAlert(text, false, -1);
}

Terrain* currentTerrain()
{
    return currentEnvironment ? currentEnvironment->terrain : nullptr;
}

bool storesLevel()
{
    return gameState.gameMode == GameModeSurvival || gameState.gameMode == GameModeQuickstart;
}

// Converting a float outside the int32 range is undefined behaviour, so NaN and infinities become
// 0 and the rest is clamped first. The upper bound is the largest float below 2^31; 2147483647
// itself would round up to 2^31 and overflow. The fraction is dropped towards zero: 13.7 gives 13
// and -1.5 gives -1.
int32_t truncated(float value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, -2147483648.0f, 2147483520.0f));
}

// None is a cell the generator already reproduces, EmptyCell a generated block that is no longer
// there, and Block a cell whose block needs a full record.
enum class CellRecord { None, EmptyCell, Block };

// What the saved game keeps of one cell, compared with the generated world.
CellRecord classifyCell(Terrain* terrain, int32_t x, int32_t y, int32_t z, Block*& block)
{
    block = terrain->getBlockAt(x, y, z);
    // Without a generator every cell counts as generated empty, so each block with a non-zero type
    // gets a record and no EmptyCell can arise.
    const int32_t generated = terrain->generator ? terrain->generator->getBlockType(x, y, z) : 0;
    // The barracks is kept in the world header; its cells are saved as dug out.
    if (!block || block->getKind() == BlockKindBarracks)
        return generated > 0 ? CellRecord::EmptyCell : CellRecord::None;
    // With a generated type of 5, a plain block of type 5 is left out, while a block of type 7, or
    // one of type 5 with a face add-on, is saved. Only the type and the add-ons are compared.
    if (block->getTypeId() != generated || block->hasFaceAddOns())
        return CellRecord::Block;
    return CellRecord::None;
}

// Visits the cells that need a record, with z running fastest, then y, then x.
// buildSavedGameBuffer walks the world twice and relies on both walks giving the same cells, so a
// visitor must not change the terrain. For EmptyCell the block passed is either null or the
// barracks.
template <class Visit>
void forEachSavedCell(Terrain* terrain, Visit visit)
{
    for (int32_t x = 0; x < terrain->getSizeX(); ++x)
        for (int32_t y = 0; y < terrain->getSizeY(); ++y)
            for (int32_t z = 0; z < terrain->getSizeZ(); ++z) {
                Block* block = nullptr;
                const CellRecord kind = classifyCell(terrain, x, y, z, block);
                if (kind != CellRecord::None)
                    visit(kind, x, y, z, block);
            }
}

// Stores the ids of the objects whose availability differs from their default, packed from the
// start of the list. Ids begin at 1, so the zeros already in the buffer mark the unused places.
void writeAvailabilityList(uint8_t* file)
{
    size_t written = 0;
    for (const BuildableObject* object : BuildableObjectCatalogue::get().getLocalTable()) {
        // The list ends at 157 + 256 = 413, where the world header begins; one more byte would
        // overwrite it.
        if (written == kAvailabilitySize)
            break;
        if (!object || object->available == object->availableByDefault)
            continue;
        // One byte per id: a larger id would come back as another object.
        if (object->catalogueId < 1 || object->catalogueId > 255) {
            logError(__FILE__, __func__, __LINE__, "catalogue id %d does not fit the availability list: not saved",
                     object->catalogueId);
            continue;
        }
        file[kAvailabilityOffset + written++] = static_cast<uint8_t>(object->catalogueId);
    }
}

// Expects a zero-filled buffer of at least kHeaderSize bytes: fields not written here, such as the
// equipment slots, stay 0.
void writeGameHeader(uint8_t* file)
{
    writeRecordInt32(file, kGameModeOffset, gameState.gameMode);
    writeRecordInt32(file, kDifficultyOffset, difficulty);
    // Equipment slots are not held by the character yet: every slot is saved empty.
    writeRecordInt32(file, kGoldOffset, getCurrencyAmount("gold", -1));
    writeRecordInt32(file, kWoodOffset, getCurrencyAmount("wood", -1));
    writeRecordInt32(file, kMineralsOffset, getCurrencyAmount("minerals", -1));
    writeRecordInt32(file, kBattleTimeOffset, truncated(battleTime));
    writeRecordInt32(file, kTotalKillsOffset, totalKills);
    writeRecordInt32(file, kBlocksBuiltOffset, blocksBuilt);
    writeRecordInt32(file, kTotalBlocksLostOffset, totalBlocksLost);
    // In other modes the level and the squad plan keep the buffer's zeros.
    if (storesLevel()) {
        writeRecordInt32(file, kCurrentLevelOffset, currentLevel);
        for (size_t i = 0; i < kSquadPlanValues; ++i) {
            // All four values are written, with -1 for those the opponent does not supply. Two
            // directions 3 and 1 are saved as 3, 1, -1, -1.
            int32_t value = -1;
            if (opponent && i < opponent->getDirections().size())
                value = opponent->getDirections()[i];
            writeRecordInt32(file, kSquadPlanOffset + 4 * i, value);
        }
    }
    writeAvailabilityList(file);
}

// The environment's terrain must not be null; generator, local character and barracks may be, and
// their fields then stay 0. Values stored in one byte are clamped to 0-255 instead of wrapping.
void writeWorldHeader(uint8_t* file, const Environment& environment, int32_t recordCount)
{
    const Terrain& terrain = *environment.terrain;
    writeRecordInt32(file, kFloatingBlocksOffset, terrain.floatingBlocks ? 1 : 0);
    writeRecordInt32(file, kSizeXOffset, terrain.getSizeX());
    writeRecordInt32(file, kSizeYOffset, terrain.getSizeY());
    writeRecordInt32(file, kSizeZOffset, terrain.getSizeZ());
    // A fixed hour of 0 or more takes precedence over the running clock, of which only the whole
    // hour is kept.
    const int32_t hour = environment.fixedHour >= 0 ? environment.fixedHour : truncated(environment.currentHour);
    file[kHourOffset] = static_cast<uint8_t>(std::clamp(hour, 0, 255));
    if (terrain.generator) {
        file[kTerrainTypeOffset] = static_cast<uint8_t>(std::clamp(terrain.generator->mapType, 0, 255));
        writeRecordInt32(file, kSeedOffset, truncated(terrain.generator->seed));
    }
    writeRecordInt32(file, kRecordCountOffset, recordCount);
    // In free build full health is saved in place of the current value, here and for the barracks
    // below.
    if (const TerrainCharacter* character = environment.localCharacter)
        writeRecordInt32(file, kCharacterHpOffset, truncated(freeBuild ? character->maxHp : character->hp));
    // The barracks has no block record, because classifyCell treats its cells as empty, so its
    // level, health and anchor cell have to be stored here.
    if (const Barracks* barracks = environment.barracks) {
        file[kHasBarracksOffset] = 1;
        file[kBarracksLevelOffset] = static_cast<uint8_t>(std::clamp(barracks->level, 0, 255));
        writeRecordInt32(file, kBarracksHpOffset, truncated(freeBuild ? barracks->maxHp : barracks->hp));
        const Vec3 anchor = const_cast<Barracks*>(barracks)->getAnchorCell();
        const float axes[3] = {anchor.x, anchor.y, anchor.z};
        for (size_t i = 0; i < 3; ++i)
            file[kBarracksCellOffset + i] = static_cast<uint8_t>(std::clamp(truncated(axes[i]), 0, 255));
    }
    GameCurrencyAmount& spent = getSpentResources();
    writeRecordInt32(file, kSpentGoldOffset, spent.get("gold"));
    writeRecordInt32(file, kSpentWoodOffset, spent.get("wood"));
    writeRecordInt32(file, kSpentMineralsOffset, spent.get("minerals"));
}

// saveGame runs this whether or not the file could be written.
void refreshAfterSaveOrDelete()
{
    saveCurrentPlayer();
    refreshSavedGameList();
}

} // namespace

// The checks run from general to mode-specific and the first failure decides. An alert appears
// only for refusals the player can understand or act on; having no game mode or no terrain is
// refused silently.
bool canSaveGame(bool showMessage)
{
    if (gameState.gameMode < 0)
        return false;
    Terrain* terrain = currentTerrain();
    if (!terrain)
        return false;
    if (isMultiplayerGame()) {
        alertIf(showMessage, "You can't save your game while playing multiplayer.");
        return false;
    }
    if (gameState.gameMode == GameModeQuickstart && gameState.attackState != 0) {
        alertIf(showMessage, "You can't save your game in this mode once the attack has begun.");
        return false;
    }
    // The block counts below apply to arena maps only.
    if (gameState.gameMode != GameModeArena)
        return true;
    if (terrain->countBlocks(90, -1) < 4) {
        alertIf(showMessage, "You must build at least 4 player spawn blocks to save a map in this mode.");
        return false;
    }
    // Turret spawn blocks are optional, but a single one makes a power block necessary.
    if (terrain->countBlocks(95, -1) > 0 && powerGridBlocks().empty()) {
        alertIf(showMessage, "You must build a power block because you've built a turret spawn block.");
        return false;
    }
    return true;
}

// Works in two passes: the first counts the records so that the buffer can be allocated once at
// its exact size, the second fills them in. A non-null terrain also proves that currentEnvironment
// is set, so it can be dereferenced below.
std::vector<uint8_t> buildSavedGameBuffer()
{
    Terrain* terrain = currentTerrain();
    if (!terrain)
        return {};
    size_t blockRecords = 0;
    size_t emptyRecords = 0;
    forEachSavedCell(terrain, [&](CellRecord kind, int32_t, int32_t, int32_t, Block*) {
        ++(kind == CellRecord::Block ? blockRecords : emptyRecords);
    });

    // Three block records and two empty-cell records take 521 + 3 * 40 + 2 * 6 = 653 bytes. The
    // zero fill matters, since the header writers skip fields and an empty-cell record relies on
    // its first byte being 0.
    std::vector<uint8_t> file(kHeaderSize + kBlockRecordSize * blockRecords + kEmptyCellRecordSize * emptyRecords, 0);
    file[kVersionOffset] = kCurrentVersion;
    writeGameHeader(file.data());
    writeWorldHeader(file.data(), *currentEnvironment, static_cast<int32_t>(blockRecords + emptyRecords));

    // Records follow the header without gaps. As the two kinds differ in length, the offset
    // advances by the size of the record just placed.
    size_t at = kHeaderSize;
    forEachSavedCell(terrain, [&](CellRecord kind, int32_t x, int32_t y, int32_t z, Block* block) {
        uint8_t* record = file.data() + at;
        size_t cell = kEmptyCellOffset;
        if (kind == CellRecord::Block) {
            block->writeSaveRecord(record);
            cell = kRecordCellOffset;
            at += kBlockRecordSize;
        } else {
            at += kEmptyCellRecordSize;
        }
        // The position is written after writeSaveRecord, so these coordinates stand whatever the
        // block put there. They lie at bytes 3-5 of a block record and at bytes 1-3 of an
        // empty-cell record.
        record[cell] = static_cast<uint8_t>(x);
        record[cell + 1] = static_cast<uint8_t>(y);
        record[cell + 2] = static_cast<uint8_t>(z);
    });
    return file;
}

// Returns true only when the file itself was written. An empty name keeps the current one, and
// with neither the save is refused.
bool saveGame(const std::string& name)
{
    if (!canSaveGame(false))
        return false;
    const std::string kept = name.empty() ? currentSaveInfo.name : name;
    if (kept.empty())
        return false;
    currentSaveInfo.name = kept;
    // An id is made only for a game that has none; later saves reuse it and replace the same file.
    if (currentSaveId.empty())
        currentSaveId = newSavedGameId();
    if (refuseId(currentSaveId, __func__))
        return false;

    // The inner scope frees the file buffer before the metadata and the list are handled.
    bool written = false;
    {
        const std::vector<uint8_t> file = buildSavedGameBuffer();
        written = writeDocument(savedGameFileName(currentSaveId), file.data(), static_cast<int>(file.size()), false);
    }
    // Metadata follows only a successful write, so a failed first save does not list a game that
    // has no file.
    if (written)
        writeCurrentGameMetadata();
    else
        logError(__FILE__, __func__, __LINE__, "saved game %s could not be written", currentSaveId.c_str());
    refreshAfterSaveOrDelete();
    return written;
}

std::string newSavedGameId()
{
    // Seconds and a digit; a digit already taken in that second would
    // overwrite another saved game, so the next free one is used.
    long long seconds = static_cast<long long>(std::time(nullptr));
    // Starting from digit 7 the loop tries 7, 8, 9, 0 and so on up to 6, then moves on to the next
    // second. With 1700000000 seconds the first candidate is "17000000007".
    const int first = randomInt(0, 9);
    for (;; ++seconds) {
        for (int i = 0; i < 10; ++i) {
            const std::string id = std::to_string(seconds) + std::to_string((first + i) % 10);
            // Both stores are checked, because a file may exist without metadata or metadata
            // without a file.
            if (!hasSavedGame(id) && !documentExists(savedGameFileName(id)))
                return id;
        }
    }
}

// Leaves name, description and author alone. Without a terrain the map type and block count also
// keep their earlier values.
void fillGameMetadata()
{
    currentSaveInfo.id = currentSaveId;
    currentSaveInfo.version = kCurrentVersion;
    currentSaveInfo.mode = gameState.gameMode;
    currentSaveInfo.difficulty = difficulty;
    currentSaveInfo.date = static_cast<int64_t>(std::time(nullptr));
    currentSaveInfo.level = currentLevel;
    if (Terrain* terrain = currentTerrain()) {
        if (terrain->generator)
            currentSaveInfo.terrainMapType = terrain->generator->mapType;
        // This is the volume of the world in cells, not the number of blocks standing in it: 64 x
        // 32 x 64 gives 131072.
        currentSaveInfo.blockCount = terrain->getSizeX() * terrain->getSizeY() * terrain->getSizeZ();
    }
}

// The stored "id" field is what hasSavedGame later compares, so a game exists for the readers only
// once it has been written. The change notice goes out after the batch has ended.
void writeGameMetadata(const SavedGameInfo& info)
{
    if (refuseId(info.id, __func__))
        return;
    const std::string& id = info.id;
    beginDataBatch();
    setDataString(metadataKey(id, "id"), id);
    setDataInt(metadataKey(id, "version"), info.version);
    setDataInt(metadataKey(id, "mode"), info.mode);
    setDataInt(metadataKey(id, "difficulty"), info.difficulty);
    setDataInt(metadataKey(id, "date"), static_cast<int>(info.date));
    setDataString(metadataKey(id, "name"), info.name);
    setDataString(metadataKey(id, "description"), info.description);
    setDataString(metadataKey(id, "author"), info.author);
    setDataInt(metadataKey(id, "level"), info.level);
    setDataInt(metadataKey(id, "terrainMapType"), info.terrainMapType);
    setDataInt(metadataKey(id, "blockCount"), info.blockCount);
    endDataBatch();
    notifyDataChanged();
}

void writeCurrentGameMetadata()
{
    fillGameMetadata();
    writeGameMetadata(currentSaveInfo);
}

// For an unknown or invalid id the result is the untouched record from newSavedGameInfo.
SavedGameInfo readGameMetadata(const std::string& id)
{
    SavedGameInfo info = newSavedGameInfo();
    if (!hasSavedGame(id))
        return info;
    info.id = id;
    info.version = getDataInt(metadataKey(id, "version"));
    info.mode = getDataInt(metadataKey(id, "mode"));
    info.difficulty = getDataInt(metadataKey(id, "difficulty"));
    info.date = getDataInt(metadataKey(id, "date"));
    info.name = getDataString(metadataKey(id, "name"));
    info.description = getDataString(metadataKey(id, "description"));
    info.author = getDataString(metadataKey(id, "author"));
    info.level = getDataInt(metadataKey(id, "level"));
    info.terrainMapType = getDataInt(metadataKey(id, "terrainMapType"));
    info.blockCount = getDataInt(metadataKey(id, "blockCount"));
    return info;
}

// A valid id is never empty, so an empty stored value cannot count as a match.
bool hasSavedGame(const std::string& id)
{
    return isValidSavedGameId(id) && getDataString(metadataKey(id, "id")) == id;
}

// This getter and the two below check only the form of the id, not whether such a game is stored.
int getSavedGameVersion(const std::string& id)
{
    return isValidSavedGameId(id) ? getDataInt(metadataKey(id, "version")) : 0;
}

std::string getSavedGameName(const std::string& id)
{
    return isValidSavedGameId(id) ? getDataString(metadataKey(id, "name")) : std::string();
}

int getSavedGameDifficulty(const std::string& id)
{
    return isValidSavedGameId(id) ? getDataInt(metadataKey(id, "difficulty")) : 0;
}

// Removes keys, save file and picture even when no metadata was found; the result tells only
// whether the "id" key existed.
bool deleteSavedGame(const std::string& id)
{
    if (refuseId(id, __func__))
        return false;
    // Must be read before the loop below removes that key.
    const bool known = hasData(metadataKey(id, "id"));
    // Only this game's own keys: "game1" must not take "game12"'s with it.
    beginDataBatch();
    for (const std::string& key : getDataKeys(getDataScope(), "game" + id + "."))
        removeData(key);
    endDataBatch();
    deleteDocument("game" + id + ".dat", true);
    deleteDocument("game" + id + ".png", true);
    refreshSavedGameList();
    return known;
}

void refreshSavedGameList()
{
    // The Player keeps the list; without one there is no player to list for.
    if (Player* player = currentGamePlayer())
        player->refreshSavedGameList();
    else
        setSavedGameList({});
}
