// Loading saved games: the file checks, the session side and the world side.
#include "game/world/LoadGame.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockStructure.h"
#include "game/characters/EnemyPlayer.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/multiplayer/LocalPlayer.h"
#include "game/progress/SharedGameRecord.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/io/Compression.h"
#include "velmar/io/DataManager.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/INetworking.h"

using namespace savedgame;

std::unique_ptr<std::vector<uint8_t>> loadedGameBuffer;
std::unique_ptr<std::array<uint8_t, kHeaderSize>> loadedGameHeaders;
std::string loadedGameError;

namespace {

// Versions 1-3: a 384-byte game header from file byte 2 (every field 3 bytes
// earlier than in version 6), a packed world header at 513 and packed 32-byte
// records from 641.
constexpr uint8_t kFirstVersion = 1;
constexpr uint8_t kFirstUnpackedVersion = 4;
constexpr size_t kPackedGameHeaderOffset = 2;
constexpr size_t kPackedGameHeaderSize = 384;
constexpr size_t kPackedGameHeaderShift = 3;
constexpr size_t kPackedWorldHeaderOffset = 513;
constexpr size_t kPackedRecordsOffset = 641;
constexpr size_t kPackedAvailabilityPlaces = 232;
// A version 4 block record is the first 32 bytes of a 40-byte one.
constexpr size_t kShortBlockRecordSize = 32;
constexpr int32_t kTerrainTypeCount = 10;
constexpr int32_t kDefaultSizeX = 100;
constexpr int32_t kDefaultSizeY = 30;
constexpr int32_t kDoorType = 86;
constexpr int32_t kDoorTopType = 87;
constexpr uint8_t kNaturalKind = 1;
constexpr uint8_t kPlantKind = 2;
constexpr int32_t kDownloadTimeoutSeconds = 60;
constexpr int32_t kEndSessionReason = 51;
constexpr char kNewerVersionAlert[] =
    "You must download the latest version of Cindervale before you can load this game.";
constexpr char kDownloadFailedAlert[] = "There was an error downloading the base chosen for this game.";
constexpr char kDamagedGameAlert[] = "This saved game is damaged and can't be loaded.";

// Bit n is bit (n mod 8) of byte (n div 8); a field holds its lowest bit first.
uint32_t readBits(const uint8_t* bytes, size_t first, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t bit = first + i;
        value |= static_cast<uint32_t>((bytes[bit / 8] >> (bit % 8)) & 1u) << i;
    }
    return value;
}

size_t recordsOffset(uint8_t version)
{
    return version >= kFirstUnpackedVersion ? kHeaderSize : kPackedRecordsOffset;
}

size_t blockRecordSize(uint8_t version)
{
    if (version > kFirstUnpackedVersion)
        return kBlockRecordSize;
    return version == kFirstUnpackedVersion ? kShortBlockRecordSize : kPackedBlockRecordSize;
}

// A record of any version as a 40-byte version 6 one. Version 4 records have
// no team, owner or class values; packed records have no add-ons here either
// (their positions in old files are not known for certain).
void convertBlockRecord(const uint8_t* in, uint8_t version, uint8_t* out)
{
    std::memset(out, 0, kBlockRecordSize);
    if (version > kFirstUnpackedVersion) {
        std::memcpy(out, in, kBlockRecordSize);
        return;
    }
    if (version == kFirstUnpackedVersion) {
        std::memcpy(out, in, kShortBlockRecordSize);
        out[kRecordTeamOffset] = 0;
        out[kRecordOwnerOffset] = 0;
        out[kRecordFlagsOffset] &= 0x7F;
        return;
    }
    out[kRecordTypeOffset] = static_cast<uint8_t>(readBits(in, 0, 8));
    for (size_t axis = 0; axis < 3; ++axis)
        out[kRecordCellOffset + axis] = static_cast<uint8_t>(readBits(in, 8 + 8 * axis, 8));
    out[kRecordFlagsOffset] = readBits(in, 32, 1) ? kRecordFallingFlag : 0;
    for (size_t i = 0; i < 3; ++i)
        out[kRecordPaintOffset + i] = static_cast<uint8_t>(readBits(in, 33 + 8 * i, 8));
    const uint32_t hp = readBits(in, 57, 16);
    out[kRecordHpOffset] = static_cast<uint8_t>(hp & 0xFF);
    out[kRecordHpOffset + 1] = static_cast<uint8_t>(hp >> 8);
    out[kRecordStructureKindOffset] = static_cast<uint8_t>(readBits(in, 134, 8));
    writeRecordInt32(out, kRecordStructureIdOffset, static_cast<int32_t>(readBits(in, 142, 32)));
}

