/*
 * Queues and carries out the commands of a player's character: slots, release, reload, doors,
 * unlocking and levels. The queue methods only ask for an action, and the change itself happens
 * when doGameAction receives a record of that type. Object ids travel as float parameters and are
 * turned back by truncatedParam. selectedObject, selectedSlot and usingFlag are the shared state:
 * using an object sets the flag, releasing it clears the flag, and a change of slot releases
 * first. The price helpers here also serve the build code.
 */
#include "game/characters/TerrainPlayerCharacter.h"

#include <cmath>
#include <limits>

#include "game/app/Controls.h"
#include "game/blocks/Barracks.h"
#include "game/characters/PlayerCommandSupport.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameAction.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// The queue methods and the switch in doGameAction both use these numbers, so a changed value
// affects sender and receiver alike.
constexpr int32_t kActionPlayState = 7;
constexpr int32_t kActionAim = 8;
constexpr int32_t kActionMove = 9;
constexpr int32_t kActionJump = 10;
constexpr int32_t kActionCrouch = 11;
constexpr int32_t kActionStand = 12;
constexpr int32_t kActionSetSlot = 17;
constexpr int32_t kActionSelectSlot = 18;
constexpr int32_t kActionRelease = 20;
constexpr int32_t kActionReload = 21;
constexpr int32_t kActionCloseDoor = 22;
constexpr int32_t kMostCharacterLevel = 1000;

// The object a release or reload names: p1's catalogue entry, or the
// selected object for p1 <= 0.
BuildableObject* namedObject(const TerrainPlayerCharacter& character, float p1)
{
    // An unusable number such as NaN comes back as -1 and so means the selected object too, as
    // does 0.9, which is cut to 0.
    const int32_t id = playercommands::truncatedParam(p1);
    if (id <= 0)
        return character.getSelectedObject();
    return getBuildableObject(id, character.playerNumber);
}

// A reload only starts for a clip that is not full.
bool groupNeedsReload(const IUsable& usable)
{
    // A groupSize of 0 or less means there is no clip to fill, so the answer is no. With a size of
    // 8, 3 uses left call for a reload and 8 do not.
    return usable.groupSize > 0.0f && static_cast<float>(usable.groupUses) < usable.groupSize;
}

bool unlockObject(TerrainPlayerCharacter& c, int32_t objectId)
{
    BuildableObject* object = getBuildableObject(objectId, c.playerNumber);
    if (!object)
        return false;
    // Checked again here: the window's checks ran on one device only, and an
    // entry already available is not paid for twice.
    if ((object->available && object->unlocked) || gameState.baseLevel < object->requiredBaseLevel) {
        writeSyncLog("GameAction Error - player %d may not unlock object %d", c.playerNumber, objectId);
        return false;
    }
    if (!playercommands::canPlayerAfford(*object, c.playerNumber)) {
        if (c.isLocal)
            playercommands::alert("You can't afford to unlock this item.");
        return false;
    }
    // Usable in this battle from now on.
    object->unlocked = true;
    object->available = true;
    playercommands::payForPlayer(*object, c.playerNumber);
    if (c.isLocal) {
        playSound("buy.wav");
        if (currentControls)
            currentControls->updateCatalogueList();
    }
    return true;
}

// An index outside the slots is refused: the selected index always names a slot.
void selectSlotNow(TerrainPlayerCharacter& c, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(c.slots.size()))
        return;
    BuildableObject* chosen = c.slots[static_cast<size_t>(index)];
    if (chosen == c.selectedObject)
        return;
    // releaseSelected() queues the id of selectedObject, so it has to run while the old object is
    // still selected.
    if (c.usingFlag)
        c.releaseSelected();
    // The cast yields null for an empty slot and for objects that are not equipment, and neither
    // has stats or a model to remove.
    if (auto* old = dynamic_cast<CharacterEquipmentObject*>(c.selectedObject)) {
        // Passive items keep their stats while they are merely equipped.
        if (!old->passive)
            c.removeEquipmentStats(old);
        if (old->heldInHand)
            c.removeEquipmentModel(old->catalogueId);
    }
    c.selectedSlot = index;
    c.selectedObject = chosen;
    // Mirrors the removal above: stats of passive items are neither taken off nor added here, so
    // they do not pile up as the player switches back and forth.
    if (auto* item = dynamic_cast<CharacterEquipmentObject*>(chosen); item && !item->passive)
        c.applyEquipmentStats(item);
    if (chosen && chosen->weapon)
        chosen->weapon->setTarget(&c);
    c.updateHandModel();
    if (c.isLocal && currentControls)
        currentControls->updateTargetButton();
}

