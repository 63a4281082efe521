/*
 * Draws a sky as one quad that fills the view. Its clip-space corners are shared between sky
 * boxes, while each box owns one view direction per corner. Submitting rebuilds those directions
 * from the camera's far corners and the node's rotation, so the sky turns with the view but
 * ignores the camera's position. Texture events, fog changes and layer changes lead to
 * applyVisibility, which derives the drawable flag. The box also registers itself with its layer
 * as a fog-free object and must leave that layer before it dies.
 */
#include "velmar/engine/drawables/SkyBox.h"

#include <GLES2/gl2.h>

#include <cmath>

#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"

namespace {

constexpr int32_t kShutDownEvent = 2;

// The corners run bottom left, top left, top right, bottom right, so the strip makes triangles (0,
// 3, 1) and (3, 1, 2), which together cover the quad.
uint16_t stripIndices[4] = {0, 3, 1, 2};

// Returns at once while the four corners are in memory. The constructor and each submit call it,
// so an array that has lost its data is written again before use.
void fillCorners(VertexAttributeArray& corners)
{
    if (corners.vertexCount == 4 && corners.getData() != nullptr)
        return;
    corners.setVertexCount(4);
    const float clip[12] = {-1.0f, -1.0f, SkyBox::kDepth, -1.0f, 1.0f, SkyBox::kDepth,
                            1.0f,  1.0f,  SkyBox::kDepth, 1.0f,  -1.0f, SkyBox::kDepth};
    float* f = reinterpret_cast<float*>(corners.getData());
    std::copy(clip, clip + 12, f);
    ++corners.changeCounter;
}

void onShutDown(Event*)
{
    SkyBox::sharedCorners().release();
}

// The shut-down listener for as long as any sky box module user exists.
struct CornerListener {
    CornerListener() { addGlobalEventListener(kShutDownEvent, FunctorWrapper(&onShutDown)); }
    ~CornerListener() { removeGlobalEventListener(kShutDownEvent, FunctorWrapper(&onShutDown)); }
};

IndexBuffer& sharedStrip()
{
    static IndexBuffer* strip = [] {
        auto* made = new IndexBuffer();
        made->setStrip(false, stripIndices, 0, 0, 4, 2, GL_UNSIGNED_SHORT);
        return made;
    }();
    return *strip;
}

// A layer that is being destroyed has already left the list of display
// objects when it lets its children go, and must not be called any more.
bool isAlive(const DisplayObject* node)
{
    return node != nullptr && DisplayObject::allDisplayObjects.contains(node);
}

}  // namespace

VertexAttributeArray& SkyBox::sharedCorners()
{
    // Held by pointer and not deleted here, so static destruction at exit does not destroy the
    // array.
    static VertexAttributeArray* corners = [] {
        auto* made = new VertexAttributeArray(0, GL_FLOAT, 3, 0, false);
        made->shared = true;
        return made;
    }();
    static CornerListener listener;
    return *corners;
}

SkyBox::SkyBox(const std::string& textureName)
    : directions(new VertexAttributeArray(12, GL_FLOAT, 3, 4, false)), skyTexture(emptyTexture())
{
    className = "SkyBox";
    directions->allocate();
    VertexAttributeArray& corners = sharedCorners();
    fillCorners(corners);
    RenderData* data = addRenderData(new RenderData());
    data->vertexCount = 4;
    data->resizeBufferRing(1);
    RenderState& state = data->renderState;
    state.setTextureEnabled(true);
    // The corners are already in clip space, so no transform may be applied to them. Without depth
    // writes the sky cannot hide what is drawn after it.
    state.setSkipTransform(true);
    state.flags |= RenderState::kNeverBatch;
    state.setDrawFlag(RenderState::kDrawNoDepthWrite, true);
    state.setDrawFlag(RenderState::kDrawDepthLessEqual, true);
    data->setQueueFlags(RenderData::kQueueSkybox);
    Geometry* geometry = data->createGeometry();
    geometry->addAttributeArray(&corners);
    geometry->addAttributeArray(directions);
    data->setIndexBuffer(&sharedStrip());
    // setTexture does not get as far as applyVisibility when the name is empty or the texture is
    // not ready, so the flag is settled here first.
    applyVisibility();
    setTexture(textureName);
}

SkyBox::~SkyBox()
{
    // Leaves the layer first, so that it keeps no pointer to a dead object. In the same way the
    // geometry has to drop the directions array before it is deleted.
    setFogLayer(nullptr);
    SkyBox::removeTexture();
    if (mainRenderData != nullptr && mainRenderData->getGeometry() != nullptr)
        mainRenderData->getGeometry()->removeAttributeArray(directions);
    delete directions;
    directions = nullptr;
}

