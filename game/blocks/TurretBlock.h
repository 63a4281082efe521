#pragma once

#include <cstdint>
#include <string>

#include "game/blocks/Block.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Vec3.h"

class Event;
class GameCurrencyAmount;
class Sound;
class TerrainCharacter;
class TerrainModel;
class WeaponProjectile;

// How a turret measures "nearest" when it picks a target.
enum TurretTargetMode : int32_t {
    kTurretTargetNearestTurret = 0,
    kTurretTargetNearestBarracks = 1,
};

// The block that defends the fortress: it searches the terrain's characters
// for an enemy in range, turns its gun toward it at a fixed rate and fires its
// weapon once the gun points at the target. Everything it decides is game
// state: it runs inside turns, draws only from the synchronised generator and
// writes its steps to the sync trace. The turret kinds derive from it and
// override the virtual operations below.
//
// Angles are degrees: the x angle tilts the gun away from the mount plane
// (limited by xAngleLimit), the y angle turns the base about the mount axis.
// The state lives in the block's state code: 'P' idle, 'R' attacking.
class TurretBlock : public ActiveBlock {
public:
    static constexpr uint8_t kStateIdle = 'P';
    static constexpr uint8_t kStateAttacking = 'R';
    static constexpr int32_t kTargetAction = 31;
    static constexpr int32_t kReloadAction = 34;
    // Largest gap between the gun and the wanted angles at which it fires.
    static constexpr float kFiringTolerance = 2.0f;

    // Only the block factory constructs turrets. With a terrain, the idle
    // timers take two synchronised draws (x, then y).
    TurretBlock(Terrain* terrain, int32_t typeId);
    ~TurretBlock() override;

    // The live, unmarked turret with that object id, or null once it was
    // removed, marked for deletion or deleted. Delayed work of a turret (a
    // strike on the turn clock) looks its turret up here and does nothing
    // without one.
    static TurretBlock* findLive(int32_t objectId);

    // ---- virtual operations introduced here, in slot order ----
    virtual uint8_t getMountFace() const;
    virtual bool isValidTarget(TerrainCharacter* character) const;
    virtual void updateTarget();
    // The x angle toward a world point; a distance of 0 or less is measured
    // from the turret centre.
    virtual float computeAimAngles(float x, float y, float z, float distance) const;
    virtual void aimAt(float x, float y, float z);
    virtual void setTarget(TerrainCharacter* character);
    virtual void onTargetRemoved(Event* event);
    virtual void setAssignedTarget(TerrainCharacter* character);
    virtual void onAssignedTargetRemoved(Event* event);
    // One attempt to fire at the target.
    virtual void startAttack();
    virtual void startFiringSound();
    virtual void stopFiringSound();
    // The point argument is not used.
    virtual void updateMuzzlePoint(bool secondBarrel, float x, float y, float z);
    // The new projectile; null when none could be made.
    virtual WeaponProjectile* fireProjectile(float x, float y, float z);
    // The attack's sound, delayed second effect and attack effect.
    virtual void attackPoint(float x, float y, float z);
    virtual void showAttackEffect();
    // -1 without a magazine.
    virtual int32_t getAmmo() const;
    virtual void reload();
    virtual bool needsReload() const;
    // Always true.
    virtual bool changeState(uint8_t code);

    // ---- Block operations ----
    void destroy() override;
    void init() override;
    void readSaveRecord(const uint8_t* record) override;
    void writeSaveRecord(uint8_t* record) const override;
    void markForDeletion(bool queue) override;
    void applyObjectStats() override;
    // The base operation takes the supporting face; the turret keeps its
    // direction (FaceDirection 0-5).
    void setMountFace(BlockFace* face) override;
    virtual void setMountFace(int32_t face);
    bool doGameAction(const TurnActionRecord& action) override;
    bool doCharacterTargetAction(const TurnActionRecord& action, TerrainCharacter* character) override;
    void pause() override;
    void resume() override;
    void updateTurn() override;

    // Block::getAction(31, "") with the target kind and team; null when all
    // action slots are taken.
    GameAction* createTargetAction(int32_t kind, int32_t team);

    // The block centre in world coordinates.
    Vec3 centerPoint() const;

    // ---- fields, in declaration order ----
    uint8_t mountFace = 1;
    int32_t roundsLeft = 0;
    float retargetTimer = 0.0f;
    float retargetInterval = 1.0f;
    float attackTimer = 999.0f;
    bool firingSoundOn = false;
    float wantedXAngle = 0.0f;
    float wantedYAngle = 0.0f;
    float recoilDistance = 0.0f;
    float recoilTime = 0.8f;
    float idleXTimer = 0.0f;
    float idleXAngle = 0.0f;
    float idleYTimer = 0.0f;
    float idleYAngle = 0.0f;
    Vec3 lastAttackPoint{0.0f, 0.0f, 0.0f}; // the attackPoint field
    Sound* firingSound = nullptr;           // retained while it plays
    TerrainModel* gunModel = nullptr;       // a child of the base model
    TerrainCharacter* target = nullptr;     // not owned; listened on for removal
    TerrainCharacter* assignedTarget = nullptr; // not owned; listened on for removal
    int32_t magazineSize = 0;               // 0: unlimited fire
    float attackDuration = 0.0f;
    bool seesInDark = false;
    float xAngleRate = 2.0f; // degrees per 1/30 s
    float yAngleRate = 2.0f;
    float xAngleLimit = 45.0f; // negative: no limit
    float rangeGrowth = 0.0f;  // range gained per row the target stands below
    int32_t targetMode = kTurretTargetNearestTurret;
    bool checksLineOfSight = true;
    bool turnsX = true;
    bool turnsY = true;
    float currentXAngle = 0.0f;
    float currentYAngle = 0.0f;
    Vec3 muzzlePoint{0.0f, 0.0f, 0.0f};
    float hitDelay = 0.0f;
    std::string attackSound;
    std::string loopSound;
    GameCurrencyAmount* reloadCost = nullptr; // owned; paid by the Reload action

protected:
    // Sets up the base and gun models of a kind: the base becomes the
    // block's model, the gun a child at (0, 24, 0), the base scaled to 0.8.
    // A missing model leaves the turret without it; the logic runs on.
    void createModels(const std::string& baseName, const std::string& gunName);
    // Whether blocks stand between the turret centre and the point.
    bool lineOfSightBlocked(const Vec3& point) const;
    // Whether the power object exists and is not powered.
    bool isUnpowered() const;
    // The session runs an attack in the playing phase.
    static bool attackRunning();

private:
    // Holds the two targets as tracked references: a character deleted
    // without its removal event (a world torn down) leaves no dangling pointer.
    Object targetReferences;

    void setupType();
    void listenForRemoval(TerrainCharacter* character, bool assigned, bool on);
};
