/*
 * Turns the casters and receivers queued during a frame into a mask that is darkened where light
 * is blocked. renderForLight lays down the receivers' depth, build maps a ring entry, and
 * writeCasters blends each caster that fits to its animation frame and passes it to one of two
 * extruders. drawVolumes then counts the result in the stencil and drawFade darkens the marked
 * pixels. The ring's two written counts link these steps: they are zeroed before build, advanced
 * caster by caster, and zero skips both later passes.
 */
#include "velmar/engine/graphics/VolumetricShadowsRenderTarget.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GraphicsMatrices.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/ShaderLight.h"
#include "velmar/engine/math/MatrixMath.h"
#include "velmar/engine/math/VertexStreams.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Light.h"

namespace {

constexpr uint32_t kShortType = 0x1402;  // GL_SHORT
constexpr uint32_t kFloatType = 0x1406;  // GL_FLOAT
constexpr int kCustomState1Bit = 12;
constexpr int32_t kDirectionalLight = 0;
constexpr int32_t kDirectionalFieldLight = 3;

// Marks the selected triangles of one caster; only used on the render thread.
int32_t stampCounter = 1;
// One facing value per triangle for the directional test.
std::vector<int16_t> facingValues;

template <class T>
void growTo(std::vector<T>& v, size_t n)
{
    if (v.size() < n)
        v.resize(n, T());
}

// The far end of a volume must never be clipped away by the far plane, or
// depth-fail counting misses its back faces: points at infinity get a depth
// just inside it.
void keepInsideFarPlane(float* clip)
{
    // Relative to w, so the divided depth is 0.99999 at any positive w: for w = 100, z becomes
    // 99.999. A step of 1e-5 is well above float rounding, so the subtraction is not lost.
    clip[2] = clip[3] - std::fabs(clip[3]) * 1e-5f;
}

int32_t truncateToInt(float v)
{
    // Far-away lights in a caster's local space stay representable.
    const float limit = 1.0e9f;
    // Written as a negated comparison so that NaN lands here too and gives 0; converting an
    // out-of-range float would be undefined.
    if (!(v > -limit))
        return v != v ? 0 : -1000000000;
    if (v > limit)
        return 1000000000;
    return static_cast<int32_t>(v);
}

// Appends triangles at out. A mirrored caster's winding is turned round, (0, 1, 2) going out as
// (2, 1, 0); otherwise its volume would count with the opposite sign and could cancel an ordinary
// one it overlaps. Indices are narrowed to 16 bits, so the ring may hold at most 65536 vertices.
struct TriangleWriter {
    uint16_t* out;
    int written = 0;
    bool mirrored;
    void put(int a, int b, int c)
    {
        uint16_t* t = out + 3 * written;
        if (mirrored) {
            t[0] = static_cast<uint16_t>(c);
            t[1] = static_cast<uint16_t>(b);
            t[2] = static_cast<uint16_t>(a);
        } else {
            t[0] = static_cast<uint16_t>(a);
            t[1] = static_cast<uint16_t>(b);
            t[2] = static_cast<uint16_t>(c);
        }
        ++written;
    }
};

}  // namespace

// What an extruder needs of one caster, borrowed for a single call: world is a local of
// writeCasters, and positions and normals may point into scratch vectors that the next caster
// overwrites.
struct VolumetricShadowsRenderTarget::CasterInput {
    const Matrix4* world;
    const uint16_t* indices;
    const int8_t* normals;
    const int32_t* neighbours;
    const int16_t* positions;
    int32_t vertexCount;
    int32_t triangleCount;
    bool outsideView;
};

VolumetricShadowsRenderTarget::VolumetricShadowsRenderTarget() : FrameBuffer(0u)
{
    receivers = new RenderQueueUnorderedBatch("shadow_depth");
    ring.create(kRingEntries);
    // Below kMinimumScale, so nothing is drawn until setScale has taken a value.
    scale = -1.0f;
    setVolumetricShadowInput(this);
}

