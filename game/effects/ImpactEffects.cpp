#include "game/effects/ImpactEffects.h"

#include "game/blocks/Projectile.h"
#include "game/effects/CharacterEffects.h"
#include "game/items/GameWeapon.h"
#include "velmar/engine/math/Random.h"

void createBombExplosion(Block*, int32_t) {}

void createProjectileImpactEffect(WeaponProjectile* projectile)
{
    if (!projectile || !projectile->weapon || !projectile->terrain)
        return;
    const Vec3 p{projectile->x - projectile->direction.x * 20.0f, projectile->y - projectile->direction.y * 20.0f,
                 projectile->z - projectile->direction.z * 20.0f};
    const float aoe = projectile->weapon->aoe;
    switch (projectile->kind) {
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
        createExplosionEffect(10, -1, -1, -1, -1, "explosion_medium.wav", p.x, p.y, p.z,
                              aoe / 200.0f * randomFloat(0.8f, 1.0f));
        break;
    default:
        break;
    }
}

void createTerrainParticles(int32_t, int32_t, float, float, float, float) {}
