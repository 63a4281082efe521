#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/modeltool/ModelDescription.h"
#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/drawables/Cylinder.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/drawables/ParticleSystem.h"
#include "velmar/engine/drawables/Quad.h"
#include "velmar/engine/drawables/SkyBox.h"
#include "velmar/engine/drawables/Sphere.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/PngCodec.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelData.h"
#include "velmar/platform/linux/GLContext.h"

namespace {

using Pixel = std::vector<uint8_t>;
const Pixel kClear{0, 0, 64, 255};

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 3D layer drawn headless on a 480 x 320 surface through its queues and
// the graphics front's forward passes. The resources are the build's,
// copied beside the models the test writes.
class DrawablesGL : public ::testing::Test {
protected:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;

    void SetUp() override
    {
        char pattern[] = "/tmp/cv_drawables_gl_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = std::string(pattern) + "/";
        std::filesystem::copy(std::string(CV_TEST_RESOURCE_DIR) + "shaders", dir + "shaders",
                              std::filesystem::copy_options::recursive);
        setResourceRoot(dir);
        PlatformOptions options;
        options.headless = true;
        options.width = kWidth;
        options.height = kHeight;
        std::string error;
        context = GLContext::create(options, &error);
        ASSERT_NE(context, nullptr) << error;
        ASSERT_TRUE(context->makeCurrent()) << context->lastError();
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
        graphics->setPendingSize(kWidth, kHeight);
        graphics->applyPendingResize();
        graphics->setupOptions();
        world = new Layer3D();
        world->attachQueuesToPasses();
        world->getCamera()->setScreenSize(480.0f, 320.0f);
        world->getCamera()->setPosition(0.0f, 0.0f, 0.0f);
    }

    void TearDown() override
    {
        if (world != nullptr) {
            world->detachQueuesFromPasses();
            delete world;
        }
        flushReleasedObjects();
        // As when the application goes: caches and the particles' shared
        // index buffer give their GL objects back while the context lives.
        dispatchGlobalEvent(4);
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
        setResourceRoot("/");
        std::filesystem::remove_all(dir);
    }

    // An RGBA texture of one colour, or a cube map of one colour per face.
    TextureData* texture(const std::string& name, const std::vector<Pixel>& faces, bool cube)
    {
        const uint32_t glName = graphics->genTexture();
        const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        if (cube)
            graphicsDriver->bindTextureCube(0, glName);
        else
            graphicsDriver->bindTexture2D(0, glName);
        graphicsDriver->setActiveTexture(0);
        for (size_t f = 0; f < faces.size(); ++f) {
            std::vector<uint8_t> bytes;
            for (int i = 0; i < 16; ++i)
                bytes.insert(bytes.end(), faces[f].begin(), faces[f].end());
            const GLenum face = cube ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f) : GL_TEXTURE_2D;
            glTexImage2D(face, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        }
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        TextureData* t = getTextureEntry(name);
        t->glIds.textureId = glName;
        t->glIds.isCubeMap = cube;
        t->loaded = true;
        t->textureWidth = 4;
        t->textureHeight = 4;
        t->imageWidth = 0;
        t->imageHeight = 0;
        t->scale = 1.0f;
        return t;
    }

    Light* sun(float dx, float dy, float dz, uint8_t r, uint8_t g, uint8_t b)
    {
        auto* light = new Light(kLightDirectional);
        light->directionX = dx;
        light->directionY = dy;
        light->directionZ = dz;
        light->setColor(r, g, b);
        world->addLight(light);
        return light;
    }

    void drawFrame()
    {
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        world->prepareDraw();
        graphics->setClearColor(0.0f, 0.0f, 64.0f / 255.0f, 1.0f);
        graphics->renderPasses();
        view->bind(false);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        world->clearRenderQueues();
    }

