// The program: the game on the engine's platform shell, in a window or,
// with no display or with --headless, off screen.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/EngineConfiguration.h"
#include "game/app/GameLaunch.h"
#include "game/app/InputScript.h"
#include "game/app/LocalSessionLaunch.h"
#include "game/app/OnlineSessionLaunch.h"
#include "game/app/ProgramOptions.h"
#include "game/app/ScriptTapReport.h"
#include "game/app/TurnLoop.h"
#include "game/world/SyncLog.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenshotCapture.h"
#include "velmar/io/Files.h"
#include "velmar/platform/ios/AppController.h"
#include "velmar/platform/ios/EAGLViewEngine.h"
#include "velmar/platform/ios/EngineHooks.h"
#include "velmar/platform/ios/GenericOSPluginPulseGameNetwork.h"
#include "velmar/platform/ios/IOSPluginGameNetwork.h"
#include "velmar/platform/ios/ShellEnvironment.h"
#include "velmar/platform/linux/LocalPeerSession.h"
#include "velmar/platform/linux/PlatformApplication.h"
#include "velmar/platform/linux/PlatformOptions.h"
#include "velmar/services/ServiceSettings.h"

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

// Why an output file (a screenshot, the trace) cannot go to the path, or empty when it can.
std::string outputPathProblem(const std::string& path)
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

// Frames as PNGs: the script's screenshots and the last frame, one after
// the other. The frame the render thread drew is read back from the view
// framebuffer before it is presented: what the player sees, the world, the
// HUD and letterbox bars alike. The engine's screenshot request is left to
// the game (a 3-D layer serves it with its own queues only).
struct ScreenshotJob {
    enum State { kWaiting, kRequested, kReadBack, kWritten, kFailed };

    struct Shot {
        std::string path;
        int64_t requestAfterFrames = 0;
    };

    // In frame order; `shot` is the one being taken. Its path changes only
    // while the state is settled, so the update thread's delivery never
    // reads it as it changes.
    std::vector<Shot> shots;
    size_t shot = 0;
    std::string path;
    int64_t requestAfterFrames = 0;
    std::atomic<int> state{kWaiting};
    // The shots that could not be taken or written.
    std::vector<std::string> failed;
    // The read-back frame, top row first.
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;

    void start(std::vector<Shot> schedule)
    {
        shots = std::move(schedule);
        shot = 0;
        if (!shots.empty()) {
            path = shots.front().path;
            requestAfterFrames = shots.front().requestAfterFrames;
        }
    }
    bool finished() const { return shot >= shots.size(); }
    // Render thread, after a frame: a settled shot makes way for the next.
    void moveOn()
    {
        if (finished() || state < kWritten)
            return;
        if (state == kFailed)
            failed.push_back(path);
        if (++shot < shots.size()) {
            path = shots[shot].path;
            requestAfterFrames = shots[shot].requestAfterFrames;
            state = kWaiting;
        }
    }

    // Render thread: the next frame drawn is the shot's. Asked for once.
    void request()
    {
        if (finished() || state != kWaiting)
            return;
        state = kRequested;
    }

