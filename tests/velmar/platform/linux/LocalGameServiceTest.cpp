/*
 * Tests the local game service through its public calls: sign-in, friends and players, scores,
 * achievements and the refusal of requests while signed out. Requests take a callback, and the
 * tests call poll() to have it run before they look at the captured variables. Persistence is
 * tested by building a second service from the same settings, so that both share one store file in
 * the scratch folder. Most requests need a completed sign-in first, which signIn() provides.
 */
#include "tests/velmar/platform/linux/LocalGameServiceFixture.h"

#include "velmar/io/Files.h"
#include "velmar/io/KeyValueFile.h"

#include <ctime>
#include <fstream>
#include <optional>

namespace {

// Counts sign-in state changes only; invites are ignored because no test here sends one.
struct RecordingDelegate : LocalGameServiceDelegate {
    int changes = 0;
    void authenticationChanged() override { ++changes; }
    void inviteAccepted(const LocalGameInvite&, const std::vector<std::string>&) override {}
};

// Signs the service in and waits for the answer.
void signIn(LocalGameService& service)
{
    bool answered = false;
    service.authenticate([&](const LocalGameError* error) {
        EXPECT_EQ(error, nullptr);
        answered = true;
    });
    // An ASSERT in a helper returns from the helper alone, so after a timeout the calling test
    // goes on with the failure recorded.
    ASSERT_TRUE(pollUntil({&service}, [&] { return answered; }, 1.0));
}

TEST(LocalGameServiceTest, SignsInTheConfiguredPlayerAndRefusesWithoutOne)
{
    ScratchFolder folder;
    LocalGameService service(serviceSettings(folder, "p1", "Ann"));
    RecordingDelegate delegate;
    service.setDelegate(&delegate);
    bool answered = false;
    service.authenticate([&](const LocalGameError* error) {
        EXPECT_EQ(error, nullptr);
        answered = true;
    });
    // Nothing is called back before the tick polls.
    EXPECT_FALSE(answered);
    EXPECT_EQ(delegate.changes, 0);
    service.poll();
    EXPECT_TRUE(answered);
    EXPECT_EQ(delegate.changes, 1);
    EXPECT_TRUE(service.isAuthenticated());
    EXPECT_EQ(service.localPlayer().playerId, "p1");
    EXPECT_EQ(service.localPlayer().alias, "Ann");

    // A second sign-in changes nothing; a sign-out is one more change.
    service.authenticate(nullptr);
    // The authenticate call above passes a null callback, which the service has to accept. The
    // count stays at 1 because the player was already signed in.
    service.poll();
    EXPECT_EQ(delegate.changes, 1);
    service.signOut();
    service.poll();
    EXPECT_EQ(delegate.changes, 2);
    EXPECT_FALSE(service.isAuthenticated());
    EXPECT_EQ(service.localPlayer().playerId, "");

    LocalGameService unconfigured(serviceSettings(folder, "", ""));
    RecordingDelegate quiet;
    unconfigured.setDelegate(&quiet);
    EXPECT_FALSE(unconfigured.isConfigured());
    int code = 0;
    // Keeps the outcomes apart: 0 means the callback never ran, -1 that it ran without an error.
    unconfigured.authenticate([&](const LocalGameError* error) { code = error ? error->code : -1; });
    unconfigured.poll();
    EXPECT_EQ(code, LocalGameError::notConfigured);
    EXPECT_FALSE(unconfigured.isAuthenticated());
    // A refused sign-in leaves the state as it was, so the delegate hears nothing.
    EXPECT_EQ(quiet.changes, 0);
}

TEST(LocalGameServiceTest, ARandomPlayerIdIsKeptAcrossStartsOfOneStore)
{
    ScratchFolder folder;
    std::string first;
    {
        // The inner scope destroys the first service before the next one opens the same store, so
        // the id can only be carried over by the file.
        LocalGameService service(serviceSettings(folder, "", "Ann"));
        signIn(service);
        first = service.localPlayer().playerId;
    }
    LocalGameService again(serviceSettings(folder, "", "Ann"));
    signIn(again);
    EXPECT_EQ(again.localPlayer().playerId, first);
    EXPECT_EQ(first.size(), 17u);
    EXPECT_EQ(first.find(':'), std::string::npos); // not a hardware address

    // The alias Bob leads to a different store file, which holds no id yet, so a new one is drawn.
    LocalGameServiceSettings other = serviceSettings(folder, "", "Bob");
    LocalGameService elsewhere(other);
    signIn(elsewhere);
    EXPECT_NE(elsewhere.localPlayer().playerId, first);
}

TEST(LocalGameServiceTest, WithoutAStorePathTheStoreGoesToTheSavedDataDirectoryKnownAtFirstUse)
{
    ScratchFolder folder;
    LocalGameServiceSettings settings = serviceSettings(folder, "", "Ann");
    settings.storePath.clear();
    LocalGameService service(settings);
    // The directory is switched after the service was constructed. A service that fixed its store
    // path in the constructor would miss the scratch folder and fail the test. The old value is
    // put back right after sign-in, because documentsDirectory is a global that other tests use
    // too.
    std::string savedDirectory = documentsDirectory;
    documentsDirectory = folder.dir;
    signIn(service);
    documentsDirectory = savedDirectory;
    KeyValueFile stored(folder.path("gameservice.values"));
    // The file must already exist here, which shows that sign-in itself writes the new id to disk.
    ASSERT_TRUE(stored.load());
    EXPECT_EQ(stored.values["player.id"], service.localPlayer().playerId);
}

TEST(LocalGameServiceTest, FriendsSettingIsParsedLeniently)
{
    // The cases fix these rules: spaces around ids and aliases are trimmed, a repeated id keeps
    // its first alias, and only the first colon separates, so "f:Fay:Two" gives the alias
    // "Fay:Two". In ":x,c:,d,,e:Eve" the entries lack an id, an alias, a colon or everything, and
    // only Eve remains.
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> friends;
    } cases[] = {
        {"", {}},
        {"a:Ann", {{"a", "Ann"}}},
        {" a : Ann , b:Bob ", {{"a", "Ann"}, {"b", "Bob"}}},
        {"a:Ann,a:Again,b:Bob", {{"a", "Ann"}, {"b", "Bob"}}},
        {":x,c:,d,,e:Eve", {{"e", "Eve"}}},
        {"f:Fay:Two", {{"f", "Fay:Two"}}},
    };
    for (const Case& c : cases) {
        std::vector<LocalGameFriend> parsed = parseFriendsSetting(c.text);
        std::vector<std::pair<std::string, std::string>> got;
        for (const LocalGameFriend& f : parsed)
            got.push_back({f.playerId, f.alias});
        EXPECT_EQ(got, c.friends) << c.text;
    }
}

