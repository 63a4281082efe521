#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/ScreenshotCapture.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/PngCodec.h"

namespace {

using Screenshots = GraphicsFixture;

// Writes the delivered pixels as a PNG, as a game's listener would.
struct PngWriter : Object {
    void deliver(Event* event)
    {
        auto* data = static_cast<DataEvent*>(event);
        width = data->intValues["width"];
        height = data->intValues["height"];
        const auto* pixels = static_cast<const uint8_t*>(data->pointerValues["pixels"]);
        written = writeScreenshotPng(path, pixels, width, height);
    }
    std::string path;
    int width = 0;
    int height = 0;
    bool written = false;
};

TEST_F(Screenshots, ARequestedFrameIsCapturedDeliveredAndWrittenAsAPng)
{
    // A 64 x 64 surface shows a 480 x 480 screen; the lower half of the
    // frame is drawn red, the upper half stays blue.
    ASSERT_FLOAT_EQ(screenMetrics.screenWidth, 480.0f);
    Shader* program = getShaderVariant(0, ShaderFeatureKey((1ull << 6) | (1ull << 51), 0));
    const uint32_t red = makeSolidTexture(255, 0, 0, 255);

    EXPECT_FALSE(captureScreenshot([] {})) << "nothing was requested";
    graphics->requestScreenshot(32, 16, 0, 0, 480, 240);
    ASSERT_EQ(graphics->getScreenshotRequest().requested, 1);

    const bool captured = captureScreenshot([&] {
        graphicsDriver->bindTexture2D(program->getUnitOfUniform(Shader::kUniformTextureDiffuse), red);
        graphicsDriver->disableDepthTest();
        graphics->drawScreenQuad(program, true, 0.0f);
        // The upper half of the 32 x 32 capture back to blue, fully transparent.
        graphicsDriver->enableScissorTest();
        graphicsDriver->setScissor(0, 16, 32, 16);
        graphicsDriver->setClearColor(0.0f, 0.0f, 1.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    });
    ASSERT_TRUE(captured);
    EXPECT_EQ(graphics->getScreenshotRequest().requested, 0);
    EXPECT_EQ(graphics->getDrawFramebuffer(), view) << "the view is bound again";

    PngWriter writer;
    writer.path = (std::filesystem::temp_directory_path() / ("cv-screenshot-" + std::to_string(::getpid()) + ".png"))
                      .string();
    getGraphicsModuleDispatcher().addEventListener(IGraphics::kScreenshotEvent,
                                                   FunctorWrapper(&writer, &PngWriter::deliver));
    dispatchGlobalEvent(14);
    getGraphicsModuleDispatcher().removeListenersOfObject(&writer);
    ASSERT_TRUE(writer.written);
    EXPECT_EQ(writer.width, 32);
    EXPECT_EQ(writer.height, 16);
    EXPECT_EQ(graphics->getScreenshotRequest().pixels, nullptr) << "freed after the delivery";

    DataBuffer file = readWholeFile(writer.path, LocationAbsolute);
    PngImage image;
    std::string error;
    ASSERT_TRUE(decodePng(file.data, static_cast<size_t>(file.size), image, &error)) << error;
    delete[] file.data;
    std::filesystem::remove(writer.path);
    ASSERT_EQ(image.width, 32);
    ASSERT_EQ(image.height, 16);
    ASSERT_EQ(image.channels, 4);
    // The centred 32 x 16 cut of the 32 x 32 capture: its top row is from the
    // blue half, its bottom row from the red half, top row first.
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * 32 + x) * 4];
        return std::vector<uint8_t>(p, p + 4);
    };
    EXPECT_EQ(pixel(16, 0), (std::vector<uint8_t>{0, 0, 255, 255})) << "colour only: every pixel opaque";
    EXPECT_EQ(pixel(16, 15), (std::vector<uint8_t>{255, 0, 0, 255}));

    dispatchGlobalEvent(14);  // delivered once only
}

}  // namespace
