/*
 * Casts rays against a mesh's stored frames, adds up its byte sizes and fills its render states
 * from its material. Ray casts convert the ray into the stored, possibly quantised space, search
 * the triangles there, and convert the hit point back. They read either the triangle cache or,
 * without one, the position stream and indices directly. The cache is built from the vertex data,
 * so it has to exist before the streams are freed. Render states are refilled from scratch on each
 * setup, once per texture set.
 */
#include "velmar/io/models/Vqb2Model.h"

#include <cmath>
#include <cstring>

#include "velmar/engine/math/Intersection.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/ModelGraphics.h"
#include "velmar/io/models/ModelIndices.h"
#include "velmar/io/models/RayTriangles.h"
#include "velmar/io/models/VelmarModelCollection.h"
#include "velmar/io/models/VelmarModelMaterial.h"
#include "velmar/io/models/VelmarModelMaterialMap.h"

namespace {

constexpr uint32_t kGLShort = 5122;
constexpr uint32_t kGLUnsignedShort = 5123;
constexpr uint32_t kGLFloat = 5126;
// A cached hit counts only when nearer than this, so it also bounds the reach of a ray in stored
// units.
constexpr float kNoHitYet = 1e14f;

// Position i of a stream frame as floats.
void readPosition(const VertexAttributeArray& positions, const uint8_t* frame, uint32_t vertex, float out[3])
{
    // This counts components, not bytes, and is scaled by the component size below. Vertex 5 of a
    // 3-component stream starts at component 15, which is byte 60 for floats and byte 30 for
    // shorts. With more than three components, the rest are skipped.
    size_t at = size_t(vertex) * positions.components;
    if (positions.glType == kGLFloat) {
        std::memcpy(out, frame + at * 4, 12);
    } else {
        int16_t values[3];
        std::memcpy(values, frame + at * 2, 6);
        out[0] = values[0];
        out[1] = values[1];
        out[2] = values[2];
    }
}

TextureIds* idsOf(TextureData* texture)
{
    // The result points into the texture object and is not a copy, so it is valid only while that
    // texture lives.
    return &texture->glIds;
}

// A descriptor's glossiness as the state's gloss value (glossiness x 100),
// held inside the value's range whatever the file says.
int16_t glossValue(float glossiness)
{
    // The fraction is cut off, so 0.857 gives 85. The limits are tested before the cast because
    // converting a float outside the int16_t range is undefined; a glossiness of 400 gives 40000
    // and is held at 32767.
    const float hundredths = std::trunc(glossiness * 100.0f);
    if (hundredths >= 32767.0f)
        return 32767;
    if (hundredths <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(hundredths);
}

}  // namespace

Vqb2Model::Vqb2Model(VelmarModelCollection* owner, uint32_t index) : VelmarModel(owner, index) {}

Vqb2Model::~Vqb2Model()
{
    // The model owns the cache. Deleting null is harmless when none was built.
    delete[] triangleCache;
}

// Fills one block of 9 floats per triangle, frame after frame: with 100 triangles, triangle 5 of
// frame 2 starts at float (2 * 100 + 5) * 9 = 1845. Leaves the cache null when the index type or
// the position data cannot be used, which releaseVertexData takes as the sign to keep the
// vertices. A second call does nothing, so later changes to the vertices do not reach the cache.
void Vqb2Model::buildTriangleCache()
{
    if (triangleCache)
        return;
    const VertexAttributeArray& positions = streams[StreamPosition];
    uint32_t indexType = indexBuffer->indexType;
    if (indexType != 5121 && indexType != kGLUnsignedShort)
        return;
    if ((positions.glType != kGLFloat && positions.glType != kGLShort) || positions.components < 3 ||
        !positions.getData() || !indexBuffer->indices)
        return;
    size_t triangles = size_t(getTriangleCount());
    size_t frames = positions.dataFrameCount;
    size_t frameBytes = size_t(vertexCount) * positions.packedSize;
    // One float more than the triangles need, so a mesh without triangles still gets an allocated,
    // non-null cache and counts as built.
    triangleCache = new float[frames * triangles * 9 + 1];
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* frame = positions.getData() + f * frameBytes;
        for (size_t t = 0; t < triangles; ++t) {
            float* cached = triangleCache + (f * triangles + t) * 9;
            float corners[3][3];
            for (int c = 0; c < 3; ++c) {
                uint32_t vertex = readIndex(indexBuffer->indices, indexType, t * 3 + size_t(c));
                // An index beyond the vertices falls back to vertex 0, so a bad index in a mesh
                // with vertices gives a wrong triangle instead of a read outside the frame.
                if (vertex >= vertexCount)
                    vertex = 0;
                readPosition(positions, frame, vertex, corners[c]);
            }
            for (int k = 0; k < 3; ++k) {
                // Corner 0 is kept whole and the others as offsets from it, the form raycast hands
                // to rayHitsTriangle. Corners with x of 2, 5 and 4 are stored as 2, 3 and 2.
                cached[k] = corners[0][k];
                cached[3 + k] = corners[1][k] - corners[0][k];
                cached[6 + k] = corners[2][k] - corners[0][k];
            }
        }
    }
}

