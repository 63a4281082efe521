// The whole game as a player meets it, through the program: the start
// option straight into a generated world, a scripted tap that builds, and
// the windowed program under an X server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/ProgramRun.h"

namespace {

using namespace program_run;

std::string folder(const std::string& name)
{
    const std::string path = "acceptance_" + name;
    mkdir(path.c_str(), 0755);
    return path;
}

// Under a real X server the windowed game starts straight into a world,
// runs 300 frames and quits cleanly.
TEST(AcceptanceProgramTest, UnderAnXServerTheGameRunsThreeHundredFramesAndQuitsCleanly)
{
    if (runCommand({"sh", "-c", "command -v xvfb-run >/dev/null"}) != 0)
        GTEST_SKIP() << "xvfb-run is not installed (scripts/deps installs xvfb and xauth)";
    const std::string dir = folder("windowed");
    const std::string log = dir + "/run.log";
    const int exitCode = runCommand({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", CV_PROGRAM, "--start-mode", "0",
                                     "--seed", "7", "--frames", "300", "--size", "640x360", "--data-dir", dir},
                                    log);
    const std::string output = readText(log);
    ASSERT_NE(exitCode, -1) << "xvfb-run could not be started";
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(output.find("running headless"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR - "), std::string::npos) << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
}

}  // namespace