// ---- texture and visibility ---------------------------------------------------------------

void SkyBox::setTexture(const std::string& name, float, float)
{
    removeTexture();
    if (name.empty())
        return;
    TextureData* acquired = acquireTexture(name);
    if (acquired == nullptr) {
        skyTextureName.clear();
        skyTexture = emptyTexture();
        return;
    }
    skyTexture = acquired;
    skyTextureName = name;
    // The listeners catch later loads and unloads. The direct call to onTextureLoaded serves a
    // texture that is loaded already, and does nothing while the texture name is still 0.
    FunctorWrapper listener(this, &SkyBox::onSkyTextureEvent);
    acquired->addEventListener(TextureData::kLoadedEvent, listener);
    acquired->addEventListener(TextureData::kUnloadedEvent, listener);
    onTextureLoaded();
}

void SkyBox::removeTexture()
{
    // The empty texture stands for "none" and was not acquired through setTexture, so it is not
    // released. For a real one the listeners go first, so an unload event during the release does
    // not reach this box.
    if (skyTexture != nullptr && skyTexture != emptyTexture()) {
        TextureData* held = skyTexture;
        FunctorWrapper listener(this, &SkyBox::onSkyTextureEvent);
        held->removeEventListener(TextureData::kLoadedEvent, listener);
        held->removeEventListener(TextureData::kUnloadedEvent, listener);
        releaseTexture(held);
        onTextureUnloaded();
    }
    skyTextureName.clear();
    skyTexture = emptyTexture();
}

void SkyBox::onSkyTextureEvent(Event* event)
{
    if (event->type == TextureData::kLoadedEvent)
        onTextureLoaded();
    else if (event->type == TextureData::kUnloadedEvent)
        onTextureUnloaded();
}

void SkyBox::onTextureLoaded()
{
    if (skyTexture == nullptr || skyTexture->glIds.textureId == 0)
        return;
    mainRenderData->renderState.setTexture(0, &skyTexture->glIds);
    applyVisibility();
}

void SkyBox::onTextureUnloaded()
{
    if (mainRenderData != nullptr)
        mainRenderData->renderState.setTexture(0, nullptr);
    applyVisibility();
}

// Drawable needs a loaded texture and no fog in the way. Fog counts only inside the 3D layer:
// there, with fogOn set and the box not ignoring fog, the flag is cleared. A null graphics counts
// as fog off.
void SkyBox::applyVisibility()
{
    const bool hasTexture = skyTexture != nullptr && skyTexture->glIds.textureId != 0;
    const bool fogOn = graphics != nullptr && graphics->getRenderFlags()->fogOn != 0;
    if (hasTexture && (!(flags & kIn3DLayer) || isIgnoringFog() || !fogOn))
        flags |= kDrawable;
    else
        flags &= ~kDrawable;
}

void SkyBox::updateFog()
{
    applyVisibility();
}

void SkyBox::refreshFogIfNeeded()
{
    applyVisibility();
}

void SkyBox::setIgnoreFog(bool on, bool subtree)
{
    DisplayObject::setIgnoreFog(on, subtree);
    // Registering again makes the layer look at its fog-free objects anew.
    if (fogLayer != nullptr && isAlive(fogNode)) {
        fogLayer->unregisterFogFreeObject(this);
        fogLayer->registerFogFreeObject(this);
    }
    applyVisibility();
}

void SkyBox::onLayerChanged(Layer* newLayer)
{
    setFogLayer(newLayer);
    applyVisibility();
}

// Keeps the box registered with at most one layer; the early return prevents a second registration
// with the same one. fogNode is the same layer as a display object, the form isAlive looks up
// before the old layer is called.
void SkyBox::setFogLayer(Layer* layer)
{
    if (layer == fogLayer)
        return;
    if (fogLayer != nullptr && isAlive(fogNode))
        fogLayer->unregisterFogFreeObject(this);
    fogLayer = layer;
    fogNode = layer;
    if (fogLayer != nullptr)
        fogLayer->registerFogFreeObject(this);
}

// ---- drawing ---------------------------------------------------------------------------------

bool SkyBox::isCulled()
{
    // The quad spans the whole view wherever the node stands, so there is nothing to cull.
    return false;
}

void SkyBox::drawNow() {}

