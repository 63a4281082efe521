/*
 * Holds block quads in flat arrays and draws them from its own vertex and index buffers. Changes
 * to the arrays go through invalidateGeometry, which sets geometryDirty; submitRenderData then
 * refreshes the triangle count, and drawRenderData uploads the data and clears the flag once the
 * quads are drawn. Water meshes also listen to a frame event while their textures are attached,
 * and step through a series of pictures. Hit tests ignore the quads and use the mesh's bounding
 * box instead.
 */
#include "game/world/TerrainShape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/VertexArrayBinding.h"
#include "velmar/engine/math/CollisionTriangle.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/io/images/TextureData.h"

namespace {

constexpr int32_t kFrameEvent = 14;
constexpr float kAlphaQueueDepth = 1e8f;
constexpr const char* kBlockAtlas = "block_textures.pvr";
constexpr const char* kPlantAtlas = "block_plant_textures.pvr";

uint8_t channel(float value)
{
    // The fraction is dropped and only the low eight bits are kept, so values must lie in 0 to
    // 255: 256 would wrap to 0, not clamp.
    return static_cast<uint8_t>(static_cast<int32_t>(value) & 0xFF);
}

template <class T>
size_t bytesOf(const std::vector<T>& values)
{
    return values.size() * sizeof(T);
}

const void* offsetPointer(size_t bytes)
{
    // With a buffer bound, OpenGL reads the pointer argument as a byte offset into that buffer.
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(bytes));
}

} // namespace

std::string waterFrameTextureName(int32_t frame)
{
    return "block_water" + std::to_string(frame) + (frame == 0 ? ".png" : ".pvr");
}

TerrainShape::TerrainShape(int32_t meshKind, float sizeX, float sizeY, float sizeZ)
    : sizeInBlocks{sizeX, sizeY, sizeZ}, kind(meshKind)
{
    className = "TerrainShape";
    width = sizeX * 50.0f;
    height = sizeY * 50.0f;
    depth = sizeZ * 50.0f;
    depthTested3D = true;

    RenderData* data = addRenderData(new RenderData());
    data->resizeBufferRing(1);
    RenderState& state = data->renderState;
    state.setTextureEnabled(true);
    state.setVertexColorsEnabled(true);
    state.setCustomState1(true);
    // The mesh draws itself from its own buffers; never copied into a batch.
    state.flags |= RenderState::kNeverBatch;
    // Starts with no triangles; submitRenderData supplies the indices and their count once faces
    // have been written.
    data->createIndexBuffer()->setTriangles(false, nullptr, 0, 0, 0, GL_UNSIGNED_SHORT);
    setUnlit(true);

    switch (kind) {
    case kWaterKind:
        animated = true;
        // Frame 0 is shown until attachTextures runs; the animation itself uses frames 1 to 32.
        waterFrame = 1;
        setAtlasTexture(waterFrameTextureName(0), 1);
        alpha = kWaterAlpha;
        fixedDepth = kAlphaQueueDepth;
        setUseAlphaTexture(true);
        break;
    case kPlantKind:
        textureDistance = 1000.0f;
        setAtlasTexture(kPlantAtlas, 4);
        break;
    default:
        setAtlasTexture(kBlockAtlas, 8);
        break;
    }
    invalidateGeometry();
}

TerrainShape::~TerrainShape()
{
    // Must come first: it removes the frame listener, which would otherwise call animateWater on a
    // destroyed object.
    releaseTextures();
    indices.clear();
    positions.clear();
    texCoords.clear();
    colors.clear();
    lightValues.clear();
    // Deletion is handed to the graphics object, not done here with a direct GL call.
    if (bufferId != 0 && graphics != nullptr)
        graphics->deleteBufferLater(bufferId);
    bufferId = 0;
}

void TerrainShape::setAtlasTexture(const std::string& name, int32_t tiles)
{
    atlasRows = tiles;
    atlasColumns = tiles;
    setTexture(name);
}

Vec3 TerrainShape::getCorner() const
{
    return {chunkIndex.x * width, chunkIndex.y * height, chunkIndex.z * depth};
}

bool TerrainShape::isCulled()
{
    return culled;
}

bool TerrainShape::isAnimated() const
{
    return animated;
}

bool TerrainShape::hasTextures() const
{
    return texturesAttached;
}

bool TerrainShape::extraHook1()
{
    return true;
}

bool TerrainShape::hasContent()
{
    return !positions.empty() || hasChildren() || !meshBlocks.empty();
}

void TerrainShape::attachTextures()
{
    // Meshes that are not animated leave here, so hasTextures stays false for them even though
    // they have an atlas.
    if (!animated || texturesAttached)
        return;
    texturesAttached = true;
    if (kind == kWaterKind) {
        setAtlasTexture(waterFrameTextureName(waterFrame), 1);
        alpha = kWaterAlpha;
    }
    // Its own flag keeps the handler registered at most once, so one removal in releaseTextures is
    // enough.
    if (!listeningToFrames) {
        addGlobalEventListener(kFrameEvent, FunctorWrapper(this, &TerrainShape::animateWater));
        listeningToFrames = true;
    }
}