VolumetricShadowsRenderTarget::~VolumetricShadowsRenderTarget()
{
    if (getVolumetricShadowInput() == this)
        setVolumetricShadowInput(nullptr);
    delete receivers;
    receivers = nullptr;
    ring.release();
}

void VolumetricShadowsRenderTarget::releaseGL(Event* event)
{
    FrameBuffer::releaseGL(event);
    ring.release();
}

void VolumetricShadowsRenderTarget::restoreGL(Event* event)
{
    FrameBuffer::restoreGL(event);
    ring.create(kRingEntries);
}

void VolumetricShadowsRenderTarget::setCamera(Camera* newCamera)
{
    camera = newCamera;
    if (receivers != nullptr)
        receivers->camera = newCamera;
}

void VolumetricShadowsRenderTarget::pushCaster(ShadowVolumeRecord* record)
{
    if (record == nullptr)
        return;
    // The last caster pushed is extruded first. The link lives in the record itself, so pushing a
    // record twice before clearQueues would close the list into a loop.
    record->next = casters;
    casters = record;
}

void VolumetricShadowsRenderTarget::addReceiver(RenderData* data)
{
    if (data != nullptr && receivers != nullptr)
        receivers->addItem(data);
}

const TextureIds* VolumetricShadowsRenderTarget::getMaskTexture()
{
    // The record stays put while the mask is made again, so receivers that
    // took it before keep seeing the current texture.
    return &getColorTexture(0);
}

void VolumetricShadowsRenderTarget::clearQueues()
{
    if (receivers != nullptr)
        receivers->clear();
    casters = nullptr;
}

// With a basis of 1280 x 720, 0.5 gives a 640 x 360 mask and 1.5 is cut to the full size. Until
// the basis width is known, calls have no effect.
void VolumetricShadowsRenderTarget::setScale(float value)
{
    if (screenMetrics.targetBasisWidth == 0)
        return;
    const float s = std::min(value, 1.0f);
    if (std::fabs(s - scale) < 0.001f)
        return;
    scale = s;
    releaseAttachments(false);
    setSize(static_cast<int>(s * static_cast<float>(screenMetrics.targetBasisWidth)),
            static_cast<int>(s * static_cast<float>(screenMetrics.targetBasisHeight)), false);
}

void VolumetricShadowsRenderTarget::render()
{
    if (scale < kMinimumScale)
        return;
    Light* light = Light::findShadowLight();
    if (light == nullptr)
        return;
    renderForLight(*light);
}

void VolumetricShadowsRenderTarget::renderForLight(ShaderLight& light)
{
    if (scale < kMinimumScale || graphics == nullptr || graphicsDriver == nullptr)
        return;
    GL2ESGraphicsDriver* driver = graphicsDriver;
    if (getName() == 0)
        createFramebuffer();
    const bool colourMissing = getColorTexture(0).textureId == 0 && getColorRenderbuffer(0) == 0;
    const bool depthMissing = getDepthTexture().textureId == 0 && getPackedRenderbuffer() == 0 &&
                              getDepthRenderbuffer() == 0 && !hasStencil();
    if (colourMissing || depthMissing) {
        attachColor(1, true, 0, 0);
        createDepthStencilAttachments(true, true, false);
        // Receivers bind the new mask texture.
        graphics->dispatchEvent(IGraphics::kShadowTexturesChangedEvent);
    }
    setClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    bind(true);
    if (receivers->isEmpty() && casters == nullptr)
        return;

    driver->disableColorWrite();
    receivers->render(this);
    // Zeroed even when build is skipped, since the counts of the previous draw would otherwise
    // send its volumes through drawVolumes again.
    ring.trianglesWritten = 0;
    ring.verticesWritten = 0;
    if (!receivers->isEmpty() && casters != nullptr)
        build(light);
    drawVolumes(light.lightType);
    if (ring.trianglesWritten > 0 && ring.verticesWritten > 0) {
        drawFade();
        driver->disableStencilTest();
        driver->enableColorWrite();
        driver->setDepthFunc(GL_LESS);
        glDepthRangef(0.0f, 1.0f);
    } else {
        // The passes after this one draw colour again.
        driver->enableColorWrite();
    }
    clearQueues();
    driver->discardDrawFramebuffer(true, 0);
}

