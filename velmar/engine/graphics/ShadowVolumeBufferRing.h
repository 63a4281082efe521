#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The GL buffers that shadow volumes stream through: a few entries of an
// index and a vertex buffer, one entry per build, mapped for writing.
class ShadowVolumeBufferRing {
public:
    static constexpr int32_t kTriangleCapacity = 100000;
    static constexpr int32_t kVertexCapacity = 65535;
    static constexpr int kVertexBytes = 16;  // x, y, z, w floats
    static constexpr int kTriangleBytes = 6;  // three uint16 indices

    // n entries, each with two new GL buffer names.
    void create(int n);
    // Deletes the names; no entries, index 0, nothing mapped.
    void release();
    // Moves to the next entry, naming it when it has no names yet.
    void next();
    // Maps the current entry; a buffer that cannot be mapped leaves both
    // capacities 0, so nothing is written.
    void map(int32_t triangles, int32_t vertices);
    void unmap();

    uint32_t currentIndexBuffer() const;
    uint32_t currentVertexBuffer() const;

    // Index buffer, then vertex buffer.
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    int32_t index = 0;
    int32_t trianglesWritten = 0;
    int32_t verticesWritten = 0;
    int32_t triangleCapacity = 0;
    int32_t vertexCapacity = 0;
    float* vertices = nullptr;
    uint16_t* indices = nullptr;
};
