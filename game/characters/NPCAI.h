#pragma once

#include <cstdint>
#include <functional>

#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class Terrain;
class TerrainCharacter;
class TerrainNPC;

// The decision maker of a computer-controlled character: by its AI type it
// runs an ordered chain of behaviour tests; the first that reports handled
// ends the decision, otherwise the character drops its targets and idles.
class NPCAI : public Object {
public:
    // Draws one syncedRandomSign for the orbit side.
    NPCAI(TerrainNPC* owner, int32_t aiType);

    virtual bool pursueTarget();
    virtual bool fightAtRange();
    virtual bool walkToGoal();
    virtual bool followPlayer();
    virtual bool collectNearestItem();
    virtual bool seekNearestResourceBlock();
    virtual bool seekDamagedTeamBlock();
    virtual void makeDecision();

    // From a worker's feet to the centre of the solid block it works on:
    // beside it, diagonally or one block up.
    static constexpr float kWorkReach = 90.0f;

    TerrainNPC* owner = nullptr; // not owned
    int32_t aiType = 0;
    float blockSearchRange = 200.0f;
    float characterSearchRange = 400.0f;
    float followDistance = 200.0f;
    int32_t followedId = -1;
    bool preferFlagged = false;
    bool seekCharacters = true;
    bool seekBlocks = true;
    int32_t excludedKind = -1;
    int32_t requiredKind = -1;
    bool orbiting = false;
    float orbitAngle = 0.0f;

protected:
    Terrain* terrain() const;
    // The chain of the AI type; true when a test handled the decision.
    bool runChain();
    // The weapon's fight test: pursueTarget for a melee weapon, fightAtRange
    // for a ranged one, nothing without a weapon.
    bool fight();
    // Type 1: a random column in the middle half of the world.
    void pickRandomGoal();

    // The owner's second path to the cell and face; successful when it
    // neither failed nor (unless acceptShort) ended short, though a short
    // path that ends within reach of the cell's block counts. The path's
    // length goes to *length; the second path is reset afterwards.
    bool shortSearch(const Vec3& cell, int32_t face, bool acceptShort, float* length, float reach = 0.0f);
    // The owner already walks to the block with the face.
    bool walksTo(const Block* block, int32_t face) const;
    // A failed path or a goal block that is gone clears the goal.
    void dropGoalIfLost();
    void dropTargets();
    TerrainCharacter* findFollowed() const;
    bool holdsTarget() const;

    // The character search's rules: who may be chosen, and who displaces the
    // best so far (nearer, or flagged over unflagged with preferFlagged).
    bool isCandidate(const TerrainCharacter* c) const;
    bool displaces(const TerrainCharacter* candidate, float d2, const TerrainCharacter* best, float bestD2) const;
    // The winner of the character search within the squared reach, in list
    // order; canWin(candidate, squared distance) holds a candidate's own tests.
    TerrainCharacter* nearestCandidate(float reach2, const std::function<bool(TerrainCharacter*, float)>& canWin);
    // The candidate is the target already and stands on the goal block.
    bool alreadyChasing(const TerrainCharacter* c) const;
    bool blockPassesFilters(const Block* block) const;

    // What a ranged weapon can hit from where the owner stands.
    bool isStanding() const;
    bool elevationAllowed(const Vec3& point) const;
    bool hasLineOfSight(const Vec3& point) const;
    bool canShootAt(const Vec3& point, bool standing) const;
    bool withinWeaponRange(const Vec3& point) const;
};
