// Frames of the running shell drawn through the graphics object: a 2D and a
// 3D root layer, letterboxed into the surface, headless and in a window on
// SDL's off-screen driver.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ShellGLTestSupport.h"
#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EngineState.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/ScreenshotCapture.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/platform/ios/AppController.h"
#include "velmar/platform/ios/EAGLViewEngine.h"
#include "velmar/io/images/PngCodec.h"
#include "velmar/platform/linux/PlatformApplication.h"

namespace {

// A 3D layer filled with one colour behind a 2D layer with a red square at
// the virtual screen's origin.
class SceneApplication : public VelmarApplication {
public:
    SceneApplication()
    {
        // 3:2 exactly: a wider surface gets bars left and right. GL work, so
        // under the graphics lock like all of it.
        GraphicsLockGuard lock;
        graphics->setAspectLimits(1.5f, 1.5f);
        graphics->setClearColor(0.0f, 0.0f, 0.25f, 1.0f);
        // No fades over the frames the tests read.
        auto* top = new TopLayer();
        top->transitionStyle = TopLayer::kTransitionNone;
        setTopLayer(top);
    }
    // The screen's layers, built as a screen builds them on entry.
    void enterScreen() override
    {
        auto* world = new Layer3D();
        world->getCamera()->setPosition(0.0f, 0.0f, 300.0f);
        auto* ground = new Fill(0x00FF00, 4000.0f, 4000.0f, 1.0f);
        ground->setPosition(-2000.0f, -2000.0f, 0.0f);
        world->addChild(ground);
        auto* hud = new Layer2D();
        auto* square = new Fill(0xFF0000, 100.0f, 100.0f, 1.0f);
        hud->addChild(square);
        setLayers(hud, world);
        VelmarApplication::enterScreen();
    }
};

struct Capture {
    std::mutex lock;
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    ScreenMetrics metrics;
    std::atomic<bool> done{false};
};

// Runs the shell; after every frame the hook says whether it has what it
// waited for, and then the shell quits.
void runShell(bool headless, const std::function<bool(int frame, PlatformApplication& platform)>& afterFrame)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    PlatformApplication platform;
    std::string error;
    ASSERT_TRUE(platform.init(&error)) << error;
    EngineHooks hooks;
    hooks.createApplication = [] { return new SceneApplication(); };
    hooks.configureEngine = [] { setFrameRate(60); };
    std::atomic<int> frames{0};
    std::atomic<bool> finished{false};
    hooks.frameFinished = [&] {
        if (finished || !afterFrame(++frames, platform))
            return;
        finished = true;
        platform.requestQuit();
    };
    ShellEnvironment environment = ShellEnvironment::system();
    environment.resourceDirectory = CV_TEST_RESOURCE_DIR;
    environment.documentsDirectory = "/tmp";
    environment.sleepMicroseconds = [](uint64_t microseconds) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::min<uint64_t>(microseconds, 2000)));
    };
    PlatformOptions options;
    options.headless = headless;
    options.width = 640;
    options.height = 360;
    AppController controller(options, hooks, environment);
    platform.launch(controller);
    ASSERT_EQ(controller.getLaunchError(), "");
    EXPECT_TRUE(pumpUntil(platform, [&] { return finished.load(); }));
    pumpUntil(platform, [] { return false; });
    EXPECT_TRUE(engineFinished.load());
    EXPECT_EQ(graphics, nullptr) << "the graphics object went with the view";
}

