/*
 * Adds a cone of fire to the normal turret attack. The constructor takes its settings from the
 * shared gun turret table. attackPoint swaps the given target for a point straight ahead of the
 * barrel, runs the base attack on it and then, on a chance draw, damages the enemies inside the
 * cone. The given target is used as it stands only while muzzle and centre coincide, because then
 * the barrel has no direction.
 */
#include "game/blocks/FlameThrowerTurretBlock.h"

#include <cmath>

#include "game/blocks/GunTurrets.h"
#include "game/characters/TerrainCharacter.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/items/GameWeapon.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"

namespace {

// One attack in this many burns at all.
constexpr float kBurnChance = 0.35f;
// The cone's cosine: 0.6 at the muzzle, 0.9 at the end of the range.
constexpr float kConeNear = 0.6f;
// Added in proportion to length / range: at half range the limit is 0.5 * 0.3 + 0.6 = 0.75, about
// 41 degrees off the barrel.
constexpr float kConeWidening = 0.3f;
constexpr int32_t kFlameParticle = 0;

// Only visual, so it uses the plain random functions, while burn chance and damage use the synced
// ones.
void showFlameOn(const Vec3& at)
{
    auto* particles = sharedSingleParticles();
    if (!particles || !randomChance(0.5f))
        return;
    particles->emitParticle(kFlameParticle, 255, 140, 40, randomFloat(30.0f, 50.0f), at.x + randomFloat(-10.0f, 10.0f),
                            at.y + randomFloat(-10.0f, 10.0f), at.z + randomFloat(-10.0f, 10.0f), 0.0f, 0.0f, 0.0f);
}

} // namespace

FlameThrowerTurretBlock::FlameThrowerTurretBlock(Terrain* world, int32_t typeId) : TurretBlock(world, typeId)
{
    applyGunTurretSettings(*this, typeId);
}

void FlameThrowerTurretBlock::attackPoint(float x, float y, float z)
{
    const Vec3 c = centerPoint();
    const float range = weapon ? weapon->range : 0.0f;
    Vec3 point{x, y, z};
    // The flame leaves straight out of the barrel for the whole range,
    // wherever the target stands.
    if (muzzlePoint.x != c.x || muzzlePoint.y != c.y || muzzlePoint.z != c.z) {
        const Vec3 out = unitVector(c, muzzlePoint);
        point = Vec3{muzzlePoint.x + range * out.x, muzzlePoint.y + range * out.y, muzzlePoint.z + range * out.z};
    }
    TurretBlock::attackPoint(point.x, point.y, point.z);
    if (!terrain || !weapon)
        return;
    // One draw for the whole attack: either everyone in the cone burns or nobody does.
    if (!syncedRandomChance(kBurnChance))
        return;
    const Vec3 f = unitVector(muzzlePoint, point);
    const float rangeSq = range * range;
    for (TerrainCharacter* character : terrain->characters) {
        if (!isEnemyOfTeam(*character, getTeam()))
            continue;
        const Vec3 at = characterPoint(*character);
        // Reach is measured from the turret's centre, but the cone itself starts at the muzzle.
        if (squaredDistance(c, at) > rangeSq)
            continue;
        const float length = std::sqrt(squaredDistance(muzzlePoint, at));
        // Standing in the muzzle itself gives no direction to burn along.
        if (length <= 0.0f)
            continue;
        const Vec3 u{(at.x - muzzlePoint.x) / length, (at.y - muzzlePoint.y) / length, (at.z - muzzlePoint.z) / length};
        const float dot = f.x * u.x + f.y * u.y + f.z * u.z;
        const float threshold = length / range * kConeWidening + kConeNear;
        if (dot <= threshold)
            continue;
        showFlameOn(at);
        // The squared cosine weakens the burn towards the edge: dead ahead takes the full roll, a
        // dot of 0.9 takes 81 percent of it.
        character->takeDamageFrom(weapon, dot * dot * syncedRandomFloat(weapon->minDamage, weapon->maxDamage), f.x, f.y,
                                  f.z);
    }
}
