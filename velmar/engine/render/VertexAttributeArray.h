#pragma once

#include <cstdint>
#include <vector>

#include "velmar/engine/core/ReferenceBase.h"

class Geometry;

// The key frames of a vertex animation, shared by the arrays that use it
// and owned by whoever built it (the model loader).
struct KeyFrameTable {
    int32_t frameCount = 0;
    int32_t keyCount = 0;
    const uint16_t* frameToKey = nullptr;  // per animation frame: the key at or before it
    const uint16_t* keyFrames = nullptr;   // per key: its animation frame
};

// One vertex stream of a geometry (positions, normals, texture coordinates,
// colours ...), in client memory, in a GL buffer or both, with optional data
// frames for key-framed vertex animation. Every change bumps its own counter
// and the change count of the geometry it is linked to.
class VertexAttributeArray {
public:
    static constexpr uint8_t kNoSlot = 255;

    VertexAttributeArray();
    VertexAttributeArray(uint8_t attributeSlot, uint32_t glType, uint8_t components, uint32_t vertexCount,
                         bool normalized);
    ~VertexAttributeArray();
    VertexAttributeArray(const VertexAttributeArray&) = delete;
    VertexAttributeArray& operator=(const VertexAttributeArray&) = delete;

    void setFormat(uint32_t glType, uint8_t components, bool normalized);

    void setVertexCount(uint32_t count);
    uint8_t* allocate();
    void setKeyFrames(uint16_t dataFrames, const KeyFrameTable* table);
    void setVertexCountAndFrames(uint32_t count);
    void allocateFrames();
    // Adopts data made with new uint8_t[].
    void setData(uint8_t* newData, uint32_t count, uint32_t newCapacity);
    void setBuffer(uint32_t bufferName, uint32_t byteOffset);
    void freeData();
    void deleteBuffer();
    void release();

    void clear();
    void reserve(uint32_t count);
    void push2f(float x, float y);
    void push3f(float x, float y, float z);
    void push3b(int8_t a, int8_t b, int8_t c);
    void push4b(int8_t a, int8_t b, int8_t c, int8_t d);
    void erase(uint32_t first, uint32_t count);

    // A shared array ignores this.
    void attachToGeometry(Geometry* geometry);
    Geometry* getGeometry() const;

    struct KeyFrames {
        uint32_t frameA = 0;
        uint32_t frameB = 0;
        float weight = 0.0f;
    };
    KeyFrames findKeyFrames(float frame) const;
    // The vertices for a frame: one data frame, or two blended into the
    // destination (vertexCount x packed bytes) when asked to interpolate.
    const uint8_t* getFrameData(bool interpolate, uint8_t* destination, float frame) const;
    bool isKeyFramed() const;

    // Bytes of one data frame.
    uint32_t frameBytes() const { return vertexCount * packedSize; }
    uint8_t* getData() { return data; }
    const uint8_t* getData() const { return data; }
    uint16_t* getKeyMap() { return keyMap; }
    const uint16_t* getKeyMap() const { return keyMap; }

    uint32_t bufferOffset = 0;
    const KeyFrameTable* keyFrameTable = nullptr;
    uint32_t glType = 0;
    uint16_t dataFrameCount = 1;
    uint8_t elementSize = 0;
    uint8_t packedSize = 0;
    uint8_t stride = 0;
    uint8_t components = 0;
    uint8_t attributeSlot = kNoSlot;
    bool normalized = false;
    bool shared = false;
    uint32_t changeCounter = 0;
    uint32_t glBuffer = 0;
    uint32_t vertexCount = 0;
    uint32_t capacity = 0;

private:
    void bumpBoth();
    void bumpGeometry();
    template <class T>
    void push(const T* values, int count);

    uint16_t* keyMap = nullptr;
    uint8_t* data = nullptr;
    ReferenceBase geometryLink;
};

// One of ten growable scratch buffers, handed out round robin; its contents
// stay valid for the next nine requests.
std::vector<uint8_t>& nextScratchBuffer();
