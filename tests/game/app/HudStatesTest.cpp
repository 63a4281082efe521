#include "HudTestSupport.h"

#include <vector>

#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/input/InputEvent.h"
#include "tests/game/characters/PlayerCommandTestWorld.h"
#include "game/windows/GameMoveStick.h"
#include "game/windows/MiniMapCompass.h"
#include "game/windows/PauseWindow.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/ToggleButton.h"
#include "velmar/engine/ui/Window.h"

namespace {

constexpr float kRestY = 10.0f - 6.0f; // the select toggle's y less the bar's margin
constexpr int kWood = 24;              // a building block of the catalogue
constexpr int kPlayState = 7;          // the character's play-state action
constexpr int kSelectSlot = 18;        // the character's slot selection
constexpr int kSetSlot = 17;           // a slot's assignment
constexpr int kReload = 21;            // reloading a slot's item
constexpr int kPistol = 200;           // an item of equipment

class HudStatesTest : public HudTest {
protected:
    void TearDown() override
    {
        HudTest::TearDown();
        delete player;
        player = nullptr;
        flushReleasedObjects();
        BuildableObjectCatalogue::get().destroyAll();
        clearCurrencies();
        flushReleasedObjects();
    }
    // The local player's character, in the barracks, with the catalogue.
    TerrainPlayerCharacter* makePlayer()
    {
        setUpBuildableCatalogue();
        player = new TerrainPlayerCharacter(nullptr, 0);
        player->isLocal = true;
        currentLocalCharacter = player;
        return player;
    }
    std::vector<int32_t> shownSlotValues() const
    {
        std::vector<int32_t> out;
        for (ToggleButton* t : controls->slotToggles)
            if (t->alpha > 0.0f)
                out.push_back(t->value);
        return out;
    }
    // A press and a tap release at the slot's centre, in screen units.
    static void tapSlot(BuildableActionToggle* slot, int32_t taps)
    {
        DisplayObject::validateInvalidatedObjects();
        const Vec2 at = slot->localToGlobal2D(false, slot->width * 0.5f, slot->height * 0.5f);
        for (int32_t phase : {InputEvent::kPress, InputEvent::kTapRelease}) {
            InputEvent event;
            event.type = InputEvent::kTouchType;
            event.phase = phase;
            event.x = at.x;
            event.y = at.y;
            event.tapCount = phase == InputEvent::kPress ? 0 : taps;
            slot->handleTouch(&event);
        }
    }
    TerrainPlayerCharacter* player = nullptr;
};

// Building shows slots 0-3, fighting 4-7: each switch slides the bar below
// the edge in 0.2 s, swaps the slots, and after 0.2 s slides it back in 0.2 s.
TEST_F(HudStatesTest, AStateSwitchSlidesTheBarAndShowsTheOtherSlots)
{
    build();
    Layout* bar = controls->equipmentBar;
    EXPECT_FLOAT_EQ(bar->y, kRestY);
    EXPECT_TRUE(shownSlotValues().empty());

    struct Step {
        int16_t state;
        std::vector<int32_t> slots;
    };
    const Step steps[] = {
        {Controls::kStateBuilding, {0, 1, 2, 3}},
        {Controls::kStateFighting, {4, 5, 6, 7}},
        {Controls::kStateBuilding, {0, 1, 2, 3}},
    };
    std::vector<int32_t> before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state);
        ASSERT_TRUE(controls->setState(step.state));
        EXPECT_FALSE(bar->isTouchEnabled());
        seconds(0.1f);
        EXPECT_LT(bar->y, kRestY);
        EXPECT_GT(bar->y, Controls::kBarHiddenY);
        EXPECT_EQ(shownSlotValues(), before) << "the old slots stay until the bar is down";
        seconds(0.15f);
        // Down and swapped; it waits there before it comes back.
        EXPECT_FLOAT_EQ(bar->y, Controls::kBarHiddenY);
        EXPECT_EQ(shownSlotValues(), step.slots);
        EXPECT_TRUE(bar->isTouchEnabled());
        seconds(0.1f);
        EXPECT_FLOAT_EQ(bar->y, Controls::kBarHiddenY);
        seconds(0.3f);
        EXPECT_FLOAT_EQ(bar->y, kRestY);
        before = step.slots;

