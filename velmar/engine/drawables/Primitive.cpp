/*
 * Holds an indexed triangle mesh on the processor, its vertices in parallel attribute arrays, and
 * feeds it to the renderer with material, texture and shadow state. Editing calls change the
 * arrays and set stale flags; bounds, drawn texture coordinates, the highest index, triangle
 * neighbours and face normals are recomputed when next needed. In a frame, prepareRenderData
 * settles colour, queue and lights, then submitRenderData maps the texture coordinates, checks the
 * indices, points the index buffer at the triangle list and queues the draw, followed by its
 * shadows in a 3D layer. The shadow draws share the geometry and index buffer of the main
 * RenderData, so they must go before it does.
 */
#include "velmar/engine/drawables/Primitive.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "velmar/engine/core/Event.h"
#include "velmar/engine/drawables/DrawingHelpers.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/math/Intersection.h"
#include "velmar/engine/math/VertexStreams.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/RayTriangles.h"

namespace {

constexpr uint8_t kNoSlot = VertexAttributeArray::kNoSlot;

// The shift rounds down, so 0.5 becomes 127, then 126, then 63. The clamp keeps normals that are
// longer than one unit inside the range of a signed byte.
int8_t vertexNormalByte(float n)
{
    // Arithmetic shift: 1 -> 127, 0 -> -1, -1 -> -128.
    const float clamped = std::clamp(n, -1.0f, 1.0f);
    return static_cast<int8_t>((static_cast<int>(clamped * 255.0f) - 1) >> 1);
}

// Has no clamp, so n must already be a component of a unit vector, as buildFaceNormals provides.
// The cast drops the fraction towards zero: 1 gives 127, -1 gives -128, and 0 gives 0 where
// vertexNormalByte gives -1.
int8_t faceNormalByte(float n)
{
    return static_cast<int8_t>(static_cast<int>((n * 255.0f - 1.0f) * 0.5f));
}

float* floatData(VertexAttributeArray* array)
{
    return reinterpret_cast<float*>(array->getData());
}

// This and the two helpers below fall back to neutral values while no graphics object exists, so a
// primitive can be built before it. A multiplier of 1 and an addend of 0 leave the exponent as it
// is.
float defaultSpecularIntensity()
{
    return graphics != nullptr ? graphics->globalSpecularIntensity : 1.0f;
}

float defaultGlossMultiplier()
{
    return graphics != nullptr ? graphics->glossMultiplier : 1.0f;
}

float defaultGlossAddend()
{
    return graphics != nullptr ? graphics->glossAddend : 0.0f;
}

}  // namespace

// The five arrays belong to this object, but only positions, normals and texCoords join the
// geometry at first. sourceTexCoords stays outside it because it keeps the unmapped coordinates,
// which are never drawn directly; the colour array joins when createColorArray makes it.
Primitive::Primitive()
    : positions(new VertexAttributeArray(0, GL_FLOAT, 3, 0, false)),
      normals(new VertexAttributeArray(1, GL_BYTE, 3, 0, true)),
      texCoords(new VertexAttributeArray(5, GL_FLOAT, 2, 0, false)),
      sourceTexCoords(new VertexAttributeArray(kNoSlot, GL_FLOAT, 2, 0, false)),
      reflectionTexture(emptyTexture()),
      specularTexture(emptyTexture())
{
    className = "Primitive";
    depthTested3D = true;
    RenderData* data = addRenderData(new RenderData());
    data->resizeBufferRing(1);
    data->renderState.setLightingEnabled(true);
    data->createIndexBuffer()->setTriangles(false, nullptr, 0, 0, 0, GL_UNSIGNED_SHORT);
    Geometry* geometry = data->createGeometry();
    geometry->addAttributeArray(positions);
    geometry->addAttributeArray(normals);
    geometry->addAttributeArray(texCoords);
    Primitive::setSpecularIntensity(defaultSpecularIntensity());
    Primitive::setGlossParameters(specularExponent, defaultGlossAddend(), defaultGlossMultiplier());
}

// The shadow RenderData objects go first, while the geometry and index buffer they borrow from the
// main one still exist.
Primitive::~Primitive()
{
    delete shadowVolume;
    shadowVolume = nullptr;
    for (RenderData*& data : shadowRenderData) {
        delete data;
        data = nullptr;
    }
    Primitive::clearGeometry();
    // The geometry goes with the main RenderData; unlink the arrays first.
    if (Geometry* geometry = mainRenderData ? mainRenderData->getGeometry() : nullptr) {
        // sourceTexCoords is left out because it never joined the geometry. The containment test
        // also covers an array that has already been taken out.
        for (VertexAttributeArray* array : {positions, normals, texCoords, colors})
            if (array != nullptr && geometry->containsAttributeArray(array))
                geometry->removeAttributeArray(array);
    }
    delete positions;
    delete normals;
    delete colors;
    delete texCoords;
    delete sourceTexCoords;
    positions = normals = colors = texCoords = sourceTexCoords = nullptr;
    // The map cleanup removes the listeners that point at this object, so no texture event can
    // reach it after it is gone.
    Primitive::clearReflectionMap();
    Primitive::clearSpecularMap();
}

int32_t Primitive::getVertexCount() const
{
    return static_cast<int32_t>(positions->vertexCount);
}

// ---- reflection and specular maps ---------------------------------------------------

