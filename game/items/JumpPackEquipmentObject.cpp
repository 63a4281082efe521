/*
 * Charges up over repeated uses and then throws the holder upwards and along its latest movement.
 * Each use() adds charge and puts off the pending launch, so launch() runs once the uses stop, or
 * at once when a reload begins. updateItem then fades the trail that launch() has set.
 */
#include "game/items/JumpPackEquipmentObject.h"

#include <algorithm>
#include <string>

#include "game/characters/TerrainCharacter.h"
#include "game/effects/CharacterEffects.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/math/Random.h"

JumpPackEquipmentObject::JumpPackEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "JumpPackEquipmentObject";
}

JumpPackEquipmentObject::~JumpPackEquipmentObject()
{
    turnCalls().cancelCall(FunctorWrapper(this, &JumpPackEquipmentObject::launch), -1);
}

bool JumpPackEquipmentObject::use()
{
    if (!holder)
        return false;
    // At full charge nothing more is spent or rescheduled, so the pending launch goes off.
    if (charge < 1.0f && BuildableObject::use()) {
        // The start moves up to the last position, so the direction is the movement between the
        // last two uses. After a single use both points are equal and the launch goes straight up.
        chargeStart = charge != 0.0f ? chargeEnd : holder->getPosition();
        chargeEnd = holder->getPosition();
        charge += frameScale * 0.02f;
        FunctorWrapper launchCall(this, &JumpPackEquipmentObject::launch);
        turnCalls().cancelCall(launchCall, -1);
        // A cool-down of 0.05 waits 0.15 seconds; one of 0.02 is raised to 0.1.
        if (reloading)
            launch();
        else
            turnCalls().schedule(launchCall, new Event(0), std::max(3.0f * coolDownDuration, 0.1f));
    }
    return true;
}

void JumpPackEquipmentObject::launch(Event*)
{
    if (!holder)
        return;
    const BuildableObject* entry = getBuildableObject(catalogueId, playerNumber);
    const float b = entry && entry->modificationTotals ? entry->modificationTotals->rangeBonus : 0.0f;
    // With no range bonus and a charge of 0.5, a movement of 2 along x gives a velocity of 15
    // along x and 65 upwards.
    const float forward = (2.0f * b + 15.0f) * charge;
    holder->applyVelocity(false, forward * (chargeEnd.x - chargeStart.x), (5.0f * b + 130.0f) * charge,
                          forward * (chargeEnd.z - chargeStart.z));
    const Vec3 p = holder->getPosition();
    createExplosionEffect(10, 0, -1, -1, -1, "jump_pack" + std::to_string(randomInt(1, 2)) + ".wav", p.x, p.y, p.z,
                          std::max(charge * 0.8f, 0.5f));
    trailPoint = chargeEnd;
    trailIntensity = charge;
    charge = 0.0f;
    finishUse();
}

void JumpPackEquipmentObject::updateItem()
{
    CharacterEquipmentObject::updateItem();
    if (trailIntensity <= 0.0f || !holder)
        return;
    // From the charge to nothing over twice the charge in seconds.
    trailIntensity = std::max(trailIntensity - frameSeconds * 0.5f, 0.0f);
    trailPoint = holder->getPosition();
}
