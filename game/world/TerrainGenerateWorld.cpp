// The new-world half of Terrain: running the generator once and turning its
// output into a built world.
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/math/Random.h"

void Terrain::generateWorld(int32_t mapType, int32_t seed, int32_t option)
{
    if (isBuilt())
        return;
    if (seed < 0)
        seed = syncedRandomInt(0, 100000);
    if (option < 0)
        option = 6;
    // Generation runs on the world seed, so every device builds the same
    // world whatever the generator held; the game's own seed is set again
    // afterwards.
    const int32_t gameSeed = getSyncedRandomSeed();
    seedSyncedRandom(seed);
    notBuilt = 1;
    if (mapType < 0)
        mapType = syncedRandomInt(0, 9);
    if (generator == nullptr) {
        generator = new TerrainMap(this, mapType, seed);
        generator->generate(option);
        generator->generationDraws = srands;
    }
    seedSyncedRandom(gameSeed);
    // The loader applies the saved changes and finishes the build.
    if (savedGamePending)
        return;
    notBuilt = 0;
    updateWorldFaces();
    updatePowerGrid();
}

void Terrain::handleLoadError()
{
    if (topLayer != nullptr)
        topLayer->showAlertMessage("There was an error building this area.", -1);
    generateWorld(-1, -1, -1);
}
