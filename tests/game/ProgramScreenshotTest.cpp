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

TEST(ProgramScreenshotTest, WithNothingDrawnTheLastFrameIsTheClearColourAtTheSurfaceSize)
{
    const std::vector<uint8_t> clear = clearColourOfTheGraphicsObject();
    ASSERT_EQ(clear.size(), 4u);
    ASSERT_EQ(clear[3], 255) << "the frame is opaque";

    // One frame: asked for before the first frame is prepared. A portrait
    // surface: the landscape game still fills all of it.
    struct Case {
        const char* frames;
        int width, height;
    };
    const Case cases[] = {{"5", 640, 360}, {"1", 320, 480}};
    mkdir("program_screenshot", 0755);
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(testing::Message() << c.frames << " frames at " << size);
        const std::string path = "program_screenshot/last_" + size + ".png";
        std::remove(path.c_str());
        ASSERT_EQ(runProgram({"--headless", "--frames", c.frames, "--size", size, "--screenshot", path, "--data-dir",
                              "program_screenshot"}),
                  0);

        const PngImage image = readScreenshot(path, c.width, c.height);
        EXPECT_EQ(countOtherThan(image, clear), 0u) << "pixels that are not the clear colour";
    }
}

// The windowed program under a real X server (Xvfb): it opens its window,
// runs its frames, writes the window's last frame and exits cleanly, shutting
// SDL down. The pointer may be drawn over the frame, nothing else.
TEST(ProgramWindowedTest, UnderAnXServerItRunsItsFramesAndWritesTheWindowsLastFrame)
{
    const std::vector<uint8_t> clear = clearColourOfTheGraphicsObject();
    ASSERT_EQ(clear.size(), 4u);
    mkdir("program_windowed", 0755);
    const std::string path = "program_windowed/last.png";
    const std::string log = "program_windowed/run.log";
    std::remove(path.c_str());
    const int exitCode = runCommand({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", CV_PROGRAM, "--frames", "120",
                                     "--size", "640x360", "--screenshot", path, "--data-dir", "program_windowed"},
                                    log);
    const std::vector<uint8_t> logBytes = readBytes(log);
    const std::string output(logBytes.begin(), logBytes.end());
    ASSERT_NE(exitCode, -1) << "xvfb-run (packages xvfb and xauth) could not be started";
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_EQ(output.find("running headless"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR - "), std::string::npos) << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;

    const PngImage image = readScreenshot(path, 640, 360);
    EXPECT_LT(countOtherThan(image, clear), static_cast<size_t>(64 * 64)) << "more than a pointer over the clear colour";
}

}  // namespace
