// Finding the block face a line meets: a segment marched through the grid,
// and the ray from the camera through a screen point; and the character
// under a screen point.
#include "game/world/Terrain.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/TerrainCharacter.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/math/CollisionTriangle.h"
#include "velmar/engine/math/Intersection.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

constexpr float kSampleStep = 10.0f;

struct Cell {
    int32_t x, y, z;
    bool operator==(const Cell&) const = default;
};

Cell cellAt(const Terrain& terrain, const Vec3& p)
{
    return Cell{terrain.worldToCell(p.x), terrain.worldToCell(p.y), terrain.worldToCell(p.z)};
}

Vec3 along(const Vec3& from, const Vec3& direction, float distance)
{
    return Vec3{from.x + direction.x * distance, from.y + direction.y * distance, from.z + direction.z * distance};
}

float distanceBetween(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The face through which a cell was entered from a neighbouring one; x
// decides before y, y before z.
int entryDirection(const Cell& previous, const Cell& cell)
{
    if (previous.x > cell.x)
        return FacePlusX;
    if (previous.x < cell.x)
        return FaceMinusX;
    if (previous.y > cell.y)
        return FaceTop;
    if (previous.y < cell.y)
        return FaceBottom;
    if (previous.z > cell.z)
        return FacePlusZ;
    return FaceMinusZ;
}

// The stretch [enter, exit] of the ray from `origin` along `direction` that
// lies in the box lo..hi, narrowing the given stretch; false when none does.
bool clipToBox(const float lo[3], const float hi[3], const Vec3& origin, const Vec3& direction, float& enter,
               float& exit)
{
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (d[axis] == 0.0f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return false;
            continue;
        }
        float t0 = (lo[axis] - o[axis]) / d[axis];
        float t1 = (hi[axis] - o[axis]) / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        exit = std::min(exit, t1);
    }
    return enter <= exit;
}

// The part of the segment (in distances along it) that can meet a cell of the
// world. Points a little below 0 still truncate into cell 0, hence the margin.
bool clipToWorld(const Terrain& terrain, const Vec3& from, const Vec3& direction, float length, float& enter,
                 float& exit)
{
    const float lo = -Terrain::kBlockSize - kSampleStep;
    const float los[3] = {lo, lo, lo};
    const float his[3] = {terrain.getSizeX() * Terrain::kBlockSize + kSampleStep,
                          terrain.getSizeY() * Terrain::kBlockSize + kSampleStep,
                          terrain.getSizeZ() * Terrain::kBlockSize + kSampleStep};
    enter = 0.0f;
    exit = length;
    return clipToBox(los, his, from, direction, enter, exit);
}

// The precise test of a block without a model: the faces that look against
// the ray and have a quad, each as its two triangles.
BlockFace* preciseFaceHit(Block* block, const Vec3& from, const Vec3& direction, Vec3& hit)
{
    int order[3];
    int count = 0;
    if (direction.y < 0.0f)
        order[count++] = FaceTop;
    else if (direction.y > 0.0f)
        order[count++] = FaceBottom;
    if (direction.x > 0.0f)
        order[count++] = FaceMinusX;
    else if (direction.x < 0.0f)
        order[count++] = FacePlusX;
    if (direction.z > 0.0f)
        order[count++] = FaceMinusZ;
    else if (direction.z < 0.0f)
        order[count++] = FacePlusZ;

    BlockFace* nearest = nullptr;
    float nearestDistance = 9999999.0f;
    for (int i = 0; i < count; ++i) {
        BlockFace* face = block->getFace(order[i]);
        if (!face || !face->hasGeometry())
            continue;
        for (int which = 0; which < 2; ++which) {
            const CollisionTriangle triangle = face->getTriangle(which);
            Vec3 point;
            if (!triangle.intersectRay(point, from.x, from.y, from.z, direction.x, direction.y, direction.z))
                continue;
            const float d = distanceBetween(from, point);
            if (d < nearestDistance) {
                nearestDistance = d;
                nearest = face;
                hit = point;
            }
        }
    }
    return nearest;
}

