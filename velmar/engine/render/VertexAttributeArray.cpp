/*
 * Keeps one vertex attribute stream as tightly packed client memory, records the GL buffer name
 * that goes with it, and picks or blends the data for an animation frame. The format has to be set
 * first, because allocating, pushing, erasing and frame lookup measure in packedSize. Key-framed
 * data is dataFrameCount blocks of vertexCount vertices, back to back. keyMap gives the block for
 * each key, and findKeyFrames turns a frame number into two blocks and a weight, which
 * getFrameData uses.
 */
#include "velmar/engine/render/VertexAttributeArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/math/VertexStreams.h"
#include "velmar/engine/render/Geometry.h"

namespace {

// These equal the GL type enums, so glType can be compared with them directly.
constexpr uint32_t kByte = 5120;
constexpr uint32_t kUnsignedByte = 5121;
constexpr uint32_t kShort = 5122;
constexpr uint32_t kUnsignedShort = 5123;
constexpr uint32_t kFloat = 5126;

std::vector<uint8_t> scratchRing[10];
int scratchIndex = 0;

}  // namespace

// The buffer comes back with the size and bytes of its last use, so the caller must resize it
// before writing.
std::vector<uint8_t>& nextScratchBuffer()
{
    scratchIndex = (scratchIndex + 1) % 10;
    return scratchRing[scratchIndex];
}

VertexAttributeArray::VertexAttributeArray() = default;

// Sets the count and format but allocates nothing; data stays null until an allocating call or
// setData.
VertexAttributeArray::VertexAttributeArray(uint8_t slot, uint32_t type, uint8_t componentCount, uint32_t count,
                                           bool isNormalized)
{
    attributeSlot = slot;
    vertexCount = count;
    setFormat(type, componentCount, isNormalized);
}

// release() bumps the linked geometry's change count, so it has to run before the link is cleared.
VertexAttributeArray::~VertexAttributeArray()
{
    release();
    geometryLink.setTarget(nullptr);
}

Geometry* VertexAttributeArray::getGeometry() const
{
    return static_cast<Geometry*>(geometryLink.getTarget());
}

void VertexAttributeArray::bumpGeometry()
{
    if (Geometry* geometry = getGeometry())
        ++geometry->changeCount;
}

void VertexAttributeArray::bumpBoth()
{
    ++changeCounter;
    bumpGeometry();
}

void VertexAttributeArray::setFormat(uint32_t type, uint8_t componentCount, bool isNormalized)
{
    glType = type;
    components = componentCount;
    normalized = isNormalized;
    if (type == kByte || type == kUnsignedByte)
        elementSize = 1;
    else if (type == kShort || type == kUnsignedShort)
        elementSize = 2;
    else if (type == kFloat)
        elementSize = 4;
    // Data is packed without padding, while stride is rounded up to a multiple of 4: three bytes
    // give packedSize 3 and stride 4, three shorts give 6 and 8.
    packedSize = static_cast<uint8_t>(components * elementSize);
    const uint8_t newStride = static_cast<uint8_t>((packedSize + 3u) & ~3u);
    if (newStride != stride) {
        stride = newStride;
        bumpGeometry();
    }
}

void VertexAttributeArray::setVertexCount(uint32_t count)
{
    vertexCount = count;
    allocate();
}

// Old contents are dropped, not copied, and the new memory is zeroed. A size of zero leaves data
// null.
uint8_t* VertexAttributeArray::allocate()
{
    delete[] data;
    const size_t bytes = static_cast<size_t>(vertexCount) * packedSize * dataFrameCount;
    data = bytes > 0 ? new uint8_t[bytes]() : nullptr;
    capacity = vertexCount;
    bumpBoth();
    return data;
}

// Only records the values. Call it before allocateFrames, which sizes the data by dataFrameCount
// and keyMap by the table's keyCount.
void VertexAttributeArray::setKeyFrames(uint16_t dataFrames, const KeyFrameTable* table)
{
    dataFrameCount = dataFrames;
    keyFrameTable = table;
}

void VertexAttributeArray::setVertexCountAndFrames(uint32_t count)
{
    vertexCount = count;
    allocateFrames();
}

