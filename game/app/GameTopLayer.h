#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/app/TopLayer.h"

class Box;
class ConfirmWindow;
class Fill;
class FocusCursor;
class FunctorWrapper;
class GameCurrencyAmount;
class Light;
class TextField;
class TutorialWindowKD;

// The game's top layer: the engine's with the game's look. It covers the
// screen with tumbling blocks while a screen is built and clears them away
// afterwards, shows confirmations with a price against the player's wallet,
// uses the game's alert and confirm windows and draws the focus cursor.
// The application makes one and keeps it for its whole life.
class TopLayerKD : public TopLayer {
public:
    static constexpr float kBlockSize = 64.0f;
    static constexpr int32_t kStartupScreen = 445;
    static constexpr int32_t kReloadScreen = 446;
    static constexpr int32_t kGameScreen = -99;
    static constexpr float kRetryDelay = 0.25f;
    static constexpr const char* kCostLayoutName = "costLayout";
    static constexpr const char* kLoadingText = "Loading...";
    static constexpr const char* kWaitingText = "Waiting for players...";

    TopLayerKD();
    ~TopLayerKD() override;

    // Removes both price layouts of the closed window and stops listening.
    virtual void onCostConfirmClosed(Event* event);
    virtual ConfirmWindow* showCostConfirm(const std::string& text, const GameCurrencyAmount& amount,
                                           const FunctorWrapper& callback);
    virtual void retryTransitionIn();

    // While a cover runs every input record stops here.
    int32_t handleTouch(InputEvent* input) override;
    // Reveal: the blocks fall away (waits while the world is still loading).
    int32_t transitionIn() override;
    // Cover: rows of blocks fill the screen.
    int32_t transitionOut() override;
    void dispatchTransitionFinished() override;
    void openWindow(Window* window, int32_t modalType, bool animate) override;
    AlertWindow* createAlert(const std::string& name, const std::string& text, bool confirm) override;
    LabelBox* createMessageLabel(const std::string& text, int32_t arg) override;

    bool isTransitioning() const { return transitioning; }
    int32_t getRows() const { return rows; }
    int32_t getColumns() const { return columns; }
    const std::vector<Box*>& getBlocks() const { return blocks; }
    Fill* getBackdropFill() const { return backdrop; }
    TextField* getLoadingField() const { return loadingText; }
    FocusCursor* getFocusCursor() const { return focusCursor; }
    Light* getBlockLight() const { return light; }
    // The run's help window, registered with this layer.
    TutorialWindowKD* getTutorialWindow() const { return tutorialWindow; }

private:
    // The screen the application is on or going to.
    static int32_t currentScreen();

    int32_t rows = 0;
    int32_t columns = 0;
    bool transitioning = false;
    std::vector<Box*> blocks;
    Fill* backdrop = nullptr;
    TextField* loadingText = nullptr;
    Light* light = nullptr;
    FocusCursor* focusCursor = nullptr;
    TutorialWindowKD* tutorialWindow = nullptr;
};
