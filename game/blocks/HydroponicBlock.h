#pragma once

#include "game/blocks/Block.h"

// The hydroponic bed (type 119): a climbable bed on which farms stand.
class HydroponicBlock : public Block {
public:
    HydroponicBlock(Terrain* terrain, int32_t typeId);
};
