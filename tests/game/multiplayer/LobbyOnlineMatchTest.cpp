// The game's lobby over the realtime plug-in against our own server, run in
// this process on 127.0.0.1: the player taps Global and Start, another device
// asks for the same automatch, and the lobby rates the connection, starts the
// match and closes itself keeping the session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <regex>
#include <streambuf>
#include <string>
#include <thread>

#include "game/multiplayer/MultiplayerWindow.h"
#include "server/ServerProgram.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "tests/velmar/platform/ios/GameCenterFakes.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/InputTextFieldWindow.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/platform/ios/GenericOSPluginPulseGameNetwork.h"
#include "velmar/services/Device.h"
#include "velmar/services/IReachability.h"

namespace {

// What the server prints, readable while its thread writes.
class SharedText : public std::streambuf {
public:
    // Hands out a copy made under the lock, so the caller can search it while the server goes on
    // printing.
    std::string text()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return written;
    }

protected:
    // No buffer is set on the stream, so single characters come through here and longer text
    // through xsputn(); both append under the same lock.
    int overflow(int c) override
    {
        if (c != traits_type::eof()) {
            std::lock_guard<std::mutex> hold(mutex);
            written.push_back(static_cast<char>(c));
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        written.append(s, static_cast<size_t>(n));
        return n;
    }

private:
    std::mutex mutex;
    std::string written;
};

// cindervale-server on system-chosen ports, in a thread of this process.
class InProcessServer {
public:
    // Everything the thread uses, from the two streams to stop, is declared above thread and so is
    // ready before it starts. The 5 is the number of entries in argv.
    InProcessServer()
        : out(&outText), err(&errText), thread([this] {
              const char* argv[] = {"cindervale-server", "--listen", "127.0.0.1:0", "--sharing", "off"};
              status = cvserver::runServer(5, argv, out, err, stop, false);
          })
    {
    }
    ~InProcessServer()
    {
        // stop is the flag runServer() was given to watch. The join must come before the members
        // go, since the thread still writes to them.
        stop = true;
        thread.join();
    }
    // "127.0.0.1:PORT" of the name server's UDP socket, empty when it never said.
    std::string waitForNameServer()
    {
        const std::regex line(R"(listening name udp (127\.0\.0\.1:\d+))");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            std::smatch found;
            // The match points into text, so text has to be a named copy that lives until found[1]
            // has become the returned string.
            const std::string text = outText.text();
            if (std::regex_search(text, found, line))
                return found[1];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    std::string log() { return outText.text() + errText.text(); }

private:
    SharedText outText;
    SharedText errText;
    std::ostream out;
    std::ostream err;
    std::atomic<bool> stop{false};
    int status = -1;
    std::thread thread;
};

// This machine counts as online: the server is on it.
class Online : public IReachability {
public:
    bool isInternetReachable() override { return true; }
};

// The other device's lobby: it asked for the same automatch and starts once rated.
struct OtherLobby : Object {
    IGameNetwork* network = nullptr;
    void onRated(Event* = nullptr) { network->startGame(); }
};

// Frames as the engine runs them: the main thread's tick, the update step
// with the widgets, the service step; until `done` or the time is up.
bool runFramesUntil(const std::function<bool()>& done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // The events go out in this order each frame, and the widgets are validated before done()
        // is asked, so it judges a completed frame. One frame runs even when done() already holds.
        for (int32_t event : {8, 11, 12, 14, 15, 16})
            dispatchGlobalEvent(event);
        DisplayObject::validateInvalidatedObjects();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return false;
}

// The server, the two devices' plug-ins and this device's lobby, open.
class LobbyOnlineMatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This setting belongs to the whole process, so the old value is kept for TearDown() to
        // put back.
        previousSystem = systemAtLeast6;
        systemAtLeast6 = true;
        setReachability(&online);
        // The port is chosen by the system, so the address has to be read from the server's output
        // before the plug-ins can be pointed at it.
        nameServer = server.waitForNameServer();
        ASSERT_FALSE(nameServer.empty()) << server.log();
        GenericOSPluginPulseGameNetwork::setServiceSettings({nameServer, ""});
        mine = std::make_unique<GenericOSPluginPulseGameNetwork>();
        theirs = std::make_unique<GenericOSPluginPulseGameNetwork>();
        for (GenericOSPluginPulseGameNetwork* network : {mine.get(), theirs.get()}) {
            network->setGameVersion("7.1");
            network->updateLocalPlayer();
        }
        other.network = theirs.get();
        theirs->addEventListener(kGNMatchConnected, FunctorWrapper(&other, &OtherLobby::onRated));
        setGameNetwork(mine.get());
        screen = new Layer2D();
        lobby = new MultiplayerWindow();
        screen->addWindow(lobby);
        // The second device asks with the same 2, 2 and 3, so both want the same kind of match.
        lobby->minPlayers = 2;
        lobby->maxPlayers = 2;
        lobby->playerGroup = 3;
        lobby->show(false, -1);
        ASSERT_TRUE(lobby->isOpen());
        ASSERT_EQ(lobby->getState(), kLobbyTabs) << "online play is supported";
        lobby->globalTab->dispatchEvent(kButtonClick);
        ASSERT_EQ(lobby->getState(), kLobbyOnlineChoice) << "signed in to the cloud";
    }
    void TearDown() override
    {
        // A failed ASSERT in SetUp() still leads here, perhaps before the plug-ins were made.
        if (mine != nullptr) {
            mine->endSession(kEndCancelled);
            theirs->endSession(kEndCancelled);
            // The condition never holds, so this runs frames for the full 0.3 s after both
            // sessions were ended.
            runFramesUntil([] { return false; }, 0.3);
        }
        delete screen;
        flushReleasedObjects();
        stopAllAnimations();
        // The global pointers are cleared before the objects they point to are destroyed.
        setGameNetwork(nullptr);
        mine.reset();
        theirs.reset();
        GenericOSPluginPulseGameNetwork::setServiceSettings({});
        setReachability(nullptr);
        systemAtLeast6 = previousSystem;
    }
    // Until both devices are in the game; the lobby's rating on the way.
    void playUntilBothInGame()
    {
        ASSERT_TRUE(runFramesUntil(
            [&] {
                // The status is sampled each frame, as the lobby closes on the way. A later text
                // replaces an earlier one, so "Starting match..." gives way to the one that names
                // the connection.
                if (lobby->getStatus().rfind("Starting match", 0) == 0)
                    rated = lobby->getStatus();
                return mine->inGame && theirs->inGame;
            },
            40.0))
            << "lobby state " << lobby->getState() << " status \"" << lobby->getStatus() << "\"\n"
            << server.log();
    }
    void expectStartedKeepingTheSession()
    {
        // The word depends on how loaded the machine is; the thresholds have their own tests.
        EXPECT_EQ(rated.rfind("Starting match - Connection: ", 0), 0u) << rated;
        EXPECT_TRUE(lobby->gameStarting);
        EXPECT_FALSE(lobby->isOpen());
        EXPECT_EQ(lobby->getState(), kLobbyLeaving);
        EXPECT_TRUE(mine->isInSession()) << "the starting game keeps its session";
        // Actor numbers follow the order of entry: this device was in the match first.
        EXPECT_EQ(mine->localPlayer->actorNumber, 1);
        EXPECT_EQ(theirs->localPlayer->actorNumber, 2);
        EXPECT_EQ(mine->matchStartTime, theirs->matchStartTime) << "one seed";
    }

