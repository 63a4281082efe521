// Two programs on one machine play one game over the local network session:
// one hosts, one joins, both on 127.0.0.1 with a discovery port of their own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/ProgramRun.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLostHostAlert[] = "alert: All of the players you were matched up with have been disconnected.";

// A UDP port nobody holds right now, for the session's discovery.
int freeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// One program running beside the test, its output into a log.
class Program {
public:
    bool start(std::vector<std::string> arguments, const std::string& log)
    {
        arguments.insert(arguments.begin(), CV_PROGRAM);
        pid = program_run::startCommand(arguments, log);
        return pid > 0;
    }

    // The exit code once it ended by itself within the time; -1 when it was
    // killed or had to be.
    int wait(std::chrono::seconds limit)
    {
        const Clock::time_point deadline = Clock::now() + limit;
        while (pid > 0) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (Clock::now() > deadline) {
                kill();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    void kill()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }

    ~Program() { kill(); }

private:
    pid_t pid = 0;
};

// The lines of the turns that ran, from a trace: each turn's number, draw count and checksum.
std::vector<std::string> checksumHistory(const std::string& trace)
{
    std::vector<std::string> turns;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(">> turn ", 0) == 0 && line.find(" done ") != std::string::npos)
            turns.push_back(line);
    return turns;
}

std::string writeScript(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return path;
}

class LocalSessionAcceptanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mkdir(CV_TEST_WORK_DIR, 0755);
        std::string pattern = std::string(CV_TEST_WORK_DIR) + "/run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        port = freeUdpPort();
        ASSERT_GT(port, 0);
    }

    // The arguments both sides share: headless, co-op at once on terrain 2.
    std::vector<std::string> common(const std::string& side, const std::string& script)
    {
        return {"--headless", "--size", "640x360", "--start-mode", "3", "--type", "2", "--net-port",
                std::to_string(port), "--data-dir", dir + "/data-" + side, "--trace", dir + "/" + side + "-trace.txt",
                "--script", script};
    }

    std::string dir;
    int port = 0;
};

// Timed input from frame 540 on: the host places the barracks where the
// view meets the ground and starts the game (ENTER); both sides then walk
// their characters in short steps. The game runs long enough for the input
// to land in it on a loaded machine too.
std::string walkingScript(bool host, const char* key)
{
    std::ostringstream out;
    if (host)
        out << "at 540 tap 320 180\nat 570 key ENTER down\nat 572 key ENTER up\n";
    for (int frame = 600; frame < 1800; frame += 60)
        out << "at " << frame << " key " << key << " down\nat " << frame + 25 << " key " << key << " up\n";
    return out.str();
}

// Turns of the network game: far more than 300, so that the late input lands in it.
constexpr int kTurns = 900;
constexpr char kMoveAction[] = ">> action 9 by player ";

// A player's moves that ran, from a trace.
size_t playerMoves(const std::string& trace, int player)
{
    const std::string move = kMoveAction + std::to_string(player) + " ";
    size_t count = 0;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line))
        count += line.rfind(move, 0) == 0 ? 1 : 0;
    return count;
}

TEST_F(LocalSessionAcceptanceTest, AHostAndAJoinerPlayTheirTurnsInStep)
{
    const std::string hostScript = writeScript(dir + "/host-script.txt", walkingScript(true, "W"));
    const std::string joinScript = writeScript(dir + "/join-script.txt", walkingScript(false, "S"));
    const std::string turns = std::to_string(kTurns);
    std::vector<std::string> host = common("host", hostScript);
    host.insert(host.end(), {"--host-local", "Acceptance Keep", "--players", "2", "--turns", turns});
    std::vector<std::string> join = common("join", joinScript);
    join.insert(join.end(), {"--join-local", "--turns", turns});

    Program hosting, joining;
    ASSERT_TRUE(hosting.start(host, dir + "/host.log"));
    ASSERT_TRUE(joining.start(join, dir + "/join.log"));
    const int joinExit = joining.wait(std::chrono::seconds(240));
    const int hostExit = hosting.wait(std::chrono::seconds(30));
    const std::string hostLog = program_run::readText(dir + "/host.log");
    const std::string joinLog = program_run::readText(dir + "/join.log");
    EXPECT_EQ(hostExit, 0) << hostLog;
    EXPECT_EQ(joinExit, 0) << joinLog;
    for (const std::string* log : {&hostLog, &joinLog}) {
        EXPECT_NE(log->find("network: the game starts"), std::string::npos) << *log;
        EXPECT_NE(log->find("turns: " + turns + " turns run"), std::string::npos) << *log;
    }
    EXPECT_NE(hostLog.find("network: 2 players in, starting"), std::string::npos) << hostLog;
    EXPECT_NE(joinLog.find("network: connected to the host"), std::string::npos) << joinLog;

    const std::vector<std::string> hostTurns = checksumHistory(program_run::readText(dir + "/host-trace.txt"));
    const std::vector<std::string> joinTurns = checksumHistory(program_run::readText(dir + "/join-trace.txt"));
    ASSERT_EQ(hostTurns.size(), static_cast<size_t>(kTurns));
    ASSERT_EQ(joinTurns.size(), static_cast<size_t>(kTurns));
    for (size_t i = 0; i < hostTurns.size(); ++i)
        ASSERT_EQ(hostTurns[i], joinTurns[i]) << "turn " << i << " of the game";
    // Both players' moves ran on both sides: the games did not just idle in step.
    const std::string hostTrace = program_run::readText(dir + "/host-trace.txt");
    const std::string joinTrace = program_run::readText(dir + "/join-trace.txt");
    for (int player : {1, 2}) {
        EXPECT_GT(playerMoves(hostTrace, player), 0u) << "player " << player;
        EXPECT_EQ(playerMoves(hostTrace, player), playerMoves(joinTrace, player)) << "player " << player;
    }
}

TEST_F(LocalSessionAcceptanceTest, AJoinerWhoseHostIsKilledEndsWithALostHostAndItsAlert)
{
    const std::string script = writeScript(dir + "/script.txt", walkingScript(false, "W"));
    std::vector<std::string> host = common("host", script);
    host.insert(host.end(), {"--host-local", "Doomed Keep"});
    std::vector<std::string> join = common("join", script);
    join.insert(join.end(), {"--join-local", "--frames", "20000"});

    Program hosting, joining;
    ASSERT_TRUE(hosting.start(host, dir + "/host.log"));
    ASSERT_TRUE(joining.start(join, dir + "/join.log"));
    // Until the joiner's game has run a while in step with the host.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(180);
    while (checksumHistory(program_run::readText(dir + "/join-trace.txt")).size() < 60 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GE(checksumHistory(program_run::readText(dir + "/join-trace.txt")).size(), 60u)
        << program_run::readText(dir + "/join.log");
    hosting.kill();

    std::string joinLog;
    const Clock::time_point heard = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < heard) {
        joinLog = program_run::readText(dir + "/join.log");
        if (joinLog.find(kLostHostAlert) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    joining.kill();
    EXPECT_NE(joinLog.find("network: session ended, reason 44 (in the game)"), std::string::npos) << joinLog;
    EXPECT_NE(joinLog.find(kLostHostAlert), std::string::npos) << joinLog;
}

}  // namespace
