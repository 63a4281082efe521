// The player character's own movement through the block world: one walking
// step per move action, climbing the wall it faces, hops onto low ledges,
// crouching, jumping and landing, the velocity slide and the cell it holds.
// Everything that moves it comes from its turn actions and the world; the one
// random draw (the footstep dust size) is the free generator's.
#include <algorithm>
#include <cmath>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/blocks/FaceDirection.h"
#include "game/app/Controls.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainShadowSystem.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr float kCell = Terrain::kBlockSize;
constexpr float kPi = 3.14159265358979f;
// Bytes of the move action after its parameters (the record's spare bytes,
// counted from byte 42): vertical steps, the stick, four items in use.
constexpr int32_t kMoveStepsByte = 0;
// Stick bytes are signed hundredths, so 100 reaches moveInTerrain as 1.0 and -50 as -0.5.
constexpr int32_t kMoveStickXByte = 1;
constexpr int32_t kMoveStickYByte = 2;
// The used items take bytes 3 to 6, one catalogue id each, with 0 for an unused place.
constexpr int32_t kMoveFirstItemByte = 3;
constexpr int32_t kMoveUsedItems = 4;

// Truncates toward zero: with cells of 50 units, 120 gives cell 2, but -10 gives cell 0 and not
// -1.
int32_t cellOf(float v)
{
    return static_cast<int32_t>(std::trunc(v / kCell));
}

bool isSolid(const Block* block)
{
    return block && !block->passable && !block->liquid;
}

// Needs a real block; callers test for null or call isSolid first.
float topOf(const Block* block)
{
    return block->corner.y + static_cast<float>(block->height);
}

double d(float v)
{
    return static_cast<double>(v);
}

// A heading in whole degrees, 0 to 359.
int32_t wholeHeading(float degrees)
{
    // Brings negative angles into range: -50.7 truncates to -50 and becomes 310, while 725 becomes
    // 5.
    int32_t heading = static_cast<int32_t>(std::trunc(degrees)) % 360;
    return heading < 0 ? heading + 360 : heading;
}

// The impact sound of a face, or of the add-on it carries.
std::string faceImpactSound(const BlockFace* face)
{
    // An empty name means no sound, and callers test for it before playing.
    if (!face)
        return {};
    if (face->addOn)
        return getAddOnImpactSound(face->addOn);
    return face->getImpactSound();
}

// Whether a solid block rising above the feet stands in a corner column of
// the body anywhere from the feet up to `top` (the cells every 50 units and
// the top itself, so the head's cell is never skipped).
bool bodyMeetsBlock(const Terrain& terrain, float px, float py, float pz, float r, float top)
{
    const float corners[4][2] = {{px - r, pz - r}, {px + r, pz - r}, {px - r, pz + r}, {px + r, pz + r}};
    // With the feet at 0 and the top at 130 the samples are 0, 50, 100 and 130. The end test comes
    // after the sampling, so at least one layer is checked even if the top is not above the feet.
    for (float sy = py;; sy += kCell) {
        const float at = std::min(sy, top);
        for (const auto& corner : corners) {
            const Block* block = terrain.getBlockAtWorld(corner[0], at, corner[1]);
            // A block whose top is level with the feet or lower does not count, so the floor the
            // body stands on is no obstacle.
            if (isSolid(block) && topOf(block) > py)
                return true;
        }
        if (at >= top)
            return false;
    }
}

// The length of one walking step in world units.
float walkStepLength(TerrainPlayerCharacter& c)
{
    // The first matching state decides and the factors do not combine, so climbing beats water and
    // water beats crouching. Being stunned or slowed is applied on top of that.
    float h = 1.0f;
    if (c.isImmobilized() && c.playState != TerrainPlayerCharacter::kInWorld)
        h = 2.0f;
    else if (c.climbing)
        h = 0.5f;
    else if (c.isSubmerged())
        h = 0.6f;
    else if (c.isInWater())
        h = 0.65f;
    else if (c.crouching)
        h = 0.3f;
    else if (c.isOnZipLine())
        h = 0.25f;
    else if (c.airborne && c.terrain &&
             c.terrain->getAreaEffectAt(static_cast<int32_t>(c.currentCell.x), static_cast<int32_t>(c.currentCell.y),
                                        static_cast<int32_t>(c.currentCell.z))
                     .value > 0.0f)
        h = 0.25f;
    if (c.isStunned() || c.isSlowed())
        h *= 0.35f;
    // At 30 frames per second, with size 1 and no bonus or modifier, a plain step is 6 units, a
    // crouched one 1.8 and a slowed one 2.1. Doubling the frame rate halves the step. A positive
    // speedModifier has no effect here.
    return (30.0f / framesPerSecond) * c.size * h * (c.moveSpeedBonus + 6.0f + std::min(c.speedModifier, 0.0f));
}