void TerrainShape::releaseTextures()
{
    if (!texturesAttached)
        return;
    texturesAttached = false;
    if (kind == kWaterKind) {
        setAtlasTexture(kBlockAtlas, 8);
        alpha = kWaterAlpha;
    }
    if (listeningToFrames) {
        removeGlobalEventListener(kFrameEvent, FunctorWrapper(this, &TerrainShape::animateWater));
        listeningToFrames = false;
    }
}

void TerrainShape::animateWater(Event*)
{
    // A mesh that is culled, outside the render list or without a parent keeps its time and
    // picture, and resumes from there later.
    if (culled || !(flags & kInRenderList) || getParent() == nullptr)
        return;
    // Frames counted at 30 a second: a step each frame at 30 fps, every
    // second frame at 60. The small margin keeps float sums of 1/60 from
    // landing just short of a whole frame.
    constexpr float margin = 1e-3f;
    // At 60 fps the first call goes from 0 to 0.5 and both floors are 0; the second reaches 1.0,
    // the floors differ, and the picture changes.
    const float before = std::floor(animationTime * 30.0f + margin);
    animationTime += frameSeconds;
    const float after = std::floor(animationTime * 30.0f + margin);
    // Whole seconds are dropped so the sum keeps its precision in long games.
    if (animationTime >= 1.0f)
        animationTime -= 1.0f;
    // One picture at most is advanced per call, however long the frame was. After frame 32 comes
    // 1, not 0.
    if (kind == kWaterKind && after > before) {
        waterFrame = waterFrame >= kWaterFrames ? 1 : waterFrame + 1;
        setTexture(waterFrameTextureName(waterFrame));
    }
    invalidateGeometry();
}

void TerrainShape::invalidateGeometry()
{
    geometryDirty = true;
    // An empty mesh loses its drawable flag here and gets it back on the first call after quads
    // are added.
    if (indices.empty())
        flags &= ~kDrawable;
    else
        flags |= kDrawable;
}

void TerrainShape::onTextureLoaded()
{
    DisplayObject::onTextureLoaded();
    TextureData* texture = getTexture();
    if (texture == nullptr || mainRenderData == nullptr)
        return;
    // A plant tile is either there or not: its clear texels are cut out (and
    // both sides of the crossed quads drawn), never blended or drawn black.
    // A reload resets the flag and comes through here again.
    if (kind == kPlantKind)
        texture->glIds.discreteAlpha = true;
    // The render state keeps a pointer into the texture object, which is why onTextureUnloaded has
    // to clear it.
    mainRenderData->renderState.setTexture(0, &texture->glIds);
}

void TerrainShape::onTextureUnloaded()
{
    DisplayObject::onTextureUnloaded();
    if (mainRenderData)
        mainRenderData->renderState.setTexture(0, nullptr);
}

// ---- drawing --------------------------------------------------------------------------------

void TerrainShape::render()
{
    lastRenderedFrame = frameCounter;
    prepareRenderData(mainRenderData);
    submitRenderData(mainRenderData);
}

void TerrainShape::prepareRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    // A mesh without a terrain is drawn at full brightness in white.
    float shade = 1.0f;
    int32_t ambient[3] = {255, 255, 255};
    if (terrain) {
        shade = terrain->brightness;
        std::copy(std::begin(terrain->ambientColor), std::end(terrain->ambientColor), ambient);
    }
    RenderState& state = data->renderState;
    // Packed red, green, blue, alpha from the high byte down.
    const uint32_t packed = static_cast<uint32_t>(channel(shade * static_cast<float>(ambient[0]))) << 24 |
                            static_cast<uint32_t>(channel(shade * static_cast<float>(ambient[1]))) << 16 |
                            static_cast<uint32_t>(channel(shade * static_cast<float>(ambient[2]))) << 8 |
                            channel(alpha * 255.0f);
    // With full brightness, white ambient light and water's alpha of 0.65, the last channel is 165
    // and the colour is 0xFFFFFFA5.
    state.color = static_cast<int32_t>(packed);
    data->selectRenderQueue(this, getLayer());
    state.getShaderProgram();
}

void TerrainShape::submitRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    // The dirty flag is left set here, because drawRenderData still needs it to know that both
    // buffers must be uploaded.
    if (geometryDirty)
        data->getIndexBuffer()->setTriangles(false, indices.data(), 0, 0, static_cast<int>(indices.size() / 3),
                                             GL_UNSIGNED_SHORT);
    data->vertexCount = static_cast<int32_t>(positions.size() / 3);
    // All translucent meshes get the same fixed depth, so their distance from the camera plays no
    // part in this value.
    if (data->renderState.hasDrawFlag(RenderState::kDrawTranslucent))
        data->sortDepth = kAlphaQueueDepth;
    data->submitToQueue(getRenderQueueIndex(), getLayer());
}