void SkyBox::prepareRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    RenderState& state = data->renderState;
    // Puts the low 24 bits of the colour above the alpha byte: 0x3366CC with alpha 255 becomes
    // 0x3366CCFF. The unsigned cast keeps the shift from overflowing a signed value.
    state.setColor(static_cast<int32_t>((static_cast<uint32_t>(getColor() & 0xFFFFFF) << 8) | alphaByte));
    // Heights below 0.001 either way count as no offset. beforeDrawRenderData supplies the value
    // itself.
    state.setCubeOffsetY(std::fabs(y) >= 0.001f);
    data->selectRenderQueue(this, getLayer());
    state.getShaderProgram();
}

void SkyBox::submitRenderData(RenderData* data)
{
    Layer* owner = getLayer();
    Camera* camera = owner != nullptr ? owner->getCamera() : nullptr;
    if (data == nullptr || camera == nullptr)
        return;
    fillCorners(sharedCorners());
    // Must run before the frustum corners are read, or the directions would follow an earlier
    // camera pose.
    camera->updateMatrices();
    updateRotationMatrix();
    // Far corners: bottom left, top left, bottom right, top right.
    const Vec3* far = camera->worldFrustum.corners;
    const int order[4] = {0, 1, 3, 2};  // the quad's corners: bottom left, top left, top right, bottom right
    float* out = reinterpret_cast<float*>(directions->getData());
    const float* r = rotation.m;
    for (int v = 0; v < 4; ++v) {
        const Vec3& c = far[order[v]];
        // Subtracting the camera position leaves pure directions. They are not normalised: the
        // corners share one far plane, so linear interpolation across the quad gives the right ray
        // at each pixel.
        const Vec3 d{c.x - camera->position.x, c.y - camera->position.y, c.z - camera->position.z};
        const Vec3 turned{r[0] * d.x + r[3] * d.y + r[6] * d.z, r[1] * d.x + r[4] * d.y + r[7] * d.z,
                          r[2] * d.x + r[5] * d.y + r[8] * d.z};
        out[v * 3] = turned.x;
        out[v * 3 + 1] = -turned.y;
        out[v * 3 + 2] = turned.z;
    }
    // The array was written in place, so the counters are raised to mark its contents as changed.
    ++directions->changeCounter;
    if (Geometry* geometry = directions->getGeometry())
        ++geometry->changeCount;
    // Indices 0, 5, 10 and 15 are the diagonal, so this writes an identity matrix over the node's
    // world matrix.
    for (int i = 0; i < 16; ++i)
        world.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    data->submitToQueue(getRenderQueueIndex(), owner);
}

void SkyBox::beforeDrawRenderData(RenderData*)
{
    // The offset lives in the graphics object, not in the render data, so it is set just before
    // this box's own draw.
    if (graphics != nullptr)
        graphics->cubeMapOffsetY = y;
}

// ---- sun ---------------------------------------------------------------------------------------

void SkyBox::setSunFromCubeFace(int32_t face, float u, float v)
{
    // Maps u and v from 0..1 to -1..1, takes that point on the chosen cube face and normalises it.
    // Face 2 with u = 1 and v = 0.5 gives (1, 0, 1), stored as about (0.707, 0, 0.707). An unknown
    // face leaves the direction as it was, apart from normalising.
    const float a = 2.0f * u - 1.0f;
    const float b = 2.0f * v - 1.0f;
    Vec3 d = sunDirection;
    switch (face) {
    case 0:
        d = Vec3{a, 1.0f, -b};
        break;
    case 1:
        d = Vec3{a, -1.0f, b};
        break;
    case 2:
        d = Vec3{1.0f, b, a};
        break;
    case 3:
        d = Vec3{-1.0f, b, a};
        break;
    case 4:
        d = Vec3{a, b, 1.0f};
        break;
    case 5:
        d = Vec3{-a, b, -1.0f};
        break;
    default:
        break;
    }
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f)
        sunDirection = Vec3{d.x / length, d.y / length, d.z / length};
}

// Turns the stored direction the opposite way to submitRenderData, then adds the node's y. The
// result is therefore not unit length in general: (0, 0, 1) with no rotation and y = 0.5 gives (0,
// 0.5, 1).
Vec3 SkyBox::getSunDirection()
{
    updateRotationMatrix();
    const float* r = rotation.m;
    const Vec3& s = sunDirection;
    // The transpose: rows of the rotation.
    return Vec3{r[0] * s.x + r[1] * s.y + r[2] * s.z, r[3] * s.x + r[4] * s.y + r[5] * s.z + y,
                r[6] * s.x + r[7] * s.y + r[8] * s.z};
}
