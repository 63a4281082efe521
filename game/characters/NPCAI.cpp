/*
 * Turns each decision of a computer-controlled character into orders on its owner: a block to walk
 * to, a block or character to hold as target, and the attacking or idle state. makeDecision hands
 * over to the tests of runChain, which write to the owner as they go, so a test that reports false
 * may already have dropped a goal or target before the next one looks. Melee and ranged fighting
 * share the rules for who may be chosen but prove reach differently: one by path searches, the
 * other by angle, range and line of sight. Random choices come from the synced functions, so
 * adding, dropping or reordering a draw shifts what later draws return.
 */
#include "game/characters/NPCAI.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/characters/TerrainNPC.h"
#include "game/items/GameWeapon.h"
#include "game/items/TerrainItem.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr float kBlock = 50.0f;
// Serves both as a plain length and as a squared distance; as a square it stands for 100000 units,
// or 2000 cells of 50.
constexpr float kUnlimited = 1.0e10f;
constexpr float kPi = 3.14159265358979323846f;
// Left of the path within which a walk to a target is simply kept going.
constexpr float kKeepGoing = 200.0f;
constexpr int32_t kResourceKind = 1;
constexpr int32_t kResourceType = 80;
constexpr int32_t kBuildingKind = 4;
constexpr int32_t kRepairSearchLimit = 120;

// No square root is taken, so callers compare with a squared reach: 400 units is tested as 160000.
float squaredDistance(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

Vec3 cellOf(const Block* block)
{
    return Vec3{static_cast<float>(block->cellX), static_cast<float>(block->cellY), static_cast<float>(block->cellZ)};
}

// Cell 2 spans 100 to 150 on an axis, so its centre is 2 * 50 + 25 = 125.
Vec3 centreOf(const Block* block)
{
    return Vec3{block->cellX * kBlock + 25.0f, block->cellY * kBlock + 25.0f, block->cellZ * kBlock + 25.0f};
}

Vec3 positionOf(const TerrainCharacter* c)
{
    return Vec3{c->x, c->y, c->z};
}

// A null block counts as absent, so the result of a lookup can be passed in unchecked.
bool present(const Block* block)
{
    return block && !block->dead;
}

// Present, solid and neither falling nor about to go.
bool standingBlock(const Block* block)
{
    return present(block) && !block->passable && !block->falling && !block->isMarkedForDeletion();
}

// The last waypoint holds the length of the whole path, not what is left of it; a path without
// waypoints counts as 0.
float pathLength(const TerrainPath* path)
{
    return path->waypointCount > 0 ? path->waypoints[static_cast<size_t>(path->waypointCount - 1)].distanceFromStart
                                   : 0.0f;
}

// The lower bound keeps a walker that has overshot the last waypoint from getting a negative rest.
float pathLeft(const TerrainPath* path)
{
    return path->finished ? 0.0f : std::max(0.0f, pathLength(path) - path->travelled);
}

// A short path that still ends within work reach of the block.
bool endsWithinReach(const TerrainPath* path, const Block* block, float reach)
{
    // A reach of 0, the default in shortSearch, switches this exception off. The waypoint count is
    // tested before the end point is asked for, as an empty path has no end to measure.
    return reach > 0.0f && path->waypointCount > 0 &&
           squaredDistance(path->getEndPoint(), block->center) <= reach * reach;
}

// Team 0 is nobody's enemy, so its blocks and characters are passed over whatever the owner's
// team.
bool isEnemyTeam(int32_t team, int32_t ownTeam)
{
    return team != 0 && team != ownTeam;
}

} // namespace

NPCAI::NPCAI(TerrainNPC* npc, int32_t type) : owner(npc), aiType(type)
{
    className = "NPCAI";
    // 60 degrees is about 1.047 radians. The side is drawn once here and not per decision, so an
    // orbiting owner does not swing back and forth.
    orbitAngle = syncedRandomSign() * 60.0f * kPi / 180.0f;
}

// ---- shared steps -------------------------------------------------------------

Terrain* NPCAI::terrain() const
{
    return owner ? owner->terrain : nullptr;
}