TEST(LocalGameServiceTest, FriendsAndPlayerRecordsComeFromTheSettingAndNeedASignIn)
{
    ScratchFolder folder;
    LocalGameServiceSettings settings = serviceSettings(folder, "me", "Ann");
    settings.friends = "b:Bob,c:Cyd";
    LocalGameService service(settings);

    int refused = 0;
    // Asked before any sign-in: the callback still comes, with an error instead of a list.
    service.loadFriends([&](const std::vector<std::string>&, const LocalGameError* error) {
        refused = error ? error->code : 0;
    });
    service.poll();
    EXPECT_EQ(refused, LocalGameError::notAuthenticated);

    signIn(service);
    std::vector<std::string> ids;
    service.loadFriends([&](const std::vector<std::string>& got, const LocalGameError* error) {
        EXPECT_EQ(error, nullptr);
        ids = got;
    });
    service.poll();
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "c"}));

    std::vector<LocalGamePlayer> players;
    // The answer follows the order of the request, not that of the friends setting. The local
    // player can be looked up like a friend but is not marked as one.
    service.loadPlayers({"c", "me"}, [&](const std::vector<LocalGamePlayer>& got, const LocalGameError* error) {
        EXPECT_EQ(error, nullptr);
        players = got;
    });
    service.poll();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].alias, "Cyd");
    EXPECT_TRUE(players[0].isFriend);
    EXPECT_EQ(players[1].alias, "Ann");
    EXPECT_FALSE(players[1].isFriend);

    int unknown = 0;
    // One unknown id fails the whole request: "b" is a known friend, yet the list comes back
    // empty.
    service.loadPlayers({"b", "zed"}, [&](const std::vector<LocalGamePlayer>& got, const LocalGameError* error) {
        EXPECT_TRUE(got.empty());
        unknown = error ? error->code : 0;
    });
    service.poll();
    EXPECT_EQ(unknown, LocalGameError::unknownPlayer);
}

// Fetches one range of a board and polls once, so the answer has to come within that single poll.
// Ranks count from 1: from = 2 with count = 5 asks for ranks 2 to 6.
std::vector<LocalLeaderboardScore> loadBoard(LocalGameService& service, const std::string& board,
                                             LocalLeaderboardTimeScope scope, int from = 1, int count = 10)
{
    std::vector<LocalLeaderboardScore> scores;
    service.loadScores(board, LocalLeaderboardPlayerScope::global, scope, from, count,
                       [&](const std::vector<LocalLeaderboardScore>& got, const LocalGameError* error) {
                           EXPECT_EQ(error, nullptr);
                           scores = got;
                       });
    service.poll();
    return scores;
}

