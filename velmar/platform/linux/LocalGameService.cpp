/*
 * Answers sign-in, friends, leaderboard and achievement requests from local settings and a
 * key-value store, and hands match requests to a matchmaker. Requests answered here do their work
 * at once under one recursive lock, but queue the completion in pending instead of calling it.
 * poll() lets the matchmaker run, then swaps the queue out and runs it with the lock released, so
 * answers arrive on the polling thread and stop if polling stops. authenticate() has to come
 * first: it settles the player id that scores are filed under, and the friends, score and
 * achievement requests are refused without it.
 */
#include "velmar/platform/linux/LocalGameService.h"

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/io/Files.h"
#include "velmar/io/VelmarReadFile.h"
#include "velmar/platform/linux/LocalGameServiceImpl.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>
#include <utility>

namespace {

// These keys share one flat map with the data, so no prefix may be the start of an unrelated key.
// "scores.order" does not begin with "score.", because its sixth character is an s and not a dot;
// a board named order is kept apart as "score.order".
constexpr char kPlayerIdKey[] = "player.id";
constexpr char kMetPrefix[] = "met.";
constexpr char kScorePrefix[] = "score.";
constexpr char kAchievementPrefix[] = "achievement.";
constexpr char kScoreOrderKey[] = "scores.order";
// Reports kept per board; older ones go first.
constexpr size_t kScoresKept = 200;

LocalGameError makeError(int32_t code, std::string text)
{
    LocalGameError error;
    error.code = code;
    error.text = std::move(text);
    return error;
}

// A random id that sorts like any other text and never comes from hardware.
std::string makeRandomPlayerId()
{
    std::random_device device;
    // One draw fills the upper 32 bits of the seed and the other is mixed into the lower 32, since
    // a single draw would leave half of the 64-bit seed empty.
    std::mt19937_64 generator((static_cast<uint64_t>(device()) << 32) ^ device());
    // The L and 16 zero-padded hex digits make 17 characters, which fit in 24 with the terminating
    // null.
    char text[24];
    std::snprintf(text, sizeof text, "L%016" PRIx64, generator());
    return text;
}

// Cuts the text at the separator and keeps empty parts: "a,,b" gives a, an empty part and b. The
// result has at least one part, because empty text gives one empty string. Callers may therefore
// use front() without a test, while those that want an empty list from empty text must check for
// that first.
std::vector<std::string> splitText(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

std::string trimmed(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    // Blank text has no first kept character; it is answered here so that npos does not reach the
    // arithmetic below.
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// One saved report. The date is in the seconds that std::time gives, because scopeStart works out
// its limits from the same clock.
struct StoredScore {
    std::string playerId;
    int64_t value = 0;
    int64_t date = 0;
};

// One report a line: player id, value and date, separated by tabs.
std::vector<StoredScore> parseScores(const std::string& text)
{
    std::vector<StoredScore> scores;
    // A line that does not parse is dropped without an error, so one bad line does not cost the
    // board its other scores. The next report on that board then writes the list back without it.
    for (const std::string& line : splitText(text, '\n')) {
        if (line.empty())
            continue;
        std::vector<std::string> fields = splitText(line, '\t');
        if (fields.size() != 3 || fields[0].empty())
            continue;
        char* end = nullptr;
        StoredScore score;
        score.playerId = fields[0];
        score.value = std::strtoll(fields[1].c_str(), &end, 10);
        // The number must use up the whole field. An empty field leaves end at the start, and "5x"
        // leaves it at the x; both drop the line.
        if (end == fields[1].c_str() || *end)
            continue;
        score.date = std::strtoll(fields[2].c_str(), &end, 10);
        if (end == fields[2].c_str() || *end)
            continue;
        scores.push_back(score);
    }
    return scores;
}

// Writes the form that parseScores reads, in the order given. That order is oldest first, which
// reportScore relies on when it trims the list. Nothing is escaped, so a player id must hold no
// tab or newline.
std::string formatScores(const std::vector<StoredScore>& scores)
{
    std::string text;
    for (const StoredScore& score : scores)
        text += score.playerId + "\t" + std::to_string(score.value) + "\t" + std::to_string(score.date) + "\n";
    return text;
}

// Gives the earliest date that still counts. Both limits are rolling windows and not calendar
// days: with now at 1000000, today starts at 913600 and week at 395200.
int64_t scopeStart(LocalLeaderboardTimeScope scope, int64_t now)
{
    switch (scope) {
    case LocalLeaderboardTimeScope::today:
        return now - 24 * 3600;
    case LocalLeaderboardTimeScope::week:
        return now - 7 * 24 * 3600;
    default:
        // No date is below the smallest int64, so the remaining scope filters nothing out.
        return INT64_MIN;
    }
}

// Posts the refusal and answers true when nobody is signed in; `reply`
// hands the error to the caller's completion with empty results.
template <typename Reply>
bool refusedSignedOut(LocalGameService::Impl& impl, Reply reply)
{
    // The flag is read without locking here, so the caller must already hold the lock.
    if (impl.authenticated)
        return false;
    LocalGameError error = makeError(LocalGameError::notAuthenticated, "the local player is not signed in");
    // The queued call owns its copy of the error, so the pointer that reply receives is good only
    // while the call runs.
    impl.post([reply, error] { reply(&error); });
    return true;
}

// Posts a completion that takes only an error (code 0: none).
void postResult(LocalGameService::Impl& impl, const LocalGameService::Completion& done, const LocalGameError& error)
{
    // Both values are captured by copy, because the error is a local of the reporting method and
    // is gone by the time poll() runs this.
    impl.post([done, error] {
        // Callers of these requests may pass an empty completion; calling an empty std::function
        // would throw.
        if (done)
            done(error.code ? &error : nullptr);
    });
}

} // namespace

// Reads "id:alias" entries separated by commas and leaves out malformed ones. From "a:Ann,
// b:Bob:x, c, a:Amy" it keeps a as Ann and b as Bob:x: the first colon divides an entry, c has
// none, and the second a is a repeat.
std::vector<LocalGameFriend> parseFriendsSetting(const std::string& text)
{
    std::vector<LocalGameFriend> friends;
    for (const std::string& entry : splitText(text, ',')) {
        std::string item = trimmed(entry);
        size_t colon = item.find(':');
        if (item.empty() || colon == 0 || colon == std::string::npos)
            continue;
        LocalGameFriend record;
        record.playerId = trimmed(item.substr(0, colon));
        record.alias = trimmed(item.substr(colon + 1));
        if (record.playerId.empty() || record.alias.empty())
            continue;
        // The first entry for an id wins, which keeps the ids given out by loadFriends unique.
        bool repeated = std::any_of(friends.begin(), friends.end(),
                                    [&](const LocalGameFriend& f) { return f.playerId == record.playerId; });
        if (!repeated)
            friends.push_back(record);
    }
    return friends;
}

// Uses the steady clock, so changes to the system time do not move it. Its starting point is
// arbitrary: use the difference between two readings, and do not save one or compare it with the
// std::time dates in the store.
int64_t localServiceNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads the owner's settings, which must be complete before this runs. The store gets its path
// here but is not read until ensureStore().
LocalGameService::Impl::Impl(LocalGameService& owner) : owner(owner), store(owner.settings.storePath)
{
    friends = parseFriendsSetting(owner.settings.friends);
}

LocalGameService::Impl::~Impl() = default;

// Takes the lock itself, so it can be called with or without it held; the mutex must stay
// recursive for the callers that hold it. Calls run in the order they were posted.
void LocalGameService::Impl::post(std::function<void()> call)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    pending.push_back(std::move(call));
}

// Loads the store on first use and does nothing afterwards. Code that touches store.values must
// call this first, because loading later would come on top of entries already made.
void LocalGameService::Impl::ensureStore()
{
    if (storeLoaded)
        return;
    // Set before the load, so a failed load is not tried again and the empty store stays in use.
    storeLoaded = true;
    // The saved-data directory is known only once the program has started,
    // which may be after the service was made.
    if (owner.settings.storePath.empty())
        store = KeyValueFile(documentsDirectory + "gameservice.values");
    // A damaged file is moved aside by the loader; the service goes on with
    // an empty store that the next save writes in its place.
    storeDamaged = !store.load();
    if (storeDamaged)
        logError(__FILE__, __func__, __LINE__, "the game service's store %s was damaged; starting with an empty one",
                 store.getPath().c_str());
}

bool LocalGameService::Impl::saveStore()
{
    // Saving a store that was not yet loaded would replace the file's contents with an empty map.
    ensureStore();
    return store.save();
}

// Keeps the alias of a player met in play, so that knownAlias() can still name them after a
// restart. Empty ids and the local player's own id are ignored.
void LocalGameService::Impl::rememberPlayer(const std::string& id, const std::string& alias)
{
    if (id.empty() || id == playerId)
        return;
    ensureStore();
    std::string& kept = store.values[kMetPrefix + id];
    // An unchanged alias ends here, which spares a file write each time the same player is met
    // again.
    if (kept == alias)
        return;
    kept = alias;
    saveStore();
}

// Looks in the configured friends first, so an alias from the settings wins over one remembered
// from play. It is const and does not load the store: call ensureStore() before it, or remembered
// players may be missed. When it answers false, alias is left as it was.
bool LocalGameService::Impl::knownAlias(const std::string& id, std::string& alias) const
{
    for (const LocalGameFriend& f : friends)
        if (f.playerId == id) {
            alias = f.alias;
            return true;
        }
    auto met = store.values.find(kMetPrefix + id);
    if (met == store.values.end())
        return false;
    alias = met->second;
    return true;
}

// One achievement a line: identifier, title, achieved text, unachieved text,
// points and hidden (0 or 1), separated by tabs; "#" starts a comment line.
void LocalGameService::Impl::loadDescriptions()
{
    descriptions.clear();
    // Set before the file is read, so a missing or unreadable file is reported once and leaves an
    // empty list, instead of being tried again on later requests.
    descriptionsLoaded = true;
    const std::string& path = owner.settings.achievementsPath;
    if (path.empty())
        return;
    VelmarReadFile file(path, LocationAbsolute);
    if (file.isClosed) {
        logError(__FILE__, __func__, __LINE__, "could not read the achievements file %s", path.c_str());
        return;
    }
    // The size is passed explicitly, so the copy does not depend on a null at the end of the
    // file's data.
    std::string text(reinterpret_cast<const char*>(file.data), static_cast<size_t>(file.size));
    int lineNumber = 0;
    for (const std::string& rawLine : splitText(text, '\n')) {
        ++lineNumber;
        std::string line = rawLine;
        // Takes off the carriage return of a Windows line ending, which would otherwise stay on
        // the last field and make "0" or "1" fail to match.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Trimming serves this test alone. The fields are split from the untrimmed line, because
        // tabs at its ends mark empty fields that have to be counted.
        if (trimmed(line).empty() || trimmed(line)[0] == '#')
            continue;
        std::vector<std::string> fields = splitText(line, '\t');
        char* end = nullptr;
        // The field count is tested first here and in valid, since fields[4] may not exist and end
        // stays null unless strtol ran.
        long points = fields.size() == 6 ? std::strtol(fields[4].c_str(), &end, 10) : 0;
        bool valid = fields.size() == 6 && !fields[0].empty() && end != fields[4].c_str() && !*end &&
                     (fields[5] == "0" || fields[5] == "1");
        // The search for a repeat runs only for a valid line, so fields[0] is a real identifier
        // there. The first line with an identifier is the one kept.
        if (!valid || std::any_of(descriptions.begin(), descriptions.end(),
                                  [&](const LocalAchievementDescription& d) { return d.identifier == fields[0]; })) {
            logError(__FILE__, __func__, __LINE__, "%s:%d: not an achievement line (or a repeated identifier); skipped",
                     path.c_str(), lineNumber);
            continue;
        }
        LocalAchievementDescription description;
        description.identifier = fields[0];
        description.title = fields[1];
        description.achievedDescription = fields[2];
        description.unachievedDescription = fields[3];
        description.maximumPoints = static_cast<int32_t>(points);
        description.hidden = fields[5] == "1";
        descriptions.push_back(description);
    }
}

LocalGameService::LocalGameService(LocalGameServiceSettings settings)
    : settings(std::move(settings)), impl(std::make_unique<Impl>(*this))
{
    // Made after Impl is finished, because the matchmaker is given a reference to it.
    impl->matchmaker = std::make_unique<LocalMatchmaker>(*impl);
}

LocalGameService::~LocalGameService()
{
    // The matchmaker holds a reference to Impl, so it goes first, while the lock, the queue and
    // the other members still exist.
    impl->matchmaker.reset();
}

void LocalGameService::poll()
{
    {
        std::lock_guard<std::recursive_mutex> guard(impl->lock);
        // The matchmaker runs before the queue is taken, so what it posts in this turn is
        // delivered in the same poll.
        impl->matchmaker->poll();
    }
    // Callbacks may make new requests; those wait for the next poll.
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::recursive_mutex> guard(impl->lock);
        calls.swap(impl->pending);
    }
    // Runs without the lock, so a callback that waits for another thread does not keep that thread
    // out of the service.
    for (auto& call : calls)
        call();
}