bool NPCAI::shortSearch(const Vec3& cell, int32_t face, bool acceptShort, float* length, float reach)
{
    TerrainPath* search = owner->searchPath;
    search->findPath(owner, static_cast<int>(cell.x), static_cast<int>(cell.y), static_cast<int>(cell.z), face,
                     true);
    // The block is needed for the reach exception alone; an empty cell loses that exception but
    // can still be reached by a full path.
    const Block* block = terrain()->getBlockAt(static_cast<int>(cell.x), static_cast<int>(cell.y),
                                               static_cast<int>(cell.z));
    const bool found = !search->failed && (acceptShort || !search->partial ||
                                           (block && endsWithinReach(search, block, reach)));
    // Written even when the search failed, so a caller has to look at the result before it uses
    // the length.
    if (length)
        *length = pathLength(search);
    // The reset comes last because the result and the length are read from this path's flags and
    // waypoints.
    search->reset();
    return found;
}

bool NPCAI::walksTo(const Block* block, int32_t face) const
{
    // Another face of the same block counts as another goal.
    if (!owner->hasGoal() || !block || owner->goalFace != face)
        return false;
    const Block* goal = owner->getGoalBlock();
    if (goal)
        return goal == block;
    // Without a goal block to compare, both the recorded cell and the id must match, so a
    // different block in the same cell is not taken for the old goal. Cells are whole numbers held
    // as floats, which makes == exact here.
    const Vec3 cell = cellOf(block);
    return cell.x == owner->goalCell.x && cell.y == owner->goalCell.y && cell.z == owner->goalCell.z &&
           block->objectId == owner->goalBlockId;
}

void NPCAI::dropGoalIfLost()
{
    // Run before walksTo is asked, since otherwise a failed path to the right block would pass for
    // a walk under way.
    if (owner->path->failed || (owner->hasGoal() && !owner->isGoalValid()))
        owner->moveToBlock(nullptr, -1, false, 0);
}

void NPCAI::dropTargets()
{
    owner->clearTargetBlock();
    owner->clearTargetCharacter();
}

bool NPCAI::isCandidate(const TerrainCharacter* c) const
{
    return c != owner && !c->dead && !c->isReleased() && c->attackable && !c->isCloaked() && c->targetable &&
           isEnemyTeam(c->team, owner->team);
}

bool NPCAI::displaces(const TerrainCharacter* candidate, float d2, const TerrainCharacter* best, float bestD2) const
{
    // The first candidate wins without a distance comparison, which is why nearestCandidate can
    // start bestD2 at 0.
    if (!best || d2 < bestD2)
        return true;
    // Reached when the candidate is not nearer: with preferFlagged, a flagged one 300 units away
    // still displaces an unflagged one at 100.
    return preferFlagged && candidate->flagged && !best->flagged;
}

TerrainCharacter* NPCAI::nearestCandidate(float reach2,
                                         const std::function<bool(TerrainCharacter*, float)>& canWin)
{
    const Vec3 from = owner->getCenterPosition();
    TerrainCharacter* best = nullptr;
    float bestD2 = 0.0f;
    // A copy: a search never changes the list, but it is the terrain's.
    const std::list<TerrainCharacter*> characters = terrain()->characters;
    for (TerrainCharacter* c : characters) {
        if (!isCandidate(c))
            continue;
        const float d2 = squaredDistance(from, c->getCenterPosition());
        // canWin is asked last because it may run a whole path search or a raycast; it is spent on
        // candidates that would otherwise take the lead. A candidate exactly at the reach still
        // counts.
        if (d2 > reach2 || !displaces(c, d2, best, bestD2) || !canWin(c, d2))
            continue;
        best = c;
        bestD2 = d2;
    }
    return best;
}

bool NPCAI::alreadyChasing(const TerrainCharacter* c) const
{
    // Keeps both fight tests from ordering the same walk again at each decision. Once the target
    // steps onto another block this turns false and a new walk is ordered.
    const Block* block = c->getBlockAtOccupiedCell();
    return c == owner->getTargetCharacter() && block && owner->getGoalBlock() == block;
}

bool NPCAI::blockPassesFilters(const Block* block) const
{
    // A negative filter is off. With excludedKind 4 and requiredKind -1, everything but buildings
    // passes.
    const int32_t kind = block->getKind();
    return (excludedKind < 0 || kind != excludedKind) && (requiredKind < 0 || kind == requiredKind);
}

