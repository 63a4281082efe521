/*
 * Fades a full-screen window in, runs a load in two parts and fades out again when the load
 * reports its end. The opening fade leads to openFinished, which starts the hints, calls
 * beginLoading and queues loadInBackground. A loadingFinished call made from that background work
 * is queued again for the update thread, where it hides the window or shows the continue prompt.
 * Queued calls carry a ticket number instead of a pointer and look the window up in a registry
 * behind a mutex.
 */
#include "velmar/engine/ui/LoadingWindow.h"

#include <atomic>
#include <map>
#include <mutex>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/ui/ProgressBar.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/Data.h"
#include "velmar/services/Device.h"

namespace {

constexpr float kTransitionTime = 0.5f;
constexpr float kBarFadeTime = 0.5f;

// The window whose background load runs on this thread, if any.
thread_local const LoadingWindow* loadingThreadOwner = nullptr;

// Live windows by ticket: the background thread and the update thread look
// them up here when their queued work comes due. Never destroyed, so a
// window that outlives static destruction can still leave it.
struct LiveWindows {
    std::mutex mutex;
    std::map<int32_t, LoadingWindow*> byTicket;
};

LiveWindows& liveWindows()
{
    static auto* registry = new LiveWindows();
    return *registry;
}

// Incremented before use, so the first ticket is 1; atomic, so windows built on different threads
// still get different numbers.
std::atomic<int32_t> lastTicket{0};

// Returns null for a null ticket and for a window whose destructor has already taken it out of the
// registry, so callers must test the result.
LoadingWindow* findLiveWindow(const Data* ticket)
{
    if (ticket == nullptr)
        return nullptr;
    LiveWindows& live = liveWindows();
    std::lock_guard<std::mutex> guard(live.mutex);
    const auto found = live.byTicket.find(ticket->intValue);
    return found == live.byTicket.end() ? nullptr : found->second;
}

Data* ticketFor(int32_t ticket)
{
    auto* data = new Data();
    data->intValue = ticket;
    return data;
}

void runBackgroundLoad(Data* ticket)
{
    LoadingWindow* window = findLiveWindow(ticket);
    if (window == nullptr)
        return;
    loadingThreadOwner = window;
    window->loadInBackground();
    // Cleared so that later work on this same thread is not taken for this window's load.
    loadingThreadOwner = nullptr;
}

// The second entry into loadingFinished: the owner mark is not set on this thread, so that call
// goes on to the real work instead of queueing again.
void finishOnUpdateThread(Data* ticket)
{
    if (LoadingWindow* window = findLiveWindow(ticket))
        window->loadingFinished();
}

}  // namespace

std::vector<std::string> LoadingWindow::hints;
int32_t LoadingWindow::hintIndex = -1;

LoadingWindow::LoadingWindow() : loadTicket(++lastTicket)
{
    {
        // The inner scope releases the lock before the child nodes are built; only the map needs
        // it.
        LiveWindows& live = liveWindows();
        std::lock_guard<std::mutex> guard(live.mutex);
        live.byTicket[loadTicket] = this;
    }
    className = "LoadingWindow";
    const float screenW = screenMetrics.screenWidth;
    const float screenH = screenMetrics.screenHeight;
    width = screenW;
    height = screenH;
    appendDimensionsInvalidated(this);

    hintText = new TextField(secondaryFont, 6, 8, 9);
    hintText->setColor(0xFFFFFF, -1.0f);
    hintText->wordWrap = true;
    hintText->width = screenW - 40.0f;
    // The width and some text must be set before getTextHeight, which places the hint so that it
    // ends 20 above the bottom: on a screen 600 high, a text 30 high goes to y = 550.
    hintText->setText(" ");
    hintText->setPosition(20.0f, screenH - 20.0f - hintText->getTextHeight(), hintText->z);
    addChild(hintText);

    statusText = new TextField(defaultFont, 6, 8, 9);
    statusText->setColor(0xFFFFFF, -1.0f);
    statusText->wordWrap = true;
    statusText->hAlignCode = TextField::kAlignRight;
    statusText->width = screenW - 40.0f;
    statusText->setPosition(20.0f, 24.0f, statusText->z);
    statusText->setText("Loading...");
    addChild(statusText);

    progressBar = new ProgressBar(0xFFFFFF, screenW - 40.0f, 2.0f, 0.0f, 100.0f, 0.0f);
    progressBar->showLabel = false;
    // Forced because the value is already 0: an unforced call would return early and the label
    // switched off above would keep its text.
    progressBar->setValue(true, 0.0f);
    progressBar->setPosition(20.0f, 10.0f, progressBar->z);
    addChild(progressBar);
}

LoadingWindow::~LoadingWindow()
{
    LiveWindows& live = liveWindows();
    std::lock_guard<std::mutex> guard(live.mutex);
    live.byTicket.erase(loadTicket);
}

void LoadingWindow::beginLoading() {}

