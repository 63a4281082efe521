#pragma once

#include "game/blocks/Projectile.h"

// Rises straight up to its apex, is moved over its target and falls onto it.
class VerticalProjectile : public WeaponProjectile {
public:
    VerticalProjectile(Terrain* terrain, GameWeapon* firingWeapon, int32_t team);

    void setLaunchPoint(int32_t launcher, float px, float py, float pz) override;
    void setTargetPoint(float tx, float ty, float tz) override;
    void updateTurn() override;

    float apexHeight = 4000.0f;
};