// ---- the ranged view --------------------------------------------------------

bool NPCAI::isStanding() const
{
    if (owner->alwaysFullSpeed)
        return true;
    // Probes 10 units below the owner's position: at y = 100 it looks at y = 90, inside the cell
    // under the feet. A climber or a character in mid-air is not standing, and canShootAt then
    // refuses every shot.
    return !owner->isClimbing() && terrain()->getBlockAtWorld(owner->x, owner->y - 10.0f, owner->z) != nullptr;
}

bool NPCAI::elevationAllowed(const Vec3& point) const
{
    const float limit = owner->weapon->maxAimAngle;
    // A weapon without a limit aims anywhere.
    if (limit <= 0.0f)
        return true;
    // The limit is in degrees and applies upward and downward alike. A point 50 units higher and
    // 100 units away gives asin(0.5) = 30 degrees, allowed by a limit of 30 and refused by one of
    // 25.
    const Vec3 from = owner->getCenterPosition();
    const float distance = std::sqrt(squaredDistance(from, point));
    if (distance <= 0.0f)
        return true;
    // Rounding can push the ratio just past 1, where asin returns NaN and the comparison below
    // would refuse a point straight overhead even for a limit of 90.
    const float ratio = std::clamp((point.y - from.y) / distance, -1.0f, 1.0f);
    return std::fabs(std::asin(ratio) * 180.0f / kPi) <= limit;
}

bool NPCAI::hasLineOfSight(const Vec3& point) const
{
    if (!owner->weapon->checksLineOfSight)
        return true;
    const Block* atLaunch = terrain()->getBlockAtWorld(owner->launchPoint.x, owner->launchPoint.y,
                                                       owner->launchPoint.z);
    // The ray below starts at the owner's centre, so a launch point buried in a block has to be
    // caught separately.
    if (atLaunch && !atLaunch->shootThrough)
        return false;
    return terrain()->raycastBlocksSimple(0, false, false, true, false, owner->getCenterPosition(), point) ==
           nullptr;
}

bool NPCAI::canShootAt(const Vec3& point, bool standing) const
{
    // The cheap tests come first, so the raycast is run only for a point that passes them.
    return standing && elevationAllowed(point) && hasLineOfSight(point);
}

bool NPCAI::withinWeaponRange(const Vec3& point) const
{
    const float range = owner->weapon->range;
    return squaredDistance(owner->getCenterPosition(), point) <= range * range;
}

// ---- the tests ----------------------------------------------------------------

bool NPCAI::walkToGoal()
{
    Terrain* world = terrain();
    // A command cell outside the world means there is no order to follow; reporting false lets the
    // next test of the chain run.
    const Vec3 command = owner->commandCell;
    if (!world || !world->isInside(static_cast<int32_t>(command.x), static_cast<int32_t>(command.y),
                                   static_cast<int32_t>(command.z)))
        return false;
    dropGoalIfLost();

    Block* goal = owner->getCommandBlock();
    int32_t face = owner->commandFace;
    if (!goal) {
        // With no block to stand for the command, the owner heads for the first block found below
        // the cell and its top face, 0.
        goal = world->findBlockBelow(static_cast<int32_t>(command.x), static_cast<int32_t>(command.y),
                                     static_cast<int32_t>(command.z));
        face = 0;
    }

    if (!owner->hasGoal() || owner->pathGaveUp) {
        // There is nowhere to walk, but the order still stands, so the decision counts as handled
        // and the owner is not sent idle.
        if (!goal)
            return true;
    } else if (walksTo(goal, face)) {
        // Arrival reports false. That is what lets type 3 go on to fight at its goal and type 2
        // fall through to idle.
        return !owner->path->finished;
    }
    // An orbiting shooter stops within its weapon's range, off to its side.
    GameWeapon* weapon = owner->weapon;
    // The spot is worked out from where the owner stands now, and the walksTo test above compares
    // with the command block rather than this spot. An owner on its way to a spot therefore gets a
    // new one at the next decision, turned again to the same side, and so circles the goal.
    if (orbiting && goal && weapon && weapon->range > 100.0f) {
        const float range = weapon->range;
        const Vec3 from = owner->getCenterPosition();
        const Vec3 to = centreOf(goal);
        const float d2 = squaredDistance(from, to);
        if (d2 <= range * range) {
            const float a = std::atan2(from.z - to.z, from.x - to.x) + orbitAngle;
            // Keeps the present distance, but no more than 0.8 of the range and no less than 200,
            // with the range itself as the last word. Range 300 at distance 250 gives 240; range
            // 150 gives 150, as the 200 is cut back.
            const float m = std::min(range, std::max(std::min(std::sqrt(d2), 0.8f * range), 200.0f));
            // For a goal cell 20, 20, an owner due +x of it, m = 240 and +60 degrees, x is 20 +
            // 0.5 * 4.8 = 22.4, cell 22, and z is 20 + 0.866 * 4.8 = 24.16, cell 24. The clamp
            // keeps spots near the border inside the world.
            const int32_t cx =
                std::clamp(static_cast<int32_t>(goal->cellX + std::cos(a) * m / kBlock), 0, world->getSizeX() - 1);
            const int32_t cz =
                std::clamp(static_cast<int32_t>(goal->cellZ + std::sin(a) * m / kBlock), 0, world->getSizeZ() - 1);
            goal = world->findBlockBelow(cx, static_cast<int32_t>(command.y), cz);
            if (!goal)
                return true;
        }
    }
    owner->moveToBlock(goal, face, face < 0, 0);
    return true;
}