void Primitive::clearReflectionMap()
{
    // emptyTexture() stands for "no map". It was not acquired through acquireTexture, so it must
    // not be released or have listeners removed.
    if (reflectionTexture != nullptr && reflectionTexture != emptyTexture()) {
        FunctorWrapper listener(this, &Primitive::onReflectionTextureEvent);
        reflectionTexture->removeEventListener(TextureData::kLoadedEvent, listener);
        reflectionTexture->removeEventListener(TextureData::kUnloadedEvent, listener);
        releaseTexture(reflectionTexture);
    }
    reflectionTexture = emptyTexture();
    reflectionMapName.clear();
    if (mainRenderData != nullptr) {
        mainRenderData->renderState.setTexture(kReflectionSlot, nullptr);
        mainRenderData->renderState.setReflectionMapEnabled(false);
    }
}

// The name is stored only after the texture has been acquired, so a failed call leaves it empty
// and the same name can be tried again. The old map is dropped even when the new one cannot be
// acquired.
void Primitive::setReflectionMap(const std::string& textureName)
{
    if (textureName == reflectionMapName)
        return;
    clearReflectionMap();
    if (textureName.empty())
        return;
    TextureData* acquired = acquireTexture(textureName);
    if (acquired == nullptr)
        return;
    // The member is set before the listeners are added because the event handler reads it.
    reflectionTexture = acquired;
    reflectionMapName = textureName;
    FunctorWrapper listener(this, &Primitive::onReflectionTextureEvent);
    acquired->addEventListener(TextureData::kLoadedEvent, listener);
    acquired->addEventListener(TextureData::kUnloadedEvent, listener);
    mainRenderData->renderState.setTexture(kReflectionSlot, &acquired->glIds);
    mainRenderData->renderState.setReflectionMapEnabled(true);
}

// Unloading only unbinds the map. The texture, its name and the listeners are kept, so a later
// load event turns the reflection back on without another setReflectionMap call.
void Primitive::onReflectionTextureEvent(Event* event)
{
    RenderState& state = mainRenderData->renderState;
    if (event->type == TextureData::kLoadedEvent) {
        state.setTexture(kReflectionSlot, &reflectionTexture->glIds);
        state.setReflectionMapEnabled(true);
    } else if (event->type == TextureData::kUnloadedEvent) {
        state.setTexture(kReflectionSlot, nullptr);
        state.setReflectionMapEnabled(false);
    }
}

// Uses the global intensity, not the one given to setSpecularIntensityValue, unless
// setSpecularIntensity swaps in the stored one for a 3D layer with deferred lighting.
void Primitive::enableSpecular()
{
    mainRenderData->renderState.setSpecularityEnabled(true);
    setGlossParameters(specularExponent, defaultGlossAddend(), defaultGlossMultiplier());
    setSpecularIntensity(defaultSpecularIntensity());
}

// Clears only the render state. specularExponent and storedSpecularIntensity survive, so
// enableSpecular can work out the gloss again from the same exponent.
void Primitive::disableSpecular()
{
    RenderState& state = mainRenderData->renderState;
    state.setSpecularityEnabled(false);
    state.setSpecularIntensity(0.0f);
    state.effectPercentage = 0;
}

void Primitive::setSpecularExponent(float exponent)
{
    // The comparison is with the last accepted value, so small steps are not lost for good: from
    // 0.5, a call with 0.505 is ignored but one with 0.52 is taken.
    if (std::fabs(exponent - specularExponent) < 0.01f)
        return;
    specularExponent = exponent;
    setGlossParameters(specularExponent, defaultGlossAddend(), defaultGlossMultiplier());
}

void Primitive::setSpecularIntensityValue(float intensity)
{
    if (std::fabs(intensity - storedSpecularIntensity) < 0.01f)
        return;
    // The value is remembered even when it cannot be shown yet. While a specular map is active the
    // plain intensity stays 0, and onSpecularTextureEvent brings the stored value back if the map
    // unloads.
    storedSpecularIntensity = intensity;
    RenderState& state = mainRenderData->renderState;
    const bool plain = state.hasFeature(RenderState::kFeatureSpecularity) &&
                       !state.hasFeature(RenderState::kFeatureSpecularMap);
    state.setSpecularIntensity(plain ? intensity : 0.0f);
}

// Also turns specular lighting off altogether, even if no map was set. The destructor calls it
// too, hence the check for a missing main RenderData.
void Primitive::clearSpecularMap()
{
    if (specularTexture != nullptr && specularTexture != emptyTexture()) {
        FunctorWrapper listener(this, &Primitive::onSpecularTextureEvent);
        specularTexture->removeEventListener(TextureData::kLoadedEvent, listener);
        specularTexture->removeEventListener(TextureData::kUnloadedEvent, listener);
        releaseTexture(specularTexture);
    }
    specularTexture = emptyTexture();
    specularMapName.clear();
    if (mainRenderData == nullptr)
        return;
    disableSpecular();
    mainRenderData->renderState.setTexture(kSpecularMapSlot, nullptr);
    mainRenderData->renderState.setSpecularMapEnabled(false);
}

