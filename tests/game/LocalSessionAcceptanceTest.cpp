// Two programs on one machine play one game over the local network session:
// one hosts, one joins, both on 127.0.0.1 with a discovery port of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/LocalSessionDriver.h"

namespace {

using namespace local_session;

// Searched for in the joiner's log, both to end the wait early and as the final check, so it has
// to match the program's wording exactly.
constexpr char kLostHostAlert[] = "alert: All of the players you were matched up with have been disconnected.";

using LocalSessionAcceptanceTest = RunTest;

TEST_F(LocalSessionAcceptanceTest, AHostAndAJoinerPlayTheirTurnsInStep)
{
    playInStep(dir, port);
}

TEST_F(LocalSessionAcceptanceTest, AJoinerWhoseHostIsKilledEndsWithALostHostAndItsAlert)
{
    // Both sides share the joiner's form of the script, which only walks and neither places the
    // barracks nor presses ENTER.
    const std::string script = writeScript(dir + "/script.txt", walkingScript(false, "W"));
    std::vector<std::string> host = commonArguments(dir, port, "host", script);
    host.insert(host.end(), {"--host-local", "Doomed Keep"});
    std::vector<std::string> join = commonArguments(dir, port, "join", script);
    join.insert(join.end(), {"--join-local", "--frames", "20000"});

    // Their destructors kill whatever still runs, so an assertion that returns early leaves no
    // program behind.
    Program hosting, joining;
    ASSERT_TRUE(hosting.start(host, dir + "/host.log"));
    ASSERT_TRUE(joining.start(join, dir + "/join.log"));
    // Until the joiner's game has run a while in step with the host.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(180);
    while (checksumHistory(program_run::readText(dir + "/join-trace.txt")).size() < 60 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The loop above also ends at its deadline, so the count is checked again.
    ASSERT_GE(checksumHistory(program_run::readText(dir + "/join-trace.txt")).size(), 60u)
        << program_run::readText(dir + "/join.log");
    // SIGKILL gives the host no chance to say goodbye, so the joiner has to notice the silence
    // itself.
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
    // The log is not read again after the alert was seen, so this line has to be written no later
    // than the alert.
    EXPECT_NE(joinLog.find("network: session ended, reason 44 (in the game)"), std::string::npos) << joinLog;
    EXPECT_NE(joinLog.find(kLostHostAlert), std::string::npos) << joinLog;
}

}  // namespace