TerrainCharacter* NPCAI::findFollowed() const
{
    // Looked up by id at each decision instead of keeping a pointer, so a followed character that
    // has left the list is simply not found.
    for (TerrainCharacter* c : terrain()->characters)
        if (c->objectId == followedId && !c->dead && !c->isReleased())
            return c;
    return nullptr;
}

bool NPCAI::followPlayer()
{
    if (followedId < 0 || !terrain())
        return false;
    TerrainCharacter* followed = findFollowed();
    if (!followed)
        return false;
    const float distance = std::sqrt(squaredDistance(followed->getCenterPosition(), owner->getCenterPosition()));
    // Close enough: the walk stops, and false lets type 6 turn to fighting while type 5 goes idle.
    if (distance < followDistance) {
        owner->clearTargetBlock();
        owner->moveToBlock(nullptr, -1, false, 0);
        return false;
    }
    Block* block = followed->getBlockAtOccupiedCell();
    int32_t face = followed->getOccupiedFace();
    // A followed character that occupies no block, for instance in mid-air, is followed along the
    // ground beneath it.
    if (!block) {
        block = terrain()->findBlockBelowWorld(followed->x, followed->y, followed->z);
        face = 0;
    }
    if (!block)
        return false;
    if (walksTo(block, face))
        return !owner->path->finished;
    owner->clearTargetBlock();
    owner->moveToBlock(block, face, true, 0);
    return true;
}

bool NPCAI::collectNearestItem()
{
    Terrain* world = terrain();
    if (!world)
        return false;
    const Vec3 from = owner->getCenterPosition();
    Block* best = nullptr;
    float bestD2 = 0.0f;
    // A copy: the collect test may change the list it asks.
    const std::list<TerrainItem*> items = world->items;
    for (TerrainItem* item : items) {
        if (!item->canBeCollectedBy(owner))
            continue;
        // Looks one cell under the item: for an item at y = 125 that is y = 75. An item above an
        // empty cell is skipped, as there is no block to walk onto.
        Block* below = world->getBlockAtWorld(item->x, item->y - kBlock, item->z);
        if (!below)
            continue;
        const BlockFace* top = below->getFace(0);
        if (!top || top->getAttachLevel() < 1)
            continue;
        const float d2 = squaredDistance(from, Vec3{item->x, item->y, item->z});
        if (!best || d2 < bestD2) {
            best = below;
            bestD2 = d2;
        }
    }
    if (!best)
        return false;
    owner->clearTargetBlock();
    owner->moveToBlock(best, 0, false, 0);
    return true;
}