void setBits(uint8_t* out, size_t offset, uint32_t value)
{
    writeRecordInt32(out, offset, static_cast<int32_t>(value));
}

// The packed world header (versions 1-3) into the version 6 one.
void unpackWorldHeader(const uint8_t* packed, uint8_t* headers)
{
    uint8_t* world = headers + kWorldHeaderOffset;
    std::memcpy(world, packed, 34);
    std::memcpy(world + 36, packed + 34, 12); // seed, record count, character hit points
    std::memcpy(world + 48, packed + 46, 16);
    headers[kHasBarracksOffset] = static_cast<uint8_t>(readBits(packed, 496, 1));
    headers[kBarracksLevelOffset] = static_cast<uint8_t>(readBits(packed, 497, 8));
    setBits(headers, kBarracksHpOffset, readBits(packed, 505, 32));
    for (size_t axis = 0; axis < 3; ++axis)
        headers[kBarracksCellOffset + axis] = static_cast<uint8_t>(readBits(packed, 537 + 8 * axis, 8));
    setBits(headers, kSpentGoldOffset, readBits(packed, 593, 32));
    setBits(headers, kSpentWoodOffset, readBits(packed, 625, 32));
    setBits(headers, kSpentMineralsOffset, readBits(packed, 657, 32));
}

bool refuse(std::string& error, const std::string& why)
{
    error = why;
    return false;
}

// Team and owner of a loaded block by the mode: the record's in a network
// game of a mode without a rule of its own, the local player's in single play.
void modeTeamAndOwner(const uint8_t* record, int32_t& team, int32_t& owner)
{
    if (!isMultiplayerGame()) {
        team = gameState.localTeam;
        owner = getLocalPlayerNumber();
    } else if (gameState.gameMode == GameModeArena) {
        team = 0;
        owner = 255;
    } else if (gameState.gameMode == GameModeCoOp) {
        team = gameState.localTeam;
        owner = 255;
    } else {
        team = record[kRecordTeamOffset];
        owner = record[kRecordOwnerOffset];
    }
}

bool isSolid(const Block* block)
{
    return block && block->height >= 50 && block->visible;
}

} // namespace

// ---- the file checks --------------------------------------------------------------

void getSavedWorldSize(const SavedWorldHeader& world, int32_t& x, int32_t& y, int32_t& z)
{
    x = world.sizeX() < 1 ? kDefaultSizeX : world.sizeX();
    y = world.sizeY() < 1 ? kDefaultSizeY : world.sizeY();
    z = world.sizeZ() < 1 ? x : world.sizeZ();
}

std::array<uint8_t, kHeaderSize> convertSavedGameHeaders(const uint8_t* bytes, size_t count)
{
    std::array<uint8_t, kHeaderSize> headers{};
    if (count == 0)
        return headers;
    const uint8_t version = bytes[kVersionOffset];
    headers[kVersionOffset] = version;
    if (version >= kFirstUnpackedVersion) {
        if (count >= kHeaderSize)
            std::memcpy(headers.data(), bytes, kHeaderSize);
        return headers;
    }
    if (count < kPackedRecordsOffset)
        return headers;
    writeRecordInt32(headers.data(), kGameModeOffset, static_cast<int8_t>(bytes[1]));
    std::memcpy(headers.data() + kDifficultyOffset, bytes + kPackedGameHeaderOffset, kPackedGameHeaderSize);
    // The 232 places of the old list end where the shifted copy ends; the
    // rest of the 256 stays 0.
    static_assert(kAvailabilityOffset - kPackedGameHeaderShift + kPackedAvailabilityPlaces ==
                  kPackedGameHeaderOffset + kPackedGameHeaderSize);
    unpackWorldHeader(bytes + kPackedWorldHeaderOffset, headers.data());
    return headers;
}

