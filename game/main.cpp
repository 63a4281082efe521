// The program: the game on the engine's platform shell, in a window or,
// with no display or with --headless, off screen.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <string>

#include "game/app/Application.h"
#include "game/app/EngineConfiguration.h"
#include "game/app/ProgramOptions.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/ScreenshotCapture.h"
#include "velmar/io/Files.h"
#include "velmar/platform/ios/AppController.h"
#include "velmar/platform/ios/EngineHooks.h"
#include "velmar/platform/ios/ShellEnvironment.h"
#include "velmar/platform/linux/PlatformApplication.h"
#include "velmar/platform/linux/PlatformOptions.h"

namespace {

bool isDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder of the running program.
std::string programDirectory(const char* argv0)
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string(argv0);
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

int usageError(const char* program, const std::string& error)
{
    std::fprintf(stderr, "cindervale: %s\n%s", error.c_str(), programUsage(program).c_str());
    return 2;
}

// Why a screenshot cannot go to the path, or empty when it can.
std::string screenshotPathProblem(const std::string& path)
{
    if (isDirectory(path))
        return "\"" + path + "\" is a directory";
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (!isDirectory(folder))
        return "the folder \"" + folder + "\" does not exist";
    if (access(folder.c_str(), W_OK) != 0)
        return "the folder \"" + folder + "\" cannot be written";
    return std::string();
}

// The last frame through the engine's screenshot request: asked for before
// the frame is prepared, captured by the 3-D layer as it prepares its draw,
// delivered on the graphics module's dispatcher and written as a PNG.
struct ScreenshotJob {
    enum State { kWaiting, kRequested, kWritten, kFailed };

    std::string path;
    int64_t requestAfterFrames = 0;
    std::atomic<int> state{kWaiting};

    static ScreenshotJob* current;

    // Update thread, before a step: the whole screen at the viewport's pixel size.
    static void request()
    {
        if (current == nullptr || graphics == nullptr)
            return;
        const ScreenMetrics& m = screenMetrics;
        graphics->requestScreenshot(m.viewportWidth, m.viewportHeight, 0.0f, 0.0f, m.screenWidth, m.screenHeight);
        current->state = kRequested;
    }
    // Update thread, while the capture is delivered.
    static void deliver(Event* event)
    {
        auto* data = static_cast<DataEvent*>(event);
        if (current == nullptr || data == nullptr || current->state != kRequested)
            return;
        const auto pixels = data->pointerValues.find("pixels");
        const auto width = data->intValues.find("width");
        const auto height = data->intValues.find("height");
        const bool complete = pixels != data->pointerValues.end() && width != data->intValues.end() &&
                              height != data->intValues.end();
        const bool written = complete && writeScreenshotPng(current->path, static_cast<const uint8_t*>(pixels->second),
                                                            width->second, height->second);
        current->state = written ? kWritten : kFailed;
    }
};

ScreenshotJob* ScreenshotJob::current = nullptr;

// Frames the program waits past the last one for the capture to arrive.
constexpr int64_t kScreenshotGraceFrames = 30;

}  // namespace

int main(int argc, char** argv)
{
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "cindervale";
    const ProgramOptionsResult parsed = parseProgramOptions(argc, argv);
    if (!parsed.ok)
        return usageError(program, parsed.error);
    const ProgramOptions& options = parsed.options;

    std::string resources = options.resourceDirectory;
    if (resources.empty())
        resources = programDirectory(program) + "/resources";
    else if (!isDirectory(resources))
        return usageError(program, "--resources: \"" + resources + "\" is not a directory");

    if (!options.screenshotPath.empty()) {
        const std::string problem = screenshotPathProblem(options.screenshotPath);
        if (!problem.empty())
            return usageError(program, "--screenshot: " + problem);
    }

    const std::string documents = userDocumentsDirectory(options.dataDirectory);
    if (!isDirectory(documents)) {
        const std::string error = "the data directory \"" + documents + "\" cannot be made";
        if (!options.dataDirectory.empty())
            return usageError(program, "--data-dir: " + error);
        std::fprintf(stderr, "cindervale: %s\n", error.c_str());
        return 1;
    }

    PlatformOptions platformOptions;
    platformOptions.headless = options.headless;
    platformOptions.width = options.width;
    platformOptions.height = options.height;

    ScreenshotJob screenshot;
    screenshot.path = options.screenshotPath;
    screenshot.requestAfterFrames = options.frames > 0 ? options.frames - 1 : 0;
    const bool wantsScreenshot = !screenshot.path.empty();
    if (wantsScreenshot) {
        ScreenshotJob::current = &screenshot;
        getGraphicsModuleDispatcher().addEventListener(IGraphics::kScreenshotEvent,
                                                       FunctorWrapper(&ScreenshotJob::deliver));
    }

    std::atomic<int64_t> framesFinished{0};
    EngineHooks hooks;
    hooks.createApplication = [&screenshot, wantsScreenshot]() -> VelmarApplication* {
        VelmarApplication* application = new Application();
        // The first frame is prepared right after this, before any update step.
        if (wantsScreenshot && screenshot.requestAfterFrames == 0)
            ScreenshotJob::request();
        return application;
    };
    hooks.configureEngine = &configureEngine;
    const int64_t frames = options.frames;
    hooks.frameFinished = [&framesFinished, &screenshot, wantsScreenshot, frames] {
        const int64_t done = ++framesFinished;
        if (wantsScreenshot && screenshot.state == ScreenshotJob::kWaiting && done >= screenshot.requestAfterFrames)
            queueFunctor(kUpdateThreadQueue, FunctorWrapper(&ScreenshotJob::request));
        if (frames <= 0 || done < frames)
            return;
        const bool screenshotSettled = !wantsScreenshot || screenshot.state >= ScreenshotJob::kWritten;
        if (screenshotSettled || done >= frames + kScreenshotGraceFrames)
            if (PlatformApplication* platform = PlatformApplication::shared())
                platform->requestQuit();
    };

    ShellEnvironment environment = ShellEnvironment::system();
    environment.resourceDirectory = resources;
    environment.documentsDirectory = documents;

    PlatformApplication platform;
    AppController controller(platformOptions, hooks, environment);
    const int result = platform.run(controller);
    if (wantsScreenshot) {
        getGraphicsModuleDispatcher().removeEventListener(IGraphics::kScreenshotEvent,
                                                          FunctorWrapper(&ScreenshotJob::deliver));
        ScreenshotJob::current = nullptr;
    }
    if (!controller.getLaunchError().empty()) {
        std::fprintf(stderr, "cindervale: cannot start: %s\n", controller.getLaunchError().c_str());
        return 1;
    }
    if (wantsScreenshot && screenshot.state != ScreenshotJob::kWritten) {
        std::fprintf(stderr, "cindervale: --screenshot: %s\n",
                     screenshot.state == ScreenshotJob::kFailed ? "the PNG could not be written"
                                                                 : "no 3-D layer drew a frame to capture");
        return 1;
    }
    return result;
}
