// The picture of a saved game through the headless GL context: the HUD asks
// for the centred square, the frame is captured, and the delivery writes
// "game" + id + ".png" in the documents folder only for a saved game.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "game/app/Controls.h"
#include "game/world/GameSession.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/ScreenshotCapture.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/PngCodec.h"

namespace {

class HudFrameScreenshotGLTest : public HeadlessGraphicsFixture {
protected:
    void SetUp() override
    {
        HeadlessSurface surface;
        surface.width = 96;
        surface.height = 64;
        startGraphics(surface);
        if (HasFatalFailure())
            return;
        folder = std::filesystem::temp_directory_path() / ("cv-hud-shot-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        savedDocuments = documentsDirectory;
        documentsDirectory = folder.string() + "/";
        hud = new Controls();
    }
    void TearDown() override
    {
        delete hud;
        currentSaveId.clear();
        documentsDirectory = savedDocuments;
        std::filesystem::remove_all(folder);
        stopGraphics();
    }
    // A frame that is red in the centred square and blue on the strips either side.
    void captureFrame()
    {
        const ScreenshotRequest& request = graphics->getScreenshotRequest();
        const int strip = (request.captureWidth - request.captureHeight) / 2;
        ASSERT_TRUE(captureScreenshot([strip, &request] {
            graphicsDriver->disableScissorTest();
            graphicsDriver->setClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            graphicsDriver->enableScissorTest();
            graphicsDriver->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
            graphicsDriver->setScissor(0, 0, strip, request.captureHeight);
            glClear(GL_COLOR_BUFFER_BIT);
            graphicsDriver->setScissor(request.captureWidth - strip, 0, strip, request.captureHeight);
            glClear(GL_COLOR_BUFFER_BIT);
            graphicsDriver->disableScissorTest();
        }));
        dispatchGlobalEvent(14); // the delivery
    }

    Controls* hud = nullptr;
    std::filesystem::path folder;
    std::string savedDocuments;
};

TEST_F(HudFrameScreenshotGLTest, ASavedGameGetsItsCentredSquareAsAPngAndAnUnsavedOneNothing)
{
    if (HasFatalFailure())
        return;
    ASSERT_GT(screenMetrics.screenWidth, screenMetrics.screenHeight);

    currentSaveId.clear();
    hud->captureThumbnail();
    captureFrame();
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    currentSaveId = "5";
    hud->captureThumbnail();
    captureFrame();
    const std::string path = (folder / "game5.png").string();
    ASSERT_TRUE(std::filesystem::exists(path));
    DataBuffer file = readWholeFile(path, LocationAbsolute);
    PngImage image;
    std::string error;
    ASSERT_TRUE(decodePng(file.data, static_cast<size_t>(file.size), image, &error)) << error;
    delete[] file.data;
    // 256 high; the engine truncates the width it derives to 255 on this aspect.
    EXPECT_EQ(image.height, 256);
    EXPECT_NEAR(image.width, 256, 1);
    ASSERT_EQ(image.channels, 4);
    // Only the centred square: no blue from the strips at its edges.
    for (int x : {0, image.width / 2, image.width - 1}) {
        for (int y : {0, image.height - 1}) {
            const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            EXPECT_EQ(p[0], 255) << x << ", " << y;
            EXPECT_EQ(p[2], 0) << x << ", " << y;
        }
    }
}

} // namespace
