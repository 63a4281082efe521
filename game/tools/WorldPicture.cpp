#include "game/tools/WorldPicture.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "game/world/Terrain.h"
#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/ScreenshotCapture.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/platform/linux/GLContext.h"

namespace {

constexpr float kDegrees = 180.0f / 3.14159265358979f;

struct Axes {
    Vec3 right, up, forward;
};

// The camera's axes for the two angles, as the engine's camera builds them
// (rotation x tips the view down, rotation y turns it about the vertical).
Axes axesFor(float rotationX, float rotationY)
{
    const float sx = std::sin(-rotationX / kDegrees), cx = std::cos(-rotationX / kDegrees);
    const float sy = std::sin(-rotationY / kDegrees), cy = std::cos(-rotationY / kDegrees);
    Axes a;
    a.right = {cy, 0.0f, -sy};
    a.up = {sy * sx, cx, cy * sx};
    a.forward = {-sy * cx, sx, -cy * cx};
    return a;
}

float dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

WorldPicture::WorldPicture() = default;

WorldPicture::~WorldPicture()
{
    stop();
}

bool WorldPicture::start(const std::string& resources, int pictureWidth, int pictureHeight, std::string& error)
{
    if (started) {
        error = "the picture is started already";
        return false;
    }
    if (pictureWidth < 16 || pictureHeight < 16 || pictureWidth > 4096 || pictureHeight > 4096) {
        error = "a picture is 16 to 4096 pixels on each side";
        return false;
    }
    width = pictureWidth;
    height = pictureHeight;
    PlatformOptions options;
    options.headless = true;
    options.width = width;
    options.height = height;
    context = GLContext::create(options, &error);
    if (context == nullptr)
        return false;
    if (!context->makeCurrent()) {
        error = context->lastError();
        context.reset();
        return false;
    }
    started = true;
    setResourceRoot(resources.empty() || resources.back() == '/' ? resources : resources + "/");
    orientationFlags = 6;
    interfaceRotation = 0.0f;
    screenMetrics = ScreenMetrics{};
    glContextVersion = context->apiVersion();
    setDrawableStorageCallbacks(&GLContext::drawableStorageCallback, context.get());
    createGraphics();
    if (graphics == nullptr) {
        error = "no renderer for this OpenGL ES context";
        stop();
        return false;
    }
    createShaderControllers();
    glGenFramebuffers(1, &viewName);
    graphics->createViewFramebuffer(viewName);
    FrameBuffer* view = graphics->getViewFramebuffer();
    view->setDisplayBacked();
    view->setSize(width, height, false);
    view->attachColor(9, false, 0, 0);
    view->createDepthStencilAttachments(true, true, false);
    if (!view->isComplete()) {
        error = "the off-screen view framebuffer is not complete";
        stop();
        return false;
    }
    // The capabilities are read from the bound framebuffer: again now that
    // the view has its depth and stencil.
    graphics->init();
    graphics->setPendingSize(width, height);
    graphics->applyPendingResize();
    graphics->setupOptions();

    layer = new Layer3D();
    layer->attachQueuesToPasses();
    layer->getCamera()->setScreenSize(screenMetrics.screenWidth, screenMetrics.screenHeight);
    // The terrain's lights join the 3-D root layer.
    layer3D = layer;
    return true;
}

void WorldPicture::stop()
{
    if (!started)
        return;
    if (layer != nullptr) {
        if (layer3D == layer)
            layer3D = nullptr;
        layer->detachQueuesFromPasses();
        delete layer;
        layer = nullptr;
    }
    flushReleasedObjects();
    if (graphics != nullptr) {
        deleteAllTextures();
        // As when the application goes: caches give their GL objects back
        // while the context lives.
        dispatchGlobalEvent(4);
        destroyShaders();
        destroyGraphics();
    }
    if (context != nullptr) {
        if (viewName != 0)
            glDeleteFramebuffers(1, &viewName);
        context->releaseCurrent();
    }
    viewName = 0;
    setDrawableStorageCallbacks(nullptr, nullptr);
    glContextVersion = 0;
    context.reset();
    started = false;
}

void WorldPicture::aim(const Terrain& terrain, View view)
{
    Camera* camera = layer->getCamera();
    const float sx = static_cast<float>(terrain.getSizeX()) * Terrain::kBlockSize;
    const float sy = static_cast<float>(terrain.getSizeY()) * Terrain::kBlockSize;
    const float sz = static_cast<float>(terrain.getSizeZ()) * Terrain::kBlockSize;
    // Straight down, the -z side at the top; or from above the corner of
    // the largest x and z, 35 degrees down, looking across the world.
    const float rotationX = view == View::top ? 90.0f : 35.0f;
    const float rotationY = view == View::top ? 0.0f : -45.0f;
    camera->rotationX = rotationX;
    camera->rotationY = rotationY;
    camera->rotationZ = 0.0f;
    camera->zoom = 1.0f;
    camera->rotationDirty = true;
    camera->updateMatrices();
    const Axes axes = axesFor(rotationX, rotationY);
    const Vec3 centre{sx * 0.5f, sy * 0.5f, sz * 0.5f};
    // The nearest distance back from the centre at which every corner of the
    // world box is inside the view, with a small margin.
    const float tanX = camera->tanX * 0.92f;
    const float tanY = camera->tanY * 0.92f;
    float distance = 1.0f;
    float depthRange = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 q{((corner & 1) ? sx : 0.0f) - centre.x, ((corner & 2) ? sy : 0.0f) - centre.y,
                     ((corner & 4) ? sz : 0.0f) - centre.z};
        const float x = dot(q, axes.right), y = dot(q, axes.up), z = dot(q, axes.forward);
        distance = std::max({distance, std::fabs(x) / tanX - z, std::fabs(y) / tanY - z});
        depthRange = std::max(depthRange, std::fabs(z));
    }
    camera->setPosition(centre.x - axes.forward.x * distance, centre.y - axes.forward.y * distance,
                        centre.z - axes.forward.z * distance);
    camera->setNearDistance(std::max(6.0f, (distance - depthRange) * 0.5f));
    camera->setFarDistance(distance + depthRange + 100.0f);
    camera->updateMatrices();
}