void LoadingWindow::loadInBackground() {}

bool LoadingWindow::onLoadingThread() const
{
    return loadingThreadOwner == this;
}

void LoadingWindow::loadingFinished()
{
    // The window's nodes and tweens belong to the update thread.
    if (onLoadingThread()) {
        // The background call returns at once; loadingDone and the nodes change only when the
        // update thread reaches this entry.
        queueFunctor(kUpdateThreadQueue, FunctorWrapper(&finishOnUpdateThread), ticketFor(loadTicket));
        return;
    }
    loadingDone = true;
    if (!waitForInput) {
        hide(true);
        return;
    }
    if (currentGamePad != nullptr && currentGamePad->isConnected(0))
        statusText->setText("Press any button to continue...");
    else if (deviceClass == 2)
        statusText->setText("Click to continue...");
    else
        statusText->setText("Tap to continue...");
    if (progressBar != nullptr)
        tweenAlpha(progressBar, 0, &progressBar->alpha, true, kBarFadeTime, 0.0f, 0.0f);
}

void LoadingWindow::resetProgress()
{
    if (progressBar != nullptr)
        progressBar->setValue(false, 0.0f);
}

// Shows the next hint and schedules the one after it. The index is static, so a later window
// carries on where this one stopped. With three hints, index 2 moves to 3, which wraps to 0.
void LoadingWindow::showNextHint()
{
    if (hints.empty())
        return;
    const auto count = static_cast<int32_t>(hints.size());
    int32_t index = hintIndex < 0 ? randomInt(0, count - 1) : hintIndex + 1;
    if (index >= count)
        index = 0;
    hintIndex = index;
    hintText->setText(hints[static_cast<size_t>(index)]);
    hintText->alpha = 0.0f;
    appendCumulativeInvalidated(hintText);
    tweenAlpha(hintText, 0, &hintText->alpha, true, hintFadeTime, 1.0f, 0.0f);
    if (hintDisplayTime > 0.0f) {
        // The fade-out is delayed by the fade-in plus the display time. With the defaults it
        // starts after 3.5 seconds and ends after 4, and its end calls showNextHint again, which
        // keeps the cycle going.
        Animation* fade =
            tweenAlpha(hintText, 0, &hintText->alpha, false, hintFadeTime, 0.0f, hintDisplayTime + hintFadeTime);
        if (fade != nullptr)
            fade->addEventListener(Animation::kFinished, FunctorWrapper(this, &LoadingWindow::onHintShown));
    }
}

void LoadingWindow::onHintShown(Event*)
{
    showNextHint();
}

void LoadingWindow::openFinished()
{
    Window::openFinished();
    if (showHints && !hints.empty())
        showNextHint();
    // Runs to its end before the background load is queued, so whatever a subclass prepares here
    // is ready for loadInBackground.
    beginLoading();
    queueFunctor(kBackgroundQueue, FunctorWrapper(&runBackgroundLoad), ticketFor(loadTicket));
}

void LoadingWindow::closeFinished()
{
    Window::closeFinished();
    // Ends the hint cycle, whose next fade waits in its delay.
    stopAnimationsOf(hintText, true);
}

// Loading starts from openFinished, so that must be reached both ways: from the listener when the
// fade ends, or directly when no tween was made.
void LoadingWindow::playOpenAnimation()
{
    alpha = 0.0f;
    appendCumulativeInvalidated(this);
    setScale(1.0f, 1.0f, 1.0f);
    setPosition(0.0f, 0.0f, z);
    Animation* fade = tweenAlpha(this, 2, &alpha, true, kTransitionTime, 1.0f, 0.0f);
    if (fade != nullptr)
        fade->addEventListener(Animation::kFinished, FunctorWrapper(this, &LoadingWindow::onOpenFaded));
    else
        openFinished();
}

void LoadingWindow::playCloseAnimation()
{
    Animation* fade = tweenAlpha(this, 2, &alpha, true, kTransitionTime, 0.0f, 0.0f);
    if (fade != nullptr) {
        fade->addEventListener(Animation::kFinished, FunctorWrapper(this, &LoadingWindow::onCloseFaded));
        return;
    }
    // Without a tween the end state is set by hand, and closeFinished still runs.
    alpha = 0.0f;
    appendCumulativeInvalidated(this);
    closeFinished();
}

void LoadingWindow::onOpenFaded(Event*)
{
    openFinished();
}

void LoadingWindow::onCloseFaded(Event*)
{
    closeFinished();
}

int32_t LoadingWindow::handleTouch(InputEvent* input)
{
    // A press closes the window only once loadingDone is set; before that it goes to the base
    // window, so a tap cannot cut a load short.
    if (input != nullptr && loadingDone && isOpen() &&
        (input->phase == InputEvent::kButtonDown || input->phase == InputEvent::kTapRelease)) {
        hide(true);
        return 0;
    }
    return Window::handleTouch(input);
}