        // The four shown slots side by side from the bar's left edge.
        const float left = onScreen(bar).x;
        for (int i = 0; i < Controls::kShownSlots; ++i)
            EXPECT_NEAR(onScreen(controls->slotToggles[i]).x, left + 6.0f + 46.0f * i, 0.01f) << i;
        EXPECT_NEAR(onScreen(controls->selectToggle).x + 40.0f, left, 0.01f);
        EXPECT_NEAR(left + bar->width, onScreen(controls->removeToggle).x, 0.01f);
        for (int i = 0; i < Controls::kShownSlots; ++i)
            EXPECT_EQ(controls->slotToggles[i]->getInputActionName(), "Slot " + std::to_string(i + 1));
        EXPECT_EQ(controls->findEquipmentSlot(step.slots[2]), controls->slotToggles[2]);
        EXPECT_EQ(controls->findEquipmentSlot(step.slots[0] == 0 ? 4 : 0), nullptr);
    }
}

TEST_F(HudStatesTest, HidingTheCharacterHidesItsControlsAndLeavingShowsThemAgain)
{
    build();
    ASSERT_TRUE(controls->setState(Controls::kStateBuilding));
    seconds(1.0f);
    std::vector<DisplayObject*> characterControls = {controls->pauseButton, controls->selectToggle,
                                                     controls->removeToggle, controls->equipmentBar,
                                                     controls->startWaveButton, controls->compass};
    for (TextField* t : controls->titleTexts)
        characterControls.push_back(t);
    for (DisplayObject* node : characterControls)
        EXPECT_FLOAT_EQ(node->alpha, 1.0f);

    ASSERT_TRUE(controls->setState(Controls::kStateHidden));
    seconds(0.5f);
    for (DisplayObject* node : characterControls)
        EXPECT_FLOAT_EQ(node->alpha, 0.0f);
    EXPECT_FLOAT_EQ(controls->crosshair->alpha, 0.0f);
    EXPECT_FLOAT_EQ(controls->jumpButton->alpha, 0.0f);
    EXPECT_FALSE(controls->pauseButton->isTouchEnabled());
    EXPECT_FALSE(controls->startWaveButton->isTouchEnabled());
    EXPECT_EQ(controls->barMode, 0);
    EXPECT_TRUE(shownSlotValues().empty());
    EXPECT_EQ(controls->toggleGroup.getSelectedButton(), controls->selectToggle);
    EXPECT_EQ(gameState.hudTool, 15);
    EXPECT_EQ(controls->selectedObject, nullptr);

    ASSERT_TRUE(controls->setState(Controls::kStateBuilding));
    seconds(1.0f);
    for (DisplayObject* node : characterControls)
        EXPECT_FLOAT_EQ(node->alpha, 1.0f);
    EXPECT_TRUE(controls->pauseButton->isTouchEnabled());
}

// Before the game (-1) and outside the fight phase the controls stay as they are.
TEST_F(HudStatesTest, TheControlsComeOnlyInTheFightPhase)
{
    build();
    EXPECT_FALSE(controls->setState(Controls::kStateBeforeGame));
    controls->hideAllControls(false);
    EXPECT_FLOAT_EQ(controls->pauseButton->alpha, 0.0f);
    EXPECT_FLOAT_EQ(controls->moveStick->alpha, 0.0f);
    gameState.gamePhase = GamePhaseBuild;
    ASSERT_TRUE(controls->setState(Controls::kStateBuilding));
    seconds(0.5f);
    EXPECT_FLOAT_EQ(controls->pauseButton->alpha, 0.0f);
    gameState.gamePhase = GamePhaseBattle;
    controls->showControls(false);
    EXPECT_FLOAT_EQ(controls->pauseButton->alpha, 1.0f);
    // The view and build buttons belong to the fight, the battle button to building.
    EXPECT_FLOAT_EQ(controls->viewButton->alpha, 0.0f);
}