void LocalGameService::setDelegate(LocalGameServiceDelegate* newDelegate)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    impl->delegate = newDelegate;
}

bool LocalGameService::isConfigured() const
{
    // The alias alone decides this; an empty player id is fine, because authenticate() supplies
    // one.
    return !settings.localPlayerAlias.empty();
}

// Signs the player in at once but reports it from poll(). Calling it again while signed in
// succeeds too: the completion runs with no error, but the delegate is not told, as nothing
// changed.
void LocalGameService::authenticate(Completion completion)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!isConfigured()) {
        LocalGameError error = makeError(LocalGameError::notConfigured, "no local player is configured");
        impl->post([completion, error] {
            if (completion)
                completion(&error);
        });
        return;
    }
    bool changed = !impl->authenticated;
    if (changed) {
        impl->ensureStore();
        impl->playerId = settings.localPlayerId;
        if (impl->playerId.empty()) {
            // Kept so that scores and friends' lists stay attached to one id.
            std::string& kept = impl->store.values[kPlayerIdKey];
            // An id is made and saved only when the store has none, so later runs find the same
            // one. The save's result is not examined, and sign-in goes on with the id in memory.
            if (kept.empty()) {
                kept = makeRandomPlayerId();
                impl->saveStore();
            }
            impl->playerId = kept;
        }
        impl->authenticated = true;
    }
    impl->post([this, completion, changed] {
        if (completion)
            completion(nullptr);
        // The delegate is looked up when the call runs and not when it is posted, so one set or
        // cleared in between is respected. The lock covers just the lookup and is released before
        // the delegate is called.
        LocalGameServiceDelegate* delegate = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(impl->lock);
            delegate = impl->delegate;
        }
        if (changed && delegate)
            delegate->authenticationChanged();
    });
}

