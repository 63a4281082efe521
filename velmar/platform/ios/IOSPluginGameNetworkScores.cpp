/*
 * Passes score, leaderboard and achievement requests to the game service and turns the answers
 * into the plug-in's own records. A request takes the lock, is dropped unless serviceReady()
 * holds, and gives the service a completion. The completion checks that the plug-in still exists,
 * then takes the lock and stores the result. Methods that hold the lock call others that take it
 * again, so it has to be re-entrant. Views take another path: the request just sets a flag, and
 * presentPendingView() later builds the content and puts up one view per call.
 */
#include "velmar/platform/ios/IOSPluginGameNetwork.h"

#include "velmar/services/Device.h"

namespace {

// Anything but 0 and 1, negative numbers included, means all time.
LocalLeaderboardTimeScope timeScopeOf(int32_t scope)
{
    if (scope == 0) return LocalLeaderboardTimeScope::today;
    if (scope == 1) return LocalLeaderboardTimeScope::week;
    return LocalLeaderboardTimeScope::allTime;
}

}  // namespace

// Requests made while signed out are dropped, not kept for later.
bool IOSPluginGameNetwork::serviceReady() { return isSupported() && loggedIn && gameService() != nullptr; }

void IOSPluginGameNetwork::reportScoreDefault(int32_t value, const std::string& board) { reportScore(value, board); }

void IOSPluginGameNetwork::reportScore(int32_t value, const std::string& board)
{
    ThreadLockHolder guard(lock);
    if (!serviceReady() || board.empty()) return;
    // The empty completion ignores errors, so a score that fails to arrive is neither retried nor
    // reported here.
    gameService()->reportScore(board, value, [](const LocalGameError*) {});
}

void IOSPluginGameNetwork::showLeaderboard(const std::string& board, int32_t timeScope)
{
    ThreadLockHolder guard(lock);
    if (!serviceReady() || deviceCode == 10) return;
    // Kept in fields because the view goes up later, in presentPendingView(). A second request
    // before then overwrites the first, so the last board asked for is the one shown.
    leaderboardCategory = board;
    leaderboardTimeScope = timeScope;
    leaderboardRequested = true;
}

void IOSPluginGameNetwork::showAchievements()
{
    ThreadLockHolder guard(lock);
    if (!serviceReady() || deviceCode == 10) return;
    achievementsRequested = true;
}

void IOSPluginGameNetwork::reportAchievement(const std::string& id, float percent)
{
    ThreadLockHolder guard(lock);
    if (!serviceReady()) return;
    GNAchievement* known = findAchievement(id);
    // An achievement already at 100 isn't sent again. An id with no record still goes to the
    // service, as there is no progress to compare with.
    if (known != nullptr && (known->completed || known->percentComplete == 100.0f)) return;
    std::weak_ptr<int32_t> token = alive;
    gameService()->reportAchievement(id, percent, [this, token, id, percent](const LocalGameError* error) {
        // The token is tested before the lock is touched, since the lock goes away with the
        // plug-in. On an error the record keeps its old progress, so the same report can be made
        // again.
        if (token.expired() || error != nullptr) return;
        ThreadLockHolder held(lock);
        setAchievementProgress(id, percent);
    });
}

void IOSPluginGameNetwork::loadAchievements()
{
    ThreadLockHolder guard(lock);
    if (!serviceReady()) return;
    // The description handler only appends, so records of an earlier load have to go before the
    // new ones arrive.
    clearAchievements();
    std::weak_ptr<int32_t> token = alive;
    // Descriptions come first because they create the records. setAchievementProgress() ignores an
    // id without a record, so progress loaded earlier would be lost.
    gameService()->loadAchievementDescriptions(
        [this, token](const std::vector<LocalAchievementDescription>& descriptions, const LocalGameError* error) {
            if (token.expired() || error != nullptr) return;
            ThreadLockHolder held(lock);
            onAchievementDescriptionsLoaded(descriptions);
            LocalGameService* service = gameService();
            if (service == nullptr) return;
            service->loadAchievements(
                [this, token](const std::vector<LocalAchievementProgress>& progress, const LocalGameError* failed) {
                    if (token.expired() || failed != nullptr) return;
                    ThreadLockHolder again(lock);
                    onAchievementsLoaded(progress);
                });
        });
}

