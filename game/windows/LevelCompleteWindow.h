#pragma once

#include <cstdint>
#include <string>

#include "game/windows/GameEndGameWindow.h"

class Button;
class GameCurrencyAmount;
class LabelButton;

// The summary after each completed level: enemies killed, blocks lost, the
// currencies mined and the bonuses, with SAVE, CONTINUE and LEADERS.
class LevelCompleteWindow : public GameEndGameWindow {
public:
    LevelCompleteWindow();
    ~LevelCompleteWindow() override;

    void build() override;
    void opened() override;
    // CONTINUE only closes it: the game goes on.
    void closed() override;
    void playOpenAnimation() override;

    virtual void save(Event* event = nullptr);
    virtual void onGameSaved(Event* event = nullptr);
    virtual void onSaveWindowClosed(Event* event = nullptr);

    LabelButton* getSaveButton() const { return saveButton; }
    LabelButton* getContinueButton() const { return continueButton; }

protected:
    // One row per registered currency of the amounts ("Mined", "Bonus").
    void addAmountRows(const GameCurrencyAmount& amounts, const std::string& kind, float iconX, float iconY,
                       bool positiveOnly);

    LabelButton* saveButton = nullptr;
    LabelButton* continueButton = nullptr;
    Window* listenedSaveWindow = nullptr;
};
