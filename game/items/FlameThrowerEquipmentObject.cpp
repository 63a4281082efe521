/*
 * Turns the visible flame smoothly after the holder's look while the weapon fires. Each attack
 * call first updates the flame's direction, with a small random wobble scaled by the weapon's
 * spread, and then leaves the real attack to the base class.
 */
#include "game/items/FlameThrowerEquipmentObject.h"

#include <cmath>

#include "game/items/GameWeapon.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Time.h"
#include "velmar/engine/math/Random.h"

FlameThrowerEquipmentObject::FlameThrowerEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "FlameThrowerEquipmentObject";
}

bool FlameThrowerEquipmentObject::attack()
{
    // A weapon that is merely cooling down still shows its flame, so the flame does not break off
    // between shots.
    if (weapon && (weapon->canUse() || (!weapon->isEmpty() && !weapon->isOutOfUses() && weapon->isCoolingDown())))
        createAttackEffect(nullptr, nullptr, Vec3{});
    return CharacterEquipmentObject::attack();
}

void FlameThrowerEquipmentObject::createAttackEffect(TerrainCharacter* target, BlockFace* face, const Vec3& point)
{
    CharacterEquipmentObject::createAttackEffect(target, face, point);
    if (!holder || !weapon)
        return;
    // The flame's look only: the free generator and the wall clock.
    const float now = static_cast<float>(getTimeMilliseconds() % 100000000u) / 1000.0f;
    // After a gap of more than 0.1 seconds the flame jumps straight to the new direction;
    // otherwise, at a frameScale of 1, it moves a tenth of the way.
    flameBlend = now - lastFlameTime > 0.1f ? 1.0f : std::pow(0.1f, frameScale);
    lastFlameTime = now;
    updateAttachedModel();
    const float a = randomFloat(0.0f, weapon->spread * 0.08f) * randomSign();
    const float b = randomFloat(0.0f, weapon->spread * 0.08f) * randomSign();
    const Vec3 d = getHolderLookDirection(a, b);
    flameDirection.x += flameBlend * (d.x - flameDirection.x);
    flameDirection.y += flameBlend * (d.y - flameDirection.y);
    flameDirection.z += flameBlend * (d.z - flameDirection.z);
}