// How far the character may move along x and z before its body meets a wall.
struct MoveBounds {
    // The limits are for the body's centre, with the radius already taken off.
    float minX, maxX, minZ, maxZ;
};

// Scans the cells on each side the move goes toward. A walking step skips
// blocks it can step over and scans from the step height up to the head; a
// slide (`wholeBody`) scans from the feet and stops at anything reaching them.
MoveBounds findMoveBounds(const TerrainPlayerCharacter& c, float wantX, float wantZ, float tolerance, bool wholeBody)
{
    // Without terrain the limits collapse to the present position, so the character cannot move.
    // With it, they start as the world's edges: a radius of 15 in a world ten cells wide gives
    // 15.01 to 484.99.
    const float r = c.boundingRadius;
    const Terrain* terrain = c.terrain;
    if (!terrain)
        return {c.x, c.x, c.z, c.z};
    MoveBounds bounds{r + 0.01f, static_cast<float>(terrain->getSizeX()) * kCell - r - 0.01f, r + 0.01f,
                      static_cast<float>(terrain->getSizeZ()) * kCell - r - 0.01f};
    const float x = c.x;
    const float y = c.y;
    const float z = c.z;
    // Walking ignores what lies below the step height, while a slide starts at the feet.
    const float bottom = wholeBody ? y : y + tolerance;
    const float top = y + c.height;
    auto isWall = [&](const Block* block) {
        if (!isSolid(block))
            return false;
        // The slide also counts a top exactly level with the feet, where a walking step lets a
        // block of exactly the tolerance pass.
        return wholeBody ? y <= topOf(block) : topOf(block) - y > tolerance;
    };
    // Any wall in the column band across `from`..`to` of the other axis.
    auto scan = [&](bool alongX, int32_t lead, float from, float to) {
        // The band covers each cell the body's width touches. From 30 to 70 it scans cells 0 and
        // 1, and an end lying exactly on a cell border includes the cell beyond it.
        for (int32_t i = cellOf(from); static_cast<float>(i) <= to / kCell; ++i)
            for (int32_t j = cellOf(bottom); static_cast<float>(j) <= top / kCell; ++j) {
                const Block* block = alongX ? terrain->getBlockAt(lead, j, i) : terrain->getBlockAt(i, j, lead);
                if (isWall(block))
                    return true;
            }
        return false;
    };
    const float cellX = std::trunc(x / kCell);
    const float cellZ = std::trunc(z / kCell);
    // At x 120 with radius 15, a wall in cell 1 gives a lower limit of 115.01 and a wall in cell 3
    // an upper limit of 134.99. Just the neighbouring cell is examined, which relies on a single
    // move staying shorter than a cell.
    if (wantX < x && scan(true, cellOf(x - kCell), z - r, z + r))
        bounds.minX = r + kCell * cellX + 0.01f;
    else if (wantX > x && scan(true, cellOf(x + kCell), z - r, z + r))
        bounds.maxX = kCell * (cellX + 1.0f) - r - 0.01f;
    if (wantZ < z && scan(false, cellOf(z - kCell), x - r, x + r))
        bounds.minZ = r + kCell * cellZ + 0.01f;
    else if (wantZ > z && scan(false, cellOf(z + kCell), x - r, x + r))
        bounds.maxZ = kCell * (cellZ + 1.0f) - r - 0.01f;
    return bounds;
}

// A push of the stick into a low step hops the character onto it.
void hopOntoLedge(TerrainPlayerCharacter& c, float a, float b, float dx, float dz, float tolerance)
{
    if (c.climbing || c.isImmobilized() || !c.terrain)
        return;
    // In the air a hop is allowed only under water and while rising slower than 4, so a swimmer
    // already on the way up is not pushed again each step.
    if (c.airborne && !(c.isSubmerged() && c.velocity.y < 4.0f))
        return;
    // At least one stick axis must reach 0.65, so a light push against a ledge does not hop.
    if (std::fabs(a) < 0.65f && std::fabs(b) < 0.65f)
        return;
    const float reach = c.boundingRadius + 30.0f;
    const float lift = std::min(c.getHeight(), 50.0f);
    // The block at foot level must rise by more than the tolerance, and the space up to 50 units
    // higher must be open. Lower steps need no hop, since findMoveBounds does not treat them as
    // walls.
    auto stepsUp = [&](float px, float pz) {
        const Block* step = c.terrain->getBlockAtWorld(px, c.y, pz);
        return isSolid(step) && topOf(step) - c.y > tolerance &&
               !isSolid(c.terrain->getBlockAtWorld(px, c.y + lift, pz));
    };
    // The axis with the larger movement is tested. When both are equal x goes first and z is tried
    // if x finds no step; the return keeps it to one jump.
    if (dx != 0.0f && std::fabs(dx) >= std::fabs(dz) && stepsUp(c.x + (dx > 0.0f ? reach : -reach), c.z)) {
        c.jump();
        return;
    }
    if (dz != 0.0f && std::fabs(dz) >= std::fabs(dx) && stepsUp(c.x, c.z + (dz > 0.0f ? reach : -reach)))
        c.jump();
}

