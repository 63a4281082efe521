/*
 * Checks a platform view made on a 64 x 48 headless GL context, first driven by hand and then with
 * its engine threads running. The first test reads the globals and GL state left by initWithFrame,
 * presents once under the graphics lock and looks at what the view's destruction clears. The
 * second starts the engine, refreshes the view until 30 frames are finished, then quits and stops.
 * Its application records thread ids as it runs and copies them through a global pointer in its
 * destructor, so the test can read them once the application is gone.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "../ShellTestSupport.h"
#include "ShellGLTestSupport.h"
#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/EngineState.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/platform/linux/GLContext.h"

namespace {

TEST(EngineViewGLTest, TheViewFramebufferFollowsTheDrawableAndPresents)
{
    orientationFlags = 6;
    std::unique_ptr<GLContext> context = headlessContext(64, 48);
    ASSERT_NE(context, nullptr);
    FakeSystem system;
    {
        // The view lives in an inner scope, so it is destroyed while the context still exists and
        // the checks after the scope can look at what it left.
        TestView view(EngineHooks{}, system.environment());
        ASSERT_TRUE(view.initWithFrame(EAGLView::Frame{0, 0, 64, 48}, context.get(), EAGLView::PixelFormat::rgba8,
                                       EAGLView::kDepth16, false));
        EXPECT_EQ(glView, &view);
        EXPECT_TRUE(view.isSurfaceComplete());
        EXPECT_TRUE(view.getContextVersion() == 30 || view.getContextVersion() == 20);
        // The graphics object was made on the view's context and holds its metrics.
        ASSERT_NE(graphics, nullptr);
        ASSERT_NE(graphics->getViewFramebuffer(), nullptr);
        EXPECT_TRUE(graphics->getViewFramebuffer()->isDisplayBacked());
        EXPECT_EQ(graphics->getViewFramebuffer()->getWidth(), 64);
        EXPECT_EQ(glContextVersion, view.getContextVersion());
        EXPECT_EQ(screenMetrics.viewportWidth, 64);
        EXPECT_EQ(screenMetrics.viewportHeight, 48);
        // The logical screen keeps the 4:3 shape of the drawable: 480 * 48 / 64 = 360.
        EXPECT_FLOAT_EQ(screenMetrics.screenWidth, 480.0f);
        EXPECT_FLOAT_EQ(screenMetrics.screenHeight, 360.0f);
        EXPECT_EQ(graphics->hasStencilBits, 1) << "capabilities read with the view's framebuffer bound";
        // The context is current only while the graphics lock is held.
        EXPECT_FALSE(context->isCurrentOnAnyThread());

        lockGraphics();
        EXPECT_TRUE(context->isCurrentOnThisThread());
        GLint renderbuffer = 0;
        // The width query below reads whichever renderbuffer is bound, so a nonzero binding is its
        // precondition.
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
        EXPECT_NE(renderbuffer, 0);
        GLint width = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
        EXPECT_EQ(width, 64);
        // A fresh surface shows black, not whatever the memory held.
        uint8_t pixel[4] = {1, 2, 3, 4};
        // The bytes start as 1, 2, 3, 4, so a read that writes nothing cannot pass for opaque
        // black.
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 0);
        EXPECT_EQ(pixel[1], 0);
        EXPECT_EQ(pixel[2], 0);
        EXPECT_EQ(pixel[3], 255);
        EXPECT_TRUE(view.swapBuffers());
        unlockGraphics();
        EXPECT_FALSE(context->isCurrentOnAnyThread());
    }
    EXPECT_EQ(glView, nullptr);
    EXPECT_EQ(graphics, nullptr) << "no graphics object outlives the view it was made for";
    EXPECT_FALSE(context->lockOwnsContext());
}

// Where each step of the application ran.
class ThreadedApplication : public CountingApplication {
public:
    std::mutex lock;
    // Initialised during construction, so this is the thread that ran the createApplication hook.
    std::thread::id constructedOn = std::this_thread::get_id();
    std::thread::id lastUpdateOn;
    std::thread::id quitOn;
    std::atomic<int> renderCount{0};

    void runUpdate() override
    {
        {
            // The guard ends before the base update runs. onQuit takes the same mutex, which is
            // not recursive, so a quit hook run from inside the update would otherwise deadlock.
            std::lock_guard<std::mutex> guard(lock);
            lastUpdateOn = std::this_thread::get_id();
        }
        VelmarApplication::runUpdate();
    }
    void renderFrame() override
    {
        ++renderCount;
        VelmarApplication::renderFrame();
    }
    void onQuit() override
    {
        std::lock_guard<std::mutex> guard(lock);
        quitOn = std::this_thread::get_id();
    }
};

struct Observed {
    std::thread::id constructedOn;
    std::thread::id lastUpdateOn;
    std::thread::id quitOn;
    int renders = 0;
    int state = 0;
};
// Must point at a live object from before the engine starts until the application is destroyed,
// because the destructor writes through it without a null check.
Observed* observed = nullptr;

class ObservedApplication : public ThreadedApplication {
public:
    ~ObservedApplication() override
    {
        observed->constructedOn = constructedOn;
        observed->lastUpdateOn = lastUpdateOn;
        observed->quitOn = quitOn;
        observed->renders = renderCount.load();
        observed->state = getState();
    }
};

TEST(EngineViewGLTest, TheUpdateAndRenderThreadsTakeTurnsAndShutDownCleanly)
{
    orientationFlags = 6;
    std::unique_ptr<GLContext> context = headlessContext(64, 48);
    ASSERT_NE(context, nullptr);
    Observed seen;
    observed = &seen;
    std::atomic<int> frames{0};
    EngineHooks hooks;
    hooks.createApplication = [] {
        auto* made = new ObservedApplication();
        made->setLoadingPause(false);
        return made;
    };
    hooks.configureEngine = [] { setFrameRate(60); };
    hooks.frameFinished = [&frames] { ++frames; };
    ShellEnvironment environment = ShellEnvironment::system();
    environment.resourceDirectory = "/tmp";
    environment.documentsDirectory = "/tmp";
    {
        TestView view(hooks, environment);
        ASSERT_TRUE(view.initWithFrame(EAGLView::Frame{0, 0, 64, 48}, context.get(), EAGLView::PixelFormat::rgba8,
                                       EAGLView::kDepth16, false));
        view.startEngine(nullptr);
        refreshUntil(view, [&] { return frames.load() >= 30; });
        EXPECT_GE(frames.load(), 30);
        ASSERT_NE(view.glEngine(), nullptr);
        EXPECT_EQ(gameApplication.load(), view.glEngine());
        // The order matters: onQuit queues the hook that records quitOn, and stopEngine then takes
        // the application down.
        view.onQuit();
        view.stopEngine();
        EXPECT_TRUE(engineFinished.load());
        EXPECT_EQ(view.glEngine(), nullptr);
        EXPECT_EQ(gameApplication.load(), nullptr);
    }
    // Cleared only after the view's scope, when the application's destructor has already used it.
    observed = nullptr;
    EXPECT_NE(seen.constructedOn, std::this_thread::get_id());
    EXPECT_NE(seen.lastUpdateOn, seen.constructedOn);
    // The queued quit hook ran on the update thread before the application went.
    EXPECT_EQ(seen.quitOn, seen.lastUpdateOn);
    // Frames whose refresh came during a presentation are finished unseen.
    EXPECT_GT(seen.renders, 0);
    EXPECT_EQ(seen.state, -100);
    // These flags belong to the process and not to the view, so they are put back for the tests
    // that run after this one.
    engineFinished = false;
    engineQuitting = false;
}

}  // namespace