void reloadObject(TerrainPlayerCharacter& c, BuildableObject* object)
{
    if (!object)
        return;
    if (object->singleUse) {
        if (c.isLocal)
            playercommands::message("You can't reload single-use items!");
        return;
    }
    // The object and its weapon each keep their own clip, so each is tested and reloaded on its
    // own.
    if (groupNeedsReload(*object))
        object->reload(false);
    GameWeapon* weapon = object->weapon;
    if (weapon && groupNeedsReload(*weapon))
        weapon->reload(false);
    // Melee weapons stay silent. An object without a weapon does make the sound.
    if (!weapon || !weapon->melee) {
        const Vec3 head = c.getCenterPosition();
        playSoundAt("reload.wav", head.x, head.y, head.z);
    }
}


} // namespace

GameAction* TerrainPlayerCharacter::getOrCreateGameAction(int32_t actionType, const std::string& actionName)
{
    // Taken by value: the name may live in an action that this replaces.
    const std::string name = actionName;
    return TerrainCharacter::getOrCreateGameAction(actionType, name);
}

bool TerrainPlayerCharacter::doGameAction(const TurnActionRecord& action)
{
    // Only the character's own player commands it.
    if (action.playerNumber != playerNumber) {
        writeSyncLog("GameAction Error - player %d may not command character %d - action %d", action.playerNumber,
                     objectId, action.actionType);
        return false;
    }
    const float* p = action.params;
    // Cases that return are finished here. Those that break, such as jumping or a successful
    // unlock, go on to the base class with the same record, so a new case must choose between the
    // two on purpose.
    switch (action.actionType) {
    case kActionPlayState:
        return doPlayStateAction(action);
    case kActionAim:
        viewPoint = {p[0], p[1], p[2]};
        return true;
    case kActionMove:
        return doMoveAction(action);
    case kActionJump:
        jump();
        break;
    case kActionCrouch:
        crouch();
        break;
    case kActionStand:
        standUp();
        break;
    case ActionUnlockObject:
        if (!unlockObject(*this, playercommands::truncatedParam(p[0])))
            return false;
        break;
    case kActionSetSlot:
        setSlotObject(playercommands::truncatedParam(p[0]), playercommands::truncatedParam(p[1]));
        return true;
    case kActionSelectSlot:
        selectSlotNow(*this, playercommands::truncatedParam(p[0]));
        return true;
    case kActionRelease:
        // The cast also covers a missing object. With nothing to release, the action still counts
        // as done.
        if (auto* item = dynamic_cast<CharacterEquipmentObject*>(namedObject(*this, p[0])))
            item->releaseAttack();
        return true;
    case kActionReload:
        reloadObject(*this, namedObject(*this, p[0]));
        return true;
    case kActionCloseDoor:
        if (currentBarracks)
            currentBarracks->closeDoor(getCenterPosition());
        break;
    case ActionCharacterLevel: {
        // A level from a peer stays within what a character can reach.
        const int32_t level = playercommands::truncatedParam(p[0]);
        // 1000 is accepted and 1001 refused. A parameter that is not a number arrives as -1 and is
        // refused too.
        if (level < 1 || level > kMostCharacterLevel) {
            writeSyncLog("GameAction Error - player %d asks for character level %d", action.playerNumber, level);
            return false;
        }
        setCharacterLevel(level);
        if (isLocal && currentControls)
            currentControls->showLevelUp(characterLevel);
        return true;
    }
    default:
        break;
    }
    return TerrainCharacter::doGameAction(action);
}


// ---- use and attack -------------------------------------------------------------------

bool playercommands::isActiveInGame(const TerrainPlayerCharacter& character)
{
    return !character.dead && character.attackable;
}

