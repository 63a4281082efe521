// The world layer's handler of the actions a player owns as a whole, and the
// barracks placement of the build phase. Everything here runs inside a turn,
// identically on every device.

#include <algorithm>
#include <cmath>

#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/characters/Bot.h"
#include "game/characters/PlayerCommandSupport.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/math/Random.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr int32_t kFoundationType = 2;
constexpr int32_t kHighlightAllowed = 3;
constexpr int32_t kHighlightRefused = 2;
// A level a player may announce: what a character can reach.
constexpr int32_t kMostCharacterLevel = 1000;

using playercommands::truncatedParam;

struct Footprint {
    int32_t width, height, depth;
};

Footprint footprintOf(const Barracks& barracks)
{
    return {std::max(1, static_cast<int32_t>(barracks.sizeX)), std::max(1, static_cast<int32_t>(barracks.sizeY)),
            std::max(1, static_cast<int32_t>(barracks.sizeZ))};
}

// The highest natural column over the footprint at (x, z).
int32_t highestColumn(Terrain& terrain, int32_t x, int32_t z, const Footprint& f)
{
    int32_t highest = 0;
    for (int32_t dx = 0; dx < f.width; ++dx)
        for (int32_t dz = 0; dz < f.depth; ++dz)
            highest = std::max(highest, terrain.getTerrainColumnHeight(x + dx, z + dz));
    return highest;
}

// Keeps a corner so that the whole footprint stays at least one cell inside
// the world (a world too small for that gets cell 1).
int32_t keepInside(int32_t value, int32_t size, int32_t extent)
{
    return std::max(1, std::min(value, size - extent - 1));
}

int32_t localTeam()
{
    if (const PlayerRecord* record = getPlayerRecord(getNetworkLocalPlayerNumber()))
        return record->team;
    return gameState.localTeam;
}

} // namespace

bool Environment::hasPreviewCell() const
{
    return highlightedCell[0] >= 0 && highlightedCell[1] >= 0 && highlightedCell[2] >= 0;
}

void Environment::handlePlayerAction(const TurnActionRecord& action)
{
    switch (action.actionType) {
    case ActionTapWorld:
        previewBarracks(action);
        break;
    case ActionHudButton:
        confirmBarracks(action);
        break;
    case ActionChosenBot:
        applyPlayerChoices(action);
        break;
    case ActionPing:
        showPing(action);
        break;
    case ActionPlayerLeft:
        markPlayerGone(action);
        break;
    default:
        break;
    }
}

void Environment::previewBarracks(const TurnActionRecord& action)
{
    if (gameState.gamePhase != GamePhaseBuild || !barracks || !terrain)
        return;
    clearPlayerValue("barracks");
    const Footprint f = footprintOf(*barracks);
    const int32_t x = keepInside(action.targetCell[0] - f.width / 2, terrain->getSizeX(), f.width);
    const int32_t z = keepInside(action.targetCell[2] - f.depth / 2, terrain->getSizeZ(), f.depth);
    const int32_t ground = highestColumn(*terrain, x, z, f);
    const int32_t y = std::max(1 + ground, 1 + static_cast<int32_t>(action.targetCell[1]));
    highlightedCell = {x, y, z};
    const bool allowed = terrain->canPlaceStructureAt(barracks, x, y, z, true);
    terrain->highlightCell(-1, allowed ? kHighlightAllowed : kHighlightRefused, false, static_cast<float>(f.width),
                           static_cast<float>(y + f.height - ground), static_cast<float>(f.depth),
                           static_cast<float>(x), static_cast<float>(ground), static_cast<float>(z), 0.0f);
}

void Environment::confirmBarracks(const TurnActionRecord& action)
{
    if (gameState.gamePhase != GamePhaseBuild || !barracks || !terrain)
        return;
    if (!hasPreviewCell() ||
        !terrain->canPlaceStructureAt(barracks, highlightedCell[0], highlightedCell[1], highlightedCell[2], true)) {
        showMessage("You can't place your barracks there.", -1, 2.0f);
        return;
    }
    setPlayerValue(action.playerNumber, "barracks", 1);
    if (isMultiplayerGame() && !allPlayersHaveValue("barracks"))
        return;
    settleBarracks(false);
}