void Primitive::setSpecularMap(const std::string& textureName)
{
    if (textureName == specularMapName)
        return;
    clearSpecularMap();
    if (textureName.empty())
        return;
    specularMapName = textureName;
    TextureData* acquired = acquireTexture(textureName);
    // Without clearing the name, the equality test at the top would swallow a second attempt with
    // the same texture.
    if (acquired == nullptr) {
        specularMapName.clear();
        return;
    }
    specularTexture = acquired;
    FunctorWrapper listener(this, &Primitive::onSpecularTextureEvent);
    acquired->addEventListener(TextureData::kLoadedEvent, listener);
    acquired->addEventListener(TextureData::kUnloadedEvent, listener);
    // Has to come before the intensity is set to 0 below, since enableSpecular writes the default
    // intensity.
    enableSpecular();
    RenderState& state = mainRenderData->renderState;
    state.setTexture(kSpecularMapSlot, &acquired->glIds);
    state.setSpecularMapEnabled(true);
    state.setSpecularIntensity(0.0f);
}

void Primitive::onSpecularTextureEvent(Event* event)
{
    RenderState& state = mainRenderData->renderState;
    if (event->type == TextureData::kLoadedEvent) {
        state.setTexture(kSpecularMapSlot, &specularTexture->glIds);
        state.setSpecularMapEnabled(true);
        state.setSpecularIntensity(0.0f);
    } else if (event->type == TextureData::kUnloadedEvent) {
        // With the map gone, a surface that still has specularity falls back to its stored
        // constant intensity.
        state.setTexture(kSpecularMapSlot, nullptr);
        state.setSpecularMapEnabled(false);
        if (state.hasFeature(RenderState::kFeatureSpecularity))
            state.setSpecularIntensity(storedSpecularIntensity);
    }
}

// In a 3D layer with deferred lighting the argument is ignored and the stored intensity is used
// instead, so the same call can give different results in different layers.
void Primitive::setSpecularIntensity(float intensity)
{
    if ((flags & kIn3DLayer) && deferredLightingSwitch != 0)
        intensity = storedSpecularIntensity;
    mainRenderData->renderState.setSpecularIntensity(intensity);
}

// The first argument is ignored; the member specularExponent is used, so it must be updated before
// the call, as setSpecularExponent does. A multiplier or exponent near zero switches gloss off.
void Primitive::setGlossParameters(float, float addend, float multiplier)
{
    RenderState& state = mainRenderData->renderState;
    if (std::fabs(multiplier) < 0.01f || std::fabs(specularExponent) < 0.01f) {
        state.setGlossMapEnabled(false);
        state.setGlossAdd(false);
        state.setGlossMultiply(false);
        state.effectPercentage = 0;
        return;
    }
    state.setGlossMapEnabled(false);
    state.setGlossMultiply(std::fabs(multiplier - 1.0f) >= 0.01f);
    state.setGlossAdd(std::fabs(addend) >= 0.01f);
    // With exponent 0.5, multiplier 2 and addend 0.1 this gives 110. The result must fit a byte,
    // so an exponent of 3 with neutral gloss settings gives 300 and is stored as 255.
    const float percent = (specularExponent * multiplier + addend) * 100.0f;
    state.effectPercentage = static_cast<uint8_t>(std::clamp(percent, 0.0f, 255.0f));
}

void Primitive::applyMaterialQuality() {}

// setSpecularIntensity chooses its value by the 3D layer flag, so the choice is made again after a
// layer mode change.
void Primitive::onLayerModeChanged()
{
    DisplayObject::onLayerModeChanged();
    setSpecularIntensity(defaultSpecularIntensity());
}

// ---- editing ----------------------------------------------------------------------------

void Primitive::beforeSubmit() {}

int32_t Primitive::getTriangleCapacity() const
{
    return triangleCapacity;
}

// Both addVertex and the triangle calls end here, so vertices and triangles may be added in either
// order; the node becomes drawable once it has at least one of each. The flag is only set here,
// not cleared.
void Primitive::deriveDrawable()
{
    if (flags & kDrawable)
        return;
    if (triangleCount > 0 && positions->vertexCount > 0)
        flags |= kDrawable;
}

void Primitive::markTopologyChanged()
{
    // Neighbours and face normals are per triangle: stale ones would be read
    // past their end by the shadow passes.
    neighboursStale = true;
    faceNormalsStale = true;
}

// Grows to exactly the number needed. Adding many triangles one by one therefore copies the list
// each time, which a reserveGeometry call beforehand avoids.
void Primitive::ensureTriangleCapacity(int32_t needed)
{
    if (needed > triangleCapacity)
        reserveTriangles(needed, false);
}

// Reallocates to exactly this capacity, which may also shrink the list: with 10 triangles and a
// capacity of 4, the first 4 survive. With discard set, none do.
void Primitive::reserveTriangles(int32_t capacity, bool discard)
{
    if (capacity < 0)
        capacity = 0;
    auto* grown = capacity > 0 ? new uint16_t[static_cast<size_t>(capacity) * 3] : nullptr;
    int32_t kept = discard ? 0 : std::min(triangleCount, capacity);
    if (kept > 0)
        std::memcpy(grown, triangles, static_cast<size_t>(kept) * 3 * sizeof(uint16_t));
    delete[] triangles;
    triangles = grown;
    triangleCapacity = capacity;
    // A pure change of capacity keeps the same triangles, so the highest index and the shadow data
    // stay valid. They go stale only when triangles were dropped.
    if (kept != triangleCount) {
        triangleCount = kept;
        highestIndexStale = true;
        markTopologyChanged();
    }
}