void TerrainShape::uploadIndices()
{
    if (bufferId == 0)
        bufferId = graphics->genBuffer();
    // The index buffer binding belongs to the bound vertex array object, so the mesh's own one is
    // bound before the upload; bufferData then fills whichever buffer is bound.
    if (VertexArrayBinding* binding = graphics->getOwnVertexArrayBinding())
        binding->bindWithIndexBuffer(bufferId);
    gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytesOf(indices)), indices.data(),
                  GL_DYNAMIC_DRAW);
}

void TerrainShape::drawRenderData(RenderData* data)
{
    if (data == nullptr || graphics == nullptr || indices.empty())
        return;
    Shader* program = graphics->getCurrentProgram();
    if (program == nullptr)
        return;
    beforeDrawRenderData(data);
    // Indices are uploaded on a change or when releaseRenderData has dropped the buffer; otherwise
    // the earlier upload is reused.
    if (geometryDirty || bufferId == 0)
        uploadIndices();

    const size_t positionBytes = bytesOf(positions);
    const size_t texBytes = bytesOf(texCoords);
    const size_t colorBytes = bytesOf(colors);
    const size_t lightBytes = bytesOf(lightValues);
    // The four arrays lie one after another in a single buffer. One quad takes 48 bytes of
    // positions, 32 of texture coordinates, then 16 of colours from byte 80 and 16 of light from
    // byte 96, 112 in total. The offsets are worked out from the current array sizes on every
    // draw, so a resize without invalidateGeometry would make them disagree with the uploaded
    // data.
    const size_t front = (positionBytes + texBytes) & ~static_cast<size_t>(3);
    uint32_t buffer = data->getDynamicBuffer();
    if (geometryDirty || buffer == 0) {
        const size_t total = front + colorBytes + lightBytes;
        void* mapped = nullptr;
        buffer = data->mapNextDynamicBuffer(static_cast<int>(total), GL_DYNAMIC_DRAW, &mapped);
        // Leaving here keeps geometryDirty set, so the next draw tries the upload again.
        if (buffer == 0)
            return;
        std::vector<uint8_t> staging;
        auto* base = static_cast<uint8_t*>(mapped);
        if (base == nullptr) {
            // No buffer mapping on this context: the same bytes in one upload.
            staging.resize(total);
            base = staging.data();
        }
        std::memcpy(base, positions.data(), positionBytes);
        std::memcpy(base + positionBytes, texCoords.data(), texCoords.size() * sizeof(float));
        std::memcpy(base + front, colors.data(), colorBytes);
        std::memcpy(base + front + colorBytes, lightValues.data(), lightBytes);
        if (mapped != nullptr)
            data->unmapDynamicBuffer();
        else
            gl.bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total), staging.data(), GL_DYNAMIC_DRAW);
    }

    const bool sendLight = graphics->getRenderFlags()->vertexLight != 0;
    const int32_t quads = getQuadCount();
    data->beginDirectDraw(program, 0);
    for (int32_t first = 0; first < quads; first += kQuadsPerDraw) {
        // One run of at most kQuadsPerDraw quads: its indices count from the
        // run's first vertex, so every pointer starts there.
        const size_t vertex = static_cast<size_t>(first) * 4;
        // For the second run, first is 16384 and vertex is 65536, so positions start at byte
        // 786432. The stored indices start again at 0 there, as quadVertex wraps them by the same
        // run length.
        data->setShaderAttributePointer(Shader::kAttributePosition, buffer, GL_FLOAT, 3, false, 12,
                                        offsetPointer(vertex * 12));
        data->setShaderAttributePointer(Shader::kAttributeTextureCoordDiffuse, buffer, GL_FLOAT, 2, false, 8,
                                        offsetPointer(positionBytes + vertex * 8));
        data->setShaderAttributePointer(Shader::kAttributeColor, buffer, GL_UNSIGNED_BYTE, 4, true, 4,
                                        offsetPointer(front + vertex * 4));
        // Light values are always in the buffer; this flag only decides whether the shader is
        // given a pointer to them.
        if (sendLight) {
            data->setShaderAttributePointer(Shader::kAttributeCustom1, buffer, GL_FLOAT, 1, false, 4,
                                            offsetPointer(front + colorBytes + vertex * 4));
        } else if (program->usesAttribute(Shader::kAttributeCustom1) && data->getVertexArrayBinding()) {
            // Not sent: no pointer from an earlier frame is read, and the
            // constant value another program left there reads as no light.
            const int location = program->getAttribute(Shader::kAttributeCustom1).location;
            VertexArrayBinding* binding = data->getVertexArrayBinding();
            if (location >= 0 && location < binding->getAttributeCount() &&
                (binding->getAttributes()[location].format & VertexArrayBinding::kEnabledBit) != 0) {
                gl.disableVertexAttribArray(static_cast<GLuint>(location));
                binding->getAttributes()[location].format &= ~VertexArrayBinding::kEnabledBit;
            }
            if (location >= 0)
                gl.vertexAttrib4f(static_cast<GLuint>(location), 0.0f, 0.0f, 0.0f, 1.0f);
        }
        // The last run takes what is left: 20000 quads are drawn as 16384 and then 3616. Each quad
        // uses six indices and four vertices.
        const int32_t runQuads = std::min(kQuadsPerDraw, quads - first);
        graphics->drawElements(data, GL_TRIANGLES, runQuads * 6, GL_UNSIGNED_SHORT, static_cast<int>(bufferId),
                               offsetPointer(static_cast<size_t>(first) * 6 * sizeof(uint16_t)), runQuads * 4);
    }
    data->endDirectDraw();
    // Cleared only after drawing, so none of the early returns above can lose a pending upload.
    geometryDirty = false;
}