void Environment::settleBarracks(bool random)
{
    if (gameState.gamePhase != GamePhaseBuild || !barracks || !terrain)
        return;
    const Footprint f = footprintOf(*barracks);
    if (!hasPreviewCell() && random) {
        // The draws stay as they are; a world too small for the range keeps
        // the footprint inside all the same.
        const int32_t drawnX = syncedRandomInt(6, terrain->getSizeX() - 6);
        const int32_t drawnZ = syncedRandomInt(6, terrain->getSizeZ() - 6);
        const int32_t x = keepInside(drawnX, terrain->getSizeX(), f.width);
        const int32_t z = keepInside(drawnZ, terrain->getSizeZ(), f.depth);
        int32_t top = -1;
        if (Block* below = terrain->findBlockBelow(x, terrain->getSizeY() - 1, z))
            top = below->cellY;
        highlightedCell = {x, 1 + std::max(top, highestColumn(*terrain, x, z, f)), z};
    } else if (!hasPreviewCell() ||
               !terrain->canPlaceStructureAt(barracks, highlightedCell[0], highlightedCell[1], highlightedCell[2],
                                             true)) {
        return;
    }
    const int32_t x = highlightedCell[0], y = highlightedCell[1], z = highlightedCell[2];
    writeSyncLog("settle barracks at %d %d %d", x, y, z);
    for (int32_t dx = 0; dx < f.width; ++dx)
        for (int32_t dz = 0; dz < f.depth; ++dz)
            for (int32_t cy = 0; cy < y; ++cy)
                terrain->replaceBlockAt(kFoundationType, x + dx, cy, z + dz);
    terrain->placeStructureAt(barracks, x, y, z, true);
    barracks->stopPulse();
    setGamePhase(GamePhaseBattle);
    highlightedCell = {-1, -1, -1};
    clearSelection();
}

void Environment::applyPlayerChoices(const TurnActionRecord& action)
{
    // Each player announces its own level and bot; one naming another player
    // is refused, as are values no character or bot can have.
    const int32_t player = truncatedParam(action.params[0]);
    const int32_t level = truncatedParam(action.params[1]);
    const int32_t botType = truncatedParam(action.params[2]);
    if (player != action.playerNumber) {
        writeSyncLog("GameAction Error - player %d may not choose for player %d - action %d", action.playerNumber,
                     player, action.actionType);
        return;
    }
    if (level < 1 || level > kMostCharacterLevel || botType > Bot::kLastType) {
        writeSyncLog("GameAction Error - player %d asks for level %d and bot %d", action.playerNumber, level, botType);
        return;
    }
    levelOverrides[player] = level;
    botOverrides[player] = botType;
    refreshCharacters();
}

void Environment::showPing(const TurnActionRecord& action)
{
    if (!terrain)
        return;
    const int32_t team = truncatedParam(action.params[0]);
    if (team != 0 && team != localTeam())
        return;
    const int32_t x = action.targetCell[0], y = action.targetCell[1], z = action.targetCell[2];
    if (x >= terrain->getSizeX() || y >= terrain->getSizeY() || z >= terrain->getSizeZ())
        return;
    const int32_t kind = action.targetKind;
    const int32_t face = kind >= ActionObjectFaceTop && kind <= ActionObjectFaceLast ? kind - ActionObjectFaceTop : -1;
    terrain->pingLocation(x, y, z, face);
}

void Environment::markPlayerGone(const TurnActionRecord& action)
{
    // Only the turn engine makes this record (a peer's is refused on
    // arrival): the character leaves the game, then the world.
    auto* character = dynamic_cast<TerrainPlayerCharacter*>(getPlayerCharacter(action.ownerId));
    if (character && !character->isReleased())
        character->setPlayState(TerrainPlayerCharacter::kGone);
    removePlayerCharacter(action.ownerId);
}