// The walking phase behind the camera bob, with a footstep (or a climbing
// knock) each half turn of it.
void advanceWalkPhase(TerrainPlayerCharacter& c, const Vec3& old)
{
    if (c.airborne || c.isImmobilized())
        return;
    const float dx = c.x - old.x;
    const float dy = c.y - old.y;
    const float dz = c.z - old.z;
    // Tells even half turns from odd ones: a phase of 3.0 gives 0, 3.2 gives 1 and 6.3 gives 0
    // again. A change between two calls is the moment for a sound.
    const auto parity = [](float phase) { return static_cast<int64_t>(std::trunc(phase / kPi)) % 2; };
    const int64_t before = parity(c.cameraBobPhase);
    // A 6-unit step at size 1 adds 0.5, so a half turn takes a little over six such steps.
    // Dividing by size gives larger characters a longer stride.
    c.cameraBobPhase += std::sqrt(dx * dx + dy * dy + dz * dz) / c.size / 12.0f;
    const int64_t after = parity(c.cameraBobPhase);
    if (before == after || !c.terrain)
        return;
    const float soundY = c.y + c.getHeight();
    if (c.climbing && c.climbedFace >= 0) {
        if (after != 0)
            return;
        // climbedFace is the side of the wall that looks at the character, so the opposite face
        // gives the direction from the character to the wall.
        const FaceOffset side = faceOffset(oppositeFace(c.climbedFace));
        const Block* wall = c.terrain->getBlockAtWorld(c.x + kCell * static_cast<float>(side.dx),
                                                       c.y + 0.65f * c.height,
                                                       c.z + kCell * static_cast<float>(side.dz));
        if (wall && c.isLocal)
            if (const std::string sound = faceImpactSound(wall->getFace(c.climbedFace)); !sound.empty())
                playSoundAt(sound, c.x, soundY, c.z);
        return;
    }
    // In view mode 0 both half turns make a footstep; in other modes just the change to an even
    // half turn does. Feet in water make none.
    if (c.feetInWater || (after != 0 && c.viewMode != 0))
        return;
    const Block* ground = c.getBlockAtOccupiedCell();
    if (!ground || ground->liquid)
        return;
    c.terrain->emitDustParticleAt(c.getPosition(), randomFloat(0.8f, 1.0f));
    if (c.isLocal)
        if (const std::string sound = faceImpactSound(ground->getFace(FaceTop)); !sound.empty())
            playSoundAt(sound, c.x, soundY, c.z);
}

} // namespace

// ---- walking ----------------------------------------------------------------