    GameCenterFixture fixture{false};
    FakeGraphics fake;
    Online online;
    // Its thread starts with the fixture, before SetUp(), and is joined after TearDown() has ended
    // both sessions.
    InProcessServer server;
    std::string nameServer;
    std::unique_ptr<GenericOSPluginPulseGameNetwork> mine;
    std::unique_ptr<GenericOSPluginPulseGameNetwork> theirs;
    OtherLobby other;
    Layer2D* screen = nullptr;
    MultiplayerWindow* lobby = nullptr;
    std::string rated;
    bool previousSystem = false;
};

TEST_F(LobbyOnlineMatch, TheLobbyAutomatchesRatesStartsAndClosesKeepingTheSession)
{
    lobby->startButton->dispatchEvent(kButtonClick);
    ASSERT_EQ(lobby->getState(), kLobbyAutomatching);
    // The other device asks once this one is in a match, so it joins that match and gets actor
    // number 2.
    ASSERT_TRUE(runFramesUntil([&] { return mine->isInOnlineMatch(); }, 30.0)) << server.log();
    ASSERT_TRUE(theirs->findMatchForSkill(2, 2, 3, 0.9f));
    playUntilBothInGame();
    expectStartedKeepingTheSession();
}

TEST_F(LobbyOnlineMatch, ACustomGameIsHostedJoinedAndStartedByItsHost)
{
    lobby->customButton->dispatchEvent(kButtonClick);
    ASSERT_EQ(lobby->getState(), kLobbyCustomName);
    // Built by hand in place of the input window, with the typed text under the key "text".
    DataEvent typed(InputTextFieldWindow::kTextEnteredEvent, nullptr);
    typed.stringValues["text"] = "Ember Keep";
    lobby->showCustomGameRows(&typed);
    lobby->startButton->dispatchEvent(kButtonClick);
    ASSERT_EQ(lobby->getState(), kLobbyCustomGame);
    // This local name hides the fixture's server, which is why the log below is reached through
    // this->server.
    const std::string server = mine->getServerName(lobby->selectedServer);
    ASSERT_TRUE(runFramesUntil([&] { return lobby->getStatus().rfind("Hosting: ", 0) == 0; }, 30.0))
        << lobby->getStatus();
    // The typed "Ember Keep" comes back in lower case, and the other device searches by that form.
    EXPECT_EQ(lobby->getStatus(), "Hosting: ember keep (" + server + ")");
    EXPECT_FALSE(lobby->isStartEnabled()) << "alone: too few to start";

    // The other device has to be on the server the lobby selected, or it would look for the game
    // elsewhere.
    theirs->setServerKey(lobby->selectedServer);
    ASSERT_TRUE(theirs->findNamedGame("ember keep", 2, 2, 3));
    // The count is 1 with two devices in the match, so it does not include this one.
    ASSERT_TRUE(runFramesUntil([&] { return lobby->isStartEnabled() && mine->getMatchPlayerCount() == 1; }, 30.0))
        << lobby->getStatus() << "\n" << this->server.log();
    lobby->startButton->dispatchEvent(kButtonClick);
    EXPECT_EQ(lobby->getStatus(), "Starting match...");
    playUntilBothInGame();
    expectStartedKeepingTheSession();
}

}  // namespace
