/*
 * Runs a slot that shows one entry and uses it, selects it or receives a new one when tapped.
 * setObject() sets the icon, tool code and bar for an entry; showClicked() decides what a tap
 * means, and update() repeats automatic use and redraws the bar. Placing is shared by all toggles:
 * beginPlacingObject() stores the entry and moves the arrows of toggles in placing mode 1, a tap
 * on such a toggle fills it through placeFromTap(), and endPlacingObject() clears the entry. The
 * list from all() lets those functions reach each live toggle.
 */
#include "game/windows/BuildableActionToggle.h"

#include <algorithm>

#include "game/app/Controls.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameSession.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/io/sound/SoundAPI.h"

// While true, update() holds back automatic use; a tap handled by showClicked() does not look at
// it.
bool hudPauseWindowOpen = false;

namespace {

constexpr float kIconSide = 26.0f;
constexpr float kUseBarHeight = 2.0f;
// A weapon that cools down faster than this repeats by itself.
constexpr float kRepeatCoolDown = 0.4f;
constexpr int32_t kArenaMode = 4;
constexpr int32_t kBarActiveColour = 0xFFCC00;
constexpr int32_t kBarReloadColour = 0xCC1100;
constexpr int32_t kBarUsesColour = 0x99FF66;

BuildableObject* placingObject = nullptr;

// False for null, so a true result also tells callers that the entry can be read.
bool isEquipment(const BuildableObject* entry)
{
    return entry != nullptr && entry->category == kCategoryEquipment;
}

// The entry must not be null. A weapon cool-down of 0.3 repeats, while exactly 0.4 does not.
bool repeatsByItself(const BuildableObject* entry)
{
    return entry->repeatUse || (entry->weapon != nullptr && entry->weapon->coolDownDuration < kRepeatCoolDown);
}

TerrainPlayerCharacter* localCharacter()
{
    // Null when there is no local character or it is of another type, so callers test the result.
    return dynamic_cast<TerrainPlayerCharacter*>(currentLocalCharacter);
}

// Sets the alpha now, ending any fade of it.
void setAlphaNow(DisplayObject* node, float value)
{
    // The fade has to stop first, or its next step would overwrite the value set here.
    AnimationManager::getDefault().stopAnimationsOfField(node, &node->alpha, true);
    node->setColor(node->color, value);
}

void fadeTo(DisplayObject* node, float value, float duration, float delay = 0.0f)
{
    tweenAlpha(node, 0, &node->alpha, true, duration, value, delay);
}

// The width of a bar for a cool-down: the group's uses left with the part
// cooled down, or the cool-down alone when the group is spent.
float coolDownWidth(IUsable& usable, float w)
{
    // With 3 uses left of a group of 5, progress 0.25 and a slot 40 wide, the bar is 3.75 * 40 / 5
    // = 30. With no uses left it is 0.25 * 40 = 10.
    const float progress = usable.getCoolDownProgress();
    if (usable.groupUses > 0 && usable.groupSize > 0.0f)
        return (static_cast<float>(usable.groupUses) + 1.0f - progress) * w / usable.groupSize;
    return progress * w;
}

}  // namespace

std::list<BuildableActionToggle*>& BuildableActionToggle::all()
{
    // Created on the first call, so it exists by the time any toggle's constructor adds itself.
    static std::list<BuildableActionToggle*> toggles;
    return toggles;
}

EventDispatcher& getPlacementDispatcher()
{
    static EventDispatcher dispatcher;
    return dispatcher;
}

BuildableActionToggle::BuildableActionToggle()
{
    className = "BuildableActionToggle";
    const float w = slotWidth();
    const float h = slotHeight();

    useBar = new Sprite();
    useBar->setUntextured(true);
    useBar->width = w;
    useBar->height = kUseBarHeight;
    useBar->setColor(0xFFFFFF, 1.0f);
    useBar->setPosition(0.0f, h + 4.0f, 0.0f);
    addChild(useBar);

    discardButton = new Button();
    discardButton->setPartTexture(kPartBackground, "ui_controls_slot_discard_button");
    // Puts the button's top edge 36 above the slot's, whatever the button's own height.
    discardButton->setPosition((w - discardButton->width) * 0.5f, h - discardButton->height + 36.0f, 0.0f);
    discardButton->alpha = 0.0f;
    // The slot keeps the touch: a release over the button is the slot's.
    discardButton->passThroughPress = true;
    discardButton->passThroughMove = true;
    discardButton->passThroughRelease = true;
    discardButton->passThroughTap = true;
    addChild(discardButton);

    calloutArrow = new Sprite("ui_controls_callout_arrow", 0.0f, 0.0f);
    calloutArrow->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignTop, -1);
    calloutArrow->setPosition(w * 0.5f, h - 5.0f, 0.0f);
    calloutArrow->alpha = 0.0f;
    addChild(calloutArrow);

    all().push_front(this);
}