// Does nothing when nobody is signed in, so the delegate is told once for a real change. The flag
// is cleared before the matchmaker is stopped, and the delegate hears of it in a later call from
// the queue.
void LocalGameService::signOut()
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!impl->authenticated)
        return;
    impl->authenticated = false;
    impl->matchmaker->cancel();
    impl->matchmaker->stopListening();
    impl->post([this] {
        LocalGameServiceDelegate* delegate = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(impl->lock);
            delegate = impl->delegate;
        }
        if (delegate)
            delegate->authenticationChanged();
    });
}

bool LocalGameService::isAuthenticated() const
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    return impl->authenticated;
}

LocalGamePlayer LocalGameService::localPlayer() const
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    LocalGamePlayer player;
    // Signed out, the caller gets a default player, even though impl->playerId still holds the id
    // of the last sign-in.
    if (!impl->authenticated)
        return player;
    player.playerId = impl->playerId;
    player.alias = settings.localPlayerAlias;
    player.displayName = settings.localPlayerAlias;
    return player;
}

void LocalGameService::loadFriends(
    std::function<void(const std::vector<std::string>& ids, const LocalGameError* error)> done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (refusedSignedOut(*impl, [done](const LocalGameError* error) { done({}, error); }))
        return;
    std::vector<std::string> ids;
    for (const LocalGameFriend& f : impl->friends)
        ids.push_back(f.playerId);
    impl->post([done, ids] { done(ids, nullptr); });
}