void Vqb2Model::releaseVertexData()
{
    // Has to run before the streams are freed, as it reads their positions.
    buildTriangleCache();
    if (!triangleCache)
        return;  // ray casts still need the vertices
    for (VertexAttributeArray& stream : streams) {
        stream.freeData();
        stream.deleteBuffer();
    }
}

// Returns -1 for a miss. With the cache, the returned distance is in stored units along the
// normalised direction, while hit is in the caller's space.
float Vqb2Model::raycast(Vec3& hit, int32_t& triangle, int32_t onlyTriangle, float time, const Vec3& start,
                         const Vec3& direction, float scale)
{
    // Both outputs are reset first, so the early returns below leave a zero hit and triangle -1.
    hit = Vec3{};
    triangle = -1;
    const VertexAttributeArray& positions = streams[StreamPosition];
    if (!triangleCache && !(indexBuffer->indices && positions.getData()))
        return -1.0f;
    if (!collection)
        return -1.0f;

    int32_t stored = collection->getFrameIndex(time);
    // The sphere is tested in the caller's space, before the ray is converted, to skip the
    // triangle search for rays that miss the whole mesh.
    if (hasBounds()) {
        Vec4 sphere = getSphere(stored, scale);
        if (!rayHitsSphere(start.x, start.y, start.z, direction.x, direction.y, direction.z, sphere.x, sphere.y,
                           sphere.z, sphere.w))
            return -1.0f;
    }

    float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negation so that a NaN length is refused along with a zero one, which could not
    // be normalised.
    if (!(length > 0.0f))
        return -1.0f;
    // Caller to stored space is quantOffset + x * toStored, with the same offset and factor on
    // each axis. With quantScale 100, scaleFactor 1, scale 2 and offset 0, the factor is 50 and x
    // = 6 becomes 300.
    float toStored = collection->quantScale / (collection->scaleFactor * scale);
    // A negative quantisation mirrors the stored space, so the ray turns too.
    const float sign = toStored < 0.0f ? -1.0f : 1.0f;
    // Since the factor is equal on all axes, only its sign can affect the direction. Its size is
    // left out so that dir keeps unit length.
    Vec3 dir{sign * direction.x / length, sign * direction.y / length, sign * direction.z / length};
    Vec3 from{collection->quantOffset + start.x * toStored, collection->quantOffset + start.y * toStored,
              collection->quantOffset + start.z * toStored};

    int32_t triangles = getTriangleCount();
    int32_t first = 0;
    int32_t end = triangles;
    // A value outside the mesh's triangles, such as -1, searches all of them; 7 narrows the range
    // to triangle 7 alone.
    if (onlyTriangle >= 0 && onlyTriangle < triangles) {
        first = onlyTriangle;
        end = onlyTriangle + 1;
    }

    // The key map turns a stored frame into the position stream's own frame. Frame 0 is used
    // without a map, for a stored frame out of range, or when the map names a frame the stream
    // does not have.
    int32_t frame = 0;
    if (positions.getKeyMap() && stored >= 0 && stored < collection->storedFrameCount)
        frame = positions.getKeyMap()[stored];
    if (frame >= positions.dataFrameCount)
        frame = 0;

    float best = -1.0f;
    Vec3 found{};
    if (triangleCache) {
        float nearest = kNoHitYet;
        for (int32_t t = first; t < end; ++t) {
            // Same layout as in buildTriangleCache. The triangle count must still be the one the
            // cache was built with, because it sets the distance between frames.
            const float* cached = triangleCache + (size_t(frame) * size_t(triangles) + size_t(t)) * 9;
            float distance = 0.0f;
            // The strict comparison keeps the lowest-numbered triangle when several are hit at the
            // same distance.
            if (rayHitsTriangle(cached, cached + 3, cached + 6, from, dir, distance) && distance < nearest) {
                nearest = distance;
                triangle = t;
            }
        }
        if (triangle >= 0) {
            best = nearest;
            found = Vec3{from.x + best * dir.x, from.y + best * dir.y, from.z + best * dir.z};
        }
    } else {
        // Without the cache only 16-bit indices over 3-component positions are read.
        if (indexBuffer->indexType != kGLUnsignedShort || positions.components != 3)
            return -1.0f;
        const auto* indices = static_cast<const uint16_t*>(indexBuffer->indices);
        // Frames lie one after another without gaps: with 100 vertices of 12 bytes, frame 2 starts
        // at byte 2400.
        const uint8_t* data = positions.getData() + size_t(frame) * size_t(vertexCount) * positions.packedSize;
        if (positions.glType == kGLFloat)
            best = intersectRayTriangles(first * 3, end * 3, indices, reinterpret_cast<const float*>(data), found,
                                         triangle, from, dir);
        else if (positions.glType == kGLShort)
            best = intersectRayTrianglesShort(first * 3, end * 3, indices, reinterpret_cast<const int16_t*>(data),
                                              found, triangle, from, dir);
        else
            return -1.0f;
    }
    // A negative distance from either path is taken as a miss, and the triangle is cleared so that
    // the outputs agree.
    if (best < 0.0f) {
        triangle = -1;
        return -1.0f;
    }
    // Undoes the conversion of the ray's start. In the example above, with inverseQuantScale 0.01,
    // the factor is 0.02 and 300 returns to 6.
    float back = collection->inverseQuantScale * collection->scaleFactor * scale;
    hit = Vec3{(found.x - collection->quantOffset) * back, (found.y - collection->quantOffset) * back,
               (found.z - collection->quantOffset) * back};
    return best;
}

