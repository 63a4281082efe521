#pragma once

#include <cstdint>
#include <string>

#include "game/characters/TerrainCharacter.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class BlockFace;
class Event;
class GameWeapon;
class NPCAI;
class Terrain;
class TerrainPath;
struct TurnActionRecord;

// A computer-controlled character: the base of enemies, soldiers and bots.
// It walks a searched path to a goal cell, climbs and jumps, holds a target
// block and a target character, attacks them with its one weapon and asks
// its NPCAI for a decision about once a second. All of it is game logic: it
// runs inside the turn and draws only from the synchronised generator.
class TerrainNPC : public TerrainCharacter {
public:
    // Movement states (only while walking).
    static constexpr int32_t kMoveWalk = 2;
    static constexpr int32_t kMoveClimbFace = 3;
    static constexpr int32_t kMoveClimbUp = 4;
    static constexpr int32_t kMoveClimbDown = 5;
    static constexpr int32_t kMoveClimbSide = 6;
    static constexpr int32_t kMoveWade = 7;

    // With a terrain the decision counter starts at frameRate - syncedRandomInt(1, 10).
    TerrainNPC(Terrain* terrain, int32_t objectType);
    ~TerrainNPC() override;

    // ---- movement, goal and path ----
    virtual void onNewPathStep();
    virtual void stop();
    virtual void computePathToGoal();
    virtual void setIdleState();

    // ---- attack (NPCAttack.cpp) ----
    virtual void playAttackAnimation(GameWeapon* weapon);
    virtual void attack(GameWeapon* weapon);
    virtual void endAttack();
    virtual void updateAttack(GameWeapon* weapon);
    virtual Block* getCommandBlock() const;
    virtual void setTargetCellFromCharacter(TerrainCharacter* character);
    virtual void setTargetBlockRecord(Block* block);
    virtual void setTargetCell(float x, float y, float z);
    virtual Block* getTargetBlock() const;
    virtual bool hasTargetBlock() const;
    virtual bool isTargetBlockValid() const;
    virtual void clearTargetBlock();
    virtual void setTargetCharacter(TerrainCharacter* character);
    virtual TerrainCharacter* getTargetCharacter() const;
    virtual bool hasTargetCharacter() const;
    virtual bool isTargetCharacterValid() const;
    virtual void clearTargetCharacter();

    virtual bool moveTo(float x, float y, float z, int32_t face, bool flag, int32_t extra);
    virtual bool moveToBlock(Block* block, int32_t face, bool flag, int32_t extra);
    virtual Block* getGoalBlock() const;
    virtual bool hasGoal() const;
    virtual bool isGoalValid() const;
    virtual void clearGoal();
    virtual void repathToGoal(int32_t extra);
    virtual bool canMove() const;
    virtual void setRepathRequested();
    virtual void requestRepath();
    virtual void faceTarget();
    // The point the firing weapon launches from toward (aimX, aimY, aimZ),
    // stored in launchPoint: the body centre here; classes with a muzzle refine it.
    virtual Vec3 updateAimPoint(GameWeapon* weapon, float aimX, float aimY, float aimZ);
    virtual void createAttackEffect(GameWeapon* weapon, float x, float y, float z);
    virtual void destroy();
    virtual bool pathPassesThroughCell(float x, float y, float z) const;
    virtual bool pathPassesNearCell(float x, float y, float z) const;
    virtual bool isCurrentWaypointNear(float x, float y, float z) const;
    virtual void makeDecision();
    virtual void setMovementState(int32_t code);

    // ---- overrides ----
    bool setState(int16_t newState) override;
    void loadModel(const std::string& name, int32_t flag) override;
    void updateTurn() override;
    void applyVelocity(bool clamp, float vx, float vy, float vz) override;
    void onLand() override;
    void stun(float duration) override;
    void endStun() override;
    void slow(float duration) override;
    void endSlow() override;
    void shrink(float duration) override;
    void unshrink() override;
    void kill() override;
    bool doGameAction(const TurnActionRecord& action) override;
    bool doBuildAction(const TurnActionRecord& action, BlockFace* face) override;

    int32_t decisionCounter = 0;
    int32_t savedPathLimit = -1;
    bool pathGaveUp = false;
    bool pathOnly = false;
    int32_t goalBlockId = -1;
    bool goalSet = false; // the Part's `hasGoal` member; the getter keeps the name
    bool repathRequested = false;
    int32_t lastWaypoint = -1;
    int32_t movementState = -1;
    int32_t transition = -1;
    Vec3 aimPoint;
    TerrainCharacter* targetCharacter = nullptr; // listened to for event 72802
    int32_t movementKind = 0;
    float targetTilt = 0.0f;
    float targetHeading = 0.0f;
    float targetRoll = 0.0f;
    bool alwaysFullSpeed = false;
    float attackTimer = 0.0f;
    float aimTime = 0.0f;
    float accuracy = 1.0f;
    std::string walkAnimation = "walk";
    std::string idleAnimation = "idle";
    std::string attackSound;
    int32_t attackSoundCount = 0;
    Vec3 targetCell{-1.0f, -1.0f, -1.0f};
    int32_t targetBlockId = -1;
    Vec3 goalCell{-1.0f, -1.0f, -1.0f};
    int32_t goalFace = -1;
    bool goalFlag = false;
    Vec3 commandCell{-1.0f, -1.0f, -1.0f};
    int32_t commandFace = -1;
    TerrainPath* path = nullptr;       // owned
    TerrainPath* searchPath = nullptr; // owned, search limit 20
    NPCAI* ai = nullptr;               // owned

protected:
    // Puts back the search limit a widened search saved and forgets the give-up.
    void restoreSavedPathLimit();
    // The block at a cell that still carries the given object id, or null.
    Block* blockWithId(const Vec3& cell, int32_t id) const;
    // The block at the cell the path was searched to.
    Block* getPathEndBlock() const;
    // Whether the block at the path's end may take a melee blow; a swing
    // without a target character also wants a block of another team.
    bool isMeleeTargetBlock(Block* block, bool checkTeam = true) const;
    // Uses the weapon; when it fires, plays the attack and queues the next animation.
    bool useWeapon(GameWeapon* used, const std::string& then);
    void onTargetRemoved(Event* event);

private:
    void followPath(float speed);
    void moveToPathPoint();
    bool checkNextWaypoints();
    void headForNextWaypoint();
    void liftOutOfBlock();
    // Multiplies (or divides back) the five stats the damage-dealt factor scales.
    void scaleWeaponStats(GameWeapon* used, float factor) const;
    // Landing a direct hit on a block, and piercing on through it.
    void hitBlock(GameWeapon* used, Block* block, float damage);
    void giveUpAttack();
};
