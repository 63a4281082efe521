// Two programs in two network namespaces joined by a veth pair play one game
// over the local network session, with 5% of the packets arriving at the
// joiner's side dropped: the joiner finds the host by the broadcast of its
// search, and both still run their turns in step.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/game/LocalSessionDriver.h"

namespace {

using namespace local_session;

const std::string kPair = CV_NETNS_PAIR;

// The pair's tag while it stands, for the signal handler.
char pairTag[24];

// Ended from outside (ctest's interrupt, a terminal's ^C): the pair and the
// programs in it go with the test rather than staying behind.
void removePairAndEnd(int)
{
    if (pairTag[0] != '\0') {
        // Still a failure for whoever waits on the test.
        const char* argv[] = {"sh", "-c", "sh \"$0\" down \"$1\"; exit 143", kPair.c_str(), pairTag, nullptr};
        execv("/bin/sh", const_cast<char* const*>(argv));
    }
    _exit(1);
}

class NamespaceSessionAcceptanceTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        if (HasFatalFailure())
            return;
        // Pairs of runs that were killed outright.
        program_run::runCommand({"sh", kPair, "sweep"});
        tag = std::to_string(getpid());
        snprintf(pairTag, sizeof pairTag, "%s", tag.c_str());
        signal(SIGINT, removePairAndEnd);
        signal(SIGTERM, removePairAndEnd);
        const int made = program_run::runCommand({"sh", kPair, "up", tag}, dir + "/netns.log");
        if (made == 77)
            GTEST_SKIP() << program_run::readText(dir + "/netns.log");
        ASSERT_EQ(made, 0) << program_run::readText(dir + "/netns.log");
        standing = true;
    }

    void TearDown() override
    {
        if (standing)
            program_run::runCommand({"sh", kPair, "down", tag});
        pairTag[0] = '\0';
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
    }

    std::vector<std::string> inNamespace(char side) const { return {"ip", "netns", "exec", "cv" + tag + side}; }

    std::string tag;
    bool standing = false;
};

TEST_F(NamespaceSessionAcceptanceTest, AHostAndAJoinerAcrossALossyLinkPlayTheirTurnsInStep)
{
    playInStep(dir, port, inNamespace('a'), inNamespace('b'), true);
}

}  // namespace
