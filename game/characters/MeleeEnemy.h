#pragma once

#include <cstdint>

#include "game/characters/Enemy.h"

class Terrain;

// The melee family (kind 130).
class MeleeEnemy : public Enemy {
public:
    MeleeEnemy(Terrain* terrain, int32_t enemyType = -1);
    bool setState(int16_t newState) override;
};

// Jumps over walls with its pack.
class JumpPackEnemy : public MeleeEnemy {
public:
    JumpPackEnemy(Terrain* terrain, int32_t enemyType = -1);
};

// Untargetable by turrets; climbs straight to the important blocks.
class ShadowEnemy : public MeleeEnemy {
public:
    ShadowEnemy(Terrain* terrain, int32_t enemyType = -1);
};

// Explodes when it dies or reaches the barracks.
class KamikazeeEnemy : public Enemy {
public:
    KamikazeeEnemy(Terrain* terrain, int32_t enemyType = -1);
};

// Draws every turret's fire.
class DecoyEnemy : public Enemy {
public:
    DecoyEnemy(Terrain* terrain, int32_t enemyType = -1);
};
