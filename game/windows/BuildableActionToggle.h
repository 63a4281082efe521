#pragma once

#include <cstdint>
#include <list>

#include "game/windows/ActionToggle.h"

class BuildableObject;
class EventDispatcher;
class InputEvent;

// Events of the slots: the entry of a slot changed by placing or discarding
// (on the toggle), and placing began or changed / ended (on the placement dispatcher).
constexpr int32_t kSlotContentChangedEvent = 9280;
constexpr int32_t kPlacingBeganEvent = 9279;
constexpr int32_t kPlacingEndedEvent = 9278;

// Slot tool codes, copied by the HUD into the game state's selection mode.
constexpr int32_t kSlotToolNone = 0;
constexpr int32_t kSlotToolPlace = 13;
constexpr int32_t kSlotToolEquipment = 19;

// One of the player's action-bar slots: a catalogue entry with its icon and
// a bar for uses, reload, cool-down or active time. Taps use equipment; while
// placing, a tap puts the entry being placed into the slot. It never changes
// game state itself: the character's calls queue turn actions, and the HUD
// sends the slot assignment when it hears kSlotContentChangedEvent.
class BuildableActionToggle : public ActionToggle {
public:
    BuildableActionToggle();
    ~BuildableActionToggle() override;

    virtual bool isBlockOnlySlot();
    virtual void setObject(BuildableObject* entry);
    virtual void setActive(bool on);
    virtual bool isActive();
    // 0 normal, 1 waiting for the entry being placed.
    virtual void setPlacingMode(int32_t mode);
    // Every update step while shown: auto-use, the use bar and the hit area.
    virtual void update();

    void showPressed(InputEvent* input, bool fromRest) override;
    void showReleased(InputEvent* input, bool fromRest) override;
    void showClicked(InputEvent* input) override;
    void setSelected(bool on) override;

    BuildableObject* object = nullptr;  // the catalogue's, not owned
    int32_t slotNumber = -1;
    int32_t placingMode = 0;
    bool active = false;
    int32_t toolCode = kSlotToolNone;
    Sprite* iconSprite = nullptr;
    Sprite* useBar = nullptr;
    Button* discardButton = nullptr;
    Sprite* calloutArrow = nullptr;

    // Every slot that exists, the newest first.
    static std::list<BuildableActionToggle*>& all();

private:
    // Step 6 of setObject: whether the entry shows a use bar.
    float useBarAlpha() const;
    void showHighlightNow();
    void hideDiscard();
    bool canDiscard() const;
    // A tap while placing: the entry being placed goes in when the slot and the character take it.
    void placeFromTap();
    // The tap's use of equipment: the character's use request when the entry and its weapon allow it.
    void useEntry();
    float slotHeight() const;
    float slotWidth() const;
};

// The entry being placed into a slot (null: none), shared by every slot.
void beginPlacingObject(BuildableObject* entry);
void endPlacingObject();
BuildableObject* getPlacingObject();
EventDispatcher& getPlacementDispatcher();

// Set by the HUD while its pause window is open: slots make no use requests then.
extern bool hudPauseWindowOpen;
