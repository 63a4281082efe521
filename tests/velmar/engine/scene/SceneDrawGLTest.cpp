#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Canvas.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/platform/linux/GLContext.h"

namespace {

using Pixel = std::vector<uint8_t>;
const Pixel kClear{0, 0, 64, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kWhite{255, 255, 255, 255};

// A 2D layer drawn headless on a 480 x 320 surface, one unit a pixel,
// through its queues and the graphics front's passes.
class SceneDraw : public ::testing::Test {
protected:
    // The surface in pixels, and the widest and narrowest aspect shown.
    int kWidth = 480;
    int kHeight = 320;
    float aspectLimit = 0.0f;

    void SetUp() override
    {
        PlatformOptions options;
        options.headless = true;
        options.width = kWidth;
        options.height = kHeight;
        std::string error;
        context = GLContext::create(options, &error);
        ASSERT_NE(context, nullptr) << error;
        ASSERT_TRUE(context->makeCurrent()) << context->lastError();
        setResourceRoot(CV_TEST_RESOURCE_DIR);
        orientationFlags = 6;
        interfaceRotation = 0.0f;
        screenMetrics = ScreenMetrics{};
        glContextVersion = context->apiVersion();
        setDrawableStorageCallbacks(&GLContext::drawableStorageCallback, context.get());
        createGraphics();
        ASSERT_NE(graphics, nullptr);
        createShaderControllers();
        glGenFramebuffers(1, &viewName);
        graphics->createViewFramebuffer(viewName);
        view = graphics->getViewFramebuffer();
        view->setDisplayBacked();
        view->setSize(kWidth, kHeight, false);
        view->attachColor(9, false, 0, 0);
        view->createDepthStencilAttachments(true, true, false);
        ASSERT_TRUE(view->isComplete());
        graphics->init();
        if (aspectLimit > 0.0f)
            graphics->setAspectLimits(aspectLimit, aspectLimit);
        graphics->setPendingSize(kWidth, kHeight);
        graphics->applyPendingResize();
        ASSERT_EQ(screenMetrics.screenWidth, 480.0f);
        ASSERT_EQ(screenMetrics.screenHeight, 320.0f);
        graphics->setupOptions();
        layer = new Layer2D();
        layer->attachQueuesToPasses();
    }

    void TearDown() override
    {
        delete layer;
        flushReleasedObjects();
        for (const std::string& name : textures) {
            TextureData* t = getTextureEntry(name);
            t->glIds.textureId = 0;
            t->loaded = false;
        }
        if (graphics != nullptr) {
            destroyShaders();
            destroyGraphics();
        }
        if (context != nullptr) {
            glDeleteFramebuffers(1, &viewName);
            context->releaseCurrent();
        }
        setDrawableStorageCallbacks(nullptr, nullptr);
        glContextVersion = 0;
    }

    // An RGBA texture of the given texels, loaded as the cache entry of the name.
    TextureData* texture(const std::string& name, int w, int h, const std::vector<Pixel>& texels)
    {
        std::vector<uint8_t> bytes;
        for (const Pixel& p : texels)
            bytes.insert(bytes.end(), p.begin(), p.end());
        const uint32_t glName = graphics->genTexture();
        graphicsDriver->bindTexture2D(0, glName);
        graphicsDriver->setActiveTexture(0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        TextureData* t = getTextureEntry(name);
        t->glIds.textureId = glName;
        t->loaded = true;
        t->textureWidth = w;
        t->textureHeight = h;
        t->imageWidth = 0;
        t->imageHeight = 0;
        t->scale = 1.0f;
        textures.push_back(name);
        return t;
    }

    void drawFrame()
    {
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        layer->prepareDraw();
        drawn.clear();
        for (DisplayObject* n = layer->getRenderListNext(); n; n = n->getRenderListNext())
            if (n->getMainRenderData() != nullptr && n->getLastRenderedFrame() == frameCounter)
                drawn.push_back(n);
        graphics->setClearColor(0.0f, 0.0f, 64.0f / 255.0f, 1.0f);
        graphics->renderPasses();
        view->bind(false);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    Pixel pixelAt(int x, int y)
    {
        Pixel rgba(4, 0);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    std::unique_ptr<GLContext> context;
    FrameBuffer* view = nullptr;
    uint32_t viewName = 0;
    Layer2D* layer = nullptr;
    std::vector<std::string> textures;
    std::vector<DisplayObject*> drawn;
};

TEST_F(SceneDraw, FillsCoverTheirRectangleInScreenUnits)
{
    // Two fills of one state make one batch, coloured vertex by vertex.
    auto* fill = new Fill(0xFF0000, 100.0f, 50.0f, 1.0f);
    fill->setPosition(10.0f, 20.0f, 0.0f);
    layer->addChild(fill);
    auto* second = new Fill(0x00FF00, 20.0f, 20.0f, 1.0f);
    second->setPosition(300.0f, 200.0f, 0.0f);
    layer->addChild(second);
    drawFrame();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(pixelAt(11, 21), kRed);
    EXPECT_EQ(pixelAt(108, 68), kRed);
    EXPECT_EQ(pixelAt(60, 45), kRed);
    EXPECT_EQ(pixelAt(111, 45), kClear);
    EXPECT_EQ(pixelAt(60, 71), kClear);
    EXPECT_EQ(pixelAt(8, 45), kClear);
    EXPECT_EQ(pixelAt(310, 210), kGreen);
}

TEST_F(SceneDraw, NodesOffScreenAreCulledAndNotDrawn)
{
    auto* visible = new Fill(0x00FF00, 20.0f, 20.0f, 1.0f);
    auto* off = new Fill(0xFF0000, 20.0f, 20.0f, 1.0f);
    off->setPosition(600.0f, 100.0f, 0.0f);
    layer->addChild(visible);
    layer->addChild(off);
    drawFrame();
    EXPECT_EQ(drawn, (std::vector<DisplayObject*>{visible}));
    EXPECT_TRUE(off->isCulledFlag());
    EXPECT_NE(pixelAt(10, 10), kClear);
    EXPECT_EQ(pixelAt(30, 10), kClear);
}

TEST_F(SceneDraw, NineSliceKeepsItsBordersWhileTheCentreStretches)
{
    // 64 x 64: a 16-texel blue border around a green centre.
    std::vector<Pixel> texels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            texels.push_back(x < 16 || x >= 48 || y < 16 || y >= 48 ? kBlue : kGreen);
    texture("panel.png", 64, 64, texels);
    auto* panel = new Sprite("panel.png", 64.0f, 64.0f);
    panel->setFrameSize(200.0f, 120.0f, 1, 1, 1);
    panel->setSliceGridUniform(16.0f);
    panel->setPosition(100.0f, 100.0f, 0.0f);
    layer->addChild(panel);
    auto* plain = new Sprite("panel.png", 64.0f, 64.0f);
    plain->setFrameSize(200.0f, 120.0f, 1, 1, 1);
    plain->setPosition(100.0f, 0.0f, 0.0f);
    plain->setScale(1.0f, 0.8f, 1.0f);
    layer->addChild(plain);
    drawFrame();
    ASSERT_EQ(drawn.size(), 2u);
    // Borders 16 units wide whatever the size.
    EXPECT_EQ(pixelAt(100 + 8, 100 + 60), kBlue);
    EXPECT_EQ(pixelAt(100 + 30, 100 + 60), kGreen);
    EXPECT_EQ(pixelAt(100 + 190, 100 + 60), kBlue);
    EXPECT_EQ(pixelAt(100 + 100, 100 + 112), kBlue);
    EXPECT_EQ(pixelAt(100 + 100, 100 + 100), kGreen);
    // Stretched as one quad the border grows with the sprite: 16 / 64 of 200 = 50.
    EXPECT_EQ(pixelAt(100 + 30, 40), kBlue);
    EXPECT_EQ(pixelAt(100 + 100, 40), kGreen);
}

TEST_F(SceneDraw, TiledBackgroundRepeatsTheImage)
{
    // 32 x 32, red on the left half and green on the right.
    std::vector<Pixel> texels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            texels.push_back(x < 16 ? kRed : kGreen);
    texture("tile.png", 32, 32, texels);
    auto* tiles = new Sprite("tile.png", 32.0f, 32.0f);
    tiles->setFrameSize(128.0f, 32.0f, 1, 1, 1);
    tiles->setTiling(0, 0);
    layer->addChild(tiles);
    drawFrame();
    for (int repeat = 0; repeat < 4; ++repeat) {
        EXPECT_EQ(pixelAt(repeat * 32 + 8, 16), kRed) << repeat;
        EXPECT_EQ(pixelAt(repeat * 32 + 24, 16), kGreen) << repeat;
    }
    EXPECT_EQ(pixelAt(136, 16), kClear);
}

TEST_F(SceneDraw, AtlasFrameShowsItsOwnRectangle)
{
    // 64 x 32: left half red, right half blue; the frame is the right half.
    std::vector<Pixel> texels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            texels.push_back(x < 32 ? kRed : kBlue);
    texture("atlas.png", 64, 32, texels);
    addTextureFrame("blueCell", "atlas.png", 32, 32, 32, 0, 1.0f);
    auto* cell = new Sprite("blueCell", 0.0f, 0.0f);
    cell->setPosition(200.0f, 200.0f, 0.0f);
    layer->addChild(cell);
    drawFrame();
    EXPECT_EQ(cell->width, 32.0f);
    EXPECT_EQ(pixelAt(202, 202), kBlue);
    EXPECT_EQ(pixelAt(229, 229), kBlue);
    EXPECT_EQ(pixelAt(234, 216), kClear);
}

TEST_F(SceneDraw, CanvasDrawsItsPolyline)
{
    auto* canvas = new Canvas();
    canvas->setLineStyle(0xFFFFFF, 1.0f, 1.0f);
    canvas->moveTo(50.5f, 100.5f, 0.0f);
    canvas->lineTo(250.5f, 100.5f, 0.0f);
    canvas->lineTo(250.5f, 200.5f, 0.0f);
    layer->addChild(canvas);
    drawFrame();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(pixelAt(150, 100), kWhite);
    EXPECT_EQ(pixelAt(250, 150), kWhite);
    EXPECT_EQ(pixelAt(150, 104), kClear);
    EXPECT_EQ(pixelAt(150, 150), kClear);
}

// 1020 x 640 pixels shown at 3:2: a 960 x 640 viewport 30 pixels in, two
// pixels a unit.
class LetterboxedSceneDraw : public SceneDraw {
protected:
    LetterboxedSceneDraw()
    {
        kWidth = 1020;
        kHeight = 640;
        aspectLimit = 1.5f;
    }
};

TEST_F(LetterboxedSceneDraw, VirtualUnitsMapIntoTheViewport)
{
    EXPECT_EQ(screenMetrics.viewportX, 30);
    EXPECT_EQ(screenMetrics.viewportWidth, 960);
    EXPECT_FLOAT_EQ(screenMetrics.contentScale, 2.0f);
    auto* fill = new Fill(0xFF0000, 100.0f, 50.0f, 1.0f);
    fill->setPosition(10.0f, 20.0f, 0.0f);
    layer->addChild(fill);
    drawFrame();
    EXPECT_NE(pixelAt(30 + 21, 41), kClear);
    EXPECT_NE(pixelAt(30 + 219, 139), kClear);
    EXPECT_EQ(pixelAt(30 + 18, 60), kClear);
    EXPECT_EQ(pixelAt(30 + 222, 100), kClear);
    EXPECT_EQ(pixelAt(30 + 100, 142), kClear);
    // The same sprite is found under the same virtual point.
    auto* target = new Sprite();
    target->width = target->height = 40.0f;
    target->setUntextured(true);
    target->setPosition(300.0f, 200.0f, 0.0f);
    layer->addChild(target);
    EXPECT_TRUE(target->hitTestPoint(false, 320.0f, 220.0f));
    EXPECT_FALSE(target->hitTestPoint(false, 345.0f, 220.0f));
}

}  // namespace
