// The one GL context follows the engine's graphics lock as the platform view
// sets it up: work queued for the main thread uploads textures while the
// render thread draws, and a GL call on a thread without the context stops
// the test build instead of doing nothing.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../ShellTestSupport.h"
#include "ShellGLTestSupport.h"
#include "tests/velmar/platform/linux/gl/XvfbDisplay.h"
#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/EngineState.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/io/images/PngCodec.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/platform/ios/AppController.h"
#include "velmar/platform/linux/GLContext.h"
#include "velmar/platform/linux/PlatformApplication.h"

namespace {

// The parameter of MainQueueJobs. It decides both the environment that DisplayFor sets up and the
// headless option given to the controller.
enum class Surface { headless, offscreenWindow, xvfbWindow };

// The result becomes part of a test name, where gtest takes only letters, digits and underscores.
// The return after the switch is reached only by a value outside the enum.
std::string nameOf(Surface surface)
{
    switch (surface) {
    case Surface::headless:
        return "HeadlessEGL";
    case Surface::offscreenWindow:
        return "OffscreenSDLWindow";
    case Surface::xvfbWindow:
        return "XvfbWindow";
    }
    return "";
}

// Points the process at a display of its own for the window case, and puts
// the environment back afterwards.
class DisplayFor {
public:
    explicit DisplayFor(Surface surface)
    {
        // All three variables are saved and removed first, so the surface comes from the test case
        // and not from the caller's shell. The headless case leaves them all unset.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
            const char* value = std::getenv(name);
            // An unset variable and an empty one are kept apart, so the destructor can remove the
            // first and restore the second. The value is copied because the pointer from getenv
            // need not stay valid once the environment changes.
            saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
            unsetenv(name);
        }
        if (surface == Surface::offscreenWindow)
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (surface == Surface::xvfbWindow) {
            xvfb = std::make_unique<XvfbDisplay>(640, 480);
            // With an empty name DISPLAY stays unset, and unavailable() passes on the server's
            // error for the test to print.
            if (!xvfb->name().empty())
                setenv("DISPLAY", xvfb->name().c_str(), 1);
        }
    }
    ~DisplayFor()
    {
        for (const Saved& s : saved) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }
    // Empty when the surface can be had, else why not.
    std::string unavailable() const { return xvfb && xvfb->name().empty() ? xvfb->error() : std::string(); }
    bool xvfbMissing() const { return xvfb && xvfb->missing(); }

private:
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved;
    // Members are destroyed after the destructor's body, so DISPLAY is put back before this server
    // object goes.
    std::unique_ptr<XvfbDisplay> xvfb;
};

// Solid 32 x 32 PNGs (a size the loader does not pad) in a directory that
// serves as the resource root.
class TextureFiles {
public:
    static constexpr int kCount = 4;
    static constexpr int kSide = 32;

    // Each early return leaves ok false, which is how a failure reaches the test. The directory
    // name is kept as soon as the directory exists, so the destructor can clear up a half-written
    // set.
    TextureFiles()
    {
        char pattern[] = "/tmp/cv-handover-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        dir = pattern;
        for (int i = 0; i < kCount; ++i) {
            const std::vector<uint8_t> rgba = repeated(colour(i));
            std::vector<uint8_t> png;
            if (!encodePngRgba(rgba.data(), kSide, kSide, png))
                return;
            std::ofstream out(dir + "/" + fileName(i), std::ios::binary);
            out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            if (!out)
                return;
        }
        ok = true;
    }
    ~TextureFiles()
    {
        for (int i = 0; i < kCount; ++i)
            std::remove((dir + "/" + fileName(i)).c_str());
        // rmdir takes only an empty directory, so the files have to be removed first.
        rmdir(dir.c_str());
    }