void TerrainPlayerCharacter::moveInTerrain(float forward, float strafe)
{
    const float a = forward;
    const float b = strafe;
    writeSyncLog(">> move in terrain %f %f - (pos: %f %f)", d(a), d(b), d(x), d(y));

    // The larger stick axis picks the animation, with a tie going to the forward walk. A direction
    // of -1 stands for left or backward.
    if (std::fabs(b) > std::fabs(a)) {
        walkAnimation = crouching ? "crouching_walk_right" : "walk_right";
        walkDirection = b > 0.0f ? 1 : -1;
    } else {
        walkAnimation = crouching ? "crouching_walk" : "walk";
        walkDirection = a >= 0.0f ? 1 : -1;
    }

    const float step = walkStepLength(*this);
    if (step == 0.0f) {
        // Nothing moves, but the climb is decided again on every step.
        climbing = false;
        climbedFace = -1;
        return;
    }
    const float m = step;
    // The angles may have been written directly: the matrix is rebuilt first.
    setRotationVector({rotationX, rotationY, rotationZ});
    const Vec3 f = getForwardVector();

    // While flying, pushing forward also adds the vertical part of the view direction, so looking
    // up climbs. The method returns before any wall or climbing logic.
    if (isImmobilized() && playState == kInWorld) {
        // Flying: the stick steers the velocity instead of the feet.
        if (climbing) {
            climbing = false;
            climbedFace = -1;
            updateHandModel();
        }
        velocity = {velocity.x + m * (a * f.x - b * f.z), velocity.y + m * a * f.y,
                    velocity.z + m * (a * f.z + b * f.x)};
        const float flat = std::fabs(velocity.x) + std::fabs(velocity.z);
        // Limits the sum of the two horizontal speeds, leaving the vertical one alone. With m at 6
        // the limit is 12: speeds 16 and 8 sum to 24, are halved, and become 8 and 4.
        if (flat > 2.0f * m) {
            const float k = 2.0f * m / flat;
            velocity.x *= k;
            velocity.z *= k;
        }
        return;
    }

    const Vec3 old{x, y, z};
    // (-f.z, f.x) is the forward direction turned a quarter circle, so strafing moves at right
    // angles to the view.
    const float wantX = x + m * (a * f.x - b * f.z);
    const float wantZ = z + m * (a * f.z + b * f.x);
    // The climb is decided afresh on every step, so the old state is saved before it is cleared;
    // the wall test needs it to tell starting a climb from continuing one.
    const bool wasClimbing = climbing;
    const int32_t wasFace = climbedFace;
    climbing = false;
    climbedFace = -1;
    const float r = boundingRadius;
    const float head = y + height;
    const float chest = y + 0.65f * height;
    const float tolerance = stepTolerance * size;
    const bool solidAbove = terrain && isSolid(terrain->getBlockAtWorld(x, head + 5.0f, z));

    const MoveBounds bounds = findMoveBounds(*this, wantX, wantZ, tolerance, false);
    writeSyncLog(">> move bounds %f %f %f %f (boundingRadius: %f)", d(bounds.maxZ), d(bounds.minZ), d(bounds.minX),
                 d(bounds.maxX), d(r));

    float nx = x;
    float ny = y;
    float nz = z;
    bool ledge = false;
    // These states are merely held inside the bounds and cannot take hold of a wall. A climb that
    // was under way therefore ends on this step.
    const bool fallingFast = airborne && std::fabs(velocity.y) > 20.0f && !isOnZipLine() && !zipRiding;
    if (fallingFast || isImmobilized() || crouching) {
        nx = std::min(std::max(wantX, bounds.minX), bounds.maxX);
        nz = std::min(std::max(wantZ, bounds.minZ), bounds.maxZ);
    } else {
        const int32_t heading = wholeHeading(rotationY);
        // The wall the character pushes against and the face of it that it
        // would climb; the last side pushed decides.
        Block* wall = nullptr;
        int32_t wallFace = -1;
        float wallX = 0.0f;
        float wallZ = 0.0f;
        // Tests one side: the block at chest height, else a ledge below it.
        auto pushAgainst = [&](float px, float pz, int32_t face, bool facing, bool movingThatWay) {
            Block* block = terrain ? terrain->getBlockAtWorld(px, chest, pz) : nullptr;
            // Nothing solid at chest height means no wall to hold. A solid block one cell lower is
            // remembered as a ledge, onto which the character jumps when its climb ends.
            if (!isSolid(block)) {
                if (terrain && isSolid(terrain->getBlockAtWorld(px, chest - kCell, pz)))
                    ledge = true;
                return;
            }
            // Starting needs a clear space above the head and a heading toward the wall.
            // Continuing needs the same face and movement toward it, whatever the heading.
            // Changing to another face therefore ends the climb for one step before a new one can
            // start.
            const bool starts = !solidAbove && facing && !wasClimbing;
            const bool keeps = wasClimbing && wasFace == face && movingThatWay;
            if (starts || keeps) {
                wall = block;
                wallFace = face;
                wallX = px;
                wallZ = pz;
            }
        };
        // Each wall accepts headings within 40 degrees of facing it, here 270. The window around 0
        // wraps past 359, which is why the third test joins its two halves with "or".
        if (wantX < bounds.minX) {
            pushAgainst(x - kCell, z, FacePlusX, heading >= 230 && heading <= 310, wantX < x);
            nx = bounds.minX;
            writeSyncLog(">> move position1 %f %f", d(nx), d(wantZ));
        } else if (wantX > bounds.maxX) {
            pushAgainst(x + kCell, z, FaceMinusX, heading >= 50 && heading <= 130, wantX > x);
            nx = bounds.maxX;
            writeSyncLog(">> move position2 %f %f", d(nx), d(wantZ));
        } else {
            nx = wantX;
        }
        // The z test uses the x already limited above, and as it runs second, its wall wins in a
        // corner where both sides qualify.
        if (wantZ < bounds.minZ) {
            pushAgainst(nx, z - kCell, FacePlusZ, heading <= 40 || heading >= 320, wantZ < z);
            nz = bounds.minZ;
            writeSyncLog(">> move position3 %f %f", d(nx), d(bounds.minZ));
        } else if (wantZ > bounds.maxZ) {
            pushAgainst(nx, z + kCell, FaceMinusZ, heading >= 140 && heading <= 220, wantZ > z);
            nz = bounds.maxZ;
        } else {
            nz = wantZ;
        }
        if (wall) {
            climbing = true;
            climbedFace = wallFace;
            // Climbing follows the forward axis alone, so strafing does not change the height and
            // pulling back climbs down. With m at 3, a full push climbs 3 units, or 4.5 on an
            // add-on with 50 percent.
            float c = m * a;
            if (const BlockFace* face = wall->getFace(wallFace); face && face->addOn)
                c *= 1.0f + static_cast<float>(face->addOn->moveCostPercent) * 0.01f;
            // terrain cannot be null here, because a wall was found in it. The height changes if
            // there is space over the new head and the wall still reaches the new chest height, or
            // the body fits there once the wall has ended.
            const bool roomAbove = terrain->isCellPassableWorld(nx, head + c + 5.0f, nz);
            const bool holds = isSolid(terrain->getBlockAtWorld(wallX, chest + c, wallZ)) ||
                               fitsAt(wallX, chest + c, wallZ);
            if (roomAbove && holds)
                ny += c;
        }
    }
    writeSyncLog(">> move position4 %f %f", d(nx), d(nz));
    // The base class setter skips the cell update that this class's own setPosition makes; below,
    // updateCell is called when a climb begins or ends.
    Object3D::setPosition(nx, ny, nz);

    // The climbing flag already has its new value, which updateCell and updateHandModel depend on:
    // the first picks the occupied cell by it and the second returns early while it is set.
    if (wasClimbing && !climbing) {
        if (ledge)
            jump();
        updateCell();
        updateHandModel();
    } else if (!wasClimbing && climbing) {
        updateCell();
        // An empty name clears the hand, and because climbing is set, setHandItem chooses the
        // "climb" pose.
        setHandItem("", selectedObject);
    }
    // Grabbing a wall in mid-air counts as landing. airborne is cleared first, since
    // getOccupiedCell reports no cell while it is set and onLand looks for the block held.
    if (climbing && airborne) {
        airborne = false;
        onLand();
    }

    // Passes the movement that was wanted, not the one achieved; against a ledge the achieved one
    // may be zero, and then no direction would be left to test.
    hopOntoLedge(*this, a, b, wantX - old.x, wantZ - old.z, tolerance);
    advanceWalkPhase(*this, old);

    Object3D::setPosition(x, y, z);
    writeSyncLog(">> final move position %f %f", d(x), d(z));
}

