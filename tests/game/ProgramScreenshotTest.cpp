// The program's --screenshot: the last frame the player would have seen,
// written as a PNG of the surface's size.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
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

// Runs the program to its end; its exit code, or -1 when it did not exit.
int runProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    std::string program = CV_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> words = arguments;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

        const std::vector<uint8_t> bytes = readBytes(path);
        PngImage image;
        std::string error;
        ASSERT_TRUE(decodePng(bytes.data(), bytes.size(), image, &error)) << error;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        ASSERT_EQ(image.channels, 4);
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 4);
        size_t wrong = 0;
        for (size_t i = 0; i < image.pixels.size(); i += 4)
            if (!std::equal(clear.begin(), clear.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i)))
                ++wrong;
        EXPECT_EQ(wrong, 0u) << "pixels that are not the clear colour";
    }
}

}  // namespace