bool checkSavedGameBuffer(const uint8_t* bytes, size_t count, std::string& error)
{
    if (!bytes || count == 0)
        return refuse(error, "the saved game is empty");
    const uint8_t version = bytes[kVersionOffset];
    if (version < kFirstVersion)
        return refuse(error, "the saved game has no valid version (0)");
    if (version > kCurrentVersion)
        return refuse(error, "the saved game is of version " + std::to_string(version) +
                                 ", newer than this game reads (" + std::to_string(kCurrentVersion) + ")");
    const size_t first = recordsOffset(version);
    if (count < first)
        return refuse(error, "the saved game is cut short in its header (" + std::to_string(count) + " of " +
                                 std::to_string(first) + " bytes)");
    const std::array<uint8_t, kHeaderSize> headers = convertSavedGameHeaders(bytes, count);
    const SavedWorldHeader world{headers.data()};
    int32_t sx = 0, sy = 0, sz = 0;
    getSavedWorldSize(world, sx, sy, sz);
    if (sx > Terrain::kMaxSize || sy > Terrain::kMaxSize || sz > Terrain::kMaxSize)
        return refuse(error, "the saved world size " + std::to_string(sx) + " x " + std::to_string(sy) + " x " +
                                 std::to_string(sz) + " is larger than " + std::to_string(Terrain::kMaxSize) +
                                 " cells on an axis");
    if (world.terrainType() >= kTerrainTypeCount)
        return refuse(error, "the saved game has an unknown terrain type " + std::to_string(world.terrainType()));
    const int32_t records = world.recordCount();
    if (records < 0)
        return refuse(error, "the saved game has a negative record count " + std::to_string(records));
    // Every record takes at least 6 bytes: a count beyond that can't be in the file.
    const size_t smallest = version >= kFirstUnpackedVersion ? kEmptyCellRecordSize : kPackedBlockRecordSize;
    if (static_cast<size_t>(records) > (count - first) / smallest)
        return refuse(error, "the saved game claims " + std::to_string(records) + " records but holds " +
                                 std::to_string(count - first) + " bytes of them");
    size_t at = first;
    for (int32_t i = 0; i < records; ++i) {
        const bool empty = at < count && version >= kFirstUnpackedVersion && bytes[at] == 0;
        const size_t size = empty ? kEmptyCellRecordSize : blockRecordSize(version);
        if (at >= count || count - at < size)
            return refuse(error, "record " + std::to_string(i + 1) + " of " + std::to_string(records) +
                                     " is cut short at byte " + std::to_string(count));
        at += size;
    }
    error.clear();
    return true;
}

// ---- the world side ---------------------------------------------------------------

namespace {

// What one loadGame run keeps while it applies the records.
struct RecordLoader {
    Terrain& terrain;
    uint8_t version;
    std::map<int32_t, BlockStructure*> structures; // saved structure id -> structure, not owned

    // An empty-cell record: the generated block goes, and so does the water
    // a removed ice block leaves (the saved cell was empty).
    void clearCell(int32_t x, int32_t y, int32_t z)
    {
        const Block* before = terrain.getBlockAt(x, y, z);
        if (!before)
            return;
        const bool ice = !before->placeholder && before->getTypeId() == 8;
        terrain.removeBlockAt(x, y, z);
        if (ice) {
            if (const Block* left = terrain.getBlockAt(x, y, z); left && left->liquid)
                terrain.removeBlockAt(x, y, z);
        }
    }

