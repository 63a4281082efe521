// Two programs on one machine play one game online through our realtime
// server on 127.0.0.1: the first finds no room and creates one, the second
// finds it; the server's log shows both clients' whole path.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
