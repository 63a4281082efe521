#pragma once

#include <cstdint>

#include "game/blocks/TurretBlock.h"

// The flamer: its weapon lands no hit of its own; the damage comes from a
// cone of flame straight out of the barrel that narrows with distance.
class FlameThrowerTurretBlock : public TurretBlock {
public:
    FlameThrowerTurretBlock(Terrain* terrain, int32_t typeId);

    void attackPoint(float x, float y, float z) override;
};
