#pragma once

#include <cstdint>
#include <string>

#include "game/characters/Enemy.h"

class GameWeapon;
class LightningEffect;
class Model;
class Terrain;

// The ranged family (kind 131): a line-of-sight weapon aimed within 35
// degrees of pitch, fired from the muzzle of its gun model when it has one.
class ShooterEnemy : public Enemy {
public:
    static constexpr int32_t kFirstId = 5617;
    static constexpr int32_t kLastId = 5621;

    ShooterEnemy(Terrain* terrain, int32_t enemyType = -1);
    ~ShooterEnemy() override;

    bool setState(int16_t newState) override;
    void updateTurn() override;
    // From the firing weapon's muzzle (the own weapon when none is given).
    Vec3 updateAimPoint(GameWeapon* firing, float aimX, float aimY, float aimZ) override;
    // The first muzzle point found: on weaponModel when the character's own
    // weapon fires, else on the add-on model, else on the body.
    Vec3 updateLaunchPoint(GameWeapon* firing);

    // The point in terrain space, or false when the model has none of the names.
    // Launch points feed the line of sight and projectiles, so they are read
    // from turn state only: the model's rest frame (animations run on the
    // frame clock) and the character's position, turn and scale.
    bool findLaunchPoint(Model* model, const char* const* names, int32_t count, Vec3& point);
    // A point of the character's own space in terrain space.
    Vec3 toWorld(const Vec3& p) const;
};

// Heals its neighbours through its buff and, once a minute while another
// enemy shares the buff, stimpacks every team mate within reach.
class DoctorEnemy : public ShooterEnemy {
public:
    static constexpr int32_t kId = 5629;

    DoctorEnemy(Terrain* terrain, int32_t enemyType = -1);
    ~DoctorEnemy() override;

    void updateTurn() override;

    int32_t stimCounter = 0;  // turns since the last stimpack
    float stimRange = 400.0f;
    float stimInterval = 60.0f;  // seconds

private:
    void stimpack(TerrainCharacter* character);
};

// Shields its neighbours through its buff and crackles with lightning.
class TechEnemy : public ShooterEnemy {
public:
    static constexpr int32_t kId = 5630;

    TechEnemy(Terrain* terrain, int32_t enemyType = -1);
    ~TechEnemy() override;

    void updateTurn() override;

    LightningEffect* lightning = nullptr;  // a child for life; nulled if it goes

private:
    // Looks only: the free generator.
    void zap();
};
