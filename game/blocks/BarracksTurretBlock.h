#pragma once

#include <cstdint>

#include "game/blocks/TurretBlock.h"

// One of the four guns at the ground corners of the barracks: no model of its
// own (the barracks model covers it), never turns, always powered, and shoots
// from a point above its block on the side of the target.
class BarracksTurretBlock : public TurretBlock {
public:
    BarracksTurretBlock(Terrain* terrain, int32_t typeId);

    // Carries the barracks' Upgrade action for the local team until the
    // barracks is at its top level.
    void init() override;
    void updateMuzzlePoint(bool secondBarrel, float x, float y, float z) override;
};