    // Into the record's cell; the water a removed ice block leaves is taken
    // out as well, since the saved block stood there instead.
    bool place(Block* block, int32_t x, int32_t y, int32_t z)
    {
        if (!terrain.isInside(x, y, z))
            return false;
        if (terrain.replaceBlockAtWith(block, x, y, z))
            return true;
        const Block* left = terrain.getBlockAt(x, y, z);
        if (!left || !left->liquid || left == block)
            return false;
        terrain.removeBlockAt(x, y, z);
        return terrain.addBlockAt(block, x, y, z) != nullptr;
    }

    void joinStructure(Block* block, const uint8_t* record)
    {
        const int32_t id = readRecordInt32(record, kRecordStructureIdOffset);
        if (id < 0)
            return;
        auto found = structures.find(id);
        if (found != structures.end() && found->second && !found->second->isReleased()) {
            block->setStructure(found->second);
            return;
        }
        BlockStructure* created = createStructure(&terrain, record[kRecordStructureKindOffset]);
        if (created) {
            block->setStructure(created);
            if (block->structure != created) {
                created->release(1);
                created = nullptr;
            }
        }
        structures[id] = created;
    }

    // A door column (86, 86, 87 from the bottom) not wholly in structures
    // gets one new door structure.
    void rebuildDoor(Block* block)
    {
        Block* bottom = block;
        while (Block* below = bottom->getBlockBelow()) {
            if (below->getTypeId() != kDoorType)
                break;
            bottom = below;
        }
        if (bottom->getTypeId() != kDoorType)
            return;
        Block* middle = bottom->getBlockAbove();
        Block* top = middle ? middle->getBlockAbove() : nullptr;
        if (!middle || !top || middle->getTypeId() != kDoorType || top->getTypeId() != kDoorTopType)
            return;
        Block* column[3] = {bottom, middle, top};
        if (bottom->structure && middle->structure && top->structure)
            return;
        for (Block* member : column)
            if (member->structure)
                member->structure->removeBlock(member);
        BlockStructure* door = createStructure(&terrain, kStructureDoor);
        for (Block* member : column)
            member->setStructure(door);
        if (door->blocks.empty())
            door->release(1);
    }

    // Old files store every natural block: a natural block walled in on every
    // side becomes the shared placeholder of its type.
    void buryWalledIn(Block* block, int32_t x, int32_t y, int32_t z)
    {
        if (x < 1 || block->getKind() != kNaturalKind || !block->visible || block->height < 50)
            return;
        Block* n = terrain.getBlockAt(x - 1, y, z);
        if (!n || n->placeholder || n->getKind() != kNaturalKind)
            return;
        if (!isSolid(terrain.getBlockAt(x - 1, y + 1, z)))
            return;
        if (y >= 1 && !isSolid(terrain.getBlockAt(x - 1, y - 1, z)))
            return;
        if (x >= 2 && !isSolid(terrain.getBlockAt(x - 2, y, z)))
            return;
        if (z < terrain.getSizeZ() - 1 && !isSolid(terrain.getBlockAt(x - 1, y, z + 1)))
            return;
        if (z >= 1 && !isSolid(terrain.getBlockAt(x - 1, y, z - 1)))
            return;
        const int32_t type = n->getTypeId();
        terrain.removeBlock(n);
        n->markForDeletion(false);
        // A removed ice block leaves water in the cell; the placeholder replaces it.
        if (terrain.getBlockAt(x - 1, y, z))
            terrain.removeBlockAt(x - 1, y, z);
        terrain.setCellBlock(terrain.getPlaceholderBlock(type), x - 1, y, z);
    }

