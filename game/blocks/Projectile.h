#pragma once

#include <cstdint>
#include <list>

#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/DisplayObject.h"

class Effect;
class GameWeapon;
class Terrain;

// What a projectile flies like; the firing weapon's attackKind.
enum ProjectileKind : int32_t {
    ProjectileInstantHit = 1,
    ProjectileRocket = 2,
    ProjectileMissilePack = 3,
    ProjectileBazooka = 4,
    ProjectileWarhead = 5,
    ProjectileMirvWarhead = 6,
    ProjectileMortar = 7,
    ProjectileMirv = 8,
    ProjectileNuke = 9,
    ProjectilePlasma = 10,
    ProjectileHeavyPlasmaTurret = 11,
    ProjectileWobbly = 12,
    ProjectileFlare = 13,
    ProjectileNerveGas = 14,
    ProjectileHeavyPlasma = 15,
    ProjectileGrenade = 16,
    ProjectileFlame = 17,
    ProjectileDevastator = 18,
    ProjectileGrapplingHook = 19,
};

// Everything that flies through the world and hits later. It carries its own
// copy of the firing weapon, moves at most one block per turn, tests its path
// against characters and blocks and ends in an impact. Its flight is game
// state: every step runs inside a turn, speed changes are tweens on the turn
// clock and every draw comes from the synchronised generator. Bodies, trails
// and impact effects are looks only (frame clock, free generator).
//
// A projectile ends by removing itself from its parent and releasing itself;
// it is deleted when the released objects are flushed, so it is not updated
// again in a later turn.
class WeaponProjectile : public DisplayObject {
public:
    // The weapon is copied (none: a default weapon that deals no damage).
    WeaponProjectile(Terrain* terrain, int32_t kind, GameWeapon* firingWeapon, int32_t team);
    ~WeaponProjectile() override;

    virtual void setLaunchPoint(int32_t launcher, float px, float py, float pz);
    virtual void setTargetPoint(float tx, float ty, float tz);
    virtual void extraHook1() {}
    // The vector is a displacement per 1/30 s: it sets the speed as well.
    virtual void setDirection(float dx, float dy, float dz);
    virtual void jitterDirection();
    virtual void impact(bool directHit);
    virtual void createImpactEffect();
    virtual void updateTurn();

    Vec3 getPositionVector() const { return Vec3{x, y, z}; }
    // Whether the projectile has ended (impact or edge) and waits to be deleted.
    bool hasEnded() const { return ended; }

    Vec3 previousCell;
    bool deflected = false;
    DisplayObject* model = nullptr;  // child
    Terrain* terrain = nullptr;      // not owned
    GameWeapon* weapon = nullptr;    // owned copy
    Effect* trailEffect = nullptr;   // child
    int32_t kind = 0;
    int32_t team = 0;
    float trailSize = 30.0f;
    float speed = 1200.0f;
    float hitRadius = 10.0f;
    bool usesGravity = false;
    int32_t trailKind = 0;
    int32_t trailColor[3] = {-1, -1, -1};
    float trailFadeDistance = 999999.0f;
    float travelled = 0.0f;
    float distanceToTarget = 999999.0f;
    int32_t launcherId = -1;
    bool damagesAlongPath = false;
    float pathRadius = 0.0f;
    float pathDamageFactor = 1.0f;
    Vec3 currentCell;
    Vec3 targetPoint{-1.0f, -1.0f, -1.0f};
    Vec3 direction;

protected:
    // Leaves the parent and is released; the projectile is not updated again.
    void end();
    // The cell of a point, each coordinate / 50 truncated toward zero.
    Vec3 cellOf(float px, float py, float pz) const;
    // Turns the body toward the flight direction.
    void faceDirection();
    // Starts at a share of the speed and tweens back on the turn clock.
    void rampSpeed(float startShare, float seconds, int32_t easing, float delay);

private:
    void applyKindSettings();
    // Looks (ProjectileLooks.cpp): frame clock and free generator only.
    void attachBody();
    void growBody();
    void spinBody(float k);
    void showFlight();
    bool impactIsInView() const;
    // The grappling hook's owner: pulled to the impact point or its marker removed.
    void pullGrappler(bool directHit);
    void damageAlongPath();
    // True when a character was hit (the block test is skipped then).
    bool hitCharacters();
    void hitBlocks();

    bool ended = false;
    Vec3 flightFrom;  // where the last move started, for the trail
    float nextSmallBlast = 200.0f;  // flight distance of kind 18's next small explosion
};

// Creates the projectile of a kind: 9 a VerticalProjectile, 8 a
// MIRVProjectile, any other a WeaponProjectile. The caller sets the launch
// and target points (or the direction) and adds it to the terrain.
WeaponProjectile* createProjectile(Terrain* terrain, int32_t kind, GameWeapon* weapon, int32_t team);

// The flare's flash: the level only rises, so flashes do not add up.
extern float screenFlashLevel;
void flashScreen(float intensity);
bool isScreenFlashing();
// The ambient colour bytes the flash asks for, as (r, g, b): full at level 2
// or more, (0, 0, 0) once it is over.
Vec3 getScreenFlashColor();
// Lowers the level by the elapsed seconds; returns the new level.
float fadeScreenFlash(float seconds);

// Every live projectile in creation order; the game update steps them.
std::list<WeaponProjectile*>& activeProjectiles();

// One turn of every projectile, first to last (projectiles created during the
// pass are stepped too, as they join the end of the list).
void updateProjectiles();