BuildableActionToggle::~BuildableActionToggle()
{
    // The placing functions walk this list and would otherwise touch a destroyed toggle.
    all().remove(this);
}

float BuildableActionToggle::slotWidth() const
{
    // The background gives the slot's real size; update() may enlarge the toggle's own height to
    // take in the discard button.
    return background != nullptr ? background->width : width;
}

float BuildableActionToggle::slotHeight() const
{
    return background != nullptr ? background->height : height;
}

bool BuildableActionToggle::isBlockOnlySlot()
{
    return slotNumber < TerrainPlayerCharacter::kFirstEquipmentSlot;
}

float BuildableActionToggle::useBarAlpha() const
{
    // The bar is for equipment outside placing; isEquipment() also rejects an empty slot before
    // object is read below.
    if (placingMode != 0 || !isEquipment(object))
        return 0.0f;
    const bool counts = object->coolDownDuration > 0.0f || object->groupSize > 0.0f || object->maxUses > 0.0f;
    // The conditional applies to the whole "or": a limit on use or a weapon is enough to show the
    // bar.
    return counts || object->weapon != nullptr ? 1.0f : 0.0f;
}

void BuildableActionToggle::showHighlightNow()
{
    // Selection and automatic use share one highlight, which placing mode 1 hides.
    setAlphaNow(highlight, (selected || active) && placingMode != 1 ? 1.0f : 0.0f);
}

void BuildableActionToggle::hideDiscard()
{
    fadeTo(discardButton, 0.0f, 0.1f);
}

void BuildableActionToggle::setObject(BuildableObject* entry)
{
    // Setting the same entry again changes nothing, but null goes on to the clearing below even if
    // the slot is already empty.
    if (entry != nullptr && entry == object)
        return;
    setActive(false);
    object = entry;
    if (iconSprite != nullptr) {
        Sprite* old = iconSprite;
        // Cleared before the release, so the member does not point to a released sprite, even if
        // no new icon follows.
        iconSprite = nullptr;
        removeChildAndRelease(old);
    }
    hideDiscard();
    if (entry == nullptr) {
        name.clear();
        toolCode = kSlotToolNone;
        setAlphaNow(useBar, 0.0f);
        return;
    }
    name = entry->name;
    switch (entry->category) {
    case kCategoryBlock:
    case kCategoryFaceAddOn:
    case 3:  // a unit placed through the barracks
        toolCode = kSlotToolPlace;
        break;
    case kCategoryEquipment:
        toolCode = kSlotToolEquipment;
        break;
    default:
        toolCode = kSlotToolNone;
        break;
    }
    if (!entry->iconName.empty()) {
        if (entry->tintedIcon) {
            // Sized after the frame is set: a frame's own size would otherwise be drawn.
            iconSprite = new Sprite(entry->iconName, 0.0f, 0.0f);
            iconSprite->width = kIconSide;
            iconSprite->height = kIconSide;
            appendDimensionsInvalidated(iconSprite);
            iconSprite->setColor(entry->iconTint, -1.0f);
        } else {
            setPartTexture(kPartBackground, "ui_controls_slot_bg");
            iconSprite = new Sprite(entry->iconName, 0.0f, 0.0f);
            const float iw = iconSprite->width;
            const float ih = iconSprite->height;
            if (iw > kIconSide || ih > kIconSide) {
                // Shrinks to fit and keeps the proportions: an icon of 52 by 39 gets min(0.5,
                // 0.67) = 0.5 and is drawn 26 by 19.5. Smaller icons keep their size.
                const float scale = std::min(kIconSide / iw, kIconSide / ih);
                iconSprite->setScale(scale, scale, 1.0f);
            }
        }
        iconSprite->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignCentre, -1);
        iconSprite->setPosition(slotWidth() * 0.5f, slotHeight() * 0.5f, 0.0f);
        addChild(iconSprite);
    }
    // Needs object to be set already, since useBarAlpha() reads it.
    setAlphaNow(useBar, useBarAlpha());
    // A slot that was selected for its old entry must not stay selected with one that cannot be.
    if (!entry->selectable && selected)
        setSelected(false);
}

void BuildableActionToggle::setActive(bool on)
{
    if (on == active)
        return;
    // Only an entry that is not selectable can be switched on. Switching off is not refused, so
    // setObject() can rely on it.
    if (on && (object == nullptr || object->selectable))
        return;
    active = on;
    showHighlightNow();
}

