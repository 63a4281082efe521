#include "game/blocks/BombBlock.h"

#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockSetup.h"
#include "game/effects/ImpactEffects.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"

namespace {

constexpr int32_t kDamagesNaturalGround = 1;
constexpr int32_t kEveryTeam = -1;
constexpr uint8_t kNoOwnerFrom = 128;

} // namespace

BombBlock::BombBlock(Terrain* world, int32_t typeId) : ActiveBlock(world, typeId)
{
    typeWord.kind = BlockKindBomb;
    if (typeId == kTntType) {
        setHitPoints(*this, 10.0f);
        setFaceMaterials(*this, kTntMaterial, kTntMaterial, kTntMaterial);
    }
}

void BombBlock::init()
{
    Block::init();
    if (BuildableObject* object = getBuildableObject(getTypeId(), 0); object && object->weapon)
        weapon = new GameWeapon(object->weapon);
    if (typeWord.owner < kNoOwnerFrom)
        getAction(ActionUseSpecial, "Ignite");
}

bool BombBlock::doGameAction(const TurnActionRecord& action)
{
    if (action.actionType != ActionUseSpecial)
        return Block::doGameAction(action);
    ignite();
    return true;
}

void BombBlock::ignite()
{
    if (ignited)
        return;
    ignited = true;
    removeAction(ActionUseSpecial);
    explode();
}

void BombBlock::detonate()
{
    // Through ignite: the blast reaches the crate itself, and a crate not yet
    // marked as set off would go off a second time inside its own blast.
    if (!ignited && terrain)
        ignite();
}

void BombBlock::explode()
{
    if (!terrain || !weapon)
        return;
    createBombExplosion(this, 1);
    const float damage = weapon->rollDamage();
    terrain->damageBlocksInRadius(kEveryTeam, kDamagesNaturalGround, nullptr, center, weapon->aoe, weapon->force,
                                  damage);
    Block::destroy();
}

void BombBlock::destroy()
{
    if (dead || invulnerable)
        return;
    if (terrain && !ignited) {
        ignite();
        return;
    }
    Block::destroy();
}