// Each stream is counted once, at its packed size if it has a CPU copy and otherwise at the stride
// of its GPU buffer, plus two bytes per stored frame. 1000 vertices of 12 packed bytes, 10 data
// frames and 30 stored frames give 120060 bytes.
int64_t Vqb2Model::getGeometryByteSize() const
{
    int64_t stored = collection ? collection->storedFrameCount : 0;
    int64_t total = int64_t(indexBuffer->bytesPerIndex) * indexBuffer->indexCount;
    for (const VertexAttributeArray& stream : streams) {
        int64_t frames = stream.dataFrameCount;
        if (stream.getData())
            total += int64_t(stream.packedSize) * vertexCount * frames + 2 * stored;
        else if (stream.glBuffer)
            total += int64_t(stream.stride) * vertexCount * frames + 2 * stored;
    }
    return total;
}

int64_t Vqb2Model::getMemoryByteSize() const
{
    int64_t stored = collection ? collection->storedFrameCount : 0;
    int64_t total = int64_t(sizeof(Vqb2Model)) + 40 * int64_t(streams[StreamPosition].dataFrameCount);
    for (const VertexAttributeArray& stream : streams) {
        // Streams without a GPU buffer add nothing here. For the others, the padding between
        // stride and packed size is counted, and the packed data too if a CPU copy is held: 1000
        // vertices with stride 16 and packed size 12 add 4000 bytes per frame, or 16000 with the
        // copy.
        if (!stream.glBuffer)
            continue;
        int64_t frames = stream.dataFrameCount;
        total += int64_t(stream.stride - stream.packedSize) * vertexCount * frames;
        if (stream.getData())
            total += int64_t(stream.packedSize) * vertexCount * frames;
    }
    if (shadowPositions)
        total += int64_t(uniquePositionCount) * 6 * shadowPositions->dataFrameCount + 2 * stored;
    if (shadowTriangles)
        total += 2 * int64_t(getTriangleCount());
    // Three bytes per shadow triangle and frame, counted as a single frame when there are no
    // shadow positions.
    if (faceNormals)
        total += 3 * int64_t(shadowTriangleCount) * (shadowPositions ? shadowPositions->dataFrameCount : 1);
    if (triangleAdjacency)
        total += 12 * int64_t(shadowTriangleCount);
    return total;
}