void VolumetricShadowsRenderTarget::build(ShaderLight& light)
{
    graphicsDriver->disableDepthWrite();
    light.computeShaderParameters();
    if (light.lightType == kDirectionalFieldLight)
        light.parameterMatrix[3] = 0.0f;
    const Vec4 g0{light.parameterMatrix[0], light.parameterMatrix[1], light.parameterMatrix[2],
                  light.parameterMatrix[3]};
    graphics->customUniforms[0].value4 = g0;
    // Moves to another entry before mapping, so buffers an earlier draw may still be reading are
    // not written. writeCasters writes through ring.indices and ring.vertices, so it has to run
    // between map and unmap, and unmap has to come before the draw.
    ring.next();
    ring.map(ShadowVolumeBufferRing::kTriangleCapacity, ShadowVolumeBufferRing::kVertexCapacity);
    writeCasters(light.lightType, g0);
    ring.unmap();
}

// Short data with a single key frame is returned in place, without a copy; the other cases go
// through positions16, which is valid until the next call. unit stays 1 for shorts.
const int16_t* VolumetricShadowsRenderTarget::shortPositions(const ShadowVolumeRecord& record, uint32_t frameA,
                                                             uint32_t frameB, float weight, float& unit)
{
    const VertexAttributeArray& array = *record.positions;
    const size_t values = static_cast<size_t>(array.vertexCount) * 3u;
    const uint8_t* data = array.getData();
    unit = 1.0f;
    if (array.glType == kShortType) {
        const auto* a = reinterpret_cast<const int16_t*>(data + static_cast<size_t>(frameA) * array.frameBytes());
        if (frameA == frameB)
            return a;
        const auto* b = reinterpret_cast<const int16_t*>(data + static_cast<size_t>(frameB) * array.frameBytes());
        growTo(positions16, values);
        lerpShortArray(a, b, positions16.data(), static_cast<int>(values), weight);
        return positions16.data();
    }
    const auto* a = reinterpret_cast<const float*>(data + static_cast<size_t>(frameA) * array.frameBytes());
    if (frameA != frameB) {
        const auto* b = reinterpret_cast<const float*>(data + static_cast<size_t>(frameB) * array.frameBytes());
        growTo(blendedFloats, values);
        lerpFloatArray(a, b, blendedFloats.data(), static_cast<int>(values), weight);
        a = blendedFloats.data();
    }
    // Float positions in small units would lose their shape if truncated as
    // they stand: they are scaled up by a power of two that keeps them within
    // 16 bits, and the caster's matrix takes the inverse factor.
    float largest = 0.0f;
    for (size_t i = 0; i < values; ++i)
        largest = std::max(largest, std::fabs(a[i]));
    // A largest coordinate of 10 doubles up to factor 1024 (10240), as 2048 would give 20480, and
    // unit becomes 1/1024; 1.5 stops at the cap of 4096. Above 8191.5 the factor stays 1.
    float factor = 1.0f;
    if (std::isfinite(largest))
        while (factor < 4096.0f && largest * factor * 2.0f <= 16383.0f)
            factor *= 2.0f;
    growTo(positions16, values);
    for (size_t i = 0; i < values; ++i) {
        const float v = a[i] * factor;
        positions16[i] = static_cast<int16_t>(v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v));
    }
    unit = 1.0f / factor;
    return positions16.data();
}

