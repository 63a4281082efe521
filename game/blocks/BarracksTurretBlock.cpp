#include "game/blocks/BarracksTurretBlock.h"

#include <cmath>

#include "game/blocks/BlockPower.h"
#include "game/blocks/GunTurrets.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnActionRecord.h"

namespace {

// Two block edges out from the centre, then held within 0.65 of a block on
// each axis: the muzzle sits on the rim of the barracks roof.
constexpr float kRingRadius = 100.0f;
constexpr float kRingLimit = 32.5f;
constexpr int32_t kBarracksKind = 3;
constexpr int32_t kTopBarracksLevel = 2;

void limitAxis(float& along, float& other)
{
    const float size = std::fabs(along);
    if (size > kRingLimit) {
        const float f = kRingLimit / size;
        along *= f;
        other *= f;
    }
}

} // namespace

BarracksTurretBlock::BarracksTurretBlock(Terrain* world, int32_t typeId) : TurretBlock(world, typeId)
{
    applyGunTurretSettings(*this, typeId);
    // The barracks kind lets Block's Upgrade action reach the structure.
    typeWord.kind = kBarracksKind;
    if (powerObject)
        powerObject->setNeed(0.0f);
}

void BarracksTurretBlock::init()
{
    TurretBlock::init();
    if (getTeam() == gameState.localTeam && gameState.baseLevel <= kTopBarracksLevel)
        getAction(ActionUpgrade, "Upgrade");
}

void BarracksTurretBlock::updateMuzzlePoint(bool, float x, float y, float z)
{
    (void)y;
    const Vec3 c = centerPoint();
    const float a = std::atan2(z - c.z, x - c.x);
    float ox = kRingRadius * std::cos(a);
    float oz = kRingRadius * std::sin(a);
    limitAxis(ox, oz);
    limitAxis(oz, ox);
    muzzlePoint = Vec3{c.x + ox, corner.y + 50.0f, c.z + oz};
}