    void loadBlock(const uint8_t* record)
    {
        const int32_t type = record[kRecordTypeOffset];
        const int32_t x = record[kRecordCellOffset];
        const int32_t y = record[kRecordCellOffset + 1];
        const int32_t z = record[kRecordCellOffset + 2];
        if (!hasBlockClass(type))
            return; // an unknown type id: the record is skipped
        // The final team and owner are known before the block is made, so its
        // init runs once with them (one hit-point bonus, one weapon, one light).
        int32_t team = 0, owner = 255;
        modeTeamAndOwner(record, team, owner);
        const int32_t addOnTeam = team;
        // Natural and plant blocks belong to no team; the other blocks of an
        // old file to the local team, without an owner.
        const uint8_t kind = blockTypeInfo(type).kind;
        if (kind == kNaturalKind || kind == kPlantKind)
            team = 0;
        else if (version < kFirstUnpackedVersion) {
            team = gameState.localTeam;
            owner = 0;
        }
        Block* block = createBlock(&terrain, type, team, owner);
        if (!block)
            return;
        if (!place(block, x, y, z)) {
            // Outside the world or into a cell it can't take: nothing of it stays.
            block->markForDeletion(false);
            return;
        }
        if (version >= kFirstUnpackedVersion)
            block->readSaveRecord(record);
        else
            block->Block::readSaveRecord(record); // old class values are not read
        if (block->maxHp >= 1.0f)
            block->hp = std::clamp(block->hp, 1.0f, block->maxHp);
        for (size_t slot = 0; slot < 6; ++slot)
            if (record[kRecordFlagsOffset] & (1u << slot))
                if (BlockFace* face = block->getFace(kRecordFaceDirection[slot]))
                    face->attachAddOn(record[kRecordAddOnOffset + slot], addOnTeam, 255);
        joinStructure(block, record);
        if (type == kDoorType || type == kDoorTopType)
            rebuildDoor(block);
        const bool falling = record[kRecordFlagsOffset] & kRecordFallingFlag;
        if (falling)
            terrain.startBlockFalling(x, y, z, 0.0f);
        else if (version < kFirstUnpackedVersion)
            buryWalledIn(block, x, y, z);
    }
};

} // namespace

bool Terrain::loadGame(const std::vector<uint8_t>& buffer, std::string* error)
{
    if (isBuilt())
        return true;
    std::string why;
    if (!checkSavedGameBuffer(buffer.data(), buffer.size(), why)) {
        logError(__FILE__, __func__, __LINE__, "saved game refused: %s", why.c_str());
        if (error)
            *error = why;
        return false;
    }
    const uint8_t version = buffer[kVersionOffset];
    const std::array<uint8_t, kHeaderSize> headers = convertSavedGameHeaders(buffer.data(), buffer.size());
    const SavedWorldHeader world{headers.data()};
    if (version >= kFirstUnpackedVersion) {
        // The saved version is the generation level; the build waits for the records.
        const bool pending = savedGamePending;
        savedGamePending = true;
        generateWorld(world.terrainType(), world.seed(), version);
        savedGamePending = pending;
    } else if (generator == nullptr) {
        generator = new TerrainMap(this, world.terrainType(), world.seed());
        generator->generate(version);
    }
    notBuilt = 1;
    RecordLoader loader{*this, version, {}};
    const int32_t records = world.recordCount();
    size_t at = recordsOffset(version);
    uint8_t record[kBlockRecordSize];
    for (int32_t i = 0; i < records; ++i) {
        const uint8_t* in = buffer.data() + at;
        if (version >= kFirstUnpackedVersion && in[0] == 0) {
            loader.clearCell(in[1], in[2], in[3]);
            at += kEmptyCellRecordSize;
            continue;
        }
        convertBlockRecord(in, version, record);
        at += blockRecordSize(version);
        loader.loadBlock(record);
    }
    notBuilt = 0;
    updateWorldFaces();
    updatePowerGrid();
    if (error)
        error->clear();
    return true;
}

// ---- the session side -------------------------------------------------------------