// Whether the ray can meet the block's box at all (with a small margin, so it
// never refuses a ray that one of the face triangles takes).
bool rayMayHitBlock(const Block* block, const Vec3& offset, const Vec3& origin, const Vec3& direction)
{
    constexpr float kMargin = 0.01f;
    const float halfW = block->width * 0.5f, halfD = block->depth * 0.5f;
    const float lo[3] = {block->center.x - halfW + offset.x - kMargin, block->corner.y + offset.y - kMargin,
                         block->center.z - halfD + offset.z - kMargin};
    const float hi[3] = {block->center.x + halfW + offset.x + kMargin,
                         block->corner.y + block->height + offset.y + kMargin,
                         block->center.z + halfD + offset.z + kMargin};
    float enter = 0.0f;
    float exit = 1e30f;
    return clipToBox(lo, hi, origin, direction, enter, exit);
}

} // namespace

BlockFace* Terrain::raycastBlocks(Vec3& hit, int32_t naturalOnly, bool includeShootThrough, bool includeTransparent,
                                  bool precise, bool liquidStops, const Vec3& from, const Vec3& to)
{
    const Vec3 delta{to.x - from.x, to.y - from.y, to.z - from.z};
    const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    if (!(length > 0.0f) || !std::isfinite(length))
        return nullptr;
    const Vec3 direction{delta.x / length, delta.y / length, delta.z / length};
    const Cell endCell = cellAt(*this, to);

    // Samples outside the world meet only empty cells: skip them, keeping the
    // cell of the last one skipped as the previous cell.
    float enter = 0.0f, exit = 0.0f;
    if (!clipToWorld(*this, from, direction, length, enter, exit))
        return nullptr;
    const double lastSample = std::ceil(static_cast<double>(length) / kSampleStep);
    const double firstIndex = std::max(1.0, std::floor(static_cast<double>(enter) / kSampleStep));
    const double lastIndex = std::min(lastSample, std::ceil(static_cast<double>(exit) / kSampleStep) + 1.0);
    Cell previous = cellAt(*this, from);
    if (firstIndex > 1.0)
        previous = cellAt(*this, along(from, direction, static_cast<float>((firstIndex - 1.0) * kSampleStep)));

    // Counted, not stepped: far from the origin a double no longer changes by
    // one, and the clipped stretch is never longer than the world's diagonal.
    const double stretch = std::min(lastIndex - firstIndex, 1e5);
    for (int64_t step = 0; step <= static_cast<int64_t>(stretch); ++step) {
        const float sample = static_cast<float>((firstIndex + static_cast<double>(step)) * kSampleStep);
        const Cell cell = cellAt(*this, along(from, direction, sample));
        if (cell == previous)
            continue;
        if (cell == endCell)
            return nullptr;
        Block* block = getBlockAt(cell.x, cell.y, cell.z);
        if (!block) {
            previous = cell;
            continue;
        }
        const bool accepted = (liquidStops && block->liquid) ||
                              ((includeShootThrough || !block->shootThrough) &&
                               (includeTransparent || !block->transparent) &&
                               (naturalOnly == 0 || block->getKind() == BlockKindNatural));
        if (!accepted) {
            previous = cell;
            continue;
        }
        BlockFace* entry = block->getFace(entryDirection(previous, cell));
        if (precise && block->model) {
            // Until block models carry their own triangles, the block's box
            // stands in for the model's ray test.
            float t = 0.0f;
            const float halfW = block->width * 0.5f, halfD = block->depth * 0.5f;
            if (!rayBoxIntersection(&t, &hit, block->center.x - halfW, block->corner.y, block->center.z - halfD,
                                    block->center.x + halfW, block->corner.y + block->height,
                                    block->center.z + halfD, from.x, from.y, from.z, direction.x, direction.y,
                                    direction.z)) {
                previous = cell;
                continue;
            }
            return entry;
        }
        if (precise && block->visible) {
            if (BlockFace* face = preciseFaceHit(block, from, direction, hit))
                return face;
            previous = cell;
            continue;
        }
        // Coarse hit: back at the previous sample; when the cell was entered
        // across a corner, forward in steps of 2 to the first point that shares
        // a coordinate with the cell.
        float d = sample - kSampleStep;
        if (previous.x != cell.x && previous.y != cell.y && previous.z != cell.z) {
            while (d < sample) {
                const Cell at = cellAt(*this, along(from, direction, d));
                if (at.x == cell.x || at.y == cell.y || at.z == cell.z)
                    break;
                d += 2.0f;
            }
        }
        hit = along(from, direction, d);
        return entry;
    }
    return nullptr;
}