bool NPCAI::seekNearestResourceBlock()
{
    Terrain* world = terrain();
    if (!world)
        return false;
    // find is used because operator[] would add an empty entry to the terrain's index.
    auto indexed = world->blocksByKind.find(kResourceKind);
    if (indexed == world->blocksByKind.end())
        return false;
    const Vec3 from = owner->getCenterPosition();
    const Block* best = nullptr;
    float bestD2 = 0.0f;
    for (const Block* block : indexed->second) {
        // A deposit with another block on top of it is left out.
        if (!standingBlock(block) || block->getTypeId() != kResourceType || block->getBlockAbove())
            continue;
        const auto* deposit = dynamic_cast<const TerrainResourceBlock*>(block);
        if (!deposit || deposit->getMineralAmount() <= 0)
            continue;
        const float d2 = squaredDistance(from, centreOf(block));
        if (!best || d2 < bestD2) {
            best = block;
            bestD2 = d2;
        }
    }
    if (!best)
        return false;
    // The deposit becomes the character's command, replacing the cell it was sent to before, so
    // that walkToGoal can do the walking.
    owner->commandCell = cellOf(best);
    owner->commandFace = -1;
    // The result is ignored on purpose of the return below: an owner that has arrived at its
    // deposit still counts as busy, so type 10 fights or follows only when no deposit qualifies.
    walkToGoal();
    return true;
}

bool NPCAI::seekDamagedTeamBlock()
{
    Terrain* world = terrain();
    if (!world)
        return false;
    Block* current = owner->getCommandBlock();
    if (owner->path->failed || (owner->hasGoal() && !owner->isGoalValid())) {
        owner->moveToBlock(nullptr, -1, false, 0);
        current = nullptr;
    }
    // A standing block's own cell is solid: its path ends short beside it.
    if (const Block* goal = owner->getGoalBlock())
        if (goal->hp < goal->maxHp && !owner->hasTargetBlock() && !owner->hasTargetCharacter() &&
            (!owner->path->partial || endsWithinReach(owner->path, goal, kWorkReach)) &&
            pathLeft(owner->path) <= kKeepGoing)
            return true;

    Block* best = nullptr;
    auto team = world->blocksByTeam.find(owner->team);
    if (team != world->blocksByTeam.end()) {
        TerrainPath* search = owner->searchPath;
        const int32_t savedLimit = search->maxExpansions;
        // Bounds the cost of each search, as many damaged blocks may be tried in one decision. The
        // path object also serves the other searches, so the old limit must be put back on every
        // way out of this part.
        search->maxExpansions = kRepairSearchLimit;
        const Vec3 from = owner->getCenterPosition();
        float bestD2 = kUnlimited;
        float bestLength = kUnlimited;
        // A copy: a search never changes the blocks, but the list is the terrain's.
        const std::list<Block*> blocks = team->second;
        for (Block* block : blocks) {
            if (!standingBlock(block) || block->hp >= block->maxHp)
                continue;
            const float d2 = squaredDistance(from, centreOf(block));
            // 640000 is 800 squared, or 16 cells. A block farther away than the best so far is not
            // searched at all, so a new best must be no farther in a straight line and also have
            // the shorter path.
            if (d2 >= 640000.0f || d2 > bestD2)
                continue;
            float length = 0.0f;
            if (shortSearch(cellOf(block), -1, false, &length, kWorkReach) && length < bestLength) {
                best = block;
                bestD2 = d2;
                bestLength = length;
            }
        }
        search->maxExpansions = savedLimit;
    }
    if (!best)
        return false;
    if (best != current) {
        owner->clearTargetBlock();
        owner->moveToBlock(best, -1, true, 0);
    }
    return true;
}

