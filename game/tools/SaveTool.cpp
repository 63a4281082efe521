/*
 * Builds a world that holds the block types side by side and saves it to a file, or loads a saved
 * game, and prints either result as "key value" lines. A save runs from a seeded world through the
 * fortress to a byte buffer, whose records are counted before it replaces the target file. A load
 * checks the bytes first, then starts a game in the saved mode and applies the state to it. Both
 * work on the game's global state, which a Session sets up and tears down, so the world is
 * described while its Session still lives. Both end with the same digest of the world, so that a
 * saved and a reloaded one can be compared.
 */
#include "game/tools/SaveTool.h"
#include "game/tools/ToolWorldTeardown.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <unistd.h>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/FaceDirection.h"
#include "game/blocks/TargetLightBlock.h"
#include "game/blocks/TurretBlock.h"
#include "game/blocks/ZipLineBlock.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/CVGameActionController.h"
#include "game/world/GameSession.h"
#include "game/world/LoadGame.h"
#include "game/world/SavedGame.h"
#include "game/world/Terrain.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/Files.h"

namespace SaveTool {
namespace {

constexpr int32_t kBuildingBlock = 24;
constexpr int32_t kZipLine = 96;
constexpr int32_t kTeleporter = 79;
constexpr int32_t kSpotlight = 76;
constexpr int32_t kCrate = 82;
// The grid of the fortress: one type a column, this far apart, from this corner.
constexpr int32_t kGridStart = 3;
// Three cells apart, the cells a site touches, x - 1 to x + 2, stop short of the next site's own
// column at x + 3.
constexpr int32_t kGridStep = 3;
// Trunks and leaves (17-23).
constexpr int32_t kFirstTreeType = 17;
constexpr int32_t kLastTreeType = 23;
// Where the barracks stands, away from the grid.
constexpr int32_t kBarracksX = 22;
constexpr int32_t kBarracksZ = 38;
// What a block refused on the ground is tried on, in turn: a trunk, a mineral
// deposit, a shaft, natural ground and a building block.
constexpr int32_t kWaterBlock = 5;
// How deep below the surface a cell is dug out for blocks built underground.
constexpr int32_t kDugDepth = 3;
// The order counts: the first support on which the block is accepted ends the search and stays in
// the world, unless the block took its cell.
constexpr int32_t kSupports[] = {17, 80, 72, 9, 10, 11, 12, 13, 14, 15, 16, kBuildingBlock};

// FNV-1a over 64 bits: xor first, then multiply. The running hash comes in and goes out, so that
// calls can be chained; the product wraps modulo 2^64, as unsigned arithmetic does.
uint64_t fnvBytes(uint64_t hash, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The first empty cell above the ground of a column.
int32_t groundTop(const Terrain& terrain, int32_t x, int32_t z)
{
    // Searched from the top down, so plants count too: a column filled from 0 to 9 with a leaf at
    // 14 gives 15. A column filled to the top gives getSizeY(), which is no cell of the world any
    // more.
    for (int32_t y = terrain.getSizeY() - 1; y >= 0; --y)
        if (terrain.getBlockAt(x, y, z))
            return y + 1;
    return 0;
}

// Asks the type table rather than a block, so that placeOwned can decide on team and owner before
// the block exists.
bool isNaturalKind(int32_t typeId)
{
    const int32_t kind = blockTypeInfo(typeId).kind;
    return kind == 1 || kind == 2;
}

// Damage or an add-on makes a piece of ground differ from fresh ground of its type; worldDigest
// then has to hash its whole record instead of the type alone.
bool isUntouchedGround(const Block& block)
{
    return block.getKind() == 1 && block.hp >= block.maxHp && !block.anyFaceHasAddOn();
}

// The first cell above the natural ground of a column, with the plants that
// grow there and above it cleared away.
int32_t clearedGround(Terrain& terrain, int32_t x, int32_t z)
{
    // With ground up to 9 and plants at 10 to 12, groundTop gives 13 and the loop steps down to
    // 10. It stops at the first cell that is empty or holds something other than a plant.
    int32_t y = groundTop(terrain, x, z);
    while (y > 0 && terrain.getBlockAt(x, y - 1, z) && terrain.getBlockAt(x, y - 1, z)->getKind() == 2)
        --y;
    for (int32_t above = y; above < terrain.getSizeY(); ++above)
        if (terrain.getBlockAt(x, above, z))
            terrain.removeBlockAt(x, above, z);
    return y;
}

// The team and owner a block of the type gets when a single-player game loads
// it: natural and plant blocks team 0, the rest the local team and player.
Block* placeOwned(Terrain& terrain, int32_t typeId, int32_t x, int32_t y, int32_t z)
{
    if (isNaturalKind(typeId))
        return terrain.createBlockAt(typeId, x, y, z, 0, -1);
    // Team and player number are read at the moment of the call, so the Session's network and new
    // game have to be in place before anything is placed.
    return terrain.createBlockAt(typeId, x, y, z, gameState.localTeam, getNetworkLocalPlayerNumber());
}

// On the ground, else on each support in turn (taken away again when the
// block is still refused there).
Block* placeSupported(Terrain& terrain, int32_t typeId, int32_t x, int32_t z)
{
    const int32_t y = clearedGround(terrain, x, z);
    // A support at y needs room for the block at y + 1. In a world 30 cells high, y may be 28 at
    // most.
    if (y + 1 >= terrain.getSizeY())
        return nullptr;
    if (Block* block = placeOwned(terrain, typeId, x, y, z))
        return block;
    for (int32_t support : kSupports) {
        // A support without a class, or one refused here itself, is passed over; nothing was
        // placed, so nothing has to be removed.
        if (!hasBlockClass(support) || !placeOwned(terrain, support, x, y, z))
            continue;
        // On the support, or into its cell in its place.
        if (Block* block = placeOwned(terrain, typeId, x, y + 1, z))
            return block;
        if (Block* block = placeOwned(terrain, typeId, x, y, z))
            return block;
        terrain.removeBlockAt(x, y, z);
    }
    // Blocks that take the place of what they are built into: the ground
    // itself, water poured on it, or a cell dug out deep in the ground.
    if (y >= 1)
        if (Block* block = placeOwned(terrain, typeId, x, y - 1, z))
            return block;
    if (placeOwned(terrain, kWaterBlock, x, y, z)) {
        if (Block* block = placeOwned(terrain, typeId, x, y, z))
            return block;
        terrain.removeBlockAt(x, y, z);
    }
    // The lowest cell of the world is never dug: the smallest y let through is 4, and it opens
    // cell 1.
    if (y >= kDugDepth + 1) {
        terrain.removeBlockAt(x, y - kDugDepth, z);
        if (Block* block = placeOwned(terrain, typeId, x, y - kDugDepth, z))
            return block;
    }
    return nullptr;
}

// The first of armour, the small light and a ladder that the face takes.
bool attachSomeAddOn(Block& block, int32_t face)
{
    BlockFace* target = block.getFace(face);
    // A covered face cannot be picked in the game, and the loader drops what
    // one carries.
    if (target && target->blocked)
        return false;
    // attachAddOn decides what fits, and the first success returns, so a call leaves at most one
    // new add-on on the face.
    for (int32_t type : {BlockFaceAddOn::kArmour, BlockFaceAddOn::kLight, BlockFaceAddOn::kLadder})
        if (target && target->attachAddOn(type, gameState.localTeam, 255))
            return true;
    return false;
}

// An arm that stands out from a pillar carries add-ons on five faces, the
// pillar one on its open -x face: every face direction has one.
bool addFaceAddOns(Terrain& terrain, int32_t x, int32_t z, std::string& error)
{
    const int32_t y = clearedGround(terrain, x, z);
    // Only the clearing matters here, not the height: the arm hangs from the pillar at y + 1,
    // whatever the ground of its own column does.
    clearedGround(terrain, x + 1, z);
    // Every face that gets an add-on looks into an open cell, whatever the
    // ground around the pillar does.
    const int32_t open[][3] = {{x + 1, y, z}, {x + 2, y + 1, z}, {x + 1, y + 1, z - 1}, {x + 1, y + 1, z + 1},
                               {x + 1, y + 2, z}, {x - 1, y + 1, z}};
    // In the order of the list, the cells are those below the arm, beyond its +x end, on its -z
    // and +z sides and above it, then the one before the pillar's -x face.
    for (const auto& c : open)
        if (terrain.getBlockAt(c[0], c[1], c[2]))
            terrain.removeBlockAt(c[0], c[1], c[2]);
    // Built from the bottom up, since each block leans on the one before. A refusal passes on as
    // null, so testing the arm alone covers all three.
    Block* base = placeOwned(terrain, kBuildingBlock, x, y, z);
    Block* pillar = base ? placeOwned(terrain, kBuildingBlock, x, y + 1, z) : nullptr;
    Block* arm = pillar ? placeOwned(terrain, kBuildingBlock, x + 1, y + 1, z) : nullptr;
    if (!arm) {
        error = "the add-on pillar does not fit at " + std::to_string(x) + ", " + std::to_string(z);
        return false;
    }
    // The arm's -x face is left out because the pillar covers it.
    for (int32_t face : {FaceTop, FaceBottom, FacePlusX, FaceMinusZ, FacePlusZ})
        if (!attachSomeAddOn(*arm, face)) {
            error = "no add-on attaches to face " + std::to_string(face);
            return false;
        }
    if (!attachSomeAddOn(*pillar, FaceMinusX)) {
        error = "no add-on attaches to the -x face";
        return false;
    }
    return true;
}

using Site = std::pair<int32_t, int32_t>; // a column x, z

// Takes null for an empty cell, which is no tree, so callers can pass on what getBlockAt returns.
bool isTreeBlock(const Block* block)
{
    return block && block->getTypeId() >= kFirstTreeType && block->getTypeId() <= kLastTreeType;
}

// The grid's columns in order, those near a tree left out (cutting a tree
// would change what the saved world can say about its structure) and those
// of the barracks.
std::vector<Site> fortressSites(const Terrain& terrain)
{
    std::vector<Site> sites;
    // The limits keep x - 1 to x + 2 and z - 1 to z + 1 inside the world. In one 80 cells wide, x
    // runs from 3 to 75: 78 + 2 is no longer below 80.
    for (int32_t z = kGridStart; z + 2 < terrain.getSizeZ(); z += kGridStep)
        for (int32_t x = kGridStart; x + 2 < terrain.getSizeX(); x += kGridStep) {
            // Compares the cells a site may touch with the barracks' area and a margin around it.
            // With the corner at 22, 38 this drops the sites with x of 21, 24 or 27 and z of 36,
            // 39 or 42; x = 18 stays, since 18 + 2 is below 21.
            if (x + 2 >= kBarracksX - 1 && x - 1 <= kBarracksX + 4 && z + 1 >= kBarracksZ - 1 && z - 1 <= kBarracksZ + 4)
                continue;
            bool nearTree = false;
            // Reaches one cell further to +x than to -x, because the arm of the add-on pillar
            // leans that way. The flag in each condition ends all three loops at the first tree
            // block.
            for (int32_t dx = -1; dx <= 2 && !nearTree; ++dx)
                for (int32_t dz = -1; dz <= 1 && !nearTree; ++dz)
                    for (int32_t y = 0; y < terrain.getSizeY() && !nearTree; ++y)
                        nearTree = isTreeBlock(terrain.getBlockAt(x + dx, y, z + dz));
            if (!nearTree)
                sites.emplace_back(x, z);
        }
    return sites;
}

// On a pillar of building blocks, above the plants of the ground.
Block* placeOnPillar(Terrain& terrain, int32_t typeId, int32_t x, int32_t z, int32_t height)
{
    // With the ground top at 10 and a height of 4, the building blocks fill 10 to 13 and the block
    // itself goes to 14. Null means that either a pillar block or the block on top was refused.
    const int32_t y = clearedGround(terrain, x, z);
    for (int32_t i = 0; i < height; ++i)
        if (!placeOwned(terrain, kBuildingBlock, x, y + i, z))
            return nullptr;
    return placeOwned(terrain, typeId, x, y + height, z);
}

bool linkZipLines(Terrain& terrain, const Site& start, const Site& end, std::string& error)
{
    // The pillars are 4 and 3 blocks high, each measured from its own ground. dynamic_cast passes
    // null on, so the one check below catches a refused pillar, a refused zip line and a block of
    // another class.
    auto* from = dynamic_cast<ZipLineBlock*>(placeOnPillar(terrain, kZipLine, start.first, start.second, 4));
    auto* to = dynamic_cast<ZipLineBlock*>(placeOnPillar(terrain, kZipLine, end.first, end.second, 3));
    if (!from || !to || !from->canLinkTo(to->lineId)) {
        error = "the zip-line pair cannot be built and linked from " + std::to_string(start.first) + ", " +
                std::to_string(start.second);
        return false;
    }
    from->linkTo(to->lineId);
    // linkTo's effect is checked on the line itself, so that a link that did not take ends the
    // save with an error instead of reaching the file.
    if (!from->isLinkedWith(to->lineId)) {
        error = "the zip lines did not link";
        return false;
    }
    return true;
}

// Distinct paint and hit points with a fraction on the building blocks, so
// that both reach the file.
void markBuildingBlock(Block& block, int32_t index)
{
    // Index 1 gives 47, 197, 91. The casts wrap modulo 256, so index 31 has 257 - 256 = 1 as its
    // first value; as 7 is odd, that value repeats only after 256 indices.
    block.paintColor[0] = static_cast<uint8_t>(40 + 7 * index);
    block.paintColor[1] = static_cast<uint8_t>(200 - 3 * index);
    block.paintColor[2] = static_cast<uint8_t>(90 + index);
    // A maximum of 100 gives 50.7 and one of 5 gives 2.7, so the block counts as damaged but stays
    // above zero. Blocks with a maximum of 2 or less keep their hit points.
    if (block.maxHp > 2.0f)
        block.hp = std::floor(block.maxHp / 2.0f) + 0.7f;
}

// The game's global state for one save or load. The network is handed out as a plain pointer while
// this object owns it; being declared first, it is destroyed last, after the controls and the
// environment.
struct Session {
    std::unique_ptr<LoopbackGameNetwork> network;
    std::unique_ptr<Environment> environment;
    std::unique_ptr<Controls> controls;

    Session(int32_t mode, int32_t seed)
    {
        // The resources a saved game keeps, as the game's content registers them.
        for (const char* name : {"gold", "wood", "minerals"})
            registerCurrency(name, name, "", "", 0, -1);
        rebuildBuildableObjectTemplates();
        // Seeded before the game starts, so that what the game then draws from the synced
        // generator follows from the seed.
        seedSyncedRandom(seed);
        network = std::make_unique<LoopbackGameNetwork>(1);
        setGameNetwork(network.get());
        setActionController(new CVGameActionController());
        network->startGame();
        startNewGame(mode);
        resetTurnEngine();
        controls = std::make_unique<Controls>();
        environment = std::make_unique<Environment>();
    }
    // Runs on the early returns of runSave and runLoad too, since both keep their Session in an
    // inner block. The loaded game and the world go before the currencies are cleared, and the
    // released objects are flushed last, after the steps that may release some.
    ~Session()
    {
        freeLoadedGame();
        tearDownToolWorld(environment, controls);
        clearCurrencies();
        flushReleasedObjects();
    }
};

// Needs a fresh Session and leaves it in the battle phase with the barracks standing. The terrain
// is handed to the environment at once, so the failure paths here do not delete it.
bool buildSeededWorld(Session& session, const SaveOptions& options, std::string& error)
{
    auto* terrain = new Terrain(kWorldSizeX, kWorldSizeY, kWorldSizeZ);
    session.environment->setTerrain(terrain);
    terrain->generateWorld(options.type, options.seed, savedgame::kCurrentVersion);
    if (!terrain->isBuilt()) {
        error = "the world of type " + std::to_string(options.type) + " could not be built";
        return false;
    }
    setGamePhase(GamePhaseWorldReady);
    setGamePhase(GamePhaseBuild);
    // One height serves the whole barracks. It is taken one column in from the corner, at 23, 39,
    // and not from each column below it.
    const int32_t y = groundTop(*terrain, kBarracksX + 1, kBarracksZ + 1);
    auto* barracks = new Barracks(terrain);
    if (!terrain->placeStructureAt(barracks, kBarracksX, y, kBarracksZ, true)) {
        // The barracks is not yet known to the environment here, so it has to be destroyed by
        // hand, along with the blocks it has.
        barracks->destroyWithBlocks();
        error = "the barracks does not fit";
        return false;
    }
    barracks->stopPulse();
    session.environment->barracks = barracks;
    // The barracks is reached both through the environment and through this global, so the two
    // have to be set together.
    currentBarracks = barracks;
    setGamePhase(GamePhaseBattle);
    return true;
}

// The flush belongs to the check: fwrite may only have filled the buffer, and a full disk would
// show up no earlier than here.
bool writeAll(FILE* out, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

std::string line(const char* key, int64_t value)
{
    return std::string(key) + " " + std::to_string(value) + "\n";
}

// Padded to 16 hex digits, so that digests compare as text. The line takes 24 characters, well
// within the buffer.
std::string digestLine(const Terrain& terrain)
{
    char text[64];
    std::snprintf(text, sizeof text, "digest %016" PRIx64 "\n", worldDigest(terrain));
    return text;
}

} // namespace

// Ascending ids, worked out from the type table on each call, so that the fortress and the count
// in runSave's report start from the same list.
std::vector<int32_t> fortressTypes()
{
    std::vector<int32_t> types;
    for (int32_t type = 1; type <= kMaxBlockTypeId; ++type) {
        // The barracks' own blocks come with it; the door's top with the door.
        if (type == 1 || type == 3 || type == 4 || type == 87 || !blockTypeInfo(type).className)
            continue;
        types.push_back(type);
    }
    return types;
}

// Expects the world that buildSeededWorld leaves. A type that cannot be placed goes into `refused`
// and does not fail the build; too few sites, or a missing teleporter partner, zip-line link or
// add-on, does.
bool buildAllBlocksFortress(Environment& environment, std::vector<int32_t>& refused, std::string& error)
{
    Terrain& terrain = *environment.terrain;
    const std::vector<Site> sites = fortressSites(terrain);
    const std::vector<int32_t> types = fortressTypes();
    // The types, then the second teleporter, the zip-line pair and the add-on pillar.
    if (sites.size() < types.size() + 4) {
        error = "the world has too few open sites for the fortress";
        return false;
    }
    size_t next = 0;
    for (int32_t type : types) {
        // A refused type uses up its site as well, so a type's place depends only on its position
        // in the list: if the third is refused, the fourth still goes to sites[3].
        const auto [x, z] = sites[next++];
        Block* block = hasBlockClass(type) ? placeSupported(terrain, type, x, z) : nullptr;
        if (!block) {
            refused.push_back(type);
            continue;
        }
        // `next` has already moved on, so the index given to the marking is 1 for the first site.
        if (blockTypeInfo(type).kind == 4)
            markBuildingBlock(*block, static_cast<int32_t>(next));
        // Built on the top face of what is below, as a player builds it.
        if (auto* turret = dynamic_cast<TurretBlock*>(block))
            turret->setMountFace(static_cast<int32_t>(FaceTop));
        // The currency names have to be among those the Session registers. Wood is left out, so
        // the crate holds two of the three.
        if (type == kCrate) {
            auto* held = new GameCurrencyAmount();
            held->add("gold", 120);
            held->add("minerals", 7);
            block->setProducedItem(held);
        }
        // `next` already names the following site. The four sites kept beyond the types make
        // sites[next] valid even for the last type.
        if (type == kSpotlight) {
            // Aimed at the ground of the next site.
            const auto [tx, tz] = sites[next];
            // Nothing has been built on that site yet, so groundTop - 1 is the topmost block the
            // world generator left there.
            const CellCoords c = terrain.getBlockCenter(tx, groundTop(terrain, tx, tz) - 1, tz);
            auto* light = static_cast<TargetLightBlock*>(block);
            light->beamPoint = light->litPoint = Vec3{c.x, c.y, c.z};
            light->aimAt(c.x, c.y, c.z);
        }
    }
    // The teleporter's partner pad.
    const auto [px, pz] = sites[next++];
    if (hasBlockClass(kTeleporter) && !placeSupported(terrain, kTeleporter, px, pz)) {
        error = "the second teleporter does not fit";
        return false;
    }
    // The two initialisers run in order, so `from` gets the earlier site and the higher pillar.
    // Both sites are used up even when zip lines have no class, which keeps the add-on pillar in
    // its place.
    const Site from = sites[next++], to = sites[next++];
    if (hasBlockClass(kZipLine) && !linkZipLines(terrain, from, to, error))
        return false;
    const auto [ax, az] = sites[next++];
    return addFaceAddOns(terrain, ax, az, error);
}

// Hashes the cells in a fixed order, so that position counts even for cells that add no
// coordinates. An empty cell adds one zero byte, untouched ground one byte with its type, and any
// other block its whole record.
uint64_t worldDigest(const Terrain& terrain)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int32_t x = 0; x < terrain.getSizeX(); ++x)
        for (int32_t y = 0; y < terrain.getSizeY(); ++y)
            for (int32_t z = 0; z < terrain.getSizeZ(); ++z) {
                const Block* block = terrain.getBlockAt(x, y, z);
                // Cleared anew for each cell, so that bytes writeSaveRecord may leave alone hash
                // the same in every run.
                uint8_t record[savedgame::kBlockRecordSize] = {};
                size_t size = 1;
                // Untouched natural ground counts as its type whether the
                // world holds it as a placeholder or as an exposed block.
                if (block && (block->placeholder || isUntouchedGround(*block))) {
                    record[0] = static_cast<uint8_t>(block->getTypeId());
                } else if (block) {
                    block->writeSaveRecord(record);
                    record[savedgame::kRecordCellOffset] = static_cast<uint8_t>(x);
                    record[savedgame::kRecordCellOffset + 1] = static_cast<uint8_t>(y);
                    record[savedgame::kRecordCellOffset + 2] = static_cast<uint8_t>(z);
                    // Two worlds that differ only in how their structures are numbered get the
                    // same digest.
                    writeRecordInt32(record, savedgame::kRecordStructureIdOffset, 0);
                    // Natural ground and plants take their shade from the free
                    // generator: a look, not game state.
                    if (isNaturalKind(block->getTypeId()))
                        std::memset(&record[savedgame::kRecordPaintOffset], 0, 3);
                    size = sizeof record;
                }
                hash = fnvBytes(hash, record, size);
            }
    return hash;
}

// Both views read the same bytes, so `headers` must point to at least kHeaderSize of them. runSave
// checks that length before it calls.
std::string describeHeaders(const uint8_t* headers)
{
    const savedgame::SavedGameHeader game{headers};
    const savedgame::SavedWorldHeader world{headers};
    std::string text;
    text += line("mode", game.gameMode());
    text += line("difficulty", game.difficulty());
    for (size_t slot = 0; slot < savedgame::kEquipmentSlots; ++slot)
        text += "equipment." + std::to_string(slot) + " " + std::to_string(game.equipmentId(slot)) + "\n";
    text += line("gold", game.gold());
    text += line("wood", game.wood());
    text += line("minerals", game.minerals());
    text += line("battle-time", game.battleTime());
    text += line("kills", game.totalKills());
    text += line("blocks-built", game.blocksBuilt());
    text += line("blocks-lost", game.totalBlocksLost());
    text += line("level", game.currentLevel());
    for (size_t i = 0; i < savedgame::kSquadPlanValues; ++i)
        text += "squad." + std::to_string(i) + " " + std::to_string(game.squadPlan(i)) + "\n";
    // Only entries other than zero are listed, separated by spaces; with none of them the line
    // reads "availability none".
    std::string available;
    for (size_t i = 0; i < savedgame::kAvailabilitySize; ++i)
        if (game.availability(i) != 0)
            available += " " + std::to_string(game.availability(i));
    text += "availability" + (available.empty() ? std::string(" none") : available) + "\n";
    text += line("floating-blocks", world.floatingBlocks());
    text += "size " + std::to_string(world.sizeX()) + "x" + std::to_string(world.sizeY()) + "x" +
            std::to_string(world.sizeZ()) + "\n";
    text += line("hour", world.hour());
    text += line("terrain-type", world.terrainType());
    text += line("seed", world.seed());
    text += line("records", world.recordCount());
    text += line("character-hp", world.characterHp());
    text += line("barracks", world.hasBarracks() ? 1 : 0);
    text += line("barracks-level", world.barracksLevel());
    text += line("barracks-hp", world.barracksHp());
    text += "barracks-cell " + std::to_string(world.barracksCell(0)) + " " + std::to_string(world.barracksCell(1)) +
            " " + std::to_string(world.barracksCell(2)) + "\n";
    text += line("spent-gold", world.spentGold());
    text += line("spent-wood", world.spentWood());
    text += line("spent-minerals", world.spentMinerals());
    return text;
}

// Walks the records one by one, as their length depends on their first byte. False means a version
// below 4 or a record that runs past the end; the counts then cover only the records before that
// point.
bool countRecords(const std::vector<uint8_t>& file, int32_t& blockRecords, int32_t& emptyCellRecords)
{
    blockRecords = emptyCellRecords = 0;
    if (file.size() < savedgame::kHeaderSize || file[0] < 4)
        return false;
    // The version in the first byte sets the length of a block record: version 4 uses the packed
    // one, later versions the full one.
    const size_t blockSize = file[0] == 4 ? savedgame::kPackedBlockRecordSize : savedgame::kBlockRecordSize;
    const int32_t count = readRecordInt32(file.data(), savedgame::kRecordCountOffset);
    size_t at = savedgame::kHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        if (at >= file.size())
            return false;
        // A record that starts with type 0 stands for an empty cell and has a length of its own;
        // taking it for a block would put every later record out of step.
        const bool empty = file[at] == 0;
        at += empty ? savedgame::kEmptyCellRecordSize : blockSize;
        // Ending exactly at the end of the file is fine, as the last record does; only going
        // beyond it is an error.
        if (at > file.size())
            return false;
        ++(empty ? emptyCellRecords : blockRecords);
    }
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    // An empty file counts as read and gives no bytes; judging the length is left to the caller.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot be read";
        return false;
    }
    return true;
}