// Swaps the last two corners, so (0, 1, 2) is stored as 0, 2, 1. addQuad keeps the order it is
// given, so the two calls need opposite winding from the caller for the same facing.
void Primitive::addTriangle(uint16_t a, uint16_t b, uint16_t c)
{
    ensureTriangleCapacity(triangleCount + 1);
    uint16_t* t = triangles + static_cast<size_t>(triangleCount) * 3;
    t[0] = a;
    t[1] = c;
    t[2] = b;
    ++triangleCount;
    // Adding can only raise the maximum, so no rescan is needed. If the value was already stale,
    // the flag stays set and indicesInRange recomputes it from the whole list.
    highestIndex = std::max<int32_t>({highestIndex, a, b, c});
    markTopologyChanged();
    deriveDrawable();
}

void Primitive::removeTriangle(int32_t n)
{
    if (n < 0 || n >= triangleCount)
        return;
    uint16_t* t = triangles + static_cast<size_t>(n) * 3;
    // Closes the gap by moving the later triangles down: with 5 triangles and n = 1, triangles 2
    // to 4 move, which is 9 indices.
    std::memmove(t, t + 3, static_cast<size_t>(triangleCount - n - 1) * 3 * sizeof(uint16_t));
    --triangleCount;
    // The removed triangle may have held the highest index, and the next highest is not known
    // without a scan.
    highestIndexStale = true;
    markTopologyChanged();
    deriveDrawable();
}

void Primitive::addQuad(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    ensureTriangleCapacity(triangleCount + 2);
    uint16_t* t = triangles + static_cast<size_t>(triangleCount) * 3;
    // The quad is split along the a-c diagonal, so the corners must be given in order around its
    // edge: (0, 1, 2, 3) becomes 0, 1, 2 and 0, 2, 3.
    const uint16_t quad[6] = {a, b, c, a, c, d};
    std::copy(quad, quad + 6, t);
    triangleCount += 2;
    highestIndex = std::max<int32_t>({highestIndex, a, b, c, d});
    markTopologyChanged();
    deriveDrawable();
}

// n counts triangles, not quads: it is the first of the two to remove. In a list made only of
// quads the third one starts at n = 4, and with 6 triangles that is also the largest n accepted.
void Primitive::removeQuad(int32_t n)
{
    if (triangleCount <= 1 || n < 0 || n >= triangleCount - 1)
        return;
    uint16_t* t = triangles + static_cast<size_t>(n) * 3;
    std::memmove(t, t + 6, static_cast<size_t>(triangleCount - n - 2) * 3 * sizeof(uint16_t));
    triangleCount -= 2;
    highestIndexStale = true;
    markTopologyChanged();
    deriveDrawable();
}

// Pushes one entry to each stream in use, with a default where the caller gives none, so that
// entry i of every stream belongs to vertex i.
void Primitive::addVertex(const Vec3& position, const Vec3* normal, const Vec2* uv, const Vec4* colour)
{
    boundsDirty = true;
    positions->push3f(position.x, position.y, position.z);
    if (hasNormals) {
        if (normal != nullptr)
            normals->push3b(vertexNormalByte(normal->x), vertexNormalByte(normal->y), vertexNormalByte(normal->z));
        else
            normals->push3b(0, 0, 127);
    }
    if (hasColors && colors != nullptr) {
        if (colour != nullptr) {
            // The colour mixes two scales: x, y and z are expected as 0 to 255 and only w as 0 to
            // 1. (255, 128, 0, 0.5) is stored as 255, 128, 0, 127.
            const float a = std::clamp(colour->w * 255.0f, 0.0f, 255.0f);
            colors->push4b(static_cast<int8_t>(static_cast<uint8_t>(colour->x)),
                           static_cast<int8_t>(static_cast<uint8_t>(colour->y)),
                           static_cast<int8_t>(static_cast<uint8_t>(colour->z)),
                           static_cast<int8_t>(static_cast<uint8_t>(a)));
        } else {
            // The array is read as unsigned bytes, so -1 means 255 and the vertex is opaque white.
            colors->push4b(-1, -1, -1, -1);
        }
    }
    // Only the source coordinates are written here. The drawn ones follow in
    // applyTextureRegionToUVs at the next submit.
    if (hasTexCoords) {
        if (uv != nullptr)
            sourceTexCoords->push2f(uv->x, uv->y);
        else
            sourceTexCoords->push2f(0.0f, 0.0f);
        uvsNeedMapping = true;
    }
    deriveDrawable();
}

// Erases the same range from every stream to keep them parallel, but does not renumber the
// triangles. Indices after the gap refer to shifted vertices until the caller adjusts them.
void Primitive::removeVertices(int32_t index, int32_t count)
{
    if (index < 0 || count <= 0)
        return;
    for (VertexAttributeArray* array : {positions, normals, colors, texCoords, sourceTexCoords})
        if (array != nullptr)
            array->erase(static_cast<uint32_t>(index), static_cast<uint32_t>(count));
    uvsNeedMapping = true;
    boundsDirty = true;
    markTopologyChanged();
    deriveDrawable();
}

// Frees the storage as well as the contents, unlike reserveGeometry with reset. A highest index of
// -1 means no triangles, and it passes the range check even with no vertices.
void Primitive::clearGeometry()
{
    delete[] triangles;
    triangles = nullptr;
    triangleCount = 0;
    triangleCapacity = 0;
    highestIndex = -1;
    highestIndexStale = false;
    // The index buffer was given a pointer to the list just freed, so it is emptied too.
    if (mainRenderData != nullptr && mainRenderData->getIndexBuffer() != nullptr)
        mainRenderData->getIndexBuffer()->setTriangles(false, nullptr, 0, 0, 0, GL_UNSIGNED_SHORT);
    for (VertexAttributeArray* array : {positions, normals, colors, texCoords, sourceTexCoords})
        if (array != nullptr)
            array->release();
    delete[] faceNormals;
    faceNormals = nullptr;
    delete[] triangleNeighbours;
    triangleNeighbours = nullptr;
    markTopologyChanged();
    boundsDirty = true;
}