bool NPCAI::pursueTarget()
{
    Terrain* world = terrain();
    if (!owner->weapon || !world)
        return false;
    // The target block goes together with the goal here, since in a melee pursuit the block walked
    // to is also the block to strike.
    if (owner->path->failed || (owner->hasGoal() && !owner->isGoalValid())) {
        owner->clearTargetBlock();
        owner->moveToBlock(nullptr, -1, false, 0);
    }
    // Within the last 200 units, four cells, of a walk to a block, the choice is left alone; a new
    // search now could turn the owner away just before it arrives.
    if (owner->hasGoal() && owner->hasTargetBlock() && !owner->hasTargetCharacter() && !owner->path->partial &&
        pathLeft(owner->path) <= kKeepGoing)
        return true;

    // Type 8 hunts without a search range: it accepts paths that end short and judges blocks by
    // straight distance instead of path length.
    const bool hunting = aiType == 8;
    const Vec3 from = owner->getCenterPosition();
    float reach2 = kUnlimited;
    if (TerrainCharacter* target = owner->getTargetCharacter()) {
        if (hunting) {
            if (!owner->isTargetCharacterValid())
                dropTargets();
        } else {
            reach2 = characterSearchRange * characterSearchRange;
            if (!owner->isTargetCharacterValid() || squaredDistance(from, positionOf(target)) > reach2)
                dropTargets();
        }
    } else if (!hunting) {
        reach2 = characterSearchRange * characterSearchRange;
    }

    // Asked again because the checks above may have dropped the target.
    if (TerrainCharacter* target = owner->getTargetCharacter()) {
        const Vec3 cell = target->getOccupiedCell();
        const bool goalThere = owner->hasGoal() && owner->goalCell.x == cell.x && owner->goalCell.y == cell.y &&
                               owner->goalCell.z == cell.z;
        // While the target stays in the goal cell the current path is kept; once it has moved, the
        // way to its new cell has to be proved first.
        if (!goalThere) {
            Block* block = target->getBlockAtOccupiedCell();
            if (block && shortSearch(cell, target->getOccupiedFace(), hunting, nullptr)) {
                owner->setTargetBlockRecord(block);
                owner->moveToBlock(block, target->getOccupiedFace(), true, 0);
            } else {
                // The target cannot be reached, so it is given up and the search below may choose
                // another character.
                dropTargets();
            }
        }
        if (owner->hasTargetCharacter() && owner->hasTargetBlock())
            return true;
    }

    if (seekCharacters) {
        // A hunter takes the nearest candidate without proof of a path; others need a block under
        // the candidate and a complete path to it.
        TerrainCharacter* best = nearestCandidate(reach2, [&](TerrainCharacter* c, float) {
            return hunting || (c->getBlockAtOccupiedCell() &&
                               shortSearch(c->getOccupiedCell(), c->getOccupiedFace(), false, nullptr));
        });
        if (best && !alreadyChasing(best)) {
            Block* block = best->getBlockAtOccupiedCell();
            owner->setTargetBlockRecord(block);
            owner->setTargetCharacter(best);
            owner->moveToBlock(block, best->getOccupiedFace(), true, 0);
        }
    }
    if (owner->hasTargetCharacter() && owner->hasTargetBlock())
        return true;

    if (!seekBlocks)
        return false;
    // A new block has to beat the length of the path already being walked, so the owner does not
    // change goals for an equal or longer way. Without a usable goal nearly any block passes.
    float bar = (!owner->hasGoal() || owner->pathGaveUp) ? kUnlimited : pathLength(owner->path);
    const int32_t n = static_cast<int32_t>(blockSearchRange / kBlock);
    const Vec3 here = owner->getCellPosition();
    const int32_t hx = static_cast<int32_t>(here.x), hy = static_cast<int32_t>(here.y),
                  hz = static_cast<int32_t>(here.z);
    Block* winner = nullptr;
    // blockSearchRange 200 gives n = 4: 9 by 9 columns and, with half the reach in height, 5
    // layers, 405 cells in all. Each may cost a path search, so the plain tests on the block come
    // first.
    for (int32_t cx = hx - n; cx <= hx + n; ++cx)
        for (int32_t cy = hy - n / 2; cy <= hy + n / 2; ++cy)
            for (int32_t cz = hz - n; cz <= hz + n; ++cz) {
                Block* block = world->getBlockAt(cx, cy, cz);
                if (!present(block) || block->passable || block->isMarkedForDeletion() || !block->attackable ||
                    !isEnemyTeam(block->getTeam(), owner->team) || !blockPassesFilters(block))
                    continue;
                if (hunting) {
                    const float distance = std::sqrt(squaredDistance(from, centreOf(block)));
                    if (distance < bar) {
                        winner = block;
                        bar = distance;
                    }
                    continue;
                }
                float length = 0.0f;
                if (!shortSearch(cellOf(block), -1, false, &length))
                    continue;
                // Something other than a building replaces a building even when its path is
                // longer, say 300 against 120.
                const bool beatsBuilding = winner && winner->getKind() == kBuildingKind &&
                                           block->getKind() != kBuildingKind;
                if (length < bar || beatsBuilding) {
                    winner = block;
                    bar = length;
                }
            }
    if (!winner) {
        owner->clearTargetBlock();
        return false;
    }
    // A winner that is already the goal keeps its path and progress.
    if (winner != owner->getGoalBlock()) {
        owner->setTargetBlockRecord(winner);
        owner->moveToBlock(winner, -1, true, 0);
    }
    return true;
}