// ---- sliding and the cell while immobilised ---------------------------------

void TerrainPlayerCharacter::moveByVelocity(float dx, float dz)
{
    // Tolerance 0 and a whole-body scan make even low steps stop a slide, unlike a walking step.
    const MoveBounds bounds = findMoveBounds(*this, x + dx, z + dz, 0.0f, true);
    float nx = x + dx;
    float nz = z + dz;
    const bool held = isImmobilized();
    // Kept inside the bounds; an immobilised (flying) body bounces back off a
    // wall it moves into.
    const auto keepInside = [held](float& p, float& v, float low, float high, bool touchingIsWall) {
        // Touching the limit counts as a hit on the x axis, while z has to go past it. The speed
        // turns round only if it points into the wall: -8 becomes 2 at the low side.
        if (touchingIsWall ? p <= low : p < low) {
            p = low;
            if (v < 0.0f && held)
                v = -0.25f * v;
        } else if (p > high) {
            p = high;
            if (v > 0.0f && held)
                v = -0.25f * v;
        }
    };
    keepInside(nx, velocity.x, bounds.minX, bounds.maxX, true);
    keepInside(nz, velocity.z, bounds.minZ, bounds.maxZ, false);
    setPosition(nx, y, nz);
}

// Changes the cell's height without moving the body. Every cell on the way must be free, and one
// solid block cancels the whole shift, not just the rest of it.
void TerrainPlayerCharacter::shiftCellWhileImmobilized(int32_t n)
{
    if (!isImmobilized() || !terrain || n == 0)
        return;
    const auto cx = static_cast<int32_t>(currentCell.x);
    const auto cy = static_cast<int32_t>(currentCell.y);
    const auto cz = static_cast<int32_t>(currentCell.z);
    if (n < 0) {
        for (int32_t i = -1; i >= n; --i)
            if (isSolid(terrain->getBlockAt(cx, cy + i, cz)))
                return;
    } else {
        // Going up, the cells to test begin above the body. A standing height of 80 is one whole
        // cell, so a shift by 1 tests the cell two above the current one.
        const int32_t body = static_cast<int32_t>(std::trunc(standingHeight / kCell));
        for (int32_t j = 1; j <= n; ++j)
            if (isSolid(terrain->getBlockAt(cx, cy + body + j, cz)))
                return;
    }
    // The ceiling is ten cells above the world's height, so a flying character may rise past the
    // highest block.
    currentCell.y = std::min(currentCell.y + static_cast<float>(n), static_cast<float>(terrain->getSizeY() + 10));
    applyAreaEffect();
}

