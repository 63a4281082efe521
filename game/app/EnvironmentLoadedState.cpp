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

bool Environment::applyLoadedState()
{
    if (!loadedGameBuffer || !loadedGameHeaders)
        return false;
    const std::array<uint8_t, savedgame::kHeaderSize> headers = *loadedGameHeaders;
    const savedgame::SavedGameHeader game{headers.data()};
    const savedgame::SavedWorldHeader world{headers.data()};

    int32_t sizeX = 0, sizeY = 0, sizeZ = 0;
    getSavedWorldSize(world, sizeX, sizeY, sizeZ);
    barracks = nullptr;
    auto* world3d = new Terrain(sizeX, sizeY, sizeZ);
    world3d->floatingBlocks = floatingBlocks;
    setTerrain(world3d);
    std::string error;
    if (!world3d->loadGame(*loadedGameBuffer, &error)) {
        // A world that can't be built is replaced by a random one.
        loadedGameError = error;
        savedGamePending = false;
        freeLoadedGame();
        world3d->handleLoadError();
        return false;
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
        auto* restored = new Barracks(world3d);
        const int32_t x = world.barracksCell(0) - kAnchorOffset;
        const int32_t y = world.barracksCell(1);
        const int32_t z = world.barracksCell(2) - kAnchorOffset;
        if (world3d->placeStructureAt(restored, x, y, z, true)) {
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
            // The structure never owns its unplaced blocks.
            restored->destroyWithBlocks();
            logError(__FILE__, __func__, __LINE__, "the saved barracks does not fit at cell %d, %d, %d",
                     world.barracksCell(0), world.barracksCell(1), world.barracksCell(2));
        }
    }

    for (size_t slot = 0; slot < savedgame::kEquipmentSlots; ++slot)
        loadedEquipmentIds[slot] = game.equipmentId(slot);

    setGamePhase(GamePhaseWorldReady);
    setGamePhase(barracksRestored || !gameState.barracksGame ? GamePhaseBattle : GamePhaseBuild);
    return true;
}