void LocalGameService::loadPlayers(
    const std::vector<std::string>& ids,
    std::function<void(const std::vector<LocalGamePlayer>& players, const LocalGameError* error)> done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (refusedSignedOut(*impl, [done](const LocalGameError* error) { done({}, error); }))
        return;
    impl->ensureStore();
    std::vector<LocalGamePlayer> players;
    // The request succeeds or fails as a whole: the first id that is neither the local player's, a
    // friend's nor a remembered one ends it with an error and no players.
    for (const std::string& id : ids) {
        LocalGamePlayer player;
        player.playerId = id;
        if (id == impl->playerId) {
            player.alias = settings.localPlayerAlias;
        } else if (!impl->knownAlias(id, player.alias)) {
            LocalGameError error = makeError(LocalGameError::unknownPlayer, "no player with the id " + id);
            impl->post([done, error] { done({}, &error); });
            return;
        }
        player.displayName = player.alias;
        player.isFriend = std::any_of(impl->friends.begin(), impl->friends.end(),
                                      [&](const LocalGameFriend& f) { return f.playerId == id; });
        players.push_back(player);
    }
    impl->post([done, players] { done(players, nullptr); });
}

void LocalGameService::findMatch(const LocalMatchRequest& request, MatchCompletion done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    // The refusal captures a copy of done, which leaves the original intact to be moved into the
    // matchmaker below.
    if (refusedSignedOut(*impl, [done](const LocalGameError* error) { done(nullptr, error); }))
        return;
    impl->matchmaker->findMatch(request, std::move(done));
}