std::vector<uint8_t> pixelOf(const Capture& c, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)) * 4;
    return std::vector<uint8_t>(c.pixels.begin() + static_cast<std::ptrdiff_t>(at),
                                c.pixels.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

class ShellFrame : public ::testing::TestWithParam<bool> {};

TEST_P(ShellFrame, TwoRootLayersAreDrawnLetterboxedIntoTheVirtualScreen)
{
    Capture capture;
    runShell(GetParam(), [&capture](int frame, PlatformApplication&) {
        if (frame < 5)
            return false;
        // The shown frame is still in the view's colour storage.
        GraphicsLockGuard lock;
        FrameBuffer* view = graphics->getViewFramebuffer();
        std::lock_guard<std::mutex> guard(capture.lock);
        capture.width = view->getWidth();
        capture.height = view->getHeight();
        capture.metrics = screenMetrics;
        capture.pixels.assign(static_cast<size_t>(capture.width * capture.height * 4), 0);
        graphics->bindReadFramebuffer(view);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, capture.width, capture.height, GL_RGBA, GL_UNSIGNED_BYTE, capture.pixels.data());
        capture.done = true;
        return true;
    });
    ASSERT_TRUE(capture.done);
    ASSERT_EQ(capture.width, 640);
    ASSERT_EQ(capture.height, 360);
    // 640 x 360 at exactly 3:2: a 540 x 360 viewport 50 pixels in, showing
    // 480 x 320 units at 1.125 pixels each.
    const ScreenMetrics& m = capture.metrics;
    EXPECT_EQ(m.viewportX, 50);
    EXPECT_EQ(m.viewportWidth, 540);
    EXPECT_EQ(m.viewportHeight, 360);
    EXPECT_FLOAT_EQ(m.screenWidth, 480.0f);
    EXPECT_FLOAT_EQ(m.screenHeight, 320.0f);
    EXPECT_FLOAT_EQ(m.contentScale, 1.125f);

    const std::vector<uint8_t> black{0, 0, 0, 255};
    const std::vector<uint8_t> red{255, 0, 0, 255};
    EXPECT_EQ(pixelOf(capture, 20, 180), black) << "left bar";
    EXPECT_EQ(pixelOf(capture, 620, 180), black) << "right bar";
    // The 100-unit square: 112.5 pixels from the viewport's corner.
    EXPECT_EQ(pixelOf(capture, 52, 2), red);
    EXPECT_EQ(pixelOf(capture, 160, 110), red);
    EXPECT_NE(pixelOf(capture, 165, 115), red);
    // The 3D layer's plane fills the rest of the viewport.
    const std::vector<uint8_t> world = pixelOf(capture, 400, 250);
    EXPECT_GT(world[1], 0) << "green, lit or not";
    EXPECT_EQ(world[0], 0);
    EXPECT_EQ(world[2], 0) << "not the clear colour";
}

// The screenshot the program's --screenshot writes: asked for on the update
// thread, captured by the 3D layer, delivered on global event 14 and written
// as a PNG of the viewport's size, showing the 3D scene alone.
struct ScreenshotWait {
    static inline std::string path;
    static inline std::atomic<bool> written{false};
    static void request()
    {
        const ScreenMetrics& m = screenMetrics;
        graphics->requestScreenshot(m.viewportWidth, m.viewportHeight, 0.0f, 0.0f, m.screenWidth, m.screenHeight);
    }
    static void deliver(Event* event)
    {
        auto* data = static_cast<DataEvent*>(event);
        written = writeScreenshotPng(path, static_cast<const uint8_t*>(data->pointerValues["pixels"]),
                                     data->intValues["width"], data->intValues["height"]);
    }
};

TEST_P(ShellFrame, ARequestedScreenshotArrivesAsAPngOfTheThreeDScene)
{
    ScreenshotWait::path = std::string("shell_screenshot_") + (GetParam() ? "headless" : "windowed") + ".png";
    std::remove(ScreenshotWait::path.c_str());
    ScreenshotWait::written = false;
    getGraphicsModuleDispatcher().addEventListener(IGraphics::kScreenshotEvent, FunctorWrapper(&ScreenshotWait::deliver));
    runShell(GetParam(), [](int frame, PlatformApplication&) {
        if (frame == 3)
            queueFunctor(kUpdateThreadQueue, FunctorWrapper(&ScreenshotWait::request));
        return ScreenshotWait::written.load() || frame > 60;
    });
    getGraphicsModuleDispatcher().removeEventListener(IGraphics::kScreenshotEvent,
                                                      FunctorWrapper(&ScreenshotWait::deliver));
    ASSERT_TRUE(ScreenshotWait::written);

    std::ifstream in(ScreenshotWait::path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngImage image;
    std::string error;
    ASSERT_TRUE(decodePng(bytes.data(), bytes.size(), image, &error)) << error;
    EXPECT_EQ(image.width, 540);
    EXPECT_EQ(image.height, 360);
    ASSERT_GE(image.channels, 3);
    // Where the 2D layer's red square stands on screen, the capture shows the
    // 3D plane: the 2D layer is not in it.
    const size_t corner = (static_cast<size_t>(image.height - 10) * static_cast<size_t>(image.width) + 10) *
                          static_cast<size_t>(image.channels);
    EXPECT_EQ(image.pixels[corner], 0);
    EXPECT_GT(image.pixels[corner + 1], 0);
    EXPECT_EQ(image.pixels[corner + 2], 0);
}

INSTANTIATE_TEST_SUITE_P(HeadlessAndWindowed, ShellFrame, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Headless") : std::string("Windowed");
                         });

}  // namespace
