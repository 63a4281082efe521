#pragma once

#include <cstdint>
#include <vector>

#include "velmar/engine/graphics/ShaderFeatureKey.h"

class Camera;
class DisplayObject;
class Event;
class FrameBuffer;
class RenderData;
class RenderState;
class Shader;
class ShaderStateController;

// Where IGraphics::batchGeometry writes while a sub-batch is filled: the
// vertex base that offsets the next item's indices, the index write
// position, and one vertex write position per attribute id.
struct BatchCursors {
    static constexpr int kAttributeIds = 15;

    int32_t vertexBase = 0;
    uint8_t* indices = nullptr;
    uint8_t* vertices[kAttributeIds] = {};
    // The room the queue laid out: writes beyond it are refused.
    int32_t vertexCapacity = 0;
    uint8_t* indexEnd = nullptr;
};

// What one item copied into a batch wrote; DisplayObject::drawTriangles
// (queue, item) answers it.
struct BatchedGeometry {
    int32_t vertices = 0;
    int32_t triangles = 0;
};

// One batch of one frame: items with equal states, drawn alone (one item)
// or copied into the queue's dynamic buffers and drawn in at most four
// sub-batches of 16-bit indices.
struct RenderBatch {
    static constexpr int kMaxSubBatches = 4;
    struct SubBatch {
        int32_t plannedVertices = 0;
        int32_t plannedTriangles = 0;
        int32_t verticesWritten = 0;
        int32_t trianglesWritten = 0;
    };

    int32_t itemCount = 0;
    RenderData* firstItem = nullptr;
    RenderState* renderState = nullptr;  // that of the batch's last item
    RenderBatch* next = nullptr;
    bool breakStamped = false;
    int32_t subBatchCount = 0;
    SubBatch subBatches[kMaxSubBatches];
    // Kept while batches form: the running totals and whether it is copied.
    int32_t totalVertices = 0;
    int32_t totalTriangles = 0;
    bool copied = false;
};

class RenderQueue;

// A walk over a queue's items; group starts mark where a new batch begins.
struct RenderQueueIterator {
    RenderData* current = nullptr;
    RenderData* previous = nullptr;
    bool startsGroup = false;
    // Unordered queues.
    int32_t bucketIndex = 0;
    // Ordered queues: the walk of a nested queue and the item that holds it.
    RenderQueueIterator* nested = nullptr;
    RenderData* nestedOwner = nullptr;
    // Obscured-objects queues.
    int32_t groupNumber = 0;
    int32_t groupColor = -1;
    void* group = nullptr;

    ~RenderQueueIterator();
};

// Collects the RenderData items that display nodes submit in a frame and
// draws them when its render pass runs: batched by equal state, copied in
// world space into shared dynamic buffers where that saves draws. Items are
// linked through their queue links and never owned.
class RenderQueue {
public:
    static constexpr int32_t kMaxSubBatchVertices = 65530;

    explicit RenderQueue(const char* name);
    virtual ~RenderQueue();
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;

    virtual void addItem(RenderData* item) = 0;
    virtual void breakBatch();
    virtual void clear() = 0;
    virtual void setOwnerData(const ShaderFeatureKey& value);
    virtual void setShaderType(int shaderType, int controllerIndex);
    // Global event 23: the ring's GL names go to the deferred deletion.
    virtual void releaseBuffers(Event* event = nullptr);
    virtual bool applyState(RenderState* state, RenderData* item);
    // Draws into whatever framebuffer is bound for drawing; the argument is not used.
    virtual void render(FrameBuffer* target);
    virtual RenderQueueIterator* createIterator() = 0;
    virtual void resetIterator(RenderQueueIterator* iterator) = 0;
    virtual void nextItem(RenderQueueIterator* iterator) = 0;
    virtual void drawBatch(RenderBatch* batch);

    // The ring length for a device performance value: 3 above 600, else 2.
    static int ringLengthFor(int32_t performanceValue);
    // Grows both rings to the device's length and moves to the next entry.
    void advanceBufferRing();

    const char* getName() const { return name; }
    bool isEmpty() const { return empty; }
    Shader* getShader() const { return shader; }
    ShaderStateController* getController() const { return controller; }
    const ShaderFeatureKey& getOwnerData() const { return ownerData; }
    BatchCursors* getBatchCursors() const { return batchCursors; }
    bool acceptsNumberedQueues() const { return acceptsNumbered; }
    const std::vector<uint32_t>& getIndexBufferRing() const { return indexRing; }
    const std::vector<uint32_t>& getVertexBufferRing() const { return vertexRing; }
    int32_t getRingIndex() const { return ringIndex; }
    int32_t getIndexBytes() const { return indexBytes; }
    int32_t getVertexBytes() const { return vertexBytes; }