    // Render thread, under the graphics lock, once a frame is drawn.
    void readBackFrame()
    {
        if (state != kRequested || graphics == nullptr)
            return;
        FrameBuffer* view = graphics->getViewFramebuffer();
        if (view == nullptr || view->getWidth() <= 0 || view->getHeight() <= 0) {
            logError(__FILE__, __func__, __LINE__, "there is no view framebuffer to read the frame from");
            state = kFailed;
            return;
        }
        width = view->getWidth();
        height = view->getHeight();
        const size_t row = static_cast<size_t>(width) * 4;
        std::vector<uint8_t> frame(row * static_cast<size_t>(height));
        // An error the frame left behind is not the read-back's.
        for (int stale = 0; stale < 8 && gl.getError() != GL_NO_ERROR; ++stale) {
        }
        graphics->bindReadFramebuffer(view);
        gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        const GLenum error = gl.getError();
        if (error != GL_NO_ERROR) {
            logError(__FILE__, __func__, __LINE__, "reading back the frame of %dx%d failed (GL error 0x%x)", width,
                     height, static_cast<unsigned>(error));
            state = kFailed;
            return;
        }
        // GL's first row is the bottom one; colour only, every pixel opaque.
        pixels.resize(frame.size());
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = frame.data() + static_cast<size_t>(height - 1 - y) * row;
            uint8_t* out = pixels.data() + static_cast<size_t>(y) * row;
            for (size_t x = 0; x < row; x += 4) {
                std::memcpy(out + x, in + x, 3);
                out[x + 3] = 255;
            }
        }
        state = kReadBack;
    }
    // Render thread, after the frame, outside the graphics lock.
    void writeReadBack()
    {
        if (state != kReadBack)
            return;
        const bool written = writeScreenshotPng(path, pixels.data(), width, height);
        std::vector<uint8_t>().swap(pixels);
        state = written ? kWritten : kFailed;
    }
};

// The frames the program runs: --frames or the script's quit, whichever
// comes first (a quit at frame 0 still draws one); 0 runs on.
int64_t framesToRun(const InputScript& script, int64_t frames)
{
    const int64_t quit = script.quitFrame();
    if (quit < 0)
        return frames;
    const int64_t quitFrames = quit > 0 ? quit : 1;
    return frames > 0 && frames < quitFrames ? frames : quitFrames;
}

// Why the script's screenshots cannot be taken, as "line N: ...", or empty:
// their folders must exist, and their frames come before the last one.
std::string scriptScheduleProblem(const InputScript& script, int64_t frames)
{
    const int64_t last = framesToRun(script, frames);
    for (const InputScriptCommand& command : script.commands) {
        if (command.kind != InputScriptCommand::Kind::screenshot)
            continue;
        const std::string where = "line " + std::to_string(command.line) + ": ";
        const std::string problem = outputPathProblem(command.text);
        if (!problem.empty())
            return where + "screenshot: " + problem;
        if (last > 0 && command.frame >= last)
            return where + "screenshot at frame " + std::to_string(command.frame) + " comes after the last frame (" +
                   std::to_string(last - 1) + ")";
    }
    return {};
}

// A relative path made absolute against the current directory.
std::string absolutePath(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return path;
    char here[PATH_MAX];
    return getcwd(here, sizeof here) != nullptr ? std::string(here) + "/" + path : path;
}

// The lockstep trace, written by the update thread as the game logs it.
FILE* traceFile = nullptr;

void writeTraceLine(const std::string& line)
{
    std::fputs(line.c_str(), traceFile);
    std::fputc('\n', traceFile);
}