bool BuildableActionToggle::isActive()
{
    return active;
}

void BuildableActionToggle::setPlacingMode(int32_t mode)
{
    if (mode == placingMode)
        return;
    // Stored before the rest because useBarAlpha() depends on the new mode.
    placingMode = mode;
    if (mode == 1) {
        fadeTo(useBar, 0.0f, 0.3f);
        setAlphaNow(highlight, 0.0f);
        hideDiscard();
        return;
    }
    tweenY(calloutArrow, 1, &calloutArrow->y, true, 0.3f, slotHeight() - 5.0f, 0.0f);
    fadeTo(calloutArrow, 0.0f, 0.3f);
    fadeTo(useBar, useBarAlpha(), 0.3f);
    // Entering mode 1 hid the highlight without changing selected or active, so it is restored
    // from them.
    if (selected || active)
        setAlphaNow(highlight, 1.0f);
}

void BuildableActionToggle::setSelected(bool on)
{
    ToggleButton::setSelected(on);
    // Runs after the base call so that the highlight also takes account of active and the placing
    // mode.
    showHighlightNow();
}

void BuildableActionToggle::useEntry()
{
    TerrainPlayerCharacter* character = localCharacter();
    // The object must not be null; callers make sure of it with isEquipment(). Repeated calls are
    // harmless while the entry cools down, provided canUse() refuses.
    if (character == nullptr || !object->canUse())
        return;
    // An entry with a weapon needs both itself and the weapon to be ready.
    if (object->weapon == nullptr || object->weapon->canUse())
        character->useSlotObject(object->catalogueId);
}

void BuildableActionToggle::placeFromTap()
{
    BuildableObject* entry = getPlacingObject();
    if (entry == nullptr)
        return;
    if (isEquipment(entry) && isBlockOnlySlot()) {
        if (topLayer != nullptr)
            topLayer->showAlertMessage("You can't put equipment in this slot.", -1);
        return;
    }
    if (TerrainPlayerCharacter* character = localCharacter())
        if (!character->equipInSlot(entry->catalogueId, slotNumber, 1))
            return;
    setObject(entry);
    // Sent before placing ends, so listeners still find the entry through getPlacingObject().
    dispatchEvent(kSlotContentChangedEvent);
    endPlacingObject();
}

void BuildableActionToggle::showClicked(InputEvent* input)
{
    hideDiscard();
    // Placing comes before the other meanings of a tap, so the entry already in the slot is not
    // used.
    if (placingMode == 1) {
        playSound("button_click.wav");
        placeFromTap();
        // The press ends without a click of the toggle: placing selects nothing.
        ToggleButton::showReleased(input, true);
        return;
    }
    if (isEquipment(object) && !object->selectable) {
        // The tap that switches repeating off does not use the entry once more.
        if (!active)
            useEntry();
        if (!object->noAutoUse && repeatsByItself(object)) {
            // For a repeating entry the first tap uses it and sets active, after which update()
            // carries on. The second tap clears active and calls attackWithSlot().
            setActive(!active);
            if (!active)
                if (TerrainPlayerCharacter* character = localCharacter())
                    character->attackWithSlot(object->catalogueId);
        }
        Button::showClicked(input);
        return;
    }
    // An entry that cannot be selected goes straight to Button, past the toggle's own click
    // handling.
    if (object == nullptr || object->selectable)
        ToggleButton::showClicked(input);
    else
        Button::showClicked(input);
}

bool BuildableActionToggle::canDiscard() const
{
    return gameState.gameMode == kArenaMode && object != nullptr && !object->lockedInSlot && placingMode != 1;
}

void BuildableActionToggle::showPressed(InputEvent* input, bool fromRest)
{
    ActionToggle::showPressed(input, fromRest);
    // The fade starts after a delay of 0.1, and a click or release calls hideDiscard().
    if (canDiscard())
        fadeTo(discardButton, 1.0f, 0.1f, 0.1f);
}

void BuildableActionToggle::showReleased(InputEvent* input, bool fromRest)
{
    ActionToggle::showReleased(input, fromRest);
    // Only a real release phase discards, and only once the button has begun to appear.
    if (canDiscard() && input != nullptr && input->phase == InputEvent::kRelease && discardButton->alpha > 0.0f) {
        const Vec2 at = globalToLocal2D(false, input->x, input->y);
        // Local y grows upwards, so this is a release above the slot, where the discard button
        // stands.
        if (at.y > slotHeight()) {
            setObject(nullptr);
            dispatchEvent(kSlotContentChangedEvent);
        }
    }
    hideDiscard();
}

