// A remap made in the options reaches the HUD's buttons bound by name.
#include <gtest/gtest.h>

#include "game/app/GameInputActions.h"
#include "game/windows/GameOptionsList.h"
#include "game/windows/OptionsWindow.h"
#include "game/windows/PauseWindow.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "tests/game/app/HudTestSupport.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/Button.h"

namespace {

// Holds the state that outlives a test: the action tables and the keyboard flag are global, so
// bindings left behind would reach the next test.
class InputRemapHudTest : public HudTest {
protected:
    void TearDown() override
    {
        // Deletes a HUD that is still standing, so its buttons are gone before the action tables
        // they were bound through are cleared.
        HudTest::TearDown();
        inputActions().clear();
        inputActionNames().clear();
        keyboardAvailable = savedKeyboard;
    }
    // Read when the fixture is constructed, before the test body turns the flag on.
    bool savedKeyboard = keyboardAvailable;
};

TEST_F(InputRemapHudTest, TheHudTakesTheGamesDefaultKeysAndARemap)
{
    IGamePad pad;
    pad.supported = true;
    IGamePad* previousPad = currentGamePad;
    currentGamePad = &pad;
    keyboardAvailable = true;
    registerGameInputActions();
    build();
    ASSERT_NE(controls->pauseButton, nullptr);
    EXPECT_EQ(controls->pauseButton->getKey(), kKeyEscape);
    EXPECT_EQ(controls->pauseButton->getGamepadButton(), kPadPause);

    GameOptionsList list(0, 300.0f, 200.0f);
    list.capturingAction = "Pause";
    // The first argument is the key and the second the pad button, with -1 for the one not being
    // set. 'P' - 'A' is 15, so the key is kKeyA + 15.
    EXPECT_EQ(list.setInputMapping(kKeyA + ('P' - 'A'), -1), 1);
    EXPECT_EQ(controls->pauseButton->getKey(), kKeyA + ('P' - 'A'));
    list.capturingAction = "Pause";
    list.setInputMapping(-1, kPadY);
    EXPECT_EQ(controls->pauseButton->getGamepadButton(), kPadY);
    EXPECT_EQ(controls->pauseButton->getKey(), kKeyA + ('P' - 'A'));

    resetGameInputActions();
    EXPECT_EQ(controls->pauseButton->getKey(), kKeyEscape);
    // The HUD goes while the pad on this stack is still the current one; the null keeps TearDown
    // from deleting it again.
    delete controls;
    controls = nullptr;
    currentGamePad = previousPad;
}

TEST_F(InputRemapHudTest, ThePauseWindowsGearOpensTheInGameOptionsWindow)
{
    TopLayer top;
    TopLayer* previousTop = topLayer;
    topLayer = &top;
    keyboardAvailable = true;
    registerGameInputActions();
    build();
    auto* pause = dynamic_cast<PauseWindow*>(controls->pauseWindow);
    ASSERT_NE(pause, nullptr);
    pause->onOptions();
    // 42 frames at 60 a second, run before the window is expected to be open.
    seconds(0.7f);
    auto* options = dynamic_cast<OptionsWindow*>(pause->optionsWindow);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isOpen());
    EXPECT_EQ(options->list->sliders.count("Look Sensitivity"), 1u);
    EXPECT_EQ(options->list->uploadRow, nullptr) << "the game's variant has no data rows";
    options->hide(false);
    seconds(0.3f);
    pause->onOptions();
    EXPECT_EQ(pause->optionsWindow, options) << "made once and kept";
    options->hide(false);
    seconds(0.3f);
    // The HUD and its released objects go first, then the windows of the local top layer, and only
    // then is the previous layer put back.
    delete controls;
    controls = nullptr;
    flushReleasedObjects();
    top.closeAllAlerts();
    top.releaseAllWindows();
    flushReleasedObjects();
    topLayer = previousTop;
}

}  // namespace