void VolumetricShadowsRenderTarget::writeCasters(int32_t lightType, const Vec4& g0)
{
    // Triangles reserved per caster triangle. With a direction the worst case is one cap and three
    // sides, 4. With a point it is two caps and three sides of two, 8, so 5 is an estimate and
    // extrudeFromPoint checks the room itself.
    const int k = lightType == kDirectionalLight ? 4 : 5;
    for (ShadowVolumeRecord* record = casters; record != nullptr; record = record->next) {
        const VertexAttributeArray* array = record->positions;
        if (array == nullptr || record->owner == nullptr || record->indices == nullptr ||
            record->faceNormals == nullptr || record->neighbours == nullptr || record->triangleCount <= 0 ||
            array->getData() == nullptr || array->components != 3 ||
            (array->glType != kShortType && array->glType != kFloatType))
            continue;
        const int64_t vertexCount = array->vertexCount;
        // A caster that does not fit is skipped rather than ending the loop, so a smaller one
        // later in the list can still be drawn.
        if (static_cast<int64_t>(ring.trianglesWritten) + static_cast<int64_t>(record->triangleCount) * k >=
            ring.triangleCapacity)
            continue;
        // Two per vertex covers both extruders: a near and a far copy for a point, or each vertex
        // once plus one at infinity for a direction.
        if (ring.verticesWritten + 2 * vertexCount >= ring.vertexCapacity)
            continue;
        const VertexAttributeArray::KeyFrames keys = array->findKeyFrames(record->animationFrame);
        // The key frames may lie past the frames actually stored, so both are held to the last
        // one; a frame count of zero is read as frame 0.
        const uint32_t lastFrame = array->dataFrameCount > 0 ? array->dataFrameCount - 1u : 0u;
        const uint32_t frameA = std::min(keys.frameA, lastFrame);
        const uint32_t frameB = std::min(keys.frameB, lastFrame);
        const size_t normalValues = static_cast<size_t>(record->triangleCount) * 3u;
        const int8_t* normals = record->faceNormals + frameA * normalValues;
        if (frameA != frameB) {
            growTo(blendedNormals, normalValues);
            lerpByteArray(record->faceNormals + frameA * normalValues, record->faceNormals + frameB * normalValues,
                          blendedNormals.data(), static_cast<int>(normalValues), keys.weight);
            normals = blendedNormals.data();
        }
        float unit = 1.0f;
        const int16_t* positions = shortPositions(*record, frameA, frameB, keys.weight, unit);
        Matrix4 world = record->owner->world;
        // Scales the three axis rows and leaves the translation in elements 12 to 14 alone: the
        // positions were enlarged by 1 / unit, but the caster's place was not.
        if (unit != 1.0f) {
            for (int i = 0; i < 12; ++i)
                if (i % 4 != 3)
                    world.m[i] *= unit;
        }
        const CasterInput in{&world,    record->indices,
                             normals,   record->neighbours,
                             positions, static_cast<int32_t>(vertexCount),
                             record->triangleCount, record->outsideView != 0};
        // A directional field's light is a direction too, and its shader key
        // takes the inputs as already projected.
        if (lightType == kDirectionalLight || lightType == kDirectionalFieldLight)
            extrudeFromDirection(in, g0);
        else
            extrudeFromPoint(in, g0);
    }
}