TEST(LocalGameServiceTest, ScoresArePersistedAndRankedPerBoardAndTimeScope)
{
    ScratchFolder folder;
    LocalGameServiceSettings settings = serviceSettings(folder, "me", "Ann");
    {
        // A score of another player's from last month, as a shared store holds it.
        KeyValueFile seeded(settings.storePath);
        // One line per score: player id, value and time in seconds, separated by tabs. The entry
        // is 30 days old, so it counts for all time but falls outside the week.
        seeded.values["score.waves"] = "old\t900\t" + std::to_string(std::time(nullptr) - 30 * 24 * 3600) + "\n";
        // Lists the boards in the order they were first scored. As "waves" is already there,
        // "kills" is added after it, which the category check below relies on.
        seeded.values["scores.order"] = "waves";
        ASSERT_TRUE(seeded.save());
    }
    {
        // Leaving this scope ends the service, so the checks on the restarted one read what the
        // store file holds.
        LocalGameService service(settings);
        signIn(service);
        int errors = 0;
        auto count = [&](const LocalGameError* error) { errors += error ? 1 : 0; };
        service.reportScore("waves", 120, count);
        // A score below the player's best is accepted without an error but does not replace the
        // 120.
        service.reportScore("waves", 80, count);
        service.reportScore("kills", 7, count);
        service.poll();
        EXPECT_EQ(errors, 0);
        int empty = 0;
        // An empty board name is refused when reporting, although loadScores takes it to mean the
        // default board.
        service.reportScore("", 100, [&](const LocalGameError* error) { empty = error ? error->code : 0; });
        service.poll();
        EXPECT_EQ(empty, LocalGameError::invalidParameter);
    }
    LocalGameService restarted(settings);
    signIn(restarted);

    std::vector<LocalLeaderboardScore> all = loadBoard(restarted, "waves", LocalLeaderboardTimeScope::allTime);
    // The store holds one entry per player: the seeded 900 and the best of 120 and 80. The higher
    // value ranks first.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].playerId, "old");
    EXPECT_EQ(all[0].rank, 1);
    EXPECT_EQ(all[1].playerId, "me");
    EXPECT_EQ(all[1].value, 120); // a player's best only
    EXPECT_EQ(all[1].formattedValue, "120");
    EXPECT_EQ(all[1].rank, 2);

    std::vector<LocalLeaderboardScore> week = loadBoard(restarted, "waves", LocalLeaderboardTimeScope::week);
    ASSERT_EQ(week.size(), 1u);
    EXPECT_EQ(week[0].playerId, "me");
    // Ranks are counted within the time scope: with the old 900 filtered out, the same score moves
    // from rank 2 to rank 1.
    EXPECT_EQ(week[0].rank, 1);

    // The range runs past the end of a board with two entries, which gives a shorter list and no
    // error.
    std::vector<LocalLeaderboardScore> second = loadBoard(restarted, "", LocalLeaderboardTimeScope::allTime, 2, 5);
    ASSERT_EQ(second.size(), 1u); // the default board is the first scored
    EXPECT_EQ(second[0].category, "waves");
    EXPECT_EQ(second[0].playerId, "me");
    EXPECT_EQ(loadBoard(restarted, "kills", LocalLeaderboardTimeScope::today).at(0).value, 7);

    std::vector<std::string> categories;
    restarted.loadLeaderboardCategories(
        [&](const std::vector<std::string>& got, const std::vector<std::string>&, const LocalGameError* error) {
            EXPECT_EQ(error, nullptr);
            categories = got;
        });
    restarted.poll();
    EXPECT_EQ(categories, (std::vector<std::string>{"waves", "kills"}));

    std::vector<LocalLeaderboardScore> mine;
    restarted.loadScoresForPlayers("waves", {"me"},
                                   [&](const std::vector<LocalLeaderboardScore>& got, const LocalGameError*) {
                                       mine = got;
                                   });
    restarted.poll();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].value, 120);
}

// Adds an achievements file to the scratch folder. The folder must be declared before settings,
// whose initializer already takes a path from it.
struct LocalGameAchievementsTest : ::testing::Test {
    ScratchFolder folder;
    LocalGameServiceSettings settings = serviceSettings(folder, "me", "Ann");

    void SetUp() override
    {
        settings.achievementsPath = folder.path("achievements.txt");
        std::ofstream file(settings.achievementsPath);
        // Of these five lines two count. The comment and the line without tabs are skipped, and
        // the second "first" must not replace the earlier one.
        file << "# identifier, title, achieved, unachieved, points, hidden\n"
             << "first\tFirst wave\tYou held a wave.\tHold a wave.\t10\t0\n"
             << "broken line without tabs\n"
             << "secret\tSecret\tFound it.\tFind it.\t20\t1\n"
             << "first\tRepeated\ta\tb\t1\t0\n";
    }