bool WorldPicture::draw(Terrain& terrain, View view, std::vector<uint8_t>& rgba, std::string& error)
{
    if (!started || layer == nullptr) {
        error = "the picture is not started";
        return false;
    }
    aim(terrain, view);
    Camera* camera = layer->getCamera();
    // The whole world is in the picture, however far it reaches.
    const float oldViewDistance = terrain.viewDistance;
    terrain.viewDistance = camera->getFarDistance();
    layer->addChild(&terrain);
    terrain.cullChunks(camera);
    graphics->update();
    DisplayObject::validateInvalidatedObjects();
    graphics->setClearColor(kSky[0] / 255.0f, kSky[1] / 255.0f, kSky[2] / 255.0f, 1.0f);
    graphics->requestScreenshot(width, height, 0.0f, 0.0f, screenMetrics.screenWidth, screenMetrics.screenHeight);
    layer->prepareDraw();
    ScreenshotRequest& shot = graphics->getScreenshotRequest();
    const bool captured = shot.pixels != nullptr && shot.outputWidth == width && shot.outputHeight == height;
    if (captured)
        rgba.assign(shot.pixels, shot.pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Delivered to nobody: frees the pixels and ends the request.
    graphics->dispatchScreenshot();
    layer->clearRenderQueues();
    graphics->clearShadowQueues();
    layer->removeChild(&terrain);
    terrain.viewDistance = oldViewDistance;
    if (!captured) {
        error = "the frame could not be captured";
        return false;
    }
    const GLenum glError = glGetError();
    if (glError != GL_NO_ERROR) {
        error = "OpenGL ES error " + std::to_string(glError) + " while drawing";
        return false;
    }
    return true;
}

bool WorldPicture::writePng(const std::string& path, const std::vector<uint8_t>& rgba, int pictureWidth,
                            int pictureHeight, std::string& error)
{
    if (rgba.size() != static_cast<size_t>(pictureWidth) * static_cast<size_t>(pictureHeight) * 4) {
        error = path + ": no picture to write";
        return false;
    }
    errno = 0;
    if (!writeScreenshotPng(path, rgba.data(), pictureWidth, pictureHeight)) {
        error = path + ": cannot be written" + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    return true;
}