    static std::string fileName(int i) { return "job" + std::to_string(i) + ".png"; }
    // Gives each file its own colour, so a texture loaded from the wrong file cannot match: index
    // 0 is 40, 220, 99 and index 3 is 190, 100, 99. The sums stay within a byte for the indices
    // below kCount. Full alpha keeps the colour the same even if it is premultiplied.
    static std::vector<uint8_t> colour(int i)
    {
        return {static_cast<uint8_t>(40 + 50 * i), static_cast<uint8_t>(220 - 40 * i), 99, 255};
    }
    // Builds the 32 * 32 * 4 = 4096 bytes of a whole image. As all texels are equal, comparing
    // with it does not depend on the order of the rows.
    static std::vector<uint8_t> repeated(const std::vector<uint8_t>& rgba)
    {
        std::vector<uint8_t> all;
        for (int i = 0; i < kSide * kSide; ++i)
            all.insert(all.end(), rgba.begin(), rgba.end());
        return all;
    }

    std::string dir;
    bool ok = false;
};

// What the render thread and the main-thread jobs saw.
struct HandOverRun {
    // Twelve jobs over four files, so each file is loaded three times.
    static constexpr int kJobs = 12;
    // Handed to the graphics object as fractions of 255 and compared as exact bytes when read
    // back; 64 / 255.0f, for example, has to come back as 64.
    static constexpr uint8_t kClear[4] = {0, 64, 128, 255};

    std::atomic<int> frames{0};
    std::atomic<int> wrongFrames{0};
    std::atomic<int> jobsQueued{0};
    std::atomic<int> jobsDone{0};
    // Holds -1 until the last job is done. From then on it is the frame count at that moment, and
    // frameFinished waits for three more.
    std::atomic<int> framesWhenJobsEnded{-1};
    std::atomic<bool> quitAsked{false};
    std::mutex lock;
    std::vector<std::string> jobFailures;
    // The two thread ids are plain fields: the frame check writes one, the jobs write the other,
    // and the test reads them only after the controller is gone.
    std::thread::id renderThread;
    std::thread::id jobThread;
    GLContext* context = nullptr;

    void fail(const std::string& why)
    {
        std::lock_guard<std::mutex> guard(lock);
        jobFailures.push_back(why);
    }
};
// The frame check and the jobs are free functions with no captures, so they reach the test's
// object through this pointer. It has to be set before the launch and stay set until the
// controller is destroyed.
HandOverRun* run = nullptr;

class ClearColourApplication : public VelmarApplication {
public:
    ClearColourApplication()
    {
        // Brings the context to the constructing thread for any GL call that setClearColor makes.
        GraphicsLockGuard lock;
        const uint8_t* c = HandOverRun::kClear;
        graphics->setClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    }
};