bool writeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    // The bytes go to a neighbour of the target first and take its name only when complete, so a
    // failed write leaves an earlier file at `path` as it was. In the same directory, rename
    // replaces the target in one step.
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Stops at the first step that fails. fsync comes after fflush because it covers only what has
    // already left the stdio buffer.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0 &&
                         fsync(fileno(file)) == 0;
    // Kept aside because fclose may change errno before the message for a failed write is put
    // together.
    const int writeErrno = errno;
    // fclose stands first in the condition, so the file is closed whether or not the write
    // succeeded.
    if (std::fclose(file) != 0 || !written) {
        std::remove(temporary.c_str());
        error = "cannot write " + path + ": " + std::strerror(written ? errno : writeErrno);
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

int runSave(const SaveOptions& options, FILE* out, FILE* err)
{
    // Resource paths are given a closing slash here: "data" and "data/" both become "data/".
    if (!options.resourceDir.empty())
        setResourceRoot(options.resourceDir.back() == '/' ? options.resourceDir : options.resourceDir + "/");
    std::string error;
    std::string text;
    std::vector<uint8_t> file;
    {
        // The Session ends with this block, before anything is written. What outlives it, the
        // buffer and the report text, is therefore declared outside.
        Session session(kFortressMode, options.seed);
        std::vector<int32_t> refused;
        if (!buildSeededWorld(session, options, error) ||
            !buildAllBlocksFortress(*session.environment, refused, error)) {
            std::fprintf(err, "cindervale-tool: save: %s\n", error.c_str());
            return 1;
        }
        file = buildSavedGameBuffer();
        // Also guards the reads of file[0] and of the headers further down, which need a whole
        // header.
        if (file.size() < savedgame::kHeaderSize) {
            std::fprintf(err, "cindervale-tool: save: the game could not be saved\n");
            return 1;
        }
        int32_t blockRecords = 0, emptyCellRecords = 0;
        if (!countRecords(file, blockRecords, emptyCellRecords)) {
            std::fprintf(err, "cindervale-tool: save: the saved records do not fit the file\n");
            return 1;
        }
        text += "fortress " + options.fortress + "\n";
        // Counts the types that found a place: with 90 types and 2 refused, the line says 88.
        text += line("types", static_cast<int64_t>(fortressTypes().size() - refused.size()));
        for (int32_t type : refused)
            text += line("refused", type);
        text += line("version", file[0]);
        text += describeHeaders(file.data());
        text += line("block-records", blockRecords);
        text += line("empty-cell-records", emptyCellRecords);
        text += line("bytes", static_cast<int64_t>(file.size()));
        text += digestLine(*session.environment->terrain);
    }
    // The file comes before the report, so a report is printed only for a save that is in place.
    // If the report fails, the exit code is 1 but the file stays.
    if (!writeFileReplacing(options.outPath, file, error)) {
        std::fprintf(err, "cindervale-tool: save: %s\n", error.c_str());
        return 1;
    }
    if (!writeAll(out, text)) {
        std::fprintf(err, "cindervale-tool: save: cannot write the report: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int runLoad(const std::string& path, const std::string& resourceDir, FILE* out, FILE* err)
{
    std::vector<uint8_t> file;
    std::string error;
    // The check has to pass before any byte is used, since the version and the mode are read
    // straight from the buffer below.
    if (!readFile(path, file, error) || !checkSavedGameBuffer(file.data(), file.size(), error)) {
        std::fprintf(err, "cindervale-tool: load: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    // The game starts in the saved mode, as the menu starts it before loading.
    const int32_t version = file[0];
    // Versions above 3 hold the mode as four bytes, older ones as a single signed byte. There 0xFF
    // reads as -1, which the range check below turns down.
    const int32_t mode = version > 3 ? readRecordInt32(file.data(), savedgame::kGameModeOffset)
                                     : static_cast<int8_t>(file[savedgame::kGameModeOffset]);
    if (mode < 0 || mode > 4) {
        std::fprintf(err, "cindervale-tool: load: %s: game mode %d is not one of 0-4\n", path.c_str(), mode);
        return 1;
    }
    if (!resourceDir.empty())
        setResourceRoot(resourceDir.back() == '/' ? resourceDir : resourceDir + "/");
    std::string text;
    {
        Session session(mode, 0);
        if (!loadSavedGameBytes(file) || !loadedGameHeaders) {
            std::fprintf(err, "cindervale-tool: load: %s: %s\n", path.c_str(), loadedGameError.c_str());
            return 1;
        }
        text += line("version", version);
        text += describeHeaders(loadedGameHeaders->data());
        int32_t blockRecords = 0, emptyCellRecords = 0;
        // Versions below 4 cannot be counted this way, so their report goes without these two
        // lines and the load carries on.
        if (countRecords(file, blockRecords, emptyCellRecords)) {
            text += line("block-records", blockRecords);
            text += line("empty-cell-records", emptyCellRecords);
        }
        text += line("bytes", static_cast<int64_t>(file.size()));
        // The terrain is checked as well as the result, because the block count and the digest
        // below dereference it.
        if (!session.environment->applyLoadedState() || !session.environment->terrain) {
            std::fprintf(err, "cindervale-tool: load: %s: %s\n", path.c_str(),
                         loadedGameError.empty() ? "the world could not be built" : loadedGameError.c_str());
            return 1;
        }
        text += line("phase", gameState.gamePhase);
        text += line("blocks", session.environment->terrain->countBlocks(-1, -1));
        // Made by the same function as the digest in a save's report, so equal lines mean that the
        // world came back with the same digested state.
        text += digestLine(*session.environment->terrain);
    }
    if (!writeAll(out, text)) {
        std::fprintf(err, "cindervale-tool: load: cannot write the report: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace SaveTool
