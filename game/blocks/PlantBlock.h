#pragma once

#include "game/blocks/Block.h"

// Tree trunks and leaves (types 17-23) and the small plants the world is
// scattered with (88, 89, 98-103). The constructor sets everything.
class PlantBlock : public Block {
public:
    PlantBlock(Terrain* terrain, int32_t typeId);
};
