#include "game/blocks/FreezeTurretBlock.h"

#include "game/blocks/GunTurrets.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/GameWeapon.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"

FreezeTurretBlock::FreezeTurretBlock(Terrain* world, int32_t typeId) : TurretBlock(world, typeId)
{
    applyGunTurretSettings(*this, typeId);
}

void FreezeTurretBlock::attackPoint(float x, float y, float z)
{
    TurretBlock::attackPoint(x, y, z);
    if (!terrain || !weapon)
        return;
    const Vec3 point{x, y, z};
    const Vec3 c = centerPoint();
    const float aoeSq = weapon->aoe * weapon->aoe;
    // Everyone of another team in the area, in list order, each with its own
    // chance draw; the dead, cloaked and unlit are not spared.
    for (TerrainCharacter* character : terrain->characters) {
        if (!isEnemyOfTeam(*character, getTeam()))
            continue;
        const Vec3 at = characterPoint(*character);
        if (squaredDistance(at, point) > aoeSq)
            continue;
        if (!syncedRandomChance(weapon->stunChance))
            continue;
        character->stun(weapon->stunDuration);
        character->takeDamageFrom(weapon, weapon->rollDamage(), at.x - c.x, at.y - c.y, at.z - c.z);
    }
}