// Selects the triangles facing away from the light in a first pass, then writes their caps and
// open edges in a second. An edge is judged by its neighbour's stamp, which may be set later than
// the triangle's own, so the passes cannot be merged.
void VolumetricShadowsRenderTarget::extrudeFromPoint(const CasterInput& in, const Vec4& g0)
{
    // Stamps save clearing the array for each caster: only entries equal to this call's number
    // count. New or cleared entries are 0 and s is at least 2, so they cannot match.
    if (stampCounter == std::numeric_limits<int32_t>::max()) {
        std::fill(triangleStamps.begin(), triangleStamps.end(), 0);
        stampCounter = 1;
    }
    const int32_t s = ++stampCounter;
    const size_t n = static_cast<size_t>(in.vertexCount);
    const int32_t tc = in.triangleCount;
    growTo(vertexIndexMap, n);
    // -1 means not written yet; otherwise the entry is the ring index of the vertex's near copy,
    // with the far copy next to it.
    std::fill(vertexIndexMap.begin(), vertexIndexMap.begin() + static_cast<std::ptrdiff_t>(n), -1);
    growTo(worldPositions, n * 3);
    transformShortPositions(in.positions, worldPositions.data(), *in.world, in.vertexCount);
    growTo(triangleStamps, static_cast<size_t>(tc));
    growTo(selectedTriangles, static_cast<size_t>(tc));

    Matrix4 inverse;
    matrixAffineInverse(inverse, *in.world);
    Vec4 local;
    matrixTransformVec4(local, Vec4{g0.x, g0.y, g0.z, 1.0f}, inverse);
    const int64_t lx = truncateToInt(local.x), ly = truncateToInt(local.y), lz = truncateToInt(local.z);

    float* vertexOut = ring.vertices;
    int32_t vertexCount = ring.verticesWritten;
    int selected = 0;
    for (int32_t t = 0; t < tc; ++t) {
        const uint16_t* tri = in.indices + 3 * t;
        if (tri[0] >= n || tri[1] >= n || tri[2] >= n)
            continue;
        const int8_t* normal = in.normals + 3 * t;
        const int16_t* p = in.positions + 3 * static_cast<size_t>(tri[0]);
        // Positive when the light is behind the triangle's plane. With normal (0, 0, 100) and z =
        // 10, a light at z = 50 gives -4000 and the triangle is skipped; at z = -50 it gives 6000
        // and is kept. A far light can exceed 1e11 per axis, hence 64 bits.
        const int64_t d = normal[0] * (p[0] - lx) + normal[1] * (p[1] - ly) + normal[2] * (p[2] - lz);
        if (d <= 0)
            continue;
        triangleStamps[static_cast<size_t>(t)] = s;
        selectedTriangles[static_cast<size_t>(selected++)] = static_cast<uint16_t>(t);
        for (int c = 0; c < 3; ++c) {
            int32_t& mapped = vertexIndexMap[tri[c]];
            if (mapped != -1)
                continue;
            const float* w = worldPositions.data() + 3 * static_cast<size_t>(tri[c]);
            float* v = vertexOut + 4 * static_cast<size_t>(vertexCount);
            // Both copies get the same world position and differ only in w, 1 for near and 0 for
            // far; moving the far one away is left to the shader.
            v[0] = w[0];
            v[1] = w[1];
            v[2] = w[2];
            v[3] = 1.0f;
            v[4] = w[0];
            v[5] = w[1];
            v[6] = w[2];
            v[7] = 0.0f;
            mapped = vertexCount;
            vertexCount += 2;
        }
    }

    TriangleWriter out{ring.indices + 3 * static_cast<size_t>(ring.trianglesWritten), 0,
                       determinant3(*in.world) <= 0.0f};
    const int room = ring.triangleCapacity - ring.trianglesWritten;
    // An edge is open when no selected triangle lies across it. Between two selected ones the
    // sides would be written twice in opposite directions and cancel, so they are left out.
    auto open = [&](int32_t neighbour) {
        return neighbour < 0 || neighbour >= tc || triangleStamps[static_cast<size_t>(neighbour)] != s;
    };
    for (int i = 0; i < selected; ++i) {
        const int32_t t = selectedTriangles[static_cast<size_t>(i)];
        // A caster that outgrows what the fit test reserved is cut short here.
        if (out.written + 8 > room)
            break;
        const uint16_t* tri = in.indices + 3 * t;
        const int32_t* nb = in.neighbours + 3 * t;
        const int a = vertexIndexMap[tri[0]], b = vertexIndexMap[tri[1]], c = vertexIndexMap[tri[2]];
        // The near cap lies on triangles turned away from the light, so its winding is reversed to
        // face out of the volume; the far cap keeps the original order.
        if (!in.outsideView)
            out.put(a, c, b);
        out.put(a + 1, b + 1, c + 1);
        // With a = 10 and b = 12 the side is (10, 12, 11) and (12, 13, 11). It runs along each cap
        // edge against that cap's direction, so the whole surface faces outward.
        if (open(nb[0])) {
            out.put(a, b, a + 1);
            out.put(b, b + 1, a + 1);
        }
        if (open(nb[1])) {
            out.put(b, c, b + 1);
            out.put(c, c + 1, b + 1);
        }
        if (open(nb[2])) {
            out.put(c, a, c + 1);
            out.put(a, a + 1, c + 1);
        }
    }
    ring.trianglesWritten += out.written;
    ring.verticesWritten = vertexCount;
}

