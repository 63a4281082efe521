/*
 * Keeps track of the one service view that may be up and carries its end back to whoever asked for
 * it. A present call stores the content, takes down any earlier view and opens the new one through
 * the virtual open(). finish() may come from any thread and only queues the news; poll() later
 * delivers it on its caller's thread. One recursive mutex guards the state, held even while open()
 * and close() run, so overrides may call back into the presenter on the same thread.
 */
#include "velmar/platform/linux/ServiceViewPresenter.h"

#include <algorithm>
#include <atomic>

void ServiceViewPresenter::presentDashboard(const ServiceDashboardContent& content, ServiceViewFinishTarget* target) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Stored before present() so that an open() override can already read it through
    // dashboardContent().
    dashboard = content;
    present(ServiceViewKind::dashboard, target);
}

void ServiceViewPresenter::presentLeaderboard(const ServiceLeaderboardContent& content, ServiceViewFinishTarget* target) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    leaderboard = content;
    present(ServiceViewKind::leaderboard, target);
}

void ServiceViewPresenter::presentAchievements(const ServiceAchievementsContent& content, ServiceViewFinishTarget* target) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    achievementList = content;
    present(ServiceViewKind::achievements, target);
}

// Expects the caller to hold the lock. The replaced view is closed without animation and its
// target is dropped unheard.
void ServiceViewPresenter::present(ServiceViewKind kind, ServiceViewFinishTarget* target) {
    if (presented != ServiceViewKind::none) close(presented, false);
    // Kind and target must be set before open(): the default open() calls finish() at once, and
    // finish() ignores a kind that is not the presented one.
    presented = kind;
    presentedTarget = target;
    open(kind);
}

bool ServiceViewPresenter::isPresenting() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return presented != ServiceViewKind::none;
}

ServiceViewKind ServiceViewPresenter::presentedKind() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return presented;
}

void ServiceViewPresenter::dismiss(bool animated) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (presented == ServiceViewKind::none) return;
    ServiceViewKind kind = presented;
    // Cleared before close(), so a finish() made from within close() finds nothing presented and
    // queues nothing.
    presented = ServiceViewKind::none;
    presentedTarget = nullptr;
    close(kind, animated);
}

void ServiceViewPresenter::finish(ServiceViewKind kind) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A stale close (a view replaced meanwhile) finishes nothing.
    if (kind == ServiceViewKind::none || kind != presented) return;
    // The target is saved with the entry because presentedTarget is cleared next and may belong to
    // another view by the time of poll().
    pendingFinishes.push_back({kind, presentedTarget});
    presented = ServiceViewKind::none;
    presentedTarget = nullptr;
}

int32_t ServiceViewPresenter::poll() {
    std::vector<PendingFinish> due;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // Taking the whole queue lets the targets be called without the lock. A target that
        // presents again from its callback adds to the now empty queue, and that finish waits for
        // the next poll() instead of prolonging this one.
        due.swap(pendingFinishes);
    }
    int32_t delivered = 0;
    for (const PendingFinish& f : due) {
        // A view presented without a target, or whose target was forgotten, ends silently and is
        // not counted.
        if (f.target == nullptr) continue;
        f.target->serviceViewFinished(f.kind);
        ++delivered;
    }
    return delivered;
}

void ServiceViewPresenter::forget(ServiceViewFinishTarget* target) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    pendingFinishes.erase(std::remove_if(pendingFinishes.begin(), pendingFinishes.end(),
                                         [target](const PendingFinish& f) { return f.target == target; }),
                          pendingFinishes.end());
    // The view itself stays up; when it finishes, its entry carries a null target, which poll()
    // skips.
    if (presentedTarget == target) presentedTarget = nullptr;
}

// Returned by value, so the caller's copy stays whole when another thread presents new content.
ServiceDashboardContent ServiceViewPresenter::dashboardContent() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return dashboard;
}

ServiceLeaderboardContent ServiceViewPresenter::leaderboardContent() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return leaderboard;
}

ServiceAchievementsContent ServiceViewPresenter::achievementsContent() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return achievementList;
}

// Runs inside present() with the lock already held, which finish() takes again; this is why the
// mutex is recursive. The target hears of the end at the next poll().
void ServiceViewPresenter::open(ServiceViewKind kind) { finish(kind); }

void ServiceViewPresenter::close(ServiceViewKind, bool) {}

namespace {
std::atomic<ServiceViewPresenter*> installedPresenter{nullptr};
}

void setServiceViewPresenter(ServiceViewPresenter* presenter) { installedPresenter.store(presenter); }

// The default presenter is built on the first call that finds none installed and then lives until
// the program ends.
ServiceViewPresenter* getServiceViewPresenter() {
    ServiceViewPresenter* presenter = installedPresenter.load();
    if (presenter != nullptr) return presenter;
    static ServiceViewPresenter defaultPresenter;
    return &defaultPresenter;
}
