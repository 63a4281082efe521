/*
 * Delays firing while the attack is held: each call takes one turn's time off spinUpLeft, the base
 * attack runs once none is left, and releasing the attack fills it up again.
 */
#include "game/items/MinigunEquipmentObject.h"

#include <algorithm>

#include "game/characters/TerrainCharacter.h"
#include "game/items/GameWeapon.h"
#include "game/world/SyncLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/io/sound/SoundAPI.h"

MinigunEquipmentObject::MinigunEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "MinigunEquipmentObject";
}

bool MinigunEquipmentObject::attack()
{
    if (!weapon || !weapon->canUse() || !holder)
        return false;
    writeSyncLog("minigun attack: %f of %f", spinUpLeft, spinUpTime);
    spinUpLeft = std::max(spinUpLeft, 0.0f);
    if (spinUpLeft <= 0.0f) {
        writeSyncLog("minigun do attack! %f of %f", spinUpLeft, spinUpTime);
        return CharacterEquipmentObject::attack();
    }
    // Equal only before the first countdown step, so the sound starts once per spin-up.
    if (spinUpLeft == spinUpTime && !weapon->windUpSoundName.empty()) {
        const Vec3 p = holder->getPosition();
        playSoundAt(weapon->windUpSoundName, p.x, p.y + holder->getHeight(), p.z);
    }
    // With turns of 0.25 seconds, 0.6 falls to 0.35, 0.1 and -0.15, so the fourth call fires.
    spinUpLeft -= frameSeconds;
    return false;
}

void MinigunEquipmentObject::releaseAttack()
{
    CharacterEquipmentObject::releaseAttack();
    if (spinUpLeft > 0.0f && weapon && !weapon->windUpSoundName.empty())
        fadeOutSound(weapon->windUpSoundName, 0.3f);
    spinUpLeft = spinUpTime;
}
