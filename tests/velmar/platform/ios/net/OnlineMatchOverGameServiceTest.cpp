/*
 * Runs two network plugins in one process against local game services, from login through
 * automatch and the players' handshake to a started game, and then has one side leave. Progress
 * comes from frames run by runFramesUntil, while listeners begin the handshake and record what
 * happens. The service factory, reachability and device code are shared by the whole process, so
 * they are set before either plugin exists and put back after both are destroyed.
 */
#include <gtest/gtest.h>

#include "tests/velmar/platform/ios/net/EngineFrames.h"
#include "tests/velmar/platform/linux/LocalGameServiceFixture.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/platform/ios/IOSPluginGameNetwork.h"
#include "velmar/services/Device.h"
#include "velmar/services/IReachability.h"

namespace {

// Fixed answers keep the result independent of the network state of the machine running the test.
class Reachable : public IReachability {
public:
    bool isInternetReachable() override { return true; }
    bool isLocalWifiReachable() override { return true; }
};

struct TypeRecorder : Object {
    std::string seen;
    // Types are kept as decimal text in order of arrival, so 3 followed by 12 reads "3 12 "; the
    // text is printed only if the game fails to start in time.
    void onAny(Event* event = nullptr) { seen += std::to_string(event->type) + " "; }
};

// The lobby's part: a connected match begins its player exchange, which
// starts the game once every player's info is in.
struct Lobby : Object {
    IGameNetwork* network = nullptr;
    void onConnected(Event* = nullptr) { network->beginHandshake(false); }
};

TEST(OnlineMatchOverGameService, TwoSignedInDevicesAutomatchAndStartAlike)
{
    ScratchFolder folder;
    LocalGameServiceSettings alpha = serviceSettings(folder, "alpha-id", "Alpha");
    LocalGameServiceSettings bravo = serviceSettings(folder, "bravo-id", "Bravo");
    // Both services share one port and search only the loopback address, so the two must agree
    // here to meet.
    alpha.discoveryPort = bravo.discoveryPort = freeUdpPort();
    alpha.searchAddresses = bravo.searchAddresses = {"127.0.0.1"};
    std::vector<LocalGameServiceSettings> queue{alpha, bravo};
    // Each call takes the front entry, so the first plugin becomes alpha and the second bravo. The
    // queue holds two entries and must not be asked for a third. It is captured by reference, so
    // the factory has to be cleared before this function returns.
    IOSPluginGameNetwork::setServiceFactory([&queue](const std::string& version) {
        LocalGameServiceSettings next = queue.front();
        queue.erase(queue.begin());
        next.gameVersion = version;
        return std::make_unique<LocalGameService>(next);
    });
    Reachable reachable;
    setReachability(&reachable);
    int32_t savedCode = deviceCode;
    deviceCode = 26;
    setFrameRate(60);

    {
        // The inner scope destroys both plugins before the shared settings below are put back.
        IOSPluginGameNetwork first;
        IOSPluginGameNetwork second;
        for (IOSPluginGameNetwork* device : {&first, &second}) {
            device->setGameVersion("2");
            ASSERT_TRUE(device->isSupported());
            device->login();
        }
        ASSERT_TRUE(runFramesUntil([&] { return first.loggedIn && second.loggedIn; }, 5.0));
        EXPECT_EQ(first.localPlayer->playerId, "alpha-id");

        TypeRecorder types;
        first.addAnyEventListener(FunctorWrapper(&types, &TypeRecorder::onAny));
        EndRecorder early;
        first.addEventListener(kGNSessionEndedBeforeGame, FunctorWrapper(&early, &EndRecorder::onEnded));
        Lobby firstLobby;
        Lobby secondLobby;
        firstLobby.network = &first;
        secondLobby.network = &second;
        // Listeners are attached before findMatch, so a connection made in the first frames cannot
        // be missed.
        first.addEventListener(kGNMatchConnected, FunctorWrapper(&firstLobby, &Lobby::onConnected));
        second.addEventListener(kGNMatchConnected, FunctorWrapper(&secondLobby, &Lobby::onConnected));
        ASSERT_TRUE(first.findMatch(2, 2, 7, true));
        ASSERT_TRUE(second.findMatch(2, 2, 7, true));
        ASSERT_TRUE(runFramesUntil([&] { return first.inGame && second.inGame; }, 30.0))
            << "first: match " << first.isInOnlineMatch() << " handshake " << first.handshakeState << " pending "
            << first.pendingConnections << "; second: match " << second.isInOnlineMatch() << " handshake "
            << second.handshakeState << " pending " << second.pendingConnections << " ended " << early.reason << " events " << types.seen
            << " requestPending " << first.requestPending << " viewFree " << first.serviceViewFree << " active "
            << first.matchmakingActive;
        // Both devices must hold the same start time and agree on the numbering: alpha is 1 and
        // bravo is 2, whichever side is asked.
        EXPECT_EQ(first.matchStartTime, second.matchStartTime);
        EXPECT_EQ(first.getPlayer("bravo-id", false)->playerNumber, 2);
        EXPECT_EQ(second.getPlayer("alpha-id", false)->playerNumber, 1);
        EXPECT_EQ(first.localPlayer->playerNumber, 1);
        EXPECT_EQ(second.localPlayer->playerNumber, 2);
        // Exactly one side is host, but the test does not fix which.
        EXPECT_NE(first.isHost, second.isHost);

        // The other side leaving ends the game with a player left.
        EndRecorder ended;
        second.addEventListener(kGNSessionEnded, FunctorWrapper(&ended, &EndRecorder::onEnded));
        first.endSession(kEndCancelled);
        // Any nonzero reason ends the wait; the check after it then tells whether it was the right
        // one.
        ASSERT_TRUE(runFramesUntil([&] { return ended.reason != 0; }, 10.0));
        EXPECT_EQ(ended.reason, kEndPlayerLeft);
    }
    deviceCode = savedCode;
    // The reachability object and the queue are locals, so nothing may refer to them once the test
    // returns.
    setReachability(nullptr);
    IOSPluginGameNetwork::setServiceFactory(nullptr);
}

}  // namespace