    // Returns the reported progress by identifier. An achievement without any progress is absent,
    // not listed with 0, so an empty map means that nothing is recorded.
    std::map<std::string, double> progress(LocalGameService& service)
    {
        std::map<std::string, double> result;
        service.loadAchievements([&](const std::vector<LocalAchievementProgress>& got, const LocalGameError* error) {
            EXPECT_EQ(error, nullptr);
            for (const LocalAchievementProgress& p : got)
                result[p.identifier] = p.percentComplete;
        });
        service.poll();
        return result;
    }
};

TEST_F(LocalGameAchievementsTest, DescriptionsComeFromTheFileAndBadLinesAreSkipped)
{
    LocalGameService service(settings);
    signIn(service);
    std::vector<LocalAchievementDescription> descriptions;
    service.loadAchievementDescriptions(
        [&](const std::vector<LocalAchievementDescription>& got, const LocalGameError*) { descriptions = got; });
    service.poll();
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(descriptions[0].identifier, "first");
    // Still the title of the earlier line, not "Repeated".
    EXPECT_EQ(descriptions[0].title, "First wave");
    EXPECT_EQ(descriptions[0].achievedDescription, "You held a wave.");
    EXPECT_EQ(descriptions[0].maximumPoints, 10);
    EXPECT_FALSE(descriptions[0].hidden);
    EXPECT_EQ(descriptions[1].identifier, "secret");
    EXPECT_TRUE(descriptions[1].hidden);
}

TEST_F(LocalGameAchievementsTest, ProgressIsPersistedNeverGoesBackAndResets)
{
    {
        LocalGameService service(settings);
        signIn(service);
        std::vector<int> codes;
        auto record = [&](const LocalGameError* error) { codes.push_back(error ? error->code : 0); };
        // 25 after 40 is answered without an error but leaves 40 in place, and 150 is cut to 100.
        // Only the identifier that is not in the file gets an error, and it does not disturb the
        // requests before it.
        service.reportAchievement("first", 40.0, record);
        service.reportAchievement("first", 25.0, record);
        service.reportAchievement("secret", 150.0, record);
        service.reportAchievement("nobody", 10.0, record);
        service.poll();
        EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, LocalGameError::unknownAchievement}));
    }
    LocalGameService restarted(settings);
    signIn(restarted);
    std::map<std::string, double> kept = progress(restarted);
    EXPECT_EQ(kept, (std::map<std::string, double>{{"first", 40.0}, {"secret", 100.0}}));

    bool reset = false;
    restarted.resetAchievements([&](const LocalGameError* error) { reset = error == nullptr; });
    restarted.poll();
    EXPECT_TRUE(reset);
    EXPECT_TRUE(progress(restarted).empty());
    // A further service on the same store shows that the reset reached the file and not just the
    // memory of the one that made it.
    LocalGameService third(settings);
    signIn(third);
    EXPECT_TRUE(progress(third).empty());
}

TEST_F(LocalGameAchievementsTest, ADamagedStoreIsReportedAndReplacedByAnEmptyOne)
{
    {
        std::ofstream damaged(settings.storePath);
        damaged << "not a store at all\n\x01\x02";
    }
    LocalGameService service(settings);
    // Signing in must succeed in spite of the unreadable store; signIn() expects no error.
    signIn(service);
    EXPECT_TRUE(progress(service).empty());
    bool stored = false;
    service.reportAchievement("first", 50.0, [&](const LocalGameError* error) { stored = error == nullptr; });
    service.poll();
    EXPECT_TRUE(stored);

    // The damaged file was kept aside and the new store is readable again.
    int files = 0;
    // rfind with position 0 tests for a prefix. It finds the new "Ann.values" and the old file
    // under a longer name, hence two.
    for (const auto& entry : std::filesystem::directory_iterator(folder.dir))
        files += entry.path().filename().string().rfind("Ann.values", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 2);
    LocalGameService restarted(settings);
    signIn(restarted);
    EXPECT_EQ(progress(restarted), (std::map<std::string, double>{{"first", 50.0}}));
}

TEST(LocalGameServiceTest, RequestsWhileSignedOutAreRefused)
{
    ScratchFolder folder;
    LocalGameService service(serviceSettings(folder, "me", "Ann"));
    std::vector<int> codes;
    auto record = [&](const LocalGameError* error) { codes.push_back(error ? error->code : 0); };
    // The requests are queued without a sign-in and answered by one poll. Each gets its own
    // refusal, so four equal codes are expected, and a refused match search hands over a null
    // match.
    service.reportScore("waves", 1, record);
    service.reportAchievement("first", 1.0, record);
    service.resetAchievements(record);
    service.findMatch(LocalMatchRequest(), [&](std::shared_ptr<LocalGameMatch> match, const LocalGameError* error) {
        EXPECT_EQ(match, nullptr);
        record(error);
    });
    service.poll();
    EXPECT_EQ(codes, std::vector<int>(4, LocalGameError::notAuthenticated));
}

} // namespace