// ---- body fit ---------------------------------------------------------------

bool TerrainPlayerCharacter::fitsAt(float px, float py, float pz) const
{
    if (!terrain || !terrain->isInsideWorld(px, py, pz))
        return false;
    // Uses the full standing height even while crouching, so a gap that fits a crouched body alone
    // is refused.
    return !bodyMeetsBlock(*terrain, px, py, pz, boundingRadius, py + standingHeight);
}

bool TerrainPlayerCharacter::hasRoomToStand(float h) const
{
    if (!terrain)
        return false;
    // A negative height asks for the full standing height scaled by size; another value is taken
    // as given, in world units.
    return !bodyMeetsBlock(*terrain, x, y, z, boundingRadius, y + (h < 0.0f ? standingHeight * size : h));
}

// ---- crouching --------------------------------------------------------------

void TerrainPlayerCharacter::crouch()
{
    if (crouching || airborne || climbing)
        return;
    crouching = true;
    // The target factor is 40 divided by the standing height, for example 0.5 for a height of 80.
    turnTweens().tweenFloat(this, 3, &crouchFactor, true, 0.2f, 40.0f / standingHeight, 0.0f);
    walkAnimation = "crouching_walk";
    setAnimationPlayOnce("idle_to_crouch", false);
    queueAnimation(walkAnimation);
    playAnimation();
}

void TerrainPlayerCharacter::standUp()
{
    if (!crouching)
        return;
    // Without headroom the character stays crouched, and callers such as applyVelocity carry on
    // regardless. The message is limited to a local player who is not immobilised.
    if (!hasRoomToStand(-1.0f)) {
        if (isLocal && !isImmobilized())
            showMessage("There's not enough room to stand here!", -1, 2.0f);
        return;
    }
    crouching = false;
    turnTweens().tweenFloat(this, 3, &crouchFactor, true, 0.2f, 1.0f, 0.0f);
    walkAnimation = "walk";
    if (!airborne) {
        setAnimationPlayOnce("crouch_to_idle", false);
        queueAnimation(walkAnimation);
        playAnimation();
    }
}

// ---- jumping, landing, velocity ---------------------------------------------

void TerrainPlayerCharacter::jump()
{
    if (isImmobilized())
        return;
    // A jump needs the ground, water or a zip line. This test comes before the zip line is
    // released below, because being on one is what permits the jump.
    if (airborne && !isOnZipLine() && !isSubmerged() && !zipRiding)
        return;
    if (!hasRoomToStand(-1.0f))
        return;
    jumping = true;
    attachToZipLine(false, Vec3{});
    setZipLineRiding(false, zipEnd);
    // At size 1 the lift is 16, or 8 under water. Size 2 gives 20.8, since only 30% of the lift
    // grows with size.
    const float lift = (isSubmerged() ? 8.0f : 16.0f) * (0.3f * size + 0.7f);
    applyVelocity(true, 0.0f, lift, 0.0f);
}

