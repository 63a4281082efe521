/*
 * Sets up a headless GL surface with an empty 3D layer, offers the steps to fill it and draws it a
 * frame at a time. SetUp makes a temporary directory that serves as the resource root, starts the
 * graphics on it and hands the layer's queues to the passes; TearDown undoes this from the layer
 * back to the directory. Tests add textures, lights, models and drawables, and drawFrame takes
 * them through validation, queueing and the passes into the view, whose pixels are then read.
 */
#include "tests/velmar/engine/drawables/gl/DrawablesScene.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "tools/modeltool/ModelDescription.h"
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
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"

void DrawablesGL::SetUp()
{
    char pattern[] = "/tmp/cv_drawables_gl_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = std::string(pattern) + "/";
    std::filesystem::copy(std::string(CV_TEST_RESOURCE_DIR) + "shaders", dir + "shaders",
                          std::filesystem::copy_options::recursive);
    HeadlessSurface surface;
    surface.width = kWidth;
    surface.height = kHeight;
    surface.setupOptions = true;
    surface.resourceRoot = dir;
    startGraphics(surface);
    // A failed ASSERT inside startGraphics returns from that function alone, so without this check
    // SetUp would carry on after the failure.
    if (HasFatalFailure())
        return;
    configureGraphics();
    world = new Layer3D();
    world->attachQueuesToPasses();
    world->getCamera()->setScreenSize(480.0f, 320.0f);
    world->getCamera()->setPosition(0.0f, 0.0f, 0.0f);
}

void DrawablesGL::TearDown()
{
    // TearDown also runs after a SetUp that stopped early, when there is no layer yet. Otherwise
    // the queues leave the passes before the layer they belong to is deleted.
    if (world != nullptr) {
        world->detachQueuesFromPasses();
        delete world;
    }
    flushReleasedObjects();
    // As when the application goes: caches and the particles' shared
    // index buffer give their GL objects back while the context lives.
    dispatchGlobalEvent(4);
    stopGraphics();
    setResourceRoot("/");
    std::filesystem::remove_all(dir);
}

// Uploads one 4 x 4 level per face and enters it in the texture cache under the given name as
// already loaded, so a drawable that asks for the name needs no image file.
TextureData* DrawablesGL::texture(const std::string& name, const std::vector<Pixel>& faces, bool cube)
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
    // Level 0 is all there is, and GL's default minifying filter wants mipmaps: without a plain
    // filter the texture would be incomplete and not sample its colour.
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

Light* DrawablesGL::sun(float dx, float dy, float dz, uint8_t r, uint8_t g, uint8_t b)
{
    auto* light = new Light(kLightDirectional);
    light->directionX = dx;
    light->directionY = dy;
    light->directionZ = dz;
    light->setColor(r, g, b);
    world->addLight(light);
    return light;
}

// Pending changes are validated before prepareDraw queues the draws, and the hook runs when the
// layer is prepared but nothing has been drawn by the passes. The queues are emptied at the end,
// so a second call does not start with this frame's entries.
void DrawablesGL::drawFrame()
{
    graphics->update();
    DisplayObject::validateInvalidatedObjects();
    world->prepareDraw();
    graphics->setClearColor(0.0f, 0.0f, 64.0f / 255.0f, 1.0f);
    beforeRenderPasses();
    graphics->renderPasses();
    view->bind(false);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    world->clearRenderQueues();
    graphics->clearShadowQueues();
}

void DrawablesGL::writeModel(const ModelSource& source, const std::string& name)
{
    std::string error;
    ASSERT_TRUE(writeModelFiles(source, dir + name, error)) << error;
    setResourceRoot(dir);
}

// Everything here is fixed, with no clock or random value, because the forward, deferred and
// shadow volume tests each compare the result with a checked-in picture. Moving or recolouring an
// object affects all three.
DrawablesGL::GoldenScene DrawablesGL::buildGoldenScene()
{
    GoldenScene scene;
    const std::vector<Pixel> faces = {{90, 120, 200, 255}, {70, 100, 180, 255},  {40, 60, 140, 255},
                                      {30, 40, 100, 255},  {60, 90, 170, 255}, {50, 80, 160, 255}};
    texture("golden_sky", faces, true);
    auto* sky = new SkyBox("golden_sky");
    world->addChild(sky);

    scene.sun = sun(-0.4f, 0.8f, 0.5f, 255, 240, 210);
    auto* lamp = new Light(kLightPoint);
    // The lamp is about 3.9 units from the ball's centre and 1.4 from its surface, inside the fade
    // from 1 to 5, so it tints the ball but ends before it reaches the box, the cylinder and the
    // chest.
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
    scene.ground = ground;
    auto* box = new Box("", 1, false, 4.0f, 4.0f, 4.0f);
    box->setPosition(-9.0f, -4.0f, -22.0f);
    box->rotate(0.0f, 30.0f, 0.0f);
    box->setColor(0xD04030);
    world->addChild(box);
    scene.box = box;
    auto* cylinder = new Cylinder(16, 1.5f, 2.0f, 5.0f);
    cylinder->setPosition(-1.0f, -4.0f, -26.0f);
    cylinder->setColor(0x40B050);
    world->addChild(cylinder);
    scene.cylinder = cylinder;
    auto* ball = new Sphere(24, 16, 2.5f);
    ball->setPosition(7.0f, -1.5f, -20.0f);
    ball->setColor(0xF0F0F0);
    world->addChild(ball);
    scene.ball = ball;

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
    // The body is 2 high around its origin and so ends at 1. A lid 0.5 high and centred at 1.25
    // spans 1 to 1.5 and sits right on it.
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
    scene.chest = chest;

    auto* sparks = new ParticleSystem();
    sparks->setPosition(-5.0f, 4.0f, -16.0f);
    sparks->setBlendMode(1);
    world->addChild(sparks);
    for (int i = 0; i < 12; ++i) {
        Particle* p = sparks->createParticle();
        // 0.0174533 is a degree in radians, and twelve steps of 30 degrees close a circle of
        // radius 2. Spark 3 is at 90 degrees, with x about 0 and y = 2.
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
    scene.sparks = sparks;
    return scene;
}
