#pragma once

#include <cstdint>

#include "game/characters/Enemy.h"

class Terrain;

// The ranged family (kind 131): a line-of-sight weapon aimed within 35
// degrees of pitch.
class ShooterEnemy : public Enemy {
public:
    ShooterEnemy(Terrain* terrain, int32_t enemyType = -1);
    bool setState(int16_t newState) override;
};

// Heals its neighbours through its buff and stimpacks them.
class DoctorEnemy : public ShooterEnemy {
public:
    DoctorEnemy(Terrain* terrain, int32_t enemyType = -1);
};

// Shields its neighbours through its buff and zaps with lightning.
class TechEnemy : public ShooterEnemy {
public:
    TechEnemy(Terrain* terrain, int32_t enemyType = -1);
};