void LocalGameService::matchForInvite(const LocalGameInvite& invite, MatchCompletion done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (refusedSignedOut(*impl, [done](const LocalGameError* error) { done(nullptr, error); }))
        return;
    impl->matchmaker->matchForInvite(invite, std::move(done));
}

void LocalGameService::addPlayersToMatch(const std::shared_ptr<LocalGameMatch>& match,
                                         const LocalMatchRequest& request, Completion done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    impl->matchmaker->addPlayersToMatch(match, request, std::move(done));
}

void LocalGameService::cancel()
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    impl->matchmaker->cancel();
}

void LocalGameService::cancelInvite(const std::string& playerId)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    impl->matchmaker->cancelInvite(playerId);
}

void LocalGameService::finishMatchmaking(const std::shared_ptr<LocalGameMatch>& match)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    impl->matchmaker->finishMatchmaking(match);
}

void LocalGameService::queryActivity(std::function<void(int32_t activity, const LocalGameError* error)> done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    // The count is taken now and carried in the queued call, so the answer describes the moment of
    // the request and not that of the poll.
    int32_t activity = impl->matchmaker->activity(true, 0);
    impl->post([done, activity] { done(activity, nullptr); });
}

void LocalGameService::queryPlayerGroupActivity(
    uint32_t playerGroup, std::function<void(int32_t activity, const LocalGameError* error)> done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    int32_t activity = impl->matchmaker->activity(false, playerGroup);
    impl->post([done, activity] { done(activity, nullptr); });
}

// Adds a report to the board's list and saves the store before the result is queued. A failed save
// is reported as a storage error, but the score stays in memory and is written with the next save
// that succeeds.
void LocalGameService::reportScore(const std::string& category, int64_t value, Completion done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    LocalGameError error;
    if (!impl->authenticated)
        error = makeError(LocalGameError::notAuthenticated, "the local player is not signed in");
    else if (category.empty())
        error = makeError(LocalGameError::invalidParameter, "a score needs a leaderboard");
    else {
        impl->ensureStore();
        std::string key = kScorePrefix + category;
        std::vector<StoredScore> scores = parseScores(impl->store.values[key]);
        StoredScore score;
        score.playerId = impl->playerId;
        score.value = value;
        score.date = static_cast<int64_t>(std::time(nullptr));
        scores.push_back(score);
        // New reports go on the end, so the surplus at the front is the oldest: with 200 stored,
        // the new one makes 201 and one is erased. The limit is for the whole board and not per
        // player, so ranking sees only the reports that remain.
        if (scores.size() > kScoresKept)
            scores.erase(scores.begin(), scores.begin() + static_cast<long>(scores.size() - kScoresKept));
        impl->store.values[key] = formatScores(scores);
        // The first board scored is the default board.
        std::string& order = impl->store.values[kScoreOrderKey];
        // Empty text must give an empty list, since splitText would return one board with an empty
        // name.
        std::vector<std::string> boards = order.empty() ? std::vector<std::string>() : splitText(order, '\n');
        if (std::find(boards.begin(), boards.end(), category) == boards.end())
            order += (order.empty() ? "" : "\n") + category;
        if (impl->saveStore())
            error.code = 0;
        else
            error = makeError(LocalGameError::storage, "could not write the game service's store");
    }
    postResult(*impl, done, error);
}

