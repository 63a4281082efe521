#pragma once

#include <memory>

#include "game/app/Controls.h"
#include "game/blocks/BlockFactory.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/world/TurnEngine.h"
#include "game/world/GameSession.h"
#include "velmar/engine/core/Object.h"
#include "velmar/services/IGameNetwork.h"

// Ends a tool's headless game: the controller and the world layer go, then
// the objects they released and the blocks the terrain queued as it went.
template <class World>
void tearDownToolWorld(std::unique_ptr<World>& environment, std::unique_ptr<Controls>& controls)
{
    setActionController(nullptr);
    currentBarracks = nullptr;
    environment.reset();
    controls.reset();
    setGameNetwork(nullptr);
    gameScreenShown = false;
    // The terrain queues its blocks for deletion as it goes.
    flushReleasedObjects();
    deleteQueuedBlocks();
    BuildableObjectCatalogue::get().destroyAll();
    flushReleasedObjects();
}
