#pragma once

#include <cstdint>

#include "velmar/engine/ui/Window.h"

class LabelButton;
class Window;

// The generic pause window: Resume, Options, Retry and Quit, with
// confirmations for retry and quit, pausing the whole game world while it is
// open. The world's pause is nesting-counted so that the tutorial window can
// pause it too: it resumes only with the last resume.
class GamePauseWindow : public Window {
public:
    GamePauseWindow();
    ~GamePauseWindow() override;

    void opened() override;
    void closed() override;

    virtual void build();
    virtual void onResume(Event* event = nullptr);
    virtual void confirmRetry(Event* event = nullptr);
    virtual void retry(Event* event = nullptr);
    virtual void confirmQuit(Event* event = nullptr);
    virtual void quit(Event* event = nullptr);
    virtual void openOptions(Event* event = nullptr);
    // The generic options window; the game's pause window makes its own.
    virtual Window* createOptionsWindow();

    static void pauseAll();
    static void resumeAll();
    static int32_t getPauseCount();
    // The last one constructed while it lives.
    static GamePauseWindow* getCurrent();

    bool built = false;
    LabelButton* resumeButton = nullptr;
    LabelButton* optionsButton = nullptr;
    LabelButton* retryButton = nullptr;
    LabelButton* quitButton = nullptr;
    // Made on first use by createOptionsWindow and kept.
    Window* optionsWindow = nullptr;

private:
    // Set between this class's own opened and closed.
    bool holdsPause = false;
};