bool playercommands::canPlayerAfford(BuildableObject& object, int32_t player)
{
    // The caller owns the amount that createScaledCost returns and gives it back with release(1)
    // once the last use is over.
    GameCurrencyAmount* price = object.createScaledCost(1.0f);
    const bool affordable = canAffordAmount(*price, player);
    price->release(1);
    return affordable;
}

void playercommands::payForPlayer(BuildableObject& object, int32_t player)
{
    // The price follows the built count at the time of the call. A caller whose new copy is
    // already counted has to lower the count first, as payWithoutOwnCopy does.
    GameCurrencyAmount* price = object.createScaledCost(1.0f);
    payAmount(*price, player);
    price->release(1);
}

void TerrainPlayerCharacter::markObjectInUse(int32_t objectId)
{
    // Use is noted only during the battle phase and only for the character's own player.
    if (!playercommands::isActiveInGame(*this) || !isLocal || gameState.gamePhase != GamePhaseBattle)
        return;
    const bool selected = selectedObject && selectedObject->catalogueId == objectId;
    if (!selected && !hasObjectEquipped(objectId))
        return;
    objectsInUse[objectId] = true;
}

void TerrainPlayerCharacter::useSelectedObject(bool hold)
{
    if (!selectedObject)
        return;
    markObjectInUse(selectedObject->catalogueId);
    // Must be set before releaseSelected(), which does nothing while the flag is off. Without
    // hold, the object is used and released within this one call.
    usingFlag = true;
    if (!hold)
        releaseSelected();
}

void TerrainPlayerCharacter::queueRelease(int32_t objectId)
{
    if (!playercommands::isActiveInGame(*this) || !isLocal)
        return;
    // The id becomes a float on the way, which is exact for whole numbers up to 16,777,216.
    if (GameAction* release = getOrCreateGameAction(kActionRelease, "Release"))
        release->queue(false, static_cast<float>(objectId));
}

void TerrainPlayerCharacter::releaseSelected()
{
    if (!usingFlag || !selectedObject)
        return;
    queueRelease(selectedObject->catalogueId);
    // Cleared even if queueRelease() turned the request down, so a second call does not queue
    // another release.
    usingFlag = false;
}

void TerrainPlayerCharacter::queueReloadSelected()
{
    if (!selectedObject)
        return;
    // Nothing is checked for a full clip or a single-use item at this point. reloadObject does
    // that when the action is carried out.
    if (GameAction* reload = getOrCreateGameAction(kActionReload, "Reload"))
        reload->queue(false, static_cast<float>(selectedObject->catalogueId));
}

void TerrainPlayerCharacter::attackWith(BuildableObject* object)
{
    if (isCloaked())
        return;
    // Null stands for the selected object, which must then be equipment with a weapon. An object
    // passed in by the caller skips the category test but needs a weapon all the same.
    if (!object) {
        object = selectedObject;
        if (!object || object->category != kCategoryEquipment || !object->weapon)
            return;
    }
    if (!playercommands::isActiveInGame(*this) || isClimbing() || !object->weapon)
        return;
    if (auto* item = dynamic_cast<CharacterEquipmentObject*>(object))
        item->attack();
}

// ---- the barracks question ------------------------------------------------------------

void TerrainPlayerCharacter::queueEnterBarracks(Event*)
{
    if (!isLocal)
        return;
    // The state is not changed directly. The queued action reaches doPlayStateAction through
    // doGameAction.
    if (GameAction* enter = getOrCreateGameAction(kActionPlayState, "Play State"))
        enter->queue(false, static_cast<float>(kInBarracksActive));
}

void TerrainPlayerCharacter::queueCloseDoor(Event*)
{
    // The method takes itself off the window's closed event, so closing the window later does not
    // queue the door a second time.
    if (doorQuestion)
        doorQuestion->removeEventListener(Window::kClosedEvent,
                                          FunctorWrapper(this, &TerrainPlayerCharacter::queueCloseDoor));
    if (GameAction* close = getOrCreateGameAction(kActionCloseDoor, "Close Door"))
        close->queue(false);
}