BlockFace* Terrain::raycastBlocksSimple(int32_t naturalOnly, bool includeShootThrough, bool ignored,
                                        bool includeTransparent, bool precise, const Vec3& from, const Vec3& to)
{
    (void)ignored;
    Vec3 hit;
    return raycastBlocks(hit, naturalOnly, includeShootThrough, includeTransparent, precise, false, from, to);
}

BlockFace* Terrain::pickBlockAtScreenPoint(Vec3& hit, bool naturalOnly, bool skipReplaceable, bool skipPassable,
                                           float screenX, float screenY, float maxDistance)
{
    if (alpha <= 0.0f || !layer3D || !layer3D->getCamera())
        return nullptr;
    Camera* camera = layer3D->getCamera();
    const Vec3 origin = camera->position;
    Vec3 direction = camera->screenToWorldDirection(screenX, screenY);
    const float norm = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(norm > 0.0f))
        return nullptr;
    direction = Vec3{direction.x / norm, direction.y / norm, direction.z / norm};
    const float maxSquared = maxDistance * maxDistance;

    BlockFace* best = nullptr;
    float bestDistance = 0.0f;
    for (TerrainShape* mesh : meshes) {
        if (!mesh || mesh->culled || !mesh->hitTestPoint(false, screenX, screenY))
            continue;
        for (Block* block : mesh->meshBlocks) {
            if (!block)
                continue;
            if ((naturalOnly && block->getKind() != BlockKindNatural) || (skipReplaceable && block->replaceable) ||
                (skipPassable && block->passable))
                continue;
            const float dx = block->corner.x - origin.x, dy = block->corner.y - origin.y,
                        dz = block->corner.z - origin.z;
            if (dx * dx + dy * dy + dz * dz > maxSquared)
                continue;
            // The faces lie on the block's box: a ray that misses the box
            // misses all twelve triangles.
            if (!rayMayHitBlock(block, Vec3{x, y, z}, origin, direction))
                continue;
            for (int index = 0; index < 6; ++index) {
                BlockFace* face = block->getFace(index);
                if (!face || face->blocked)
                    continue;
                Vec3 point;
                const bool struck =
                    face->getTriangle(0).intersectRay(point, origin.x, origin.y, origin.z, direction.x, direction.y,
                                                      direction.z) ||
                    face->getTriangle(1).intersectRay(point, origin.x, origin.y, origin.z, direction.x, direction.y,
                                                      direction.z);
                if (!struck)
                    continue;
                const float d = distanceBetween(origin, point);
                if (!best || d < bestDistance) {
                    best = face;
                    bestDistance = d;
                    hit = point;
                }
            }
        }
    }
    return best;
}

TerrainCharacter* Terrain::pickCharacterAtScreenPoint(Vec3& position, int32_t team, float screenX, float screenY,
                                                      float maxDistance)
{
    if (alpha <= 0.0f || characters.empty() || !layer3D || !layer3D->getCamera())
        return nullptr;
    const Vec3 origin = layer3D->getCamera()->position;
    const float maxSquared = maxDistance * maxDistance;
    TerrainCharacter* best = nullptr;
    float bestSquared = 0.0f;
    for (TerrainCharacter* character : characters) {
        if (character->dead || character->isReleased() || character->isLocal)
            continue;
        if (team >= 0 && character->team != team)
            continue;
        const Vec3 p = character->getPosition();
        const float dx = p.x - origin.x, dy = p.y - origin.y, dz = p.z - origin.z;
        const float squared = dx * dx + dy * dy + dz * dz;
        if (!(squared < maxSquared) || (best && !(squared < bestSquared)))
            continue;
        if (!character->hitTestPoint(false, screenX, screenY))
            continue;
        best = character;
        bestSquared = squared;
    }
    if (best)
        position = best->getPosition();
    return best;
}
