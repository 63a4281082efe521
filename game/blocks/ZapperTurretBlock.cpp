/*
 * Strikes every valid target it can reach and see by running the plain turret attack once per
 * victim. For that startAttack borrows the turret's own state: the target, the line-of-sight flag
 * and the weapon's cool-down are changed for the loop and put back afterwards. The victims share
 * one lightning effect through attackLightning, on which attackPoint draws when it is set; without
 * it attackPoint makes a bolt of its own.
 */
#include "game/blocks/ZapperTurretBlock.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/GunTurrets.h"
#include "game/characters/TerrainCharacter.h"
#include "game/effects/LightningEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/items/GameWeapon.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// The bolt stops short of both ends by 0.65 of a block.
constexpr float kBoltInset = 32.5f;
constexpr int32_t kSparkParticle = 2;

} // namespace

ZapperTurretBlock::ZapperTurretBlock(Terrain* world, int32_t typeId) : TurretBlock(world, typeId)
{
    applyGunTurretSettings(*this, typeId);
}

void ZapperTurretBlock::startAttack()
{
    if (stateCode != kStateAttacking || !target)
        return;
    if (needsReload() || !terrain || isUnpowered() || !weapon || !weapon->canUse())
        return;
    TerrainCharacter* const remembered = target;
    // Each hit of this attack starts no cool-down of its own; the attack as a
    // whole starts one at its end.
    const float coolDown = weapon->coolDownDuration;
    weapon->coolDownDuration = 0.0f;

    const Vec3 c = centerPoint();
    const float range = weapon->range;
    const float minSq = weapon->minRange * weapon->minRange;
    for (TerrainCharacter* character : terrain->characters) {
        if (!isValidTarget(character))
            continue;
        const Vec3 at = characterPoint(*character);
        const float d2 = squaredDistance(c, at);
        float maxSq = range * range;
        // With range 200, rangeGrowth 0.1 and the turret 3 rows above the target, the reach is 200
        // * 1.3 = 260. Growth stops at twice the range, and a target on the same row or higher
        // adds none.
        if (rangeGrowth > 0.0f) {
            const float rows = std::max(static_cast<float>(cellY) - character->getCellPosition().y, 0.0f);
            const float reach = range * (1.0f + std::min(rangeGrowth * rows, 1.0f));
            maxSq = reach * reach;
        }
        if (d2 < minSq || d2 > maxSq)
            continue;
        if (checksLineOfSight && lineOfSightBlocked(at))
            continue;
        const bool sight = checksLineOfSight;
        // Sight to this character has just been tested, so the plain attack runs without the test.
        // The flag returns right after, because the next character's test reads it.
        checksLineOfSight = false;
        setTarget(character);
        // Made at the first victim, so this sound plays at most once per attack and not at all
        // when nobody is in reach.
        if (!attackLightning) {
            playSoundAt("turret_zapper.wav", c.x, c.y, c.z);
            attackLightning = new LightningEffect(1.0f);
            terrain->addChild(attackLightning);
            attackLightning->start(0.0f);
        }
        TurretBlock::startAttack();
        checksLineOfSight = sight;
    }

    if (roundsLeft >= 1)
        roundsLeft -= 1;
    // Must come before use(), so that the weapon is used with its real cool-down and not with 0.
    weapon->coolDownDuration = coolDown;
    weapon->use();
    // A released character is on its way out of the world: it is no target
    // to keep, dead or not.
    const bool gone = remembered->dead || remembered->isReleased();
    setTarget(gone ? nullptr : remembered);
    attackLightning = nullptr;
}

void ZapperTurretBlock::attackPoint(float x, float y, float z)
{
    if (!terrain)
        return;
    const Vec3 to{x, y, z};
    const Vec3 u = unitVector(muzzlePoint, to);
    // For points 200 apart the bolt is 200 - 2 * 32.5 = 135 long, and the displacement below is
    // then 40.5 to 67.5.
    const Vec3 a{muzzlePoint.x + kBoltInset * u.x, muzzlePoint.y + kBoltInset * u.y, muzzlePoint.z + kBoltInset * u.z};
    const Vec3 b{x - kBoltInset * u.x, y - kBoltInset * u.y, z - kBoltInset * u.z};
    LightningEffect* bolt = attackLightning;
    if (!bolt) {
        bolt = new LightningEffect(1.0f);
        terrain->addChild(bolt);
        bolt->start(0.0f);
    }
    bolt->fromPoint = a;
    bolt->toPoint = b;
    bolt->setColor1(153, 204, 255, 0.1f);
    bolt->boltWidth = randomFloat(3.0f, 6.0f);
    bolt->recursionDepth = 4;
    bolt->displacement = randomFloat(0.3f, 0.5f) * std::sqrt(squaredDistance(a, b));
    bolt->addFlashes(2);
    bolt->buildBolt();
    if (auto* sparks = sharedSingleParticles()) {
        sparks->emitParticles(kSparkParticle, 4, 204, 230, 255, 20.0f, a.x, a.y, a.z, 10.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        sparks->emitParticles(kSparkParticle, 4, 204, 230, 255, 20.0f, b.x, b.y, b.z, 10.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}
