/*
 * Fires a volley of 15 pellets for one use of the weapon: attack calls doAttack for each pellet,
 * with the weapon's sounds set aside, and then finishes the use once.
 */
#include "game/items/ShotgunEquipmentObject.h"

#include <utility>

#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/MuzzleFlashEffects.h"
#include "game/items/GameWeapon.h"
#include "velmar/engine/math/Random.h"

ShotgunEquipmentObject::ShotgunEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "ShotgunEquipmentObject";
}

bool ShotgunEquipmentObject::attack()
{
    if (!holder || !weapon || !weapon->use())
        return false;
    // The pellets play no sound of their own.
    std::vector<std::string> sounds = std::move(weapon->attackSounds);
    // A moved-from vector has no guaranteed contents, so it is emptied before the pellets are
    // fired.
    weapon->attackSounds.clear();
    volleyRunning = true;
    for (int32_t i = 0; i < kPellets; ++i) {
        attackPending = true;
        doAttack();
    }
    // Lowered before the finishUse call below, which would otherwise do nothing and leave the
    // volley unfinished.
    volleyRunning = false;
    weapon->attackSounds = std::move(sounds);
    if (auto* player = dynamic_cast<TerrainPlayerCharacter*>(holder)) {
        if (player->muzzleFlash)
            player->muzzleFlash->emitFlash(0, 255, 255, 255, usePoint.x, usePoint.y, usePoint.z,
                                           randomFloat(2.0f, 2.2f));
        player->showMuzzleFlashLight();
    }
    attackPending = true;
    finishUse();
    attackPending = false;
    return true;
}

void ShotgunEquipmentObject::finishUse()
{
    if (!volleyRunning)
        CharacterEquipmentObject::finishUse();
}
