#pragma once

#include <cstdint>
#include <string>

#include "game/items/BuildableObject.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class BlockFace;
class DisplayObject;
class Sound;
class Terrain;
class TerrainCharacter;

// The catalogue entry of an item a character carries in an equipment slot
// (catalogue ids 200-229): its switch-on state, timers, how and where the
// holder mounts it, and the points it acts from and aims at. Everything that
// changes game state runs inside turns (use, attack, updateItem) and draws
// only from the synchronised generator; sounds and looks use the free one.
class CharacterEquipmentObject : public BuildableObject {
public:
    explicit CharacterEquipmentObject(int32_t catalogueId);
    ~CharacterEquipmentObject() override;

    virtual void activate();
    virtual void deactivate();
    virtual TerrainCharacter* getCharacter();
    // The holder's model of this item (by its equipment model name), or null.
    virtual DisplayObject* getModelOnCharacter();
    virtual bool isActive();
    // 0 for every item of the catalogue.
    virtual float getActiveTimeLeft();
    virtual bool isAttackPending();
    // Recomputes usePoint from the holder and its model of this item.
    virtual void updateAttachedModel();
    virtual void releaseAttack();
    virtual void reloadIfEmpty();
    virtual void stopUse();
    // Spends a use of the weapon and starts the hit step (now or after the
    // weapon's attack delay); true when an attack started.
    virtual bool attack();
    // The hit step: spread draws, then melee, instant-hit or projectile.
    virtual void doAttack();
    virtual void createAttackEffect(TerrainCharacter* target, BlockFace* face, const Vec3& point);
    virtual void finishUse();
    virtual void playLoopingSound(const std::string& name);
    virtual void stopLoopingSound(const std::string& name);
    // What is left of a hit; only the riot shield takes anything off.
    virtual float blockDamage(float damage, const Vec3& direction);
    // Display only: the local player's aim point; changes no game state.
    virtual bool updateAimTarget();
    // The per-turn update; the holder calls it once a turn per equipped item.
    virtual void updateItem();

    bool use() override;
    bool canUse() override;
    BuildableObjectModification* installModification(int32_t modId) override;
    void uninstallModification(BuildableObjectModification* modification) override;

    // The holder's view, read through these until the full player character
    // exists: look direction from its rotations (yaw 0 looks along -z, a
    // positive pitch looks down) turned by offsets in degrees, the camera at
    // its centre, and its damage factor.
    virtual Vec3 getHolderLookDirection(float dPitch, float dYaw);
    virtual Vec3 getHolderCameraPosition();
    virtual float getHolderDamageFactor();
    // The holder's view mode (0 third person); 0 for a holder that is not a player's.
    int32_t viewMode() const;
    // The holder's terrain, or null without a holder.
    Terrain* getHolderTerrain() const;

    bool active = false;
    bool attackPending = false;     // an attack's delayed hit has not finished
    float coolDownActiveLeft = 0;   // seconds left of a switch-on that lasts the cool-down
    float activeDuration = 0;       // seconds a switch-on lasts; 0 for every item of the catalogue
    float attackDelayLeft = 0;      // seconds until the delayed hit
    Sound* loopingSound = nullptr;  // retained while it plays
    bool passive = false;           // works from any slot while equipped
    bool activeWhileCoolingDown = false;
    bool exclusiveMount = false;    // two such items on one mount kind are refused
    int32_t mountKind = 5;
    std::string holdAnimation = "idle";
    Vec3 usePoint;
    Vec3 markedLocation;
    Vec3 aimPoint;
    TerrainCharacter* holder = nullptr;  // set and cleared by the holder
    // The last message for the local player; shown by the HUD once it exists.
    std::string lastMessage;

protected:
    // An enemy of the holder (another, non-zero team, not faded out) with no
    // block between the point and it: its distance and the cosine of its
    // direction to the look.
    bool sightOfEnemy(TerrainCharacter* c, const Vec3& from, const Vec3& look, float& distance, float& cosine);
    // Launches the weapon's projectile from a point toward an aim point (the
    // arched aim for a projectile that flies under gravity), travelling at
    // most the weapon's range; added to the terrain.
    DisplayObject* launchProjectile(const Vec3& from, const Vec3& aim, const Vec3& archedAim);
    // A hit on a character with the weapon: the hit reaction and its damage,
    // or area damage around the point when the weapon has an aoe.
    void hitCharacter(TerrainCharacter* target, const Vec3& from, const Vec3& hit);
    // Damage to a block of another, non-natural team; effects for any block.
    void hitBlock(Block* block, float damage);

    // The instant-hit paths of the hit step, with the liquid check.
    void instantHit(Terrain* terrain, const Vec3& at, const Vec3& cam, const Vec3& dir);

    std::string loopingSoundName;
};

// A new item of the class its catalogue id needs; the catalogue builder sets it up.
CharacterEquipmentObject* createEquipmentObject(int32_t objectId);
// The catalogue's equipment entry (ids 200-229 only) for that player.
CharacterEquipmentObject* getEquipmentObject(int32_t objectId, int32_t player);