namespace {

void showAlert(const std::string& text)
{
    if (topLayer != nullptr)
        topLayer->showAlertMessage(text, -1);
}

void endNetworkGame()
{
    if (currentGameNetwork && currentGameNetwork->isInGame())
        currentGameNetwork->endSession(kEndSessionReason);
}

// A checked file becomes the loaded game; a refused one leaves everything as
// it was, with the reason in loadedGameError.
bool installLoadedGame(std::vector<uint8_t> bytes)
{
    if (!checkSavedGameBuffer(bytes.data(), bytes.size(), loadedGameError)) {
        logError(__FILE__, __func__, __LINE__, "saved game refused: %s", loadedGameError.c_str());
        return false;
    }
    loadedGameHeaders = std::make_unique<std::array<uint8_t, kHeaderSize>>(
        convertSavedGameHeaders(bytes.data(), bytes.size()));
    loadedGameBuffer = std::make_unique<std::vector<uint8_t>>(std::move(bytes));
    savedGamePending = true;
    return true;
}

// The bytes of a saved game's file: Base64 text for a metadata version below
// 1, raw bytes otherwise. False when there is nothing to read.
bool readSavedGameFile(const std::string& id, std::vector<uint8_t>& bytes)
{
    const std::string name = savedGameFileName(id);
    if (name.empty())
        return false;
    int count = 0;
    unsigned char* data = nullptr;
    if (getSavedGameVersion(id) < 1) {
        const std::string text = readDocumentText(name, false);
        if (text.empty())
            return false;
        data = base64DecodeText(text, count);
        if (!data) {
            loadedGameError = "the saved game's text is not valid Base64";
            logError(__FILE__, __func__, __LINE__, "saved game %s: %s", id.c_str(), loadedGameError.c_str());
        }
    } else {
        data = readDocument(name, count);
    }
    if (!data)
        return false;
    bytes.assign(data, data + std::max(count, 0));
    delete[] data;
    return true;
}

void startDownload()
{
    INetworking* networking = getNetworking();
    NetworkingRequest* request = networking->createRequest(sharingServerAddress() + "download");
    request->parameters["key"] = pendingMapKey;
    request->timeout = kDownloadTimeoutSeconds;
    request->responseKind = NetworkingRequest::kResponseBinary;
    request->savePath = kDownloadedGameFile;
    request->addEventListener(NetworkingRequest::kFinishedEvent, FunctorWrapper(&onRodizozuDownloaded));
    request->addEventListener(NetworkingRequest::kFailedEvent, FunctorWrapper(&onRodizozuDownloadFailed));
}

// A refused download: the alert, the network game ends, the pending key goes
// and loading falls back to the current save or a new world.
void abandonDownload(const char* alert)
{
    showAlert(alert);
    endNetworkGame();
    pendingMapKey.clear();
    loadSavedGame("");
}

} // namespace

std::string playedSharedFortressKey;

void freeLoadedGame()
{
    loadedGameBuffer.reset();
    loadedGameHeaders.reset();
}

void loadCurrentGameMetadata()
{
    currentSaveInfo = hasSavedGame(currentSaveId) ? readGameMetadata(currentSaveId) : newSavedGameInfo();
}

void loadSavedGame(const std::string& id)
{
    const std::string target = id.empty() ? currentSaveId : id;
    setGamePhase(GamePhaseLoading);
    freeLoadedGame();
    savedGamePending = false;
    loadedGameError.clear();
    if (!target.empty()) {
        std::vector<uint8_t> bytes;
        if (!isValidSavedGameId(target))
            logError(__FILE__, __func__, __LINE__, "refused saved-game id \"%s\"", target.c_str());
        else if (hasSavedGame(target)) {
            // A listed game whose file is gone or unreadable says so rather
            // than quietly becoming a new world.
            if (!readSavedGameFile(target, bytes)) {
                loadedGameError = "the saved game's file is missing or unreadable";
                logError(__FILE__, __func__, __LINE__, "saved game \"%s\": %s", target.c_str(), loadedGameError.c_str());
                showAlert(kDamagedGameAlert);
            } else if (installLoadedGame(std::move(bytes))) {
                currentSaveId = target;
                loadCurrentGameMetadata();
            } else {
                showAlert(kDamagedGameAlert);
            }
        }
    } else if (!pendingMapKey.empty()) {
        startDownload();
        return;
    }
    applyLoadedGame();
}