// Seconds a network game goes on past --turns, sending its last turns, so
// that the other players can run theirs.
constexpr float kNetworkQuitGraceSeconds = 5.0f;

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
    if (options.help) {
        std::fputs(programUsage(program).c_str(), stdout);
        return 0;
    }

    std::string resources = options.resourceDirectory;
    if (resources.empty())
        resources = programDirectory(program) + "/resources";
    else if (!isDirectory(resources))
        return usageError(program, "--resources: \"" + resources + "\" is not a directory");

    if (!options.screenshotPath.empty()) {
        const std::string problem = outputPathProblem(options.screenshotPath);
        if (!problem.empty())
            return usageError(program, "--screenshot: " + problem);
    }

    if (!options.tracePath.empty()) {
        const std::string problem = outputPathProblem(options.tracePath);
        if (!problem.empty())
            return usageError(program, "--trace: " + problem);
    }

    if (!options.cloudDirectory.empty()) {
        struct stat status;
        if (stat(options.cloudDirectory.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
            return usageError(program, "--cloud-dir: \"" + options.cloudDirectory + "\" is not a directory");
        // The cloud plug-in may look at it after a change of directory.
        setServiceSettingOverride("cloudFolder", absolutePath(options.cloudDirectory));
    }

    // The script is read and checked whole before anything starts.
    InputScript script;
    if (!options.scriptPath.empty()) {
        InputScriptResult read = readInputScript(options.scriptPath);
        std::string problem = read.ok ? checkInputScriptPoints(read.script, options.width, options.height) : read.error;
        if (read.ok && problem.empty())
            problem = scriptScheduleProblem(read.script, options.frames);
        if (!problem.empty()) {
            if (read.ok)
                problem = options.scriptPath + ": " + problem;
            std::fprintf(stderr, "cindervale: --script: %s\n(cindervale --help describes a script's lines)\n",
                         problem.c_str());
            return 2;
        }
        script = std::move(read.script);
    }
    const int64_t frames = framesToRun(script, options.frames);

    // Absolute: the saved games' pictures are written only to absolute paths.
    const std::string documents =
        userDocumentsDirectory(options.dataDirectory.empty() ? std::string() : absolutePath(options.dataDirectory));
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
    std::vector<ScreenshotJob::Shot> shots;
    for (const InputScriptCommand& command : script.commands)
        if (command.kind == InputScriptCommand::Kind::screenshot)
            shots.push_back({command.text, command.frame});
    if (!options.screenshotPath.empty())
        shots.push_back({options.screenshotPath, frames > 0 ? frames - 1 : 0});
    // Equal frames keep their order: the script's before the last frame's.
    std::stable_sort(shots.begin(), shots.end(), [](const ScreenshotJob::Shot& x, const ScreenshotJob::Shot& y) {
        return x.requestAfterFrames < y.requestAfterFrames;
    });
    const bool wantsScreenshot = !shots.empty();
    screenshot.start(std::move(shots));

    // A script's presses are logged with the buttons they land on.
    script_tap_report::enable(!script.commands.empty());

    if (options.isLocalSession()) {
        // The session's players start its game together, on the session's seed.
        localSessionLaunch.hostName = options.hostLocalName;
        localSessionLaunch.join = options.joinLocal;
        localSessionLaunch.players = options.localPlayers;
        localSessionLaunch.startMode = options.startMode;
        localSessionLaunch.terrainType = options.terrainType;
        localSessionLaunch.report = true;
        // The local session needs a signed-in player of the local game service.
        LocalGameServiceSettings service = IOSPluginGameNetwork::serviceSettings();
        if (service.localPlayerAlias.empty()) {
            service.localPlayerAlias = options.joinLocal ? "Player" : options.hostLocalName;
            IOSPluginGameNetwork::setServiceSettings(service);
        }
        if (options.netPort > 0) {
            LocalPeerSessionSettings settings = LocalPeerSession::defaultSettings();
            settings.discoveryPort = static_cast<uint16_t>(options.netPort);
            LocalPeerSession::setDefaultSettings(settings);
        }
    } else if (options.online) {
        // The match's players start its game together, on the session's seed.
        onlineSessionLaunch.online = true;
        onlineSessionLaunch.players = options.localPlayers;
        onlineSessionLaunch.customName = options.customGameName;
        onlineSessionLaunch.server = options.serverAddress;
        onlineSessionLaunch.startMode = options.startMode;
        onlineSessionLaunch.terrainType = options.terrainType;
        localSessionLaunch.report = true;
        if (!options.serverAddress.empty()) {
            RealtimeServiceSettings service;
            service.nameServer = options.serverAddress;
            GenericOSPluginPulseGameNetwork::setServiceSettings(service);
        }
    } else {
        gameLaunch.startMode = options.startMode;
        gameLaunch.terrainType = options.terrainType;
    }
    setQuitAfterTurns(options.quitAfterTurns, kNetworkQuitGraceSeconds);
    if (options.seed >= 0)
        gameLaunch.seed = options.seed;
    gameLaunch.savedGameName = options.loadName;
    gameLaunch.playerName = options.playerName;
    if (!options.contentServer.empty())
        setServiceSettingOverride("contentServer", options.contentServer);

    std::atomic<int64_t> framesFinished{0};
    EngineHooks hooks;
    hooks.createApplication = [&screenshot, wantsScreenshot, &options]() -> VelmarApplication* {
        auto* application = new Application();
        TurnLoop& loop = application->getTurnLoop();
        loop.onTurnDone = [&loop](int32_t turn) {
            // No turn past the last: the others still get this side's turn messages.
            if (noteTurnDone(turn))
                loop.setTurnLimit(turn + 1);
        };
        // The first frame is drawn right after this.
        if (wantsScreenshot && screenshot.requestAfterFrames == 0)
            screenshot.request();
        return application;
    };
    hooks.configureEngine = &configureEngine;
    if (wantsScreenshot)
        hooks.frameDrawn = [&screenshot] { screenshot.readBackFrame(); };
    hooks.frameFinished = [&framesFinished, &screenshot, wantsScreenshot, frames] {
        if (wantsScreenshot) {
            screenshot.writeReadBack();
            screenshot.moveOn();
        }
        const int64_t done = ++framesFinished;
        if (wantsScreenshot && done >= screenshot.requestAfterFrames)
            screenshot.request();
        if (isTurnQuitDue())
            if (PlatformApplication* platform = PlatformApplication::shared())
                platform->requestQuit();
        if (frames <= 0 || done < frames)
            return;
        if (screenshot.finished() || done >= frames + kScreenshotGraceFrames)
            if (PlatformApplication* platform = PlatformApplication::shared())
                platform->requestQuit();
    };

    if (!options.tracePath.empty()) {
        traceFile = std::fopen(options.tracePath.c_str(), "w");
        if (traceFile == nullptr) {
            std::fprintf(stderr, "cindervale: --trace: \"%s\" cannot be written: %s\n", options.tracePath.c_str(),
                         std::strerror(errno));
            return 1;
        }
        setSyncTraceHook(&writeTraceLine);
    }

    ShellEnvironment environment = ShellEnvironment::system();
    environment.resourceDirectory = resources;
    environment.documentsDirectory = documents;

    int result = 0;
    std::string launchError;
    {
        PlatformApplication platform;
        AppController controller(platformOptions, hooks, environment);
        // The script's input on the main thread, once a refresh, the way the
        // devices' events come; nothing before the engine view and its
        // application exist.
        InputScriptPlayer player(script);
        PlatformInputSink sink;
        if (!script.commands.empty())
            platform.addDisplayLink([&player, &sink, &framesFinished] {
                if (glView != nullptr && glView->glEngine() != nullptr && !player.finished())
                    player.advance(framesFinished.load(), sink);
            });
        result = platform.run(controller);
        launchError = controller.getLaunchError();
    }
    PlatformApplication::shutDownForExit();
    if (traceFile != nullptr) {
        setSyncTraceHook(nullptr);
        const bool written = std::fflush(traceFile) == 0 && std::ferror(traceFile) == 0;
        const bool closed = std::fclose(traceFile) == 0;
        traceFile = nullptr;
        if (!written || !closed) {
            std::fprintf(stderr, "cindervale: --trace: \"%s\" could not be written whole\n", options.tracePath.c_str());
            return 1;
        }
    }
    if (!launchError.empty()) {
        std::fprintf(stderr, "cindervale: cannot start: %s\n", launchError.c_str());
        return 1;
    }
    if (wantsScreenshot) {
        // What was never taken failed as well.
        for (size_t i = screenshot.shot; i < screenshot.shots.size(); ++i)
            if (i != screenshot.shot || screenshot.state != ScreenshotJob::kWritten)
                screenshot.failed.push_back(screenshot.shots[i].path);
        for (const std::string& path : screenshot.failed)
            std::fprintf(stderr, "cindervale: screenshot \"%s\": the frame could not be captured or written\n",
                         path.c_str());
        if (!screenshot.failed.empty())
            return 1;
    }
    return result;
}