// The texels of a 2-D texture, read through a framebuffer of the job's own;
// the engine's binding is put back so the next frame draws where it did.
std::vector<uint8_t> readTexture(uint32_t name, int side)
{
    // The caller must hold the graphics lock, and side must be the texture's real width and
    // height.
    GLint previous = 0;
    gl.getIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    gl.genFramebuffers(1, &framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    // If the framebuffer is incomplete these zeros are returned. They match none of the files,
    // whose alpha is 255, so the job reports a difference.
    std::vector<uint8_t> texels(static_cast<size_t>(side * side * 4), 0);
    if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        // Rules out padding between rows for any side, so the texels fill the vector exactly.
        gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.readPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    // The old binding comes back before the delete, because deleting a framebuffer that is still
    // bound would reset the binding to 0.
    gl.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gl.deleteFramebuffers(1, &framebuffer);
    return texels;
}

// A loader job as the game queues one for the main thread.
void uploadAndReadBack()
{
    // Only one job is outstanding at a time, so the number done is also this job's index. Job 5
    // loads file 5 % 4 = 1.
    const int job = run->jobsDone.load();
    const std::string tag = "job " + std::to_string(job) + ": ";
    run->jobThread = std::this_thread::get_id();
    lockGraphics();
    if (!run->context->isCurrentOnThisThread() || !isGLContextCurrentOnThisThread())
        run->fail(tag + "the graphics lock did not bring the context");
    {
        // The texture lives in a scope inside the lock, so its loading, unloading and destruction
        // all happen while this thread has the context.
        TextureData texture(TextureFiles::fileName(job % TextureFiles::kCount));
        if (!texture.load() || !texture.hasGLData()) {
            run->fail(tag + "the texture did not load");
        } else {
            const int shade = job % TextureFiles::kCount;
            if (readTexture(texture.glIds.textureId, TextureFiles::kSide) !=
                TextureFiles::repeated(TextureFiles::colour(shade)))
                run->fail(tag + "the texels read back differ from the file's");
        }
        texture.unload();
    }
    // Asked before the unlock, since getError is itself a GL call and needs the context.
    if (const GLenum error = gl.getError(); error != GL_NO_ERROR)
        run->fail(tag + "GL error " + std::to_string(error));
    unlockGraphics();
    // Once the lock is given up this thread must have lost the context, or the render thread could
    // not make it current for the next frame.
    if (run->context->isCurrentOnThisThread() || isGLContextCurrentOnThisThread())
        run->fail(tag + "the context stayed with the job after the lock");
    // fetch_add returns the old count, so the job that gets 11 is the twelfth and last. It stores
    // the frame count, which starts the wait for the quit.
    if (run->jobsDone.fetch_add(1) + 1 == HandOverRun::kJobs)
        run->framesWhenJobsEnded.store(run->frames.load());
}

// Render thread, under the graphics lock, right after a frame is drawn.
void checkFrameAndQueueJob()
{
    run->renderThread = std::this_thread::get_id();
    FrameBuffer* view = graphics->getViewFramebuffer();
    graphics->bindReadFramebuffer(view);
    // These bytes differ from kClear, so a read that writes nothing is counted as a wrong frame.
    uint8_t pixel[4] = {1, 2, 3, 4};
    gl.readPixels(view->getWidth() / 2, view->getHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    if (!std::equal(pixel, pixel + 4, HandOverRun::kClear))
        ++run->wrongFrames;
    ++run->frames;
    // One job waits at a time, so jobs and frames keep alternating.
    if (run->jobsQueued.load() < HandOverRun::kJobs && run->jobsQueued.load() == run->jobsDone.load()) {
        // Raised before the functor is queued, so the two counts are equal only while no job is
        // waiting. The first frame finds 0 and 0 and queues job 0; after the twelfth, 12 < 12
        // fails and the queueing ends.
        ++run->jobsQueued;
        queueFunctor(kMainThreadQueue, FunctorWrapper(&uploadAndReadBack));
    }
}

class MainQueueJobs : public ::testing::TestWithParam<Surface> {};

TEST_P(MainQueueJobs, UploadAndReadBackTexturesUnderTheGraphicsLockWhileTheRenderThreadDraws)
{
    // Declared first and so destroyed last: the environment is put back, and the X server dropped,
    // only after the platform and the controller have gone.
    DisplayFor display(GetParam());
    ASSERT_FALSE(display.xvfbMissing()) << "Xvfb is not installed (scripts/deps installs it)";
    ASSERT_EQ(display.unavailable(), "");
    TextureFiles files;
    ASSERT_TRUE(files.ok) << "cannot write the texture files";

    HandOverRun seen;
    run = &seen;
    PlatformApplication platform;
    std::string error;
    ASSERT_TRUE(platform.init(&error)) << error;
    EngineHooks hooks;
    hooks.createApplication = [] { return new ClearColourApplication(); };
    hooks.configureEngine = [] { setFrameRate(60); };
    hooks.frameDrawn = &checkFrameAndQueueJob;
    hooks.frameFinished = [&] {
        // A few frames after the last job, to see the frames it left behind.
        const int ended = seen.framesWhenJobsEnded.load();
        // The exchange runs only when the first two conditions hold, and returns false just once,
        // so the quit is requested a single time. If the last job ended at frame 20, that happens
        // at the first finished frame with a count of 23 or more.
        if (ended >= 0 && seen.frames.load() >= ended + 3 && !seen.quitAsked.exchange(true))
            platform.requestQuit();
    };
    ShellEnvironment environment = ShellEnvironment::system();
    environment.resourceDirectory = files.dir;
    environment.documentsDirectory = "/tmp";
    environment.sleepMicroseconds = [](uint64_t microseconds) {
        // Caps each sleep at 2 ms to keep the engine's waits short. A request for 16000
        // microseconds sleeps 2000, while one for 500 is left as it is.
        std::this_thread::sleep_for(std::chrono::microseconds(std::min<uint64_t>(microseconds, 2000)));
    };
    PlatformOptions options;
    options.headless = GetParam() == Surface::headless;
    options.width = 160;
    options.height = 120;
    {
        AppController controller(options, hooks, environment);
        platform.launch(controller);
        ASSERT_EQ(controller.getLaunchError(), "");
        ASSERT_NE(controller.getWindow(), nullptr);
        EXPECT_EQ(controller.getWindow()->isHeadless(), GetParam() == Surface::headless)
            << "the surface asked for is the one drawn on";
        // Jobs use this pointer on the main thread, so it is set before the pumping below runs
        // their queue. The controller's window stays the owner.
        seen.context = controller.getWindow();
        EXPECT_TRUE(pumpUntil(platform, [&] { return seen.quitAsked.load(); }));
        // The condition is never true, so this call keeps pumping after the quit request until the
        // helper itself stops, which gives the engine time to finish.
        pumpUntil(platform, [] { return false; });
        EXPECT_TRUE(engineFinished.load());
    }
    // The hooks may use the pointer for as long as the controller lives, so it is cleared only
    // after that scope.
    run = nullptr;

    EXPECT_EQ(seen.jobsDone.load(), HandOverRun::kJobs);
    EXPECT_EQ(seen.jobFailures, std::vector<std::string>{});
    EXPECT_EQ(seen.jobThread, std::this_thread::get_id()) << "the jobs ran on the main thread";
    EXPECT_NE(seen.renderThread, std::this_thread::get_id());
    // Each job needs a frame of its own to queue it, and three more frames follow the last job, so
    // a full run draws at least 12 + 3 = 15.
    EXPECT_GE(seen.frames.load(), HandOverRun::kJobs + 3);
    EXPECT_EQ(seen.wrongFrames.load(), 0) << "frames drawn between the jobs lost the clear colour";
    engineFinished = false;
    engineQuitting = false;
}

INSTANTIATE_TEST_SUITE_P(Surfaces, MainQueueJobs,
                         ::testing::Values(Surface::headless, Surface::offscreenWindow, Surface::xvfbWindow),
                         [](const ::testing::TestParamInfo<Surface>& info) { return nameOf(info.param); });

bool initView(TestView& view, GLContext* context)
{
    return view.initWithFrame(EAGLView::Frame{0, 0, 64, 48}, context, EAGLView::PixelFormat::rgba8,
                              EAGLView::kDepth16, false);
}

TEST(GraphicsLockHandOver, OnlyTheGraphicsLockMovesTheContextWhileAViewHasIt)
{
    orientationFlags = 6;
    std::unique_ptr<GLContext> context = headlessContext(64, 48);
    ASSERT_NE(context, nullptr);
    // Before a view takes it, the shell's make-current request is obeyed.
    GLContext::makeCurrentCallback(context.get());
    EXPECT_TRUE(context->isCurrentOnThisThread());
    // The view's hand-over needs a context that no thread is holding, so it is given up again
    // first.
    context->releaseCurrent();

    FakeSystem system;
    {
        TestView view(EngineHooks{}, system.environment());
        ASSERT_TRUE(initView(view, context.get()));
        EXPECT_TRUE(context->lockOwnsContext());
        // A thread start asking for the context must not pin it there.
        GLContext::makeCurrentCallback(context.get());
        EXPECT_FALSE(context->isCurrentOnAnyThread());

        // A second thread shows that the context goes to whoever takes the lock and not to the
        // thread that made the view. The join comes before the last check, so that check sees the
        // lock released.
        std::thread other([&] {
            lockGraphics();
            EXPECT_TRUE(context->isCurrentOnThisThread());
            EXPECT_TRUE(isGLContextCurrentOnThisThread());
            lockGraphics();  // an inner level only counts
            unlockGraphics();
            // Two locks and one unlock leave a count of 1, so the context must still be here. Only
            // the unlock that brings the count to 0 gives it up.
            EXPECT_TRUE(context->isCurrentOnThisThread());
            unlockGraphics();
            EXPECT_FALSE(isGLContextCurrentOnThisThread());
        });
        other.join();
        EXPECT_FALSE(context->isCurrentOnAnyThread());
    }
    // The view took its hand-over with it.
    EXPECT_FALSE(context->lockOwnsContext());
    // Without a view the lock can still be taken and released, but it brings no context with it.
    lockGraphics();
    EXPECT_FALSE(context->isCurrentOnAnyThread());
    unlockGraphics();
}

TEST(GraphicsLockHandOver, TheLockIsStillTakenAndTheFailureLoggedWhileAnotherThreadKeepsTheContext)
{
    orientationFlags = 6;
    std::unique_ptr<GLContext> context = headlessContext(64, 48);
    ASSERT_NE(context, nullptr);
    FakeSystem system;
    TestView view(EngineHooks{}, system.environment());
    ASSERT_TRUE(initView(view, context.get()));
    // Taken outside the lock, as a wrong caller would.
    ASSERT_TRUE(context->makeCurrent());

    std::string printed;
    std::thread locked([&] {
        // The capture covers only the lock call and ends before the checks. The test reads the
        // text after the join, so the string needs no lock of its own.
        testing::internal::CaptureStdout();
        lockGraphics();
        printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(context->isCurrentOnThisThread());
        // Mutual exclusion holds even though the context could not be had, so the lock still has
        // to be released as usual.
        EXPECT_EQ(getGraphicsLock().getLockCount(), 1);
        unlockGraphics();
    });
    locked.join();
    EXPECT_NE(printed.find("ERROR - GLContext::lockAcquiredCallback::"), std::string::npos) << printed;
    EXPECT_NE(printed.find("another thread"), std::string::npos) << printed;
    // Neither the failed attempt nor the unlock on the other thread may take the context from its
    // holder.
    EXPECT_TRUE(context->isCurrentOnThisThread());
    // The view is destroyed at the end of this scope, so its teardown does not meet a context
    // still held outside the lock.
    context->releaseCurrent();
}

#if defined(CV_GL_CALLS_CHECK_THREAD)  // only where the GL table checks its callers
// The death tests run in a fresh copy of the program: the engine's threads
// are running when the call comes. The error line goes to standard output,
// which the death test does not read, so there it goes to standard error.
void errorLinesToStandardError()
{
    // Called inside the death statement, so only the child process has its output redirected.
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

TEST(GLCallsOffTheContextThread, StopTheProgramNamingTheCall)
{
    ASSERT_TRUE(glCallsCheckTheirThread()) << "the GL table of this build does not check its callers' thread";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The lambdas capture nothing and so convert to plain function pointers. Each one gets a fresh
    // context in the child process.
    const struct {
        const char* where;
        void (*call)(GLContext& context);
    } cases[] = {
        {"a thread that never had the context",
         [](GLContext&) {
             std::thread([] { gl.getError(); }).join();
         }},
        {"the thread that gave the context up",
         [](GLContext& context) {
             context.makeCurrent();
             // Having had the context once is not enough: the release must make this thread a
             // stranger to it again.
             context.releaseCurrent();
             GLint binding = 0;
             gl.getIntegerv(GL_TEXTURE_BINDING_2D, &binding);
         }},
        {"while another thread has it",
         [](GLContext& context) {
             // The helper thread never releases the context, and it is joined first, so the
             // context has already gone elsewhere when this thread makes its call.
             std::thread([&] { context.makeCurrent(); }).join();
             gl.getError();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // If no context can be made the statement simply ends, and the test fails because the
        // child did not die. The pattern leaves the number in the message open and accepts either
        // of the two calls.
        EXPECT_DEATH(
            {
                errorLinesToStandardError();
                std::unique_ptr<GLContext> context = headlessContext(64, 48);
                if (context != nullptr)
                    c.call(*context);
            },
            "ERROR - GLFunctions::requireContext::[0-9]+ - gl\\.(getError|getIntegerv) called on a thread without "
            "the GL context");
    }
}
#endif

// An application whose draw preparation on the update thread makes a GL
// call, with or without the graphics lock.
struct DrawPreparationCall {
    // A plain bool is enough, because it is set before the engine starts and does not change while
    // its threads run. It is static so that the test can choose the case before the hook creates
    // the application.
    static inline bool locked = false;
    static inline std::atomic<int> updateThreadCalls{0};
};

class PreparingApplication : public CountingApplication {
public:
    // Tells the two callers of prepareDraw apart, since the application is built on the render
    // thread.
    std::thread::id madeOn = std::this_thread::get_id();

    void prepareDraw() override
    {
        CountingApplication::prepareDraw();
        if (std::this_thread::get_id() == madeOn)
            return;  // the render thread's first frame
        if (DrawPreparationCall::locked) {
            GraphicsLockGuard lock;
            // A flush returns nothing and changes no GL state, so the engine's drawing is the same
            // with or without it.
            gl.flush();
        } else {
            gl.flush();
        }
        // Counted after the call, so a call that stops the program is not counted.
        ++DrawPreparationCall::updateThreadCalls;
    }
};

// Runs the engine on a headless view until the update thread has prepared
// that many frames, or 20 seconds have passed.
int runEngineFor(int updateThreadCalls)
{
    orientationFlags = 6;
    std::unique_ptr<GLContext> context = headlessContext(64, 48);
    // A failed setup returns 0, which the caller sees as too few frames.
    if (context == nullptr)
        return 0;
    // The counter is static and would otherwise still hold the frames of an earlier run.
    DrawPreparationCall::updateThreadCalls = 0;
    EngineHooks hooks;
    hooks.createApplication = [] { return new PreparingApplication(); };
    hooks.configureEngine = [] { setFrameRate(60); };
    ShellEnvironment environment = ShellEnvironment::system();
    environment.resourceDirectory = "/tmp";
    environment.documentsDirectory = "/tmp";
    {
        TestView view(hooks, environment);
        if (!initView(view, context.get()))
            return 0;
        view.startEngine(nullptr);
        refreshUntil(view, [&] { return DrawPreparationCall::updateThreadCalls.load() >= updateThreadCalls; });
        view.onQuit();
        view.stopEngine();
    }
    engineFinished = false;
    engineQuitting = false;
    // Read once the view is gone, so the count is final. It can exceed the number asked for,
    // because the update thread goes on until the stop, or fall short if the time ran out.
    return DrawPreparationCall::updateThreadCalls.load();
}

#if defined(CV_GL_CALLS_CHECK_THREAD)  // only where the GL table checks its callers
TEST(GLCallsOffTheContextThread, AnUnlockedCallInTheUpdateThreadsDrawPreparationStopsTheTest)
{
    ASSERT_TRUE(glCallsCheckTheirThread()) << "the GL table of this build does not check its callers' thread";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child runs this test again from its start, so the assignment
    // takes effect there too.
    DrawPreparationCall::locked = false;
    // If five frames are prepared without a stop, the statement ends normally and the death test
    // fails.
    EXPECT_DEATH(
        {
            errorLinesToStandardError();
            runEngineFor(5);
        },
        "gl\\.flush called on a thread without the GL context");
}
#endif

TEST(GLCallsOffTheContextThread, TheSameCallUnderTheGraphicsLockRuns)
{
    // Set here because the static keeps its value between tests. This test stands outside the #if,
    // so it also runs in builds that do not check the calling thread, where it shows only that the
    // frames go through.
    DrawPreparationCall::locked = true;
    EXPECT_GE(runEngineFor(5), 5);
}

}  // namespace
