#pragma once

#include <cstdint>

#include "game/blocks/TurretBlock.h"

class LightningEffect;

// The electro orb: one attack strikes every valid enemy within range and
// sight, each once, and then waits a single cool-down.
class ZapperTurretBlock : public TurretBlock {
public:
    ZapperTurretBlock(Terrain* terrain, int32_t typeId);

    void startAttack() override;
    // Only draws the bolt (free generator): no sound, no stored point.
    void attackPoint(float x, float y, float z) override;

    // The bolt of the attack in progress; the terrain's display tree owns it.
    LightningEffect* attackLightning = nullptr;
};
