#pragma once

#include <cstdint>

// The indices of one draw: in client memory, in a GL buffer, or neither
// (an array draw of count vertices).
class IndexBuffer {
public:
    static constexpr uint16_t kBorrowed = 0;
    static constexpr uint16_t kRawMemory = 3;  // from malloc

    IndexBuffer();
    ~IndexBuffer();
    IndexBuffer(const IndexBuffer&) = delete;
    IndexBuffer& operator=(const IndexBuffer&) = delete;

    // Zeroes every member; what it owned is released first.
    void clear();
    void setArrayDraw(uint32_t mode, uint32_t count);
    // takeOwnership adopts malloc'ed indices and the GL buffer.
    void setTriangles(bool takeOwnership, void* indexData, uint32_t bufferName, uint64_t byteOffset, int triangles,
                      uint32_t glType);
    void setStrip(bool takeOwnership, void* indexData, uint32_t bufferName, uint64_t byteOffset, int indexCount,
                  int primitiveCount, uint32_t glType);
    // Room for indexCount indices of the current type, owned from now on.
    void* allocate();
    // Makes the GL buffer once and fills it; the client copy goes unless kept.
    void upload(bool keepClientCopy);

    static uint32_t bytesPerIndexOf(uint32_t glType);

    uint32_t mode = 0;
    uint64_t byteOffset = 0;
    void* indices = nullptr;
    uint16_t releaseKind = kBorrowed;
    uint8_t ownsIndices = 0;
    uint32_t glBuffer = 0;
    uint32_t indexType = 0;
    uint32_t bytesPerIndex = 0;
    uint32_t indexCount = 0;
    uint32_t primitiveCount = 0;
    bool ownsGLBuffer = false;

private:
    void releaseIndices();
    void releaseGLBuffer();
    void setIndices(bool takeOwnership, void* indexData, uint32_t bufferName, uint64_t offset, uint32_t glType);
};