std::function<void(const std::vector<LocalLeaderboardScore>&, const LocalGameError*)>
IOSPluginGameNetwork::scoresLoadedHandler()
{
    // Both score queries use this handler and so fill the same list; the one that completes last
    // decides what it holds.
    std::weak_ptr<int32_t> token = alive;
    return [this, token](const std::vector<LocalLeaderboardScore>& loaded, const LocalGameError* error) {
        if (token.expired() || error != nullptr) return;
        ThreadLockHolder held(lock);
        onScoresLoaded(loaded);
    };
}

void IOSPluginGameNetwork::loadScores(int32_t from, int32_t count, int32_t timeScope)
{
    ThreadLockHolder guard(lock);
    if (!serviceReady()) return;
    // Cleared at the request already: no old scores show while the query runs, and a failed query
    // leaves the list empty.
    clearScores();
    gameService()->loadScores("", LocalLeaderboardPlayerScope::global, timeScopeOf(timeScope), from, count,
                              scoresLoadedHandler());
}

void IOSPluginGameNetwork::loadLocalPlayerScore()
{
    ThreadLockHolder guard(lock);
    if (!serviceReady()) return;
    clearScores();
    gameService()->loadScoresForPlayers("", {gameService()->localPlayer().playerId}, scoresLoadedHandler());
}

void IOSPluginGameNetwork::loadLeaderboardIds()
{
    ThreadLockHolder guard(lock);
    if (!serviceReady()) return;
    std::weak_ptr<int32_t> token = alive;
    // The second list, the titles, is what ends up in leaderboardIds; the first one is ignored.
    gameService()->loadLeaderboardCategories([this, token](const std::vector<std::string>&,
                                                           const std::vector<std::string>& titles,
                                                           const LocalGameError* error) {
        if (token.expired() || error != nullptr) return;
        ThreadLockHolder held(lock);
        onLeaderboardIdsLoaded(titles);
    });
}

void IOSPluginGameNetwork::onScoresLoaded(const std::vector<LocalLeaderboardScore>& loaded)
{
    ThreadLockHolder guard(lock);
    // Cleared again because two queries can be under way at once. Both emptied the list when they
    // started, so without this the second answer would be added to the first.
    clearScores();
    std::vector<std::string> ids;
    ids.reserve(loaded.size());
    for (const LocalLeaderboardScore& entry : loaded) ids.push_back(entry.playerId);
    loadSessionPlayers(ids);
    for (const LocalLeaderboardScore& entry : loaded) {
        GNScore* score = new GNScore();
        score->category = entry.category;
        score->formattedValue = entry.formattedValue;
        // A float holds whole numbers exactly up to 16777216; 16777217 is stored as 16777216. For
        // display, formattedValue keeps the service's own text.
        score->value = static_cast<float>(entry.value);
        scores.push_back(score);
    }
}

void IOSPluginGameNetwork::onLeaderboardIdsLoaded(const std::vector<std::string>& texts)
{
    ThreadLockHolder guard(lock);
    leaderboardIds = texts;
}

void IOSPluginGameNetwork::resetAchievements()
{
    ThreadLockHolder guard(lock);
    if (!serviceReady()) return;
    std::weak_ptr<int32_t> token = alive;
    gameService()->resetAchievements([this, token](const LocalGameError* error) {
        if (token.expired() || error != nullptr) return;
        ThreadLockHolder held(lock);
        // Local progress is wiped only once the service has confirmed the reset, so a failure
        // leaves the records as they were.
        clearAchievementProgress();
    });
}

// Keeps the records and their texts. Resetting both fields matters, as reportAchievement() refuses
// to send while either one says the achievement is done.
void IOSPluginGameNetwork::clearAchievementProgress()
{
    ThreadLockHolder guard(lock);
    for (GNAchievement* record : achievements) {
        record->percentComplete = 0.0f;
        record->completed = false;
    }
}

void IOSPluginGameNetwork::onAchievementsLoaded(const std::vector<LocalAchievementProgress>& loaded)
{
    ThreadLockHolder guard(lock);
    for (const LocalAchievementProgress& progress : loaded) {
        setAchievementProgress(progress.identifier, static_cast<float>(progress.percentComplete));
    }
}

void IOSPluginGameNetwork::onAchievementDescriptionsLoaded(const std::vector<LocalAchievementDescription>& loaded)
{
    ThreadLockHolder guard(lock);
    for (const LocalAchievementDescription& description : loaded) {
        GNAchievement* record = new GNAchievement();
        record->identifier = description.identifier;
        record->title = description.title;
        record->unachievedDescription = description.unachievedDescription;
        record->achievedDescription = description.achievedDescription;
        record->hidden = description.hidden;
        achievements.push_back(record);
    }
}

