/*
 * Flight rules of the two projectiles that change course in mid-air, both built on
 * WeaponProjectile's turn step. Each updateTurn runs the base step first, stops if that ended the
 * projectile, and then looks for its turning point: a sign change of direction.y for the MIRV
 * shell, a height for the vertical one. Their scatter comes from the synchronised generator,
 * because it decides where things land.
 */
#include "game/blocks/ProjectileMIRV.h"
#include "game/blocks/ProjectileVertical.h"

#include "game/effects/CharacterEffects.h"
#include "game/items/GameWeapon.h"
#include "game/world/SyncLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

MIRVProjectile::MIRVProjectile(Terrain* world, GameWeapon* firingWeapon, int32_t projectileTeam)
    : WeaponProjectile(world, ProjectileMirv, firingWeapon, projectileTeam)
{
    className = "MIRVProjectile";
    trailKind = 1;
    usesGravity = true;
}

void MIRVProjectile::createImpactEffect()
{
    createExplosionEffect(10, -1, -1, -1, -1, "explosion_medium.wav", x, y, z, 0.5f);
}

void MIRVProjectile::updateTurn()
{
    // Taken before the base step, so that the change from rising to falling within this turn can
    // be seen.
    const float rising = direction.y;
    WeaponProjectile::updateTurn();
    if (!(rising > 0.0f && direction.y < 0.0f) || !getParent() || hasEnded())
        return;
    const float s = speed * frameSeconds;
    const Vec3 d = direction;
    DisplayObject* parentNode = getParent();
    for (int32_t i = 0; i < 5; ++i) {
        WeaponProjectile* warhead = createProjectile(terrain, ProjectileMirvWarhead, weapon, team);
        warhead->usesGravity = true;
        warhead->setLaunchPoint(-1, x, y, z);
        // Three separate statements fix the order of the draws as x, y, z; as arguments of one
        // call their order would be unspecified.
        writeSyncLog("mirv dir");
        const float wx = s * d.x + syncedRandomFloat(-20.0f, 20.0f);
        const float wy = s * d.y + syncedRandomFloat(-20.0f, 20.0f);
        const float wz = s * d.z + syncedRandomFloat(-20.0f, 20.0f);
        warhead->setDirection(wx, wy, wz);
        parentNode->addChild(warhead);
    }
    impact(false);
}

VerticalProjectile::VerticalProjectile(Terrain* world, GameWeapon* firingWeapon, int32_t projectileTeam)
    : WeaponProjectile(world, ProjectileNuke, firingWeapon, projectileTeam)
{
    className = "VerticalProjectile";
    trailKind = 1;
    speed = 2000.0f;
    apexHeight = 4000.0f;
}

void VerticalProjectile::setLaunchPoint(int32_t launcher, float px, float py, float pz)
{
    WeaponProjectile::setLaunchPoint(launcher, px, py, pz);
    // Launches at 0.3 * 2000 = 600 and is back at 2000 after 0.6 s.
    rampSpeed(0.3f, 0.6f, 1, 0.0f);
}

void VerticalProjectile::setTargetPoint(float tx, float ty, float tz)
{
    targetPoint = Vec3{tx, ty, tz};
    direction = Vec3{0.0f, 1.0f, 0.0f};
    distanceToTarget = 999999.0f;
}

void VerticalProjectile::updateTurn()
{
    WeaponProjectile::updateTurn();
    if (hasEnded())
        return;
    if (y > apexHeight) {
        const float nx = targetPoint.x + syncedRandomFloat(-50.0f, 50.0f);
        const float nz = targetPoint.z + syncedRandomFloat(-50.0f, 50.0f);
        // The height is kept; only x and z jump, to within 50 of the target on each axis.
        setPosition(nx, y, nz);
        direction = Vec3{0.0f, -1.0f, 0.0f};
        if (model)
            model->setRotationVector(Vec3{180.0f, model->rotationY, model->rotationZ});
    }
}
