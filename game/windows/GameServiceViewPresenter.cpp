/*
 * Turns open and close requests into a ServiceViewWindow on the update thread. A request is stored
 * under the presenter's own lock and a functor is queued; when that runs, the living presenters
 * take their stored requests in order and act on them. The window keeps a pointer back to its
 * presenter and reports its closing or destruction, which ends the view through finish.
 */
#include "game/windows/GameServiceViewPresenter.h"

#include <algorithm>

#include "game/windows/ServiceViewWindow.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/scene/Layer2D.h"

namespace {

// The presenters alive: a queued call may outlive the one that queued it.
std::mutex& livePresenterLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<GameServiceViewPresenter*>& livePresenters()
{
    static std::vector<GameServiceViewPresenter*> presenters;
    return presenters;
}

void applyLivePresenterRequests()
{
    std::vector<GameServiceViewPresenter*> presenters;
    {
        std::lock_guard<std::mutex> guard(livePresenterLock());
        // Copied so that the list's lock is not held while windows are built and shown.
        presenters = livePresenters();
    }
    // Presenters live and die on the update thread, which runs this.
    for (GameServiceViewPresenter* presenter : presenters)
        presenter->applyRequests();
}

}  // namespace

GameServiceViewPresenter::GameServiceViewPresenter(Layer2D* targetLayer) : layer(targetLayer)
{
    std::lock_guard<std::mutex> guard(livePresenterLock());
    livePresenters().push_back(this);
}

// Unregistering keeps a call still in the queue from reaching this object. The window may outlive
// it, so its back pointer is cleared too.
GameServiceViewPresenter::~GameServiceViewPresenter()
{
    {
        std::lock_guard<std::mutex> guard(livePresenterLock());
        std::vector<GameServiceViewPresenter*>& presenters = livePresenters();
        presenters.erase(std::remove(presenters.begin(), presenters.end(), this), presenters.end());
    }
    if (window != nullptr)
        window->owner = nullptr;
}

// Looked up at each use, so a presenter made without a layer follows the current topLayer.
Layer2D* GameServiceViewPresenter::targetLayer() const
{
    return layer != nullptr ? layer : topLayer;
}

void GameServiceViewPresenter::open(ServiceViewKind kind)
{
    queueRequest({true, kind, true});
}

void GameServiceViewPresenter::close(ServiceViewKind kind, bool animated)
{
    queueRequest({false, kind, animated});
}

void GameServiceViewPresenter::queueRequest(const Request& request)
{
    {
        std::lock_guard<std::mutex> guard(requestLock);
        requests.push_back(request);
    }
    queueFunctor(kUpdateThreadQueue, FunctorWrapper(&applyLivePresenterRequests));
}

void GameServiceViewPresenter::applyRequests()
{
    std::vector<Request> due;
    {
        std::lock_guard<std::mutex> guard(requestLock);
        // The first queued call takes all the requests stored so far; the calls queued for the
        // others then find nothing to do.
        due.swap(requests);
    }
    for (const Request& request : due) {
        if (window != nullptr) {
            // A new view replaces the old one, and a close takes it down; neither finishes it.
            ServiceViewWindow* old = window;
            // An open replaces whatever is up, but a close must match its kind: closing the
            // leaderboard leaves a dashboard standing.
            if (request.open || old->getKind() == request.kind) {
                // Both links are cut before hide, so a report from the old window fails the test
                // in windowClosed and finish is not called.
                window = nullptr;
                old->owner = nullptr;
                old->closedByPresenter = true;
                // Opens are queued with animated set, so they are excluded here: a replaced window
                // goes at once.
                const bool animated = request.animated && !request.open;
                old->hide(animated);
                // Only a close animation's end takes the window off the layer.
                if (!animated && targetLayer() != nullptr)
                    targetLayer()->removeAndReleaseWindow(old);
            }
        }
        if (!request.open)
            continue;
        Layer2D* target = targetLayer();
        if (target == nullptr) {
            // Nowhere to show it: the view ends at once.
            finish(request.kind);
            continue;
        }
        auto* view = new ServiceViewWindow(request.kind);
        switch (request.kind) {
        case ServiceViewKind::dashboard:
            view->fillDashboard(dashboardContent());
            break;
        case ServiceViewKind::leaderboard:
            view->fillLeaderboard(leaderboardContent());
            break;
        case ServiceViewKind::achievements:
            view->fillAchievements(achievementsContent());
            break;
        case ServiceViewKind::none:
            break;
        }
        view->owner = this;
        window = view;
        target->addWindow(view);
        view->show(true, -1);
    }
}

// The pointer is cleared before finish, so the later destruction of the same window does not
// finish the view a second time.
void GameServiceViewPresenter::windowClosed(ServiceViewWindow* closing)
{
    if (closing != window)
        return;
    window = nullptr;
    closing->owner = nullptr;
    finish(closing->getKind());
}

// Covers a window deleted without having reported its closing, so that its view is still finished.
void GameServiceViewPresenter::windowDestroyed(ServiceViewWindow* dying)
{
    if (dying != window)
        return;
    window = nullptr;
    finish(dying->getKind());
}

namespace {

GameServiceViewPresenter* gamePresenter = nullptr;

}  // namespace

void installGameServiceViews()
{
    if (gamePresenter == nullptr)
        gamePresenter = new GameServiceViewPresenter();
    setServiceViewPresenter(gamePresenter);
}

void removeGameServiceViews()
{
    if (gamePresenter == nullptr)
        return;
    // Another presenter installed since then is left in place; ours is taken out before the delete
    // so that no pointer to it remains.
    if (getServiceViewPresenter() == gamePresenter)
        setServiceViewPresenter(nullptr);
    delete gamePresenter;
    gamePresenter = nullptr;
}