void VertexAttributeArray::allocateFrames()
{
    // With a GL buffer present no client memory is made, and capacity 0 makes a later reserve
    // allocate afresh.
    if (glBuffer != 0) {
        capacity = 0;
    } else {
        delete[] data;
        const size_t bytes = static_cast<size_t>(vertexCount) * packedSize * dataFrameCount;
        data = bytes > 0 ? new uint8_t[bytes]() : nullptr;
        capacity = vertexCount;
    }
    delete[] keyMap;
    keyMap = nullptr;
    // One entry per key, zeroed, so each key refers to data frame 0 until the map is filled in.
    if (keyFrameTable != nullptr && keyFrameTable->keyCount > 0)
        keyMap = new uint16_t[static_cast<size_t>(keyFrameTable->keyCount)]();
    bumpBoth();
}

void VertexAttributeArray::setData(uint8_t* newData, uint32_t count, uint32_t newCapacity)
{
    // Passing the current pointer again just updates the counts; deleting it here would leave data
    // dangling.
    if (newData != data)
        delete[] data;
    data = newData;
    vertexCount = count;
    capacity = newCapacity;
    bumpBoth();
}

// deleteBuffer later hands this name to graphics for deletion, so the array takes ownership of it.
void VertexAttributeArray::setBuffer(uint32_t bufferName, uint32_t byteOffset)
{
    glBuffer = bufferName;
    bufferOffset = byteOffset;
    bumpGeometry();
}

// vertexCount stays, so it still describes the vertices held in a GL buffer.
void VertexAttributeArray::freeData()
{
    delete[] data;
    data = nullptr;
}

void VertexAttributeArray::deleteBuffer()
{
    if (glBuffer != 0 && graphics != nullptr)
        graphics->deleteBufferLater(glBuffer);
    // Zero means no buffer, so a second call does nothing.
    glBuffer = 0;
}

void VertexAttributeArray::release()
{
    vertexCount = 0;
    delete[] data;
    data = nullptr;
    capacity = 0;
    deleteBuffer();
    delete[] keyMap;
    keyMap = nullptr;
    bumpBoth();
}

// Memory and capacity are kept, so refilling up to the old capacity needs no allocation.
void VertexAttributeArray::clear()
{
    vertexCount = 0;
    bumpBoth();
}

// Grows to exactly count with no slack; reserving the total before a run of pushes avoids a
// reallocation for each one.
void VertexAttributeArray::reserve(uint32_t count)
{
    if (capacity >= count)
        return;
    uint8_t* grown = new uint8_t[static_cast<size_t>(count) * packedSize]();
    // vertexCount can exceed capacity, for instance after allocateFrames on a buffered array, so
    // the smaller one bounds the copy.
    if (data != nullptr)
        std::memcpy(grown, data, static_cast<size_t>(std::min(vertexCount, capacity)) * packedSize);
    delete[] data;
    data = grown;
    capacity = count;
}

template <class T>
void VertexAttributeArray::push(const T* values, int count)
{
    reserve(vertexCount + 1);
    const uint32_t index = vertexCount;
    ++vertexCount;
    bumpGeometry();
    // Never more values than a vertex has room for.
    const size_t bytesPerVertex = packedSize;
    // With three float components, vertex 2 starts at 2 x 3 x 4 = byte 24.
    const size_t offset = static_cast<size_t>(index) * components * sizeof(T);
    const int written = count < components ? count : components;
    const size_t bytes = static_cast<size_t>(written) * sizeof(T);
    // Skips the write if T is wider than the element type and would run past the allocation.
    if (data != nullptr && offset + bytes <= static_cast<size_t>(capacity) * bytesPerVertex)
        std::memcpy(data + offset, values, bytes);
}

void VertexAttributeArray::push2f(float x, float y)
{
    const float values[2] = {x, y};
    push(values, 2);
}

void VertexAttributeArray::push3f(float x, float y, float z)
{
    const float values[3] = {x, y, z};
    push(values, 3);
}

void VertexAttributeArray::push3b(int8_t a, int8_t b, int8_t c)
{
    const int8_t values[3] = {a, b, c};
    push(values, 3);
}

void VertexAttributeArray::push4b(int8_t a, int8_t b, int8_t c, int8_t d)
{
    const int8_t values[4] = {a, b, c, d};
    push(values, 4);
}