BatchedGeometry TerrainShape::drawTriangles(RenderQueue*, RenderData*)
{
    // Nothing is handed over for batching, in keeping with the kNeverBatch flag set in the
    // constructor.
    return {};
}

void TerrainShape::releaseRenderData()
{
    DisplayObject::releaseRenderData();
    if (bufferId != 0 && graphics != nullptr)
        graphics->deleteBufferLater(bufferId);
    bufferId = 0;
    // The arrays stay in memory, so marking them dirty is enough to have both buffers rebuilt at
    // the next draw.
    geometryDirty = true;
}

// ---- hit tests ------------------------------------------------------------------------------

bool TerrainShape::hitTestPoint(bool, float screenX, float screenY)
{
    // Asks for any hit, so the ray test stops at the first triangle it meets; a miss gives -1 and
    // so false.
    return raycast(nullptr, false, true, screenX, screenY) > 0.0f;
}

float TerrainShape::raycast(Vec3* hit, bool, bool anyHit, float screenX, float screenY)
{
    // A fully transparent mesh cannot be hit, and neither can one without a layer or camera. Each
    // of these cases returns -1, the same as a miss.
    if (alpha <= 0.0f)
        return -1.0f;
    Layer* owner = getLayer();
    Camera* camera = owner ? owner->getCamera() : nullptr;
    if (camera == nullptr)
        return -1.0f;
    const Vec3 from = camera->position;
    const Vec3 direction = camera->screenToWorldDirection(screenX, screenY);
    // The mesh's box in world space: the corner is in the terrain's frame.
    Vec3 lo = getCorner();
    if (terrain) {
        lo.x += terrain->x;
        lo.y += terrain->y;
        lo.z += terrain->z;
    }
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z;
    const float x1 = lo.x + width, y1 = lo.y + height, z1 = lo.z + depth;
    // Two triangles per face, in the order top, bottom, low x, high x, low z, high z.
    const float sides[12][9] = {
        {x0, y1, z0, x1, y1, z0, x1, y1, z1}, {x0, y1, z0, x1, y1, z1, x0, y1, z1},
        {x0, y0, z0, x1, y0, z0, x1, y0, z1}, {x0, y0, z0, x1, y0, z1, x0, y0, z1},
        {x0, y0, z0, x0, y0, z1, x0, y1, z1}, {x0, y0, z0, x0, y1, z1, x0, y1, z0},
        {x1, y0, z0, x1, y0, z1, x1, y1, z1}, {x1, y0, z0, x1, y1, z1, x1, y1, z0},
        {x0, y0, z0, x1, y0, z0, x1, y1, z0}, {x0, y0, z0, x1, y1, z0, x0, y1, z0},
        {x0, y0, z1, x1, y0, z1, x1, y1, z1}, {x0, y0, z1, x1, y1, z1, x0, y1, z1},
    };
    float nearest = -1.0f;
    for (const auto& s : sides) {
        CollisionTriangle triangle;
        triangle.set(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]);
        Vec3 point;
        if (!triangle.intersectRay(point, from.x, from.y, from.z, direction.x, direction.y, direction.z))
            continue;
        // In this mode the result is a plain 1, not a distance, and hit is left unwritten.
        if (anyHit)
            return 1.0f;
        const float dx = point.x - from.x, dy = point.y - from.y, dz = point.z - from.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A ray through a box usually meets two faces, so all twelve triangles are tried and the
        // nearest point wins. A negative value means nothing has been found yet.
        if (nearest < 0.0f || distance < nearest) {
            nearest = distance;
            if (hit)
                *hit = point;
        }
    }
    return nearest;
}
