/*
 * Manages what the player character carries in its slots and keeps its stats, models and aim light
 * in step with them. canEquip decides whether an object may enter a slot. setSlotObject asks it
 * again, undoes the old object and then applies the new one. Selecting and attacking change
 * nothing here directly: they queue actions, and only on the owner's device. Stats are applied and
 * removed as a pair through addEquipmentBonus, while lightCount lets several light-carrying items
 * share one aimLight.
 */
#include "game/characters/TerrainPlayerCharacter.h"

#include "game/items/BuildableObjectCatalogue.h"
#include "game/characters/PlayerCommandSupport.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/world/GameAction.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainLight.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"

namespace {

constexpr int32_t kSpotlight = 224;
constexpr int32_t kTacticalLight = 1;
constexpr int32_t kAimLightKind = 20;
constexpr float kAimLightIntensity = 200.0f;
constexpr int32_t kSelectAction = 18;
constexpr int32_t kSlotAttackAction = 20;

// Gives null for an empty slot as well as for an object of another type, so callers can pass slot
// contents unchecked.
CharacterEquipmentObject* asItem(BuildableObject* object)
{
    return dynamic_cast<CharacterEquipmentObject*>(object);
}

bool carriesLight(BuildableObject* item)
{
    // An installed modification counts only once modifications are applied. Applying and removing
    // stats both ask this, so the answer must not change in between or lightCount drifts.
    return item->catalogueId == kSpotlight ||
           (item->areModificationsApplied() && item->hasInstalledModification(kTacticalLight));
}

void alert(const std::string& text)
{
    if (topLayer)
        topLayer->showAlertMessage(text, -1);
}

}  // namespace

BuildableObject* TerrainPlayerCharacter::getSlotObject(int32_t slot) const
{
    // An index outside the row reads the same as an empty slot.
    if (slot < 0 || slot >= static_cast<int32_t>(slots.size()))
        return nullptr;
    return slots[slot];
}

int32_t TerrainPlayerCharacter::findEmptySlot(int32_t from) const
{
    // A negative start is raised to 0, and a start past the end finds nothing and gives -1.
    for (int32_t i = std::max(from, 0); i < static_cast<int32_t>(slots.size()); ++i)
        if (!slots[i])
            return i;
    return -1;
}

int32_t TerrainPlayerCharacter::findSlotFrom(int32_t from) const
{
    for (int32_t i = std::max(from, 0); i < static_cast<int32_t>(slots.size()); ++i)
        if (slots[i] && slots[i]->heldInHand)
            return i;
    return -1;
}

// Passing the last hit plus one finds the next copy: after a hit in slot 2, a search from 3 skips
// slots 0 to 2.
int32_t TerrainPlayerCharacter::findSlotOfObject(int32_t objectId, int32_t from) const
{
    for (int32_t i = std::max(from, 0); i < static_cast<int32_t>(slots.size()); ++i)
        if (slots[i] && slots[i]->catalogueId == objectId)
            return i;
    return -1;
}

bool TerrainPlayerCharacter::hasObjectEquipped(int32_t objectId) const
{
    return findSlotOfObject(objectId, 0) >= 0;
}

bool TerrainPlayerCharacter::canEquip(int32_t objectId, int32_t slot, bool showMessages)
{
    if (slot < 0 || slot >= static_cast<int32_t>(slots.size()))
        return false;
    if (slots[slot] && slots[slot]->lockedInSlot) {
        if (showMessages)
            alert("The object in this slot can't be unequipped!");
        return false;
    }
    // Anything that is not character equipment has no duplicate or mount rules, so it passes once
    // the slot itself is free to change.
    CharacterEquipmentObject* item = asItem(getBuildableObject(objectId, playerNumber));
    if (!item)
        return true;
    // Only the owner hears about the items it already carries.
    const bool tell = showMessages && isLocal;
    for (int32_t i = kFirstEquipmentSlot; i < static_cast<int32_t>(slots.size()); ++i) {
        // The target slot is skipped because its content is being replaced, so an item may go back
        // into its own slot.
        CharacterEquipmentObject* other = i == slot ? nullptr : asItem(slots[i]);
        if (!other)
            continue;
        if (other->catalogueId == item->catalogueId) {
            if (tell)
                alert("You already have this object equipped!");
            return false;
        }
        // Both items must be exclusive and share a mount kind. Two exclusive items of kind 2
        // clash, but an exclusive and a non-exclusive one of kind 2 do not.
        if (item->exclusiveMount && other->exclusiveMount && item->mountKind == other->mountKind) {
            if (tell)
                alert("You must remove or replace your " + other->name + " to equip this object.");
            return false;
        }
    }
    return true;
}

