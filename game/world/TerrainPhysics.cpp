// The physics step of an airborne character: gravity, friction, zip lines,
// the world's side bounds and a unit-step collision sweep. It draws no
// random numbers; every stage is traced for the lockstep log.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/app/Environment.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/FaceDirection.h"
#include "game/blocks/ZipLineBlock.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/MathHelpers.h"

namespace {

constexpr int16_t kIdleState = 320;
constexpr float kHookAbove = 5.0f;
constexpr float kHookHeightScale = 18.0f;
constexpr float kLiftPull = 0.5f;
constexpr float kHardLandingSpeed = -10.0f;
// More unit steps than any world's diagonal: a runaway speed ends the sweep
// instead of hanging the turn (a float counter stops growing at 2^24).
constexpr int32_t kMaxSweepSteps = 25000;

float length(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Vec3 scaled(const Vec3& v, float f)
{
    return {v.x * f, v.y * f, v.z * f};
}

Vec3 unitOf(const Vec3& v)
{
    const float l = length(v);
    return l > 0.0f ? scaled(v, 1.0f / l) : Vec3{};
}

bool isSolid(const Block* block)
{
    return block && !block->liquid && !block->passable;
}

float topOf(const Block* block)
{
    return block->corner.y + static_cast<float>(block->height);
}

// The first of the four corner points at height y holding a solid block; with
// `feet`, only a block whose top reaches y counts.
Block* cornerHit(const Terrain& terrain, float x, float y, float z, float r, bool feet)
{
    const float points[4][2] = {{x - r, z + r}, {x + r, z - r}, {x - r, z - r}, {x + r, z + r}};
    for (const auto& point : points) {
        Block* block = terrain.getBlockAtWorld(point[0], y, point[1]);
        if (isSolid(block) && (!feet || topOf(block) >= y))
            return block;
    }
    return nullptr;
}

// The side points of a move along one horizontal axis: two feet points, then
// two head points, on the leading edge.
Block* sideHit(const Terrain& terrain, bool alongX, float lead, float across, float y, float h, float r)
{
    for (int part = 0; part < 2; ++part) {
        const bool feet = part == 0;
        const float py = feet ? y : y + h;
        for (const float offset : {r, -r}) {
            const float px = alongX ? lead : across + offset;
            const float pz = alongX ? across + offset : lead;
            Block* block = terrain.getBlockAtWorld(px, py, pz);
            if (isSolid(block) && (!feet || topOf(block) >= y))
                return block;
        }
    }
    return nullptr;
}

// The first hit at the new position (A) or one in the sweep (B).
void traceCollision(bool sweep, const Block* block)
{
    if (sweep)
        writeSyncLog("collided with blockB %d at %d, %d, %d", block->objectId, block->cellX, block->cellY,
                     block->cellZ);
    else
        writeSyncLog("collided with blockA %d at %d, %d, %d", block->objectId, block->cellX, block->cellY,
                     block->cellZ);
}

// The character leaves the world: out of the terrain's list, released at the
// end of the frame. The turn update takes its next character before the step.
void releaseFromWorld(Terrain& terrain, TerrainCharacter* character)
{
    terrain.characters.remove(character);
    character->release(1);
}

// A zip-line segment caught by the hook, or none.
struct Catch {
    bool caught = false;
    bool lift = false;
    Vec3 a, b, q;
};

Catch findCaughtSegment(const Vec3& hook, float r)
{
    for (ZipLineBlock* line : allZipLines()) {
        if (!line->hasOutLink())
            continue;
        for (int i = 0; i < 2; ++i) {
            if (line->outLinks[i] < 1)
                continue;
            const Vec3 a = line->center;
            const Vec3 b = line->lineEnds[i];
            const Vec3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
            const float t = (hook.x - a.x) * ab.x + (hook.y - a.y) * ab.y + (hook.z - a.z) * ab.z;
            const float squared = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
            Vec3 q = a;
            if (t >= squared)
                q = b;
            else if (t > 0.0f)
                q = {a.x + ab.x * t / squared, a.y + ab.y * t / squared, a.z + ab.z * t / squared};
            if (std::fabs(q.x - hook.x) < r && std::fabs(q.z - hook.z) < r && std::fabs(hook.y - q.y) < r)
                return {true, line->isLift(), a, b, q};
        }
    }
    return {};
}

// Rides the caught segment; the character's velocity and position change.
void rideSegment(TerrainPlayerCharacter& player, const Catch& hold, float g, const TurnFactors& factors)
{
    const Vec3& a = hold.a;
    const Vec3& b = hold.b;
    const Vec3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3 ba{a.x - b.x, a.y - b.y, a.z - b.z};
    const Vec3 d = hold.lift ? (a.y <= b.y ? ab : ba) : (a.y >= b.y ? ab : ba);
    const float l = length(ab);
    const Vec3 u = scaled(d, 1.0f / l);
    const float slope = std::asin(-d.y / l) / std::numbers::pi_v<float> * 2.0f;
    player.setZipLineHookHeight(std::fabs(slope) * (hold.lift ? -kHookHeightScale : kHookHeightScale));
    const float s = (slope != 0.0f && slope < 0.5f) ? 0.5f : slope;
    const float pull = hold.lift ? kLiftPull : -g * s;
    Vec3 v = player.velocity;
    v = {v.x + u.x * pull, v.y + u.y * pull, v.z + u.z * pull};
    const float speed = length(v);
    if (speed > 0.0f) {
        const Vec3 along = scaled(v, 1.0f / speed);
        if (u.x * along.x + u.y * along.y + u.z * along.z < 0.99f) {
            const float turned = player.isOnZipLine() ? speed : std::fabs((hold.lift ? slope : s) * v.y);
            v = scaled(u, turned);
        }
    }
    player.velocity = scaled(v, player.isSubmerged() ? factors.zipWater : factors.zip);
    const Vec3 hook{player.x, player.y + player.getHeight() + kHookAbove, player.z};
    player.y += (hold.q.y - hook.y) * 0.2f;
    player.moveHelper((hold.q.x - player.x) * 0.2f, (hold.q.z - player.z) * 0.2f);
    player.attachToZipLine(true, u.x, u.y, u.z);
    writeSyncLog("zip lining");
}

} // namespace

void Terrain::updateCharacterPhysics(TerrainCharacter* character)
{
    if (!character || character->isImmobilized())
        return;
    TerrainCharacter& c = *character;
    const TurnFactors& factors = turnFactors;
    const float k = factors.k;
    const float r = c.boundingRadius;
    const float h = c.getHeight();

    // 1. Gravity at the head's cell.
    const Vec3 cell = c.getCellPosition();
    const int32_t headY = truncateToInt32((cell.y * kBlockSize + h) / kBlockSize);
    const float g = getAreaEffectAt(truncateToInt32(cell.x), headY, truncateToInt32(cell.z)).value * k;
    writeSyncLog("A gravity = %f, forces = %f, %f, %f", g, c.velocity.x, c.velocity.y, c.velocity.z);

    // 2. Zip lines and grappling, player characters only.
    TerrainPlayerCharacter* player =
        c.isNonPlayer() ? nullptr : dynamic_cast<TerrainPlayerCharacter*>(character);
    bool rides = false;
    if (player) {
        if (player->isGrappling()) {
            player->updateGrapple();
            player->attachToZipLine(false, 1.0f, 0.0f, 0.0f);
        } else if (c.velocity.y > 0.0f && !player->isOnZipLine()) {
            player->attachToZipLine(false, 1.0f, 0.0f, 0.0f);
        } else {
            const Catch hold = findCaughtSegment({c.x, c.y + h + kHookAbove, c.z}, r);
            if (hold.caught) {
                rideSegment(*player, hold, g, factors);
                rides = true;
            } else {
                player->attachToZipLine(false, 1.0f, 0.0f, 0.0f);
            }
        }
    }

    // 3. Plain gravity and friction.
    if (!player || (!player->isOnZipLine() && !player->isGrappling())) {
        writeSyncLog("not zip lining or grappling - grav = %f, ufr = %f, fr = %f", g, factors.water, factors.air);
        c.velocity.y = static_cast<float>(static_cast<double>(c.velocity.y) + 0.9 * static_cast<double>(g));
        c.velocity = scaled(c.velocity, c.isSubmerged() ? factors.water : factors.air);
    }
    writeSyncLog("B gravity = %f, forces = %f, %f, %f, underwater = %d", g, c.velocity.x, c.velocity.y,
                 c.velocity.z, c.isSubmerged() ? 1 : 0);

    // 5-6. The move, kept inside the world's sides.
    c.translateVector(scaled(c.velocity, k));
    const float worldWidth = static_cast<float>(sizeX) * kBlockSize;
    const float worldDepth = static_cast<float>(sizeZ) * kBlockSize;
    c.x = std::clamp(c.x, r, worldWidth - r - 1.0f);
    c.z = std::clamp(c.z, r, worldDepth - r - 1.0f);

    // 7. Anything solid at the head or under the feet?
    Block* hit = cornerHit(*this, c.x, c.y + h, c.z, r, false);
    if (!hit)
        hit = cornerHit(*this, c.x, c.y, c.z, r, true);
    if (!hit) {
        const int32_t column[2] = {worldToCell(c.x), worldToCell(c.z)};
        // A position that is not a number has no column: it is outside too.
        const bool outside = !std::isfinite(c.x) || !std::isfinite(c.z) || column[0] < 0 || column[0] >= sizeX ||
                             column[1] < 0 || column[1] >= sizeZ;
        if (outside && !player)
            releaseFromWorld(*this, character);
        else if (!outside && c.y < 0.0f && player && currentEnvironment)
            releaseFromWorld(*this, character);
        return;
    }
    traceCollision(false, hit);

    // 8. Sweep from one velocity back in unit steps.
    Vec3 s{c.x - c.velocity.x, c.y - c.velocity.y, c.z - c.velocity.z};
    float speed = length(c.velocity);
    if (speed > 0.0f) {
        Vec3 u = unitOf(c.velocity);
        float t = 0.0f;
        // A grappling character hitting something lets go and slows down.
        auto releaseGrapple = [&]() {
            if (player && player->isGrappling()) {
                player->setGrappling(false, player->grappleTarget);
                c.velocity = scaled(c.velocity, 0.5f);
            }
        };
        bool ended = false;
        int32_t steps = 0;
        do {
            t = t < speed - 1.0f ? t + 1.0f : speed + 0.01f;

            s.y += u.y;
            Block* vertical = nullptr;
            if (u.y > 0.0f) {
                vertical = cornerHit(*this, s.x, s.y + h, s.z, r, false);
                if (vertical && vertical->getFace(FaceBottom)->blocked)
                    vertical = nullptr;
            } else if (u.y < 0.0f) {
                vertical = cornerHit(*this, s.x, s.y, s.z, r, true);
            }
            if (vertical) {
                traceCollision(true, vertical);
                if (c.velocity.y > 0.0f) {
                    s.y -= u.y;
                    c.velocity = {c.velocity.x * 0.75f, c.velocity.y * -0.1f, c.velocity.z * 0.75f};
                    releaseGrapple();
                    u = unitOf(c.velocity);
                } else if (player && player->isGrappling()) {
                    s.y = topOf(vertical) + 1.0f;
                    break;
                } else {
                    c.airborne = false;
                    c.setPositionVector({s.x, topOf(vertical) + 1.0f, s.z});
                    c.setOccupiedCell(FaceTop, vertical->cellX, vertical->cellY, vertical->cellZ);
                    c.setState(kIdleState);
                    c.onLand();
                    if (c.velocity.y < kHardLandingSpeed || c.isInWater())
                        emitDustParticleAt(c.getPosition(), 1.0f);
                    // A landing that took off again (a hop off a face it cannot
                    // stand on) keeps its new velocity.
                    if (!c.airborne)
                        c.velocity = {};
                    writeSyncLog("end fall at %f, %f, %f ... block coords.y = %f, block height = %d", c.x, c.y, c.z,
                                 vertical->corner.y, vertical->height);
                    ended = true;
                    break;
                }
            }

            for (const bool alongX : {true, false}) {
                const float step = alongX ? u.x : u.z;
                float& lead = alongX ? s.x : s.z;
                lead += step;
                if (step == 0.0f)
                    continue;
                const float edge = step > 0.0f ? lead + r : lead - r;
                Block* side = sideHit(*this, alongX, edge, alongX ? s.z : s.x, s.y, h, r);
                if (!side)
                    continue;
                const float corner = alongX ? side->corner.x : side->corner.z;
                lead = step > 0.0f ? corner - r - 0.01f : corner + kBlockSize + r + 0.01f;
                float& along = alongX ? c.velocity.x : c.velocity.z;
                along = rides ? 0.0f : along * -0.25f;
                releaseGrapple();
                u = unitOf(c.velocity);
            }
            speed = length(c.velocity);
        } while (speed > 0.0f && t < speed && ++steps < kMaxSweepSteps);
        if (ended)
            return;
    }

    // 9.
    if (c.airborne)
        c.setPositionVector(s);
}
