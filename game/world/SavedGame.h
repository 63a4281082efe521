#pragma once
// The saved-game file (version 6 written; older versions read) and the
// functions that save, describe, load and delete saved games.
//
// A saved game stores only what differs from the world the generator makes
// from the same terrain type and seed: a fixed header, then one record per
// changed cell. All integers are little-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/progress/SavedGameInfo.h"

// ---- little-endian helpers over a record or a file buffer -----------------------------
// Global so that block classes can call them unqualified. The caller checks that offset + width lies inside the buffer.
inline int32_t readRecordInt16(const uint8_t* record, size_t offset)
{
    return static_cast<int16_t>(static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8)));
}
inline uint16_t readRecordUint16(const uint8_t* record, size_t offset)
{
    return static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8));
}
inline int32_t readRecordInt32(const uint8_t* record, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | record[offset + static_cast<size_t>(i)];
    return static_cast<int32_t>(value);
}
inline uint8_t readRecordUint8(const uint8_t* record, size_t offset) { return record[offset]; }

// Values outside int16 are clamped, not wrapped.
inline void writeRecordInt16(uint8_t* record, size_t offset, int32_t value)
{
    const int32_t kept = value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
    const auto bits = static_cast<uint16_t>(static_cast<int16_t>(kept));
    record[offset] = static_cast<uint8_t>(bits & 0xFF);
    record[offset + 1] = static_cast<uint8_t>(bits >> 8);
}
inline void writeRecordInt32(uint8_t* record, size_t offset, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        record[offset + static_cast<size_t>(i)] = static_cast<uint8_t>((bits >> (8 * i)) & 0xFF);
}
inline void writeRecordUint8(uint8_t* record, size_t offset, uint8_t value) { record[offset] = value; }

