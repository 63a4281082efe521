/*
 * Drives the Pulse network plugin first against an address where connecting fails and then, if
 * CV_SERVER_PROGRAM is defined, against a real server process started anew by each test. Requests
 * are written straight into the plugin's fields and acted on during the frames that runFramesUntil
 * runs; the tests then read the plugins' state and the events their listeners recorded. The
 * service settings are static, so each test sets them before it creates a plugin and clears them
 * after its plugins are gone.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/velmar/platform/ios/GameCenterFakes.h"
#include "tests/velmar/platform/ios/net/EngineFrames.h"
#include "realtime/common/src/UTF8String.h"
#include "realtime/loadbalancing/src/MutableRoom.h"
#include "velmar/platform/ios/GenericOSPluginPulseGameNetwork.h"
#include "velmar/platform/ios/VelmarPulseClient.h"

#ifdef CV_SERVER_PROGRAM
// Defined ahead of the include so that the header sees it.
#define CV_PROGRAM CV_SERVER_PROGRAM
#include "tests/game/ProgramRun.h"
#endif

namespace {

// Keeps every event type in order of arrival, repeats included, so a test can prove that an event
// came exactly once or not at all.
struct TypeRecorder : Object {
    std::vector<int32_t> seen;
    void onAny(Event* event = nullptr) { seen.push_back(event->type); }
    size_t count(int32_t type) const { return static_cast<size_t>(std::count(seen.begin(), seen.end(), type)); }
};

// The lobby's part: a rated match starts.
struct Lobby : Object {
    IGameNetwork* network = nullptr;
    // PulseDevice attaches this to kGNMatchConnected, so network must be set before the first
    // frame that can connect.
    void onRated(Event* = nullptr) { network->startGame(); }
};

// Asks for an automatch as the session core records one, without the
// reachability and sign-in checks of the lobby's path.
void requestAutomatch(IGameNetwork& network, int32_t players, int32_t group)
{
    // Only fields are written here; nothing is sent until frames run. The minimum is fixed at two
    // and players sets the maximum, so a call with 3 and 3 asks for 2 to 3 players in group 3.
    // Clearing the name keeps an earlier named request from leaking into this one.
    network.requestPending = true;
    network.customGameName.clear();
    network.requestMinPlayers = 2.0f;
    network.requestMaxPlayers = static_cast<float>(players);
    network.requestPlayerGroup = static_cast<float>(group);
    network.automatch = true;
}

TEST(PulseConnect, ThreeFailedAttemptsDropTheRequestWithTheConnectionEvent)
{
    GameCenterFixture fixture(false);
    setFrameRate(60);
    // Nobody answers on the discard port.
    GenericOSPluginPulseGameNetwork::setServiceSettings({"127.0.0.1:9", ""});
    {
        GenericOSPluginPulseGameNetwork plugin;
        plugin.updateLocalPlayer();
        TypeRecorder types;
        plugin.addAnyEventListener(FunctorWrapper(&types, &TypeRecorder::onAny));
        requestAutomatch(plugin, 2, 3);
        int32_t attempts = 0;
        // Starts from the present state, so only a later change into connecting counts as an
        // attempt.
        int32_t lastState = plugin.client->getState();
        ASSERT_TRUE(runFramesUntil(
            [&] {
                const int32_t state = plugin.client->getState();
                // Counts entries into the state, not frames spent in it: disconnected, connecting,
                // connecting, disconnected, connecting gives two attempts.
                if (state == kRealtimeConnecting && lastState != kRealtimeConnecting) ++attempts;
                lastState = state;
                return types.count(kGNCloudEvent) != 0;
            },
            120.0));
        // Attempts made inside a failure callback go unseen between frames.
        EXPECT_GE(attempts, 1);
        // The failure is reported once for the whole request, not once for each attempt.
        EXPECT_EQ(types.count(kGNCloudEvent), 1u);
        // With both flags down and the counter back at 0, nothing remains of the dropped request.
        EXPECT_FALSE(plugin.pendingConnect);
        EXPECT_FALSE(plugin.requestPending);
        EXPECT_EQ(plugin.client->connectAttempts, 0);
        EXPECT_EQ(types.count(kGNMatchReady), 0u);
    }
    // Done after the plugin's scope has closed, so the next test does not inherit an address where
    // nobody answers.
    GenericOSPluginPulseGameNetwork::setServiceSettings({});
}

void requestNamedGame(IGameNetwork& network, const std::string& name, int32_t players, int32_t group)
{
    // This call must come first because it clears customGameName; in the other order the name
    // would be lost. The automatch flag stays set for a named game too.
    requestAutomatch(network, players, group);
    network.customGameName = name;
}

#ifdef CV_SERVER_PROGRAM

// A cindervale-server on system-chosen ports of 127.0.0.1.
class ServerProcess {
public:
    // Starts the server and waits up to 20 seconds for it to report its address, returning true
    // once nameServer is filled. Port 0 lets the system choose a free port, so the real one can be
    // learnt only from the log. Extra arguments are appended after the fixed ones.
    bool start(const std::string& log, const std::vector<std::string>& extra = {})
    {
        logPath = log;
        std::vector<std::string> command = {CV_SERVER_PROGRAM, "--listen", "127.0.0.1:0", "--sharing", "off"};
        command.insert(command.end(), extra.begin(), extra.end());
        pid = program_run::startCommand(command, log);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const std::regex line(R"(listening name udp (127\.0\.0\.1:\d+))");
        // A pid that is not positive means no server was started, so the loop is skipped and the
        // result is false at once.
        while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
            // The log is opened afresh on each pass to pick up what was written since the last
            // one; a file that is not there yet simply gives no lines.
            std::ifstream in(log);
            std::string text;
            while (std::getline(in, text)) {
                std::smatch found;
                if (std::regex_search(text, found, line)) {
                    nameServer = found[1];
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Reads the log as it stands at the moment of the call, even while the server is running, and
    // gives an empty string if it cannot be opened.
    std::string output() const
    {
        std::ifstream in(logPath);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~ServerProcess()
    {
        // The check matters beyond a server that never started: kill with pid 0 would signal the
        // test's own process group, and with -1 every process it may signal.
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        // Waiting reaps the child, so no zombie is left and the server is gone before the next
        // test starts its own.
        waitpid(pid, nullptr, 0);
    }

    // Empty until start has returned true.
    std::string nameServer;

private:
    pid_t pid = 0;
    std::string logPath;
};

// One player's plugin with its recorder and lobby already attached. The listeners and
// lobby.network point at members of this same object, so it must stay where it was built; the
// tests keep devices as locals and pass only pointers to them.
class PulseDevice {
public:
    GenericOSPluginPulseGameNetwork network;
    TypeRecorder types;
    Lobby lobby;

    PulseDevice()
    {
        // The version becomes part of a named game's room name, as in "castle.v7.1.g3".
        network.setGameVersion("7.1");
        // Fills in the local player that id() reads.
        network.updateLocalPlayer();
        network.addAnyEventListener(FunctorWrapper(&types, &TypeRecorder::onAny));
        lobby.network = &network;
        network.addEventListener(kGNMatchConnected, FunctorWrapper(&lobby, &Lobby::onRated));
    }
    std::string id() const { return network.localPlayer->playerId; }
};

// The std::string is copied out before the temporary UTF8String, which holds the characters, is
// destroyed at the end of the statement.
std::string toStdString(const Realtime::Common::JString& text) { return Realtime::Common::UTF8String(text).cstr(); }

struct DataRecorder : Object {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> messages;
    // Attach this to kGNData only, because the cast to DataEvent is unchecked. The bytes are
    // copied, so a recorded message does not depend on the event's buffer after the callback
    // returns.
    void onData(Event* event = nullptr)
    {
        auto* data = static_cast<DataEvent*>(event);
        const auto* bytes = static_cast<const uint8_t*>(data->pointerValues["data"]);
        messages.emplace_back(data->stringValues["playerId"],
                              std::vector<uint8_t>(bytes, bytes + data->intValues["dataSize"]));
    }
};

TEST(PulseOnlineMatch, TwoDevicesAutomatchThroughTheServerStartAlikeExchangeATurnAndLeave)
{
    GameCenterFixture fixture(false);
    setFrameRate(60);
    ServerProcess server;
    ASSERT_TRUE(server.start(testing::TempDir() + "pulse-server.log")) << server.output();
    GenericOSPluginPulseGameNetwork::setServiceSettings({server.nameServer, ""});
    {
        PulseDevice first;
        PulseDevice second;
        // Players are looked up by id below, so two equal ids would make those checks meaningless.
        ASSERT_NE(first.id(), second.id());

        // Rooms for three; the two start without waiting for the third.
        requestAutomatch(first.network, 3, 3);
        // The first device must be in its room before the second asks; that makes it the creator
        // and gives it actor number 1.
        ASSERT_TRUE(runFramesUntil([&] { return first.network.isInOnlineMatch(); }, 30.0)) << server.output();
        EXPECT_EQ(first.network.client->getCurrentRoom().getCustomProperties().getSize(), 3u)
            << "ver, gId and mPl";
        requestAutomatch(second.network, 3, 3);
        // Each side learns of the other in its own time, so both counts are awaited before either
        // is relied on.
        ASSERT_TRUE(runFramesUntil(
            [&] { return first.network.roomPlayerCount == 2 && second.network.roomPlayerCount == 2; }, 30.0))
            << server.output();
        EXPECT_FALSE(first.network.handshakeBegun) << "not full";
        EXPECT_EQ(first.network.handshakeState, kHandshakeIdle);
        // With two of three places taken the handshake does not begin by itself, so both sides are
        // told to begin it.
        first.network.beginHandshake(false);
        second.network.beginHandshake(false);
        ASSERT_TRUE(runFramesUntil([&] { return first.network.inGame && second.network.inGame; }, 40.0))
            << "first: state " << first.network.client->getState() << " room " << first.network.roomPlayerCount
            << " handshake " << first.network.handshakeState << " pending " << first.network.pendingConnections
            << "; second: state " << second.network.client->getState() << " room "
            << second.network.roomPlayerCount << " handshake " << second.network.handshakeState << " pending "
            << second.network.pendingConnections << "\n"
            << server.output();

        // Actor numbers follow the order of entering the room, and the player numbers come out the
        // same: 1 for the first device and 2 for the second, as seen from both sides.
        EXPECT_EQ(first.network.localPlayer->actorNumber, 1);
        EXPECT_EQ(second.network.localPlayer->actorNumber, 2);
        EXPECT_EQ(first.network.localPlayer->playerNumber, 1);
        EXPECT_EQ(second.network.localPlayer->playerNumber, 2);
        ASSERT_NE(first.network.getPlayer(second.id(), false), nullptr);
        EXPECT_EQ(first.network.getPlayer(second.id(), false)->playerNumber, 2);
        EXPECT_EQ(second.network.getPlayer(first.id(), false)->playerNumber, 1);
        EXPECT_EQ(first.network.matchStartTime, second.network.matchStartTime) << "one seed";
        // Index 0 on the first device is the other player, not the device itself.
        EXPECT_EQ(first.network.getMatchPlayerId(0), second.id());
        EXPECT_EQ(first.types.count(kGNMatchReady), 1u);
        EXPECT_EQ(first.types.count(kGNGameStarting), 1u);
        EXPECT_EQ(second.types.count(kGNGameStarting), 1u);

        // A turn message goes to the other device under the sender's id.
        DataRecorder received;
        second.network.addEventListener(kGNData, FunctorWrapper(&received, &DataRecorder::onData));
        const std::vector<uint8_t> turn = {1, 2, 3, 4, 5};
        ASSERT_TRUE(first.network.writeOutgoing(turn.data(), static_cast<int32_t>(turn.size()), true));
        ASSERT_TRUE(runFramesUntil([&] { return !received.messages.empty(); }, 10.0));
        EXPECT_EQ(received.messages[0].first, first.id());

        // The started room is closed: a newcomer gets a room of its own.
        PulseDevice third;
        // The request has the same size and group as the running game, whose room still has a free
        // place. Only its being closed keeps the newcomer out, which actor number 1 and a count of
        // 1 then confirm.
        requestAutomatch(third.network, 3, 3);
        ASSERT_TRUE(runFramesUntil([&] { return third.network.isInOnlineMatch(); }, 30.0)) << server.output();
        EXPECT_EQ(third.network.localPlayer->actorNumber, 1);
        EXPECT_EQ(third.network.roomPlayerCount, 1);
        EXPECT_EQ(first.network.roomPlayerCount, 2);

        // Leaving ends the other's game with a player gone.
        first.network.endSession(kEndCancelled);
        ASSERT_TRUE(runFramesUntil([&] { return second.types.count(kGNPlayerLeft) != 0; }, 10.0));
        // Leaving is finished over later frames, not inside endSession, so the session check waits
        // for the disconnect.
        ASSERT_TRUE(runFramesUntil([&] { return first.network.client->getState() == kRealtimeDisconnected; }, 10.0));
        EXPECT_FALSE(first.network.isInSession());
    }
    GenericOSPluginPulseGameNetwork::setServiceSettings({});
}

// A game's world is built in one long frame of the update thread; both
// devices' connections must outlive it, however short the server's peer
// time-out, and carry the turns on afterwards.
TEST(PulseOnlineMatch, TwoDevicesStayInTheirGameThroughAFrameLongerThanTheServersPeerTimeOut)
{
    GameCenterFixture fixture(false);
    setFrameRate(60);
    ServerProcess server;
    // A time-out of 3 seconds keeps the test short: the 6 second pause below is already twice as
    // long.
    ASSERT_TRUE(server.start(testing::TempDir() + "pulse-held-server.log", {"--peer-timeout", "3"})) << server.output();
    GenericOSPluginPulseGameNetwork::setServiceSettings({server.nameServer, ""});
    {
        PulseDevice first;
        PulseDevice second;
        requestAutomatch(first.network, 2, 4);
        ASSERT_TRUE(runFramesUntil([&] { return first.network.isInOnlineMatch(); }, 30.0)) << server.output();
        requestAutomatch(second.network, 2, 4);
        // The room is for two and is now full, so the handshake begins without the beginHandshake
        // calls that the half-filled room of three needed.
        ASSERT_TRUE(runFramesUntil([&] { return first.network.inGame && second.network.inGame; }, 40.0))
            << server.output();

        // No frame for twice the peer time-out.
        std::this_thread::sleep_for(std::chrono::seconds(6));

        DataRecorder received;
        second.network.addEventListener(kGNData, FunctorWrapper(&received, &DataRecorder::onData));
        const std::vector<uint8_t> turn = {6, 7, 8};
        ASSERT_TRUE(first.network.writeOutgoing(turn.data(), static_cast<int32_t>(turn.size()), true));
        // A failure here does not stop the test, so the checks below still show whether a player
        // left, a session ended or the server timed out.
        EXPECT_TRUE(runFramesUntil([&] { return !received.messages.empty(); }, 10.0)) << server.output();
        // The counts are unsigned, so a sum of 0 means neither device saw the event.
        EXPECT_EQ(first.types.count(kGNPlayerLeft) + second.types.count(kGNPlayerLeft), 0u);
        EXPECT_EQ(first.types.count(kGNSessionEnded) + second.types.count(kGNSessionEnded), 0u);
        EXPECT_EQ(first.network.client->getState(), kRealtimeInRoom);
        EXPECT_EQ(second.network.client->getState(), kRealtimeInRoom);
        // The leading space matters: text such as "--peer-timeout" does not match.
        EXPECT_EQ(server.output().find(" timeout"), std::string::npos) << server.output();
    }
    GenericOSPluginPulseGameNetwork::setServiceSettings({});
}

TEST(PulseOnlineMatch, ANamedGameIsHostedByItsCreatorWhoAloneRemovesPlayersAndWhoseLeavingEndsIt)
{
    GameCenterFixture fixture(false);
    setFrameRate(60);
    ServerProcess server;
    ASSERT_TRUE(server.start(testing::TempDir() + "pulse-named-server.log")) << server.output();
    GenericOSPluginPulseGameNetwork::setServiceSettings({server.nameServer, ""});
    {
        PulseDevice host;
        PulseDevice guest;
        PulseDevice other;
        requestNamedGame(host.network, "castle", 4, 3);
        // The host must be in the room before the others ask for the same name, or one of them
        // could create it instead.
        ASSERT_TRUE(runFramesUntil([&] { return host.network.isInOnlineMatch(); }, 30.0)) << server.output();
        EXPECT_TRUE(host.network.isHost);
        // The room name is built from the game name, the version and the group, so only requests
        // alike in all three meet.
        EXPECT_EQ(toStdString(host.network.client->getRoomName()), "castle.v7.1.g3");
        // Three of four places get taken, so the room never fills.
        for (PulseDevice* joining : {&guest, &other}) requestNamedGame(joining->network, "castle", 4, 3);
        ASSERT_TRUE(runFramesUntil([&] { return host.network.roomPlayerCount == 3; }, 30.0)) << server.output();
        // The host may see three players before the guests do, so their own counts are awaited
        // before their state is read.
        ASSERT_TRUE(runFramesUntil([&] { return guest.network.roomPlayerCount == 3 && other.network.roomPlayerCount == 3; },
                                   10.0));
        EXPECT_FALSE(guest.network.isHost);
        EXPECT_FALSE(host.network.handshakeBegun) << "a named game waits for its host";

        // A guest's kick is ignored; the host's removes the player.
        guest.network.kickMatchPlayer(other.id());
        // The guest's attempt goes first, so had it worked, the other player would have been told
        // of an end by the time the guest is out. The host's count must also stop at 2.
        host.network.kickMatchPlayer(guest.id());
        ASSERT_TRUE(runFramesUntil([&] { return guest.types.count(kGNSessionEndedBeforeGame) != 0; }, 10.0));
        EXPECT_EQ(other.types.count(kGNSessionEndedBeforeGame), 0u);
        ASSERT_TRUE(runFramesUntil([&] { return host.network.roomPlayerCount == 2; }, 10.0));

        // The host leaving ends the game for the others.
        EndRecorder ended;
        // The game never started, so the end arrives as kGNSessionEndedBeforeGame, not
        // kGNSessionEnded.
        other.network.addEventListener(kGNSessionEndedBeforeGame, FunctorWrapper(&ended, &EndRecorder::onEnded));
        host.network.endSession(kEndCancelled);
        ASSERT_TRUE(runFramesUntil([&] { return ended.reason != 0; }, 10.0)) << server.output();
        // The remaining player gets its own reason, not the kEndCancelled that the host passed.
        EXPECT_EQ(ended.reason, kEndPlayerLeft);
    }
    GenericOSPluginPulseGameNetwork::setServiceSettings({});
}

#endif

}  // namespace