// The play state goes through the turn: one forced record of the local
// character's action 7, and only when the state differs.
TEST_F(HudStatesTest, AStateChangeQueuesTheCharactersPlayStateOnce)
{
    makePlayer();
    player->objectId = 77;
    build();
    ASSERT_TRUE(controls->setState(Controls::kStateBuilding));
    std::vector<TurnActionRecord> records = queued(kPlayState);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].actionType, kPlayState);
    EXPECT_EQ(records[0].ownerKind, TerrainCharacter::kActionOwnerKind);
    EXPECT_EQ(records[0].ownerId, 77);
    EXPECT_FLOAT_EQ(records[0].params[0], 1411.0f);

    EXPECT_FALSE(controls->setState(Controls::kStateBuilding));
    EXPECT_EQ(queued(kPlayState).size(), 1u);

    // A character already fighting asks for nothing.
    player->playState = TerrainPlayerCharacter::kInWorld;
    ASSERT_TRUE(controls->setState(Controls::kStateFighting));
    EXPECT_EQ(queued(kPlayState).size(), 1u);
    ASSERT_TRUE(controls->setState(Controls::kStateHidden));
    records = queued(kPlayState);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FLOAT_EQ(records[1].params[0], 1410.0f);
}

TEST_F(HudStatesTest, ADeadCharacterCanOnlyBeHidden)
{
    makePlayer();
    build();
    player->setState(TerrainCharacter::kStateDead);
    EXPECT_FALSE(controls->setState(Controls::kStateBuilding));
    EXPECT_FALSE(controls->setState(Controls::kStateFighting));
    EXPECT_EQ(controls->getState(), Controls::kStateBeforeGame);
    EXPECT_TRUE(controls->setState(Controls::kStateHidden));
}

// The first shown slot holding something is selected; a page of empty
// slots leaves the select tool.
TEST_F(HudStatesTest, TheBarSelectsItsFirstFilledSlotOrTheSelectTool)
{
    makePlayer();
    player->setSlotObject(kWood, 2);
    ASSERT_NE(player->getSlotObject(2), nullptr);
    build();
    ASSERT_TRUE(controls->setState(Controls::kStateBuilding));
    seconds(0.5f);
    EXPECT_EQ(controls->toggleGroup.getSelectedButton(), controls->slotToggles[2]);
    EXPECT_EQ(controls->selectedObject, player->getSlotObject(2));
    EXPECT_EQ(gameState.hudTool, 13);
    // The character selects it through the turn.
    ASSERT_FALSE(queued(kSelectSlot).empty());
    EXPECT_FLOAT_EQ(queued(kSelectSlot).back().params[0], 2.0f);

    ASSERT_TRUE(controls->setState(Controls::kStateFighting));
    seconds(0.5f);
    EXPECT_EQ(controls->toggleGroup.getSelectedButton(), controls->selectToggle);
    EXPECT_EQ(controls->selectedObject, nullptr);
    EXPECT_EQ(gameState.hudTool, 15);
    EXPECT_FLOAT_EQ(queued(kSelectSlot).back().params[0], -1.0f);
}

// A window with a backdrop pauses the game; closing the last unpauses it.
TEST_F(HudStatesTest, AModalWindowPausesTheGameWhileItIsOpen)
{
    build();
    auto* window = new Window();
    controls->addWindow(window);
    controls->openWindow(window, 5503, false);
    EXPECT_TRUE(paused);
    controls->closeWindow(window, false);
    EXPECT_FALSE(paused);
}

