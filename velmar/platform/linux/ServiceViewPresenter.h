#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The root view controller's part in showing the game service's own views
// (dashboard, leaderboard, achievements). The game-centre plug-in asks the
// current presenter to show a view; the presenter tells its finish target
// when the player closes it. The default presenter shows nothing and
// finishes every view at once; the game installs one that opens its windows.

enum class ServiceViewKind : int32_t {
    none = 0,
    dashboard = 1,
    leaderboard = 2,
    achievements = 3,
};

// What the views show, filled by the plug-in from the service's records.
struct ServiceViewPlayer {
    std::string playerId;
    std::string name;
    std::string displayName;
    bool isFriend = false;
};

struct ServiceViewScore {
    int32_t rank = 0;  // 1-based place on the board
    std::string playerId;
    std::string playerName;
    std::string category;
    std::string formattedValue;
    float value = 0.0f;
};

struct ServiceViewAchievement {
    std::string identifier;
    std::string title;
    std::string unachievedDescription;
    std::string achievedDescription;
    float percentComplete = 0.0f;
    bool completed = false;
    bool hidden = false;
};

struct ServiceDashboardContent {
    ServiceViewPlayer localPlayer;
    std::vector<ServiceViewPlayer> friends;
};

struct ServiceLeaderboardContent {
    std::string category;   // empty: the default board
    int32_t timeScope = 2;  // 0 today, 1 week, other all time
    std::vector<ServiceViewScore> entries;
};

struct ServiceAchievementsContent {
    std::vector<ServiceViewAchievement> achievements;
};

// Told when a presented view has been closed by the player.
class ServiceViewFinishTarget {
public:
    virtual ~ServiceViewFinishTarget() = default;
    virtual void serviceViewFinished(ServiceViewKind kind) = 0;
};

class ServiceViewPresenter {
public:
    virtual ~ServiceViewPresenter() = default;

    // Shows the view; `target` hears of its end through poll(). A view
    // already up is taken down first (without a finish call).
    void presentDashboard(const ServiceDashboardContent& content, ServiceViewFinishTarget* target);
    void presentLeaderboard(const ServiceLeaderboardContent& content, ServiceViewFinishTarget* target);
    void presentAchievements(const ServiceAchievementsContent& content, ServiceViewFinishTarget* target);

    // A presented view is up and not yet finished.
    bool isPresenting() const;
    ServiceViewKind presentedKind() const;

    // Takes the presented view down without a finish call (the plug-in
    // dismisses after it heard of the finish, or to make room).
    void dismiss(bool animated);

    // Called by the game's view (any thread) when the player closes it:
    // the view counts as down at once, its target hears of it on poll().
    void finish(ServiceViewKind kind);

    // Delivers the finish calls on the caller's thread: the plug-in calls it
    // on the main thread's tick. Returns the number delivered.
    int32_t poll();

    // Drops every pending finish addressed to `target` (it is going away).
    void forget(ServiceViewFinishTarget* target);

    // The content of the last present call of each kind.
    ServiceDashboardContent dashboardContent() const;
    ServiceLeaderboardContent leaderboardContent() const;
    ServiceAchievementsContent achievementsContent() const;

protected:
    // Opens the game's view for `kind` (its content is stored already). The
    // default shows nothing and finishes at once.
    virtual void open(ServiceViewKind kind);
    // Takes the game's view down; the default has none.
    virtual void close(ServiceViewKind kind, bool animated);

private:
    void present(ServiceViewKind kind, ServiceViewFinishTarget* target);

    struct PendingFinish {
        ServiceViewKind kind;
        ServiceViewFinishTarget* target;
    };
    mutable std::recursive_mutex lock;
    ServiceViewKind presented = ServiceViewKind::none;
    ServiceViewFinishTarget* presentedTarget = nullptr;
    std::vector<PendingFinish> pendingFinishes;
    ServiceDashboardContent dashboard;
    ServiceLeaderboardContent leaderboard;
    ServiceAchievementsContent achievementList;
};

// The game's hook: the presenter the plug-in uses (not owned); null puts the
// default back.
void setServiceViewPresenter(ServiceViewPresenter* presenter);
ServiceViewPresenter* getServiceViewPresenter();
