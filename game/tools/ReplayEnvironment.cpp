/*
 * Runs the world operations of a replay script and places the players' characters at their starts.
 * handlePlayerAction sends tap-world actions to runWorldOperation and leaves the others to
 * Environment. An operation that is carried out writes to the sync log, raises its counter and
 * goes into the sync checksum; one that is turned down raises the refused counter alone. Start
 * positions and operations avoid depending on which player is local, so that peers come to the
 * same world.
 */
#include "game/tools/ReplayEnvironment.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/tools/ReplayActions.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/math/Random.h"

namespace {

// A parameter from the wire becomes an integer only when it is a whole number in range.
bool wholeNumber(float value, int32_t min, int32_t max, int32_t& out)
{
    // The range is tested before the cast because converting a float outside the integer's range
    // is undefined. 2.5 is refused rather than rounded.
    if (!std::isfinite(value) || value < static_cast<float>(min) || value > static_cast<float>(max) ||
        std::floor(value) != value)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

constexpr int32_t kWaterType = 5;

} // namespace

int32_t ReplayEnvironment::operationChecksum(int32_t operation, int32_t x, int32_t y, int32_t z)
{
    // Packs one byte each: operation 1 at cell 3, 4, 5 gives 0x01030405. Only the low byte of a
    // coordinate counts, so 256 packs like 0.
    const uint32_t value = (static_cast<uint32_t>(operation) << 24) + (static_cast<uint32_t>(x & 255) << 16) +
                           (static_cast<uint32_t>(y & 255) << 8) + static_cast<uint32_t>(z & 255);
    return static_cast<int32_t>(value);
}

void ReplayEnvironment::addPlayerCharacters(int32_t localPlayer)
{
    if (!terrain)
        return;
    // The list starts with the local player, which differs between peers.
    std::vector<PlayerRecord> players(playersList.begin(), playersList.end());
    // Sorting a copy by player number gives one order everywhere and leaves playersList alone. The
    // order decides both the column and whose random position is drawn first.
    std::stable_sort(players.begin(), players.end(),
                     [](const PlayerRecord& a, const PlayerRecord& b) { return a.playerNumber < b.playerNumber; });
    // Beside the barracks' footprint, one column apart, on its middle row.
    int32_t nearX = terrain->getSizeX() / 2, nearZ = terrain->getSizeZ() / 2;
    // Without barracks the row of characters starts at the middle of the terrain.
    if (barracks) {
        const Vec3 corner = barracks->getCell();
        nearX = static_cast<int32_t>(corner.x) + 4;
        nearZ = static_cast<int32_t>(corner.z) + 1;
    }
    int32_t index = 0;
    for (const PlayerRecord& record : players) {
        auto* character = new TerrainPlayerCharacter(terrain, record.playerNumber);
        character->playerNumber = record.playerNumber;
        character->team = record.team;
        character->isLocal = record.playerNumber == localPlayer;
        character->maxHp = character->hp = kPlayerHitPoints * gameState.characterHealthFactor;
        character->setupDefaultEquipment();
        // Steps of two leave a free column between neighbours: from column 20 the players stand at
        // 20, 22, 24.
        int32_t x = nearX + 2 * index, z = nearZ;
        if (randomStartPositions) {
            x = syncedRandomInt(kStartInset, terrain->getSizeX() - 1 - kStartInset);
            z = syncedRandomInt(kStartInset, terrain->getSizeZ() - 1 - kStartInset);
        }
        // The search for a place starts from the top layer of the column.
        terrain->placeCharacterAt(character, x, terrain->getSizeY() - 1, z);
        writeSyncLog("player %d character %d starts at %d, %d", record.playerNumber, character->objectId, x, z);
        addPlayerCharacter(character);
        ++index;
    }
}

void ReplayEnvironment::handlePlayerAction(const TurnActionRecord& action)
{
    if (action.actionType != ActionTapWorld) {
        Environment::handlePlayerAction(action);
        return;
    }
    if (!runWorldOperation(action))
        ++refused;
}

bool ReplayEnvironment::runWorldOperation(const TurnActionRecord& action)
{
    // The terrain is tested first because the limits for the cell come from it. The operation must
    // lie between ReplayPlace and ReplaySpawn, that is 1 to 5.
    int32_t operation = 0, x = 0, y = 0, z = 0;
    if (!terrain || !wholeNumber(action.params[0], ReplayPlace, ReplaySpawn, operation) ||
        !wholeNumber(action.params[1], 0, terrain->getSizeX() - 1, x) ||
        !wholeNumber(action.params[2], 0, terrain->getSizeY() - 1, y) ||
        !wholeNumber(action.params[3], 0, terrain->getSizeZ() - 1, z))
        return false;
    const int32_t player = action.playerNumber;
    switch (operation) {
    case ReplayPlace: {
        // The type is the fifth parameter, after the operation and the cell. An occupied cell is
        // refused before any block is created, so placing does not replace a block.
        int32_t type = 0;
        // The player's blocks are of its team (1) and owned by it.
        if (!wholeNumber(action.params[4], 1, 122, type) || terrain->getBlockAt(x, y, z) ||
            !terrain->createBlockAt(type, x, y, z, 1, action.playerNumber))
            return false;
        writeSyncLog("%d add block (%d)", player, static_cast<int32_t>(action.actionType));
        ++placed;
        break;
    }
    case ReplayRemove:
        if (!terrain->getBlockAt(x, y, z))
            return false;
        terrain->removeBlockAt(x, y, z);
        writeSyncLog("%d remove block (%d)", player, static_cast<int32_t>(action.actionType));
        ++removed;
        break;
    case ReplayExplode: {
        int32_t radius = 0;
        if (!wholeNumber(action.params[4], 1, 1000, radius))
            return false;
        explode(action, x, y, z, radius);
        break;
    }
    // Water also needs an empty cell. Unlike a placed block it gets team 0 and owner 255, not
    // those of the player.
    case ReplayWater:
        if (terrain->getBlockAt(x, y, z) || !terrain->createBlockAt(kWaterType, x, y, z, 0, 255))
            return false;
        writeSyncLog("%d release water at %d, %d, %d", player, x, y, z);
        ++waterReleased;
        break;
    // There is no test for a block in the cell here; once the cell lies within the terrain a spawn
    // is not refused.
    case ReplaySpawn: {
        auto* character = new TerrainCharacter(terrain);
        character->team = kSpawnTeam;
        character->maxHp = character->hp = kSpawnHitPoints;
        terrain->placeCharacterAt(character, x, y, z);
        writeSyncLog("%d spawn character %d at %d, %d, %d", player, character->objectId, x, y, z);
        ++spawned;
        break;
    }
    default:
        return false;
    }
    // Reached by break alone: the refusals above return first and leave the checksum unchanged. It
    // covers the operation and the cell, not the block type or the radius.
    addSyncChecksum(operationChecksum(operation, x, y, z));
    return true;
}

// Needs a terrain and a checked cell and radius, which runWorldOperation has made sure of.
void ReplayEnvironment::explode(const TurnActionRecord& action, int32_t x, int32_t y, int32_t z, int32_t radius)
{
    writeSyncLog("%d explode at %d, %d, %d radius %d", static_cast<int32_t>(action.playerNumber), x, y, z, radius);
    // What every character had before, to count those the blast reached.
    std::vector<std::pair<TerrainCharacter*, float>> before;
    for (TerrainCharacter* character : terrain->characters)
        if (!character->dead)
            before.emplace_back(character, character->hp);
    // Half a block is added on each axis to reach the cell's centre: x 3 lies at 3.5 block sizes.
    const float half = Terrain::kBlockSize * 0.5f;
    const Vec3 center(static_cast<float>(x) * Terrain::kBlockSize + half,
                      static_cast<float>(y) * Terrain::kBlockSize + half,
                      static_cast<float>(z) * Terrain::kBlockSize + half);
    // Spares no team and reaches natural ground too.
    terrain->damageBlocksInRadius(-1, 1, nullptr, center, static_cast<float>(radius), kExplosionPush,
                                  kExplosionDamage);
    // Compares each character that was alive with its earlier hit points. One that lost any counts
    // once, however much it lost; one in range but unharmed does not count.
    for (const auto& [character, hp] : before)
        if (character->hp < hp)
            ++explosionHits;
    ++explosions;
}