    Camera* camera = nullptr;
    bool clearDepthFirst = false;
    bool forcesDepthTest = false;
    bool hasDepthWriteSetting = false;
    bool noDepthWrites = false;

protected:
    // A walk of this queue, reset to its first item.
    RenderQueueIterator* newIterator();
    // Clears the frame's byte counts and offsets, forms the batches into
    // batchList and fills the dynamic buffers; the walk that formed them, or
    // null when there is nothing to draw.
    RenderQueueIterator* beginRender(std::vector<int32_t>* batchesPerGroup, std::vector<int32_t>* groupColors);
    // The batches of this frame's items, cut where the walk starts a group.
    void formBatches(RenderQueueIterator* iterator, RenderBatch*& first, RenderBatch*& last, int32_t& batchCount,
                     std::vector<int32_t>* batchesPerGroup, std::vector<int32_t>* groupColors);
    // Maps the current ring entry and copies every copied batch into it.
    void fillDynamicBuffers(RenderBatch* first);
    void fillBatch(RenderBatch* batch, uint8_t*& indexWrite, uint8_t*& vertexWrite);
    static void deleteBatches(RenderBatch* first);
    void finishRender(RenderQueueIterator* iterator);

    const char* name;
    BatchCursors* batchCursors = nullptr;
    ShaderFeatureKey ownerData;
    Shader* shader = nullptr;
    ShaderStateController* controller = nullptr;
    RenderBatch* batchList = nullptr;
    int32_t indexBytes = 0;
    int32_t vertexBytes = 0;
    bool acceptsNumbered = false;
    bool empty = true;
    std::vector<uint32_t> indexRing;
    std::vector<uint32_t> vertexRing;
    int32_t ringIndex = 0;
    int32_t vertexOffset = 0;
    int32_t indexOffset = 0;
};

// Items bucketed by equal state, buckets in creation order; items that must
// not batch go to a side list drawn last, each alone.
class RenderQueueUnorderedBatch : public RenderQueue {
public:
    static constexpr int32_t kMaxBuckets = 1024;

    explicit RenderQueueUnorderedBatch(const char* name);

    void addItem(RenderData* item) override;
    void clear() override;
    RenderQueueIterator* createIterator() override;
    void resetIterator(RenderQueueIterator* iterator) override;
    void nextItem(RenderQueueIterator* iterator) override;

    int32_t getBucketCount() const { return bucketCount; }
    RenderData* getBucket(int index) const { return buckets[index]; }
    RenderData* getSideList() const { return sideList; }

private:
    RenderData* sideList = nullptr;
    int32_t bucketCount = 0;
    RenderData* buckets[kMaxBuckets] = {};
};

// Items in submission order; an item holding a nested queue is followed by
// that queue's items. Layers that keep draw order break batches on demand.
class RenderQueueOrderedBatch : public RenderQueue {
public:
    explicit RenderQueueOrderedBatch(const char* name);

    void addItem(RenderData* item) override;
    void breakBatch() override;
    void clear() override;
    RenderQueueIterator* createIterator() override;
    void resetIterator(RenderQueueIterator* iterator) override;
    void nextItem(RenderQueueIterator* iterator) override;

    RenderData* getHead() const { return head; }
    bool isBreakPending() const { return breakPending; }

private:
    RenderData* head = nullptr;
    RenderData* tail = nullptr;
    bool breakPending = false;
};

// Items in descending sort depth (far first), equal depths in submission
// order; at most 1024 a frame.
class RenderQueueSortedBatch : public RenderQueue {
public:
    static constexpr int32_t kMaxItems = 1024;

    explicit RenderQueueSortedBatch(const char* name);

    void addItem(RenderData* item) override;
    void clear() override;
    RenderQueueIterator* createIterator() override;
    void resetIterator(RenderQueueIterator* iterator) override;
    void nextItem(RenderQueueIterator* iterator) override;

    RenderData* getHead() const { return head; }
    int32_t getItemCount() const { return itemCount; }

private:
    RenderData* head = nullptr;
    int32_t itemCount = 0;
};

// Items grouped by object; each group's hidden parts (behind what the depth
// buffer already holds) mark one stencil bit, and the marked groups are
// then covered with their flat colour.
class RenderQueueObscuredObjects : public RenderQueue {
public:
    static constexpr int32_t kStencilGroups = 8;

    explicit RenderQueueObscuredObjects(const char* name);
    ~RenderQueueObscuredObjects() override;

    void addItem(RenderData* item) override;
    void clear() override;
    bool applyState(RenderState* state, RenderData* item) override;
    void render(FrameBuffer* target) override;
    RenderQueueIterator* createIterator() override;
    void resetIterator(RenderQueueIterator* iterator) override;
    void nextItem(RenderQueueIterator* iterator) override;
    virtual void drawObscuredOverlays();

    struct ObjectGroup {
        DisplayObject* node = nullptr;
        RenderData* firstItem = nullptr;
        ObjectGroup* next = nullptr;
    };
    ObjectGroup* getFirstGroup() const { return groupHead; }
    int32_t getMarkedGroupCount() const { return markedGroupCount; }

private:
    ObjectGroup* groupHead = nullptr;
    ObjectGroup* groupTail = nullptr;
    int32_t markedGroupCount = 0;
    int32_t groupColors[kStencilGroups] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