void TerrainPlayerCharacter::onLand()
{
    if (isImmobilized())
        return;
    jumping = false;
    attachToZipLine(false, Vec3{});
    setZipLineRiding(false, zipEnd);
    // When the occupied cell holds no block, the nearest solid block below the head is used for
    // the sound and the teleporter.
    Block* ground = getBlockAtOccupiedCell();
    if (!ground)
        ground = findSolidBlockBelow(x, y + height, z);
    // velocity must still hold the falling speed when this is called; it decides the sound, the
    // landing animation and the dip below.
    if (velocity.y < -10.0f) {
        if (isLocal) {
            playSoundAt("fall_impact.wav", x, y, z);
            if (ground)
                if (const std::string sound = faceImpactSound(ground->getFace(FaceTop)); !sound.empty())
                    playSoundAt(sound, x, y, z);
        }
        setAnimationPlayOnce("land", false);
        queueAnimation(walkAnimation);
        playAnimation();
    }
    // The dip is a quarter of the falling speed, up to 2 units: a speed of 6 gives 1.5, and from 8
    // on it stays at 2.
    if (velocity.y < 0.0f)
        heightOffset -= std::min(0.25f * std::fabs(velocity.y), 2.0f);
    if (ground)
        useTeleporter(ground);
}

void TerrainPlayerCharacter::applyVelocity(bool clamp, float vx, float vy, float vz)
{
    standUp();
    TerrainCharacter::applyVelocity(clamp, vx, vy, vz);
}

void TerrainPlayerCharacter::setImmobilized(bool on)
{
    // Immobilisation is counted, so the count before and after shows whether it really began or
    // ended. Changes between two non-zero counts skip both branches.
    const int32_t before = immobilizedCount;
    TerrainCharacter::setImmobilized(on);
    if (before != 0 && immobilizedCount == 0) {
        applyVelocity(true, 0.0f, 0.0f, 0.0f);
    } else if (before == 0 && immobilizedCount != 0) {
        standUp();
        leaveOccupiedCell();
        attachToZipLine(false, Vec3{});
        setZipLineRiding(false, zipEnd);
    }
    if (isLocal && currentControls)
        currentControls->updateTargetButton();
}

bool TerrainPlayerCharacter::isClimbing() const
{
    return climbing;
}

// ---- cells ------------------------------------------------------------------

Vec3 TerrainPlayerCharacter::getOccupiedCell() const
{
    // Three times -1 means that no cell is held, as in flight or in the air.
    if (isImmobilized() || airborne)
        return {-1.0f, -1.0f, -1.0f};
    const auto cell = [](float v) { return std::trunc(v / kCell); };
    // Five units below the feet lies the block stood on: at y 100 that is 95, cell 1. A climber
    // holds the wall's cell at the height of its head instead.
    if (!climbing)
        return {cell(x), cell(y - 5.0f), cell(z)};
    const FaceOffset side = faceOffset(oppositeFace(climbedFace));
    return {cell(x + kCell * static_cast<float>(side.dx)), cell(y + height),
            cell(z + kCell * static_cast<float>(side.dz))};
}

void TerrainPlayerCharacter::updateCell()
{
    if (!terrain)
        return;
    const Vec3 before = currentCell;
    currentCell.x = std::trunc(x / kCell);
    currentCell.z = std::trunc(z / kCell);
    // An immobilised character's cell height is left alone, so the height chosen by
    // shiftCellWhileImmobilized survives this update.
    if (!isImmobilized())
        currentCell.y = std::trunc(y / kCell);
    if (isImmobilized() || airborne) {
        leaveOccupiedCell();
    } else {
        const Vec3 held = getOccupiedCell();
        // climbedFace is -1 when not climbing, and the maximum turns that into face 0.
        setOccupiedCell(std::max(climbedFace, 0), held.x, held.y, held.z);
    }
    const bool movedFlat = currentCell.x != before.x || currentCell.z != before.z;
    // The shadow is lowered onto the ground one unit above its top when the column changes, or to
    // height 1 where there is no ground.
    if (movedFlat && shadow) {
        const Block* ground = findSolidBlockBelow(x, y + 37.5f, z);
        TerrainShadowSystem::setTargetY(shadow, ground ? topOf(ground) + 1.0f : 1.0f);
    }
    if (movedFlat || currentCell.y != before.y)
        applyAreaEffect();
}

float TerrainPlayerCharacter::getHeight() const
{
    return height;
}

Vec3 TerrainPlayerCharacter::getCenterPosition() const
{
    return {x, y + 0.75f * height, z};
}

void TerrainPlayerCharacter::placeAtCell(int32_t cx, int32_t cy, int32_t cz)
{
    if (!terrain)
        return;
    // Centres the body in x and z but sets the feet on the cell's bottom: cell height 2 puts them
    // at 100.
    const CellCoords centre = terrain->getBlockCenter(cx, cy, cz);
    setPosition(centre.x, static_cast<float>(cy) * kCell, centre.z);
}

void TerrainPlayerCharacter::setPosition(float px, float py, float pz)
{
    Object3D::setPosition(px, py, pz);
    if (!terrain)
        return;
    updateCell();
    // Unlike updateCell, this sets the cell height even while immobilised, so an explicit move
    // replaces a shifted height.
    currentCell.y = std::trunc(py / kCell);
}