void TerrainPlayerCharacter::setSlotObject(int32_t objectId, int32_t slot)
{
    if (slot < 0 || slot >= static_cast<int32_t>(slots.size()) || !canEquip(objectId, slot, false))
        return;
    if (slots[slot] && slots[slot]->lockedInSlot)
        return;
    BuildableObject* previous = slots[slot];
    // Emptied before hasObjectEquipped runs below, so that search finds only copies in other
    // slots.
    slots[slot] = nullptr;
    if (CharacterEquipmentObject* old = asItem(previous)) {
        // Needs selectedObject as it was, which is why the selection is cleared only after this
        // block.
        if (old->passive || old == selectedObject)
            removeEquipmentStats(old);
        // Still carried in another slot: it keeps its model and its holder.
        if (!hasObjectEquipped(old->catalogueId)) {
            removeEquipmentModel(old->catalogueId);
            old->stopUse();
            old->holder = nullptr;
        }
    }
    // Selection applies its own stats again through the reselect below.
    if (previous == selectedObject)
        selectedObject = nullptr;
    // A negative id leaves the slot empty. The old object is torn down first, so putting the same
    // one back still ends with its holder set.
    slots[slot] = objectId < 0 ? nullptr : getBuildableObject(objectId, playerNumber);
    if (CharacterEquipmentObject* item = asItem(slots[slot])) {
        if (item->passive)
            applyEquipmentStats(item);
        if (!item->heldInHand)
            buildEquipmentModels(item->catalogueId);
        item->reloadIfEmpty();
        item->holder = this;
    }
    if (slot == selectedSlot)
        reselectSlot();
    // Called last, when slot, stats and holder are already settled, and also when the slot was
    // only emptied.
    onSlotsChanged();
    updateBodyModels();
}

void TerrainPlayerCharacter::selectSlot(int32_t slot)
{
    // The selection reaches every device through the turn; only the owner asks for it.
    if (!isLocal)
        return;
    // Only queues the request, so selectedSlot and selectedObject are not updated by this call.
    queueTurnActionWithIds(kSelectAction, false, ActionObjectCharacter, objectId, static_cast<float>(slot));
}

void TerrainPlayerCharacter::reselectSlot()
{
    selectSlot(selectedSlot);
}

void TerrainPlayerCharacter::applyEquipmentStats(CharacterEquipmentObject* item)
{
    if (!item)
        return;
    addEquipmentBonus(*item->modificationTotals, 1);
    if (!carriesLight(item))
        return;
    // Counts light carriers whose stats are applied. With two of them the count is 2 but there is
    // one light, and removing one leaves it burning.
    ++lightCount;
    // Without a terrain the count still rises, and a later carrier can create the light.
    if (!aimLight && terrain)
        setObjectReference(&aimLight, terrain->addLightAtWorld(kAimLightKind, kAimLightIntensity, aimTarget.x,
                                                               aimTarget.y, aimTarget.z));
}

void TerrainPlayerCharacter::removeEquipmentStats(CharacterEquipmentObject* item)
{
    if (!item)
        return;
    addEquipmentBonus(*item->modificationTotals, -1);
    if (!carriesLight(item) || lightCount <= 0)
        return;
    if (--lightCount == 0 && aimLight) {
        // The field is cleared before the release, so the local copy is needed to reach the light.
        TerrainLight* light = aimLight;
        setObjectReference(&aimLight, static_cast<TerrainLight*>(nullptr));
        light->release(1);  // leaves the terrain too
    }
}

// The sign is 1 to apply and -1 to undo. A bonus of 20 takes 40 of 100 hp to 60 of 120, and
// undoing it gives 40 of 100 again.
void TerrainPlayerCharacter::addEquipmentBonus(const BuildableObjectModification& bonus, int32_t sign)
{
    const auto f = static_cast<float>(sign);
    maxHp += f * static_cast<float>(bonus.hpBonus);
    hp += f * static_cast<float>(bonus.hpBonus);
    regenAmount += sign * bonus.regen;
    moveSpeedBonus += f * bonus.moveSpeedBonus;
    speedModifier += f * bonus.speedAdjustment;
    armor += f * bonus.armorBonus;
    rangedArmor += f * bonus.rangedArmorBonus;
    meleeArmor += f * bonus.meleeArmorBonus;
}

// ---- what the HUD's slots call ----------------------------------------------------------

bool TerrainPlayerCharacter::equipInSlot(int32_t objectId, int32_t slot, int32_t showMessages)
{
    // Only the check runs here: every device applies the change when the
    // slot assignment's turn action executes.
    return canEquip(objectId, slot, showMessages != 0);
}

void TerrainPlayerCharacter::useSlotObject(int32_t objectId)
{
    if (!isLocal || !playercommands::isActiveInGame(*this) || gameState.gamePhase != GamePhaseBattle)
        return;
    // Compares by catalogue id, so a copy that is already selected is used without a new
    // selection.
    if (!selectedObject || selectedObject->catalogueId != objectId) {
        const int32_t slot = findSlotOfObject(objectId, 0);
        if (slot < 0)
            return;
        selectSlot(slot);
    }
    markObjectInUse(objectId);
}

void TerrainPlayerCharacter::attackWithSlot(int32_t objectId)
{
    // Unlike useSlotObject, this neither selects the slot nor requires the battle phase; the
    // object only has to be equipped.
    if (!isLocal || !playercommands::isActiveInGame(*this) || !hasObjectEquipped(objectId))
        return;
    // The same action as a release: the name keeps the character's one action of the type.
    if (GameAction* attack = getOrCreateGameAction(kSlotAttackAction, "Release"))
        attack->queue(true, static_cast<float>(objectId));
}
