#pragma once

#include "game/blocks/Projectile.h"

// An arching shell that splits into five warheads just past the top of its arc.
class MIRVProjectile : public WeaponProjectile {
public:
    MIRVProjectile(Terrain* terrain, GameWeapon* firingWeapon, int32_t team);

    void createImpactEffect() override;
    void updateTurn() override;
};
