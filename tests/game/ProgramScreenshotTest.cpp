// The program's --screenshot: the last frame the player would have seen,
// written as a PNG of the surface's size.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/io/images/PngCodec.h"
#include "velmar/platform/linux/GLContext.h"

extern char** environ;

namespace {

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

// Runs a command to its end, its output into `logPath` when one is given,
// SDL's video driver left to SDL; its exit code, or -1 when it did not exit.
int runCommand(const std::vector<std::string>& command, const std::string& logPath = {})
{
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "SDL_VIDEODRIVER=", 16) != 0)
            variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!logPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int runProgram(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), CV_PROGRAM);
    return runCommand(arguments);
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The screenshot at `path`, checked to be an RGBA image of that size.
PngImage readScreenshot(const std::string& path, int width, int height)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    PngImage image;
    std::string error;
    EXPECT_TRUE(decodePng(bytes.data(), bytes.size(), image, &error)) << path << ": " << error;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.channels, 4);
    EXPECT_EQ(image.pixels.size(), static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return image;
}

size_t countOtherThan(const PngImage& image, const std::vector<uint8_t>& rgba)
{
    size_t other = 0;
    for (size_t i = 0; i + 4 <= image.pixels.size(); i += 4)
        if (!std::equal(rgba.begin(), rgba.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i)))
            ++other;
    return other;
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