void BuildableActionToggle::update()
{
    const float w = slotWidth();
    if (isEquipment(object) && !object->selectable) {
        // Holding the slot repeats entries marked repeatWhileHeld as well as those that repeat by
        // themselves; noAutoUse rules out both.
        const bool held = isPressed() && !object->noAutoUse && (object->repeatWhileHeld || repeatsByItself(object));
        // Tried on each update; useEntry() lets it through only when the entry and its weapon can
        // be used.
        if ((active || held) && placingMode != 1 && currentControls != nullptr && !hudPauseWindowOpen)
            useEntry();
    }

    float barWidth = w;
    int32_t barColour = kBarUsesColour;
    if (object == nullptr) {
        if (useBar->alpha != 0.0f)
            setAlphaNow(useBar, 0.0f);
    } else {
        auto* item = dynamic_cast<CharacterEquipmentObject*>(object);
        GameWeapon* weapon = object->weapon;
        // The first state that applies wins: active time, the entry's reload and cool-down, then
        // the weapon's, then uses left. With 2 of 8 left of the active time and a slot 40 wide,
        // the bar is 10. If none applies it stays full.
        if (item != nullptr && item->getActiveTimeLeft() > 0.0f && item->activeDuration > 0.0f) {
            barWidth = item->getActiveTimeLeft() / item->activeDuration * w;
            barColour = kBarActiveColour;
        } else if (object->isReloading()) {
            barWidth = object->getReloadProgress() * w;
            barColour = kBarReloadColour;
        } else if (object->isCoolingDown()) {
            barWidth = coolDownWidth(*object, w);
            barColour = kBarActiveColour;
        } else if (weapon != nullptr && weapon->isReloading()) {
            barWidth = weapon->getReloadProgress() * w;
            barColour = kBarReloadColour;
        } else if (weapon != nullptr && weapon->isCoolingDown()) {
            barWidth = coolDownWidth(*weapon, w);
            barColour = kBarActiveColour;
        } else if (object->groupSize > 0.0f) {
            barWidth = static_cast<float>(object->groupUses) * w / object->groupSize;
        } else if (weapon != nullptr && weapon->groupSize > 0.0f) {
            barWidth = static_cast<float>(weapon->groupUses) * w / weapon->groupSize;
        }
    }
    // Compared first, so the dimensions are invalidated only when the width really changes.
    if (useBar->width != barWidth) {
        useBar->width = barWidth;
        appendDimensionsInvalidated(useBar);
    }
    if (useBar->color != barColour)
        useBar->setColor(barColour, useBar->alpha);

    // While the discard button shows, the toggle reaches up to its top: a slot 50 high becomes 86.
    // Otherwise it goes back to the slot's height.
    const float hitHeight = discardButton->alpha > 0.0f ? discardButton->y + discardButton->height : slotHeight();
    if (height != hitHeight) {
        height = hitHeight;
        appendDimensionsInvalidated(this);
    }
}

// ---- placing ---------------------------------------------------------------------------

namespace {

void returnArrows()
{
    // Covers toggles in every mode, because one may have left placing mode since its arrow was
    // moved.
    for (BuildableActionToggle* toggle : BuildableActionToggle::all()) {
        Sprite* arrow = toggle->calloutArrow;
        const float h = toggle->getBackground() != nullptr ? toggle->getBackground()->height : toggle->height;
        tweenY(arrow, 1, &arrow->y, true, 0.3f, h - 5.0f, 0.0f);
        fadeTo(arrow, 0.0f, 0.3f);
    }
}

}  // namespace

void beginPlacingObject(BuildableObject* entry)
{
    placingObject = entry;
    if (entry != nullptr) {
        for (BuildableActionToggle* toggle : BuildableActionToggle::all()) {
            // Only toggles already in placing mode 1 show an arrow, so the mode must be set before
            // this call.
            if (toggle->placingMode != 1)
                continue;
            Sprite* arrow = toggle->calloutArrow;
            const float h = toggle->getBackground() != nullptr ? toggle->getBackground()->height : toggle->height;
            tweenY(arrow, 2, &arrow->y, true, 0.3f, h - 12.0f, 0.1f);
            fadeTo(arrow, 1.0f, 0.3f, 0.1f);
        }
    } else {
        returnArrows();
    }
    getPlacementDispatcher().dispatchEvent(kPlacingBeganEvent);
}

void endPlacingObject()
{
    // Cleared before the event goes out, so its listeners find no entry being placed.
    placingObject = nullptr;
    returnArrows();
    getPlacementDispatcher().dispatchEvent(kPlacingEndedEvent);
}

BuildableObject* getPlacingObject()
{
    return placingObject;
}
