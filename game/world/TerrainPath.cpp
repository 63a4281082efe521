/*
 * Searches a way over the linked faces of blocks for a walking character, then lets that character
 * follow it by distance. findPath heads for a goal block and findPathAwayFrom for a wanted
 * distance from a cell; both start in beginSearch, grow through expandFace and end in finishPath
 * or failSearch. finishPath copies the chain of faces into waypoints, because the search records
 * come from a pool that the next search reuses. After that, advance moves the follower and the
 * getters read its position. All paths share one grid of claimed end cells; reset gives a held
 * claim back.
 */
#include "game/world/TerrainPath.h"

#include <cmath>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/PathSearchNode.h"
#include "game/world/Terrain.h"
#include "game/characters/TerrainCharacter.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/math/Random.h"

namespace {

// One grid serves all paths: a byte per cell, 1 while the cell is claimed as the end of a path.
// The sizes are kept beside it so that bounds are tested against the grid as it was allocated.
Terrain* pathTerrain = nullptr;
std::vector<uint8_t> goalClaimGrid;
int claimSizeX = 0;
int claimSizeY = 0;
int claimSizeZ = 0;

// Cells are laid out x outermost, then y, then z. In a world of 10 by 4 by 8, cell (2, 3, 5) gives
// (2 * 4 + 3) * 8 + 5 = 93. On false the index is left untouched.
bool claimIndex(int x, int y, int z, size_t& index)
{
    if (!pathTerrain || x < 0 || y < 0 || z < 0 || x >= claimSizeX || y >= claimSizeY || z >= claimSizeZ)
        return false;
    index = (static_cast<size_t>(x) * claimSizeY + y) * claimSizeZ + z;
    return true;
}

float length(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float distanceBetween(const Vec3& a, const Vec3& b)
{
    return length(Vec3{a.x - b.x, a.y - b.y, a.z - b.z});
}

// Equal values fall on the minus side, so the 25-unit shifts in addWaypoint first test that the
// two cells differ.
float towards(float from, float to, float step)
{
    return to > from ? step : -step;
}

bool isTopOrBottom(uint8_t direction)
{
    return direction == FaceTop || direction == FaceBottom;
}

bool isLiquidAt(Terrain* terrain, float x, float y, float z)
{
    if (!terrain)
        return false;
    Block* block = terrain->getBlockAtWorld(x, y, z);
    return block && block->liquid;
}

PathSearchNode* nodeOf(BlockFace* face)
{
    return face->pathNode;
}

float& gOf(PathSearchNode* node) { return node->g; }
float& fOf(PathSearchNode* node) { return node->f; }
float& hOf(PathSearchNode* node) { return node->h; }
BlockFace*& parentOf(PathSearchNode* node) { return node->parent; }
BlockFace*& nextOf(PathSearchNode* node) { return node->next; }
BlockFace*& previousOf(PathSearchNode* node) { return node->prev; }

Vec3 toVec3(const CellCoords& c)
{
    return Vec3{c.x, c.y, c.z};
}

} // namespace

// Drops all claims and allocates a zeroed grid for this terrain. With a null terrain or a size
// below 1 the sizes stay 0, and every later tryClaimCell then fails.
void buildGoalClaimGrid(Terrain* terrain)
{
    goalClaimGrid.clear();
    goalClaimGrid.shrink_to_fit();
    claimSizeX = claimSizeY = claimSizeZ = 0;
    pathTerrain = terrain;
    if (!terrain)
        return;
    const int sx = terrain->getSizeX();
    const int sy = terrain->getSizeY();
    const int sz = terrain->getSizeZ();
    if (sx < 1 || sy < 1 || sz < 1)
        return;
    claimSizeX = sx;
    claimSizeY = sy;
    claimSizeZ = sz;
    goalClaimGrid.assign(static_cast<size_t>(sx) * sy * sz, 0);
}

// False means either already claimed or outside the grid, so a search that claims its goal cannot
// end on a cell outside it. isCellClaimed differs: it answers false for an outside cell.
bool tryClaimCell(int x, int y, int z)
{
    size_t index = 0;
    if (!claimIndex(x, y, z, index) || goalClaimGrid[index])
        return false;
    goalClaimGrid[index] = 1;
    return true;
}

void releaseCell(int x, int y, int z)
{
    size_t index = 0;
    if (claimIndex(x, y, z, index))
        goalClaimGrid[index] = 0;
}

bool isCellClaimed(int x, int y, int z)
{
    size_t index = 0;
    return claimIndex(x, y, z, index) && goalClaimGrid[index];
}

Terrain* getPathTerrain()
{
    return pathTerrain;
}

TerrainPath::TerrainPath(Terrain* terrain)
{
    className = "TerrainPath";
    // The first path made with a terrain sets up the shared grid. Later ones leave it alone, since
    // a rebuild would wipe the claims already held.
    if (terrain && !pathTerrain)
        buildGoalClaimGrid(terrain);
    clear();
    waypoints.resize(128);
    reset();
}

TerrainPath::~TerrainPath()
{
    reset();
}

void TerrainPath::reset()
{
    // The claim must go back before claimedCell is overwritten below. A partial path ends without
    // claiming, so it has nothing to release.
    if (holdsClaim && !failed && !partial)
        releaseCell(static_cast<int>(claimedCell.x), static_cast<int>(claimedCell.y),
                    static_cast<int>(claimedCell.z));
    holdsClaim = false;
    searchId = nextUniqueId();
    failed = false;
    finished = false;
    partial = false;
    waypointCount = 0;
    lastF = -1.0f;
    lastG = -1.0f;
    const Vec3 none{-1.0f, -1.0f, -1.0f};
    startPoint = none;
    goalPoint = none;
    lastStandPoint = none;
    goalCell = none;
    claimedCell = none;
    openList = nullptr;
    lastFace = nullptr;
    endFace = nullptr;
    clear();
}

// Rewinds the follower to the first waypoint and keeps the waypoints, so the same path can be
// walked again.
void TerrainPath::clear()
{
    finished = false;
    currentIndex = 0;
    travelled = 0.0f;
    segmentFraction = 0.0f;
}

void TerrainPath::failSearch()
{
    failed = true;
    waypointCount = 0;
    openList = nullptr;
}

// Prepares a search and returns the face it starts from. Null means there is nothing to search,
// but not always a failure: mode 3 returns null with failed still false and no waypoints. Without
// a character or its terrain it returns before reset, so the previous path and its claim stay as
// they were.
BlockFace* TerrainPath::beginSearch(TerrainCharacter* character, int x, int y, int z, bool climbUpFallback)
{
    if (!character || !character->terrain)
        return nullptr;
    Terrain* terrain = character->terrain;
    mode = character->walkMode;
    // Must come before the assignments below, because reset sets the start, goal and cell fields
    // to -1.
    reset();
    expansions = 0;
    nodesUsed = 0;
    startPoint = character->getPosition();
    goalPoint = toVec3(terrain->getBlockCenter(x, y, z));
    lastStandPoint = goalPoint;
    goalCell = Vec3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    openList = nullptr;
    // Fresh stamps make the marks left on faces by earlier searches meaningless, so no pass over
    // the world is needed to clear them.
    openStamp = nextUniqueId();
    closedStamp = nextUniqueId();
    if (mode == 3)
        return nullptr;
    if (mode > 3 || mode < 0) {
        failSearch();
        return nullptr;
    }

    const Vec3 cell = character->getOccupiedCell();
    const int cx = static_cast<int>(cell.x);
    const int cy = static_cast<int>(cell.y);
    const int cz = static_cast<int>(cell.z);
    Block* standing = terrain->getBlockAt(cx, cy, cz);
    BlockFace* start = standing ? standing->getFace(character->getOccupiedFace()) : nullptr;
    // Without a usable face under the character, the column above is scanned for the first
    // unblocked top. From cell height 3 in a world 8 high, this tries 4, 5, 6 and 7.
    if (climbUpFallback && (!start || start->blocked)) {
        start = nullptr;
        const int top = terrain->getSizeY();
        for (int above = cy + 1; above < top; ++above) {
            Block* block = terrain->getBlockAt(cx, above, cz);
            BlockFace* face = block ? block->getFace(FaceTop) : nullptr;
            if (face && !face->blocked) {
                start = face;
                break;
            }
        }
    }
    if (!start || start->blocked || !start->block) {
        failSearch();
        return nullptr;
    }
    return start;
}

// Takes the next pool record for a face and stamps the face as open. The record is not yet in the
// open list; insertOpen does that once its costs are set.
bool TerrainPath::openNode(BlockFace* face)
{
    std::vector<PathSearchNode>& pool = pathNodePool();
    // The pool is shared by every search: running out ends the search as failed
    // instead of handing out a record past its end.
    if (nodesUsed >= static_cast<int32_t>(pool.size()))
        return false;
    PathSearchNode* node = &pool[static_cast<size_t>(nodesUsed++)];
    gOf(node) = 0.0f;
    fOf(node) = 1e8f;
    hOf(node) = 1e8f;
    parentOf(node) = nullptr;
    nextOf(node) = nullptr;
    previousOf(node) = nullptr;
    face->pathNode = node;
    face->pathStamp = openStamp;
    return true;
}

// Tells whether the character may step from one linked face to the next. Mode 0 has no rule about
// climbing, and natural blocks are exempt from the rules of modes 1 and 2.
bool TerrainPath::usableLink(TerrainCharacter* character, BlockFace* from, BlockFace* to) const
{
    Block* block = to->block;
    if (!block || block->placeholder)
        return false;
    if (!character->anyAttachLevel && to->getAttachLevel() < 1)
        return false;
    const bool built = block->getKind() != BlockKindNatural;
    // Mode 1 accepts the sides and bottom of such a block only where they can be climbed.
    if (mode == 1 && built && to->direction != FaceTop && !to->isClimbable())
        return false;
    // Mode 2 looks at height instead of direction: only a step to a block in a higher cell needs a
    // climbable face.
    if (mode == 2 && built && from->block && block->cellY > from->block->cellY && !to->isClimbable())
        return false;
    return true;
}

// Unlinks a face from the open list, which is doubly linked through the node records. Both links
// are nulled so that insertOpen can place the face again; g, h and parent survive, and
// expandFace's callbacks still read g after the removal.
void TerrainPath::removeOpen(BlockFace* face)
{
    PathSearchNode* node = nodeOf(face);
    if (previousOf(node))
        nextOf(nodeOf(previousOf(node))) = nextOf(node);
    else if (openList == face)
        openList = nextOf(node);
    if (nextOf(node))
        previousOf(nodeOf(nextOf(node))) = previousOf(node);
    nextOf(node) = nullptr;
    previousOf(node) = nullptr;
}

// Keeps the list sorted by rising f, so the head is always the next face to expand. A face whose
// cost changes must be removed and inserted again.
void TerrainPath::insertOpen(BlockFace* face)
{
    PathSearchNode* node = nodeOf(face);
    BlockFace* before = nullptr;
    BlockFace* at = openList;
    // Before the first entry whose f is not below this one: the newest of equal
    // costs comes first.
    while (at && fOf(nodeOf(at)) < fOf(node)) {
        before = at;
        at = nextOf(nodeOf(at));
    }
    previousOf(node) = before;
    nextOf(node) = at;
    if (at)
        previousOf(nodeOf(at)) = face;
    if (before)
        nextOf(nodeOf(before)) = face;
    else
        openList = face;
}

// Has a side effect, so the searches call it last, once a face has passed their other tests. When
// goals are not claimed it succeeds without touching the grid.
bool TerrainPath::claimStandCell(BlockFace* face)
{
    if (!claimGoal)
        return true;
    const Vec3 cell = getFaceStandCell(face);
    return tryClaimCell(static_cast<int>(cell.x), static_cast<int>(cell.y), static_cast<int>(cell.z));
}

// Best-first search with f = g + h, where h is the straight distance to the goal block. Normally
// it ends on a face of the goal block; with viaNeighbour it ends on a face of another block that
// links to the goal. A negative goalDirection accepts any face of the goal.
void TerrainPath::findPath(TerrainCharacter* character, int x, int y, int z, int goalDirection, bool viaNeighbour)
{
    BlockFace* start = beginSearch(character, x, y, z, true);
    if (!start)
        return;
    Terrain* terrain = character->terrain;
    Block* goal = terrain->getBlockAt(x, y, z);
    if (!goal) {
        failSearch();
        return;
    }

    if (!openNode(start)) {
        failSearch();
        return;
    }
    PathSearchNode* startNode = nodeOf(start);
    gOf(startNode) = 0.0f;
    hOf(startNode) = distanceBetween(goalPoint, start->getCenter());
    fOf(startNode) = hOf(startNode);
    insertOpen(start);
    BlockFace* best = nullptr;

    while (openList) {
        BlockFace* current = openList;
        PathSearchNode* node = nodeOf(current);
        // The count is tested before expanding, so a limit of 100 lets 101 faces be expanded. The
        // partial route ends at the face nearest the goal and takes no claim. Running out of open
        // faces or pool records fails even when partial routes are accepted.
        if (expansions > maxExpansions) {
            if (acceptPartial && best && best != start) {
                partial = true;
                finishPath(best);
            } else {
                failSearch();
            }
            openList = nullptr;
            return;
        }
        lastF = fOf(node);
        lastG = gOf(node);

        bool atGoal = false;
        if (!viaNeighbour) {
            atGoal = current->block == goal && (goalDirection < 0 || current->direction == goalDirection);
        } else if (current->block != goal && current->links) {
            for (int i = 0; i < 4 && !atGoal; ++i) {
                BlockFace* linked = current->links[i];
                atGoal = linked && linked->block == goal &&
                         (goalDirection < 0 || linked->direction == goalDirection);
            }
            if (atGoal && notAboveGoal && current->block->cellY > goal->cellY)
                atGoal = false;
            // A wall face level with the goal does not count if it links to the top of another
            // block. The search goes on and may reach the goal from that floor instead.
            if (atGoal && !isTopOrBottom(current->direction) && current->block->cellY == goal->cellY) {
                for (int i = 0; i < 4; ++i) {
                    BlockFace* linked = current->links[i];
                    if (linked && linked->direction == FaceTop && linked->block != current->block) {
                        atGoal = false;
                        break;
                    }
                }
            }
        }
        // If the cell is already claimed, the face is expanded like any other and the search looks
        // for another end. Two characters sent to one block thus finish on different cells when
        // both claim.
        if (atGoal && claimStandCell(current)) {
            holdsClaim = claimGoal;
            finishPath(current);
            openList = nullptr;
            return;
        }

        const bool expanded = expandFace(character, current, [&](BlockFace* next, bool fresh) {
            // With a climb factor of 1 a step costs between 25 and 75, so routes vary and need not
            // be the shortest. The synchronised draw is made even when the cost is then discarded,
            // so the order and number of neighbours visited affect the shared random sequence.
            const float g = gOf(node) + next->getClimbCostFactor() * 50.0f * syncedRandomFloat(0.5f, 1.5f);
            PathSearchNode* nextNode = nodeOf(next);
            if (fresh || g < gOf(nextNode)) {
                hOf(nextNode) = distanceBetween(goal->center, next->getCenter());
                parentOf(nextNode) = current;
                gOf(nextNode) = g;
                fOf(nextNode) = g + hOf(nextNode);
                // Tracks the face nearest the goal by h alone, whatever it cost to reach, for use
                // as a partial end.
                if (!best || hOf(nextNode) < hOf(nodeOf(best)))
                    best = next;
                if (!fresh)
                    removeOpen(next);
                insertOpen(next);
            }
        });
        if (!expanded) {
            failSearch();
            return;
        }
    }
    failSearch();
}

// Spreads by walking cost alone (f equals g), with no random draw and no limit but the node pool.
// The first face taken from the list that is far enough away wins, so it is the cheapest to reach,
// not the farthest.
void TerrainPath::findPathAwayFrom(TerrainCharacter* character, int x, int y, int z, float minDistance)
{
    BlockFace* start = beginSearch(character, x, y, z, false);
    if (!start)
        return;
    const Vec3 centre = goalPoint;
    // The distance of each open face from the cell's centre, in node order.
    std::vector<float> distances;
    if (!openNode(start)) {
        failSearch();
        return;
    }
    // Entry 0 belongs to the start and is 0, so the start itself qualifies only if minDistance is
    // 0 or less.
    distances.push_back(0.0f);
    PathSearchNode* startNode = nodeOf(start);
    gOf(startNode) = 0.0f;
    fOf(startNode) = 0.0f;
    insertOpen(start);
    std::vector<PathSearchNode>& pool = pathNodePool();

    while (openList) {
        BlockFace* current = openList;
        PathSearchNode* node = nodeOf(current);
        lastF = fOf(node);
        lastG = gOf(node);
        // The node's position in the pool is the index here. This holds because each record taken
        // by openNode is matched by exactly one push_back.
        if (distances[static_cast<size_t>(node - pool.data())] >= minDistance && claimStandCell(current)) {
            holdsClaim = claimGoal;
            Block* block = current->block;
            // The goal fields held the cell to flee from; they now describe the block that was
            // reached.
            goalPoint = block->center;
            const Vec3 cell = block->getCell();
            goalCell = cell;
            finishPath(current);
            openList = nullptr;
            return;
        }

        const bool expanded = expandFace(character, current, [&](BlockFace* next, bool fresh) {
            if (fresh)
                distances.push_back(distanceBetween(centre, next->getCenter()));
            const float g = gOf(node) + next->getClimbCostFactor() * 50.0f;
            PathSearchNode* nextNode = nodeOf(next);
            if (fresh || g < gOf(nextNode)) {
                parentOf(nextNode) = current;
                gOf(nextNode) = g;
                fOf(nextNode) = g;
                if (!fresh)
                    removeOpen(next);
                insertOpen(next);
            }
        });
        if (!expanded) {
            failSearch();
            return;
        }
    }
    failSearch();
}

// Closes the current face and hands its usable neighbours to the callback, which sets costs and
// list position. The callback must insert a fresh neighbour, since openNode leaves it unlisted.
// False means the node pool ran out, and both searches then fail.
template <class OnNeighbour>
bool TerrainPath::expandFace(TerrainCharacter* character, BlockFace* current, OnNeighbour&& onNeighbour)
{
    ++expansions;
    // Closing comes before the links are visited, so a neighbour that links back is skipped. A
    // closed face is not reopened, even for a cheaper way.
    current->pathStamp = closedStamp;
    removeOpen(current);
    if (!current->links)
        return true;
    for (int i = 0; i < 4; ++i) {
        BlockFace* next = current->links[i];
        if (!next || next->pathStamp == closedStamp)
            continue;
        if (!usableLink(character, current, next)) {
            next->pathStamp = closedStamp;
            continue;
        }
        const bool fresh = next->pathStamp != openStamp;
        if (fresh && !openNode(next))
            return false;
        onNeighbour(next, fresh);
    }
    return true;
}

// Turns the chain ending at this face into waypoints. Distances are measured in a last pass
// because addWaypoint still moves earlier points while the list grows.
void TerrainPath::finishPath(BlockFace* end)
{
    // Computed the same way as in claimStandCell, and stored so that reset releases this very cell
    // even if mode or wallOffset changes later.
    claimedCell = getFaceStandCell(end);
    endFace = end;
    waypointCount = 0;
    appendFacesFrom(end);
    if (waypointCount < 1)
        return;

    // The last point has no successor to adjust it in addWaypoint, so its height is settled here:
    // a path ending on a wall stops at the bottom of the block.
    Waypoint& last = waypoints[static_cast<size_t>(waypointCount - 1)];
    if (!isTopOrBottom(end->direction) && end->block)
        last.y = end->block->corner.y;
    Terrain* terrain = end->block ? end->block->terrain : nullptr;
    if (isLiquidAt(terrain, last.x, last.y, last.z))
        last.y += waterRaise;

    // Each pass writes the next point's distance, so segments of 50 and 30 give 0, 50 and 80.
    for (int32_t i = 0; i < waypointCount; ++i) {
        Waypoint& w = waypoints[static_cast<size_t>(i)];
        if (i == 0)
            w.distanceFromStart = 0.0f;
        if (i + 1 < waypointCount) {
            const Waypoint& n = waypoints[static_cast<size_t>(i + 1)];
            w.segmentLength = distanceBetween(Vec3{w.x, w.y, w.z}, Vec3{n.x, n.y, n.z});
            waypoints[static_cast<size_t>(i + 1)].distanceFromStart = w.distanceFromStart + w.segmentLength;
        } else {
            w.segmentLength = 0.0f;
        }
    }
}

void TerrainPath::appendFacesFrom(BlockFace* face)
{
    // The parent chain, walked back iteratively: a long path must not recurse
    // thousands of frames deep. No chain is longer than the node pool.
    std::vector<BlockFace*> chain;
    const size_t limit = pathNodePool().size();
    for (BlockFace* at = face; at && chain.size() <= limit; at = parentOf(nodeOf(at))) {
        if (at->pathStamp != openStamp && at->pathStamp != closedStamp)
            break; // not a face of this search
        chain.push_back(at);
    }
    if (chain.empty())
        return;
    // The start face is added twice: the first waypoint takes the character's real position, the
    // second the face's own stand point. Faces A, B, C give four waypoints.
    addWaypoint(chain.back());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        addWaypoint(*it);
}

// Appends a face, then bends the waypoint before it, since the right corner point depends on where
// the path goes next. The first waypoint is never moved.
void TerrainPath::addWaypoint(BlockFace* face)
{
    // Growth must happen before the reference below is taken, because resize can move the
    // elements.
    if (waypointCount >= static_cast<int32_t>(waypoints.size()))
        waypoints.resize(waypoints.size() + 10);

    const Vec3 stand = getFaceStandPoint(face);
    Waypoint& added = waypoints[static_cast<size_t>(waypointCount)];
    added = Waypoint{};
    Block* block = face->block;
    if (block) {
        const Vec3 cell = block->getCell();
        added.cellX = cell.x;
        added.cellY = cell.y;
        added.cellZ = cell.z;
        added.blockId = block->objectId;
    }
    added.direction = face->direction;
    added.addOnType = face->getAddOnType();
    const Vec3 point = waypointCount == 0 ? startPoint : stand;
    added.x = point.x;
    added.y = point.y;
    added.z = point.z;
    lastStandPoint = stand;
    lastFace = face;
    ++waypointCount;

    if (waypointCount >= 3) {
        Waypoint& w = waypoints[static_cast<size_t>(waypointCount - 2)];
        const Waypoint& n = added;
        const bool wFlat = isTopOrBottom(w.direction);
        const bool nFlat = isTopOrBottom(n.direction);
        // Between two floors or two ceilings, the point moves from the middle of its face towards
        // the next cell. Going from cell x 4 to 5 adds 25 to x.
        if (wFlat && n.direction == w.direction) {
            if (w.cellX != n.cellX)
                w.x += towards(w.cellX, n.cellX, 25.0f);
            if (w.cellZ != n.cellZ)
                w.z += towards(w.cellZ, n.cellZ, 25.0f);
        } else if (wFlat) {
            // Going down over an edge: the point moves out to just short of the wall line. With a
            // wallOffset of 10, a wall point at x 110 and a floor point at 75, it lands at 110 - 8
            // = 102.
            if (n.y <= w.y) {
                const float back = wallOffset * 0.8f;
                if (w.x != n.x)
                    w.x = n.x + towards(n.x, w.x, back);
                else
                    w.z = n.z + towards(n.z, w.z, back);
            } else {
                // Going up: the point moves to the foot of the wall, straight below the next one.
                w.x = n.x;
                w.z = n.z;
            }
        } else if (n.direction == w.direction) {
            if (w.cellX != n.cellX)
                w.x += towards(w.cellX, n.cellX, 25.0f);
            if (w.cellY != n.cellY)
                w.y += towards(w.cellY, n.cellY, 25.0f);
            if (w.cellZ != n.cellZ)
                w.z += towards(w.cellZ, n.cellZ, 25.0f);
            w.y -= 25.0f;
        } else if (nFlat) {
            // Leaving a wall for a floor or ceiling: the point takes the height of the next one,
            // so the last stretch is level.
            w.y = n.y;
        } else {
            // Round a corner between two walls, the point keeps its distance from its own wall and
            // slides along it to the line of the next.
            if (w.direction == FaceMinusX || w.direction == FacePlusX)
                w.z = n.z;
            else
                w.x = n.x;
            w.y -= 25.0f;
        }
        if (isLiquidAt(block ? block->terrain : nullptr, w.x, w.y, w.z))
            w.y += waterRaise;
    }
    if (waypointCount >= 2)
        finished = false;
}

// The point where a character stands for a face, set off from the surface by its direction. In
// mode 3, or without a block, it is the bare face centre.
Vec3 TerrainPath::getFaceStandPoint(BlockFace* face)
{
    Vec3 point = face->getCenter();
    if (mode == 3 || !face->block)
        return point;
    Block* block = face->block;
    switch (face->direction) {
    case FaceTop:
        // Blocks lower than 50 use their real height: a corner at 100 and a height of 20 give 121.
        point.y = (block->height < 50 ? block->corner.y + block->height : point.y) + 1.0f;
        break;
    case FaceBottom:
        point.y -= 40.0f;
        break;
    case FaceMinusX:
        point.x -= wallOffset;
        break;
    case FacePlusX:
        point.x += wallOffset;
        break;
    case FaceMinusZ:
        point.z -= wallOffset;
        break;
    case FacePlusZ:
        point.z += wallOffset;
        break;
    default:
        break;
    }
    return point;
}

// Prefers the terrain of the claim grid, so that the cell matches the grid's indices. Without any
// terrain the result is -1 on each axis, which tryClaimCell refuses.
Vec3 TerrainPath::getFaceStandCell(BlockFace* face)
{
    Terrain* terrain = pathTerrain ? pathTerrain : (face->block ? face->block->terrain : nullptr);
    if (!terrain)
        return Vec3{-1.0f, -1.0f, -1.0f};
    return toVec3(terrain->worldToBlockCoords(getFaceStandPoint(face)));
}

// Compares the cells of the blocks walked on, not the cells the character stands in.
bool TerrainPath::passesThroughCell(float x, float y, float z) const
{
    for (int32_t i = 0; i < waypointCount; ++i) {
        const Waypoint& w = waypoints[static_cast<size_t>(i)];
        if (w.cellX == x && w.cellY == y && w.cellZ == z)
            return true;
    }
    return false;
}

// Diagonal neighbours count too: a waypoint's block may be anywhere in the 3 by 3 by 3 cells
// around the given one.
bool TerrainPath::passesNearCell(float x, float y, float z) const
{
    for (int32_t i = 0; i < waypointCount; ++i) {
        const Waypoint& w = waypoints[static_cast<size_t>(i)];
        if (std::fabs(w.cellX - x) <= 1.0f && std::fabs(w.cellY - y) <= 1.0f && std::fabs(w.cellZ - z) <= 1.0f)
            return true;
    }
    return false;
}

// Moves the follower on by a distance and may pass several waypoints in one call. With waypoints
// at 0, 50 and 100, a total of 60 gives index 1 and fraction 0.2. A total of exactly 100 is still
// the end of the last segment; finished is set only beyond it, and then further calls do nothing
// until clear.
void TerrainPath::advance(float distance)
{
    if (waypointCount < 1 || finished)
        return;
    travelled += distance;
    while (currentIndex + 1 < waypointCount &&
           travelled > waypoints[static_cast<size_t>(currentIndex + 1)].distanceFromStart)
        ++currentIndex;
    if (currentIndex + 1 < waypointCount) {
        const Waypoint& w = waypoints[static_cast<size_t>(currentIndex)];
        // Two waypoints can coincide, for example when the character already stands on the first
        // stand point; the test avoids dividing by zero.
        segmentFraction = w.segmentLength > 0.0f ? (travelled - w.distanceFromStart) / w.segmentLength : 0.0f;
    } else {
        finished = true;
        segmentFraction = 0.0f;
    }
}

Vec3 TerrainPath::getCurrentPoint() const
{
    if (waypointCount < 1)
        return Vec3{};
    const auto at = [this](int32_t i) {
        const Waypoint& w = waypoints[static_cast<size_t>(i)];
        return Vec3{w.x, w.y, w.z};
    };
    const Vec3 p1 = at(currentIndex);
    if (finished || currentIndex + 1 >= waypointCount)
        return p1;
    const Vec3 p2 = at(currentIndex + 1);
    const float t = segmentFraction;
    if (!smooth)
        return Vec3{p1.x + (p2.x - p1.x) * t, p1.y + (p2.y - p1.y) * t, p1.z + (p2.z - p1.z) * t};
    // The curve needs a point on either side of the segment; at the ends of the path the nearest
    // end point is used twice.
    const Vec3 p0 = currentIndex > 0 ? at(currentIndex - 1) : p1;
    const Vec3 p3 = currentIndex + 2 < waypointCount ? at(currentIndex + 2) : p2;
    const float t2 = t * t;
    const float t3 = t2 * t;
    // A Catmull-Rom curve: t = 0 gives exactly b and t = 1 exactly c, so it passes through the
    // waypoints. Distances are still measured along straight segments, so smoothing changes the
    // position but not the progress.
    const auto spline = [t, t2, t3](float a, float b, float c, float d) {
        return 0.5f * (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t2 +
                       (3.0f * b - a - 3.0f * c + d) * t3);
    };
    return Vec3{spline(p0.x, p1.x, p2.x, p3.x), spline(p0.y, p1.y, p2.y, p3.y), spline(p0.z, p1.z, p2.z, p3.z)};
}

Vec3 TerrainPath::getStartPoint() const
{
    if (waypointCount < 1)
        return Vec3{};
    const Waypoint& w = waypoints[0];
    return Vec3{w.x, w.y, w.z};
}

Vec3 TerrainPath::getEndPoint() const
{
    if (waypointCount < 1)
        return Vec3{};
    const Waypoint& w = waypoints[static_cast<size_t>(waypointCount - 1)];
    return Vec3{w.x, w.y, w.z};
}

// An empty path also gives 0, so 0 alone does not prove arrival.
float TerrainPath::getDistanceToNextWaypoint() const
{
    if (waypointCount < 1 || finished)
        return 0.0f;
    const int32_t next = currentIndex + 1 < waypointCount ? currentIndex + 1 : currentIndex;
    const Waypoint& w = waypoints[static_cast<size_t>(next)];
    return distanceBetween(getCurrentPoint(), Vec3{w.x, w.y, w.z});
}

// The straight distance to the last waypoint, which on a winding path is shorter than the way
// still to walk.
float TerrainPath::getDistanceToEnd() const
{
    if (waypointCount < 1 || finished)
        return 0.0f;
    return distanceBetween(getCurrentPoint(), getEndPoint());
}
