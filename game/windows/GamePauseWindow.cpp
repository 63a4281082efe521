/*
 * Shows the pause menu and keeps the game paused while it is open. Opening adds one to a pause
 * count shared by the callers of pauseAll(), and closing takes it back; the world stops when the
 * count goes from 0 to 1 and runs again when it returns to 0. Retry and quit go through a confirm
 * dialog that finds its text by key. The options window is made on first use, kept for later and
 * given up in the destructor.
 */
#include "game/windows/GamePauseWindow.h"

#include "game/windows/GameOptionsWindow.h"

#include "game/app/Application.h"
#include "game/effects/Effect.h"
#include "game/items/BehaviorRegistry.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr const char* kRetryKey = "GamePauseWindow.retryConfirm";
constexpr const char* kQuitKey = "GamePauseWindow.quitConfirm";
constexpr float kButtonWidth = 120.0f;
constexpr float kButtonHeight = 40.0f;
constexpr float kButtonGap = 5.0f;

int32_t pauseCount = 0;
GamePauseWindow* currentPauseWindow = nullptr;

LabelButton* makeGreyButton(GamePauseWindow* window, const char* text, void (GamePauseWindow::*handler)(Event*))
{
    auto* button = new LabelButton();
    button->setPartColor(kPartBackground, 0x888888, kButtonWidth, kButtonHeight);
    button->setPartText(kPartLabel, text, defaultFont, 8, 0xAAAAAA);
    button->addEventListener(kButtonClick, FunctorWrapper(window, handler));
    window->addChild(button);
    return button;
}

}  // namespace

GamePauseWindow::GamePauseWindow()
{
    className = "GamePauseWindow";
    setSize(480.0f, 320.0f);
    modalType = kConfirmType;
    Window::sharedClassDispatcher().addIntProperty("paused", 0, false);
    if (topLayer) {
        // The texts are stored under the keys that confirmRetry() and confirmQuit() later ask for.
        topLayer->setAlertText(kRetryKey, "Are you sure you want to retry?");
        topLayer->setAlertText(kQuitKey, "Are you sure you want to quit?");
    }
    currentPauseWindow = this;
}

GamePauseWindow::~GamePauseWindow()
{
    // If the options window is in a layer, the layer takes it out and releases it; otherwise it is
    // released here directly.
    if (optionsWindow && optionsWindow->layer)
        optionsWindow->layer->removeAndReleaseWindow(optionsWindow);
    else if (optionsWindow)
        optionsWindow->release(1);
    if (currentPauseWindow == this) {
        // Only the pause this window took is given back: a subclass that
        // never paused must not resume a world another caller paused.
        if (open && holdsPause)
            GamePauseWindow::closed();
        currentPauseWindow = nullptr;
    }
}

void GamePauseWindow::build()
{
    if (built)
        return;
    built = true;
    const float w = 0.75f * screenMetrics.screenWidth;
    const float h = 0.75f * screenMetrics.screenHeight;
    setSize(w, h);
    setPartColor(kPartBackground, 0x222222, w, h);
    if (closeButton)
        closeButton->alpha = 0.0f;
    resumeButton = makeGreyButton(this, "Resume", &GamePauseWindow::onResume);
    optionsButton = makeGreyButton(this, "Options", &GamePauseWindow::openOptions);
    retryButton = makeGreyButton(this, "Retry", &GamePauseWindow::confirmRetry);
    quitButton = makeGreyButton(this, "Quit", &GamePauseWindow::confirmQuit);
    float y = height / 2.0f + 60.0f;
    // Stacks the buttons from 60 past the middle in steps of 45, which is 40 for the button and 5
    // for the gap: in a window 450 high they sit at 285, 240, 195 and 150.
    for (LabelButton* button : {resumeButton, optionsButton, retryButton, quitButton}) {
        button->setPosition((width - button->width) / 2.0f, y, button->z);
        y -= button->height + kButtonGap;
    }
}

void GamePauseWindow::opened()
{
    Window::opened();
    if (!built)
        build();
    pauseAll();
    // Tells the destructor that a pause is still owed, in case the window is destroyed while open.
    holdsPause = true;
}

void GamePauseWindow::closed()
{
    Window::closed();
    // Cleared along with the resume, so the destructor does not give the same pause back twice.
    holdsPause = false;
    resumeAll();
}

void GamePauseWindow::onResume(Event*)
{
    hide(true);
}

void GamePauseWindow::confirmRetry(Event*)
{
    if (topLayer)
        topLayer->showKeyedConfirm(kRetryKey, FunctorWrapper(this, &GamePauseWindow::retry), -1);
}

void GamePauseWindow::retry(Event*)
{
    if (Application* app = getApplication())
        app->setState(app->getState());
}

void GamePauseWindow::confirmQuit(Event*)
{
    if (topLayer)
        topLayer->showKeyedConfirm(kQuitKey, FunctorWrapper(this, &GamePauseWindow::quit), -1);
}

void GamePauseWindow::quit(Event*) {}

Window* GamePauseWindow::createOptionsWindow()
{
    return new GameOptionsWindow();
}

void GamePauseWindow::openOptions(Event*)
{
    if (topLayer == nullptr)
        return;
    if (optionsWindow == nullptr)
        optionsWindow = createOptionsWindow();
    // The window may have been taken out of its layer since the last time, so it is added again
    // when it has none.
    if (optionsWindow->layer == nullptr)
        topLayer->addWindow(optionsWindow);
    optionsWindow->show(true, -1);
}

void GamePauseWindow::pauseAll()
{
    if (pauseCount >= 0) {
        // Pauses nest: a second one raises the count to 2 and returns, since effects, behaviors
        // and delayed sounds are already paused.
        ++pauseCount;
        if (pauseCount > 1)
            return;
    } else {
        pauseCount = 1;
    }
    Window::sharedClassDispatcher().setIntProperty("paused", 1);
    pauseEffects(true, true);
    pauseAllBehaviors();
    pauseDelayedSounds();
}

void GamePauseWindow::resumeAll()
{
    // With two pauses taken, the first call leaves 1 and returns, and the second reaches 0 and
    // resumes. A call at 0 gives -1, so the count stays 0 but the steps below still run.
    const int32_t count = pauseCount - 1;
    if (count >= 0) {
        pauseCount = count;
        if (count > 0)
            return;
    }
    Window::sharedClassDispatcher().setIntProperty("paused", 0);
    resumeEffects(true, true);
    resumeAllBehaviors();
    resumeDelayedSounds();
}

int32_t GamePauseWindow::getPauseCount()
{
    return pauseCount;
}

GamePauseWindow* GamePauseWindow::getCurrent()
{
    return currentPauseWindow;
}
