#pragma once

#include <cstdint>

#include "game/characters/Enemy.h"
#include "velmar/engine/math/Vec3.h"

class GameWeapon;
class Terrain;

// The melee family (kind 130): runs at a goal it can reach, swings at the
// block it holds as target, and the elite takes frontal blows on its shield.
class MeleeEnemy : public Enemy {
public:
    MeleeEnemy(Terrain* terrain, int32_t enemyType = -1);
    bool setState(int16_t newState) override;
    void updateTurn() override;
    void takeDamageFrom(GameWeapon* attacker, float damage, float dx, float dy, float dz) override;
    void setIdleState() override;
};

// Jumps over walls with its pack toward the cell it is sent to, and shakes
// the ground where it lands. The character's `jumping` flag marks a jump of
// the pack under way.
class JumpPackEnemy : public MeleeEnemy {
public:
    JumpPackEnemy(Terrain* terrain, int32_t enemyType = -1);
    void updateTurn() override;
    void onKilled() override;
    void onLand() override;
    void onNewPathStep() override;

    // The ground shock of a landing, once per jump.
    virtual void landingImpact();
    // A forced jump ignores the cool-down, but during it only hops.
    virtual void startJump(bool forced);

    bool rising = false;
    bool impactDone = false;
    float jumpCooldown = 0.0f;
    float jumpDirX = 0.0f;
    float jumpDirZ = 0.0f;
    float jumpSpeed = 0.0f;
    Vec3 flamePoint;
    float jumpInterval = 5.0f;

private:
    void emitFlame(float size, float step, float alpha);
    void showJetPuff();
};

// Cloaked from the start, so turrets and NPCs pass it over; it ignores
// building blocks while it looks for a block to attack.
class ShadowEnemy : public MeleeEnemy {
public:
    ShadowEnemy(Terrain* terrain, int32_t enemyType = -1);
};

// A walking bomb: explodes when it dies, when it stops, when it comes within
// three cells of the cell it is sent to, and when its fuse runs out.
class KamikazeeEnemy : public Enemy {
public:
    KamikazeeEnemy(Terrain* terrain, int32_t enemyType = -1);
    void updateTurn() override;
    void kill() override;
    void applyAreaEffect() override;
    void onKilled() override;
    void setIdleState() override;

    float fuse = 60.0f;
};

// Draws every turret's fire, shields itself and never attacks.
class DecoyEnemy : public Enemy {
public:
    DecoyEnemy(Terrain* terrain, int32_t enemyType = -1);
    void takeDamageFrom(GameWeapon* attacker, float damage, float dx, float dy, float dz) override;
    void showHitEffect() override;
    void setIdleState() override;
    void attack(GameWeapon* weapon) override;
};