    Pixel pixelAt(int x, int y)
    {
        Pixel rgba(4, 0);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    void writeModel(const ModelSource& source, const std::string& name)
    {
        std::string error;
        ASSERT_TRUE(writeModelFiles(source, dir + name, error)) << error;
        setResourceRoot(dir);
    }

    std::string dir;
    std::unique_ptr<GLContext> context;
    FrameBuffer* view = nullptr;
    uint32_t viewName = 0;
    Layer3D* world = nullptr;
};

TEST_F(DrawablesGL, LitBoxCoversTheCentre)
{
    sun(0.0f, 0.0f, 1.0f, 255, 255, 255);
    auto* box = new Box("", 1, false, 4.0f, 4.0f, 4.0f);
    box->setPosition(-2.0f, -2.0f, -20.0f);
    box->setColor(0xFF0000);
    world->addChild(box);
    auto* away = new Box("", 1, false, 1.0f, 1.0f, 1.0f);
    away->setPosition(0.0f, 0.0f, 20.0f);  // behind the camera
    world->addChild(away);
    drawFrame();
    const Pixel centre = pixelAt(240, 160);
    EXPECT_GT(centre[0], 100) << "lit red front face";
    EXPECT_LT(centre[1], 40);
    EXPECT_EQ(pixelAt(10, 10), kClear);
    EXPECT_EQ(away->getLastRenderedFrame() == frameCounter, false) << "culled";
}

TEST_F(DrawablesGL, ParticlesDrawAsColouredQuads)
{
    auto* system = new ParticleSystem();
    world->addChild(system);
    Particle* p = system->createParticle();
    p->z = -10.0f;
    p->width = p->height = 4.0f;
    p->green = 0;
    p->blue = 0;
    p->billboardMode = 2;
    Particle* q = system->createParticle();
    q->x = 5.0f;
    q->z = -10.0f;
    q->width = q->height = 1.0f;
    q->red = 0;
    q->blue = 0;
    drawFrame();
    const Pixel centre = pixelAt(240, 160);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[1], 20);
    EXPECT_EQ(pixelAt(30, 30), kClear);
    EXPECT_EQ(system->getDrawnCount(), 2);
    EXPECT_NE(ParticleSystem::getSharedIndexBufferName(), 0u);
    // x = 5 at depth 10 lands right of the centre, green.
    const float screenX = 240.0f + 5.0f / (10.0f * world->getCamera()->tanX) * 240.0f;
    const Pixel right = pixelAt(static_cast<int>(screenX), 160);
    EXPECT_GT(right[1], 200);
    EXPECT_LT(right[0], 20);
}

TEST_F(DrawablesGL, SystemsOfOneStateAreCopiedIntoOneBatch)
{
    // Two systems that differ in nothing but their place batch together, and
    // each writes its own quads into the shared buffers.
    ParticleSystem* systems[2];
    for (int i = 0; i < 2; ++i) {
        systems[i] = new ParticleSystem();
        systems[i]->setPosition(i == 0 ? -4.0f : 4.0f, 0.0f, -10.0f);
        world->addChild(systems[i]);
        for (int k = 0; k < 3; ++k) {
            Particle* p = systems[i]->createParticle();
            p->y = static_cast<float>(k - 1) * 1.5f;
            p->width = p->height = 1.0f;
            p->billboardMode = 2;
            p->blue = 0;
            p->red = static_cast<uint8_t>(i == 0 ? 255 : 0);
        }
    }
    drawFrame();
    const float offset = 4.0f / (10.0f * world->getCamera()->tanX) * 240.0f;
    for (int k = 0; k < 3; ++k) {
        const int y = 160 + static_cast<int>(static_cast<float>(k - 1) * 1.5f / (10.0f * world->getCamera()->tanY) * 160.0f);
        const Pixel left = pixelAt(240 - static_cast<int>(offset), y);
        const Pixel right = pixelAt(240 + static_cast<int>(offset), y);
        EXPECT_GT(left[0], 200) << k;
        EXPECT_GT(left[1], 200) << k;
        EXPECT_LT(right[0], 20) << k;
        EXPECT_GT(right[1], 200) << k;
    }
    EXPECT_EQ(pixelAt(240, 160), kClear);
}

TEST_F(DrawablesGL, SkyFillsTheBackgroundUntilFogCoversIt)
{
    const std::vector<Pixel> faces = {{255, 0, 0, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},
                                      {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    texture("sky_cube", faces, true);
    auto* sky = new SkyBox("sky_cube");
    world->addChild(sky);
    auto* box = new Box("", 1, false, 2.0f, 2.0f, 2.0f);
    box->setPosition(-1.0f, -1.0f, -20.0f);
    box->setColor(0x00FF00);
    box->setUnlit(true);
    world->addChild(box);
    drawFrame();
    const Pixel background = pixelAt(20, 20);
    EXPECT_NE(background, kClear) << "the sky covers the clear colour";
    const Pixel centre = pixelAt(240, 160);
    EXPECT_GT(centre[1], 200) << "the box stands in front of the sky";
    EXPECT_LT(centre[0], 40);
    graphics->setFogLinear(0x808080, 10.0f, 100.0f);
    sky->updateFog();
    EXPECT_FALSE(sky->flags & Object3D::kDrawable);
    graphics->disableFog();
    sky->updateFog();
    EXPECT_TRUE(sky->flags & Object3D::kDrawable);
}

TEST_F(DrawablesGL, ModelFromTheModelToolIsDrawn)
{
    ModelSource source;
    ModelSourceMaterial plain;
    plain.name = "plain";
    source.materials = {plain};
    ModelSourceMesh block;
    block.name = "block";
    block.size[0] = block.size[1] = block.size[2] = 4.0f;
    block.positionType = "float";
    block.uvs2 = false;
    source.meshes = {block};
    writeModel(source, "block.vqb2");
    sun(0.0f, 0.0f, 1.0f, 255, 255, 255);
    auto* model = new Model("block.vqb2");
    model->setPosition(0.0f, 0.0f, -20.0f);
    model->setColor(0x0000FF);
    world->addChild(model);
    drawFrame();
    EXPECT_FALSE(model->isNothingDrawn());
    const Pixel centre = pixelAt(240, 160);
    EXPECT_GT(centre[2], 100) << "lit blue";
    EXPECT_EQ(pixelAt(10, 300), kClear);
}

// Every 3D drawable in one frame, forward lit without shadows: a box, a
// cylinder, a sphere and a ground quad, a model the model tool wrote, a
// particle system and a cube-map sky, under one directional and one point
// light. The picture is compared with the checked-in one; CV_UPDATE_GOLDEN=1
// writes it anew.
TEST_F(DrawablesGL, SceneMatchesItsGoldenImage)
{
    const std::vector<Pixel> faces = {{90, 120, 200, 255}, {70, 100, 180, 255},  {40, 60, 140, 255},
                                      {30, 40, 100, 255},  {60, 90, 170, 255}, {50, 80, 160, 255}};
    texture("golden_sky", faces, true);
    auto* sky = new SkyBox("golden_sky");
    world->addChild(sky);

    sun(-0.4f, 0.8f, 0.5f, 255, 240, 210);
    auto* lamp = new Light(kLightPoint);
    lamp->x = 9.0f;
    lamp->y = 0.0f;
    lamp->z = -17.0f;
    lamp->fadeStart = 1.0f;
    lamp->fadeEnd = 5.0f;
    lamp->setColor(80, 160, 255);
    world->addLight(lamp);

    const float groundCorners[12] = {-30, -4, -8, 30, -4, -8, 30, -4, -60, -30, -4, -60};
    const float groundUVs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    auto* ground = new Quad(groundCorners, groundUVs);
    ground->setColor(0x808070);
    world->addChild(ground);
    auto* box = new Box("", 1, false, 4.0f, 4.0f, 4.0f);
    box->setPosition(-9.0f, -4.0f, -22.0f);
    box->rotate(0.0f, 30.0f, 0.0f);
    box->setColor(0xD04030);
    world->addChild(box);
    auto* cylinder = new Cylinder(16, 1.5f, 2.0f, 5.0f);
    cylinder->setPosition(-1.0f, -4.0f, -26.0f);
    cylinder->setColor(0x40B050);
    world->addChild(cylinder);
    auto* ball = new Sphere(24, 16, 2.5f);
    ball->setPosition(7.0f, -1.5f, -20.0f);
    ball->setColor(0xF0F0F0);
    world->addChild(ball);

    ModelSource source;
    source.storedFrames = {0, 10};
    source.frameCount = 11;
    ModelSourceMaterial plain;
    plain.name = "plain";
    source.materials = {plain};
    ModelSourceMesh body;
    body.name = "body";
    body.size[0] = 3.0f;
    body.size[1] = 2.0f;
    body.size[2] = 3.0f;
    body.positionType = "float";
    body.uvs2 = false;
    ModelSourceMesh lid = body;
    lid.name = "lid";
    lid.size[1] = 0.5f;
    lid.centre[1] = 1.25f;
    lid.motion = {0, 0, 0, 0, 1, 0};
    source.meshes = {body, lid};
    writeModel(source, "chest.vqb2");
    auto* chest = new Model("chest.vqb2");
    chest->setPosition(1.5f, 3.0f, -19.0f);
    chest->rotate(20.0f, -35.0f, 0.0f);
    chest->setFrame(10.0f);
    chest->setColor(0x4060E0);
    world->addChild(chest);

    auto* sparks = new ParticleSystem();
    sparks->setPosition(-5.0f, 4.0f, -16.0f);
    sparks->setBlendMode(1);
    world->addChild(sparks);
    for (int i = 0; i < 12; ++i) {
        Particle* p = sparks->createParticle();
        const float a = static_cast<float>(i) * 30.0f * 0.0174533f;
        p->x = 2.0f * std::cos(a);
        p->y = 2.0f * std::sin(a);
        p->width = p->height = 0.8f;
        p->rotationZ = static_cast<float>(i) * 15.0f;
        p->billboardMode = 2;
        p->green = static_cast<uint8_t>(100 + i * 10);
        p->blue = 40;
        p->alpha = 0.8f;
    }

    drawFrame();
    ASSERT_FALSE(chest->isNothingDrawn());
    EXPECT_EQ(sparks->getDrawnCount(), 12);

    std::vector<uint8_t> frame(static_cast<size_t>(kWidth * kHeight * 4));
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    // PNG rows run from the top.
    std::vector<uint8_t> picture(frame.size());
    const size_t row = static_cast<size_t>(kWidth) * 4;
    for (int y = 0; y < kHeight; ++y)
        std::copy(frame.begin() + static_cast<std::ptrdiff_t>(y * row),
                  frame.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                  picture.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * row));
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePngRgba(picture.data(), kWidth, kHeight, png));
    std::ofstream("drawables_actual.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (std::getenv("CV_UPDATE_GOLDEN") != nullptr)
        std::ofstream(CV_DRAWABLES_GOLDEN, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    const std::vector<uint8_t> goldenBytes = readBytes(CV_DRAWABLES_GOLDEN);
    PngImage golden;
    std::string error;
    ASSERT_TRUE(decodePng(goldenBytes.data(), goldenBytes.size(), golden, &error))
        << CV_DRAWABLES_GOLDEN << ": " << error;
    ASSERT_EQ(golden.width, kWidth);
    ASSERT_EQ(golden.height, kHeight);
    ASSERT_EQ(golden.channels, 4);
    // Rasterisers may round an edge pixel differently.
    int outliers = 0;
    for (size_t i = 0; i < picture.size(); i += 4) {
        bool off = false;
        for (size_t c = 0; c < 3; ++c)
            off = off || std::abs(int(picture[i + c]) - int(golden.pixels[i + c])) > 12;
        outliers += off ? 1 : 0;
    }
    EXPECT_LE(outliers, kWidth * kHeight / 500) << "see drawables_actual.png in the test's build folder";
}

}  // namespace
