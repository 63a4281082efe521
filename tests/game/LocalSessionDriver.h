#pragma once
// Two programs playing one network game from a test, on the local network
// or online through a realtime server of our own: the programs, their timed
// input and what their traces say of the turns that ran.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/ProgramRun.h"

namespace local_session {

using Clock = std::chrono::steady_clock;

// A UDP port nobody holds right now, for the session's discovery.
inline int freeUdpPort()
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

// A new folder of its own below `root` for one run's files; empty when none could be made.
inline std::string newRunDirectory(const std::string& root)
{
    mkdir(root.c_str(), 0755);
    std::string pattern = root + "/run-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A test with a run folder below CV_TEST_WORK_DIR and a free discovery port.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = newRunDirectory(CV_TEST_WORK_DIR);
        ASSERT_FALSE(dir.empty());
        port = freeUdpPort();
        ASSERT_GT(port, 0);
    }

    std::string dir;
    int port = 0;
};

// One program running beside the test, its output into a log; `prefix` runs
// it through another command (e.g. into a network namespace).
class Program {
public:
    bool start(std::vector<std::string> arguments, const std::string& log, const std::vector<std::string>& prefix = {})
    {
        arguments.insert(arguments.begin(), CV_PROGRAM);
        arguments.insert(arguments.begin(), prefix.begin(), prefix.end());
        return startCommand(arguments, log);
    }

    // Any command, its first word the program.
    bool startCommand(const std::vector<std::string>& command, const std::string& log)
    {
        pid = program_run::startCommand(command, log);
        return pid > 0;
    }

    // Asks it to stop (SIGTERM) and waits for its exit code as `wait` does.
    int terminate(std::chrono::seconds limit)
    {
        if (pid <= 0)
            return -1;
        ::kill(pid, SIGTERM);
        return wait(limit);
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

    pid_t processId() const { return pid; }

    ~Program() { kill(); }

private:
    pid_t pid = 0;
};

// The lines of the turns that ran, from a trace: each turn's number, draw count and checksum.
inline std::vector<std::string> checksumHistory(const std::string& trace)
{
    std::vector<std::string> turns;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(">> turn ", 0) == 0 && line.find(" done ") != std::string::npos)
            turns.push_back(line);
    return turns;
}

inline std::string writeScript(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return path;
}

// The arguments every side shares: headless, co-op at once on terrain 2, the
// side's saved data and trace in `dir`.
inline std::vector<std::string> sideArguments(const std::string& dir, const std::string& side,
                                              const std::string& script)
{
    return {"--headless", "--size",   "640x360", "--start-mode", "3", "--type", "2", "--data-dir", dir + "/data-" + side,
            "--trace",    dir + "/" + side + "-trace.txt", "--script", script};
}

// sideArguments of a local session found on the discovery port.
inline std::vector<std::string> commonArguments(const std::string& dir, int port, const std::string& side,
                                                const std::string& script)
{
    std::vector<std::string> arguments = sideArguments(dir, side, script);
    arguments.insert(arguments.end(), {"--net-port", std::to_string(port)});
    return arguments;
}

// Timed input: the host places the barracks where the view meets the
// ground and starts the game (ENTER); both sides walk their characters in
// short steps from early on, since a loaded machine runs the game's turns in
// fewer frames (steps before the game has started change nothing).
inline std::string walkingScript(bool host, const char* key)
{
    std::ostringstream out;
    if (host)
        out << "at 540 tap 320 180\nat 570 key ENTER down\nat 572 key ENTER up\n";
    for (int frame = 120; frame < 3600; frame += 60)
        out << "at " << frame << " key " << key << " down\nat " << frame + 25 << " key " << key << " up\n";
    return out.str();
}

// Turns of the network game: far more than 300, so that the input lands in
// it however many frames the machine's load lets the turns take.
constexpr int kTurns = 1800;
constexpr char kMoveAction[] = ">> action 9 by player ";

// A player's moves that ran, from a trace.
inline size_t playerMoves(const std::string& trace, int player)
{
    const std::string move = kMoveAction + std::to_string(player) + " ";
    size_t count = 0;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line))
        count += line.rfind(move, 0) == 0 ? 1 : 0;
    return count;
}