bool NPCAI::holdsTarget() const
{
    return owner->hasTargetCharacter() && owner->hasTargetBlock();
}

bool NPCAI::fightAtRange()
{
    Terrain* world = terrain();
    GameWeapon* weapon = owner->weapon;
    if (!weapon || weapon->range <= 0.0f || !world)
        return false;
    owner->updateAimPoint(owner->weapon, 0.0f, 0.0f, 0.0f);
    const bool standing = isStanding();
    const bool hunting = aiType == 8;
    const Vec3 from = owner->getCenterPosition();
    const float reach = weapon->range + characterSearchRange;
    // A range of 300 with a search range of 400 gives 700, so the owner notices characters it must
    // first walk up to. Range itself is tested separately before it attacks.
    const float reach2 = hunting ? kUnlimited : reach * reach;

    if (TerrainCharacter* target = owner->getTargetCharacter(); target && owner->hasTargetBlock()) {
        const Vec3 at = target->getCenterPosition();
        // Sight and angle are tested again at each decision, so a target that slips behind a wall
        // is dropped even at close range.
        const bool keeps = target->attackable && !target->isCloaked() && target->targetable &&
                           squaredDistance(from, at) <= reach2 && hasLineOfSight(at) && elevationAllowed(at);
        if (!keeps)
            dropTargets();
    }
    // A target that is held but out of range still ends the decision: the walk ordered when it was
    // chosen goes on.
    if (holdsTarget() && standing) {
        if (withinWeaponRange(owner->getTargetCharacter()->getCenterPosition()))
            owner->setState(TerrainCharacter::kStateAttacking);
        return true;
    }

    if (seekCharacters) {
        const float range2 = weapon->range * weapon->range;
        // canShootAt is false for an owner that is not standing, so a climber finds no new target
        // here unless it hunts one beyond its range.
        TerrainCharacter* best = nearestCandidate(reach2, [&](TerrainCharacter* c, float d2) {
            // A hunter walks to a character beyond its weapon's range.
            return (hunting && d2 > range2) || canShootAt(c->getCenterPosition(), standing);
        });
        if (best && !alreadyChasing(best)) {
            Block* block = best->getBlockAtOccupiedCell();
            owner->setTargetCellFromCharacter(best);
            owner->setTargetCharacter(best);
            // A character in mid-air has no block of its own, so the walk leads to the ground
            // beneath it.
            if (!block)
                block = world->findBlockBelowWorld(best->x, best->y, best->z);
            owner->moveToBlock(block, -1, false, 0);
        }
    }

    if (holdsTarget()) {
        if (standing && withinWeaponRange(owner->getTargetCharacter()->getCenterPosition()))
            owner->setState(TerrainCharacter::kStateAttacking);
        return true;
    }
    // A block already under fire is kept as long as it can be hit, so the fire is not shifted to
    // each nearer block that turns up.
    if (Block* held = owner->hasTargetBlock() ? owner->getTargetBlock() : nullptr) {
        const Vec3 at = centreOf(held);
        if (owner->isTargetBlockValid() && withinWeaponRange(at) && canShootAt(at, standing)) {
            owner->setState(TerrainCharacter::kStateAttacking);
            return true;
        }
    }
    owner->clearTargetBlock();

    Block* winner = nullptr;
    float winnerD2 = 0.0f;
    const float range2 = weapon->range * weapon->range;
    for (const auto& [team, blocks] : world->blocksByTeam) {
        if (!isEnemyTeam(team, owner->team))
            continue;
        for (Block* block : blocks) {
            if (!standingBlock(block) || !block->attackable || !blockPassesFilters(block))
                continue;
            const Vec3 at = centreOf(block);
            const float d2 = squaredDistance(from, at);
            if (d2 > range2)
                continue;
            const bool building = block->getKind() == kBuildingKind;
            bool better = !winner;
            if (winner) {
                const bool winnerBuilding = winner->getKind() == kBuildingKind;
                // Between two buildings, or two blocks that are not, the nearer wins. Otherwise
                // the building loses: a turret-like block of another kind at 250 units beats a
                // building at 80.
                better = building == winnerBuilding ? d2 < winnerD2 : winnerBuilding;
            }
            // The sight test is left to the end so that the raycast runs for blocks that would
            // take the lead.
            if (!better || !canShootAt(at, standing))
                continue;
            winner = block;
            winnerD2 = d2;
        }
    }
    if (!winner)
        return false;
    // No walk is ordered for a block: it was chosen within range and is shot at from where the
    // owner stands.
    owner->setTargetBlockRecord(winner);
    owner->setState(TerrainCharacter::kStateAttacking);
    return true;
}

