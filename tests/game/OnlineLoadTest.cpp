// Load: 64 scripted clients (the replay tool online) in 32 rooms through one
// realtime server on this machine, 300 turns each. Every room's two players
// stay in step, and the server's closing line gives its CPU time per relayed
// event.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/LocalSessionDriver.h"

namespace {

using namespace local_session;

constexpr int kRooms = 32;
constexpr int kTurns = 300;

#if defined(__SANITIZE_ADDRESS__)
// A sanitised replay process holds about 450 MB, an optimised one about 70 MB.
constexpr long kClientMegabytes = 480;
#else
constexpr long kClientMegabytes = 100;
#endif

long availableMegabytes()
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    long kilobytes = 0;
    std::string unit;
    while (in >> key >> kilobytes >> unit)
        if (key == "MemAvailable:")
            return kilobytes / 1024;
    return 0;
}

// What a replay printed that both players of a room must share: the turn
// lines and the summary, without the tool's own messages.
std::vector<std::string> sharedLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("cindervale-tool:", 0) != 0 && line.rfind("ERROR", 0) != 0 && !line.empty())
            lines.push_back(line);
    return lines;
}

size_t countTurnLines(const std::vector<std::string>& lines)
{
    size_t turns = 0;
    for (const std::string& line : lines)
        turns += line.rfind("turn ", 0) == 0 ? 1 : 0;
    return turns;
}

size_t countOperations(const std::vector<ServerOperation>& log, const std::string& role, const std::string& name)
{
    size_t count = 0;
    for (const ServerOperation& operation : log)
        count += operation.role == role && operation.name == name && operation.code == "0";
    return count;
}

TEST(OnlineLoadTest, SixtyFourClientsInThirtyTwoRoomsStayInStepThroughOneServer)
{
    const long needed = 2L * kRooms * kClientMegabytes + 512;
    if (availableMegabytes() < needed)
        GTEST_SKIP() << "needs about " << needed << " MB free for 64 replay processes, " << availableMegabytes()
                     << " MB available (the optimised build's processes are far smaller)";
    const std::string dir = newRunDirectory(CV_TEST_WORK_DIR);
    ASSERT_FALSE(dir.empty());
    RealtimeServer server;
    ASSERT_TRUE(server.start(CV_SERVER_PROGRAM, dir + "/server.log")) << server.output();

    // Room k replays its own game (its seed), so only its two players match;
    // the barracks fits every one of these worlds.
    auto command = [&](int room) {
        return std::vector<std::string>{CV_TOOL_PROGRAM, "replay",   "--mode",    "0",
                                        "--type",        "8",        "--seed",    std::to_string(1000 + room),
                                        "--turns",       std::to_string(kTurns), "--actions", CV_ACTIONS,
                                        "--online",      server.address(),       "--players", "2",
                                        "--wait",        "300"};
    };
    auto output = [&](int room, char side) { return dir + "/room-" + std::to_string(room) + side + ".txt"; };
    std::vector<std::unique_ptr<Program>> clients;
    // The first of each room makes it; the second, started once the first
    // ones are in their rooms, finds it.
    for (int room = 0; room < kRooms; ++room) {
        clients.push_back(std::make_unique<Program>());
        ASSERT_TRUE(clients.back()->startCommand(command(room), output(room, 'a')));
    }
    const Clock::time_point made = Clock::now() + std::chrono::seconds(180);
    while (countOperations(serverOperations(server.output()), "game", "create-room") < kRooms && Clock::now() < made)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int room = 0; room < kRooms; ++room) {
        clients.push_back(std::make_unique<Program>());
        ASSERT_TRUE(clients.back()->startCommand(command(room), output(room, 'b')));
    }
    std::vector<int> exits;
    for (auto& client : clients)
        exits.push_back(client->wait(std::chrono::seconds(600)));

    for (int room = 0; room < kRooms; ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        const std::string a = program_run::readText(output(room, 'a'));
        const std::string b = program_run::readText(output(room, 'b'));
        EXPECT_EQ(exits[room], 0) << a;
        EXPECT_EQ(exits[kRooms + room], 0) << b;
        const std::vector<std::string> first = sharedLines(a), second = sharedLines(b);
        EXPECT_EQ(countTurnLines(first), static_cast<size_t>(kTurns)) << a;
        EXPECT_EQ(first, second) << a << "\n----\n" << b;
        EXPECT_NE(a.find("\nplayers 2\n"), std::string::npos) << a;
    }
    EXPECT_EQ(server.stop(), 0) << server.output();
    const std::string log = server.output();
    const std::vector<ServerOperation> operations = serverOperations(log);
    EXPECT_EQ(countOperations(operations, "game", "join-room"), static_cast<size_t>(kRooms)) << log;
    const size_t stopped = log.find("stopped: ");
    ASSERT_NE(stopped, std::string::npos) << log;
    const std::string figures = log.substr(stopped, log.find('\n', stopped) - stopped);
    EXPECT_NE(figures.find("cpu per relayed event "), std::string::npos) << figures;
    // For the person reading the run: the server's figures under this load.
    std::printf("%s\n", figures.c_str());
    std::ofstream(dir + "/server-figures.txt") << figures << "\n";
    RecordProperty("server", figures);
}

}  // namespace
