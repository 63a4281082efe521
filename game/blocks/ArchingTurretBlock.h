#pragma once

#include <cstdint>

#include "game/blocks/TurretBlock.h"

// Mortar, M.I.R.V. and nerve gas: stands on a floor only and lobs its
// projectiles on a ballistic arc, with no line-of-sight test, at turrets'
// area targets of every team.
class ArchingTurretBlock : public TurretBlock {
public:
    ArchingTurretBlock(Terrain* terrain, int32_t typeId);

    void init() override;
    // Always mounted on the floor, whatever face it was placed against.
    using TurretBlock::setMountFace;
    void setMountFace(int32_t face) override;
    // The launch speed grows with the horizontal distance, with one
    // synchronised draw for its spread; a target far below gets less.
    WeaponProjectile* fireProjectile(float x, float y, float z) override;
};
