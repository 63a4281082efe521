#include "game/blocks/ArchingTurretBlock.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/BlockFace.h"
#include "game/blocks/FaceDirection.h"
#include "game/blocks/GunTurrets.h"
#include "game/blocks/Projectile.h"
#include "game/items/GameWeapon.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kBlockAreaTarget = 1;
constexpr int32_t kEveryTeam = -1;
constexpr int32_t kRotationOrderXZY = 8;
// The launch speed per unit of horizontal distance, and the share of it
// that goes sideways.
constexpr float kMinSpeedPerUnit = 0.044f;
constexpr float kMaxSpeedPerUnit = 0.054f;
constexpr float kHorizontalShare = 0.82f;
// A target below loses speed: down to 0.7 of it at 750 units or more.
constexpr float kDropScale = 500.0f;

} // namespace

ArchingTurretBlock::ArchingTurretBlock(Terrain* world, int32_t typeId) : TurretBlock(world, typeId)
{
    applyGunTurretSettings(*this, typeId);
    // Only the bottom face holds: the turret stands on a floor.
    for (int32_t i = 0; i < kFaceCount; ++i)
        if (faces[i])
            faces[i]->attachLevel = i == FaceBottom ? 3 : 0;
}

void ArchingTurretBlock::init()
{
    TurretBlock::init();
    // An area target of any team in place of the core's enemy target.
    removeAction(kTargetAction);
    createTargetAction(kBlockAreaTarget, kEveryTeam);
}

// Attach levels and angles stay as they are.
void ArchingTurretBlock::setMountFace(int32_t)
{
    mountFace = 0;
    if (model) {
        model->rotationOrder = kRotationOrderXZY;
        model->translate(0.0f, 1.0f, 0.0f);
    }
}

WeaponProjectile* ArchingTurretBlock::fireProjectile(float x, float y, float z)
{
    if (!terrain || !weapon)
        return nullptr;
    const Vec3 c = centerPoint();
    const float dx = x - muzzlePoint.x;
    const float dz = z - muzzlePoint.z;
    const float a = std::atan2(dz, dx);
    writeSyncLog("arch create proj");
    float v = std::sqrt(dx * dx + dz * dz) * syncedRandomFloat(kMinSpeedPerUnit, kMaxSpeedPerUnit);
    if (y < c.y)
        v = v * (std::max(1.0f - (c.y - y) / kDropScale, -0.5f) * 0.2f + 0.8f);
    WeaponProjectile* p = createProjectile(terrain, weapon->attackKind, weapon, getTeam());
    if (!p)
        return nullptr;
    p->usesGravity = true;
    p->setLaunchPoint(objectId, muzzlePoint.x, muzzlePoint.y, muzzlePoint.z);
    const float h = kHorizontalShare * v;
    float vx = h * std::cos(a);
    float vy = v;
    float vz = h * std::sin(a);
    if (framesPerSecond > 30.0f) {
        vx *= 1.25f;
        vy *= 1.25f;
        vz *= 1.25f;
    }
    p->setDirection(vx, vy, vz);
    terrain->addChild(p);
    return p;
}