// Without reset it only makes room and leaves the mesh alone. With reset the triangle list keeps
// its storage for refilling, and a vertex total of 0 skips the vertex reservation, which is how
// generateMesh simply empties the mesh.
void Primitive::reserveGeometry(int32_t triangleTotal, int32_t vertexTotal, bool reset)
{
    ensureTriangleCapacity(triangleTotal);
    for (VertexAttributeArray* array : {positions, normals, colors, texCoords, sourceTexCoords}) {
        if (array == nullptr)
            continue;
        if (vertexTotal > 0)
            array->reserve(static_cast<uint32_t>(vertexTotal));
        if (reset)
            array->clear();
    }
    if (reset) {
        triangleCount = 0;
        highestIndex = -1;
        highestIndexStale = false;
        markTopologyChanged();
        boundsDirty = true;
    }
}

// For code that writes into the arrays directly. sourceTexCoords is left out because it is not
// drawn; changes to it need invalidateUVs instead.
void Primitive::markVertexArraysChanged()
{
    for (VertexAttributeArray* array : {positions, normals, colors, texCoords})
        if (array != nullptr)
            ++array->changeCounter;
    if (Geometry* geometry = mainRenderData->getGeometry())
        ++geometry->changeCount;
}

void Primitive::createColorArray()
{
    if (colors != nullptr)
        return;
    colors = new VertexAttributeArray(4, GL_UNSIGNED_BYTE, 4, 0, true);
    colors->reserve(positions->vertexCount);
    // Vertices added before the colour array existed each get an opaque white entry, so the new
    // stream lines up with the positions. From here on hasColors makes addVertex extend it.
    for (uint32_t i = 0; i < positions->vertexCount; ++i)
        colors->push4b(-1, -1, -1, -1);
    hasColors = true;
    mainRenderData->getGeometry()->addAttributeArray(colors);
    mainRenderData->renderState.setVertexColorsEnabled(true);
}

void Primitive::invalidateUVs()
{
    uvsNeedMapping = true;
}

// Maps from the untouched source each time, so repeated region changes do not build on one
// another. With a scale of 0.25 and a start of 0.5, a source u of 1 becomes 0.75.
void Primitive::applyTextureRegionToUVs()
{
    const uint32_t count = sourceTexCoords->vertexCount;
    if (texCoords->capacity < count || texCoords->getData() == nullptr)
        texCoords->reserve(count);
    // The loop writes through a raw pointer and not through push2f, so the count and the change
    // counters have to be updated by hand.
    texCoords->vertexCount = count;
    const Vec2 scale = getUVScale();
    const Vec2 start = getUVStart();
    const float* source = floatData(sourceTexCoords);
    float* drawn = floatData(texCoords);
    for (uint32_t i = 0; i < count; ++i) {
        drawn[i * 2] = source[i * 2] * scale.x + start.x;
        drawn[i * 2 + 1] = source[i * 2 + 1] * scale.y + start.y;
    }
    ++texCoords->changeCounter;
    if (Geometry* geometry = texCoords->getGeometry())
        ++geometry->changeCount;
    uvsNeedMapping = false;
}

void Primitive::generateMesh(bool keep)
{
    if (!keep)
        reserveGeometry(0, 0, true);
}

// ---- bounds ----------------------------------------------------------------------------

void Primitive::setBoundsBox(const Vec3& minimum, const Vec3& maximum)
{
    // Does not clear boundsDirty. If the flag is set, the next refreshBounds computes the box from
    // the vertices and replaces this one.
    boundsMin = minimum;
    boundsMax = maximum;
    width = maximum.x - minimum.x;
    appendDimensionsInvalidated(this);
    height = maximum.y - minimum.y;
    appendDimensionsInvalidated(this);
    depth = maximum.z - minimum.z;
    appendDimensionsInvalidated(this);
}

void Primitive::computeBounds()
{
    const uint32_t count = positions->vertexCount;
    const float* p = floatData(positions);
    if (count == 0 || p == nullptr) {
        // An empty mesh gets an inverted box, with the minimum above the maximum, which
        // intersectSegment takes as nothing to hit. Width, height and depth keep their previous
        // values.
        boundsMin = Vec3{1e9f, 1e9f, 1e9f};
        boundsMax = Vec3{-1e9f, -1e9f, -1e9f};
        return;
    }
    Vec3 lo{1e9f, 1e9f, 1e9f};
    Vec3 hi{-1e9f, -1e9f, -1e9f};
    for (uint32_t i = 0; i < count; ++i) {
        const float* v = p + i * 3;
        lo = Vec3{std::min(lo.x, v[0]), std::min(lo.y, v[1]), std::min(lo.z, v[2])};
        hi = Vec3{std::max(hi.x, v[0]), std::max(hi.y, v[1]), std::max(hi.z, v[2])};
    }
    setBoundsBox(lo, hi);
}