namespace {

// Each player's best entry in the scope, best first, ranked from 1.
std::vector<LocalLeaderboardScore> rankScores(const std::string& category, const std::vector<StoredScore>& stored,
                                              LocalLeaderboardTimeScope timeScope)
{
    // A fixed start for the whole pass, so that the reports are measured against the same moment.
    int64_t start = scopeStart(timeScope, static_cast<int64_t>(std::time(nullptr)));
    std::map<std::string, StoredScore> best;
    for (const StoredScore& score : stored) {
        if (score.date < start)
            continue;
        auto found = best.find(score.playerId);
        // Only a higher value replaces an entry, so of two equal scores the earlier report and its
        // date are kept.
        if (found == best.end() || score.value > found->second.value)
            best[score.playerId] = score;
    }
    std::vector<LocalLeaderboardScore> ranked;
    for (const auto& entry : best) {
        LocalLeaderboardScore score;
        score.playerId = entry.first;
        score.category = category;
        score.value = entry.second.value;
        score.formattedValue = std::to_string(entry.second.value);
        score.dateSeconds = entry.second.date;
        ranked.push_back(score);
    }
    // The map hands the players over in id order, and the stable sort keeps that order for ties.
    // With a at 50, b at 70 and c at 50 the ranks are b 1, a 2 and c 3; equal scores do not share
    // a rank.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const LocalLeaderboardScore& a, const LocalLeaderboardScore& b) { return a.value > b.value; });
    for (size_t i = 0; i < ranked.size(); ++i)
        ranked[i].rank = static_cast<int32_t>(i + 1);
    return ranked;
}

} // namespace

void LocalGameService::loadScores(
    const std::string& category, LocalLeaderboardPlayerScope playerScope, LocalLeaderboardTimeScope timeScope,
    int32_t from, int32_t count,
    std::function<void(const std::vector<LocalLeaderboardScore>& scores, const LocalGameError* error)> done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!impl->authenticated || from < 1 || count < 0) {
        // Signing in is checked first, so a signed-out caller with a bad range gets the sign-in
        // error.
        LocalGameError error = !impl->authenticated
                                   ? makeError(LocalGameError::notAuthenticated, "the local player is not signed in")
                                   : makeError(LocalGameError::invalidParameter, "a range starts at 1");
        impl->post([done, error] { done({}, &error); });
        return;
    }
    impl->ensureStore();
    std::string board = category;
    if (board.empty()) {
        std::string order = impl->store.values[kScoreOrderKey];
        // An empty category means the default board, the first name in the order list. Before any
        // score is reported this is an empty name, whose list is empty too, and the caller gets no
        // scores and no error.
        board = splitText(order, '\n').front();
    }
    std::vector<LocalLeaderboardScore> ranked =
        rankScores(board, parseScores(impl->store.values[kScorePrefix + board]), timeScope);
    // Ranks were given before this filter, so the friends and the local player keep their places
    // from the full board, and the numbers may have gaps.
    if (playerScope == LocalLeaderboardPlayerScope::friendsOnly) {
        std::vector<LocalLeaderboardScore> kept;
        for (const LocalLeaderboardScore& score : ranked)
            if (score.playerId == impl->playerId ||
                std::any_of(impl->friends.begin(), impl->friends.end(),
                            [&](const LocalGameFriend& f) { return f.playerId == score.playerId; }))
                kept.push_back(score);
        ranked = kept;
    }
    std::vector<LocalLeaderboardScore> range;
    // The range counts positions in the filtered list, starting at 1: from 3 with count 2 takes
    // indexes 2 and 3. A start past the end or a count of 0 gives an empty result without an
    // error.
    for (size_t i = static_cast<size_t>(from - 1); i < ranked.size() && range.size() < static_cast<size_t>(count); ++i)
        range.push_back(ranked[i]);
    impl->post([done, range] { done(range, nullptr); });
}

void LocalGameService::loadScoresForPlayers(
    const std::string& category, const std::vector<std::string>& playerIds,
    std::function<void(const std::vector<LocalLeaderboardScore>& scores, const LocalGameError* error)> done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (refusedSignedOut(*impl, [done](const LocalGameError* error) { done({}, error); }))
        return;
    impl->ensureStore();
    std::string board = category;
    if (board.empty())
        board = splitText(impl->store.values[kScoreOrderKey], '\n').front();
    std::vector<LocalLeaderboardScore> kept;
    // The result follows the ranking and not the order of playerIds, and an id without a score is
    // simply absent. Ranks are those of the full board over all time.
    for (const LocalLeaderboardScore& score : rankScores(
             board, parseScores(impl->store.values[kScorePrefix + board]), LocalLeaderboardTimeScope::allTime))
        if (std::find(playerIds.begin(), playerIds.end(), score.playerId) != playerIds.end())
            kept.push_back(score);
    impl->post([done, kept] { done(kept, nullptr); });
}

