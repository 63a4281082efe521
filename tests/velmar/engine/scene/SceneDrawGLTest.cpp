/*
 * Draws small scenes with real GL on a headless surface and checks single pixels of the result. A
 * test uploads texels under cache names, adds nodes to the fixture's 2D layer and calls drawFrame,
 * which updates, validates, prepares the layer, runs the passes and notes which nodes were drawn.
 * Tests with a 3D layer run these steps by hand, as drawFrame prepares just the 2D layer. Pixel y
 * counts from the bottom like the scene's own y, so on the 480 x 320 surface a node's units can be
 * read as pixel positions. TearDown lets go of the layer, then the texture entries, then the
 * graphics.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <string>
#include <vector>

#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/drawables/Sphere.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Canvas.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"

namespace {

using Pixel = std::vector<uint8_t>;
// The clear colour as it reads back: 64 / 255 in blue becomes the byte 64. drawFrame and the tests
// that clear by hand use the same values, so they must change together.
const Pixel kClear{0, 0, 64, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kWhite{255, 255, 255, 255};

// A 2D layer drawn headless on a 480 x 320 surface, one unit a pixel,
// through its queues and the graphics front's passes.
class SceneDraw : public HeadlessGraphicsFixture {
protected:
    // The surface in pixels, and the widest and narrowest aspect shown.
    int kWidth = 480;
    int kHeight = 320;
    // SetUp reads these three after construction, so a derived fixture can replace them in its
    // constructor.
    float aspectLimit = 0.0f;

    void SetUp() override
    {
        HeadlessSurface surface;
        surface.width = kWidth;
        surface.height = kHeight;
        surface.aspectLimit = aspectLimit;
        surface.setupOptions = true;
        startGraphics(surface);
        // A fatal assertion inside startGraphics returns from that call alone; without this check
        // SetUp would go on with graphics that did not start.
        if (HasFatalFailure())
            return;
        // Both fixtures must end at 480 x 320 units: one to one here, and as 960 / 2 by 640 / 2 on
        // the letterboxed surface.
        ASSERT_EQ(screenMetrics.screenWidth, 480.0f);
        ASSERT_EQ(screenMetrics.screenHeight, 320.0f);
        layer = new Layer2D();
        layer->attachQueuesToPasses();
    }

    // Runs even when SetUp failed fatally; layer may then still be null, which delete accepts. The
    // nodes go while the graphics still exists, so what they release is flushed before it stops.
    void TearDown() override
    {
        delete layer;
        flushReleasedObjects();
        // The cache entries are reset, not removed. Left as they were, a later lookup of the same
        // name would find a texture marked loaded whose GL name belonged to this test.
        for (const std::string& name : textures) {
            TextureData* t = getTextureEntry(name);
            t->glIds.textureId = 0;
            t->loaded = false;
        }
        stopGraphics();
    }

    // An RGBA texture of the given texels, loaded as the cache entry of the name.
    TextureData* texture(const std::string& name, int w, int h, const std::vector<Pixel>& texels)
    {
        // Texels run row by row, the first row at v = 0. glTexImage2D reads w * h * 4 bytes, so
        // the caller must pass at least w * h texels.
        std::vector<uint8_t> bytes;
        for (const Pixel& p : texels)
            bytes.insert(bytes.end(), p.begin(), p.end());
        const uint32_t glName = graphics->genTexture();
        graphicsDriver->bindTexture2D(0, glName);
        graphicsDriver->setActiveTexture(0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        // The default minifying filter expects mipmaps, and without them the texture would be
        // incomplete. Nearest filtering also keeps neighbouring texels from mixing, so pixels can
        // be compared exactly.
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
        // Remembered so that TearDown can find the entry again and reset it.
        textures.push_back(name);
        return t;
    }

    // Runs one whole frame for the 2D layer. Changes made to nodes are settled by the validation
    // before prepareDraw looks at them, and the passes run after the queues are prepared.
    void drawFrame()
    {
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        layer->prepareDraw();
        drawn.clear();
        // A node counts as drawn when it has render data and carries the current frame's number; a
        // culled node keeps an older one. The walk starts after the layer, so the layer itself is
        // not listed.
        for (DisplayObject* n = layer->getRenderListNext(); n; n = n->getRenderListNext())
            if (n->getMainRenderData() != nullptr && n->getLastRenderedFrame() == frameCounter)
                drawn.push_back(n);
        graphics->setClearColor(0.0f, 0.0f, 64.0f / 255.0f, 1.0f);
        graphics->renderPasses();
        view->bind(false);
        // A failure here returns from drawFrame but not from the calling test, whose own checks
        // still run.
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Made in SetUp and deleted in TearDown. The tests do not delete the nodes they add to it.
    Layer2D* layer = nullptr;
    std::vector<std::string> textures;
    // Nodes of the last drawFrame in render list order; borrowed pointers, refilled on the next
    // call.
    std::vector<DisplayObject*> drawn;
};

// The first fill covers x 10 to 110 and y 20 to 70. The probes sit a pixel or two inside and
// outside these edges, so a shift or a wrong size of a few pixels shows up.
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
    // Counts nodes, not draw calls, so it stays 2 although the fills share a batch.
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
    // Its left edge at 600 lies beyond the 480 units of the screen, so no part of it can be seen.
    off->setPosition(600.0f, 100.0f, 0.0f);
    layer->addChild(visible);
    layer->addChild(off);
    drawFrame();
    EXPECT_EQ(drawn, (std::vector<DisplayObject*>{visible}));
    EXPECT_TRUE(off->isCulledFlag());
    // The visible fill ends at 20 on both axes: 10 is inside and 30 outside.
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
    // 120 x 0.8 = 96 units high, so this sprite ends below the panel that starts at y = 100 and
    // the two can be probed apart.
    plain->setScale(1.0f, 0.8f, 1.0f);
    layer->addChild(plain);
    drawFrame();
    ASSERT_EQ(drawn.size(), 2u);
    // Borders 16 units wide whatever the size.
    EXPECT_EQ(pixelAt(100 + 8, 100 + 60), kBlue);
    // The panel is 200 x 120. At 30 across, the 16-unit left border is passed, and 190 lies beyond
    // 200 - 16 = 184. Upwards the top border starts at 120 - 16 = 104, so 112 is blue and 100
    // green.
    EXPECT_EQ(pixelAt(100 + 30, 100 + 60), kGreen);
    EXPECT_EQ(pixelAt(100 + 190, 100 + 60), kBlue);
    EXPECT_EQ(pixelAt(100 + 100, 100 + 112), kBlue);
    EXPECT_EQ(pixelAt(100 + 100, 100 + 100), kGreen);
    // Stretched as one quad the border grows with the sprite: 16 / 64 of 200 = 50.
    EXPECT_EQ(pixelAt(100 + 30, 40), kBlue);
    // Half way across and 40 / 96 of the way up is about texel (32, 26), inside the green centre
    // from 16 to 48.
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
    // Zero counts let the repeats follow from the sizes: 128 / 32 = 4 across and 32 / 32 = 1 up.
    tiles->setTiling(0, 0);
    layer->addChild(tiles);
    drawFrame();
    for (int repeat = 0; repeat < 4; ++repeat) {
        // In each 32-pixel repeat, 8 is the middle of the red half and 24 the middle of the green
        // one. A single stretched image would be red at 40 as well as at 56.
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
    // The numbers after the texture name are the frame's width and height, then its x and y in the
    // texture: a 32 x 32 cell starting at x = 32.
    addTextureFrame("blueCell", "atlas.png", 32, 32, 32, 0, 1.0f);
    // Given no size of its own, the sprite takes the frame's 32 x 32, as the width check below
    // confirms. It then covers 200 to 232 on both axes.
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
    // The half units put the line on pixel centres: y = 100.5 is the middle of pixel row 100. On
    // whole units it would run along the border of two rows and either could be lit.
    canvas->moveTo(50.5f, 100.5f, 0.0f);
    canvas->lineTo(250.5f, 100.5f, 0.0f);
    canvas->lineTo(250.5f, 200.5f, 0.0f);
    layer->addChild(canvas);
    drawFrame();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(pixelAt(150, 100), kWhite);
    EXPECT_EQ(pixelAt(250, 150), kWhite);
    EXPECT_EQ(pixelAt(150, 104), kClear);
    // The inner side of the corner stays clear, so the path is neither filled nor closed.
    EXPECT_EQ(pixelAt(150, 150), kClear);
}

// 1020 x 640 pixels shown at 3:2: a 960 x 640 viewport 30 pixels in, two
// pixels a unit.
class LetterboxedSceneDraw : public SceneDraw {
protected:
    // Runs before SetUp, which then builds the surface from these values: 640 x 1.5 = 960 pixels
    // of viewport, leaving (1020 - 960) / 2 = 30 on either side.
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
    // At two pixels a unit the fill covers x 30 + 20 to 30 + 220 and y 40 to 140. The probes lie
    // one or two pixels to either side of these edges.
    EXPECT_NE(pixelAt(30 + 21, 41), kClear);
    EXPECT_NE(pixelAt(30 + 219, 139), kClear);
    EXPECT_EQ(pixelAt(30 + 18, 60), kClear);
    EXPECT_EQ(pixelAt(30 + 222, 100), kClear);
    EXPECT_EQ(pixelAt(30 + 100, 142), kClear);
    // The same sprite is found under the same virtual point.
    auto* target = new Sprite();
    // The target spans 300 to 340 in units, so 320 hits and 345 misses. It is added after the
    // frame was drawn: the hit test needs no drawing.
    target->width = target->height = 40.0f;
    target->setUntextured(true);
    target->setPosition(300.0f, 200.0f, 0.0f);
    layer->addChild(target);
    EXPECT_TRUE(target->hitTestPoint(false, 320.0f, 220.0f));
    EXPECT_FALSE(target->hitTestPoint(false, 345.0f, 220.0f));
}

// Every drawable kind in one frame: a 3D layer with a lit sphere and a lit
// sprite seen from its camera under the 2D layer's fills, atlas frame,
// nine-slice panel, tiled strip and polyline. The picture is compared with the checked-in one;
// CV_UPDATE_GOLDEN=1 writes it anew.
TEST_F(SceneDraw, TestSceneMatchesItsGoldenImage)
{
    std::vector<Pixel> white(16 * 16, kWhite);
    texture("white.png", 16, 16, white);
    std::vector<Pixel> panel;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            panel.push_back(x < 16 || x >= 48 || y < 16 || y >= 48 ? kBlue : Pixel{255, 255, 0, 255});
    texture("panel.png", 64, 64, panel);
    std::vector<Pixel> tile;
    // A checkerboard of quarters. For x and y both under 16 the two conditions are equal, so the
    // quarter with the first texel is brown and its two neighbours are red.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            tile.push_back((x < 16) != (y < 16) ? kRed : Pixel{128, 64, 0, 255});
    texture("tile.png", 32, 32, tile);
    std::vector<Pixel> atlas;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            atlas.push_back(x < 32 ? kRed : Pixel{0, 200, 255, 255});
    texture("atlas.png", 64, 32, atlas);
    addTextureFrame("goldenCell", "atlas.png", 32, 32, 32, 0, 1.0f);

    // Not owned by the fixture, so the test deletes this layer itself at its end.
    auto* world = new Layer3D();
    world->attachQueuesToPasses();
    world->getCamera()->setPosition(0.0f, 0.0f, 300.0f);
    auto* lit = new Sprite("white.png", 16.0f, 16.0f);
    lit->setFrameSize(100.0f, 100.0f, 1, 1, 1);
    lit->setPosition(40.0f, -50.0f, 0.0f);
    world->addChild(lit);
    auto* ball = new Sphere(24, 16, 45.0f);
    ball->setTexture("white.png", 16.0f, 16.0f);
    ball->setPosition(-20.0f, 40.0f, 0.0f);
    world->addChild(ball);
    auto* lamp = new Light(kLightDirectional);
    lamp->directionX = 0.5f;
    lamp->directionY = 0.3f;
    lamp->directionZ = 1.0f;
    // Strong in red and weak in blue, so that a white surface under it must come out redder than
    // blue; the check on the lit sprite relies on this.
    lamp->setColor(255, 160, 64);
    world->addLight(lamp);

    auto* strip = new Sprite("tile.png", 32.0f, 32.0f);
    strip->setFrameSize(480.0f, 48.0f, 1, 1, 1);
    strip->setTiling(0, 0);
    layer->addChild(strip);
    auto* bar = new Fill(0x2060C0, 200.0f, 30.0f, 1.0f);
    bar->setPosition(10.0f, 280.0f, 0.0f);
    layer->addChild(bar);
    auto* badge = new Fill(0xFFD000, 30.0f, 30.0f, 1.0f);
    badge->setPosition(220.0f, 280.0f, 0.0f);
    layer->addChild(badge);
    auto* cell = new Sprite("goldenCell", 0.0f, 0.0f);
    cell->setPosition(20.0f, 220.0f, 0.0f);
    layer->addChild(cell);
    auto* slice = new Sprite("panel.png", 64.0f, 64.0f);
    slice->setFrameSize(180.0f, 110.0f, 1, 1, 1);
    slice->setSliceGridUniform(16.0f);
    slice->setPosition(70.0f, 80.0f, 0.0f);
    layer->addChild(slice);
    auto* line = new Canvas();
    line->setLineStyle(0xFFFFFF, 1.0f, 1.0f);
    line->moveTo(20.5f, 60.5f, 0.0f);
    // A zigzag of eight strokes: x goes from 20.5 to 460.5 in steps of 55, y to 200.5 on odd steps
    // and back to 60.5 on even ones.
    for (int i = 1; i <= 8; ++i)
        line->lineTo(20.5f + 55.0f * static_cast<float>(i), i % 2 == 1 ? 200.5f : 60.5f, 0.0f);
    layer->addChild(line);

    // The steps of drawFrame, spelled out because the 3D layer has to be prepared as well. The
    // list of drawn nodes is not filled here.
    graphics->update();
    DisplayObject::validateInvalidatedObjects();
    world->prepareDraw();
    layer->prepareDraw();
    graphics->setClearColor(0.0f, 0.0f, 64.0f / 255.0f, 1.0f);
    graphics->renderPasses();
    view->bind(false);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const Picture picture = readPicture(kWidth, kHeight);
    // A mismatch does not end the test, so the fixed points below are checked as well and help to
    // tell what changed.
    EXPECT_TRUE(matchesGoldenImage(picture, CV_SCENE_GOLDEN, "scene_actual.png"));

    // A few points the rules fix, whatever the picture holds.
    auto at = [&](int x, int yFromBottom) { return picture.at(x, yFromBottom); };
    EXPECT_EQ(at(100, 295), (Pixel{0x20, 0x60, 0xC0, 255}));
    EXPECT_EQ(at(235, 295), (Pixel{0xFF, 0xD0, 0x00, 255}));
    EXPECT_EQ(at(36, 236), (Pixel{0, 200, 255, 255}));
    EXPECT_EQ(at(70 + 8, 80 + 55), kBlue);
    EXPECT_EQ(at(70 + 90, 80 + 55), (Pixel{255, 255, 0, 255}));
    // The texture's first row is its bottom one.
    EXPECT_EQ(at(8, 8), (Pixel{128, 64, 0, 255}));
    EXPECT_EQ(at(24, 8), kRed);
    EXPECT_EQ(at(8, 24), kRed);
    // The centre of the lit sprite. In the plane z = 0 this camera shows about 1.28 pixels a unit,
    // and the sprite's middle is at (90, 0), so it appears near (240 + 115, 160).
    const Pixel litCentre = at(355, 160);
    EXPECT_GT(litCentre[0], litCentre[2]) << "warm light on the white sprite";
    EXPECT_NE(litCentre, kClear);
    // The sphere's lit side faces the light, up and to the right.
    const Pixel towards = at(214 + 25, 211 + 15);
    const Pixel away = at(214 - 40, 211 - 25);
    EXPECT_GT(towards[0], away[0]);
    EXPECT_NE(away, kClear);

    world->clearRenderQueues();
    delete world;
}

TEST_F(SceneDraw, ScreenshotOfTheThreeDimensionalLayerAtItsDrawPreparation)
{
    std::vector<Pixel> white(16 * 16, kWhite);
    texture("white.png", 16, 16, white);
    auto* world = new Layer3D();
    world->attachQueuesToPasses();
    world->getCamera()->setPosition(0.0f, 0.0f, 300.0f);
    auto* quad = new Sprite("white.png", 16.0f, 16.0f);
    quad->setFrameSize(100.0f, 100.0f, 1, 1, 1);
    quad->setPosition(-50.0f, -50.0f, 0.0f);
    // No light is added here; unlit, the texture's white arrives unshaded and can be compared
    // exactly.
    quad->setUnlit(true);
    world->addChild(quad);
    // Half the screen's height, centred: 240 x 160 out of 480 x 320.
    graphics->setClearColor(0.0f, 0.0f, 64.0f / 255.0f, 1.0f);
    graphics->requestScreenshot(240, 160, 0.0f, 0.0f, 240.0f, 160.0f);
    // The request stays pending until the 3D layer is prepared, so it has to be made before
    // prepareDraw.
    ASSERT_EQ(graphics->getScreenshotRequest().requested, 1);
    graphics->update();
    DisplayObject::validateInvalidatedObjects();
    // The capture is taken inside this call. The test runs no passes, and its pixels are there
    // right afterwards.
    world->prepareDraw();
    const ScreenshotRequest& shot = graphics->getScreenshotRequest();
    EXPECT_EQ(shot.requested, 0) << "served once";
    // Fatal, because the lookups below read through this pointer.
    ASSERT_NE(shot.pixels, nullptr);
    EXPECT_EQ(shot.outputWidth, 240);
    auto at = [&](int x, int y) {
        // Rows of 240 pixels, four bytes each, without padding.
        const uint8_t* p = shot.pixels + (static_cast<size_t>(y) * 240 + static_cast<size_t>(x)) * 4;
        return Pixel(p, p + 4);
    };
    // The quad spans about 64 x 64 pixels around the centre of the capture.
    EXPECT_EQ(at(120, 80), kWhite);
    // The quad covers roughly 88 to 152 by 48 to 112, so a point near the corner shows the clear
    // colour.
    EXPECT_EQ(at(5, 5), kClear);
    EXPECT_EQ(at(3, 3)[3], 255);
    world->clearRenderQueues();
    delete world;
}

}  // namespace
