/*
 * Builds the HUD for different screens, device classes and game rules and checks where each
 * control ends up and which controls exist at all. The tests set the globals that the HUD reads
 * (the screen, deviceClass, gameState, difficulty) and call build() afterwards, because those
 * values decide what gets built. Positions are compared in virtual screen units with y growing
 * upward, so the bottom edge is 0 and the top edge is the screen height. Where a test builds
 * several HUDs in turn, it deletes the old one first, since currentControls refers to one HUD at a
 * time.
 */
#include "HudTestSupport.h"

#include "game/windows/GameMoveStick.h"
#include "game/windows/MiniMapCompass.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleButton.h"

namespace {

// Positions come from float sums and scaled parents, so they are compared within a hundredth of a
// virtual unit and not exactly.
constexpr float kTol = 0.01f;

// Takes the on-screen position once and checks both axes, so a failure names the control and the
// axis. The do/while wrapper makes the macro a single statement, which keeps it correct after an
// unbraced if.
#define EXPECT_AT(node, ex, ey)                         \
    do {                                                \
        Vec2 at_ = onScreen(node);                      \
        EXPECT_NEAR(at_.x, (ex), kTol) << #node << " x"; \
        EXPECT_NEAR(at_.y, (ey), kTol) << #node << " y"; \
    } while (0)

// A phone at 1280 x 720: the virtual screen is 568.9 x 320, and every
// control sits at its fixed offset from the corner it belongs to.
TEST_F(HudTest, APhoneAt1280x720PlacesEveryControlFromItsCorner)
{
    // W is about 568.9 and H is 320. The expected values are written as sums of margins and sizes
    // so that each term can be traced to one control.
    const float W = kScreen1280x720.width;
    const float H = kScreen1280x720.height;
    build();
    EXPECT_FLOAT_EQ(controls->width, W);
    EXPECT_FLOAT_EQ(controls->height, H);
    EXPECT_AT(controls->topLeft, 0.0f, H);
    EXPECT_AT(controls->topRight, W, H);
    EXPECT_AT(controls->bottomRight, W, 0.0f);
    EXPECT_AT(controls->barAnchor, W, 0.0f);
    EXPECT_AT(controls->crosshair, W / 2.0f, H / 2.0f);

    // Attack 60 wide, jump 45 to its left, fly buttons 40 x 20.
    EXPECT_AT(controls->attackButton, W - 52.0f - 30.0f, 30.0f + 62.0f);
    // Jump ends where attack begins: its x is attack's x less its own width of 45, about 441.9 on
    // this screen, at the same height of 92.
    EXPECT_AT(controls->jumpButton, W - 52.0f - 30.0f - 45.0f, 92.0f);
    EXPECT_AT(controls->flyUpButton, W - 10.0f - 20.0f, 20.0f + 62.0f);
    EXPECT_AT(controls->flyDownButton, W - 30.0f, 82.0f);

    // The square buttons (pause, view: no bot, no network) in the top-right corner.
    Layout* column = controls->squareColumn;
    // A bot or a network game would each add a button here, so the count of two goes together with
    // the two null pointers checked next.
    EXPECT_EQ(column->getNumChildren(), 2);
    EXPECT_EQ(controls->messageButton, nullptr);
    EXPECT_EQ(controls->botMenuButton, nullptr);
    EXPECT_AT(column, W - 5.0f - column->width, H - 5.0f - column->height);

    // Along the bottom edge, right to left: remove, the bar, select.
    EXPECT_AT(controls->removeToggle, W - 10.0f - 40.0f, 10.0f);
    // The bar's width depends on its contents, so the controls to its left are expected relative
    // to bar->width. The 50 is the 10 margin plus the 40 of the remove toggle.
    Layout* bar = controls->equipmentBar;
    EXPECT_NEAR(onScreen(bar).x, W - 50.0f - bar->width, kTol);
    EXPECT_AT(controls->selectToggle, W - 50.0f - bar->width - 40.0f, 10.0f);
    // The texts hang off the select toggle and not off the screen edge: hpText is 120 wide with a
    // gap of 5 and sits at y 37, and bhpText shares its x, 20 lower at y 17.
    EXPECT_AT(controls->hpText, onScreen(controls->selectToggle).x - 120.0f - 5.0f, 10.0f + 40.0f - 13.0f);
    EXPECT_AT(controls->bhpText, onScreen(controls->hpText).x, 37.0f - 20.0f);

    // The counters under the top edge, right to left, the costs under them.
    EXPECT_AT(controls->mineralsCounter, W - 75.0f - 60.0f, H - 20.0f);
    // Counters follow each other in steps of 75: minerals at W - 135, gold at W - 210, power at W
    // - 285. Each cost label shares its counter's x and lies 15 lower.
    EXPECT_AT(controls->goldCounter, W - 150.0f - 60.0f, H - 20.0f);
    EXPECT_AT(controls->mineralsCost, W - 135.0f, H - 35.0f);
    EXPECT_AT(controls->goldCost, W - 210.0f, H - 35.0f);
    EXPECT_AT(controls->powerCounter, W - 225.0f - 60.0f, H - 20.0f);
    EXPECT_AT(controls->powerIcon, W - 285.0f, H - 20.0f);

    // Survival: the wave starts from a hidden 60 x 60 area over the compass.
    EXPECT_AT(controls->startWaveButton, 30.0f + 20.0f, H - 10.0f - 30.0f);
    // The alpha stays 1 although nothing is seen: in plain survival the button has no icon, and it
    // shares its position with the compass.
    EXPECT_FLOAT_EQ(controls->startWaveButton->alpha, 1.0f);
    EXPECT_AT(controls->compass, 50.0f, H - 40.0f);
    EXPECT_EQ(controls->dayNightButton, nullptr);
    // Both texts are centred by their own width, so the expected x follows the text. On a height
    // of 320 the y values are 213 for the status and 178 for the scanner, 18 above the middle.
    EXPECT_AT(controls->statusText, (W - controls->statusText->width) / 2.0f, 0.65f * H + 5.0f);
    EXPECT_AT(controls->scannerText, (W - controls->scannerText->width) / 2.0f, H / 2.0f + 18.0f);
}

TEST_F(HudTest, A1024x768ScreenAndAResizeMoveTheCornersWithTheScreen)
{
    // The screen has to be chosen before build(), as the first layout is made from it. This one
    // measures 480 x 360 virtual units.
    useScreen(kScreen1024x768);
    build();
    EXPECT_AT(controls->topRight, 480.0f, 360.0f);
    // The offsets are the phone's: 82 from the right edge and 92 from the bottom, giving 398 and
    // 92. Only the corners have moved.
    EXPECT_AT(controls->attackButton, 480.0f - 82.0f, 92.0f);
    EXPECT_AT(controls->removeToggle, 480.0f - 50.0f, 10.0f);
    EXPECT_AT(controls->mineralsCounter, 480.0f - 135.0f, 360.0f - 20.0f);
    EXPECT_AT(controls->compass, 50.0f, 360.0f - 40.0f);
    EXPECT_AT(controls->crosshair, 240.0f, 180.0f);

    // The graphics driver's resize event lays the HUD out again.
    useScreen(kScreen1280x720);
    // The same HUD object is kept here, so this checks that existing controls are moved and that
    // no rebuild is needed.
    dispatchGlobalEvent(21);
    const float W = kScreen1280x720.width;
    EXPECT_FLOAT_EQ(controls->width, W);
    EXPECT_AT(controls->topRight, W, 320.0f);
    EXPECT_AT(controls->attackButton, W - 82.0f, 92.0f);
    EXPECT_AT(controls->removeToggle, W - 50.0f, 10.0f);
    EXPECT_AT(controls->mineralsCounter, W - 135.0f, 320.0f - 20.0f);
    EXPECT_AT(controls->compass, 50.0f, 320.0f - 40.0f);
    EXPECT_AT(controls->crosshair, W / 2.0f, 160.0f);
}

// Phones take the HUD as it is; tablets shrink the bottom-right controls to
// three quarters and lift the fight buttons; the desktop leaves the stick
// to the keys and jump and attack to the mouse buttons, and scales the
// corners to 1.6 units per screen pixel.
TEST_F(HudTest, EachDeviceClassGetsItsOwnControls)
{
    const float W = kScreen1280x720.width;
    struct Case {
        int32_t device;
        float bottomScale;
        float cornerScale;
        bool stickShown;
        float attackY; // on the screen
        float barSpacing;
    };
    // With 720 pixels over 320 units the scale is 2.25, which makes this about 0.71.
    const float desktopScale = 1.6f / kScreen1280x720.scale;
    // On a tablet the attack button is lifted by 20 before scaling: (92 + 20) * 0.75 = 84. The
    // desktop scales the phone's 92 without a lift.
    const Case cases[] = {
        {0, 1.0f, 1.0f, true, 92.0f, 6.0f},
        {1, 0.75f, 1.0f, true, 0.75f * 112.0f, 4.0f},
        {2, desktopScale, desktopScale, false, desktopScale * 92.0f, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // Must be set before build(), which picks scales, touch areas and mouse bindings by device
        // class.
        deviceClass = c.device;
        build();
        EXPECT_NEAR(controls->bottomRight->scaleX, c.bottomScale, 1e-5f);
        EXPECT_NEAR(controls->barAnchor->scaleX, c.bottomScale, 1e-5f);
        EXPECT_NEAR(controls->topRight->scaleX, c.cornerScale, 1e-5f);
        EXPECT_NEAR(controls->topLeft->scaleX, c.cornerScale, 1e-5f);
        EXPECT_FLOAT_EQ(controls->moveStick->alpha, c.stickShown ? 1.0f : 0.0f);
        // Hiding the stick is not enough: without a touch area it can't catch clicks, and the
        // "Move" action name ties it to the keys instead.
        EXPECT_EQ(controls->moveStick->hasTouchArea(), c.stickShown);
        EXPECT_EQ(controls->moveStick->getInputActionName(), c.stickShown ? "" : "Move");
        EXPECT_EQ(controls->attackButton->leftClickAnywhere, c.device == 2);
        EXPECT_EQ(controls->jumpButton->rightClickAnywhere, c.device == 2);
        EXPECT_NEAR(onScreen(controls->attackButton).y, c.attackY, kTol);
        // The toggle's 50 units from the edge shrink with its parent corner, so a tablet has it at
        // W - 37.5.
        EXPECT_NEAR(onScreen(controls->removeToggle).x, W - c.bottomScale * 50.0f, kTol);
        EXPECT_FLOAT_EQ(controls->equipmentBar->spacing, c.barSpacing);
        EXPECT_FLOAT_EQ(controls->equipmentBar->margin, c.barSpacing);
        // Each case needs a fresh HUD, and the null pointer keeps a later tear-down from touching
        // the deleted one.
        delete controls;
        controls = nullptr;
    }
}

// Which controls a game's rules give it.
TEST_F(HudTest, TheModeDecidesTheWaveDayNightAndFightControls)
{
    struct Case {
        const char* name;
        int32_t mode;
        int32_t difficultyValue;
        int32_t bot;
        bool startWave, squareStartWave, dayNight, battle, build, counters;
        float compassX, compassY; // in the top-left corner
    };
    // Hard difficulty takes the start button away from survival and adds the day/night button to
    // the arena. Where there is no start button the compass moves to 45, -45; in the sandbox it
    // drops below the row of square buttons, to -95.
    const Case cases[] = {
        {"survival", GameModeSurvival, 0, -1, true, false, false, false, false, true, 50.0f, -40.0f},
        {"survival on hard", GameModeSurvival, 2, -1, false, false, false, false, false, true, 45.0f, -45.0f},
        {"quickstart with a bot", GameModeQuickstart, 0, 3, true, false, false, false, false, true, 50.0f, -40.0f},
        {"sandbox", GameModeSandbox, 0, -1, true, true, true, true, true, false, 5.0f, -35.0f - 60.0f},
        {"arena", GameModeArena, 0, -1, false, false, false, false, false, false, 45.0f, -45.0f},
        {"arena on hard", GameModeArena, 2, -1, false, false, true, false, false, false, 45.0f, -45.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode, bot and difficulty are read while building, so all three are set first.
        gameState.gameMode = c.mode;
        gameState.chosenBotId = c.bot;
        difficulty = c.difficultyValue;
        build();
        // An ASSERT, because the lines below dereference the button when the case expects one.
        ASSERT_EQ(controls->startWaveButton != nullptr, c.startWave);
        if (c.startWave) {
            // An icon marks the visible square button; the invisible area over the compass has
            // none.
            EXPECT_EQ(controls->startWaveButton->getIcon() != nullptr, c.squareStartWave);
        }
        EXPECT_EQ(controls->dayNightButton != nullptr, c.dayNight);
        EXPECT_EQ(controls->battleButton != nullptr, c.battle);
        EXPECT_EQ(controls->buildButton != nullptr, c.build);
        EXPECT_EQ(controls->mineralsCounter != nullptr, c.counters);
        EXPECT_EQ(controls->botMenuButton != nullptr, c.bot >= 0);
        EXPECT_EQ(controls->squareColumn->getNumChildren(), c.bot >= 0 ? 3 : 2);
        EXPECT_NEAR(controls->compass->x, c.compassX, kTol);
        EXPECT_NEAR(controls->compass->y, c.compassY, kTol);
        if (c.dayNight) {
            // The day/night button stands 5 to the right of the start button when there is one,
            // and otherwise takes the first place at x 5.
            const float x = c.startWave ? controls->startWaveButton->x + controls->startWaveButton->width + 5.0f : 5.0f;
            EXPECT_NEAR(controls->dayNightButton->x, x, kTol);
            EXPECT_NEAR(controls->dayNightButton->y, -35.0f, kTol);
        }
        if (c.battle) {
            // Under the column's left edge, both in one place.
            Layout* column = controls->squareColumn;
            EXPECT_NEAR(controls->battleButton->x, column->x + 5.0f, kTol);
            EXPECT_NEAR(controls->battleButton->y, column->y - 30.0f, kTol);
            EXPECT_NEAR(controls->buildButton->y, controls->battleButton->y, kTol);
        }
        delete controls;
        controls = nullptr;
        // Difficulty is a global, so it is put back for whatever runs next.
        difficulty = 0;
    }
}

TEST_F(HudTest, TheBuildMakesNoWindowsYetStartsBeforeTheGameAndSelectsTheFirstSlot)
{
    build();
    EXPECT_EQ(currentControls, controls);
    EXPECT_EQ(controls->getState(), Controls::kStateBeforeGame);
    EXPECT_EQ(controls->barMode, 0);
    // The group's order matters: remove comes first, the slots lie between, and select comes last.
    EXPECT_EQ(controls->toggleGroup.getButtons().size(), 10u);
    EXPECT_EQ(controls->toggleGroup.getButtons().front(), controls->removeToggle);
    EXPECT_EQ(controls->toggleGroup.getButtons().back(), controls->selectToggle);
    // A slot is already selected although all slots are still transparent before the game starts.
    EXPECT_EQ(controls->toggleGroup.getSelectedButton(), controls->slotToggles[0]);
    for (ToggleButton* slot : controls->slotToggles)
        EXPECT_FLOAT_EQ(slot->alpha, 0.0f);
    ASSERT_NE(controls->pauseWindow, nullptr);
    EXPECT_EQ(controls->pauseWindow->getClassName(), "PauseWindow");
    EXPECT_EQ(controls->pauseWindow->layer, controls) << "registered with the HUD";
    // A second build changes nothing.
    const int32_t children = controls->getNumChildren();
    // Building again must be harmless, or every control would be added twice.
    controls->buildContent();
    EXPECT_EQ(controls->getNumChildren(), children);
    delete controls;
    controls = nullptr;
    // Deleting the HUD clears the global pointer, so code that checks currentControls never meets
    // a dead object.
    EXPECT_EQ(currentControls, nullptr);
}

// Hints go with the controls only until the first fight has been seen.
TEST_F(HudTest, ControlHintsOnlyBeforeTheFirstFight)
{
    build();
    EXPECT_NE(controls->jumpButton->getOverlay(), nullptr);
    EXPECT_NE(controls->viewButton->getOverlay(), nullptr);
    // Entering the fight is what marks the hints as seen. The mark has to outlive this HUD,
    // because the next one built is the one that leaves the overlays out.
    EXPECT_TRUE(controls->setState(Controls::kStateFighting));
    delete controls;
    build();
    EXPECT_EQ(controls->jumpButton->getOverlay(), nullptr);
    EXPECT_EQ(controls->viewButton->getOverlay(), nullptr);
}

} // namespace
