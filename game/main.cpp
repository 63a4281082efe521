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

    std::atomic<int64_t> framesFinished{0};
    EngineHooks hooks;
    hooks.createApplication = [] { return new Application(); };
    hooks.configureEngine = &configureEngine;
    if (options.frames > 0) {
        const int64_t frames = options.frames;
        hooks.frameFinished = [&framesFinished, frames] {
            if (++framesFinished == frames)
                if (PlatformApplication* platform = PlatformApplication::shared())
                    platform->requestQuit();
        };
    }

    ShellEnvironment environment = ShellEnvironment::system();
    environment.resourceDirectory = resources;
    environment.documentsDirectory = documents;

    PlatformApplication platform;
    AppController controller(platformOptions, hooks, environment);
    const int result = platform.run(controller);
    if (!controller.getLaunchError().empty()) {
        std::fprintf(stderr, "cindervale: cannot start: %s\n", controller.getLaunchError().c_str());
        return 1;
    }
    return result;
}