// The centre is the middle of the box, so computeBounds must have run first. The radius reaches
// the farthest vertex from there, which need not be the smallest possible sphere.
void Primitive::setBoundingSphere()
{
    sphereCentre = Vec3{(boundsMin.x + boundsMax.x) * 0.5f, (boundsMin.y + boundsMax.y) * 0.5f,
                        (boundsMin.z + boundsMax.z) * 0.5f};
    // Squared distances are compared and one root is taken at the end. The starting value gives
    // even a single point a radius of about 0.032.
    float largest = 0.001f;
    const float* p = floatData(positions);
    for (uint32_t i = 0; p != nullptr && i < positions->vertexCount; ++i) {
        const float dx = p[i * 3] - sphereCentre.x;
        const float dy = p[i * 3 + 1] - sphereCentre.y;
        const float dz = p[i * 3 + 2] - sphereCentre.z;
        largest = std::max(largest, dx * dx + dy * dy + dz * dz);
    }
    sphereRadius = std::sqrt(largest);
}

void Primitive::refreshBounds()
{
    if (!boundsDirty)
        return;
    boundsDirty = false;
    computeBounds();
    setBoundingSphere();
}

// ---- shadow data -------------------------------------------------------------------------

bool Primitive::indicesInRange()
{
    // Scans only after a removal, since additions keep the maximum current. With 4 vertices a
    // highest index of 3 passes and 4 fails.
    if (highestIndexStale) {
        highestIndex = -1;
        for (int32_t i = 0; i < triangleCount * 3; ++i)
            highestIndex = std::max<int32_t>(highestIndex, triangles[i]);
        highestIndexStale = false;
    }
    return highestIndex < static_cast<int32_t>(positions->vertexCount);
}

void Primitive::buildTriangleNeighbours()
{
    if (!neighboursStale)
        return;
    neighboursStale = false;
    delete[] triangleNeighbours;
    const size_t entries = static_cast<size_t>(triangleCount) * 3;
    // The extra entry keeps the allocation from being empty when there are no triangles. Each
    // triangle has three entries, and -1 remains wherever buildTriangleAdjacency writes nothing.
    triangleNeighbours = new int32_t[entries + 1];
    std::fill(triangleNeighbours, triangleNeighbours + entries + 1, -1);
    if (triangleCount > 0)
        buildTriangleAdjacency(triangleNeighbours, triangleCount, triangles);
}

// Recomputed only after markTopologyChanged, which markVertexArraysChanged does not call. Code
// that moves vertices in place must mark the normals stale as well if shadows are to follow the
// new shape.
void Primitive::buildFaceNormals()
{
    if (!faceNormalsStale)
        return;
    faceNormalsStale = false;
    delete[] faceNormals;
    // The trailing parentheses zero the array, which the triangles skipped below rely on.
    faceNormals = new int8_t[static_cast<size_t>(triangleCount) * 3 + 1]();
    const float* p = floatData(positions);
    const uint32_t count = positions->vertexCount;
    for (int32_t t = 0; t < triangleCount && p != nullptr; ++t) {
        const uint16_t* c = triangles + static_cast<size_t>(t) * 3;
        if (c[0] >= count || c[1] >= count || c[2] >= count)
            continue;  // left (0, 0, 0)
        const float* p0 = p + c[0] * 3;
        const float* p1 = p + c[1] * 3;
        const float* p2 = p + c[2] * 3;
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        // The cross product follows the stored corner order: (0,0,0), (1,0,0), (0,1,0) gives
        // (0,0,1), stored as 0, 0, 127. Swapping two corners flips the normal.
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle with no area has length 0. Skipping the division leaves its normal at zero
        // instead of making it not a number.
        if (length > 0.0f)
            for (float& component : n)
                component /= length;
        int8_t* out = faceNormals + static_cast<size_t>(t) * 3;
        for (int i = 0; i < 3; ++i)
            out[i] = faceNormalByte(n[i]);
    }
}

int32_t Primitive::getShadowRenderDataCount() const
{
    int32_t count = 0;
    for (RenderData* data : shadowRenderData)
        if (data != nullptr)
            ++count;
    return count;
}

RenderData* Primitive::getShadowRenderData(int i) const
{
    return i >= 0 && i < kMaxShadowRenderData ? shadowRenderData[i] : nullptr;
}

// The geometry and index buffer are borrowed from the main RenderData, so the triangles set there
// at submit also serve the shadow draw. The vertex count is a copy, which submitShadows refreshes.
RenderData* Primitive::createShadowRenderData()
{
    auto* data = new RenderData();
    data->node = this;
    data->resizeBufferRing(1);
    data->setGeometry(mainRenderData->getGeometry());
    data->setIndexBuffer(mainRenderData->getIndexBuffer());
    data->vertexCount = static_cast<int32_t>(positions->vertexCount);
    // Shadow passes draw it with the plain shader type, as models do theirs.
    data->setShaderByType(0, 0);
    data->renderState.getShaderProgram();
    return data;
}

// Fills at most one of the two shadow slots and clears the other, so a texture from an earlier
// mode does not stay bound. A missing graphics object counts as mode 0, so the later branches can
// use the pointer.
void Primitive::bindShadowTextures(bool receiving)
{
    RenderState& state = mainRenderData->renderState;
    const int32_t mode = graphics != nullptr ? graphics->shadowMode : 0;
    if (!receiving || mode == 0) {
        state.setShadowReceiving(false);
        state.setTexture(kShadowMapSlot, nullptr);
        state.setTexture(kShadowVolumeSlot, nullptr);
        return;
    }
    state.setShadowReceiving(true);
    if (mode == 1) {
        VolumetricShadowInput* input = getVolumetricShadowInput();
        state.setTexture(kShadowMapSlot, nullptr);
        state.setTexture(kShadowVolumeSlot, input != nullptr ? input->getMaskTexture() : nullptr);
    } else {
        state.setTexture(kShadowMapSlot, graphics->getShadowMapTexture());
        state.setTexture(kShadowVolumeSlot, nullptr);
    }
}

