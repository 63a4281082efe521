/*
 * These tests drive the plug-in through sign-in, peer sessions, matches and views, and read the
 * results from its event queue and public fields. Requests go to the fakes, a call to
 * showServiceView() delivers the waiting answers, and match or session callbacks are made straight
 * on the plug-in's helper or session delegate. Events are inspected while still queued and are not
 * dispatched, so they add up over a test. In each test the fixture is declared before the plug-in,
 * so the factories are there first and go last.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/velmar/platform/ios/GameCenterFakes.h"
#include "velmar/engine/core/GlobalEvents.h"

namespace {

// Returns the matching events in queue order without removing them. The pointers still belong to
// the network and are good only while the events stay in its queue.
std::vector<DataEvent*> queuedOf(IGameNetwork& network, int32_t type)
{
    std::vector<DataEvent*> found;
    for (DataEvent* event : network.eventQueue) {
        if (event->type == type) found.push_back(event);
    }
    return found;
}

// Signs the plug-in in through the fake service, as the tick delivers it.
void signIn(IOSPluginGameNetwork& plugin, GameCenterFixture& fixture)
{
    plugin.authenticate();
    // The service is made by the time authenticate() returns, so a null pointer here means the
    // fixture's factory was never used.
    ASSERT_NE(fixture.service, nullptr);
    plugin.showServiceView();
    ASSERT_TRUE(plugin.loggedIn);
}

// One row of the support table. The name becomes part of the test's name, so it has to be unique
// and made of letters, digits and underscores.
struct SupportCase {
    const char* name;
    int32_t deviceCode;
    bool configured;
    bool supported;
};

class PluginSupport : public testing::TestWithParam<SupportCase> {};

TEST_P(PluginSupport, FollowsDeviceCodeAndConfiguredPlayer)
{
    const SupportCase& c = GetParam();
    GameCenterFixture fixture(c.configured, c.deviceCode);
    IOSPluginGameNetwork plugin;
    EXPECT_EQ(plugin.isSupported(), c.supported);
    // Without support there is nothing to sign in to.
    EXPECT_EQ(plugin.needsLogin(), c.supported);
    if (!c.supported) {
        EXPECT_FALSE(plugin.loggedIn);
        EXPECT_TRUE(plugin.logoutReported);
        // No record for a player who is not signed in: single games count
        // the local player as no network player.
        EXPECT_EQ(plugin.localPlayer, nullptr);
    }
    // Decided once.
    fixture.service->configured = !c.configured;
    EXPECT_EQ(plugin.isSupported(), c.supported);
}

// Support needs both the code 26 and a configured player. Each failing row breaks just one of the
// two conditions, so it is clear which one was noticed.
INSTANTIATE_TEST_SUITE_P(Cases, PluginSupport,
                         testing::Values(SupportCase{"desktop", 26, true, true},
                                         SupportCase{"desktopNoPlayer", 26, false, false},
                                         SupportCase{"code2", 2, true, false},
                                         SupportCase{"code1", 1, true, false},
                                         SupportCase{"code5", 5, true, false}),
                         [](const testing::TestParamInfo<SupportCase>& info) { return info.param.name; });

TEST(PluginSignIn, ConfiguredPlayerSignsInAndMissingOneIsRefused)
{
    {
        GameCenterFixture fixture;
        IOSPluginGameNetwork plugin;
        signIn(plugin, fixture);
        EXPECT_EQ(queuedOf(plugin, kGNLoggedIn).size(), 1u);
        EXPECT_EQ(plugin.localPlayer->playerId, "local-1");
        EXPECT_EQ(plugin.localPlayer->name, "Ana");
        EXPECT_EQ(plugin.localPlayer->displayName, "Ana D.");
    }
    {
        GameCenterFixture fixture;
        IOSPluginGameNetwork plugin;
        // Called for its side effect: it makes the service, so that refuseSignIn can be set before
        // the sign-in starts.
        plugin.isSupported();
        fixture.service->refuseSignIn = true;
        plugin.authenticate();
        plugin.showServiceView();
        EXPECT_FALSE(plugin.loggedIn);
        EXPECT_TRUE(plugin.loginRefused);
        EXPECT_EQ(queuedOf(plugin, kGNLoginRefused).size(), 1u);
    }
}

TEST(PluginPeerSession, FifthConnectionRequestIsDeniedWithoutAnEvent)
{
    GameCenterFixture fixture;
    IOSPluginGameNetwork plugin;
    std::string own = plugin.hostLocalGame("Host", "sid");
    ASSERT_EQ(fixture.sessions.size(), 1u);
    EXPECT_EQ(own, "peer-1");
    FakePeerSession& session = *fixture.sessions[0];
    ASSERT_NE(session.sessionDelegate, nullptr);

    // The peers are entered straight into the map, as only their number matters. With three
    // connected, a fourth request is still accepted.
    for (const char* id : {"p1", "p2", "p3"}) plugin.connectedPeers[id] = id;
    size_t before = plugin.eventQueue.size();
    session.sessionDelegate->didReceiveConnectionRequest(session, "p4");
    EXPECT_TRUE(session.denied.empty());
    EXPECT_EQ(plugin.pendingPeers.count("p4"), 1u);
    EXPECT_GT(plugin.eventQueue.size(), before);

    // Moves p4 from pending to connected by hand. Now four are connected and none is pending, so
    // p5 would be the fifth.
    plugin.connectedPeers["p4"] = "p4";
    plugin.pendingPeers.clear();
    before = plugin.eventQueue.size();
    session.sessionDelegate->didReceiveConnectionRequest(session, "p5");
    EXPECT_EQ(session.denied, std::vector<std::string>{"p5"});
    EXPECT_EQ(plugin.pendingPeers.count("p5"), 0u);
    // A denied request must leave the queue as it was, so the player never hears of it.
    EXPECT_EQ(plugin.eventQueue.size(), before);
}

TEST(PluginPeerSession, SessionBecomesAvailableOnTheNextTickAndRetiresAfterTheMatch)
{
    GameCenterFixture fixture;
    IOSPluginGameNetwork plugin;
    signIn(plugin, fixture);
    plugin.hostLocalGame("Host", "sid");
    FakePeerSession* session = fixture.sessions.at(0);
    // Hosting creates the session but does not announce it; the next tick does that and clears
    // sessionCreated.
    EXPECT_FALSE(session->available);
    plugin.showServiceView();
    EXPECT_TRUE(session->available);
    EXPECT_FALSE(plugin.sessionCreated);

    plugin.disconnectMatch();
    EXPECT_FALSE(plugin.isInLocalSession());
    // The ended session is set aside rather than destroyed at once, and the next tick takes it
    // down.
    ASSERT_EQ(plugin.retiredSessions.size(), 1u);
    // Drops the earlier "available peer-1" line, so that only the teardown is compared.
    fixture.sessionLog->clear();
    plugin.showServiceView();
    EXPECT_TRUE(plugin.retiredSessions.empty());
    // The order counts: peers are cut off first, then the session is hidden, then released. The
    // session pointer is stale by now, so the test reads the shared log instead.
    EXPECT_EQ(*fixture.sessionLog,
              (std::vector<std::string>{"disconnect peer-1", "unavailable peer-1", "released peer-1"}));
}

TEST(PluginMatch, PlayersThatCannotBeLoadedEndTheMatchWithAPlayerLeft)
{
    GameCenterFixture fixture;
    IOSPluginGameNetwork plugin;
    signIn(plugin, fixture);
    // The test keeps its own share of the match, so it can still look at it after the plug-in has
    // let go.
    auto found = std::make_shared<FakeMatch>();
    plugin.takeMatch(found);
    ASSERT_TRUE(plugin.isInOnlineMatch());
    // The fake reads this when the tick delivers the answer, so the player load asked for by
    // startMatch() fails.
    fixture.service->failPlayerLoad = true;
    plugin.startMatch();
    // The fake match names two players, and the count starts one above that.
    EXPECT_EQ(plugin.pendingConnections, 3);
    plugin.showServiceView();
    std::vector<DataEvent*> ended = queuedOf(plugin, kGNSessionEndedBeforeGame);
    ASSERT_EQ(ended.size(), 1u);
    // A failed load is treated like a departure: one event with this reason, and the match is
    // disconnected.
    EXPECT_EQ(ended[0]->intValues["reason"], kEndPlayerLeft);
    EXPECT_FALSE(plugin.isInOnlineMatch());
    EXPECT_TRUE(found->disconnected);
}

TEST(PluginMatch, LoadedPlayersAreNumberedByTheirIds)
{
    GameCenterFixture fixture;
    IOSPluginGameNetwork plugin;
    signIn(plugin, fixture);
    plugin.takeMatch(std::make_shared<FakeMatch>());
    plugin.startMatch();
    plugin.showServiceView();
    ASSERT_EQ(plugin.joinedPlayers.size(), 2u);
    // The match lists b-player before a-player, yet the numbers follow the sorted ids with the
    // local one included: a-player is 1, b-player is 2, local-1 is 3.
    EXPECT_EQ(plugin.joinedPlayers["a-player"]->playerNumber, 1);
    EXPECT_EQ(plugin.joinedPlayers["b-player"]->playerNumber, 2);
    EXPECT_EQ(plugin.localPlayer->playerNumber, 3);
    EXPECT_EQ(plugin.joinedPlayers["a-player"]->displayName, "Shown a-player");
}

TEST(PluginMatch, DeclinedInviteeIsReportedAndRestartsTheTimeOut)
{
    GameCenterFixture fixture;
    IOSPluginGameNetwork plugin;
    signIn(plugin, fixture);
    // The request is set up directly in the plug-in's fields; the next tick turns it into a search
    // and clears requestPending.
    plugin.requestPending = true;
    plugin.automatch = true;
    plugin.requestMinPlayers = 2;
    plugin.requestMaxPlayers = 4;
    plugin.inviteeIds = {"friend-1", "friend-2"};
    plugin.showServiceView();
    ASSERT_EQ(fixture.service->matchRequests.size(), 1u);
    // A reference into the fake's list, valid only while no further search is made, since adding
    // one may move the elements.
    LocalMatchRequest& request = fixture.service->matchRequests[0];
    EXPECT_EQ(request.playersToInvite, (std::vector<std::string>{"friend-1", "friend-2"}));
    EXPECT_EQ(request.inviteMessage, "Want to play a game with me?");
    ASSERT_TRUE(request.inviteeResponseHandler);
    EXPECT_FALSE(plugin.requestPending);

    // A low value makes the restart visible: it must jump from 5 back to 7200 frames, two minutes
    // at 60 frames a second.
    plugin.timeoutFrames = 5;
    request.inviteeResponseHandler("friend-1", LocalInviteResponse::declined);
    std::vector<DataEvent*> answers = queuedOf(plugin, kGNInviteeAnswered);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->intValues["response"], 54);
    EXPECT_EQ(answers[0]->stringValues["playerId"], "friend-1");
    EXPECT_EQ(plugin.timeoutFrames, 60 * 60 * 2);

    // An acceptance restarts the time-out too, without an event.
    plugin.timeoutFrames = 5;
    request.inviteeResponseHandler("friend-2", LocalInviteResponse::accepted);
    EXPECT_EQ(queuedOf(plugin, kGNInviteeAnswered).size(), 1u);
    EXPECT_EQ(plugin.timeoutFrames, 60 * 60 * 2);
}

TEST(PluginMatch, InviteResponsesMapOntoTheirCodes)
{
    GameCenterFixture fixture;
    IOSPluginGameNetwork plugin;
    // Responses 1 to 5 become 54 to 58, which is the response plus 53. Values outside that range,
    // here 0 and 6, still give an event, but with the code 0.
    const std::vector<std::pair<int32_t, int32_t>> table{{1, 54}, {2, 55}, {3, 56}, {4, 57}, {5, 58}, {0, 0}, {6, 0}};
    for (const auto& row : table) plugin.onInviteResponse("x", row.first);
    std::vector<DataEvent*> answers = queuedOf(plugin, kGNInviteeAnswered);
    ASSERT_EQ(answers.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(answers[i]->intValues["response"], table[i].second) << "response " << table[i].first;
    }
}

TEST(PluginMatch, DataFromAMatchOrSessionNotCurrentIsIgnored)
{
    GameCenterFixture fixture;
    RecordingPlugin plugin;
    signIn(plugin, fixture);
    auto current = std::make_shared<FakeMatch>();
    // Never handed to the plug-in, so its address matches no current match. That is all that tells
    // its callbacks from valid ones.
    FakeMatch stale;
    plugin.takeMatch(current);
    GameCenterHelper* helper = plugin.centerDelegate;
    ASSERT_NE(helper, nullptr);
    const uint8_t bytes[16] = {};
    helper->matchDidReceiveData(&stale, bytes, sizeof bytes, "stranger");
    helper->matchDidReceiveData(current.get(), bytes, sizeof bytes, "a-player");
    // A failure reported by a match that is not current must not end the running one.
    helper->matchDidFail(&stale, LocalGameError{});
    EXPECT_TRUE(plugin.isInOnlineMatch());
    EXPECT_EQ(plugin.receivedFrom, std::vector<std::string>{"a-player"});

    plugin.disconnectMatch();
    plugin.hostLocalGame("Host", "sid");
    FakePeerSession* first = fixture.sessions.at(0);
    // Hosting again replaces the session. The first one is still used below, which works because
    // no tick runs in between; a tick is what releases sessions that were set aside.
    plugin.hostLocalGame("Host", "sid");
    FakePeerSession* second = fixture.sessions.at(1);
    helper->receiveData(*first, "old-peer", bytes, sizeof bytes);
    helper->didFail(*first, "broken");
    helper->receiveData(*second, "new-peer", bytes, sizeof bytes);
    EXPECT_TRUE(plugin.isInLocalSession());
    // The list holds what got through over the whole test: the data from the stale match and from
    // the first session is missing.
    EXPECT_EQ(plugin.receivedFrom, (std::vector<std::string>{"a-player", "new-peer"}));
}

TEST(PluginMatch, MatchErrorsEndTheSession)
{
    struct Case {
        const char* name;
        // Plays the failing callback on the helper, with the match that is current at that moment.
        std::function<void(GameCenterHelper&, FakeMatch&)> fault;
        int32_t reason;
    };
    const std::vector<Case> cases{
        {"connectionFailed",
         [](GameCenterHelper& h, FakeMatch& m) { h.matchConnectionWithPlayerFailed(&m, "a-player", {}); }, 44},
        {"matchFailed", [](GameCenterHelper& h, FakeMatch& m) { h.matchDidFail(&m, {}); }, 49},
    };
    for (const Case& c : cases) {
        // A new fixture and plug-in for each case, so the queue holds only the event of that case.
        GameCenterFixture fixture;
        IOSPluginGameNetwork plugin;
        signIn(plugin, fixture);
        auto current = std::make_shared<FakeMatch>();
        plugin.takeMatch(current);
        c.fault(*plugin.centerDelegate, *current);
        std::vector<DataEvent*> ended = queuedOf(plugin, kGNSessionEndedBeforeGame);
        ASSERT_EQ(ended.size(), 1u) << c.name;
        EXPECT_EQ(ended[0]->intValues["reason"], c.reason) << c.name;
    }
}

TEST(PluginMatch, SendsGoThroughTheMatchAndAFailedOneEndsTheSession)
{
    GameCenterFixture fixture;
    IOSPluginGameNetwork plugin;
    signIn(plugin, fixture);
    auto current = std::make_shared<FakeMatch>();
    plugin.takeMatch(current);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    plugin.sendToAll(bytes, 4, true);
    plugin.sendToPlayers(bytes, 4, {"a-player"}, false);
    // Both ways of sending reach the match, the one to everybody and the one to named players, and
    // the fake counts them together.
    EXPECT_EQ(current->sends, 2);
    EXPECT_TRUE(queuedOf(plugin, kGNSessionEndedBeforeGame).empty());

    current->failSends = true;
    // The session ends on the false return value alone, as the fake fills in no error.
    plugin.sendToAll(bytes, 4, false);
    std::vector<DataEvent*> ended = queuedOf(plugin, kGNSessionEndedBeforeGame);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0]->intValues["reason"], kEndServiceFailed);
}

TEST(PluginViews, ViewTakesTheSlotUntilItFinishes)
{
    GameCenterFixture fixture;
    IOSPluginGameNetwork plugin;
    signIn(plugin, fixture);
    // Only raises the request; the view takes the slot at the next tick.
    plugin.prepare();
    EXPECT_TRUE(plugin.dashboardRequested);
    plugin.showServiceView();
    EXPECT_FALSE(plugin.dashboardRequested);
    // While this is false no other view may show. The countdown starts from 120 in the same tick.
    EXPECT_FALSE(plugin.serviceViewFree);
    EXPECT_TRUE(plugin.serviceViewShown);
    EXPECT_EQ(plugin.loadingState, kLoadingShowRequested);
    EXPECT_EQ(plugin.loadingCountdown, 120);
    // The default presenter finishes at once: the next tick frees the slot.
    plugin.showServiceView();
    EXPECT_TRUE(plugin.serviceViewFree);
    EXPECT_FALSE(plugin.serviceViewShown);
    EXPECT_EQ(plugin.loadingState, kLoadingCloseRequested);
}

TEST(PluginFactory, StartUpMakesThePluginCurrentAndShutDownRemovesIt)
{
    // The fixture matters here too: the plug-in made by the start-up event must find the fake
    // factories.
    GameCenterFixture fixture;
    ASSERT_EQ(currentGameNetwork, getGameNetwork());
    // Event 6 puts the plug-in in place of the default network, and event 2 below puts the default
    // back. The cast gives null if the default were still current.
    dispatchGlobalEvent(6);
    EXPECT_NE(dynamic_cast<IOSPluginGameNetwork*>(currentGameNetwork), nullptr);
    dispatchGlobalEvent(2);
    EXPECT_EQ(currentGameNetwork, getGameNetwork());
}

}  // namespace
