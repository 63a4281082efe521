/*
 * Rotates through pairs of GL buffers so that a new build leaves the pairs of earlier builds alone
 * until the ring comes round. The sequence for a build is next(), map(), writing through the two
 * pointers, then unmap(). The shared index selects the pair for all of these, so it must not move
 * between map() and unmap(), or the wrong pair would be unmapped.
 */
#include "velmar/engine/graphics/ShadowVolumeBufferRing.h"

#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"

void ShadowVolumeBufferRing::create(int n)
{
    // A zero or negative n gives an empty ring, which the other methods accept.
    entries.assign(static_cast<size_t>(n > 0 ? n : 0), {0u, 0u});
    for (auto& entry : entries) {
        GLuint names[2] = {0, 0};
        gl.genBuffers(2, names);
        entry = {names[0], names[1]};
    }
    index = 0;
}

void ShadowVolumeBufferRing::release()
{
    for (const auto& entry : entries) {
        if (entry.first == 0)
            continue;
        const uint32_t names[2] = {entry.first, entry.second};
        if (graphicsDriver != nullptr)
            graphicsDriver->deleteBuffers(2, names);
    }
    entries.clear();
    index = 0;
    vertices = nullptr;
    indices = nullptr;
}

void ShadowVolumeBufferRing::next()
{
    // Also keeps the modulo below from dividing by zero.
    if (entries.empty())
        return;
    // With three entries the index runs 0, 1, 2, 0; after create() the first call therefore
    // selects entry 1.
    index = (index + 1) % static_cast<int32_t>(entries.size());
    auto& entry = entries[static_cast<size_t>(index)];
    if (entry.first == 0 && graphics != nullptr) {
        entry.first = graphics->genBuffer();
        entry.second = graphics->genBuffer();
    }
    // Writers find no room until map() sets the capacities again.
    trianglesWritten = verticesWritten = 0;
    triangleCapacity = vertexCapacity = 0;
}

void ShadowVolumeBufferRing::map(int32_t triangles, int32_t vertexCount)
{
    // Cleared up front so that each early return below leaves null pointers and zero capacities.
    trianglesWritten = verticesWritten = 0;
    triangleCapacity = vertexCapacity = 0;
    indices = nullptr;
    vertices = nullptr;
    if (entries.empty() || graphicsDriver == nullptr)
        return;
    const auto& entry = entries[static_cast<size_t>(index)];
    if (entry.first == 0 || entry.second == 0)
        return;
    // Sizes are in bytes: 100 triangles take 600, and 50 vertices take 800.
    void* indexMemory = graphicsDriver->mapIndexBuffer(entry.first, triangles * kTriangleBytes, GL_STREAM_DRAW);
    void* vertexMemory = graphicsDriver->mapVertexBuffer(entry.second, vertexCount * kVertexBytes, GL_STREAM_DRAW);
    if (indexMemory == nullptr || vertexMemory == nullptr) {
        // Nothing is written into a buffer that did not map.
        if (indexMemory != nullptr)
            graphicsDriver->unmapIndexBuffer(entry.first);
        if (vertexMemory != nullptr)
            graphicsDriver->unmapVertexBuffer(entry.second);
        return;
    }
    // Reached only with both buffers mapped, so the two pointers are set together or not at all.
    indices = static_cast<uint16_t*>(indexMemory);
    vertices = static_cast<float*>(vertexMemory);
    triangleCapacity = triangles;
    vertexCapacity = vertexCount;
}

void ShadowVolumeBufferRing::unmap()
{
    // Only what map() mapped: unmapping an unmapped buffer is a GL error.
    if (!entries.empty() && graphicsDriver != nullptr) {
        const auto& entry = entries[static_cast<size_t>(index)];
        if (indices != nullptr)
            graphicsDriver->unmapIndexBuffer(entry.first);
        if (vertices != nullptr)
            graphicsDriver->unmapVertexBuffer(entry.second);
    }
    // Null pointers make a second unmap() do nothing. The written counts stay readable until the
    // next next() or map().
    indices = nullptr;
    vertices = nullptr;
}

uint32_t ShadowVolumeBufferRing::currentIndexBuffer() const
{
    return entries.empty() ? 0u : entries[static_cast<size_t>(index)].first;
}

uint32_t ShadowVolumeBufferRing::currentVertexBuffer() const
{
    return entries.empty() ? 0u : entries[static_cast<size_t>(index)].second;
}
