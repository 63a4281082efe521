#include "game/blocks/VortexTurretBlock.h"

#include <algorithm>
#include <vector>

#include "game/characters/TerrainCharacter.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"

namespace {

// The highest occupied row of a column, or -1 for a column without blocks.
// Walked by hand: a shared placeholder block does not know its own row.
int32_t topBlockRow(const Terrain& terrain, int32_t x, int32_t z)
{
    for (int32_t y = terrain.getSizeY() - 1; y >= 0; --y)
        if (terrain.getBlockAt(x, y, z))
            return y;
    return -1;
}

} // namespace

VortexTurretBlock::VortexTurretBlock(Terrain* terrain, int32_t typeId) : TurretBlock(terrain, typeId)
{
    hp = maxHp = 100.0f;
    rangeGrowth = 0.1f;
    attackDuration = 1.6f;
    recoilDistance = 16.0f;
    attackSound = "turret_void.wav";
    createModels("turret_base_vortex.vqb2", "turret_vortex.vqb2");
    if (model)
        model->translate(0.0f, 1.0f, 0.0f);
}

VortexTurretBlock::~VortexTurretBlock()
{
    clearEffects();
    turnCalls().cancelCall(FunctorWrapper(this, &VortexTurretBlock::strike), -1);
}

void VortexTurretBlock::destroy()
{
    clearEffects();
    TurretBlock::destroy();
}

void VortexTurretBlock::markForDeletion(bool queue)
{
    clearEffects();
    // The turret is gone from the world: its pending vortex goes with it.
    turnCalls().cancelCall(FunctorWrapper(this, &VortexTurretBlock::strike), -1);
    strikePoint = {-1.0f, -1.0f, -1.0f};
    TurretBlock::markForDeletion(queue);
}

void VortexTurretBlock::onStartFalling()
{
    clearEffects();
    TurretBlock::onStartFalling();
}

void VortexTurretBlock::attackPoint(float x, float y, float z)
{
    TurretBlock::attackPoint(x, y, z);
    clearEffects();
    strikePoint = {x, y, z};
    turnCalls().schedule(FunctorWrapper(this, &VortexTurretBlock::strike), nullptr, attackDuration);
}

void VortexTurretBlock::clearEffects() {}

void VortexTurretBlock::strike()
{
    if (strikePoint.x < 0.0f)
        return;
    // A turret removed since it fired strikes nothing.
    if (!terrain || !weapon || findLive(objectId) != this) {
        strikePoint = {-1.0f, -1.0f, -1.0f};
        return;
    }
    const float aoe = weapon->aoe;
    const float reach = aoe * aoe;
    // The list as it stands: a kill or a move must not disturb the walk.
    const std::vector<TerrainCharacter*> inWorld(terrain->characters.begin(), terrain->characters.end());
    for (TerrainCharacter* c : inWorld) {
        if (c->team == getTeam() || c->team == 0)
            continue;
        const Vec3 d{c->x - strikePoint.x, c->y - strikePoint.y, c->z - strikePoint.z};
        if (d.x * d.x + d.y * d.y + d.z * d.z > reach)
            continue;
        const float roll = syncedRandomFloat(0.0f, 1.0f);
        if (roll < kKillBelow)
            c->kill();
        else if (roll < kSlowBelow)
            c->slow(weapon->slowDuration);
        else if (roll < kTeleportBelow)
            teleport(c);
        else if (roll < kDamageBelow)
            c->takeDamage(weapon->damageType, weapon->rollDamage(), weapon->armorPiercing);
    }
    strikePoint = {-1.0f, -1.0f, -1.0f};
}

void VortexTurretBlock::teleport(TerrainCharacter* character)
{
    const int32_t sizeY = terrain->getSizeY();
    const int32_t x = syncedRandomInt(0, terrain->getSizeX() - 1);
    const int32_t z = syncedRandomInt(0, terrain->getSizeZ() - 1);
    const int32_t top = topBlockRow(*terrain, x, z);
    // The height is drawn for an empty column too, so every device draws the
    // same three numbers whatever the column holds; only the move is skipped.
    const int32_t y0 = (top < 0 ? 0 : top) + 2;
    const int32_t y = syncedRandomInt(y0, std::min(y0 + 3, sizeY - 1));
    if (top < 0)
        return;
    const CellCoords p = terrain->getBlockCenter(x, y, z);
    character->setPosition(p.x, p.y, p.z);
    character->applyVelocity(true, 0.0f, 0.0f, 0.0f);
}
