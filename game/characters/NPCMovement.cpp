/*
 * Walks a TerrainNPC over the faces of the terrain's blocks, including their sides and undersides.
 * moveTo() runs a path search, records the goal and enters the walking state; from then on
 * updateTurn() computes a step length each turn and followPath() moves the character along the
 * waypoints by that much. At each new waypoint followPath() compares the path with the terrain,
 * searches again where needed, and lets headForNextWaypoint() set the occupied face, the movement
 * state, the heading and the transition to play. clearGoal() undoes all of this and is the common
 * way out when a goal is lost.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/FaceDirection.h"
#include "game/characters/AOEEffect.h"
#include "game/characters/NPCGeometry.h"
#include "game/characters/NPCAI.h"
#include "game/characters/TerrainNPC.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

namespace {

using namespace npcgeometry;

// Edge length of a cell in world units; it has to agree with the 50 used by cellCentre().
constexpr float kBlock = 50.0f;

Vec3 toVec3(const CellCoords& c)
{
    return {c.x, c.y, c.z};
}

// The heading a character faces while it clings to a side of the given kind;
// false for the kinds that leave the heading as it is.
bool sideHeading(int32_t kind, float& heading)
{
    // The headings point into the block, in the convention of faceTarget(): 90 looks along +x,
    // which is where the block lies for someone on its -x side.
    switch (kind) {
    case FaceMinusX:
        heading = 90.0f;
        return true;
    case FacePlusX:
        heading = 270.0f;
        return true;
    case FaceMinusZ:
        heading = 180.0f;
        return true;
    case FacePlusZ:
        heading = 0.0f;
        return true;
    default:
        return false;
    }
}

float sign(float v)
{
    // Zero stays zero, so an axis without a difference adds nothing to a direction.
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

} // namespace

// ---- goal and path ----------------------------------------------------------

void TerrainNPC::restoreSavedPathLimit()
{
    // A savedPathLimit of -1 means the limit has not been changed and there is nothing to put
    // back.
    if (savedPathLimit >= 1 && path)
        path->maxExpansions = savedPathLimit;
    savedPathLimit = -1;
    pathGaveUp = false;
}

bool TerrainNPC::moveTo(float cx, float cy, float cz, int32_t face, bool flag, int32_t)
{
    // A character in the air has no face to start a path from.
    if (dead || !terrain || !path || isAirborne())
        return false;
    const auto ix = static_cast<int32_t>(cx);
    const auto iy = static_cast<int32_t>(cy);
    const auto iz = static_cast<int32_t>(cz);
    if (!terrain->isInside(ix, iy, iz))
        return false;
    // The search runs before the goal fields are written, so after a failure they still describe
    // the old goal, although the path has already been searched anew.
    path->findPath(this, ix, iy, iz, face, flag);
    if (path->failed)
        return false;

    goalSet = true;
    goalCell = {cx, cy, cz};
    goalFace = face;
    goalFlag = flag;
    const Block* goal = terrain->getBlockAt(ix, iy, iz);
    // The id lets later checks notice that the goal block was destroyed or replaced. An empty goal
    // cell gives -1, and followPath() then skips that check.
    goalBlockId = goal ? goal->objectId : -1;
    // Already there: the path is marked finished so that a melee attack can start from here.
    if (path->getDistanceToEnd() <= 0.0f) {
        path->finished = true;
        setIdleState();
        return true;
    }
    // The goal and path are kept for others to read, but the character does not set off.
    if (pathOnly)
        return true;

    // Set when a partial path turns out to bring no real progress.
    bool checked = false;
    if (!(ai && ai->orbiting) && path->waypointCount >= 1 && path->partial) {
        const Vec3 g = toVec3(terrain->getBlockCenter(ix, iy, iz));
        const float d1 = distance(getPosition(), g);
        const float d2 = distance(path->getEndPoint(), g);
        // With the character 300 units from the goal and the path's end 270 units from it, the
        // gain of 30 is under one block and counts as no progress.
        if (std::fabs(d1 - d2) < kBlock) {
            checked = true;
            // The path brings the character less than a block closer: the
            // next search looks further, and in the end it gives up.
            if (pathGaveUp) {
                setState(kStateIdle);
                return true;
            }
            // Saved once only; a second pass would otherwise store the raised limit as the
            // original.
            if (savedPathLimit <= 0)
                savedPathLimit = path->maxExpansions;
            const int32_t limit = path->maxExpansions;
            // The limit grows over successive fruitless searches: 400 becomes 1000, then 5000, and
            // then drops to 200 with pathGaveUp set. In the first stage an armed NPC whose AI
            // excludes a kind lifts that exclusion instead and leaves the limit alone for one more
            // try.
            if (limit <= 999) {
                if (weapon && ai && ai->excludedKind != -1)
                    ai->excludedKind = -1;
                else
                    path->maxExpansions = 1000;
            } else if (limit <= 4999) {
                path->maxExpansions = 5000;
            } else {
                // Having given up, later searches are kept short until one of them makes progress.
                path->maxExpansions = 200;
                pathGaveUp = true;
                setIdleState();
                return true;
            }
        }
    }
    // A search that gets somewhere after giving up brings back the original limit.
    if (!checked && pathGaveUp && savedPathLimit >= 1)
        restoreSavedPathLimit();
    setState(kStateWalking);
    return true;
}

bool TerrainNPC::moveToBlock(Block* block, int32_t face, bool flag, int32_t extra)
{
    if (block)
        return moveTo(block->cellX, block->cellY, block->cellZ, face, flag, extra);
    // A null block means dropping everything. The goal goes first: with goalSet already false,
    // setTargetCharacter() does not call back into this method.
    clearGoal();
    if (targetCharacter)
        clearTargetCharacter();
    return false;
}

void TerrainNPC::computePathToGoal()
{
    if (!path || !terrain)
        return;
    // Only searches again. Unlike moveTo() it leaves the goal fields, the search limit and the
    // state as they are.
    path->findPath(this, static_cast<int32_t>(goalCell.x), static_cast<int32_t>(goalCell.y),
                   static_cast<int32_t>(goalCell.z), goalFace, goalFlag);
}

void TerrainNPC::repathToGoal(int32_t extra)
{
    // Goes through moveTo(), so the goal block's id is recorded afresh and the limit may be
    // adjusted.
    if (goalSet)
        moveTo(goalCell.x, goalCell.y, goalCell.z, goalFace, goalFlag, extra);
    else
        clearGoal();
}

void TerrainNPC::clearGoal()
{
    goalCell = {-1.0f, -1.0f, -1.0f};
    goalFace = -1;
    goalFlag = true;
    goalBlockId = -1;
    goalSet = false;
    repathRequested = false;
    if (path)
        path->reset();
    // Only walking ends with the goal; an NPC that is attacking stays in that state.
    if (getState() == kStateWalking)
        setState(kStateIdle);
}

void TerrainNPC::stop()
{
    clearGoal();
}

Block* TerrainNPC::getGoalBlock() const
{
    if (!goalSet || !path || path->failed || !terrain)
        return nullptr;
    return terrain->getBlockAt(static_cast<int32_t>(goalCell.x), static_cast<int32_t>(goalCell.y),
                               static_cast<int32_t>(goalCell.z));
}

bool TerrainNPC::hasGoal() const
{
    return goalSet;
}

bool TerrainNPC::isGoalValid() const
{
    // No goal counts as valid; hasGoal() tells the two cases apart.
    if (!goalSet)
        return true;
    return blockWithId(goalCell, goalBlockId) != nullptr;
}

void TerrainNPC::setRepathRequested()
{
    repathRequested = true;
}

void TerrainNPC::requestRepath()
{
    setRepathRequested();
}

bool TerrainNPC::canMove() const
{
    return true;
}

bool TerrainNPC::pathPassesThroughCell(float cx, float cy, float cz) const
{
    return goalSet && path && !path->failed && path->passesThroughCell(cx, cy, cz);
}

bool TerrainNPC::pathPassesNearCell(float cx, float cy, float cz) const
{
    return goalSet && path && !path->failed && path->passesNearCell(cx, cy, cz);
}

bool TerrainNPC::isCurrentWaypointNear(float cx, float cy, float cz) const
{
    // currentIndex can run past the last waypoint, so it is checked before it is used as an index.
    if (!goalSet || !path || path->failed || path->currentIndex >= path->waypointCount)
        return false;
    const Waypoint& w = path->waypoints[static_cast<size_t>(path->currentIndex)];
    // True for the same cell and its neighbours, diagonal ones included.
    return std::fabs(w.cellX - cx) <= 1.0f && std::fabs(w.cellY - cy) <= 1.0f && std::fabs(w.cellZ - cz) <= 1.0f;
}

Block* TerrainNPC::blockWithId(const Vec3& cell, int32_t id) const
{
    if (!terrain)
        return nullptr;
    Block* block = terrain->getBlockAt(static_cast<int32_t>(cell.x), static_cast<int32_t>(cell.y),
                                       static_cast<int32_t>(cell.z));
    // The id is what identifies a block: the cell may have been refilled since it was remembered.
    // A block that is dead or waiting for deletion already counts as gone.
    if (!block || block->markedForDeletion || block->dead || block->objectId != id)
        return nullptr;
    return block;
}

// ---- the turn ---------------------------------------------------------------

void TerrainNPC::updateTurn()
{
    // The base turn runs first, and the checks after it catch a character that it killed, released
    // or stunned.
    TerrainCharacter::updateTurn();
    if (dead || isReleased() || isAirborne() || isStunned())
        return;

    playSpeed = 1.0f;
    // A character with no solid block at its occupied cell has lost its hold: it is handed to
    // applyVelocity() and does nothing else this turn.
    if (!isImmobilized() && movementKind != 3) {
        const Block* standing = getBlockAtOccupiedCell();
        if (!standing || standing->passable) {
            applyVelocity(true, 0.0f, 0.0f, 0.0f);
            return;
        }
    }
    // followPath() works out its own playSpeed from the slowed step, so this value matters to the
    // states that do not walk.
    if (isSlowed())
        playSpeed *= slowFactor;

    switch (getState()) {
    case kStateAttacking:
        attack(nullptr);
        break;
    case kStateWalking:
        if (goalSet && path && !path->failed && !path->finished) {
            // Of speedModifier only a negative value counts here. With a speed of 2.5 and the
            // other factors at 1, a modifier of -0.5 gives 2 units per frame, while +0.5 leaves
            // 2.5. The floor of 0.1 keeps the character from stopping entirely or walking
            // backwards.
            float s = (currentSpeed + moveSpeedBonus + std::min(speedModifier, 0.0f)) * std::max(speedFactor, 0.1f) *
                      size * frameScale;
            if (!alwaysFullSpeed)
                s *= faceSpeedFactor;
            if (isSlowed())
                s *= slowFactor;
            followPath(s);
        }
        break;
    case kStateIdle:
        if (repathRequested)
            repathToGoal(0);
        break;
    default:
        break;
    }
    // An attack or a step may have released the character, so nothing below may touch it then.
    if (isReleased())
        return;

    // Closes 15 percent of the gap per frame at a frameScale of 1: 40 degrees off becomes 34. This
    // takes the short way round because targetHeading has been wrapped to within half a turn.
    rotationY += frameScale * (targetHeading - rotationY) * 0.15f;
    rotationZ += frameScale * (targetRoll - rotationZ) * 0.1f;

    // Looks only: the free generator.
    if (terrain && randomChancePerFrame(1.0f, 1.0f) && (isInWater() || pushResistance >= 0.9f))
        terrain->emitDustBurstAt(getCenterPosition(), 0.5f);

    if (aoeEffect) {
        aoeEffect->centre = getCenterPosition();
        aoeEffect->update();
    }

    // Aim fades at half the speed at which attack() builds it, so a short break costs little of
    // it.
    if (getState() != kStateAttacking && aimTime > 0.0f)
        aimTime -= 0.5f * frameSeconds;

    if (!terrain)
        return;
    const int32_t cellX = terrain->worldToCell(x);
    const int32_t cellZ = terrain->worldToCell(z);
    // Outside the grid, or below the ground, the character is released; the return keeps
    // liftOutOfBlock() from running on it.
    if (cellX < 0 || cellX >= terrain->getSizeX() || cellZ < 0 || cellZ >= terrain->getSizeZ() || y < 0.0f) {
        release(1);
        return;
    }
    liftOutOfBlock();
}

void TerrainNPC::liftOutOfBlock()
{
    const Vec3 centre = getCenterPosition();
    const Block* inside = terrain->getBlockAtWorld(centre.x, centre.y, centre.z);
    // Applies when the body centre is inside a solid block whose top lies above the feet; air,
    // water, liquid and passable blocks are left alone.
    if (!inside || y >= inside->corner.y + static_cast<float>(inside->height) || isAirborne() || isInWater() ||
        inside->liquid || inside->passable)
        return;
    Block* stand = nullptr;
    // Climbs the column in steps of one block until it meets an empty cell. With the feet at y 110
    // and blocks up to 200, it looks at 110, 160 and 210 and keeps the block found at 160, which
    // puts the character at 201.
    for (float up = y; Block* block = terrain->getBlockAtWorld(x, up, z); up += kBlock)
        stand = block;
    // The feet may be in an empty cell while the centre is not; the block around the centre serves
    // then.
    if (!stand)
        stand = const_cast<Block*>(inside);
    if (stand == getBlockAtOccupiedCell() && getOccupiedFace() == FaceTop)
        return;
    // The old path started from another place and cannot be followed from the new one.
    clearGoal();
    setOccupiedCell(FaceTop, stand->cellX, stand->cellY, stand->cellZ);
    // Onto the top of the block, out of the solid cells.
    setPosition(x, stand->corner.y + static_cast<float>(stand->height) + 1.0f, z);
    setState(kStateIdle);
    onLand();
}

void TerrainNPC::followPath(float s)
{
    // The animation keeps pace with the feet: speed 1 belongs to 2.5 units per frame at size 1, so
    // a step of 1.25 plays at half speed.
    playSpeed = (!isAirborne() && !isImmobilized() && size > 0.0f && frameScale > 0.0f)
                    ? (s / size) / (frameScale * 2.5f)
                    : 1.0f;

    if (alwaysFullSpeed)
        transition = -1;
    const float r = path->getDistanceToNextWaypoint();
    const float heading = rotationY;
    const std::string current = getCurrentAnimationName();
    const auto climbToWalkFrames = [this]() {
        // The range packs two frame numbers, and their difference is the length of the animation.
        const int32_t range = getAnimationRange("climbtowalk");
        return static_cast<float>((range >> 16) - (range & 0xFFFF));
    };
    bool wait = false;
    // The character turns on the spot until it faces within the limit.
    const auto turnWithin = [&](float limit) {
        if (std::fabs(heading - targetHeading) > limit)
            wait = true;
        else
            transition = -1;
    };
    // The transition was chosen by headForNextWaypoint() for the change of face ahead.
    switch (transition) {
    // From the top of a block up a side: on the last step before the corner the character halts
    // until it faces the wall within 10 degrees, and starts the climbing animation from 30
    // degrees.
    case 10:
        if (r <= s) {
            if (std::fabs(heading - targetHeading) <= 30.0f && current != "climb" && current != "walktoclimb") {
                clearAnimationQueue();
                setAnimation("walktoclimb");
                queueAnimation("climb");
            }
            turnWithin(10.0f);
        }
        break;
    // From the top down over an edge: it turns to the heading for the side it will cling to, found
    // two waypoints on, and goes over once within 40 degrees.
    case 11:
        if (r <= s) {
            const int32_t after = path->currentIndex + 2;
            float turned = 0.0f;
            if (after < path->waypointCount &&
                sideHeading(path->waypoints[static_cast<size_t>(after)].direction, turned))
                targetHeading = wrapNear(turned, heading);
            turnWithin(40.0f);
        }
        break;
    // Climbing up onto a top. The animation starts early enough to end near the corner: at 2.5
    // units per frame, 20 frames long and played at speed 1, it begins 37.5 units before the
    // waypoint. Case 13 leaves out the factor 0.75 and would begin at 50.
    case 12:
        if (current == walkAnimation) {
        } else if (current == "climbtowalk") {
            transition = -1;
        } else if (playSpeed > 0.0f && s * climbToWalkFrames() / playSpeed * 0.75f >= r) {
            transition = -1;
            clearAnimationQueue();
            setAnimation("climbtowalk");
            queueAnimation(walkAnimation);
        }
        break;
    case 13:
        if (playSpeed > 0.0f && s * climbToWalkFrames() / playSpeed >= r) {
            transition = -1;
            setAnimation("climbtowalk");
            queueAnimation(walkAnimation);
        }
        break;
    case 15:
        s *= 0.5f;
        break;
    default:
        break;
    }
    if (!wait) {
        path->advance(s);
        moveToPathPoint();
    }

    // Runs once per waypoint, and also at the very start of a segment, as after a new search.
    if (path->currentIndex != lastWaypoint || path->segmentFraction == 0.0f) {
        transition = -1;
        lastWaypoint = path->currentIndex;
        // There is no point in walking on to a goal block that no longer exists.
        if (goalBlockId >= 0 && !blockWithId(goalCell, goalBlockId)) {
            stop();
            return;
        }
        // Comparing this id afterwards shows whether one of the calls below replaced the path.
        const int32_t searchBefore = path->searchId;
        const int32_t ahead = path->waypointCount - 1 - path->currentIndex;
        // A partial path is searched again when fewer than three waypoints remain, so it is
        // extended before the character reaches its end. Otherwise only the waypoints just ahead
        // are checked.
        if (!path->partial || ahead >= 3) {
            if (!checkNextWaypoints())
                repathToGoal(0);
        } else {
            computePathToGoal();
        }
        if (path->searchId != searchBefore) {
            // The new search may have failed, or moveTo() may have ended the walk; the path must
            // not be followed then.
            if (getState() != kStateWalking || !goalSet || path->failed) {
                lastWaypoint = 0;
                return;
            }
            // The character moves along the new path in the same turn, before the heading is taken
            // from it.
            path->advance(s);
            moveToPathPoint();
        }
        headForNextWaypoint();
    }
    // The end of a partial path is not the goal, so the character does not go idle there.
    if (path->finished && !path->partial)
        setIdleState();
}

bool TerrainNPC::checkNextWaypoints()
{
    const int32_t ahead = path->waypointCount - 1 - path->currentIndex;
    // Looks at most two waypoints ahead, as the rest is checked when the character gets nearer.
    // With nothing ahead the path counts as good.
    for (int32_t step = 1; step <= std::min(ahead, 2); ++step) {
        const Waypoint& w = path->waypoints[static_cast<size_t>(path->currentIndex + step)];
        const Block* block = terrain->getBlockAt(static_cast<int32_t>(w.cellX), static_cast<int32_t>(w.cellY),
                                                 static_cast<int32_t>(w.cellZ));
        if (!block || block->objectId != w.blockId)
            return false;
        const BlockFace* face = block->getFace(w.direction);
        // A face covered since the search cannot be walked either.
        if (!face || !face->block || face->blocked || face->getAddOnType() != w.addOnType)
            return false;
    }
    return true;
}

void TerrainNPC::headForNextWaypoint()
{
    const int32_t index = path->currentIndex;
    if (index >= path->waypointCount)
        return;
    const Waypoint& here = path->waypoints[static_cast<size_t>(index)];
    // The character holds the face of the waypoint it has reached.
    setOccupiedCell(here.direction, here.cellX, here.cellY, here.cellZ);

    // At the last waypoint there is no segment to follow, so the direction is taken from the
    // occupied cell towards the goal cell.
    const bool hasNext = index + 1 < path->waypointCount;
    const Waypoint& next = hasNext ? path->waypoints[static_cast<size_t>(index + 1)] : here;
    Vec3 step;
    if (hasNext)
        step = {next.x - here.x, next.y - here.y, next.z - here.z};
    else
        step = {sign(goalCell.x - currentCell.x), sign(goalCell.y - currentCell.y), sign(goalCell.z - currentCell.z)};
    const int32_t kind = next.direction;
    float heading = targetHeading;
    const float along = std::atan2(step.x, -step.z) * kDegrees;
    if (kind == FaceBottom) {
        setMovementState(kMoveClimbFace);
        heading = along;
    } else if (kind == FaceTop) {
        const Block* occupied = getBlockAtOccupiedCell();
        setMovementState(occupied && occupied->liquid ? kMoveWade : kMoveWalk);
        heading = along;
    } else {
        // A height change of more than 15 units counts as climbing up or down, anything less as
        // moving sideways along the wall.
        const int32_t climb = step.y > 15.0f ? kMoveClimbUp : (step.y < -15.0f ? kMoveClimbDown : kMoveClimbSide);
        setMovementState(climb);
        // On a side the character faces the wall. One that is always at full speed looks along its
        // way instead, and keeps its heading while going straight up or down.
        if (!alwaysFullSpeed)
            sideHeading(kind, heading);
        else if (climb == kMoveClimbSide)
            heading = along;
    }

    // The change of face is planned one waypoint early, so followPath() can turn and start the
    // animation before the corner. This must follow setMovementState(), since climbing up decides
    // between 12 and 13.
    if (path->waypointCount - index >= 3) {
        const Waypoint& after = path->waypoints[static_cast<size_t>(index + 2)];
        const int32_t a = next.direction;
        const int32_t b = after.direction;
        if (a != b) {
            if (b == FaceTop)
                transition = movementState == kMoveClimbUp ? 12 : 13;
            else if (a == FaceTop)
                transition = after.y <= next.y ? 11 : 10;
            else if (b == FaceBottom)
                transition = next.y <= after.y ? 14 : 15;
            else if (a == FaceBottom)
                transition = after.y <= next.y ? 17 : 16;
        }
    }

    // updateTurn() turns by the plain difference, so the heading must lie within half a turn of
    // rotationY.
    targetHeading = wrapNear(heading, rotationY);
    onNewPathStep();
}

void TerrainNPC::moveToPathPoint()
{
    const Vec3 p = path->getCurrentPoint();
    setPosition(p.x, p.y, p.z);
}

// Called at the end of headForNextWaypoint(), when the face, movement state, heading and
// transition for the new segment are set.
void TerrainNPC::onNewPathStep() {}