// Brings the shadow objects in line with the current layer, mode and flags, and can be repeated
// since it keeps what still fits. Mode 1 needs one RenderData to receive and a volume record to
// cast; mode 2 needs RenderData only to cast, four with cascades and one without. submitShadows
// uses just what was created here.
void Primitive::updateShadowReceiving()
{
    const bool in3D = (flags & kIn3DLayer) != 0;
    const int32_t mode = graphics != nullptr ? graphics->shadowMode : 0;
    bindShadowTextures(in3D && receivesShadows);
    int32_t needed = 0;
    bool wantsRecord = false;
    if (in3D && mode == 1 && receivesShadows)
        needed = 1;
    if (in3D && castsShadows) {
        if (mode == 1)
            wantsRecord = true;
        else if (mode == 2)
            needed = graphics->cascadedShadowMaps != 0 ? 4 : 1;
    }
    if (wantsRecord && shadowVolume == nullptr)
        shadowVolume = new ShadowVolumeRecord();
    else if (!wantsRecord) {
        delete shadowVolume;
        shadowVolume = nullptr;
    }
    for (int i = 0; i < kMaxShadowRenderData; ++i) {
        if (i < needed && shadowRenderData[i] == nullptr) {
            shadowRenderData[i] = createShadowRenderData();
        } else if (i >= needed && shadowRenderData[i] != nullptr) {
            // Going from mode 2 with cascades to receiving in mode 1 keeps entry 0 and deletes
            // entries 1 to 3.
            delete shadowRenderData[i];
            shadowRenderData[i] = nullptr;
        }
    }
}

// ---- textures --------------------------------------------------------------------------

void Primitive::setTexture(const std::string& name, float requestWidth, float requestHeight)
{
    DisplayObject::setTexture(name, requestWidth, requestHeight);
    // Another texture can change the scale and start that getUVScale and getUVStart report.
    // Marking instead of mapping lets several changes before a submit cost one pass.
    uvsNeedMapping = true;
}

void Primitive::setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH)
{
    DisplayObject::setTextureRegion(regionX, regionY, regionW, regionH);
    uvsNeedMapping = true;
}

void Primitive::onTextureLoaded()
{
    DisplayObject::onTextureLoaded();
    TextureData* texture = getTexture();
    // An id of 0 means there is no GL texture to bind yet.
    if (texture == nullptr || texture->glIds.textureId == 0)
        return;
    mainRenderData->renderState.setTexture(0, &texture->glIds);
    mainRenderData->renderState.setTextureEnabled(true);
}

void Primitive::onTextureUnloaded()
{
    mainRenderData->renderState.setTexture(0, nullptr);
}

// ---- culling, hit and ray tests -------------------------------------------------------------

bool Primitive::isCulled()
{
    // The sphere used below comes from the bounds, so they must be current. Its radius is in local
    // units, hence the world scale. A node without a layer or camera is not culled.
    refreshBounds();
    Layer* owner = getLayer();
    if (owner == nullptr || owner->getCamera() == nullptr)
        return false;
    return owner->getCamera()->isSphereOutside(sphereCentre, world, sphereRadius * worldScale, getDrawDistance());
}

// Returns a negative value for a miss of its own mesh. For a hit it returns the world distance
// when hitPoint is given, and a plain 1 when it is null. The children are then considered by
// nearerChildSegmentHit.
float Primitive::intersectSegment(const Vec3& start, const Vec3& direction, Vec3* hitPoint, bool precise,
                                  bool includeChildren)
{
    refreshBounds();
    const Vec3 localStart = globalToLocal(true, start);
    Vec3 d = globalDirectionToLocal(direction);
    // Scaling in the node's transform changes the length of the direction, so it is made one unit
    // long again. A zero direction is left as it is.
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f)
        d = Vec3{d.x / length, d.y / length, d.z / length};
    bool hit = false;
    Vec3 local;
    if (precise) {
        // The range check keeps the ray test from reading past the last vertex. A mesh that fails
        // it counts as not hit.
        if (triangleCount > 0 && indicesInRange() && positions->getData() != nullptr) {
            int32_t triangle = -1;
            const float t = intersectRayTriangles(0, triangleCount * 3, triangles, floatData(positions), local,
                                                  triangle, localStart, d);
            hit = t > 0.0f;
        }
    } else if (boundsMin.x <= boundsMax.x) {
        float t = -1.0f;
        hit = rayBoxIntersection(&t, &local, boundsMin.x, boundsMin.y, boundsMin.z, boundsMax.x, boundsMax.y,
                                 boundsMax.z, localStart.x, localStart.y, localStart.z, d.x, d.y, d.z);
    }
    float result = -1.0f;
    Vec3 point;
    if (hit) {
        if (hitPoint != nullptr) {
            point = localToGlobal(local, true);
            const float dx = point.x - start.x, dy = point.y - start.y, dz = point.z - start.z;
            const float squared = dx * dx + dy * dy + dz * dz;
            // The distance is measured in world space because a local one would be off under
            // scaling. The small minimum keeps a hit at the starting point above 0, since callers
            // such as hitTestPoint test for more than 0.
            result = std::max(std::sqrt(squared), 0.0001f);
        } else {
            result = 1.0f;
        }
    }
    return nearerChildSegmentHit(result, point, start, direction, hitPoint, precise, includeChildren);
}