// A tap on a waiting slot while the pause window is open puts the entry
// being placed there; the HUD sends that as action 17 (entry, slot), and an
// emptied slot as -1. Closing the window ends placing and the waiting.
TEST_F(HudStatesTest, APlacingTapIntoAShownSlotQueuesItsAssignmentAndClosingThePauseWindowEndsPlacing)
{
    makePlayer();
    build();
    ASSERT_TRUE(controls->setState(Controls::kStateBuilding));
    seconds(0.5f);
    controls->onPauseWindowOpened(nullptr);
    EXPECT_TRUE(hudPauseWindowOpen);
    for (BuildableActionToggle* slot : controls->slotToggles)
        EXPECT_EQ(slot->placingMode, 1);

    BuildableObject* wood = getBuildableObject(kWood, 0);
    ASSERT_NE(wood, nullptr);
    beginPlacingObject(wood);
    BuildableActionToggle* second = controls->slotToggles[1];
    ASSERT_EQ(second->slotNumber, 1);
    tapSlot(second, 1);
    EXPECT_EQ(second->object, wood);
    std::vector<TurnActionRecord> records = queued(kSetSlot);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FLOAT_EQ(records[0].params[0], static_cast<float>(kWood));
    EXPECT_FLOAT_EQ(records[0].params[1], 1.0f);
    EXPECT_EQ(getPlacingObject(), nullptr);

    // Emptied (the arena's discard): the slot's assignment is none.
    second->setObject(nullptr);
    second->dispatchEvent(kSlotContentChangedEvent);
    records = queued(kSetSlot);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FLOAT_EQ(records[1].params[0], -1.0f);
    EXPECT_FLOAT_EQ(records[1].params[1], 1.0f);

    beginPlacingObject(wood);
    controls->onPauseWindowClosed(nullptr);
    EXPECT_FALSE(hudPauseWindowOpen);
    EXPECT_EQ(getPlacingObject(), nullptr);
    for (BuildableActionToggle* slot : controls->slotToggles)
        EXPECT_EQ(slot->placingMode, 0);
    // Outside placing a tap selects the slot and sends no assignment.
    tapSlot(controls->slotToggles[0], 1);
    EXPECT_EQ(queued(kSetSlot).size(), 2u);
}

// A slot shows its character's entry with that entry's tool code; a double
// tap reloads equipment (action 21), never a block, nor while paused.
TEST_F(HudStatesTest, SlotsShowTheCharactersEntriesAndADoubleTapReloadsOnlyEquipment)
{
    makePlayer();
    player->setSlotObject(kWood, 0);
    player->setSlotObject(kPistol, 4);
    build();
    ASSERT_TRUE(controls->setState(Controls::kStateBuilding));
    seconds(0.5f);
    BuildableActionToggle* block = controls->findEquipmentSlot(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->object, player->getSlotObject(0));
    EXPECT_EQ(block->toolCode, 13);
    tapSlot(block, 2);
    EXPECT_TRUE(queued(kReload).empty()) << "a block has nothing to reload";

    player->playState = TerrainPlayerCharacter::kInWorld;
    ASSERT_TRUE(controls->setState(Controls::kStateFighting));
    seconds(0.5f);
    BuildableActionToggle* pistol = controls->findEquipmentSlot(4);
    ASSERT_NE(pistol, nullptr);
    ASSERT_NE(pistol->object, nullptr);
    EXPECT_EQ(pistol->object->catalogueId, kPistol);
    EXPECT_EQ(pistol->toolCode, 19);
    EXPECT_EQ(controls->findEquipmentSlot(0), nullptr) << "slot 0 is on the other page";
    tapSlot(pistol, 2);
    std::vector<TurnActionRecord> records = queued(kReload);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FLOAT_EQ(records[0].params[0], static_cast<float>(kPistol));

    auto* pause = new Window();
    controls->addWindow(pause);
    controls->pauseWindow = pause;
    controls->openWindow(pause, 5503, false);
    ASSERT_TRUE(controls->isPauseWindowOpen());
    tapSlot(pistol, 2);
    EXPECT_EQ(queued(kReload).size(), 1u) << "no reload while the pause window is open";
    controls->closeWindow(pause, false);
}

