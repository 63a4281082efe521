#pragma once

#include <cstdint>

#include "game/blocks/TurretBlock.h"

// The freeze gun: each attack also stuns and damages every enemy around the
// attack point, each after its own chance draw.
class FreezeTurretBlock : public TurretBlock {
public:
    FreezeTurretBlock(Terrain* terrain, int32_t typeId);

    void attackPoint(float x, float y, float z) override;
};
