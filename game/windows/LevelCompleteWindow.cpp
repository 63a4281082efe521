/*
 * Shows the result of a finished level with its kills, losses and loot, and offers to save or
 * continue. build makes the buttons once, while opened fills the rows anew from the session's
 * counters each time. Saving opens the save window of currentControls and listens to it until it
 * closes.
 */
#include "game/windows/LevelCompleteWindow.h"

#include "game/app/Controls.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"

namespace {

// Dispatched by the save window when the game was saved.
constexpr int32_t kGameSavedEvent = 890;

}  // namespace

LevelCompleteWindow::LevelCompleteWindow() : GameEndGameWindow(-1)
{
    className = "LevelCompleteWindow";
    modalType = kConfirmType;
    useGameLook();
}

LevelCompleteWindow::~LevelCompleteWindow() = default;

void LevelCompleteWindow::build()
{
    if (built)
        return;
    GameEndGameWindow::build();
    addButtonPanel();
    removeTapArea();
    saveButton = addPanelButton("SAVE");
    saveButton->addEventListener(kButtonClick, FunctorWrapper(this, &LevelCompleteWindow::save));
    continueButton = addPanelButton("CONTINUE");
    // Continuing is the same as closing the window, so it goes straight to the Window handler.
    continueButton->addEventListener(kButtonClick, FunctorWrapper(this, &Window::onCloseButton));
    addLeaderboardButton();
    arrangeButtonPanel();
}

void LevelCompleteWindow::addAmountRows(const GameCurrencyAmount& amounts, const std::string& kind, float iconX,
                                        float iconY, bool positiveOnly)
{
    // A name without a known currency is skipped. With positiveOnly an amount of 0 gives no row;
    // without it the row is shown with 0.
    for (const auto& [name, amount] : amounts.getEntries()) {
        const GameCurrency* currency = getCurrency(name);
        if (currency == nullptr || (positiveOnly && amount <= 0))
            continue;
        // The row is completed through the reference before the next addStat, which may move the
        // rows.
        EndGameStatRow& row = addStat(kind + " " + currency->displayName + ":", "", 0, static_cast<float>(amount), 0.0f);
        row.prefix = currency->symbol;
        row.iconTexture = currency->iconFrame;
        row.iconOffsetX = iconX;
        row.iconOffsetY = iconY;
        row.iconPlacement = 2;
    }
}

void LevelCompleteWindow::opened()
{
    GameEndGameWindow::opened();
    refreshLeaderboardButton();

    // Without this a second opening would add its rows below those of the first.
    clearStats();
    addStat("Enemies Killed:", "", 0, static_cast<float>(levelKills), 0.0f);
    addStat("Blocks Lost:", "", 0, static_cast<float>(levelBlocksLost), 0.0f);
    addAmountRows(getWaveLoot(), "Mined", 2.0f, -4.0f, true);
    addAmountRows(getWaveBonus(), "Bonus", 1.0f, -6.0f, false);
    layoutStats();

    titleField->setPosition(width * 0.5f, height - 30.0f, titleField->z);
    // Placed after layoutStats because the column's height depends on its rows: in a window 512
    // high a column of 200 stands at 252, its top 60 below the window's.
    column->setPosition(statsX, height - column->height - 60.0f, column->z);
    arrangeButtonPanel();
    // The level counter has already moved on to the next level.
    titleField->setText("Level " + std::to_string(currentLevel - 1) + " Complete!");
}

// Empty, so the closing work of the base classes is not run for this window.
void LevelCompleteWindow::closed() {}

void LevelCompleteWindow::playOpenAnimation()
{
    // Calls Window directly and so passes over any opening animation of GameEndGameWindow.
    Window::playOpenAnimation();
}

void LevelCompleteWindow::save(Event*)
{
    // The HUD asks canSaveGame (with its messages) before it opens the window.
    if (currentControls == nullptr)
        return;
    currentControls->openSaveWindow();
    Window* window = currentControls->saveWindow;
    // The save window may be missing or may not have opened; listeners are added just when it is
    // up.
    if (window == nullptr || !window->isOpen())
        return;
    // Remembered so that the listeners come off the same window they were put on.
    listenedSaveWindow = window;
    window->addEventListener(kGameSavedEvent, FunctorWrapper(this, &LevelCompleteWindow::onGameSaved));
    window->addEventListener(kClosedEvent, FunctorWrapper(this, &LevelCompleteWindow::onSaveWindowClosed));
}

void LevelCompleteWindow::onGameSaved(Event*) {}

// Takes both listeners off again, so the next save does not add a second pair to a window that is
// used again.
void LevelCompleteWindow::onSaveWindowClosed(Event*)
{
    if (listenedSaveWindow == nullptr)
        return;
    listenedSaveWindow->removeEventListener(kGameSavedEvent, FunctorWrapper(this, &LevelCompleteWindow::onGameSaved));
    listenedSaveWindow->removeEventListener(kClosedEvent,
                                            FunctorWrapper(this, &LevelCompleteWindow::onSaveWindowClosed));
    listenedSaveWindow = nullptr;
}
