#include "game/characters/TerrainPlayerCharacter.h"

#include <cmath>

#include "game/blocks/Block.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"

TerrainPlayerCharacter::TerrainPlayerCharacter(Terrain* world) : TerrainCharacter(world)
{
    className = "TerrainPlayerCharacter";
}

TerrainPlayerCharacter::~TerrainPlayerCharacter() = default;

bool TerrainPlayerCharacter::isNonPlayer() const
{
    return false;
}

void TerrainPlayerCharacter::attachToZipLine(bool on, float dx, float dy, float dz)
{
    onZipLine = on;
    zipLineDirection = on ? Vec3{dx, dy, dz} : Vec3{};
    if (!on)
        zipLineHookHeight = 0.0f;
}

void TerrainPlayerCharacter::setZipLineHookHeight(float value)
{
    zipLineHookHeight = value;
}

void TerrainPlayerCharacter::setGrappling(bool on, const Vec3& target)
{
    grappling = on;
    if (on) {
        grappleTarget = target;
        airborne = true;
    }
}

void TerrainPlayerCharacter::updateGrapple()
{
    if (!grappling)
        return;
    const float dx = grappleTarget.x - x;
    const float dy = grappleTarget.y - y;
    const float dz = grappleTarget.z - z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance < kGrappleReach) {
        grappling = false;
        return;
    }
    const float pull = kGrapplePull * frameScale / distance;
    velocity = {velocity.x + dx * pull, velocity.y + dy * pull, velocity.z + dz * pull};
}

void TerrainPlayerCharacter::moveHelper(float dx, float dz)
{
    if (dx != 0.0f && hasRoomAt(x + dx, y, z))
        x += dx;
    if (dz != 0.0f && hasRoomAt(x, y, z + dz))
        z += dz;
}

void TerrainPlayerCharacter::useTeleporter(Block* block)
{
    constexpr int32_t kTeleporterType = 79;
    if (!block || block->getTypeId() != kTeleporterType) {
        lastTeleporterId = -1;
        return;
    }
    if (block->objectId == lastTeleporterId)
        return;
    lastTeleporterId = block->objectId;
    writeSyncLog("player %d move on top of teleporter %d", playerNumber, block->objectId);
}

bool TerrainPlayerCharacter::hasRoomAt(float px, float py, float pz) const
{
    if (!terrain || py < 0.0f)
        return false;
    const float worldWidth = static_cast<float>(terrain->getSizeX()) * Terrain::kBlockSize;
    const float worldDepth = static_cast<float>(terrain->getSizeZ()) * Terrain::kBlockSize;
    const float radius = boundingRadius;
    if (px - radius < 0.0f || pz - radius < 0.0f || px + radius >= worldWidth || pz + radius >= worldDepth)
        return false;
    const float h = getHeight();
    for (float cy : {py, py + h})
        for (float cx : {px - radius, px + radius})
            for (float cz : {pz - radius, pz + radius}) {
                const Block* block = terrain->getBlockAtWorld(cx, cy, cz);
                if (block && !block->liquid && !block->passable)
                    return false;
            }
    return true;
}

void TerrainPlayerCharacter::setPosition(float px, float py, float pz)
{
    Object3D::setPosition(px, py, pz);
    if (terrain)
        setOccupiedCell(occupiedFace, static_cast<float>(terrain->worldToCell(px)),
                        static_cast<float>(terrain->worldToCell(py)), static_cast<float>(terrain->worldToCell(pz)));
}
