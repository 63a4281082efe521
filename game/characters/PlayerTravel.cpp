#include "game/characters/TerrainPlayerCharacter.h"

#include "game/blocks/Block.h"
#include "game/world/SyncLog.h"

// Until zip lines and teleporters lands these keep the character's earlier behaviour.

void TerrainPlayerCharacter::applyAreaEffect()
{
    TerrainCharacter::applyAreaEffect();
}

void TerrainPlayerCharacter::attachToZipLine(bool on, const Vec3& start)
{
    onZipLine = on;
    zipStart = start;
}

void TerrainPlayerCharacter::setZipLineRiding(bool on, const Vec3& end)
{
    zipRiding = on;
    zipEnd = end;
}

void TerrainPlayerCharacter::checkZipLineEnd() {}

void TerrainPlayerCharacter::showRope(const Vec3&, float value)
{
    markerTimer = value;
}

void TerrainPlayerCharacter::hideRope() {}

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