void VertexAttributeArray::erase(uint32_t first, uint32_t count)
{
    if (first >= vertexCount || count == 0)
        return;
    // Subtracting avoids overflow in first + count. With 10 vertices, erasing 5 from 8 removes
    // only 2.
    if (count > vertexCount - first)
        count = vertexCount - first;
    if (first == 0 && count == vertexCount) {
        delete[] data;
        data = nullptr;
        capacity = 0;
        vertexCount = 0;
        bumpBoth();
        return;
    }
    if (data != nullptr) {
        const size_t tail = static_cast<size_t>(vertexCount - first - count) * packedSize;
        // Source and destination can overlap, hence memmove.
        std::memmove(data + static_cast<size_t>(first) * packedSize, data + static_cast<size_t>(first + count) * packedSize,
                     tail);
    }
    vertexCount -= count;
    bumpBoth();
}

void VertexAttributeArray::attachToGeometry(Geometry* geometry)
{
    if (shared)
        return;
    geometryLink.setTarget(geometry);
}

bool VertexAttributeArray::isKeyFramed() const
{
    return dataFrameCount >= 2 && keyFrameTable != nullptr && keyMap != nullptr;
}

// Example: with keys at frames 0, 10 and 20, frame 14 finds key 1 and gives weight (14 - 10) / 10
// = 0.4 towards key 2.
VertexAttributeArray::KeyFrames VertexAttributeArray::findKeyFrames(float frame) const
{
    KeyFrames out;
    if (!isKeyFramed() || keyFrameTable->frameCount <= 0 || keyFrameTable->keyCount <= 0 ||
        keyFrameTable->frameToKey == nullptr || keyFrameTable->keyFrames == nullptr)
        return out;
    float t = frame;
    const float last = static_cast<float>(keyFrameTable->frameCount - 1);
    if (t > last)
        t = last;
    // Frames count from 0; anything before is frame 0.
    if (!(t >= 0.0f))
        t = 0.0f;
    const int f = static_cast<int>(t);
    int k = keyFrameTable->frameToKey[f];
    if (k >= keyFrameTable->keyCount)
        k = keyFrameTable->keyCount - 1;
    const float kf = static_cast<float>(keyFrameTable->keyFrames[k]);
    const uint32_t lastData = dataFrameCount - 1u;
    out.frameA = keyMap[k] <= lastData ? keyMap[k] : lastData;
    // On the last data frame, on the last key or within 0.01 of a key there is nothing to blend,
    // and k + 1 below stays in range.
    if (out.frameA == lastData || k == keyFrameTable->keyCount - 1 || std::fabs(t - kf) < 0.01f) {
        out.frameB = out.frameA;
        out.weight = 0.0f;
        return out;
    }
    out.frameB = keyMap[k + 1] <= lastData ? keyMap[k + 1] : lastData;
    const float span = static_cast<float>(keyFrameTable->keyFrames[k + 1]) - kf;
    out.weight = span != 0.0f ? (t - kf) / span : 0.0f;
    return out;
}

// Callers must read from the returned pointer, since destination is filled only when two frames
// are really blended.
const uint8_t* VertexAttributeArray::getFrameData(bool interpolate, uint8_t* destination, float frame) const
{
    if (data == nullptr || !isKeyFramed())
        return data;
    const KeyFrames keys = findKeyFrames(frame);
    const uint8_t* a = data + static_cast<size_t>(keys.frameA) * frameBytes();
    if (keys.frameA == keys.frameB || !interpolate || destination == nullptr)
        return a;
    const uint8_t* b = data + static_cast<size_t>(keys.frameB) * frameBytes();
    // Counts single components, not vertices.
    const int count = static_cast<int>(vertexCount * components);
    switch (glType) {
    case kFloat:
        lerpFloatArray(reinterpret_cast<const float*>(a), reinterpret_cast<const float*>(b),
                       reinterpret_cast<float*>(destination), count, keys.weight);
        return destination;
    case kShort:
        lerpShortArray(reinterpret_cast<const int16_t*>(a), reinterpret_cast<const int16_t*>(b),
                       reinterpret_cast<int16_t*>(destination), count, keys.weight);
        return destination;
    case kByte:
        lerpByteArray(reinterpret_cast<const int8_t*>(a), reinterpret_cast<const int8_t*>(b),
                      reinterpret_cast<int8_t*>(destination), count, keys.weight);
        return destination;
    // Other types, such as unsigned bytes, are not blended and use the earlier key's frame.
    default:
        return a;
    }
}
