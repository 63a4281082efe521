#pragma once

#include <cstdint>

#include "game/characters/TerrainCharacter.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class MuzzleFlashEffects;
class Terrain;
class TerrainLight;

// The player's character as the physics step and the zip lines see it: the
// hook on a line, the grappling rope, its own horizontal move with block
// collision and its room test. The rest of the player character (equipment
// slots, views, attacks) builds on this later.
class TerrainPlayerCharacter : public TerrainCharacter {
public:
    // Below this distance to the rope's end a grapple is over.
    static constexpr float kGrappleReach = 60.0f;
    // Speed added toward the rope's end each turn (per thirtieth of a second).
    static constexpr float kGrapplePull = 2.0f;

    explicit TerrainPlayerCharacter(Terrain* terrain = nullptr);
    ~TerrainPlayerCharacter() override;

    bool isNonPlayer() const override;

    bool isOnZipLine() const { return onZipLine; }
    // On: hooked, moving along the direction; off: the hook is let go.
    virtual void attachToZipLine(bool on, float dx, float dy, float dz);
    // Where the hook hangs above the head, in world units.
    virtual void setZipLineHookHeight(float value);

    bool isGrappling() const { return grappling; }
    virtual void setGrappling(bool on, const Vec3& target);
    // One turn's pull toward the rope's end; the grapple ends near it.
    virtual void updateGrapple();

    // Moves by (dx, dz) one axis at a time, each only where the character fits.
    virtual void moveHelper(float dx, float dz);
    // Called when the character comes to stand on a block: a teleporter pad
    // other than the one it has just arrived on sends it on.
    virtual void useTeleporter(Block* block);
    // Inside the world's columns, not below the ground, and no solid block at
    // the corners of its box, feet and head.
    virtual bool hasRoomAt(float px, float py, float pz) const;
    // Moves it and takes the cell of the new position as its occupied cell.
    virtual void setPosition(float px, float py, float pz);

    // 0 third person, 1 first person.
    virtual void setViewMode(int32_t mode) { viewMode = mode; }
    virtual int32_t getViewMode() const { return viewMode; }
    // Along the shown pitch and the model's heading, offset by the angles
    // (degrees): heading 0 looks along -z, 90 along +x; a positive pitch looks
    // down. Each component is cut toward zero to a multiple of 0.001.
    virtual Vec3 getLookDirection(float dPitch = 0.0f, float dYaw = 0.0f) const;
    // Lights the cells around the muzzle for a tenth of a second when the
    // ambient light is low. Runs in the lockstep: after dark it draws exactly
    // one synchronised number, in daylight none.
    virtual void showMuzzleFlashLight();
    virtual void hideMuzzleFlashLight();

    bool onZipLine = false;
    Vec3 zipLineDirection;
    float zipLineHookHeight = 0.0f;
    bool grappling = false;
    Vec3 grappleTarget;
    int32_t lastTeleporterId = -1; // the pad it arrived on is not used again
    int32_t viewMode = 0;
    float shownPitch = 0.0f;
    MuzzleFlashEffects* muzzleFlash = nullptr;  // a child
    TerrainLight* muzzleFlashLight = nullptr;   // the terrain's
};
