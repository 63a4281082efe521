/*
 * Loads the game's content on a background thread while a progress bar shows, then installs the
 * main menu and closes the window. loadInBackground() posts numbered steps to the update thread's
 * queue, and runOnUpdateThread() turns each back into a call on the window. The two sides share a
 * mutex-guarded map from ticket to live window, filled by the constructor and emptied by the
 * destructor, so a step holds a number and not a pointer that could dangle.
 */
#include "game/app/GameOpeningLoadingWindow.h"

#include <atomic>
#include <map>
#include <mutex>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/ui/ProgressBar.h"
#include "velmar/io/Data.h"
#include "velmar/services/ICloud.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/IStore.h"

namespace {

constexpr int32_t kStepProgress = 0;
constexpr int32_t kStepMainMenu = 1;
constexpr int32_t kStepFinished = 2;

struct LiveOpenings {
    std::mutex mutex;
    std::map<int32_t, GameOpeningLoadingWindow*> byTicket;
};

LiveOpenings& liveOpenings()
{
    // Allocated once and not freed, so the mutex still exists if a window is destroyed while
    // static objects are being torn down.
    static auto* registry = new LiveOpenings();
    return *registry;
}

std::atomic<int32_t> lastTicket{0};

// Update thread: the data carries the ticket, the step and the progress.
void runOnUpdateThread(Data* data)
{
    if (data == nullptr)
        return;
    GameOpeningLoadingWindow* window = nullptr;
    {
        // The lock is dropped before the window is called: its destructor takes the same mutex,
        // which is not recursive, so a step that ended in the window's deletion would deadlock
        // here.
        LiveOpenings& live = liveOpenings();
        std::lock_guard<std::mutex> guard(live.mutex);
        const auto found = live.byTicket.find(data->intValue);
        if (found != live.byTicket.end())
            window = found->second;
    }
    if (window == nullptr)
        return;
    const auto step = static_cast<int32_t>(data->doubleValue);
    if (step == kStepMainMenu)
        window->installMainMenu();
    else if (step == kStepFinished)
        window->loadingFinished();
    else
        window->setProgress(data->floatValue);
}

}  // namespace

// ++lastTicket hands out 1 to the first window and a new number to each later one, so a late step
// can't reach a newer window.
GameOpeningLoadingWindow::GameOpeningLoadingWindow(Steps loadingSteps) : steps(std::move(loadingSteps)), ticket(++lastTicket)
{
    className = "GameOpeningLoadingWindow";
    width = screenMetrics.screenWidth;
    height = screenMetrics.screenHeight;
    appendDimensionsInvalidated(this);
    waitForInput = false;
    LiveOpenings& live = liveOpenings();
    std::lock_guard<std::mutex> guard(live.mutex);
    live.byTicket[ticket] = this;
}

GameOpeningLoadingWindow::~GameOpeningLoadingWindow()
{
    LiveOpenings& live = liveOpenings();
    std::lock_guard<std::mutex> guard(live.mutex);
    live.byTicket.erase(ticket);
}

void GameOpeningLoadingWindow::postToUpdateThread(int32_t step, float progress)
{
    auto* data = new Data();
    data->intValue = ticket;
    data->doubleValue = step;
    data->floatValue = progress;
    queueFunctor(kUpdateThreadQueue, FunctorWrapper(&runOnUpdateThread), data);
}

void GameOpeningLoadingWindow::loadInBackground()
{
    currentStore->requestProductInfo();
    currentGameNetwork->login();
    postToUpdateThread(kStepProgress, 40.0f);
    if (steps.runContentHooks)
        steps.runContentHooks();
    if (steps.loadContent)
        steps.loadContent();
    postToUpdateThread(kStepProgress, 60.0f);
    // The layers belong to the update thread: the menu is made and put up there.
    postToUpdateThread(kStepMainMenu, 0.0f);
    postToUpdateThread(kStepProgress, 80.0f);
    if (currentCloud != nullptr)
        currentCloud->initialize();
    postToUpdateThread(kStepProgress, 100.0f);
    // Queued after the steps above, so the window closes once they have run.
    postToUpdateThread(kStepFinished, 0.0f);
}

void GameOpeningLoadingWindow::setProgress(float value)
{
    if (progressBar != nullptr)
        progressBar->setValue(false, value);
}

float GameOpeningLoadingWindow::getProgress() const
{
    return progressBar != nullptr ? progressBar->getValue() : 0.0f;
}

void GameOpeningLoadingWindow::installMainMenu()
{
    // Calling an empty std::function throws, so a missing maker leaves the layers as they are.
    if (velmarApplication == nullptr || !steps.makeMainMenu)
        return;
    velmarApplication->setLayer2D(steps.makeMainMenu());
    velmarApplication->setLayer3D(nullptr);
}
