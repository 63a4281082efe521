#pragma once

#include "game/blocks/Block.h"

// Natural ground, water and ice (types 2 and 5-16).
class TerrainBlock : public Block {
public:
    TerrainBlock(Terrain* terrain, int32_t typeId);
};