// Parallel rays meet in one point at infinity, so a side is a single triangle to that point and no
// far cap is needed. Unlike extrudeFromPoint, this takes the triangles facing the light or edge-on
// to it, and writes all the caster's vertices, already in clip space.
void VolumetricShadowsRenderTarget::extrudeFromDirection(const CasterInput& in, const Vec4& g0)
{
    const int32_t tc = in.triangleCount;
    const size_t n = static_cast<size_t>(in.vertexCount);
    Matrix4 viewProjection;
    setIdentity(viewProjection);
    if (camera != nullptr) {
        camera->updateMatrices();
        viewProjection = camera->viewProjection;
    }
    float* vertexOut = ring.vertices + 4 * static_cast<size_t>(ring.verticesWritten);
    Vec4 infinity;
    matrixTransformVec4(infinity, Vec4{-g0.x, -g0.y, -g0.z, 0.0f}, viewProjection);
    vertexOut[0] = infinity.x;
    vertexOut[1] = infinity.y;
    vertexOut[2] = infinity.z;
    vertexOut[3] = infinity.w;
    keepInsideFarPlane(vertexOut);
    Matrix4 combined;
    matrixMultiply(combined, *in.world, viewProjection);
    transformShortPositions4(in.positions, vertexOut + 4, combined, in.vertexCount);
    const int base = ring.verticesWritten + 1;

    Matrix4 inverse;
    matrixAffineInverse(inverse, *in.world);
    Vec3 u;
    matrixTransformDirection(u, Vec3{-g0.x, -g0.y, -g0.z}, inverse);
    // The inverse of a scaled world matrix changes the length, while the bytes below need
    // components from -1 to 1.
    const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    if (length > 0.0f && std::isfinite(length)) {
        u.x /= length;
        u.y /= length;
        u.z /= length;
    }
    // Maps 1 to 127, -1 to -128 and 0 to 0. The sign is widened to 16 bits and then cut to
    // unsigned, so a negative value fills its own lane of weights without spilling into the next.
    auto quantise = [](float v) {
        return static_cast<uint64_t>(static_cast<uint16_t>(
            static_cast<int16_t>(static_cast<int8_t>(static_cast<int32_t>((v * 255.0f - 1.0f) * 0.5f)))));
    };
    const uint64_t weights = quantise(u.x) | (quantise(u.y) << 16) | (quantise(u.z) << 32);
    growTo(facingValues, static_cast<size_t>(tc));
    dotByteTriples(in.normals, weights, facingValues.data(), tc);

    TriangleWriter out{ring.indices + 3 * static_cast<size_t>(ring.trianglesWritten), 0,
                       determinant3(*in.world) <= 0.0f};
    const int room = ring.triangleCapacity - ring.trianglesWritten;
    auto silhouette = [&](int32_t neighbour) {
        return neighbour < 0 || neighbour >= tc || facingValues[static_cast<size_t>(neighbour)] >= 1;
    };
    for (int32_t t = 0; t < tc; ++t) {
        if (facingValues[static_cast<size_t>(t)] > 0)
            continue;
        const uint16_t* tri = in.indices + 3 * t;
        if (tri[0] >= n || tri[1] >= n || tri[2] >= n)
            continue;
        if (out.written + 4 > room)
            break;
        const int32_t* nb = in.neighbours + 3 * t;
        const int a = base + tri[0], b = base + tri[1], c = base + tri[2];
        if (!in.outsideView)
            out.put(a, b, c);
        // Index 0 is the point at infinity written by the first caster in the ring. It serves the
        // later ones too, because light and camera are the same for a whole draw and the vertex
        // count starts at zero.
        if (silhouette(nb[0]))
            out.put(0, b, a);
        if (silhouette(nb[1]))
            out.put(0, c, b);
        if (silhouette(nb[2]))
            out.put(0, a, c);
    }
    ring.trianglesWritten += out.written;
    ring.verticesWritten = base + in.vertexCount;
}

