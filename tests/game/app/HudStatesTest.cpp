#include "HudTestSupport.h"

#include <vector>

#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/progress/Currencies.h"
#include "game/world/TurnActionRecord.h"
#include "tests/game/characters/PlayerCommandTestWorld.h"
#include "game/windows/GameMoveStick.h"
#include "game/windows/MiniMapCompass.h"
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

} // namespace
