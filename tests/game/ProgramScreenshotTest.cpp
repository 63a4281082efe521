// The program's --screenshot: the last frame the player would have seen,
// written as a PNG of the surface's size.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/ProgramRun.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/platform/linux/GLContext.h"

namespace {

using namespace program_run;

// The colour the graphics object clears the frame with, made as the
// program's view makes it.
std::vector<uint8_t> clearColourOfTheGraphicsObject()
{
    PlatformOptions options;
    options.headless = true;
    options.width = options.height = 16;
    std::string error;
    std::unique_ptr<GLContext> context = GLContext::create(options, &error);
    EXPECT_NE(context, nullptr) << error;
    if (context == nullptr || !context->makeCurrent())
        return {};
    glContextVersion = context->apiVersion();
    createGraphics();
    std::vector<uint8_t> rgba;
    for (float channel : graphics->clearColor)
        rgba.push_back(static_cast<uint8_t>(std::lround(channel * 255.0f)));
    destroyGraphics();
    glContextVersion = 0;
    context->releaseCurrent();
    return rgba;
}

// The first frame is drawn before the start-up screen shows anything: the
// clear colour, at the surface's size whatever its shape (a portrait surface
// too: the landscape game still fills all of it).
TEST(ProgramScreenshotTest, TheFirstFrameIsTheClearColourAtTheSurfaceSize)
{
    const std::vector<uint8_t> clear = clearColourOfTheGraphicsObject();
    ASSERT_EQ(clear.size(), 4u);
    ASSERT_EQ(clear[3], 255) << "the frame is opaque";

    struct Case {
        int width, height;
    };
    const Case cases[] = {{640, 360}, {320, 480}};
    mkdir("program_screenshot", 0755);
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        const std::string path = "program_screenshot/first_" + size + ".png";
        std::remove(path.c_str());
        ASSERT_EQ(runProgram({"--headless", "--frames", "1", "--size", size, "--screenshot", path, "--data-dir",
                              "program_screenshot"}),
                  0);

        const PngImage image = readScreenshot(path, c.width, c.height);
        EXPECT_EQ(countOtherThan(image, clear), 0u) << "pixels that are not the clear colour";
    }
}

// A script's screenshots are taken at their frames, one after the other,
// before the last frame's: the one at frame 0 is that first clear frame.
TEST(ProgramScreenshotTest, AScriptsScreenshotsAreTakenAtTheirFramesBeforeTheLastOne)
{
    const std::vector<uint8_t> clear = clearColourOfTheGraphicsObject();
    ASSERT_EQ(clear.size(), 4u);
    mkdir("program_script_shots", 0755);
    const std::vector<std::string> shots = {"program_script_shots/at0.png", "program_script_shots/at20.png",
                                            "program_script_shots/last.png"};
    for (const std::string& shot : shots)
        std::remove(shot.c_str());
    {
        FILE* script = std::fopen("program_script_shots/shots.txt", "w");
        ASSERT_NE(script, nullptr);
        std::fprintf(script, "at 20 screenshot %s\nat 0 screenshot %s\n", shots[1].c_str(), shots[0].c_str());
        std::fclose(script);
    }
    ASSERT_EQ(runProgram({"--headless", "--frames", "30", "--size", "320x200", "--script",
                          "program_script_shots/shots.txt", "--screenshot", shots[2], "--data-dir",
                          "program_script_shots"}),
              0);
    for (const std::string& shot : shots) {
        SCOPED_TRACE(shot);
        readScreenshot(shot, 320, 200);
    }
    EXPECT_EQ(countOtherThan(readScreenshot(shots[0], 320, 200), clear), 0u);
}

// The windowed program under a real X server (Xvfb): it opens its window,
// runs its frames, writes the window's last frame and exits cleanly, shutting
// SDL down. What the game drew is in the window, not the clear colour alone:
// a started game, since the menu has nothing to draw yet and how soon the
// start-up cover lifts off it depends on the machine's speed.
TEST(ProgramWindowedTest, UnderAnXServerItRunsItsFramesAndWritesTheWindowsLastFrame)
{
    const std::vector<uint8_t> clear = clearColourOfTheGraphicsObject();
    ASSERT_EQ(clear.size(), 4u);
    mkdir("program_windowed", 0755);
    const std::string path = "program_windowed/last.png";
    const std::string log = "program_windowed/run.log";
    std::remove(path.c_str());
    const int exitCode = runCommand({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", CV_PROGRAM, "--frames", "120",
                                     "--start-mode", "0", "--seed", "7", "--size", "640x360", "--screenshot", path, "--data-dir", "program_windowed"},
                                    log);
    const std::vector<uint8_t> logBytes = readBytes(log);
    const std::string output(logBytes.begin(), logBytes.end());
    ASSERT_NE(exitCode, -1) << "xvfb-run (packages xvfb and xauth) could not be started";
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_EQ(output.find("running headless"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR - "), std::string::npos) << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;

    const PngImage image = readScreenshot(path, 640, 360);
    EXPECT_GT(countOtherThan(image, clear), static_cast<size_t>(64 * 64)) << "no more than a pointer over the clear colour";
}

}  // namespace