void VolumetricShadowsRenderTarget::drawVolumes(int32_t lightType)
{
    if (ring.trianglesWritten == 0 || ring.verticesWritten == 0)
        return;
    GL2ESGraphicsDriver* driver = graphicsDriver;
    driver->disableCulling();
    driver->disableBlending();
    driver->enableDepthTest();
    driver->disableDepthWrite();
    driver->disableColorWrite();
    driver->enableStencilTest();
    driver->setStencilMask(0xFFFFFFFFu);
    driver->setStencilFunc(GL_ALWAYS, 0, 0, GL_FRONT_AND_BACK);
    // A back face hidden by a receiver adds one and a hidden front face takes one away, so a
    // receiver inside a volume ends up non-zero. Triangles come in any order: in 8 bits 0 - 1
    // wraps to 255 and + 1 returns it to 0, where clamping would end at 1.
    driver->setStencilOp(GL_KEEP, GL_INCR_WRAP, GL_KEEP, GL_BACK);
    driver->setStencilOp(GL_KEEP, GL_DECR_WRAP, GL_KEEP, GL_FRONT);
    driver->setDepthFunc(GL_LEQUAL);
    // Pushes the volumes slightly back against the receivers, 0.5 becoming 0.5005, so a cap lying
    // on a receiver's surface falls behind it instead of flickering between pass and fail.
    glDepthRangef(0.001f, 1.0f);

    ShaderFeatureKey key;
    if (lightType == kDirectionalLight || lightType == kDirectionalFieldLight)
        key.setBit(kCustomState1Bit, true);
    Shader* program = getShaderVariantByName("ShadowVolume", key);
    RenderData* direct = graphics->getDirectDrawData();
    if (program == nullptr || direct == nullptr)
        return;
    graphics->useProgram(program);
    direct->beginDirectDraw(program, 0);
    direct->setShaderAttributePointer(Shader::kAttributePosition, ring.currentVertexBuffer(), GL_FLOAT, 4, false, 0,
                                      nullptr);
    graphics->setCamera(camera);
    // The volumes are in world space (or already in clip space).
    graphics->useCameraMatrices();
    if (FrameBuffer* target = graphics->getDrawFramebuffer())
        target->resetScissor();
    graphics->drawElements(direct, GL_TRIANGLES, ring.trianglesWritten * 3, GL_UNSIGNED_SHORT,
                           static_cast<int>(ring.currentIndexBuffer()), nullptr, ring.verticesWritten);
    direct->endDirectDraw();
}

void VolumetricShadowsRenderTarget::drawFade()
{
    GL2ESGraphicsDriver* driver = graphicsDriver;
    driver->enableColorWrite();
    driver->disableDepthTest();
    driver->disableCulling();
    driver->setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, GL_FRONT_AND_BACK);
    // Any non-zero count is shadow, a wrapped one such as 255 included, so the sign of the count
    // does not matter.
    driver->setStencilFunc(GL_NOTEQUAL, 0, 0xFF, GL_FRONT_AND_BACK);

    ShaderFeatureKey key;
    key.setBit(kCustomState1Bit, true);
    Shader* program = getShaderVariantByName("ShadowVolumeFade", key);
    RenderData* direct = graphics->getDirectDrawData();
    if (program == nullptr || direct == nullptr)
        return;
    static const float kCorners[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f};
    static const uint16_t kIndices[6] = {0, 1, 2, 2, 3, 0};
    graphics->useProgram(program);
    direct->beginDirectDraw(program, 1);
    direct->setShaderAttributePointer(Shader::kAttributePosition, 0, GL_FLOAT, 2, false, 8, kCorners);
    if (FrameBuffer* target = graphics->getDrawFramebuffer())
        target->resetScissor();
    graphics->drawElements(direct, GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0, kIndices, 4);
    direct->endDirectDraw();
}