// Both sides' traces in `dir` ran the same `turns` turns, and both players'
// moves ran on both sides: the games did not just idle in step.
inline void expectSameTurns(const std::string& dir, int turns, const std::string& first = "host",
                            const std::string& second = "join")
{
    const std::string hostTrace = program_run::readText(dir + "/" + first + "-trace.txt");
    const std::string joinTrace = program_run::readText(dir + "/" + second + "-trace.txt");
    const std::vector<std::string> hostTurns = checksumHistory(hostTrace);
    const std::vector<std::string> joinTurns = checksumHistory(joinTrace);
    ASSERT_EQ(hostTurns.size(), static_cast<size_t>(turns));
    ASSERT_EQ(joinTurns.size(), static_cast<size_t>(turns));
    for (size_t i = 0; i < hostTurns.size(); ++i)
        ASSERT_EQ(hostTurns[i], joinTurns[i]) << "turn " << i << " of the game";
    for (int player : {1, 2}) {
        EXPECT_GT(playerMoves(hostTrace, player), 0u) << "player " << player;
        EXPECT_EQ(playerMoves(hostTrace, player), playerMoves(joinTrace, player)) << "player " << player;
    }
}

// Hosts and joins one co-op game of kTurns turns with the walking scripts,
// each side's program run through its prefix, and checks that both ran the
// same turns; with `screenshots`, each side draws a frame of the game into
// `dir`/<side>-game.png for a person to look at.
inline void playInStep(const std::string& dir, int port, const std::vector<std::string>& hostPrefix = {},
                       const std::vector<std::string>& joinPrefix = {}, bool screenshots = false)
{
    // A frame early in the game: the last one is already past it, and on a
    // loaded machine the turns catch up in fewer frames, so a later frame may
    // come after the game's end (a failed picture fails the run).
    const auto picture = [&](const std::string& side) {
        return screenshots ? "at 400 screenshot " + dir + "/" + side + "-game.png\n" : std::string();
    };
    const std::string hostScript = writeScript(dir + "/host-script.txt", walkingScript(true, "W") + picture("host"));
    const std::string joinScript = writeScript(dir + "/join-script.txt", walkingScript(false, "S") + picture("join"));
    const std::string turns = std::to_string(kTurns);
    std::vector<std::string> host = commonArguments(dir, port, "host", hostScript);
    host.insert(host.end(), {"--host-local", "Acceptance Keep", "--players", "2", "--turns", turns});
    std::vector<std::string> join = commonArguments(dir, port, "join", joinScript);
    join.insert(join.end(), {"--join-local", "--turns", turns});

    Program hosting, joining;
    ASSERT_TRUE(hosting.start(host, dir + "/host.log", hostPrefix));
    ASSERT_TRUE(joining.start(join, dir + "/join.log", joinPrefix));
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
    expectSameTurns(dir, kTurns);
}

// ---- online: a realtime server of our own on 127.0.0.1 ---------------------

