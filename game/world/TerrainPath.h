#pragma once

#include <cstdint>
#include <vector>

#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Vec3.h"

class BlockFace;
class Terrain;
class TerrainCharacter;

// One step of a path: eleven 4-byte values.
struct Waypoint {
    float cellX = 0.0f;
    float cellY = 0.0f;
    float cellZ = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int32_t blockId = -1;
    uint8_t direction = 0;
    uint8_t padding[3] = {0, 0, 0};
    int32_t addOnType = -1;
    float distanceFromStart = 0.0f;
    float segmentLength = 0.0f;
};
static_assert(sizeof(Waypoint) == 44, "a waypoint is eleven 4-byte values");

// The goal-cell claims, one bit per cell of the terrain they were built for.
// The grid keeps its own sizes, so a claim is bounded by the world it was
// built for and never indexes past it.
void buildGoalClaimGrid(Terrain* terrain);
bool tryClaimCell(int x, int y, int z);
void releaseCell(int x, int y, int z);
bool isCellClaimed(int x, int y, int z);
Terrain* getPathTerrain();

// A* over the block faces' surface links for characters that walk on their
// own, and the waypoints the character follows afterwards.
class TerrainPath : public Object {
public:
    explicit TerrainPath(Terrain* terrain);
    ~TerrainPath() override;

    virtual void findPath(TerrainCharacter* character, int x, int y, int z, int goalDirection,
                          bool viaNeighbour);
    virtual void findPathAwayFrom(TerrainCharacter* character, int x, int y, int z, float minDistance);
    virtual void finishPath(BlockFace* end);
    virtual void appendFacesFrom(BlockFace* face);
    virtual void addWaypoint(BlockFace* face);
    virtual Vec3 getFaceStandPoint(BlockFace* face);
    virtual Vec3 getFaceStandCell(BlockFace* face);
    virtual bool passesThroughCell(float x, float y, float z) const;
    virtual bool passesNearCell(float x, float y, float z) const;
    virtual void reset();
    virtual void clear();
    virtual void advance(float distance);
    virtual Vec3 getCurrentPoint() const;
    virtual Vec3 getStartPoint() const;
    virtual Vec3 getEndPoint() const;
    virtual float getDistanceToNextWaypoint() const;
    virtual float getDistanceToEnd() const;

    BlockFace* openList = nullptr;
    BlockFace* lastFace = nullptr;
    BlockFace* endFace = nullptr;
    float segmentFraction = 0.0f;
    int32_t mode = 2;
    bool claimGoal = true;
    bool notAboveGoal = false;
    bool acceptPartial = true;
    float waterRaise = 12.5f;
    float wallOffset = 24.0f;
    int32_t maxExpansions = 6000;
    // The walker's body size the search plans for; shrinking scales it.
    float bodySize = 1.0f;
    float lastF = -1.0f;
    float lastG = -1.0f;
    int32_t waypointCount = 0;
    std::vector<Waypoint> waypoints;
    int32_t searchId = 0;
    int32_t currentIndex = 0;
    float travelled = 0.0f;
    bool failed = false;
    bool finished = false;
    bool partial = false;
    bool smooth = false;
    Vec3 startPoint{-1.0f, -1.0f, -1.0f};
    Vec3 goalPoint{-1.0f, -1.0f, -1.0f};
    Vec3 lastStandPoint{-1.0f, -1.0f, -1.0f};
    Vec3 goalCell{-1.0f, -1.0f, -1.0f};
    Vec3 claimedCell{-1.0f, -1.0f, -1.0f};

    // Faces expanded and pool nodes handed out by the last search.
    int32_t expansions = 0;
    int32_t nodesUsed = 0;

private:
    // Start of both searches; the start face, or null when the search ends
    // here (mode 3, a refused mode or no usable start face).
    BlockFace* beginSearch(TerrainCharacter* character, int x, int y, int z, bool climbUpFallback);
    // Gives the face a fresh node of the pool; false when the pool is spent.
    bool openNode(BlockFace* face);
    bool usableLink(TerrainCharacter* character, BlockFace* from, BlockFace* to) const;
    // Closes the face and hands each usable linked face to
    // onNeighbour(next, fresh), a fresh one after it took its node; false
    // when the node pool is spent.
    template <class OnNeighbour>
    bool expandFace(TerrainCharacter* character, BlockFace* current, OnNeighbour&& onNeighbour);
    void insertOpen(BlockFace* face);
    void removeOpen(BlockFace* face);
    bool claimStandCell(BlockFace* face);
    void failSearch();

    int32_t openStamp = 0;
    int32_t closedStamp = 0;
    // Whether claimedCell is set in the claim grid by this path.
    bool holdsClaim = false;
};