void LocalGameService::loadLeaderboardCategories(
    std::function<void(const std::vector<std::string>& categories, const std::vector<std::string>& titles,
                       const LocalGameError* error)> done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (refusedSignedOut(*impl, [done](const LocalGameError* error) { done({}, {}, error); }))
        return;
    impl->ensureStore();
    std::string order = impl->store.values[kScoreOrderKey];
    std::vector<std::string> boards = order.empty() ? std::vector<std::string>() : splitText(order, '\n');
    // The boards are named by the game's reports; a title is its identifier.
    impl->post([done, boards] { done(boards, boards, nullptr); });
}

void LocalGameService::loadAchievementDescriptions(
    std::function<void(const std::vector<LocalAchievementDescription>& descriptions, const LocalGameError* error)>
        done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (refusedSignedOut(*impl, [done](const LocalGameError* error) { done({}, error); }))
        return;
    if (!impl->descriptionsLoaded)
        impl->loadDescriptions();
    // A copy goes into the queued call, so it does not depend on the list in Impl when it runs.
    std::vector<LocalAchievementDescription> descriptions = impl->descriptions;
    impl->post([done, descriptions] { done(descriptions, nullptr); });
}

void LocalGameService::loadAchievements(
    std::function<void(const std::vector<LocalAchievementProgress>& progress, const LocalGameError* error)> done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (refusedSignedOut(*impl, [done](const LocalGameError* error) { done({}, error); }))
        return;
    impl->ensureStore();
    std::vector<LocalAchievementProgress> progress;
    const std::string prefix = kAchievementPrefix;
    for (const auto& entry : impl->store.values) {
        // The store also holds the player id, scores and remembered aliases, so entries are picked
        // out by their prefix, and the rest of the key is the identifier.
        if (entry.first.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        double percent = std::strtod(entry.second.c_str(), &end);
        if (end == entry.second.c_str() || *end)
            continue;
        LocalAchievementProgress record;
        record.identifier = entry.first.substr(prefix.size());
        record.percentComplete = percent;
        record.completed = percent >= 100.0;
        progress.push_back(record);
    }
    impl->post([done, progress] { done(progress, nullptr); });
}

void LocalGameService::reportAchievement(const std::string& identifier, double percentComplete, Completion done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    LocalGameError error;
    if (!impl->descriptionsLoaded)
        impl->loadDescriptions();
    // Progress is accepted only for achievements named in the descriptions file; without a
    // readable file, a signed-in player's report ends as unknownAchievement.
    bool known = std::any_of(impl->descriptions.begin(), impl->descriptions.end(),
                             [&](const LocalAchievementDescription& d) { return d.identifier == identifier; });
    if (!impl->authenticated)
        error = makeError(LocalGameError::notAuthenticated, "the local player is not signed in");
    else if (!known)
        error = makeError(LocalGameError::unknownAchievement, "no achievement with the identifier " + identifier);
    else if (!(percentComplete >= 0.0))
        error = makeError(LocalGameError::invalidParameter, "progress is a percentage");
    else {
        impl->ensureStore();
        std::string key = kAchievementPrefix + identifier;
        // A first report finds an empty string here, which strtod reads as 0.
        double kept = std::strtod(impl->store.values[key].c_str(), nullptr);
        // Progress never goes back, as on the platform's service.
        double percent = std::min(100.0, std::max(kept, percentComplete));
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", percent);
        impl->store.values[key] = text;
        if (impl->saveStore())
            error.code = 0;
        else
            error = makeError(LocalGameError::storage, "could not write the game service's store");
    }
    postResult(*impl, done, error);
}

void LocalGameService::resetAchievements(Completion done)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    LocalGameError error;
    if (!impl->authenticated)
        error = makeError(LocalGameError::notAuthenticated, "the local player is not signed in");
    else {
        impl->ensureStore();
        const std::string prefix = kAchievementPrefix;
        // Erasing invalidates the iterator, so the loop goes on from the one that erase returns
        // and steps forward itself only past entries it keeps.
        for (auto it = impl->store.values.begin(); it != impl->store.values.end();)
            it = it->first.compare(0, prefix.size(), prefix) == 0 ? impl->store.values.erase(it) : std::next(it);
        if (impl->saveStore())
            error.code = 0;
        else
            error = makeError(LocalGameError::storage, "could not write the game service's store");
    }
    postResult(*impl, done, error);
}

uint64_t LocalGameService::droppedMessages() const
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    return impl->matchmaker->dropped;
}