void TerrainPlayerCharacter::translate(float dx, float dy, float dz)
{
    setPosition(x + dx, y + dy, z + dz);
}

// ---- view -------------------------------------------------------------------

Vec3 TerrainPlayerCharacter::getCameraPosition() const
{
    // The bob moves the eye between 13 and 17 units. Without a mount the offset is added
    // unrotated.
    const Vec3 eye{-4.0f, 15.0f + 2.0f * std::sin(cameraBobPhase), 0.0f};
    if (!cameraMount)
        return {x + eye.x, y + eye.y, z + eye.z};
    return cameraMount->localToGlobal(eye);
}

// ---- the per-turn move action -----------------------------------------------

bool TerrainPlayerCharacter::doMoveAction(const TurnActionRecord& action)
{
    // Stored before anything else because findAimTarget casts its rays from this point. The first
    // two parameters are the pitch and yaw changes.
    viewPoint = {action.params[2], action.params[3], action.params[4]};

    float dPitch = action.params[0];
    float dYaw = action.params[1];
    if (isSlowed() || isStunned()) {
        dPitch *= 0.35f;
        dYaw *= 0.35f;
    }
    if (dPitch != 0.0f || dYaw != 0.0f) {
        lookHoldTimer = 0.1f;
        // The look speeds up over successive turns: with frameScale 1 and starting from 0, the
        // first change counts for 0.2 and the fifth for its full amount.
        if (lookAcceleration < 1.0f)
            lookAcceleration += 0.2f * frameScale;
        lookAcceleration = std::clamp(lookAcceleration, 0.0f, 1.0f);
        pitch += dPitch * lookAcceleration;
        yaw += dYaw * lookAcceleration;
    }
    pitch = std::clamp(pitch, -80.0f, 80.0f);

    // Reads the byte as signed, so a stored 156 comes out as -100, a full push the other way.
    const auto signedByte = [&action](int32_t index) { return static_cast<int32_t>(static_cast<int8_t>(action.reserved[index])); };
    if (const int32_t steps = signedByte(kMoveStepsByte); steps != 0)
        shiftCellWhileImmobilized(steps);
    const int32_t stickX = signedByte(kMoveStickXByte);
    const int32_t stickY = signedByte(kMoveStickYByte);
    // A centred stick skips moveInTerrain altogether, so a climber who lets go of the stick keeps
    // its hold on the wall.
    if ((stickX != 0 || stickY != 0) && !zipRiding)
        moveInTerrain(static_cast<float>(stickX) / 100.0f, static_cast<float>(stickY) / 100.0f);

    // The play state keeps `attackable` as the character's activity flag.
    if (dead || !attackable || gameState.gamePhase != GamePhaseBattle)
        return false;
    // A true result means the items were looked at, not that one was used. Unknown or unequipped
    // ids are passed over and the rest are still tried.
    for (int32_t i = 0; i < kMoveUsedItems; ++i) {
        const int32_t id = action.reserved[kMoveFirstItemByte + i];
        if (id == 0)
            continue;
        BuildableObject* object = getBuildableObject(id, playerNumber);
        if (!object)
            continue;
        GameWeapon* weapon = object->weapon;
        const bool selected = object == selectedObject;
        const bool handShowsIt = requestedIdleItem == shownIdleItem;
        const bool showsWeapon = weapon && shownIdleItem == weapon->modelName;
        if (weapon)
            writeSyncLog("player %d use equipment %d? %d %d %d %d %d %.2f", playerNumber, id,
                         hasObjectEquipped(id) ? 1 : 0, selected ? 1 : 0, handReady ? 1 : 0, handShowsIt ? 1 : 0,
                         showsWeapon ? 1 : 0, d(holdTime));
        if (!hasObjectEquipped(id))
            continue;
        // A weapon held in the hand must be selected, fully raised and really displayed, and
        // holdTime must exceed 0.2. This blocks use during the swap that setHandItem starts.
        if (object->heldInHand && weapon && !(selected && handReady && handShowsIt && showsWeapon && holdTime > 0.2f))
            continue;
        if (object->category == kCategoryEquipment && weapon) {
            // Weapons in the equipment category do not fire from a wall; the other objects go to
            // use() even while climbing.
            if (climbing)
                continue;
            writeSyncLog("player %d attack with %s", playerNumber, object->name.c_str());
            attackWith(object);
        } else {
            object->use();
        }
    }
    return true;
}
