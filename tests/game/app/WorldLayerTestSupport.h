#pragma once

#include "game/blocks/BlockFactory.h"
#include "game/characters/EnemyPlayer.h"
#include "game/world/GameSession.h"
#include "velmar/engine/core/Object.h"

// After a test's world layer is deleted: its terrain, the blocks the terrain
// queued for deletion, what they released, and the session's enemy player.
inline void releaseGameWorld()
{
    flushReleasedObjects();
    deleteQueuedBlocks();
    flushReleasedObjects();
    if (opponent) {
        opponent->release(1);
        opponent = nullptr;
    }
    flushReleasedObjects();
}