// `cindervale-server --listen 127.0.0.1:0` beside the test, its output into a
// log; the name server's UDP port read from its `listening` lines.
class RealtimeServer {
public:
    bool start(const std::string& program, const std::string& logPath, std::vector<std::string> extra = {})
    {
        log = logPath;
        std::vector<std::string> command = {program, "--listen", "127.0.0.1:0", "--sharing", "off"};
        command.insert(command.end(), extra.begin(), extra.end());
        if (!process.startCommand(command, log))
            return false;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            const std::string text = program_run::readText(log);
            const std::string line = "listening name udp 127.0.0.1:";
            const size_t at = text.find(line);
            const size_t end = at == std::string::npos ? at : text.find('\n', at);
            if (end != std::string::npos) {
                namePort = std::atoi(text.c_str() + at + line.size());
                return namePort > 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // "127.0.0.1:PORT", what the clients' --server takes.
    std::string address() const { return "127.0.0.1:" + std::to_string(namePort); }
    std::string output() const { return program_run::readText(log); }
    // SIGTERM: its exit code once it stopped.
    int stop() { return process.terminate(std::chrono::seconds(30)); }

private:
    Program process;
    std::string log;
    int namePort = 0;
};

// One operation of the server's log: "<date> <time> <role> peer <n> <ip:port>
// <operation> <details> -> <code> [<text>]".
struct ServerOperation {
    std::string role;
    std::string name;
    std::string code; // empty for lines without " -> "
};

inline std::vector<ServerOperation> serverOperations(const std::string& log)
{
    std::vector<ServerOperation> operations;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string date, time, role, peer, number, address, name;
        if (!(words >> date >> time >> role >> peer >> number >> address >> name) || peer != "peer")
            continue;
        ServerOperation operation{role, name, {}};
        const size_t arrow = line.find(" -> ");
        if (arrow != std::string::npos) {
            std::istringstream rest(line.substr(arrow + 4));
            rest >> operation.code;
        }
        operations.push_back(operation);
    }
    return operations;
}

// Whether `wanted` ("role operation [code]" each) occurs in this order within
// the log's operations, other lines between them allowed; the first step not
// found otherwise.
inline std::string missingServerStep(const std::vector<ServerOperation>& log, const std::vector<std::string>& wanted,
                                     size_t& from)
{
    for (const std::string& step : wanted) {
        std::istringstream words(step);
        std::string role, name, code;
        words >> role >> name >> code;
        bool found = false;
        for (; from < log.size() && !found; ++from)
            found = log[from].role == role && log[from].name == name && (code.empty() || log[from].code == code);
        if (!found)
            return step;
    }
    return {};
}

// The whole path of a client that finds no room and creates one, then of a
// second client that joins it: name server, master server, game server.
inline const std::vector<std::string> kCreatingClientSteps = {
    "name region-list 0",          "name authenticate 0",         "master authenticate 0",
    "master join-lobby 0",         "master join-random-room 32760", "master create-room 0",
    "game authenticate 0",         "game create-room 0"};
inline const std::vector<std::string> kJoiningClientSteps = {
    "name region-list 0",          "name authenticate 0", "master authenticate 0",
    "master join-lobby 0",         "master join-random-room 0", "game authenticate 0",
    "game join-room 0"};

// Turns of the online game: fewer than the local one's, since every turn
// message goes through the server and back, and a loaded machine runs them
// slower still; far more than 300 all the same.
constexpr int kOnlineTurns = 900;

// Two programs online through `server`, co-op at once on terrain 2 for
// kOnlineTurns turns with the walking scripts: the first finds no room and creates
// one, the second, started once the first is in its room, joins it. Both run
// the same turns as actors 1 and 2, and leave.
inline void playOnlineInStep(const std::string& dir, const RealtimeServer& server)
{
    // Both vote for where the view meets the ground and start: whoever is
    // player 1 in the room, the barracks goes there.
    const std::string firstScript = writeScript(dir + "/first-script.txt", walkingScript(true, "W"));
    const std::string secondScript = writeScript(dir + "/second-script.txt", walkingScript(true, "S"));
    const std::string turns = std::to_string(kOnlineTurns);
    const std::vector<std::string> online = {"--online", "--server", server.address(), "--players", "2",
                                             "--turns",  turns};
    std::vector<std::string> first = sideArguments(dir, "first", firstScript);
    first.insert(first.end(), online.begin(), online.end());
    std::vector<std::string> second = sideArguments(dir, "second", secondScript);
    second.insert(second.end(), online.begin(), online.end());

    Program creating, joining;
    ASSERT_TRUE(creating.start(first, dir + "/first.log"));
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
    while (program_run::readText(dir + "/first.log").find("network: joined the room as actor 1") ==
               std::string::npos &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(program_run::readText(dir + "/first.log").find("network: joined the room as actor 1"),
              std::string::npos)
        << program_run::readText(dir + "/first.log") << server.output();
    ASSERT_TRUE(joining.start(second, dir + "/second.log"));
    const int secondExit = joining.wait(std::chrono::seconds(540));
    const int firstExit = creating.wait(std::chrono::seconds(60));
    const std::string firstLog = program_run::readText(dir + "/first.log");
    const std::string secondLog = program_run::readText(dir + "/second.log");
    EXPECT_EQ(firstExit, 0) << firstLog;
    EXPECT_EQ(secondExit, 0) << secondLog;
    for (const std::string* log : {&firstLog, &secondLog}) {
        EXPECT_NE(log->find("network: 2 players in"), std::string::npos) << *log;
        EXPECT_NE(log->find("network: the game starts"), std::string::npos) << *log;
        EXPECT_NE(log->find("turns: " + turns + " turns run"), std::string::npos) << *log;
    }
    EXPECT_NE(firstLog.find("network: players 1 = actor 1 (me), 2 = actor 2"), std::string::npos) << firstLog;
    EXPECT_NE(secondLog.find("network: joined the room as actor 2"), std::string::npos) << secondLog;
    EXPECT_NE(secondLog.find("network: players 1 = actor 1, 2 = actor 2 (me)"), std::string::npos) << secondLog;
    // Both worlds come from the session's seed: each side prints the one it starts with.
    auto seedLine = [](const std::string& log) {
        const std::string key = "network: the game's seed is ";
        const size_t at = log.find(key);
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    };
    EXPECT_NE(seedLine(firstLog), "") << firstLog;
    EXPECT_EQ(seedLine(firstLog), seedLine(secondLog)) << firstLog << secondLog;
    expectSameTurns(dir, kOnlineTurns, "first", "second");
}

}  // namespace local_session