// ---- the decision -------------------------------------------------------------

bool NPCAI::fight()
{
    GameWeapon* weapon = owner->weapon;
    if (!weapon)
        return false;
    return weapon->melee ? pursueTarget() : fightAtRange();
}

void NPCAI::pickRandomGoal()
{
    Terrain* world = terrain();
    if (!world)
        return;
    const int32_t width = world->getSizeX();
    const int32_t depth = world->getSizeZ();
    // A width of 40 gives bounds of 10 and 30. Both draws happen before the ground is looked up,
    // so the synced generator moves on equally whether or not a block is found.
    const int32_t gx = syncedRandomInt(static_cast<int32_t>(0.25f * width), static_cast<int32_t>(0.75f * width));
    const int32_t gz = syncedRandomInt(static_cast<int32_t>(0.25f * depth), static_cast<int32_t>(0.75f * depth));
    // A column without a block leaves the previous command cell in force.
    if (Block* ground = world->findBlockBelow(gx, world->getSizeY() - 1, gz))
        owner->commandCell = cellOf(ground);
}

bool NPCAI::runChain()
{
    // || stops at the first true, so the order within a line is the priority: type 3 walks first
    // and fights once it has arrived, type 4 fights first and walks when it finds nothing to
    // fight.
    switch (aiType) {
    case 1:
        pickRandomGoal();
        return walkToGoal();
    case 2:
        return walkToGoal();
    case 3:
        return walkToGoal() || fight();
    case 4:
        return fight() || walkToGoal();
    case 5:
        return followPlayer();
    case 6:
        return followPlayer() || fight();
    case 7:
        return fight() || followPlayer();
    case 8:
        return fight();
    case 9:
        return collectNearestItem() || fight() || followPlayer();
    case 10:
        return seekNearestResourceBlock() || fight() || followPlayer();
    case 11:
        return seekDamagedTeamBlock() || followPlayer();
    default:
        return false;
    }
}

void NPCAI::makeDecision()
{
    // A dead, released or airborne owner keeps its goal, targets and state exactly as they are; in
    // the air the decision waits until it has landed.
    if (!owner || owner->isReleased() || owner->dead || owner->isAirborne())
        return;
    // Outside the battle phase the owner stands down before any test runs, so no random number is
    // drawn by the chain.
    if (gameState.gamePhase != GamePhaseBattle) {
        owner->clearTargetBlock();
        owner->moveToBlock(nullptr, -1, false, 0);
        owner->setState(TerrainCharacter::kStateIdle);
        return;
    }
    writeSyncLog("make decision1 (ai = %d) -- %d", aiType, srands);
    if (runChain())
        return;
    // No test took the decision, so what a test left behind is cleared; otherwise the owner would
    // walk on toward an old goal while idle.
    owner->clearTargetBlock();
    owner->moveToBlock(nullptr, -1, false, 0);
    owner->setState(TerrainCharacter::kStateIdle);
    writeSyncLog("make decision2 -- %d", srands);
}
