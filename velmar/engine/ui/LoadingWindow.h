#pragma once

#include <string>
#include <vector>

#include "velmar/engine/ui/Window.h"

class ProgressBar;
class TextField;

// The full-screen window shown while a screen loads: a status line, a thin
// progress bar and rotating hints. Once open it calls beginLoading on the
// update thread and loadInBackground on a background thread of its own;
// a subclass loads there and calls loadingFinished, which does its work on
// the update thread whichever thread calls it. Then it closes, or with
// waitForInput shows a continue prompt until a tap, click or pad button.
class LoadingWindow : public Window {
public:
    LoadingWindow();
    ~LoadingWindow() override;

    // Filled by the application; the first hint shown is a random one.
    static std::vector<std::string> hints;
    static int32_t hintIndex;

    virtual void beginLoading();
    virtual void loadInBackground();
    virtual void loadingFinished();
    virtual void resetProgress();
    virtual void showNextHint();

    int32_t handleTouch(InputEvent* input) override;
    void openFinished() override;
    void closeFinished() override;
    void playOpenAnimation() override;
    void playCloseAnimation() override;

    TextField* getHintText() const { return hintText; }
    TextField* getStatusText() const { return statusText; }
    ProgressBar* getProgressBar() const { return progressBar; }

    float hintDisplayTime = 3.0f;  // 0 or less keeps the first hint
    float hintFadeTime = 0.5f;
    bool loadingDone = false;
    bool waitForInput = false;
    bool showHints = true;

protected:
    // Whether the calling thread is this window's background load.
    bool onLoadingThread() const;

    TextField* hintText = nullptr;
    TextField* statusText = nullptr;
    ProgressBar* progressBar = nullptr;

private:
    // Queued work names the window by this number, so work that comes due
    // after the window is gone finds nothing instead of a dangling pointer.
    int32_t loadTicket = 0;

    void onHintShown(Event* event);
    void onOpenFaded(Event* event);
    void onCloseFaded(Event* event);
};