bool loadSavedGameBytes(std::vector<uint8_t> bytes)
{
    setGamePhase(GamePhaseLoading);
    freeLoadedGame();
    savedGamePending = false;
    const bool loaded = installLoadedGame(std::move(bytes));
    if (loaded)
        loadedGameError.clear();
    applyLoadedGame();
    return loaded;
}

void applyLoadedGame()
{
    if (!loadedGameBuffer || !loadedGameHeaders) {
        setStartingResources();
        setGamePhase(GamePhaseLoaded);
        return;
    }
    const uint8_t* headers = loadedGameHeaders->data();
    const SavedGameHeader game{headers};
    const SavedWorldHeader world{headers};
    const uint8_t version = headers[kVersionOffset];

    for (size_t i = 0; i < kAvailabilitySize; ++i)
        if (const uint8_t id = game.availability(i))
            if (BuildableObject* object = getBuildableObject(id, 0))
                object->available = !object->availableByDefault;

    const int32_t player = getLocalPlayerNumber();
    setCurrencyAmount("gold", game.gold(), player);
    setCurrencyAmount("wood", game.wood(), player);
    setCurrencyAmount("minerals", game.minerals(), player);

    // A difficulty the game does not have counts as the normal one.
    const int32_t saved = version < 2 ? DifficultyNormal : game.difficulty();
    difficulty = saved >= DifficultyNormal && saved <= DifficultyHard ? saved : DifficultyNormal;
    battleTime = static_cast<float>(static_cast<uint32_t>(game.battleTime()));
    totalKills = game.totalKills();
    blocksBuilt = game.blocksBuilt();
    totalBlocksLost = game.totalBlocksLost();
    if (isMultiplayerGame())
        floatingBlocks = world.floatingBlocks() != 0;
    gameState.chosenTerrainType = world.terrainType();
    GameCurrencyAmount& spent = getSpentResources();
    spent.set("gold", world.spentGold());
    spent.set("wood", world.spentWood());
    spent.set("minerals", world.spentMinerals());
    if (gameState.gameMode == GameModeCoOp)
        setStartingResources();
    setCurrentLevel(game.currentLevel());
    if ((gameState.gameMode == GameModeSurvival || gameState.gameMode == GameModeQuickstart) && opponent)
        opponent->setDirections(game.squadPlan(0), game.squadPlan(1), game.squadPlan(2), game.squadPlan(3));
    syncLocalPlayerRecord();
    setGamePhase(GamePhaseLoaded);
}

void onRodizozuDownloaded(Event* /*event*/)
{
    int count = 0;
    unsigned char* data = readDocument(kDownloadedGameFile, count);
    std::vector<uint8_t> bytes;
    if (data)
        bytes.assign(data, data + std::max(count, 0));
    delete[] data;
    // The version byte is read unsigned and only once the file has one.
    std::string why;
    if (!bytes.empty() && bytes[kVersionOffset] > kCurrentVersion) {
        logError(__FILE__, __func__, __LINE__, "downloaded fortress of version %d refused", bytes[kVersionOffset]);
        abandonDownload(kNewerVersionAlert);
        return;
    }
    if (!checkSavedGameBuffer(bytes.data(), bytes.size(), why)) {
        logError(__FILE__, __func__, __LINE__, "downloaded fortress refused: %s", why.c_str());
        abandonDownload(kDownloadFailedAlert);
        return;
    }
    SavedGameInfo info = newSavedGameInfo();
    info.id = kTempId;
    info.version = bytes[kVersionOffset];
    info.mode = gameState.gameMode;
    info.name = pendingMapName;
    info.terrainMapType = gameState.chosenTerrainType;
    info.sharingKey = pendingMapKey;
    info.imageAddress = pendingMapImage;
    writeGameMetadata(info);
    playedSharedFortressKey = pendingMapKey;
    loadSavedGame(kTempId);
}

void onRodizozuDownloadFailed(Event* /*event*/)
{
    abandonDownload(kDownloadFailedAlert);
}
