// The world layer's half of loading a saved game.
#include <algorithm>
#include <string>

#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/GameSession.h"
#include "game/world/LoadGame.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"
#include "velmar/engine/core/ErrorLog.h"

namespace {

constexpr int32_t kHoursPerDay = 24;

// The barracks' anchor is the centre of its ground layer, one cell in from
// the structure's corner on x and z.
constexpr int32_t kAnchorOffset = 1;

} // namespace

int32_t Environment::loadSavedWorld()
{
    if (!loadedGameBuffer || !loadedGameHeaders)
        return -1;
    const std::array<uint8_t, savedgame::kHeaderSize> headers = *loadedGameHeaders;
    const savedgame::SavedGameHeader game{headers.data()};
    const savedgame::SavedWorldHeader world{headers.data()};

    int32_t sizeX = 0, sizeY = 0, sizeZ = 0;
    getSavedWorldSize(world, sizeX, sizeY, sizeZ);
    if (!boundWorldSize(sizeX, sizeY, sizeZ))
        logError(__FILE__, __func__, __LINE__, "the saved world size is cut to %d x %d x %d", sizeX, sizeY, sizeZ);
    // The build made the terrain with the saved size; a layer that was not
    // built (the tools) makes it here.
    Terrain* world3d = terrain;
    if (!world3d || world3d->isBuilt() || world3d->getSizeX() != sizeX || world3d->getSizeY() != sizeY ||
        world3d->getSizeZ() != sizeZ) {
        if (barracks && barracks->terrain == world3d)
            dropUnplacedBarracks();
        world3d = new Terrain(sizeX, sizeY, sizeZ);
        world3d->floatingBlocks = floatingBlocks;
        setTerrain(world3d);
    }
    std::string error;
    if (!world3d->loadGame(*loadedGameBuffer, &error)) {
        // A world that can't be built is replaced by a random one.
        loadedGameError = error;
        savedGamePending = false;
        freeLoadedGame();
        world3d->handleLoadError();
        return -1;
    }
    buildGoalClaimGrid(world3d);

    if (world.hour() < kHoursPerDay)
        currentHour = static_cast<float>(world.hour());
    else
        logError(__FILE__, __func__, __LINE__, "saved hour %d ignored", world.hour());

    if (restoreCharacterHealth && localCharacter) {
        const float saved = static_cast<float>(std::max(world.characterHp(), 1));
        localCharacter->hp = localCharacter->maxHp >= 1.0f ? std::min(saved, localCharacter->maxHp) : saved;
    }

    bool barracksRestored = false;
    if (world.hasBarracks()) {
        // The build's barracks when it made one, else a new one.
        auto* restored = barracks ? barracks : new Barracks(world3d);
        barracks = nullptr;
        const int32_t x = world.barracksCell(0) - kAnchorOffset;
        const int32_t y = world.barracksCell(1);
        const int32_t z = world.barracksCell(2) - kAnchorOffset;
        // A cell from a file: the whole structure must stand inside the world.
        const auto fits = [](int32_t at, float size, int32_t cells) {
            return at >= 0 && at + static_cast<int32_t>(size) <= cells;
        };
        const bool inside = fits(x, restored->sizeX, world3d->getSizeX()) &&
                            fits(y, restored->sizeY, world3d->getSizeY()) &&
                            fits(z, restored->sizeZ, world3d->getSizeZ());
        if (inside && world3d->placeStructureAt(restored, x, y, z, true)) {
            restored->stopPulse();
            barracks = restored;
            currentBarracks = restored;
            barracksRestored = true;
            if (restoreBarracks) {
                restored->setLevel(std::clamp<int32_t>(world.barracksLevel(), 1, Barracks::kMaxLevel), false);
                const float saved = static_cast<float>(world.barracksHp());
                restored->hp = std::clamp(saved, 1.0f, std::max(restored->maxHp, 1.0f));
            }
        } else {
            logError(__FILE__, __func__, __LINE__, "the saved barracks does not fit at cell %d, %d, %d",
                     world.barracksCell(0), world.barracksCell(1), world.barracksCell(2));
            if (gameState.barracksGame && dayNightRuns) {
                // Placed again by the player in the barracks phase.
                barracks = restored;
                currentBarracks = restored;
            } else {
                // The structure never owns its unplaced blocks.
                restored->destroyWithBlocks();
            }
        }
    }

    for (size_t slot = 0; slot < savedgame::kEquipmentSlots; ++slot)
        loadedEquipmentIds[slot] = game.equipmentId(slot);

    return barracksRestored || !gameState.barracksGame ? GamePhaseBattle : GamePhaseBuild;
}
