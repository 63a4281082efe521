/*
 * Draws a terrain off screen with the engine's own renderer and hands the frame back as RGBA bytes
 * or a PNG file. A successful start must come first: it makes the headless context, the renderer,
 * the view framebuffer and the 3-D layer that later calls use. Each draw aims the camera at the
 * chosen region, puts the terrain and a sea surface in the layer for one frame, copies the
 * captured pixels and takes both out again. Start also fills engine-wide state such as graphics
 * and layer3D, which stop clears while the context still lives.
 */
#include "game/tools/WorldPicture.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "game/characters/TerrainCharacter.h"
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
#include "velmar/engine/drawables/Quad.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/platform/linux/GLContext.h"

namespace {

constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;

// A water surface is 35 units up its top row.
float seaHeight(const Terrain& terrain)
{
    // The level counts rows from one, so level 3 has its top row at index 2 and its surface at 2 *
    // kBlockSize + 35.
    return static_cast<float>(terrain.waterLevel - 1) * Terrain::kBlockSize + 35.0f;
}

struct Axes {
    Vec3 right, up, forward;
};

// The camera's axes for the two angles, as the engine's camera builds them
// (rotation x tips the view down, rotation y turns it about the vertical).
Axes axesFor(float rotationX, float rotationY)
{
    // Straight down (90, 0) gives right (1, 0, 0), up (0, 0, -1) and forward (0, -1, 0). These
    // must agree with the camera's own matrices, or aim would fit the points to a different view
    // from the one drawn.
    const float sx = std::sin(-rotationX * kRadiansPerDegree), cx = std::cos(-rotationX * kRadiansPerDegree);
    const float sy = std::sin(-rotationY * kRadiansPerDegree), cy = std::cos(-rotationY * kRadiansPerDegree);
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

// Returns false with the reason in error. Failures up to makeCurrent leave nothing behind but the
// stored size; later ones go through stop, so start can be tried again.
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
    // Set before the rest is built, because stop returns at once while this is false and the
    // failure paths below depend on it to clean up.
    started = true;
    // The root is given a closing slash if it lacks one: "data" becomes "data/", while an empty
    // root stays empty.
    setResourceRoot(resources.empty() || resources.back() == '/' ? resources : resources + "/");
    orientationFlags = 6;
    interfaceRotation = 0.0f;
    screenMetrics = ScreenMetrics{};
    glContextVersion = context->apiVersion();
    // The callback is given the raw context pointer, so stop must unset it before the context is
    // destroyed.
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

    // Owned through a plain pointer: stop detaches its queues and deletes it.
    layer = new Layer3D();
    layer->attachQueuesToPasses();
    layer->getCamera()->setScreenSize(screenMetrics.screenWidth, screenMetrics.screenHeight);
    // The terrain's lights join the 3-D root layer.
    layer3D = layer;
    return true;
}

// Takes things down in the reverse of their dependence: layer, released objects, textures and
// caches, shaders, renderer, framebuffer, then the context. It also copes with a half-finished
// start, hence the null checks, and a second call does nothing.
void WorldPicture::stop()
{
    if (!started)
        return;
    if (layer != nullptr) {
        // The global is cleared just when it still points at this layer; a layer set by other code
        // since then is left in place.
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
        // The GL name has to be deleted while the context is still current, so this comes before
        // releaseCurrent.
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

// Bounds are block columns, both ends included. They are stored as given and clamped in aim
// against the terrain being drawn; an end below its start, such as (0, 0, -1, -1), selects the
// whole world.
void WorldPicture::setRegion(int32_t x0, int32_t z0, int32_t x1, int32_t z1)
{
    regionX0 = x0;
    regionZ0 = z0;
    regionX1 = x1;
    regionZ1 = z1;
}

// Places the camera so that the region just fills the picture: it gathers the points that must be
// seen, fits distance and centre to them, then sets the position and the depth planes.
void WorldPicture::aim(const Terrain& terrain, View view)
{
    Camera* camera = layer->getCamera();
    const float edge = Terrain::kBlockSize;
    // The columns in view: the region, or the whole world.
    const bool whole = regionX1 < regionX0 || regionZ1 < regionZ0;
    const int32_t x0 = whole ? 0 : std::clamp(regionX0, 0, terrain.getSizeX() - 1);
    const int32_t z0 = whole ? 0 : std::clamp(regionZ0, 0, terrain.getSizeZ() - 1);
    // The far end is clamped from x0 upward, so at least one column remains. In a world 64 wide,
    // 60 to 80 becomes 60 to 63, and 70 to 80 becomes 63 to 63.
    const int32_t x1 = whole ? terrain.getSizeX() - 1 : std::clamp(regionX1, x0, terrain.getSizeX() - 1);
    const int32_t z1 = whole ? terrain.getSizeZ() - 1 : std::clamp(regionZ1, z0, terrain.getSizeZ() - 1);
    // What is to be seen: the top corners of every column's highest block.
    // The world's outer sides have no faces, and the air above the ground
    // is left out.
    std::vector<Vec3> points;
    const float sx0 = static_cast<float>(x0) * edge, sz0 = static_cast<float>(z0) * edge;
    const float sx = static_cast<float>(x1 + 1) * edge;
    const float sz = static_cast<float>(z1 + 1) * edge;
    // Starts at one block's height, so a region without blocks still has a usable centre.
    float highest = edge;
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t z = z0; z <= z1; ++z)
            for (int32_t y = terrain.getSizeY() - 1; y >= 0; --y)
                if (terrain.getBlockAt(x, y, z) != nullptr) {
                    const float h = static_cast<float>(y + 1) * edge;
                    highest = std::max(highest, h);
                    // Bit 0 of c steps along x and bit 1 along z, so c = 2 is the corner at (x, z
                    // + 1).
                    for (int32_t c = 0; c < 4; ++c)
                        points.push_back({static_cast<float>(x + (c & 1)) * edge, h,
                                          static_cast<float>(z + (c >> 1)) * edge});
                    break;
                }
    if (terrain.waterLevel > 0) {
        const float sea = seaHeight(terrain);
        highest = std::max(highest, sea);
        for (int32_t c = 0; c < 4; ++c)
            points.push_back({(c & 1) ? sx : sx0, sea, (c >> 1) ? sz : sz0});
    }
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
    // With a small margin.
    const float tanX = camera->tanX * 0.94f;
    // Dividing by the reduced tangents keeps every point within 94% of the half picture on each
    // axis.
    const float tanY = camera->tanY * 0.94f;
    Vec3 centre{(sx0 + sx) * 0.5f, highest * 0.5f, (sz0 + sz) * 0.5f};
    float distance = 1.0f;
    float depthRange = 0.0f;
    // The nearest distance back from the centre at which every point is in
    // view; then the centre moves to the middle of what is seen, and once more.
    for (int pass = 0; pass < 3; ++pass) {
        // Both values are measured afresh for each centre. Passes 0 and 1 then move the centre;
        // pass 2 stops after measuring, so the distance belongs to the final centre.
        distance = 1.0f;
        depthRange = 0.0f;
        for (const Vec3& p : points) {
            const Vec3 q{p.x - centre.x, p.y - centre.y, p.z - centre.z};
            const float x = dot(q, axes.right), y = dot(q, axes.up), z = dot(q, axes.forward);
            // A point at depth distance + z is in view while |x| <= tanX * (distance + z), so
            // distance must be at least |x| / tanX - z. With x = 100, tanX = 0.5 and z = -20 that
            // is 220: the depth is then 200 and the half width there exactly 100.
            distance = std::max({distance, std::fabs(x) / tanX - z, std::fabs(y) / tanY - z});
            depthRange = std::max(depthRange, std::fabs(z));
        }
        if (pass == 2)
            break;
        // With no points at all, the two limits cancel in the sums below and the centre stays
        // where it is.
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (const Vec3& p : points) {
            const Vec3 q{p.x - centre.x, p.y - centre.y, p.z - centre.z};
            const float depth = distance + dot(q, axes.forward);
            const float sxn = dot(q, axes.right) / (depth * tanX), syn = dot(q, axes.up) / (depth * tanY);
            lo[0] = std::min(lo[0], sxn), hi[0] = std::max(hi[0], sxn);
            lo[1] = std::min(lo[1], syn), hi[1] = std::max(hi[1], syn);
        }
        // Turns the middle of the seen range back into world units at the centre's depth: limits
        // of -1 and 0.5 shift by -0.25 * distance * tanX. Points lie at other depths, so one shift
        // is approximate, which is why it is repeated.
        const float shiftRight = (lo[0] + hi[0]) * 0.5f * distance * tanX;
        const float shiftUp = (lo[1] + hi[1]) * 0.5f * distance * tanY;
        centre = {centre.x + axes.right.x * shiftRight + axes.up.x * shiftUp,
                  centre.y + axes.right.y * shiftRight + axes.up.y * shiftUp,
                  centre.z + axes.right.z * shiftRight + axes.up.z * shiftUp};
    }
    camera->setPosition(centre.x - axes.forward.x * distance, centre.y - axes.forward.y * distance,
                        centre.z - axes.forward.z * distance);
    // The near plane goes halfway to the nearest point's depth, but never closer than 6. For
    // distance 1000 and depthRange 400 the planes are at 300 and 1500.
    camera->setNearDistance(std::max(6.0f, (distance - depthRange) * 0.5f));
    camera->setFarDistance(distance + depthRange + 100.0f);
    camera->updateMatrices();
}

// Returns null for a world without water. Otherwise the quad is already in the layer and the
// caller must remove and release it after the frame. It spans the whole world even when a region
// is set.
Quad* WorldPicture::addSea(const Terrain& terrain)
{
    // The sea of a world with a water level is the world layer's to draw,
    // not the terrain's: a flat translucent surface over the whole world.
    if (terrain.waterLevel <= 0)
        return nullptr;
    const float y = seaHeight(terrain);
    const float sx = static_cast<float>(terrain.getSizeX()) * Terrain::kBlockSize;
    const float sz = static_cast<float>(terrain.getSizeZ()) * Terrain::kBlockSize;
    // The corners run round the rectangle from (0, sz) to (sx, sz), (sx, 0) and (0, 0); the
    // texture coordinates follow the same order.
    const float corners[12] = {0.0f, y, sz, sx, y, sz, sx, y, 0.0f, 0.0f, y, 0.0f};
    const float uvs[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    auto* sea = new Quad(corners, uvs);
    sea->setColor(0x2F6FA8, 0.65f);
    sea->setUnlit(true);
    layer->addChild(sea);
    return sea;
}

// The terrain is borrowed for one frame: its view distance and its place outside the layer are
// restored even if the capture fails. In that case rgba is left untouched.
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
    // Has to follow aim, which sets the far distance for this view.
    terrain.viewDistance = camera->getFarDistance();
    layer->addChild(&terrain);
    Quad* sea = addSea(terrain);
    terrain.cullChunks(camera);
    graphics->update();
    DisplayObject::validateInvalidatedObjects();
    graphics->setClearColor(kSky[0] / 255.0f, kSky[1] / 255.0f, kSky[2] / 255.0f, 1.0f);
    // Asked for before prepareDraw, since the request's pixels are read straight after it.
    graphics->requestScreenshot(width, height, 0.0f, 0.0f, screenMetrics.screenWidth, screenMetrics.screenHeight);
    layer->prepareDraw();
    ScreenshotRequest& shot = graphics->getScreenshotRequest();
    // The size must match because the copy below takes width * height * 4 bytes, 1,228,800 for 640
    // by 480.
    const bool captured = shot.pixels != nullptr && shot.outputWidth == width && shot.outputHeight == height;
    if (captured)
        rgba.assign(shot.pixels, shot.pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Delivered to nobody: frees the pixels and ends the request.
    graphics->dispatchScreenshot();
    layer->clearRenderQueues();
    graphics->clearShadowQueues();
    // Removed without a release, as the terrain belongs to the caller; the sea was made here and
    // is released.
    layer->removeChild(&terrain);
    if (sea != nullptr)
        layer->removeChildAndRelease(sea);
    terrain.viewDistance = oldViewDistance;
    // Reported this late so that the request, the queues and the terrain have been put back first.
    if (!captured) {
        error = "the frame could not be captured";
        return false;
    }
    // GL keeps an error flag until it is read, so one raised by earlier calls can show up here
    // too. On this path rgba already holds the new picture.
    const GLenum glError = glGetError();
    if (glError != GL_NO_ERROR) {
        error = "OpenGL ES error " + std::to_string(glError) + " while drawing";
        return false;
    }
    return true;
}

// Draws the oblique view of the current region at the size given to start, and writes no file if
// drawing fails.
bool WorldPicture::drawGamePng(Terrain& terrain, const std::string& path, std::string& error)
{
    // The world layer takes each model's light from the terrain every frame.
    for (TerrainCharacter* character : terrain.characters)
        character->updateLightLevel();
    std::vector<uint8_t> rgba;
    if (!draw(terrain, View::oblique, rgba, error)) {
        error = "cannot draw the world: " + error;
        return false;
    }
    return writePng(path, rgba, width, height, error);
}

// Works from its arguments alone, at four bytes per pixel. The size check keeps the encoder from
// reading past a buffer that is empty or too short.
bool WorldPicture::writePng(const std::string& path, const std::vector<uint8_t>& rgba, int pictureWidth,
                            int pictureHeight, std::string& error)
{
    if (rgba.size() != static_cast<size_t>(pictureWidth) * static_cast<size_t>(pictureHeight) * 4) {
        error = path + ": no picture to write";
        return false;
    }
    // Cleared first so that a reason added to the message comes from this write and not from an
    // older failure; if it stays zero, no reason is added.
    errno = 0;
    if (!writeScreenshotPng(path, rgba.data(), pictureWidth, pictureHeight)) {
        error = path + ": cannot be written" + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    return true;
}
