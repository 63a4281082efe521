#pragma once

#include <cstdint>
#include <functional>

#include "velmar/engine/ui/LoadingWindow.h"

class Layer2D;

// The generic opening: a screen-sized loading window that loads the content
// on its own background thread and then puts the main menu up. Everything
// that touches the scene (the progress bar, the menu layer) is handed to the
// update thread; only the loading itself runs in the background.
class GameOpeningLoadingWindow : public LoadingWindow {
public:
    struct Steps {
        // The content hooks -96 then -97.
        std::function<void()> runContentHooks;
        std::function<void()> loadContent;
        // Made and installed on the update thread.
        std::function<Layer2D*()> makeMainMenu;
    };

    explicit GameOpeningLoadingWindow(Steps steps);
    ~GameOpeningLoadingWindow() override;

    void loadInBackground() override;

    // Update thread.
    virtual void setProgress(float value);
    float getProgress() const;
    virtual void installMainMenu();

private:
    // Update-thread work, found again by ticket so that work coming due
    // after the window is gone finds nothing.
    void postToUpdateThread(int32_t step, float progress);

    Steps steps;
    int32_t ticket = 0;
};
