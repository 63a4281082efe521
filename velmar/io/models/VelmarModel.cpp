/*
 * Holds one mesh and prepares it for drawing, bounds queries and shadows. Streams are created in
 * their slots and filled by others, then upload copies the static ones into a single GL buffer and
 * may free the CPU data. Shadow data is derived from the CPU positions and indices on demand,
 * first the welded mesh and then its normals and adjacency, so it has to be built while those
 * still exist. Bounds lookups go from a time to a stored frame and from there to a bounds record.
 * Several arrays may be owned or borrowed, which the owns flags track.
 */
#include "velmar/io/models/VelmarModel.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "velmar/engine/math/VertexStreams.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/ModelGraphics.h"
#include "velmar/io/models/ModelIndices.h"
#include "velmar/io/models/VelmarModelCollection.h"
#include "velmar/io/models/VelmarModelMaterial.h"
#include "velmar/io/models/VelmarModelMaterialMap.h"

namespace {

constexpr uint32_t kGLShort = 5122;
constexpr uint32_t kGLUnsignedShort = 5123;
constexpr uint32_t kDiscreteAlphaBit = 1u << 5;  // "@da"

// Borrowed arrays are merely forgotten. The pointer ends up null and unowned either way, so a
// second call does nothing and a setter can store a borrowed pointer straight afterwards.
template <class T>
void freeIfOwned(T*& pointer, bool& owned)
{
    if (owned)
        delete[] pointer;
    pointer = nullptr;
    owned = false;
}

struct Vec3d {
    float x, y, z;
};

Vec3d positionAt(const int16_t* positions, uint32_t vertex)
{
    const int16_t* p = positions + size_t(vertex) * 3;
    return {float(p[0]), float(p[1]), float(p[2])};
}

// The result follows the winding a, b, c, and its length is twice the triangle's area, so it is
// zero when the corners are collinear or coincide.
Vec3d crossOfEdges(const Vec3d& a, const Vec3d& b, const Vec3d& c)
{
    Vec3d e1{b.x - a.x, b.y - a.y, b.z - a.z};
    Vec3d e2{c.x - a.x, c.y - a.y, c.z - a.z};
    return {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
}

float lengthSquared(const Vec3d& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Maps -1..1 onto the whole signed byte range: 1 gives 127, -1 gives -128, and 0 gives -0.5, which
// truncates to 0.
int8_t normalByte(float c)
{
    return static_cast<int8_t>(static_cast<int>((c * 255.0f - 1.0f) * 0.5f));
}

}  // namespace

VelmarModel::VelmarModel(VelmarModelCollection* owner, uint32_t index)
    : collection(owner), indexBuffer(new IndexBuffer()), geometry(new Geometry()), meshIndex(index),
      lightmapTexture(emptyTexture())
{
}

VelmarModel::~VelmarModel()
{
    // The shared empty texture was never acquired, and a cleared link means the cache has already
    // deleted the light map; neither may be released.
    if (lightmapTexture != emptyTexture() && lightmapLink.getTarget())
        releaseTexture(lightmapTexture);
    // Has to run before shadowIndexBuffer is deleted, because it makes that buffer let go of the
    // triangles.
    releaseShadowData();
    // The geometry goes before the streams, which would otherwise leave it one by one.
    for (VertexAttributeArray& stream : streams)
        if (geometry->containsAttributeArray(&stream))
            geometry->removeAttributeArray(&stream);
    delete geometry;
    delete shadowGeometry;
    delete indexBuffer;
    delete shadowIndexBuffer;
    deleteRenderStates();
    for (RenderState* state : shadowRenderStates)
        delete state;
    freeIfOwned(boundsFrameMap, ownsBoundsFrameMap);
    freeIfOwned(spheres, ownsSpheres);
    freeIfOwned(boxMinima, ownsBoxMinima);
    freeIfOwned(boxMaxima, ownsBoxMaxima);
}

void VelmarModel::deleteRenderStates()
{
    for (std::vector<RenderState*>& states : renderStates) {
        for (RenderState* state : states)
            delete state;
        states.clear();
    }
}

// An attributeSlot of 255 marks a slot in which no stream was created.
bool VelmarModel::hasStream(int slot) const
{
    return slot >= 0 && slot < ModelStreamSlotCount && streams[slot].attributeSlot != 255;
}

// Rebuilds the stream in place, so its address stays the same while its old contents go.
// vertexCount must be set beforehand, since it sizes the new stream, and the caller has to add the
// stream to the geometry again. References to the old stream's data or key map are invalid
// afterwards.
VertexAttributeArray& VelmarModel::createStream(int slot, uint32_t glType, int32_t components, uint16_t frames,
                                                const KeyFrameTable* table)
{
    VertexAttributeArray& stream = streams[slot];
    if (geometry->containsAttributeArray(&stream))
        geometry->removeAttributeArray(&stream);
    if (stream.getKeyMap() && boundsFrameMap == stream.getKeyMap())
        setBoundsFrameMap(nullptr);  // borrowed from the stream being replaced
    // The array element is destroyed by hand and constructed again in the same storage; nothing
    // may use the stream between these two steps.
    stream.~VertexAttributeArray();
    bool byteComponents = glType == 5120 || glType == 5121;
    bool normalized = byteComponents && slot >= StreamNormal && slot <= StreamColor;
    new (&stream) VertexAttributeArray(static_cast<uint8_t>(slot), glType, static_cast<uint8_t>(components), vertexCount,
                                       normalized);
    stream.setKeyFrames(frames, table);
    return stream;
}

int32_t VelmarModel::getTriangleCount() const
{
    return static_cast<int32_t>(indexBuffer->indexCount / 3);
}

bool VelmarModel::hasCpuGeometry() const
{
    return streams[StreamPosition].getData() != nullptr && indexBuffer->indices != nullptr;
}

bool VelmarModel::hasShadowSource() const
{
    return (shadowPositions && shadowTriangles) || hasCpuGeometry();
}

// Does nothing when the mesh exists already or the CPU data is gone, so it can be called before
// each use.
void VelmarModel::ensureShadowMesh()
{
    if (!shadowPositions && hasCpuGeometry())
        buildShadowMesh(streams[StreamPosition], indexBuffer->indices, vertexCount, getTriangleCount());
}

void VelmarModel::ensureShadowEdges()
{
    // A shadow mesh that is already built suffices here: buildShadowMesh then returns at once and
    // the edges come from the shadow arrays alone, even if the CPU streams have been freed.
    if (!triangleAdjacency && hasShadowSource())
        buildShadowEdges(streams[StreamPosition], indexBuffer->indices, vertexCount, getTriangleCount());
}

// The pointers must become null, not just be freed: shadowPositions and triangleAdjacency double
// as the "already built" marks that the build methods test.
void VelmarModel::releaseShadowData()
{
    delete shadowPositions;
    shadowPositions = nullptr;
    delete[] shadowTriangles;
    shadowTriangles = nullptr;
    delete[] triangleAdjacency;
    triangleAdjacency = nullptr;
    delete[] faceNormals;
    faceNormals = nullptr;
    uniquePositionCount = 0;
    shadowTriangleCount = 0;
    // The shadow index buffer borrowed the triangles just freed.
    if (shadowIndexBuffer)
        shadowIndexBuffer->setTriangles(false, nullptr, 0, 0, 0, kGLUnsignedShort);
}

void VelmarModel::resetShadowRenderStates()
{
    for (RenderState* state : shadowRenderStates)
        delete state;
    shadowRenderStates.clear();
    // A mesh without a collection gets a single state, and one without a material uses the shared
    // empty map, so the loop needs no null checks.
    uint32_t sets = collection ? collection->getTextureSetCount() : 1;
    VelmarModelMaterialMap* diffuse = material ? material->getMap(MapDiffuseColor) : emptyMaterialMap();
    for (uint32_t s = 0; s < sets; ++s) {
        auto* state = new RenderState();
        if (diffuse->inUse()) {
            TextureData* texture = diffuse->getTexture(static_cast<int>(s));
            // Alpha-tested ("@da") textures must cut their holes into the shadow too.
            if (texture != emptyTexture() && (texture->modifierBits & kDiscreteAlphaBit)) {
                // The state is given the address of the texture's ids, so the texture must stay
                // alive as long as the state uses it.
                state->setTexture(0, &texture->glIds);
                state->setTextureEnabled(true);
            }
        }
        applyShadowShader(*state);
        state->getShaderProgram();
        shadowRenderStates.push_back(state);
    }
}

// Welds vertices that share a position and keeps the triangles that still have an area. Unsuitable
// input returns before any member is changed, leaving shadowPositions null, so a later call can
// try again. The triangles given must use the type of this model's own index buffer.
void VelmarModel::buildShadowMesh(const VertexAttributeArray& positions, const void* indices, uint32_t vertices,
                                  int32_t triangles)
{
    if (shadowPositions)
        return;
    // Silhouettes are found through shared 16-bit positions.
    if (!positions.getData() || !indices || positions.glType != kGLShort || positions.components != 3 || triangles < 0 ||
        !isReadableIndexType(indexBuffer->indexType))
        return;
    const auto* frame0 = reinterpret_cast<const int16_t*>(positions.getData());

    // uniqueOf maps each vertex to its welded number and firstVertex maps that number back to the
    // vertex it came from. If vertex 2 of four repeats vertex 0, uniqueOf is {0, 1, 0, 2} and
    // firstVertex is {0, 1, 3}.
    std::vector<uint32_t> uniqueOf(vertices);
    std::vector<uint32_t> firstVertex;
    std::unordered_map<uint64_t, uint32_t> kept;
    kept.reserve(vertices);
    for (uint32_t v = 0; v < vertices; ++v) {
        const int16_t* p = frame0 + size_t(v) * 3;
        // Packs the three coordinates into 48 bits. The casts to uint16_t keep a negative value
        // from spreading its sign over the others: (1, -1, 2) becomes 0x2FFFF0001.
        uint64_t key = uint64_t(uint16_t(p[0])) | uint64_t(uint16_t(p[1])) << 16 | uint64_t(uint16_t(p[2])) << 32;
        // emplace leaves an existing entry alone, so a repeated position yields the number given
        // to its first vertex.
        auto found = kept.emplace(key, static_cast<uint32_t>(firstVertex.size()));
        if (found.second)
            firstVertex.push_back(v);
        uniqueOf[v] = found.first->second;
    }
    // Shadow triangles index the unique positions with 16 bits.
    if (firstVertex.size() > 65536)
        return;
    uint32_t unique = static_cast<uint32_t>(firstVertex.size());
    uint32_t frames = positions.dataFrameCount;

    auto* shadow = new VertexAttributeArray(StreamPosition, kGLShort, 3, unique, false);
    shadow->setKeyFrames(positions.dataFrameCount, positions.keyFrameTable);
    shadow->allocateFrames();
    if (shadow->getKeyMap() && positions.getKeyMap() && positions.keyFrameTable)
        std::memcpy(shadow->getKeyMap(), positions.getKeyMap(), sizeof(uint16_t) * size_t(positions.keyFrameTable->keyCount));
    auto* out = reinterpret_cast<int16_t*>(shadow->getData());
    // Welding is decided on the first frame only; in the other frames each unique position follows
    // its first vertex. The frames lie one after another, with vertices entries each in the source
    // and unique entries each in the copy.
    for (uint32_t f = 0; f < frames; ++f) {
        const int16_t* in = frame0 + size_t(f) * vertices * 3;
        int16_t* target = out + size_t(f) * unique * 3;
        for (uint32_t u = 0; u < unique; ++u)
            std::memcpy(target + size_t(u) * 3, in + size_t(firstVertex[u]) * 3, 6);
    }

    std::vector<uint16_t> kept3;
    kept3.reserve(size_t(triangles) * 3);
    for (int32_t t = 0; t < triangles; ++t) {
        uint32_t ia = readIndex(indices, indexBuffer->indexType, size_t(t) * 3);
        uint32_t ib = readIndex(indices, indexBuffer->indexType, size_t(t) * 3 + 1);
        uint32_t ic = readIndex(indices, indexBuffer->indexType, size_t(t) * 3 + 2);
        // Triangles with an index out of range are dropped before uniqueOf is read, which would
        // otherwise run past its end.
        if (ia >= vertices || ib >= vertices || ic >= vertices)
            continue;
        uint32_t a = uniqueOf[ia];
        uint32_t b = uniqueOf[ib];
        uint32_t c = uniqueOf[ic];
        // Welding can collapse a triangle whose vertices differed only in other attributes. Every
        // dropped triangle shifts the ones after it, so shadow triangle numbers need not match
        // those of the index buffer.
        if (a == b || b == c || a == c)
            continue;
        Vec3d n = crossOfEdges(positionAt(out, a), positionAt(out, b), positionAt(out, c));
        if (lengthSquared(n) < 0.001f)
            continue;
        kept3.push_back(uint16_t(a));
        kept3.push_back(uint16_t(b));
        kept3.push_back(uint16_t(c));
    }

    // Members are set only from here on, after the last early return, so a failed build leaves no
    // half-made mesh.
    shadowPositions = shadow;
    uniquePositionCount = static_cast<int32_t>(unique);
    shadowTriangleCount = static_cast<int32_t>(kept3.size() / 3);
    // The extra element keeps the allocation from being empty; a non-null pointer marks the mesh
    // as built even if every triangle was dropped.
    shadowTriangles = new uint16_t[kept3.size() + 1];
    std::memcpy(shadowTriangles, kept3.data(), kept3.size() * sizeof(uint16_t));

    resetShadowRenderStates();

    delete shadowGeometry;
    shadowGeometry = new Geometry();
    // The geometry and the index buffer refer to arrays the model owns, which is why
    // releaseShadowData detaches the triangles from the buffer.
    shadowGeometry->addAttributeArray(shadowPositions);
    delete shadowIndexBuffer;
    shadowIndexBuffer = new IndexBuffer();
    shadowIndexBuffer->setTriangles(false, shadowTriangles, 0, 0, shadowTriangleCount, kGLUnsignedShort);
}

void VelmarModel::buildShadowEdges(const VertexAttributeArray& positions, const void* indices, uint32_t vertices,
                                   int32_t triangles)
{
    if (triangleAdjacency)
        return;
    // Builds the mesh if needed. If it is refused, no edges are made and triangleAdjacency stays
    // null.
    buildShadowMesh(positions, indices, vertices, triangles);
    if (!shadowPositions || !shadowTriangles)
        return;
    uint32_t frames = shadowPositions->dataFrameCount;
    size_t count = size_t(shadowTriangleCount);
    // Holds one block of normals per frame, three bytes per triangle. With 10 triangles, frame 2
    // and triangle 3 start at (2 * 10 + 3) * 3 = 69.
    faceNormals = new int8_t[count * 3 * frames + 1];
    const auto* all = reinterpret_cast<const int16_t*>(shadowPositions->getData());
    for (uint32_t f = 0; f < frames; ++f) {
        const int16_t* frame = all + size_t(f) * size_t(uniquePositionCount) * 3;
        for (size_t t = 0; t < count; ++t) {
            const uint16_t* corner = shadowTriangles + t * 3;
            Vec3d n = crossOfEdges(positionAt(frame, corner[0]), positionAt(frame, corner[1]),
                                   positionAt(frame, corner[2]));
            int8_t* target = faceNormals + (size_t(f) * count + t) * 3;
            float squared = lengthSquared(n);
            // buildShadowMesh filtered flat triangles by the first frame only, so one can still
            // collapse in a later frame. It gets a fixed +y normal, which avoids dividing by zero.
            if (squared < 0.001f) {
                target[0] = 0;
                target[1] = 127;
                target[2] = 0;
                continue;
            }
            float length = std::sqrt(squared);
            target[0] = normalByte(n.x / length);
            target[1] = normalByte(n.y / length);
            target[2] = normalByte(n.z / length);
        }
    }
    // Three entries per triangle, preset to -1 so that any entry buildTriangleAdjacency leaves
    // alone has a defined value.
    triangleAdjacency = new int32_t[count * 3 + 1];
    for (size_t i = 0; i < count * 3; ++i)
        triangleAdjacency[i] = -1;
    buildTriangleAdjacency(triangleAdjacency, static_cast<int>(count), shadowTriangles);
}

// Works in two passes: the first picks the streams and adds up their size, the second copies them
// behind one another into the mapped buffer. There must be no return between lock and unlock.
// Without keepCpu the placed streams lose their CPU data, so shadow data has to be built earlier.
void VelmarModel::upload(bool keepCpu)
{
    if (!modelCanUpload())
        return;
    lockModelGraphics();
    uploaded = true;
    keepCpuCopy = keepCpu;
    if (indexBuffer->indices || indexBuffer->glBuffer)
        indexBuffer->upload(keepCpu);

    uint64_t total = 0;
    bool qualifies[ModelStreamSlotCount] = {};
    for (int slot = 0; slot < ModelStreamSlotCount; ++slot) {
        VertexAttributeArray& stream = streams[slot];
        // Only streams with CPU data, no buffer yet and a single frame are placed; animated ones
        // stay in client memory. The choice is stored because setBuffer and freeData change what
        // it was based on.
        qualifies[slot] = stream.getData() && stream.glBuffer == 0 && stream.dataFrameCount < 2;
        if (qualifies[slot])
            total += uint64_t(vertexCount) * stream.stride;
    }
    // Offsets are handed to setBuffer as 32-bit values, so a larger total is not placed. The sum
    // itself is 64-bit and cannot wrap before this test.
    if (total > 0 && total <= 0xffffffffu) {
        uint32_t buffer = modelGenBuffer();
        auto* mapped = static_cast<uint8_t*>(modelMapArrayBuffer(buffer, static_cast<uint32_t>(total)));
        if (!mapped) {
            // Nothing was placed: the streams keep drawing from client memory.
            modelDeleteBufferLater(buffer);
            // Overrides the caller's wish, so that the render states below are not marked as
            // having their data on the GPU only.
            keepCpuCopy = true;
        } else {
            uint64_t offset = 0;
            for (int slot = 0; slot < ModelStreamSlotCount; ++slot) {
                if (!qualifies[slot])
                    continue;
                VertexAttributeArray& stream = streams[slot];
                // With 100 vertices, a first stream of stride 8 starts at 0 and the next, of
                // stride 4, at 800; the total is 1200 bytes.
                stream.setBuffer(buffer, static_cast<uint32_t>(offset));
                uint8_t* target = mapped + offset;
                const uint8_t* source = stream.getData();
                if (stream.packedSize == stream.stride) {
                    std::memcpy(target, source, size_t(vertexCount) * stream.packedSize);
                } else if (stream.components == 3 && stream.elementSize == 2) {
                    // Three shorts take 6 bytes but are placed on a stride of 8, so each vertex is
                    // widened to four.
                    expandShorts3To4(reinterpret_cast<const int16_t*>(source), reinterpret_cast<int16_t*>(target),
                                     static_cast<int>(vertexCount));
                } else if (stream.components == 3 && stream.elementSize == 1) {
                    expandBytes3To4(reinterpret_cast<const int8_t*>(source), reinterpret_cast<int8_t*>(target),
                                    static_cast<int>(vertexCount));
                } else {
                    // Every vertex still starts on its stride; the padding is unused.
                    for (uint32_t v = 0; v < vertexCount; ++v)
                        std::memcpy(target + size_t(v) * stream.stride, source + size_t(v) * stream.packedSize,
                                    stream.packedSize);
                }
                if (!keepCpu)
                    stream.freeData();
                offset += uint64_t(vertexCount) * stream.stride;
            }
            modelUnmapArrayBuffer(buffer);
        }
    }

    // Applied to the states that exist now; states created after an upload do not get the bit from
    // here.
    bool gpuOnly = uploaded && !keepCpuCopy;
    for (std::vector<RenderState*>& states : renderStates)
        for (RenderState* state : states)
            state->flags = static_cast<uint8_t>(gpuOnly ? (state->flags | 4) : (state->flags & ~4));
    unlockModelGraphics();
}

// Turns a time into a frame and then into a stored frame through frameMap. A time of 2.7 reads
// frameMap[2], and one past the end reads frameMap[lastFrame]. Negative and NaN times fail the
// first comparison and use frame 0, as does a negative lastFrame.
int32_t VelmarModel::storedFrameAt(float time) const
{
    if (!frameMap)
        return 0;
    int32_t frame = 0;
    if (time > 0.0f)
        frame = time >= float(lastFrame) ? lastFrame : static_cast<int32_t>(time);
    if (frame < 0)
        frame = 0;
    return frameMap[frame];
}

void VelmarModel::getFrameBounds(int32_t storedFrame, float scale, Vec3& minimum, Vec3& maximum) const
{
    minimum = Vec3{};
    maximum = Vec3{};
    if (!hasBounds() || storedFrame < 0 || !collection || storedFrame >= collection->storedFrameCount)
        return;
    // Several stored frames may share one record. If frame 7 maps to record 2, its box starts at
    // float 6 of the minima and maxima and its sphere at float 8. A record beyond boundsCount
    // gives zeros.
    int32_t record = boundsFrameMap[storedFrame];
    if (record >= boundsCount)
        return;
    const float* lo = boxMinima + size_t(record) * 3;
    const float* hi = boxMaxima + size_t(record) * 3;
    minimum = Vec3{lo[0] * scale, lo[1] * scale, lo[2] * scale};
    maximum = Vec3{hi[0] * scale, hi[1] * scale, hi[2] * scale};
}

void VelmarModel::getBoundsAtTime(float time, float scale, Vec3& minimum, Vec3& maximum) const
{
    getFrameBounds(storedFrameAt(time), scale, minimum, maximum);
}

Vec4 VelmarModel::getSphere(int32_t storedFrame, float scale) const
{
    if (!hasBounds() || storedFrame < 0 || !collection || storedFrame >= collection->storedFrameCount)
        return Vec4{};
    int32_t record = boundsFrameMap[storedFrame];
    if (record >= boundsCount)
        return Vec4{};
    const float* s = spheres + size_t(record) * 4;
    return Vec4{s[0] * scale, s[1] * scale, s[2] * scale, s[3] * scale};
}

Vec4 VelmarModel::getSphereAtTime(float time, float scale) const
{
    return getSphere(storedFrameAt(time), scale);
}

// storedBounds is left alone on purpose, as it must stay what was read. When the stored units are
// computed anew, the collection's scaleFactor is divided out, so it has to include the factor
// applied here.
void VelmarModel::scaleBounds(float factor)
{
    if (!hasBounds())
        return;
    for (size_t i = 0; i < size_t(boundsCount) * 4; ++i)
        spheres[i] *= factor;
    for (size_t i = 0; i < size_t(boundsCount) * 3; ++i) {
        boxMinima[i] *= factor;
        boxMaxima[i] *= factor;
    }
}

// Call once per set of records: a second call would save the converted values as the stored ones
// and convert them again. With quantOffset 10 and inverseQuantScale 0.5, a centre coordinate of 30
// becomes 10 and a radius of 8 becomes 4, since a radius takes no offset.
void VelmarModel::boundsFromStoredUnits()
{
    if (!hasBounds() || !collection)
        return;
    const size_t count = size_t(boundsCount);
    storedBounds.assign(spheres, spheres + count * 4);
    storedBounds.insert(storedBounds.end(), boxMinima, boxMinima + count * 3);
    storedBounds.insert(storedBounds.end(), boxMaxima, boxMaxima + count * 3);
    const float offset = collection->quantOffset;
    const float inverse = collection->inverseQuantScale;
    for (size_t r = 0; r < size_t(boundsCount); ++r) {
        float* sphere = spheres + r * 4;
        for (int i = 0; i < 3; ++i)
            sphere[i] = (sphere[i] - offset) * inverse;
        sphere[3] *= std::fabs(inverse);
        float* lo = boxMinima + r * 3;
        float* hi = boxMaxima + r * 3;
        for (int i = 0; i < 3; ++i) {
            // A negative quantisation scale turns the box over.
            const float a = (lo[i] - offset) * inverse;
            const float b = (hi[i] - offset) * inverse;
            // With offset 10 and inverse -0.5, the bounds 12 and 20 become -1 and -5, so they are
            // stored as -5 and -1.
            lo[i] = std::fmin(a, b);
            hi[i] = std::fmax(a, b);
        }
    }
}

std::vector<float> VelmarModel::boundsInStoredUnits() const
{
    std::vector<float> out;
    if (!hasBounds() || !collection)
        return out;
    const size_t count = size_t(boundsCount);
    // Ten floats per record: four for the sphere and three for each box corner. A different size
    // means the bounds were replaced or their count changed, and the values are computed instead.
    if (storedBounds.size() == count * 10)
        return storedBounds;
    out.resize(count * 10);
    const float offset = collection->quantOffset;
    // Positions never follow setScale, so its factor comes off the bounds.
    const float factor = collection->scaleFactor != 0.0f ? collection->scaleFactor : 1.0f;
    // With quantOffset 10, quantScale 2 and scaleFactor 3, a centre coordinate of 30 goes back to
    // 10 + 30 * 2 / 3 = 30.
    const float toStored = collection->quantScale / factor;
    for (size_t r = 0; r < count; ++r) {
        for (int i = 0; i < 3; ++i)
            out[r * 4 + size_t(i)] = offset + spheres[r * 4 + size_t(i)] * toStored;
        out[r * 4 + 3] = spheres[r * 4 + 3] * std::fabs(toStored);
        for (int i = 0; i < 3; ++i) {
            const float a = offset + boxMinima[r * 3 + size_t(i)] * toStored;
            const float b = offset + boxMaxima[r * 3 + size_t(i)] * toStored;
            out[count * 4 + r * 3 + size_t(i)] = std::fmin(a, b);
            out[count * 7 + r * 3 + size_t(i)] = std::fmax(a, b);
        }
    }
    return out;
}

// The map starts zeroed, so every stored frame uses record 0 until it is filled. The collection's
// storedFrameCount must be final by now, because lookups are checked against that count and not
// against the map's size.
void VelmarModel::allocateBoundsFrameMap()
{
    freeIfOwned(boundsFrameMap, ownsBoundsFrameMap);
    size_t stored = collection ? size_t(collection->storedFrameCount) : 0;
    boundsFrameMap = new uint16_t[stored + 1]();
    ownsBoundsFrameMap = true;
}

// The map is borrowed and must outlive its use here. Do not pass the map the model already owns,
// as that is freed first.
void VelmarModel::setBoundsFrameMap(uint16_t* map)
{
    freeIfOwned(boundsFrameMap, ownsBoundsFrameMap);
    boundsFrameMap = map;
}

// Call setBoundsCount first: the arrays are sized by it, and lookups trust the count.
void VelmarModel::allocateBounds()
{
    storedBounds.clear();
    size_t count = boundsCount > 0 ? size_t(boundsCount) : 0;
    freeIfOwned(spheres, ownsSpheres);
    freeIfOwned(boxMinima, ownsBoxMinima);
    freeIfOwned(boxMaxima, ownsBoxMaxima);
    spheres = new float[count * 4 + 1]();
    boxMinima = new float[count * 3 + 1]();
    boxMaxima = new float[count * 3 + 1]();
    ownsSpheres = ownsBoxMinima = ownsBoxMaxima = true;
}

// The records are borrowed, four floats for each of boundsCount records. Dropping storedBounds
// makes boundsInStoredUnits compute from the new values.
void VelmarModel::setSpheres(float* records)
{
    storedBounds.clear();
    freeIfOwned(spheres, ownsSpheres);
    spheres = records;
}

void VelmarModel::setBoxMinima(float* records)
{
    storedBounds.clear();
    freeIfOwned(boxMinima, ownsBoxMinima);
    boxMinima = records;
}

void VelmarModel::setBoxMaxima(float* records)
{
    storedBounds.clear();
    freeIfOwned(boxMaxima, ownsBoxMaxima);
    boxMaxima = records;
}

// The map is borrowed and needs last + 1 entries, since storedFrameAt can read up to index last.
void VelmarModel::setFrameTable(int32_t last, uint16_t* map)
{
    lastFrame = last;
    frameMap = map;
}

void VelmarModel::setSparseBoxFlag(int32_t storedFrame, bool flag)
{
    // The table is sized on first use and does not grow when storedFrameCount changes later;
    // frames outside it are ignored.
    if (sparseBoxFlags.empty() && collection)
        sparseBoxFlags.assign(size_t(collection->storedFrameCount), false);
    if (storedFrame >= 0 && size_t(storedFrame) < sparseBoxFlags.size())
        sparseBoxFlags[size_t(storedFrame)] = flag;
}

void VelmarModel::setLightmap(int32_t channel, const std::string& textureName)
{
    lightmapChannel = channel;
    lightmapTextureName = textureName;
    // A light map the cache has deleted counts as no previous one, so it is not released a second
    // time.
    TextureData* previous = lightmapLink.getTarget() ? lightmapTexture : nullptr;
    // The new texture is acquired before the old one is released, so setting the same name again
    // never gives up the last use in between.
    TextureData* acquired = acquireTexture(textureName);
    lightmapTexture = acquired ? acquired : emptyTexture();
    lightmapLink.setTarget(acquired);
    if (previous && previous != emptyTexture())
        releaseTexture(previous);
}
