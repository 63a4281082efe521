/*
 * Drives equipment slots on a bare screen layer and checks what they queue, announce and draw.
 * Touches go straight into a slot's handler, and time moves in stepped frames or by the turn
 * clock. Results are read from three places: the slot's own parts, the events caught by two
 * counters, and the records of the open turn. The hero, the game state, the placing object and the
 * pause flag are globals that the fixture sets or restores around each test. Catalogue entries are
 * shared as well, so a flag changed on an entry carries over to later rows of the same test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/app/Controls.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/windows/ActionToggle.h"
#include "game/windows/BuildableActionToggle.h"
#include "tests/game/characters/PlayerCharacterTestWorld.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Sprite.h"

namespace {

constexpr int32_t kConcrete = 35;
constexpr int32_t kPistol = 200;
constexpr int32_t kShotgun = 203;
constexpr float kSlotW = 36.0f;
constexpr float kSlotH = 37.0f;
constexpr float kSlotX = 100.0f;
constexpr float kSlotY = 100.0f;

// Counts events by type on the dispatchers it listens to.
class EventCounter : public Object {
public:
    void listenTo(EventDispatcher* dispatcher)
    {
        dispatcher->addAnyEventListener(FunctorWrapper(this, &EventCounter::onEvent));
    }
    void stopListening(EventDispatcher* dispatcher)
    {
        dispatcher->removeListenersOfObject(this);
    }
    // The listener is registered for any event, so the filter sits here. Types are kept in order
    // of arrival, which lets a test compare whole sequences such as began followed by ended.
    void onEvent(Event* event)
    {
        if (event->type == kSlotContentChangedEvent || event->type == kPlacingBeganEvent ||
            event->type == kPlacingEndedEvent)
            types.push_back(event->type);
    }
    std::vector<int32_t> types;
};

// An item whose switch-on time is left as the test sets it.
class TimedItem : public CharacterEquipmentObject {
public:
    TimedItem() : CharacterEquipmentObject(229) { category = kCategoryEquipment; }
    // Returns the field directly, so a test picks the fraction of the bar itself: 1 s left of an
    // active duration of 4 s gives a quarter.
    float getActiveTimeLeft() override { return timeLeft; }
    float timeLeft = 0.0f;
};

// The local player's character in a battle, a screen and slots on it at
// (100, 100); turn actions queue into the one open turn.
class SlotTest : public PlayerCharacterTestWorld {
protected:
    // The base world comes first because the hero is taken from it, and the texture frames have to
    // be registered before the keeper sprite asks for one of them.
    void SetUp() override
    {
        PlayerCharacterTestWorld::SetUp();
        registerUiFrames();
        // Left edge of the next frame on the atlas. Each frame starts where the previous one ends,
        // at 0, 36, 72, 144, 164 and 216, so none of them overlap.
        float x = 0.0f;
        for (const auto& [frame, w, h] : std::vector<std::tuple<const char*, float, float>>{
                 {"ui_controls_slot_bg", kSlotW, kSlotH},
                 {"ui_controls_slot_hightlight", kSlotW, kSlotH},
                 {"ui_controls_slot_discard_button", 72.0f, 30.0f},
                 {"icon_small", 20.0f, 20.0f},
                 {"icon_wide", 52.0f, 39.0f},
                 {"icon_tall", 13.0f, 52.0f}}) {
            addTextureFrame(frame, "ui_test_atlas.png", w, h, x, 200.0f, 1.0f);
            x += w;
        }
        // Holds the stand-in atlas: it would be unloaded with its last sprite.
        atlasKeeper = new Sprite("ui_controls_slot_bg", 0.0f, 0.0f);
        screen = new Layer2D();
        hero = player(0);
        hero->playState = TerrainPlayerCharacter::kInWorld;
        currentLocalCharacter = hero;
        // The battle phase is needed for taps to make requests at all; one test switches to the
        // build phase to show that nothing is queued there.
        gameState.gamePhase = GamePhaseBattle;
        gameState.gameMode = 0;
        placement.listenTo(&getPlacementDispatcher());
    }

    void TearDown() override
    {
        // The dispatcher is a shared one while the counter is a member of this fixture, so the
        // listener has to be removed before the fixture goes.
        placement.stopListening(&getPlacementDispatcher());
        // A test that stops at a failed assertion can leave an object being placed or the pause
        // flag set; resetting both here keeps that out of the next test.
        endPlacingObject();
        hudPauseWindowOpen = false;
        currentLocalCharacter = nullptr;
        delete screen;
        // Deleted after the screen, so the atlas still has a sprite holding it while the slots'
        // sprites go.
        delete atlasKeeper;
        flushReleasedObjects();
        stopAllAnimations();
        stepUpdateFrames(1);
        PlayerCharacterTestWorld::TearDown();
    }

    // Adds a slot with its number and position already set, hooks the counter to its events and
    // validates it so that the first touch meets a laid-out slot. It stays on the screen until
    // drop() or the end of the test.
    BuildableActionToggle* slot(int32_t number, float x = kSlotX)
    {
        auto* toggle = new BuildableActionToggle();
        toggle->slotNumber = number;
        toggle->setPosition(x, kSlotY, 0.0f);
        screen->addChild(toggle);
        counter.listenTo(toggle);
        DisplayObject::validateInvalidatedObjects();
        return toggle;
    }

    // The counter lets go while the slot still exists. Flushing then destroys the slot at once
    // instead of at some later frame, so the next row of a table starts without it.
    void drop(BuildableActionToggle* toggle)
    {
        counter.stopListening(toggle);
        screen->removeChildAndRelease(toggle);
        flushReleasedObjects();
    }

    // Bypasses the layer's own touch routing. Coordinates are those of the screen, not of the
    // slot: a slot at (100, 100) has its centre at (118, 118.5).
    static int32_t send(BuildableActionToggle* toggle, int32_t phase, float x, float y, int32_t taps = 0)
    {
        InputEvent event;
        event.type = InputEvent::kTouchType;
        event.phase = phase;
        event.x = x;
        event.y = y;
        event.tapCount = taps;
        return toggle->handleTouch(&event);
    }

    static void tap(BuildableActionToggle* toggle)
    {
        // Pending layout is settled first because the hit test depends on the slot's current size,
        // which changes while the discard button shows.
        DisplayObject::validateInvalidatedObjects();
        const float cx = toggle->x + kSlotW * 0.5f;
        const float cy = toggle->y + kSlotH * 0.5f;
        send(toggle, InputEvent::kPress, cx, cy);
        send(toggle, InputEvent::kTapRelease, cx, cy, 1);
    }

    // Steps frames, calling the slot's update as the HUD does.
    static void run(BuildableActionToggle* toggle, int count)
    {
        for (int i = 0; i < count; ++i) {
            stepUpdateFrames(1);
            toggle->update();
        }
    }

    // Hands out the catalogue's own entry, not a copy. Tests rely on this when they compare
    // pointers, and have to undo or overwrite what they change.
    BuildableObject* entry(int32_t id) { return getBuildableObject(id, 0); }

    // Back to an entry without counts, timers or groups.
    static void clearUses(IUsable& u)
    {
        // Timers are stopped before the durations are zeroed. An entry and its weapon count
        // separately, so a full reset takes one call for each of them.
        u.cancelReload();
        u.cancelCoolDown();
        u.groupSize = u.maxUses = u.coolDownDuration = u.reloadDuration = 0.0f;
        u.groupUses = u.uses = 0;
        u.autoReload = 1;
    }

    // A hand-held item the tap uses instead of selecting, always usable.
    BuildableObject* tapItem()
    {
        BuildableObject* pistol = entry(kPistol);
        pistol->selectable = false;
        clearUses(*pistol);
        clearUses(*pistol->weapon);
        // The hero carries the item in slot 5 because the tests give their toggle the number 5; a
        // tap then selects the slot that really holds the item.
        hero->slots[5] = pistol;
        return pistol;
    }

    // Empties the open turn, so that a later check sees just what was queued after this call.
    void clearQueue() { getTurnEngine().turnList.back().records.clear(); }

    FakeGraphics fake;
    Layer2D* screen = nullptr;
    Sprite* atlasKeeper = nullptr;
    TerrainPlayerCharacter* hero = nullptr;
    EventCounter counter;
    EventCounter placement;
};

// Each row puts a slot in placing mode, starts placing an entry and taps. On success the slot
// takes the entry, sends one change event and ends the placing; on refusal the entry stays in hand
// and the slot stays empty. Slots 2 and 3 are block slots, 5 and 7 take equipment, and blocks fit
// either kind.
TEST_F(SlotTest, APlacingTapPutsTheEntryThereOnlyWhenTheSlotAndTheCharacterTakeIt)
{
    struct Row {
        const char* what;
        int32_t slotNumber;
        int32_t placing;     // catalogue id, -1 nothing being placed
        int32_t alreadyIn6;  // an item the character already carries in slot 6, or -1
        bool placed;
        std::string alert;
    };
    const std::vector<Row> rows = {
        {"an item into an equipment slot", 5, kPistol, -1, true, ""},
        {"a block into a block slot", 2, kConcrete, -1, true, ""},
        {"a block into an equipment slot", 7, kConcrete, -1, true, ""},
        {"an item into a block slot", 3, kPistol, -1, false, "You can't put equipment in this slot."},
        {"an item the character refuses", 5, kPistol, kPistol, false, "You already have this object equipped!"},
        {"nothing being placed", 5, -1, -1, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Eight empty slots for each row, so an item from an earlier row cannot cause the "already
        // equipped" refusal. That row puts the same pistol into slot 6 on purpose.
        hero->slots.assign(8, nullptr);
        if (row.alreadyIn6 >= 0)
            hero->slots[6] = entry(row.alreadyIn6);
        alerts.texts.clear();
        counter.types.clear();
        placement.types.clear();
        clearQueue();
        BuildableActionToggle* s = slot(row.slotNumber);
        // Set even when nothing is being placed: that row shows that the mode alone, without an
        // object, changes nothing and raises no alert.
        s->setPlacingMode(1);
        BuildableObject* placing = row.placing < 0 ? nullptr : entry(row.placing);
        if (placing)
            beginPlacingObject(placing);
        tap(s);

        EXPECT_EQ(s->object, row.placed ? placing : nullptr);
        EXPECT_EQ(counter.types, row.placed ? std::vector<int32_t>{kSlotContentChangedEvent} : std::vector<int32_t>{});
        EXPECT_EQ(getPlacingObject(), row.placed ? nullptr : placing) << "placing ends only when the slot takes it";
        if (row.placed) {
            EXPECT_EQ(placement.types, (std::vector<int32_t>{kPlacingBeganEvent, kPlacingEndedEvent}));
        }
        EXPECT_EQ(alerts.texts, row.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.alert});
        EXPECT_FALSE(s->isSelected()) << "a placing tap selects nothing";
        // The slot change reaches the game through the HUD's turn action only.
        EXPECT_EQ(hero->getSlotObject(row.slotNumber), nullptr);
        EXPECT_TRUE(getTurnEngine().turnList.back().records.empty());
        // In the refused rows the object is still being placed; without this call the next row
        // would begin with it in hand.
        endPlacingObject();
        drop(s);
    }
}

// Covers the plain use of an item that cannot be selected: one tap asks for the selection through
// the turn and marks the item as in use, while the toggle itself becomes neither selected nor
// active.
TEST_F(SlotTest, TappingATapItemQueuesItsSelectionAndUseForTheCurrentTurn)
{
    BuildableObject* pistol = tapItem();
    // The weapon's cool-down is 0 s after tapItem(), below the 0.4 s at which items stop repeating
    // in the next test, so this flag is what rules out auto-use here.
    pistol->noAutoUse = true;
    BuildableActionToggle* s = slot(5);
    s->setObject(pistol);
    clearQueue();
    tap(s);
    EXPECT_EQ(queued(18), (std::vector<float>{5.0f})) << "the slot is selected through the turn";
    EXPECT_TRUE(hero->objectsInUse[kPistol]) << "the use goes out with the next movement action";
    EXPECT_FALSE(s->isSelected());
    EXPECT_FALSE(s->isActive()) << "no auto-use: the tap only uses it";
    EXPECT_TRUE(queued(20).empty());

    // Outside the battle the character makes no request.
    hero->objectsInUse.clear();
    clearQueue();
    gameState.gamePhase = GamePhaseBuild;
    tap(s);
    EXPECT_TRUE(getTurnEngine().turnList.back().records.empty());
    EXPECT_TRUE(hero->objectsInUse.empty());
}

// An item repeats if it has the flag or if its weapon cools down in strictly less than 0.4 s,
// hence the rows at 0.39 and 0.4. Each row taps three times: on, off, on again. Items that do not
// repeat stay off throughout and queue no attack.
TEST_F(SlotTest, RepeatingItemsSwitchOnAndOffAndTheOffTapQueuesTheForcedAttack)
{
    struct Row {
        const char* what;
        bool repeat;
        float weaponCoolDown;
        bool repeats;
    };
    const std::vector<Row> rows = {
        {"the repeat flag", true, 1.0f, true},
        {"a weapon cooling down in 0.39 s", false, 0.39f, true},
        {"a weapon cooling down in exactly 0.4 s", false, 0.4f, false},
        {"a slow weapon", false, 2.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BuildableObject* pistol = tapItem();
        pistol->repeatUse = row.repeat;
        pistol->weapon->coolDownDuration = row.weaponCoolDown;
        // Cleared once per row, not between taps, so the counts below add up over all three taps.
        clearQueue();
        BuildableActionToggle* s = slot(5);
        s->setObject(pistol);
        tap(s);
        EXPECT_EQ(s->isActive(), row.repeats);
        EXPECT_EQ(s->highlight->alpha, row.repeats ? 1.0f : 0.0f);
        // Far ahead of the executed turn only forced actions are still queued.
        getTurnEngine().localTurn = getTurnEngine().pendingTurn + kMaxTurnsAhead;
        tap(s);
        // Put back before the third tap, so that tap runs under normal conditions again.
        getTurnEngine().localTurn = getTurnEngine().pendingTurn;
        EXPECT_FALSE(s->isActive());
        EXPECT_EQ(queued(20), row.repeats ? std::vector<float>{static_cast<float>(kPistol)} : std::vector<float>{})
            << "switched off: the attack";
        tap(s);
        EXPECT_EQ(s->isActive(), row.repeats) << "on again";
        // The count is still one: switching on again adds no further attack to the one queued by
        // the off tap.
        EXPECT_EQ(queued(20).size(), row.repeats ? 1u : 0u);
        s->setActive(false);
        drop(s);
    }
}

// Conditions that block auto-use are lifted one at a time: slot inactive, no HUD, pause window
// open, placing. The request may appear only after the last of them, because the checks before it
// expect an empty record of used items.
TEST_F(SlotTest, AutoUseAsksOnlyWhileTheSlotIsActiveOrHeldAndTheHudCanAct)
{
    BuildableObject* pistol = tapItem();
    pistol->repeatUse = true;
    BuildableActionToggle* s = slot(5);
    s->setObject(pistol);
    run(s, 1);
    EXPECT_TRUE(hero->objectsInUse.empty()) << "inactive and not pressed";

    s->setActive(true);
    run(s, 1);
    EXPECT_TRUE(hero->objectsInUse.empty()) << "no HUD";
    // Constructing the controls is what gives the slot a HUD to act through. The object must live
    // on to the end of the test, as the later steps need it too.
    auto hud = std::make_unique<Controls>();
    hudPauseWindowOpen = true;
    run(s, 1);
    EXPECT_TRUE(hero->objectsInUse.empty()) << "the pause window is open";
    hudPauseWindowOpen = false;
    s->setPlacingMode(1);
    run(s, 1);
    EXPECT_TRUE(hero->objectsInUse.empty()) << "placing";
    s->setPlacingMode(0);
    run(s, 1);
    EXPECT_TRUE(hero->objectsInUse[kPistol]);

    // Held: the repeat-while-held flag uses it on every step of the press.
    s->setActive(false);
    pistol->repeatUse = false;
    pistol->repeatWhileHeld = true;
    // A cool-down of 1 s is too slow to repeat by itself, and the repeat flag is off, so a use
    // here can come only from the repeat-while-held flag.
    pistol->weapon->coolDownDuration = 1.0f;
    hero->objectsInUse.clear();
    // The press at (110, 110) lies inside the slot and is not followed by a release, so the slot
    // counts as held during the steps that follow.
    send(s, InputEvent::kPress, kSlotX + 10.0f, kSlotY + 10.0f);
    run(s, 1);
    EXPECT_TRUE(hero->objectsInUse[kPistol]);
    pistol->noAutoUse = true;
    hero->objectsInUse.clear();
    run(s, 1);
    EXPECT_TRUE(hero->objectsInUse.empty()) << "no auto-use, even while held";
    // Ends the press that was left open above, so the slot is not torn down while held.
    s->cancelPress();
}

// Each row puts the pistol or its weapon into one state, lets turn time pass and compares the bar.
// The rows use green for uses left, red for reloading and yellow for cooling down. Widths are
// fractions of the slot's 36 units, and the entry's own state is shown ahead of its weapon's.
TEST_F(SlotTest, TheUseBarShowsActiveTimeReloadCoolDownAndUses)
{
    struct Row {
        const char* what;
        std::function<void(BuildableObject&, GameWeapon&)> setUp;
        float seconds;  // turn time that passes before the update: whole turns
        float width;
        int32_t colour;
    };
    const float w = kSlotW;
    const std::vector<Row> rows = {
        {"no counts at all", [](BuildableObject&, GameWeapon&) {}, 0.0f, w, 0x99FF66},
        {"uses left in the entry's group",
         [](BuildableObject& o, GameWeapon&) {
             // Four uses left of ten fill 4 * 36 / 10 = 14.4 units.
             o.groupSize = 10.0f;
             o.groupUses = 4;
         },
         0.0f, 4.0f * w / 10.0f, 0x99FF66},
        {"uses left in the weapon's group when the entry has none",
         [](BuildableObject&, GameWeapon& g) {
             g.groupSize = 5.0f;
             g.groupUses = 2;
         },
         0.0f, 2.0f * w / 5.0f, 0x99FF66},
        {"the entry reloading, a quarter done",
         [](BuildableObject& o, GameWeapon&) {
             // The three uses left are ignored during a reload. The bar grows with the time done:
             // 0.5 s of 2 s is a quarter, or 9 units.
             o.groupSize = 10.0f;
             o.groupUses = 3;
             o.reloadDuration = 2.0f;
             o.reload(false);
         },
         0.5f, 0.25f * w, 0xCC1100},
        {"the entry cooling down with three uses left in a group of four",
         [](BuildableObject& o, GameWeapon&) {
             // One use leaves three of four, and the spent one drains away over the cool-down.
             // After 0.3 s of 1 s the bar is (3 + 1 - 0.3) * 36 / 4 = 33.3 units; it ends at 27,
             // exactly three uses.
             o.groupSize = 4.0f;
             o.groupUses = 4;
             o.uses = 4;
             o.coolDownDuration = 1.0f;
             o.Usable<Object>::use();  // the counters alone, not the item's attack
         },
         0.3f, (3.0f + 1.0f - 0.3f) * w / 4.0f, 0xFFCC00},
        {"the entry cooling down without groups",
         [](BuildableObject& o, GameWeapon&) {
             o.coolDownDuration = 2.0f;
             o.Usable<Object>::use();  // the counters alone, not the item's attack
         },
         0.5f, 0.25f * w, 0xFFCC00},
        {"the weapon reloading, half done",
         [](BuildableObject&, GameWeapon& g) {
             g.groupSize = 5.0f;
             g.groupUses = 1;
             g.reloadDuration = 1.0f;
             g.reload(false);
         },
         0.5f, 0.5f * w, 0xCC1100},
        {"the weapon cooling down with two uses left in a group of four",
         [](BuildableObject&, GameWeapon& g) {
             // The same sum as for the entry: three uses less one leaves two, so half way through
             // the cool-down the bar is (2 + 1 - 0.5) * 36 / 4 = 22.5 units.
             g.groupSize = 4.0f;
             g.groupUses = 3;
             g.uses = 3;
             g.coolDownDuration = 1.0f;
             g.use();
         },
         0.5f, (2.0f + 1.0f - 0.5f) * w / 4.0f, 0xFFCC00},
        {"the entry cooling down with uses left but an empty group: the cool-down alone",
         [](BuildableObject& o, GameWeapon&) {
             o.coolDownDuration = 2.0f;
             o.Usable<Object>::use();  // the counters alone, not the item's attack
             // Set after the use, so that the use itself ran without a group. A group size of 0
             // cannot divide the uses left, so the bar falls back to the elapsed share of the
             // cool-down, 0.5 s of 2 s.
             o.groupSize = 0.0f;
             o.groupUses = 2;
         },
         0.5f, 0.25f * w, 0xFFCC00},
        {"the entry's cool-down comes before the weapon's reload",
         [](BuildableObject& o, GameWeapon& g) {
             // Both timers run at once, and the numbers tell them apart: the entry's cool-down
             // gives 9 units in yellow, while the weapon's reload would give 18 in red.
             o.coolDownDuration = 2.0f;
             o.Usable<Object>::use();  // the counters alone, not the item's attack
             g.groupSize = 5.0f;
             g.reloadDuration = 1.0f;
             g.reload(false);
         },
         0.5f, 0.25f * w, 0xFFCC00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BuildableObject* pistol = entry(kPistol);
        // The pistol is the same object in each row, so counters and timers left by the row before
        // have to go first.
        clearUses(*pistol);
        clearUses(*pistol->weapon);
        row.setUp(*pistol, *pistol->weapon);
        // The timers start in setUp, so the clock must move after it and before update(), which
        // works out the width from the time passed.
        TurnClock::get().advanceSeconds(row.seconds);
        BuildableActionToggle* s = slot(5);
        s->setObject(pistol);
        s->update();
        EXPECT_NEAR(s->useBar->width, row.width, 0.01f);
        EXPECT_EQ(s->useBar->color, row.colour);
        EXPECT_EQ(s->useBar->alpha, 1.0f);
        drop(s);
    }

    // Switched on: the time left of its active duration.
    TimedItem item;
    item.activeDuration = 4.0f;
    item.timeLeft = 1.0f;
    BuildableActionToggle* s = slot(5);
    s->setObject(&item);
    s->update();
    EXPECT_NEAR(s->useBar->width, w / 4.0f, 0.01f);
    EXPECT_EQ(s->useBar->color, 0xFFCC00);
    // The item lives on the stack of this test while the slot lasts until TearDown, so the slot
    // must let go of it here.
    s->setObject(nullptr);
    s->update();
    // The width returns to full when the slot is empty; it is the alpha of 0 that hides the bar.
    EXPECT_EQ(s->useBar->width, w);
    EXPECT_EQ(s->useBar->alpha, 0.0f) << "an empty slot shows no bar";
}

// One slot takes each entry in turn and is emptied in between, so the name, tool, icon and bar
// must appear and vanish with the entry. Icons shrink to fit 26 x 26 but are not enlarged: 52 x 39
// and 13 x 52 both scale by 26 / 52 = 0.5, while 20 x 20 stays at 1.
TEST_F(SlotTest, AnEntryGivesTheSlotItsNameToolIconAndBar)
{
    struct Row {
        const char* what;
        int32_t id;
        int32_t category;  // -1 keeps the entry's
        std::string icon;
        bool tinted;
        int32_t tool;
        float iconScale;  // 0: no icon
        float iconW;
        bool bar;
    };
    const std::vector<Row> rows = {
        {"a block without an icon", kConcrete, -1, "", false, 13, 0.0f, 0.0f, false},
        {"an add-on", kConcrete, kCategoryFaceAddOn, "icon_small", false, 13, 1.0f, 20.0f, false},
        {"a wide icon shrinks to 26 wide", kConcrete, -1, "icon_wide", false, 13, 0.5f, 52.0f, false},
        {"a tall icon shrinks to 26 high", kConcrete, -1, "icon_tall", false, 13, 0.5f, 13.0f, false},
        {"a tinted icon as a 26 x 26 frame", kConcrete, -1, "icon_small", true, 13, 1.0f, 26.0f, false},
        {"an item with a weapon", kPistol, -1, "icon_small", false, 19, 1.0f, 20.0f, true},
        {"a bot", kConcrete, kCategoryBot, "", false, 0, 0.0f, 0.0f, false},
    };
    BuildableActionToggle* s = slot(5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BuildableObject* e = entry(row.id);
        // Remembered and restored at the end of the row, because the rows share the concrete entry
        // and would otherwise inherit the add-on or bot category.
        const int32_t category = e->category;
        if (row.category >= 0)
            e->category = row.category;
        e->iconName = row.icon;
        e->tintedIcon = row.tinted;
        // Set in untinted rows too, where the icon must still come out white: the flag decides,
        // not the colour.
        e->iconTint = 0x336699;
        s->setObject(e);
        EXPECT_EQ(s->name, e->name);
        EXPECT_EQ(s->toolCode, row.tool);
        EXPECT_EQ(s->getBackground()->getTextureName(), "ui_controls_slot_bg");
        if (row.iconScale == 0.0f) {
            EXPECT_EQ(s->iconSprite, nullptr);
        } else {
            ASSERT_NE(s->iconSprite, nullptr);
            EXPECT_EQ(s->iconSprite->getTextureName(), row.icon);
            EXPECT_FLOAT_EQ(s->iconSprite->scaleX, row.iconScale);
            EXPECT_FLOAT_EQ(s->iconSprite->scaleY, row.iconScale);
            // The width is the one before scaling, so the wide icon still reports 52 at a scale of
            // 0.5.
            EXPECT_FLOAT_EQ(s->iconSprite->width, row.iconW);
            EXPECT_EQ(s->iconSprite->color, row.tinted ? 0x336699 : 0xFFFFFF);
            EXPECT_FLOAT_EQ(s->iconSprite->x, kSlotW / 2.0f);
            EXPECT_FLOAT_EQ(s->iconSprite->y, kSlotH / 2.0f);
        }
        EXPECT_EQ(s->useBar->alpha, row.bar ? 1.0f : 0.0f);
        s->setObject(nullptr);
        EXPECT_EQ(s->iconSprite, nullptr) << "the icon goes with the entry";
        EXPECT_EQ(s->name, "");
        EXPECT_EQ(s->toolCode, 0);
        e->category = category;
    }
    EXPECT_TRUE(s->isBlockOnlySlot() == false);
    // The kind of slot follows from its number at the time of asking, so changing the number is
    // enough to make it a block slot.
    s->slotNumber = 3;
    EXPECT_TRUE(s->isBlockOnlySlot());
}

TEST_F(SlotTest, SelectionHighlightAndTheActiveFlag)
{
    BuildableActionToggle* s = slot(5);
    s->setObject(entry(kShotgun));
    tap(s);
    EXPECT_TRUE(s->isSelected()) << "a selectable entry stays selected";
    // No frame has run since the tap: this slot sets its highlight at once, unlike the plain tool
    // slot further down.
    EXPECT_EQ(s->highlight->alpha, 1.0f);
    EXPECT_FALSE(s->isActive());
    s->setActive(true);
    EXPECT_FALSE(s->isActive()) << "only entries that are not selectable switch on";

    // Placing hides the highlight; ending it brings it back.
    s->setPlacingMode(1);
    EXPECT_EQ(s->highlight->alpha, 0.0f);
    s->setPlacingMode(0);
    EXPECT_EQ(s->highlight->alpha, 1.0f);

    // An entry that is not selectable deselects the slot.
    BuildableObject* pistol = tapItem();
    s->setObject(pistol);
    EXPECT_FALSE(s->isSelected());
    EXPECT_EQ(s->highlight->alpha, 0.0f);
    s->setActive(true);
    EXPECT_TRUE(s->isActive());
    EXPECT_EQ(s->highlight->alpha, 1.0f);
    s->setObject(entry(kShotgun));
    EXPECT_FALSE(s->isActive()) << "a new entry clears the active flag";

    // A plain tool slot fades its highlight.
    auto* tool = new ActionToggle();
    screen->addChild(tool);
    tool->setSelected(true);
    EXPECT_EQ(tool->highlight->alpha, 0.0f) << "fades, not set at once";
    // Six frames are enough for the fade to reach full strength.
    stepUpdateFrames(6);
    EXPECT_EQ(tool->highlight->alpha, 1.0f);
    // Index 0 puts the highlight behind the toggle's other children.
    EXPECT_EQ(tool->getChildIndex(tool->highlight), 0);
}

// Just the slot already in placing mode reacts when placing begins: its arrow moves from y = 32
// down to 25 and fades in, while its neighbour's arrow stays hidden at 32. Ending the placing
// reverses this.
TEST_F(SlotTest, PlacingDropsTheArrowsOverTheWaitingSlotsAndEndingLiftsThem)
{
    BuildableActionToggle* waiting = slot(4, 100.0f);
    BuildableActionToggle* normal = slot(5, 150.0f);
    EXPECT_EQ(BuildableActionToggle::all().front(), normal) << "the newest first";
    waiting->setPlacingMode(1);
    beginPlacingObject(entry(kPistol));
    stepUpdateFrames(16);
    EXPECT_FLOAT_EQ(waiting->calloutArrow->y, kSlotH - 12.0f);
    EXPECT_FLOAT_EQ(waiting->calloutArrow->alpha, 1.0f);
    EXPECT_FLOAT_EQ(normal->calloutArrow->y, kSlotH - 5.0f);
    EXPECT_FLOAT_EQ(normal->calloutArrow->alpha, 0.0f);

    endPlacingObject();
    stepUpdateFrames(12);
    EXPECT_FLOAT_EQ(waiting->calloutArrow->y, kSlotH - 5.0f);
    EXPECT_FLOAT_EQ(waiting->calloutArrow->alpha, 0.0f);
    EXPECT_EQ(getPlacingObject(), nullptr);
    EXPECT_EQ(placement.types, (std::vector<int32_t>{kPlacingBeganEvent, kPlacingEndedEvent}));

    // Compared with the count before, because the other slot is still in the list.
    const size_t before = BuildableActionToggle::all().size();
    drop(normal);
    EXPECT_EQ(BuildableActionToggle::all().size(), before - 1) << "a destroyed slot leaves the list";
}

// Holding a slot brings up its discard button in arena mode if the entry can be unequipped. Where
// the finger is released then decides: over the button the slot is emptied and sends one change
// event, on the slot itself the entry stays.
TEST_F(SlotTest, InArenaAReleaseOverTheDiscardButtonEmptiesTheSlot)
{
    struct Row {
        const char* what;
        int32_t mode;
        bool locked;
        float releaseY;  // in slot coordinates
        bool emptied;
    };
    const std::vector<Row> rows = {
        {"arena, released over the discard button", 4, false, 60.0f, true},
        {"arena, released on the slot itself", 4, false, 5.0f, false},
        {"survival", 0, false, 60.0f, false},
        {"an entry that cannot be unequipped", 4, true, 60.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        gameState.gameMode = row.mode;
        counter.types.clear();
        BuildableActionToggle* s = slot(5);
        BuildableObject* shotgun = entry(kShotgun);
        // Written in each row, false included, since the shotgun entry keeps the value from the
        // row before.
        shotgun->lockedInSlot = row.locked;
        s->setObject(shotgun);
        send(s, InputEvent::kPress, kSlotX + 18.0f, kSlotY + 18.0f);
        // Eight steps of holding give the button time to appear in full before the checks.
        run(s, 8);
        const bool shown = row.mode == 4 && !row.locked;
        EXPECT_EQ(s->discardButton->alpha, shown ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(s->height, shown ? s->discardButton->y + s->discardButton->height : kSlotH)
            << "the hit area reaches over the discard button while it shows";
        DisplayObject::validateInvalidatedObjects();
        // A height of 60 lies above the 37 units of the slot, so this release can reach the slot
        // only through the enlarged hit area.
        send(s, InputEvent::kRelease, kSlotX + 18.0f, kSlotY + row.releaseY);
        EXPECT_EQ(s->object, row.emptied ? nullptr : shotgun);
        EXPECT_EQ(counter.types, row.emptied ? std::vector<int32_t>{kSlotContentChangedEvent} : std::vector<int32_t>{});
        run(s, 6);
        EXPECT_EQ(s->discardButton->alpha, 0.0f);
        EXPECT_FLOAT_EQ(s->height, kSlotH);
        drop(s);
    }
}

}  // namespace