// The real pause window: while it is open every slot waits for an entry
// from its tabs; its Equip tab brings the equipment slots, Build the others.
TEST_F(HudStatesTest, ThePauseWindowPutsTheSlotsInPlacingModeAndItsTabsPickTheBarsPage)
{
    makePlayer();
    build();
    ASSERT_TRUE(controls->setState(Controls::kStateBuilding));
    seconds(0.5f);
    auto* pause = dynamic_cast<PauseWindow*>(controls->pauseWindow);
    ASSERT_NE(pause, nullptr);
    pause->show(false, -1);
    seconds(0.5f);
    ASSERT_TRUE(controls->isPauseWindowOpen());
    EXPECT_TRUE(hudPauseWindowOpen);
    for (BuildableActionToggle* slot : controls->slotToggles)
        EXPECT_EQ(slot->placingMode, 1);
    ASSERT_NE(pause->tabGroup, nullptr);
    for (const int32_t tab : {1, 0}) {
        SCOPED_TRACE(tab);
        pause->tabGroup->selectByValue(tab, true);
        seconds(0.5f);
        EXPECT_EQ(controls->barMode, tab == 1 ? 2 : 1);
        EXPECT_EQ(shownSlotValues(), tab == 1 ? (std::vector<int32_t>{4, 5, 6, 7}) : (std::vector<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(controls->slotToggles[0]->placingMode, 1) << "the new page waits as well";
    }
    pause->hide(false);
    seconds(0.5f);
    EXPECT_FALSE(hudPauseWindowOpen);
    for (BuildableActionToggle* slot : controls->slotToggles)
        EXPECT_EQ(slot->placingMode, 0);
}

} // namespace

namespace {

// Picking an entry for the build list offers the tutorial of its kind, once.
TEST_F(HudStatesTest, PickingAnEntryOffersTheTutorialOfItsKind)
{
    makePlayer();
    // The first entries of the block catalogue with a power and a turret type code.
    int32_t power = -1;
    int32_t turret = -1;
    for (int32_t id = 0; id < 512 && (power < 0 || turret < 0); ++id) {
        BuildableObject* entry = getBuildableObject(id, 0);
        if (entry == nullptr || entry->category != kCategoryBlock || id == 95)
            continue;
        if (power < 0 && entry->buildGroup == 4)
            power = id;
        if (turret < 0 && entry->buildGroup == 3)
            turret = id;
    }
    ASSERT_GE(power, 0);
    ASSERT_GE(turret, 0);
    const struct {
        int32_t entry;
        int32_t mode;
        int32_t difficultyValue;
        int32_t tutorial;
    } cases[] = {
        {72, GameModeSurvival, DifficultyNormal, 7},
        {power, GameModeSurvival, DifficultyNormal, 8},
        {turret, GameModeSurvival, DifficultyNormal, 10},
        {turret, GameModeArena, DifficultyHard, 41},
        {95, GameModeArena, DifficultyNormal, 40},
    };
    build();
    ASSERT_TRUE(controls->setState(Controls::kStateBuilding));
    seconds(0.5f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        for (auto& [id, on] : profileSettings().tutorials)
            on = 0;
        gameState.gameMode = c.mode;
        difficulty = c.difficultyValue;
        controls->toggleGroup.selectButton(controls->slotToggles[0], false);
        ASSERT_EQ(controls->toggleGroup.getSelectedButton(), controls->slotToggles[0]);
        auto* slot = static_cast<BuildableActionToggle*>(controls->slotToggles[0]);
        slot->object = getBuildableObject(c.entry, 0);
        controls->onEquipmentListSelected(nullptr);
        EXPECT_TRUE(isTutorialSeen(c.tutorial));
        std::vector<int32_t> seen;
        for (const auto& [id, on] : profileSettings().tutorials)
            if (on)
                seen.push_back(id);
        EXPECT_EQ(seen, std::vector<int32_t>{c.tutorial}) << "one tutorial a pick";
    }
    gameState.gameMode = GameModeSurvival;
    difficulty = DifficultyNormal;
}

}  // namespace
