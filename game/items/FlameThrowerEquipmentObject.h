#pragma once

#include <cstdint>

#include "game/items/CharacterEquipmentObject.h"
#include "velmar/engine/math/Vec3.h"

// The Flame Thrower: a continuous flame drawn along a smoothed aim.
class FlameThrowerEquipmentObject : public CharacterEquipmentObject {
public:
    explicit FlameThrowerEquipmentObject(int32_t catalogueId);

    // Refreshes the flame whenever the weapon can fire or only cools down, then the common attack.
    bool attack() override;
    // The flame along the smoothed aim; the point is not used.
    void createAttackEffect(TerrainCharacter* target, BlockFace* face, const Vec3& point) override;

    float lastFlameTime = 0;   // application clock at the last flame effect
    float flameBlend = 1.0f;   // how far the drawn direction moves toward the aim per update
    Vec3 flameDirection;
};