bool Primitive::hitTestPoint(bool includeChildren, float screenX, float screenY)
{
    return intersectScreenRay(nullptr, includeChildren, screenX, screenY) > 0.0f;
}

float Primitive::raycast(Vec3* hit, bool includeChildren, bool noHitPoint, float screenX, float screenY)
{
    return intersectScreenRay(noHitPoint ? nullptr : hit, includeChildren, screenX, screenY);
}

// ---- drawing ------------------------------------------------------------------------------

void Primitive::render()
{
    breakBatchForDrawOrder(this, mainRenderData);
    DisplayObject::render();
}

void Primitive::prepareRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    refreshBounds();
    RenderState& state = data->renderState;
    // Packs the colour as red, green, blue, alpha from the top byte down: colour 0x112233 with
    // alpha 0x80 gives 0x11223380. The shift is done unsigned so that a high red value does not
    // overflow a signed integer.
    state.setColor(static_cast<int32_t>((static_cast<uint32_t>(getColor() & 0xFFFFFF) << 8) | alphaByte));
    data->selectRenderQueue(this, getLayer());
    // Lights and the shadow cascade are chosen only while the node's own controller 0 is in use;
    // another controller skips that work.
    const bool materialKind = state.getController() != nullptr && state.getController() == getShaderController(0);
    if (state.hasFeature(RenderState::kFeatureLighting) && materialKind) {
        const Vec3 centre = transformPoint(world, sphereCentre);
        selectLights(centre, sphereRadius * worldScale,
                     state.hasFeature(RenderState::kFeatureReflectionMap) ||
                         state.hasFeature(RenderState::kFeatureSpecularity),
                     true, data);
        chooseShadowCascade(state, getLayer(), centre, sphereRadius);
    }
    state.getShaderProgram();
}

void Primitive::submitRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    // Runs first so that a subclass can still change the mesh; the mapping and the index check
    // below then see the final data.
    beforeSubmit();
    if (uvsNeedMapping)
        applyTextureRegionToUVs();
    // An index past the last vertex would make GL read outside the arrays.
    if (!indicesInRange())
        return;
    // Set again on each submit because adding triangles may have moved the list to new storage.
    data->getIndexBuffer()->setTriangles(false, triangles, 0, 0, triangleCount, GL_UNSIGNED_SHORT);
    data->vertexCount = static_cast<int32_t>(positions->vertexCount);
    if (data->renderState.hasDrawFlag(RenderState::kDrawTranslucent)) {
        // Only translucent draws need a depth for sorting. It is taken at the sphere centre, which
        // prepareRenderData has brought up to date.
        computeDepth(sphereCentre.x, sphereCentre.y, sphereCentre.z, 1.0f);
        data->sortDepth = getSortDepth();
    }
    data->submitToQueue(getRenderQueueIndex(), getLayer());
    if (flags & kIn3DLayer)
        submitShadows(data);
}

void Primitive::submitShadows(RenderData*)
{
    const int32_t mode = graphics != nullptr ? graphics->shadowMode : 0;
    if (mode == 1) {
        VolumetricShadowInput* input = getVolumetricShadowInput();
        if (input == nullptr)
            return;
        if (receivesShadows && shadowRenderData[0] != nullptr) {
            shadowRenderData[0]->vertexCount = static_cast<int32_t>(positions->vertexCount);
            input->addReceiver(shadowRenderData[0]);
        }
        if (castsShadows && shadowVolume != nullptr) {
            // Both calls return at once unless the topology changed, so an unchanged caster costs
            // little per frame.
            buildTriangleNeighbours();
            buildFaceNormals();
            // The record only borrows these pointers. They are filled in again at each submit
            // because edits can replace the arrays behind them.
            shadowVolume->faceNormals = faceNormals;
            shadowVolume->neighbours = triangleNeighbours;
            shadowVolume->positions = positions;
            shadowVolume->owner = this;
            shadowVolume->triangleCount = triangleCount;
            shadowVolume->indices = triangles;
            shadowVolume->animationFrame = getCurrentFrame();
            input->pushCaster(shadowVolume);
        }
    } else if (mode == 2 && castsShadows) {
        // Matches the count that updateShadowReceiving creates. If the setting has changed since
        // that call, the missing entries are null and are skipped.
        const int cascades = graphics->cascadedShadowMaps != 0 ? 4 : 1;
        for (int i = 0; i < cascades; ++i) {
            RenderData* shadow = shadowRenderData[i];
            RenderQueue* queue = graphics->getShadowMapQueue(i);
            if (shadow == nullptr || queue == nullptr)
                continue;
            shadow->vertexCount = static_cast<int32_t>(positions->vertexCount);
            queue->addItem(shadow);
        }
    }
}

// Uses neither the queue nor the shadow steps, so it sets the index buffer and vertex count
// itself, under the same index check as submitRenderData.
void Primitive::drawNow()
{
    beforeSubmit();
    if (!indicesInRange())
        return;
    mainRenderData->getIndexBuffer()->setTriangles(false, triangles, 0, 0, triangleCount, GL_UNSIGNED_SHORT);
    mainRenderData->vertexCount = static_cast<int32_t>(positions->vertexCount);
    DisplayObject::drawNow();
}