void IOSPluginGameNetwork::setAchievementProgress(const std::string& id, float percent)
{
    ThreadLockHolder guard(lock);
    GNAchievement* record = findAchievement(id);
    if (record == nullptr) return;
    record->percentComplete = percent;
    // A value just short of 100 counts as complete: 99.9995 does, 99.99 does not. Lower progress
    // later doesn't take the mark back; only clearAchievementProgress() does.
    if (percent >= 99.999f) record->completed = true;
}

// Returns null for an unknown id, which the callers have to check.
GNAchievement* IOSPluginGameNetwork::findAchievement(const std::string& id)
{
    ThreadLockHolder guard(lock);
    for (GNAchievement* record : achievements) {
        if (record->identifier == id) return record;
    }
    return nullptr;
}

// The list owns its records, so a GNScore pointer taken from it is dead after this call.
void IOSPluginGameNetwork::clearScores()
{
    ThreadLockHolder guard(lock);
    for (GNScore* score : scores) delete score;
    scores.clear();
}

// --- the views, one per tick

bool IOSPluginGameNetwork::presentPendingView()
{
    ServiceViewPresenter* presenter = getServiceViewPresenter();
    GameCenterHelper* delegate = helper();
    // The order of the three tests is the priority. With several flags set, the dashboard goes
    // first and the others stay set for later calls.
    if (dashboardRequested) {
        ServiceDashboardContent content;
        if (localPlayer != nullptr) {
            content.localPlayer = {localPlayer->playerId, localPlayer->name, localPlayer->displayName,
                                   localPlayer->isFriend};
        }
        for (const auto& entry : invitees) {
            const GNPlayer* friendRecord = entry.second;
            content.friends.push_back(
                {friendRecord->playerId, friendRecord->name, friendRecord->displayName, friendRecord->isFriend});
        }
        // Lowered before presenting, so a request made during that call isn't wiped out.
        dashboardRequested = false;
        presenter->presentDashboard(content, delegate);
        onViewPresented();
        return true;
    }
    if (leaderboardRequested) {
        leaderboardRequested = false;
        // The slot is taken before the view exists, because the view goes up only when the scores
        // have come.
        onViewPresented();
        // The view shows the board's entries, which the service loads first;
        // the "loading" alert stands under it meanwhile.
        ServiceLeaderboardContent content;
        content.category = leaderboardCategory;
        content.timeScope = leaderboardTimeScope;
        std::weak_ptr<int32_t> token = alive;
        gameService()->loadScores(
            leaderboardCategory, LocalLeaderboardPlayerScope::global, timeScopeOf(leaderboardTimeScope), 1, 100,
            [this, token, content, delegate](const std::vector<LocalLeaderboardScore>& loaded,
                                             const LocalGameError*) mutable {
                // No view goes up if the plug-in is gone or its delegate has changed since the
                // request. The error is not looked at: a failed query still brings up the view,
                // with whatever entries came, as the slot is already taken. The rows go into the
                // lambda's own copy of content, hence mutable.
                if (token.expired() || delegate != centerDelegate) return;
                ThreadLockHolder held(lock);
                for (const LocalLeaderboardScore& entry : loaded) {
                    ServiceViewScore row;
                    row.rank = entry.rank;
                    row.playerId = entry.playerId;
                    // The id stands in until a name is found. A known player's name replaces it
                    // unless empty; the local player's alias is tried only when getPlayer() finds
                    // nobody.
                    row.playerName = entry.playerId;
                    if (GNPlayer* known = getPlayer(entry.playerId, true)) {
                        if (!known->name.empty()) row.playerName = known->name;
                    } else if (gameService() != nullptr && gameService()->localPlayer().playerId == entry.playerId) {
                        row.playerName = gameService()->localPlayer().alias;
                    }
                    row.category = entry.category;
                    row.formattedValue = entry.formattedValue;
                    row.value = static_cast<float>(entry.value);
                    content.entries.push_back(row);
                }
                getServiceViewPresenter()->presentLeaderboard(content, delegate);
            });
        return true;
    }
    if (achievementsRequested) {
        ServiceAchievementsContent content;
        // Shows the records as they are now and loads nothing, so without records the view goes up
        // empty.
        for (const GNAchievement* record : achievements) {
            content.achievements.push_back({record->identifier, record->title, record->unachievedDescription,
                                            record->achievedDescription, record->percentComplete, record->completed,
                                            record->hidden});
        }
        achievementsRequested = false;
        presenter->presentAchievements(content, delegate);
        onViewPresented();
        return true;
    }
    return false;
}
