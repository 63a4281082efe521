// Two programs on one machine play one game online through our realtime
// server on 127.0.0.1: the first finds no room and creates one, the second
// finds it; the server's log shows both clients' whole path.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/LocalSessionDriver.h"

namespace {

using namespace local_session;

class OnlineSessionAcceptanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = newRunDirectory(CV_TEST_WORK_DIR);
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(server.start(CV_SERVER_PROGRAM, dir + "/server.log")) << server.output();
    }

    std::string dir;
    RealtimeServer server;
};

TEST_F(OnlineSessionAcceptanceTest, TwoClientsAutomatchIntoOneRoomAndPlayTheirTurnsInStep)
{
    playOnlineInStep(dir, server);
    EXPECT_EQ(server.stop(), 0) << server.output();
    const std::string log = server.output();
    const std::vector<ServerOperation> operations = serverOperations(log);
    size_t from = 0;
    EXPECT_EQ(missingServerStep(operations, kCreatingClientSteps, from), "") << log;
    EXPECT_EQ(missingServerStep(operations, kJoiningClientSteps, from), "") << log;
    // Both left the game server when they were done.
    size_t leftGame = 0;
    for (const ServerOperation& operation : operations)
        leftGame += operation.role == "game" && (operation.name == "leave-room" || operation.name == "disconnect");
    EXPECT_GE(leftGame, 2u) << log;
    EXPECT_NE(log.find("stopped: peers "), std::string::npos) << log;
}

// The replay tool's online run tears its game world down before its network:
// the realtime plug-in must still be destroyed (a sanitised build fails the
// exit on the leak) and say goodbye; every connection on the way (name,
// master, game server) ends with a disconnect the server logs, none times out.
TEST_F(OnlineSessionAcceptanceTest, TwoOnlineReplaysEndCleanlyAndLeaveTheServer)
{
    auto command = [&] {
        return std::vector<std::string>{CV_TOOL_PROGRAM, "replay",  "--mode",    "0",        "--type", "8",
                                        "--seed",        "1000",    "--turns",   "300",      "--actions",
                                        CV_ACTIONS,      "--online", server.address(), "--players", "2",
                                        "--wait",        "300"};
    };
    Program first, second;
    ASSERT_TRUE(first.startCommand(command(), dir + "/replay-a.txt"));
    const auto made = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The second is started once the first has made the room, so it finds it.
    // (the master's create-room names no room; the game server's does)
    while (std::chrono::steady_clock::now() < made && server.output().find("create-room name=room") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(second.startCommand(command(), dir + "/replay-b.txt"));
    const int firstExit = first.wait(std::chrono::seconds(600));
    const int secondExit = second.wait(std::chrono::seconds(600));
    EXPECT_EQ(firstExit, 0) << program_run::readText(dir + "/replay-a.txt");
    EXPECT_EQ(secondExit, 0) << program_run::readText(dir + "/replay-b.txt");
    EXPECT_EQ(server.stop(), 0) << server.output();
    const std::string log = server.output();
    size_t disconnects = 0, timeouts = 0;
    for (const ServerOperation& operation : serverOperations(log)) {
        disconnects += operation.role == "game" && operation.name == "disconnect";
        timeouts += operation.name == "timeout";
    }
    EXPECT_EQ(disconnects, 2u) << log;
    EXPECT_EQ(timeouts, 0u) << log;
}

}  // namespace
