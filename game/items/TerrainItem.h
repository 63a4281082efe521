#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/world/TerrainModel.h"

class Terrain;
class TerrainCharacter;

// An item lying in the block world. The terrain keeps it on its item list,
// runs its per-turn update and offers it to the characters that walk into its
// pickup radius. It leaves the terrain's list when it is deleted.
class TerrainItem : public TerrainModel {
public:
    // Takes an object id only with a terrain, like a block.
    TerrainItem(Terrain* terrain, const std::string& modelName);
    ~TerrainItem() override;

    TerrainItem(const TerrainItem&) = delete;
    TerrainItem& operator=(const TerrainItem&) = delete;

    // Collectable and still in the game (not released).
    virtual bool canBeCollectedBy(TerrainCharacter* character);
    // The pickup: it is no longer collectable, leaves the world and is released.
    virtual void collect(TerrainCharacter* character);

    int32_t objectId;
    float radius = 20.0f;
    bool collectable = true;
    float heldObjectId = -1.0f; // the catalogue id of what it holds; -1 none
    std::vector<int32_t> candidateIds;
};