void Vqb2Model::setupRenderStates()
{
    uint32_t sets = collection ? collection->getTextureSetCount() : 1;
    // The lists only grow, and states already there are reset and refilled below, so pointers to
    // them stay valid across calls.
    for (std::vector<RenderState*>& states : renderStates)
        while (states.size() < sets)
            states.push_back(new RenderState());

    // Without a material, the empty map stands in for each kind, so the code below can query maps
    // without null checks.
    const VelmarModelMaterial* mat = material;
    VelmarModelMaterialMap* diffuse = mat ? mat->getMap(MapDiffuseColor) : emptyMaterialMap();
    VelmarModelMaterialMap* normal = mat ? mat->getMap(MapNormal) : emptyMaterialMap();
    VelmarModelMaterialMap* specular = mat ? mat->getMap(MapSpecularLevel) : emptyMaterialMap();
    VelmarModelMaterialMap* reflection = mat ? mat->getMap(MapReflection) : emptyMaterialMap();
    VelmarModelMaterialMap* glossMap = mat ? mat->getMap(MapGlossiness) : emptyMaterialMap();
    bool gpuOnly = uploaded && !keepCpuCopy;

    for (std::vector<RenderState*>& states : renderStates) {
        for (uint32_t set = 0; set < states.size(); ++set) {
            RenderState& state = *states[set];
            int s = static_cast<int>(set);
            // Needed because many settings below are only ever switched on; without it they would
            // linger from an earlier setup.
            state.reset();

            state.setLightingEnabled(!mat || mat->emission < 1.0f);
            state.setVertexColorsEnabled(streams[StreamColor].components > 0);

            if (diffuse->inUse()) {
                state.setTexture(0, idsOf(diffuse->getTexture(s)));
                state.setTextureEnabled(true);
                state.setUseAlphaTexture(mat && mat->usesAlphaTexture(s));
                size_t mixes = diffuse->mixes.size();
                if (mixes > 0) {
                    if (mixes > 4)
                        mixes = 4;  // slots 7 to 10
                    state.setTexture(11, idsOf(diffuse->getMixMask(s)));
                    state.setDiffuseMixes(static_cast<uint8_t>(mixes), diffuse->tiled);
                    // One more tiling than mixes is copied: 4 mixes take up to five entries, fewer
                    // when the list is shorter.
                    for (size_t i = 0; i <= mixes && i < diffuse->tilings.size(); ++i)
                        state.tiling[i] = Vec2{diffuse->tilings[i].x, diffuse->tilings[i].y};
                    for (size_t i = 0; i < mixes; ++i)
                        state.setTexture(7 + static_cast<int>(i), idsOf(diffuse->getMix(static_cast<int>(i), s)));
                }
            }

            state.setTexture(2, idsOf(normal->getTexture(s)));
            state.setNormalMapEnabled(normal->inUse());
            if (modelNormalMapMixesSupported() && normal->inUse() && !normal->mixes.empty()) {
                size_t mixes = normal->mixes.size() > 4 ? 4 : normal->mixes.size();
                // The mask uses slot 11, as the diffuse mixes' mask does, while the mixes
                // themselves have slots 15 to 18.
                state.setTexture(11, idsOf(normal->getMixMask(s)));
                state.setNormalMapMixes(static_cast<uint8_t>(mixes));
                for (size_t i = 0; i < mixes; ++i)
                    state.setTexture(15 + static_cast<int>(i), idsOf(normal->getMix(static_cast<int>(i), s)));
            }

            // Only specular or reflective states carry the material's gloss.
            auto applyGloss = [&]() {
                // A glossiness within 0.01 of 1 keeps the value left by reset; 0.5 sets 50.
                if (mat && std::fabs(mat->glossiness - 1.0f) >= 0.01f)
                    state.effectPercentage = glossValue(mat->glossiness);
            };
            if (specular->inUse()) {
                state.setSpecularityEnabled(true);
                state.setSpecularMapEnabled(true);
                state.setTexture(3, idsOf(specular->getTexture(s)));
                applyGloss();
            } else if (mat && (reflection->inUse() || normal->inUse()) && mat->specularIntensity > 0.01f) {
                state.setSpecularityEnabled(true);
                if (std::fabs(mat->specularIntensity - 1.0f) >= 0.01f)
                    state.setSpecularIntensity(mat->specularIntensity);
                applyGloss();
            }

            state.setTexture(1, idsOf(lightmapTexture));
            // The light map belongs to the mesh, not the material, and a negative channel turns it
            // off.
            state.setLightMapEnabled(lightmapChannel >= 0);

            state.setTexture(6, idsOf(reflection->getTexture(s)));
            state.setReflectionMapEnabled(reflection->inUse());
            // The gloss may already have been applied above; repeating it stores the same value.
            if (reflection->inUse())
                applyGloss();

            if (glossMap->inUse()) {
                // The gloss lives in the normal map's alpha.
                state.setTexture(14, idsOf(normal->getTexture(s)));
                state.setGlossMapEnabled(true);
            }

            state.setAllowAlphaBlending(geometry && geometry->blending);
            state.setForceBlending(collection && collection->cullBackFaces);

            // Changes only the bit of value 4, set when the mesh was uploaded without keeping a
            // CPU copy.
            state.flags = static_cast<uint8_t>(gpuOnly ? (state.flags | 4) : (state.flags & ~4));
        }
    }
}