namespace savedgame {

// ---- sizes and offsets (file offsets) -----------------------------------------------
inline constexpr uint8_t kCurrentVersion = 6;
inline constexpr size_t kVersionOffset = 0;
inline constexpr size_t kGameHeaderOffset = 1;
inline constexpr size_t kGameHeaderSize = 412;
inline constexpr size_t kWorldHeaderOffset = 413;
inline constexpr size_t kWorldHeaderSize = 108;
inline constexpr size_t kHeaderSize = 521; // version byte + both headers
inline constexpr size_t kBlockRecordSize = 40;
inline constexpr size_t kEmptyCellRecordSize = 6;
// Older packed files (versions 1-3) use 32-byte block records.
inline constexpr size_t kPackedBlockRecordSize = 32;

// SavedGameHeader
inline constexpr size_t kGameModeOffset = 1;          // int32
inline constexpr size_t kDifficultyOffset = 5;        // int32
inline constexpr size_t kEquipmentOffset = 37;        // 8 x int16 catalogue ids
inline constexpr size_t kEquipmentSlots = 8;
inline constexpr size_t kGoldOffset = 53;             // int32
inline constexpr size_t kWoodOffset = 57;             // int32
inline constexpr size_t kMineralsOffset = 61;         // int32
inline constexpr size_t kReservedOffset = 101;        // int32, written 0
inline constexpr size_t kBattleTimeOffset = 105;      // int32 whole seconds
inline constexpr size_t kTotalKillsOffset = 109;      // int32
inline constexpr size_t kBlocksBuiltOffset = 113;     // int32
inline constexpr size_t kTotalBlocksLostOffset = 117; // int32
inline constexpr size_t kCurrentLevelOffset = 121;    // int32
inline constexpr size_t kSquadPlanOffset = 125;       // 4 x int32
inline constexpr size_t kSquadPlanValues = 4;
inline constexpr size_t kAvailabilityOffset = 157;    // 256 x uint8
inline constexpr size_t kAvailabilitySize = 256;

// SavedWorldHeader
inline constexpr size_t kFloatingBlocksOffset = 429;  // int32 0/1
inline constexpr size_t kSizeXOffset = 433;           // int32
inline constexpr size_t kSizeYOffset = 437;           // int32
inline constexpr size_t kSizeZOffset = 441;           // int32
inline constexpr size_t kHourOffset = 445;            // uint8
inline constexpr size_t kTerrainTypeOffset = 446;     // uint8
inline constexpr size_t kSeedOffset = 449;            // int32
inline constexpr size_t kRecordCountOffset = 453;     // int32
inline constexpr size_t kCharacterHpOffset = 457;     // int32
inline constexpr size_t kHasBarracksOffset = 477;     // uint8
inline constexpr size_t kBarracksLevelOffset = 478;   // uint8
inline constexpr size_t kBarracksHpOffset = 481;      // int32
inline constexpr size_t kBarracksCellOffset = 485;    // 3 x uint8
inline constexpr size_t kSpentGoldOffset = 489;       // int32
inline constexpr size_t kSpentWoodOffset = 493;       // int32
inline constexpr size_t kSpentMineralsOffset = 497;   // int32

// SavedGameBlockRecord (record offsets); bytes 24-39 are the class values.
inline constexpr size_t kRecordTypeOffset = 0;
inline constexpr size_t kRecordTeamOffset = 1;
inline constexpr size_t kRecordOwnerOffset = 2;
inline constexpr size_t kRecordCellOffset = 3;     // x, y, z
inline constexpr size_t kRecordPaintOffset = 6;    // r, g, b
inline constexpr size_t kRecordFlagsOffset = 9;
inline constexpr size_t kRecordHpOffset = 10;      // uint16
inline constexpr size_t kRecordAddOnOffset = 12;   // 6 type ids, record face order
inline constexpr size_t kRecordStructureKindOffset = 18;
inline constexpr size_t kRecordStructureIdOffset = 20; // int32
inline constexpr size_t kRecordClassValuesOffset = 24;
inline constexpr uint8_t kRecordFallingFlag = 0x40;
// SavedGameEmptyCellRecord: 0, then the cell x, y, z, then two zero bytes.
inline constexpr size_t kEmptyCellOffset = 1;

// Record face order is top, bottom, +x, -x, +z, -z; FaceDirection order is
// +y, -y, -x, +x, -z, +z. Record slot i holds FaceDirection kRecordFaceDirection[i].
inline constexpr int32_t kRecordFaceDirection[6] = {0, 1, 3, 2, 5, 4};

// ---- header views over a file buffer of at least kHeaderSize bytes --------------------
struct SavedGameHeader {
    const uint8_t* file;
    int32_t gameMode() const { return readRecordInt32(file, kGameModeOffset); }
    int32_t difficulty() const { return readRecordInt32(file, kDifficultyOffset); }
    int32_t equipmentId(size_t slot) const { return readRecordInt16(file, kEquipmentOffset + 2 * slot); }
    int32_t gold() const { return readRecordInt32(file, kGoldOffset); }
    int32_t wood() const { return readRecordInt32(file, kWoodOffset); }
    int32_t minerals() const { return readRecordInt32(file, kMineralsOffset); }
    int32_t battleTime() const { return readRecordInt32(file, kBattleTimeOffset); }
    int32_t totalKills() const { return readRecordInt32(file, kTotalKillsOffset); }
    int32_t blocksBuilt() const { return readRecordInt32(file, kBlocksBuiltOffset); }
    int32_t totalBlocksLost() const { return readRecordInt32(file, kTotalBlocksLostOffset); }
    int32_t currentLevel() const { return readRecordInt32(file, kCurrentLevelOffset); }
    int32_t squadPlan(size_t i) const { return readRecordInt32(file, kSquadPlanOffset + 4 * i); }
    uint8_t availability(size_t i) const { return file[kAvailabilityOffset + i]; }
};

struct SavedWorldHeader {
    const uint8_t* file;
    int32_t floatingBlocks() const { return readRecordInt32(file, kFloatingBlocksOffset); }
    int32_t sizeX() const { return readRecordInt32(file, kSizeXOffset); }
    int32_t sizeY() const { return readRecordInt32(file, kSizeYOffset); }
    int32_t sizeZ() const { return readRecordInt32(file, kSizeZOffset); }
    uint8_t hour() const { return file[kHourOffset]; }
    uint8_t terrainType() const { return file[kTerrainTypeOffset]; }
    int32_t seed() const { return readRecordInt32(file, kSeedOffset); }
    int32_t recordCount() const { return readRecordInt32(file, kRecordCountOffset); }
    int32_t characterHp() const { return readRecordInt32(file, kCharacterHpOffset); }
    bool hasBarracks() const { return file[kHasBarracksOffset] != 0; }
    uint8_t barracksLevel() const { return file[kBarracksLevelOffset]; }
    int32_t barracksHp() const { return readRecordInt32(file, kBarracksHpOffset); }
    uint8_t barracksCell(size_t axis) const { return file[kBarracksCellOffset + axis]; }
    int32_t spentGold() const { return readRecordInt32(file, kSpentGoldOffset); }
    int32_t spentWood() const { return readRecordInt32(file, kSpentWoodOffset); }
    int32_t spentMinerals() const { return readRecordInt32(file, kSpentMineralsOffset); }
};

// ---- ids and names ---------------------------------------------------------------------
inline constexpr char kTempId[] = "Temp";
// True for a non-empty run of decimal digits or "Temp": the only ids that
// may become file and key names.
bool isValidSavedGameId(const std::string& id);
// "game" + id + ".dat"; "" for an id that is not valid.
std::string savedGameFileName(const std::string& id);

} // namespace savedgame

// ---- saving ----------------------------------------------------------------------------
// The metadata of the game being played, filled for writing by fillGameMetadata.
extern SavedGameInfo currentSaveInfo;
bool canSaveGame(bool showMessage);
bool saveGame(const std::string& name);
// The whole file of the current game, as saveGame writes it (empty when the
// world layer or its terrain is missing).
std::vector<uint8_t> buildSavedGameBuffer();
std::string newSavedGameId();
void fillGameMetadata();
void writeGameMetadata(const SavedGameInfo& info);
void writeCurrentGameMetadata();
SavedGameInfo readGameMetadata(const std::string& id);
bool hasSavedGame(const std::string& id);
int getSavedGameVersion(const std::string& id);
std::string getSavedGameName(const std::string& id);
int getSavedGameDifficulty(const std::string& id);
bool deleteSavedGame(const std::string& id);
// Rebuilds the profile's saved-game list from the store.
void refreshSavedGameList();

// ---- loading (filled in by the loader) -------------------------------------------------
// loadSavedGame, applyLoadedGame, loadCurrentGameMetadata and the download
// listeners are declared below this line by the loader's owner.
