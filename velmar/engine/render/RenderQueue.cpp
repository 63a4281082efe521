/*
 * Collects draw items in linked lists and turns them into batches when the queue is rendered. An
 * iterator walks the list and says where a batch must end; the items in between are chained
 * together, and batches of several items are copied into one pair of streamed vertex and index
 * buffers. Filling and drawing keep separate running offsets, so both must visit batches and
 * attributes in the same order. The queue variants differ in how they link items and split
 * batches: by equal state, submission order, depth or source object. Items are borrowed and are
 * not deleted here.
 */
#include "velmar/engine/render/RenderQueue.h"

#include <cmath>
#include <cstring>

#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/Graphics20.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/VertexArrayBinding.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/services/Device.h"

namespace {

constexpr int32_t kReleaseGLEvent = 23;
// Animated vertices are interpolated while they are copied.
constexpr int kPositionInterpolationBit = 25;

// An item without an index buffer counts as 0 triangles, so it adds nothing to the index bytes
// planned for its batch.
int32_t itemTriangles(const RenderData* item)
{
    const IndexBuffer* indices = item->getIndexBuffer();
    return indices != nullptr ? static_cast<int32_t>(indices->primitiveCount) : 0;
}

// The program a copied batch is written for.
Shader* batchProgram(RenderBatch* batch)
{
    Shader* program = batch->renderState != nullptr ? batch->renderState->getProgram() : nullptr;
    // With the interpolation bit set, the same key without that bit is looked up on the base
    // shader, or on the program itself if it has no base. A failed lookup falls back to the
    // program as it was.
    if (program == nullptr || !program->getKey().bit(kPositionInterpolationBit))
        return program;
    ShaderFeatureKey key = program->getKey();
    key.setBit(kPositionInterpolationBit, false);
    Shader* base = program->getBaseShader() != nullptr ? program->getBaseShader() : program;
    Shader* plain = base->getVariant(key);
    return plain != nullptr ? plain : program;
}

// beginRender sets both for the length of a pass and finishRender passes null for both, so the
// graphics object does not keep pointing at a queue or camera after the pass.
void setFrontCameraAndQueue(Camera* camera, RenderQueue* queue)
{
    if (graphics == nullptr)
        return;
    graphics->setCamera(camera);
    graphics->setCurrentRenderQueue(queue);
}

// Mapped GL storage, or CPU staging uploaded at the end where mapping is missing.
struct MappedBuffer {
    uint32_t name = 0;
    bool index = false;
    int32_t bytes = 0;
    uint8_t* memory = nullptr;
    std::vector<uint8_t> staging;

    void map(uint32_t bufferName, bool isIndex, int32_t size)
    {
        name = bufferName;
        index = isIndex;
        bytes = size;
        void* mapped = isIndex ? graphicsDriver->mapIndexBuffer(name, size, GL_STREAM_DRAW)
                               : graphicsDriver->mapVertexBuffer(name, size, GL_STREAM_DRAW);
        memory = static_cast<uint8_t*>(mapped);
        // With no mapped pointer the writers get zero-filled CPU memory of the same size, so they
        // need not know which kind they write to.
        if (memory == nullptr) {
            staging.assign(static_cast<size_t>(size), 0);
            memory = staging.data();
        }
    }

    void unmap()
    {
        // An empty staging vector is what marks the mapped case. This relies on a size of at least
        // 1, which beginRender checks before it fills the buffers.
        if (staging.empty()) {
            if (index)
                graphicsDriver->unmapIndexBuffer(name);
            else
                graphicsDriver->unmapVertexBuffer(name);
            return;
        }
        if (index) {
            // In GL the element buffer binding belongs to the bound vertex array object, so the
            // buffer is bound through the graphics object's own binding before the upload.
            if (graphics->getOwnVertexArrayBinding() != nullptr)
                graphics->getOwnVertexArrayBinding()->bindWithIndexBuffer(name);
            gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, staging.data(), GL_STREAM_DRAW);
        } else {
            graphicsDriver->bindArrayBuffer(name);
            gl.bufferData(GL_ARRAY_BUFFER, bytes, staging.data(), GL_STREAM_DRAW);
        }
    }
};

}  // namespace

// Deleting an iterator frees the whole chain of iterators for nested queues below it, so a pass
// may be dropped halfway through a nested queue.
RenderQueueIterator::~RenderQueueIterator()
{
    delete nested;
}

// ---- RenderQueue -------------------------------------------------------------------------

RenderQueue::RenderQueue(const char* queueName) : name(queueName)
{
    addGlobalEventListener(kReleaseGLEvent, FunctorWrapper(this, &RenderQueue::releaseBuffers));
}

// The listener holds this object's pointer, so it has to be removed before the queue dies or a
// later release event would call into freed memory.
RenderQueue::~RenderQueue()
{
    removeGlobalEventListener(kReleaseGLEvent, FunctorWrapper(this, &RenderQueue::releaseBuffers));
    RenderQueue::releaseBuffers();
}

// Does nothing here; the ordered queue overrides it to stamp its next item.
void RenderQueue::breakBatch() {}

void RenderQueue::setOwnerData(const ShaderFeatureKey& value)
{
    ownerData = value;
}

void RenderQueue::setShaderType(int shaderType, int controllerIndex)
{
    shader = getShaderType(shaderType);
    controller = getShaderController(controllerIndex);
}

// Buffer names go to the graphics object for later deletion. Emptying the rings is enough to
// recover, since advanceBufferRing generates new names at the next fill; ringIndex may stay as it
// is because it is wrapped to the new size there.
void RenderQueue::releaseBuffers(Event*)
{
    if (graphics != nullptr) {
        for (uint32_t name : indexRing)
            graphics->deleteBufferLater(name);
        for (uint32_t name : vertexRing)
            graphics->deleteBufferLater(name);
    }
    indexRing.clear();
    vertexRing.clear();
}

bool RenderQueue::applyState(RenderState* state, RenderData* item)
{
    return graphics != nullptr && graphics->applyRenderState(state, item);
}

// The limit is exclusive: a value of 600 gives 2 buffers, 601 gives 3.
int RenderQueue::ringLengthFor(int32_t performanceValue)
{
    return performanceValue > 600 ? 3 : 2;
}

// Moves to the next buffer pair, so that a fill does not overwrite the pair the previous fill
// wrote and drew from. With three pairs the index runs 0, 1, 2, 0.
void RenderQueue::advanceBufferRing()
{
    const size_t length = static_cast<size_t>(ringLengthFor(devicePerformanceValue));
    // Both rings grow together, which is why checking one size is enough and one ringIndex serves
    // both. They do not shrink here, so the index wraps at the actual size and not at the wanted
    // length.
    while (indexRing.size() < length) {
        indexRing.push_back(graphics->genBuffer());
        vertexRing.push_back(graphics->genBuffer());
    }
    ringIndex = (ringIndex + 1) % static_cast<int32_t>(indexRing.size());
}

// Walks the iterator once and cuts the items into batches: an item flagged startsGroup closes the
// running batch and opens a new one, any other is chained on through batchNext. For A, B, C with
// the flag on C the result is the batches A-B and C. The byte totals it adds up size the buffers,
// and for grouped queues it also counts the batches of each group.
void RenderQueue::formBatches(RenderQueueIterator* it, RenderBatch*& first, RenderBatch*& last, int32_t& batchCount,
                              std::vector<int32_t>* batchesPerGroup, std::vector<int32_t>* groupColors)
{
    first = last = nullptr;
    batchCount = 0;
    RenderData* lastItem = nullptr;
    void* group = nullptr;

    auto open = [&](RenderData* item) {
        auto* batch = new RenderBatch();
        batch->itemCount = 1;
        batch->firstItem = item;
        // Only the first item is checked, and only a stamp of the current frame counts, so a stamp
        // left from an earlier frame has no effect.
        batch->breakStamped = item->batchBreakFrame == frameCounter;
        batch->totalTriangles = itemTriangles(item);
        batch->totalVertices = item->vertexCount;
        item->batchNext = nullptr;
        if (last != nullptr)
            last->next = batch;
        else
            first = batch;
        last = batch;
        ++batchCount;
        lastItem = item;
        if (batchesPerGroup != nullptr) {
            // The empty check is needed for the first group, because its pointer may be null just
            // like the initial value of group.
            if (batchesPerGroup->empty() || it->group != group) {
                group = it->group;
                batchesPerGroup->push_back(0);
                groupColors->push_back(it->groupColor);
            }
            ++batchesPerGroup->back();
        }
    };
    auto close = [&]() {
        RenderBatch* batch = last;
        // Must run before lastItem moves on, because the state is taken from the last item of the
        // batch being closed.
        batch->renderState = &lastItem->renderState;
        // A batch of one is normally drawn by its own node. It is copied as well when its state
        // flags are 0 and its scale is non-uniform.
        batch->copied = batch->itemCount > 1 || (lastItem->renderState.flags == 0 && lastItem->nonUniformScale);
        if (!batch->copied)
            return;
        const Shader* program = batch->renderState->getProgram();
        // A triangle is three 16-bit indices, hence 6 bytes. Two items of 10 and 20 triangles
        // reserve 180 index bytes; with 100 vertices in all and 24 bytes per vertex they reserve
        // 2400 vertex bytes.
        indexBytes += 6 * batch->totalTriangles;
        vertexBytes += batch->totalVertices * (program != nullptr ? program->getBytesPerVertex() : 0);
    };

    if (it->current == nullptr)
        return;
    open(it->current);
    for (nextItem(it); it->current != nullptr; nextItem(it)) {
        RenderData* item = it->current;
        if (it->startsGroup) {
            close();
            open(item);
            continue;
        }
        lastItem->batchNext = item;
        item->batchNext = nullptr;
        lastItem = item;
        ++last->itemCount;
        last->totalTriangles += itemTriangles(item);
        last->totalVertices += item->vertexCount;
    }
    close();
}

// Copies one batch into the mapped buffers, split into sub-batches because the indices are 16-bit.
// Each sub-batch is planned first from the items' counts, then every node writes its share through
// batchCursors. Both write pointers are references, so the next batch continues where this one
// stopped.
void RenderQueue::fillBatch(RenderBatch* batch, uint8_t*& indexWrite, uint8_t*& vertexWrite)
{
    Shader* program = batchProgram(batch);
    graphics->pushShader(program);
    BatchCursors cursors;
    RenderData* item = batch->firstItem;
    batch->subBatchCount = 0;
    while (item != nullptr && batch->subBatchCount < RenderBatch::kMaxSubBatches) {
        RenderBatch::SubBatch& sub = batch->subBatches[batch->subBatchCount++];
        sub = RenderBatch::SubBatch{};
        RenderData* firstOfSub = item;
        // An item is never split: if it does not fit in the remaining vertex room, it starts the
        // next sub-batch.
        while (item != nullptr && sub.plannedVertices + item->vertexCount <= kMaxSubBatchVertices) {
            sub.plannedVertices += item->vertexCount;
            sub.plannedTriangles += itemTriangles(item);
            item = item->batchNext;
        }
        // Cursors start afresh for each sub-batch, so an attribute the program does not have keeps
        // no pointer from the one before.
        cursors = BatchCursors{};
        if (program != nullptr) {
            for (const Shader::AttributeSlot* slot : program->getAttributesByLocation()) {
                if (slot == nullptr || slot->attributeId < 0 || slot->attributeId >= BatchCursors::kAttributeIds)
                    continue;
                // Attributes are laid out one after another, not interleaved. With 100 planned
                // vertices and a first attribute of 12 bytes, the second starts 1200 bytes further
                // on. The step uses the planned count, so the layout does not depend on what the
                // nodes really write.
                cursors.vertices[slot->attributeId] = vertexWrite;
                vertexWrite += static_cast<size_t>(sub.plannedVertices) * Shader::attributeBytesPerVertex(slot->attributeId);
            }
        }
        cursors.indices = indexWrite;
        cursors.vertexCapacity = sub.plannedVertices;
        cursors.indexEnd = indexWrite + static_cast<size_t>(sub.plannedTriangles) * 6;
        batchCursors = &cursors;
        for (RenderData* member = firstOfSub; member != item; member = member->batchNext) {
            if (member->node == nullptr)
                continue;
            const BatchedGeometry wrote = member->node->drawTriangles(this, member);
            sub.verticesWritten += wrote.vertices;
            sub.trianglesWritten += wrote.triangles;
            // Nodes write one after another into the same blocks, so each one's indices have to be
            // offset by the vertices already written.
            cursors.vertexBase += wrote.vertices;
            // Indices advance by what was written, not by what was planned, so they stay packed
            // when a node writes less. drawBatch moves indexOffset by the same written count.
            indexWrite += static_cast<size_t>(wrote.triangles) * 6;
        }
        // A node that claims more than it planned must not make the draw read past its data.
        if (sub.verticesWritten > sub.plannedVertices || sub.trianglesWritten > sub.plannedTriangles) {
            indexWrite = cursors.indexEnd;
            sub.verticesWritten = sub.trianglesWritten = 0;
        }
    }
    // The cursors live on this function's stack, so the member must not keep pointing at them
    // after the return.
    batchCursors = nullptr;
    graphics->popShader();
}

// Streams all copied batches of a pass into a single buffer pair, in list order. The ring has to
// advance first, since that also creates the buffers on first use. Both buffers are unmapped
// before beginRender returns, because GL may not draw from a mapped buffer.
void RenderQueue::fillDynamicBuffers(RenderBatch* first)
{
    advanceBufferRing();
    const size_t entry = static_cast<size_t>(ringIndex);
    MappedBuffer indexBuffer;
    MappedBuffer vertexBuffer;
    indexBuffer.map(indexRing[entry], true, indexBytes);
    vertexBuffer.map(vertexRing[entry], false, vertexBytes);
    uint8_t* indexWrite = indexBuffer.memory;
    uint8_t* vertexWrite = vertexBuffer.memory;
    for (RenderBatch* batch = first; batch != nullptr; batch = batch->next)
        if (batch->copied)
            fillBatch(batch, indexWrite, vertexWrite);
    indexBuffer.unmap();
    vertexBuffer.unmap();
}

void RenderQueue::deleteBatches(RenderBatch* first)
{
    while (first != nullptr) {
        RenderBatch* next = first->next;
        delete first;
        first = next;
    }
}

// Frees the iterator but not the batches: batchList is only cleared, so the caller must have
// deleted them by then.
void RenderQueue::finishRender(RenderQueueIterator* iterator)
{
    delete iterator;
    batchList = nullptr;
    setFrontCameraAndQueue(nullptr, nullptr);
}

RenderQueueIterator* RenderQueue::newIterator()
{
    auto* iterator = new RenderQueueIterator();
    resetIterator(iterator);
    return iterator;
}

// Sets up a pass: resets the byte totals and the draw offsets, builds the batches and fills the
// buffers. It returns null for an empty queue or without graphics, before the camera and queue are
// set, so the caller then simply returns without finishRender. Otherwise the caller owns the
// batches and the iterator.
RenderQueueIterator* RenderQueue::beginRender(std::vector<int32_t>* batchesPerGroup,
                                              std::vector<int32_t>* groupColors)
{
    indexBytes = vertexBytes = 0;
    vertexOffset = indexOffset = 0;
    if (empty || graphics == nullptr)
        return nullptr;
    setFrontCameraAndQueue(camera, this);
    RenderQueueIterator* iterator = createIterator();
    RenderBatch* last = nullptr;
    int32_t batchCount = 0;
    formBatches(iterator, batchList, last, batchCount, batchesPerGroup, groupColors);
    // Both totals must be positive, because neither buffer may be mapped with a size of 0. When
    // every batch is drawn by its own node, this step is skipped.
    if (indexBytes >= 1 && vertexBytes >= 1)
        fillDynamicBuffers(batchList);
    return iterator;
}

void RenderQueue::render(FrameBuffer*)
{
    RenderQueueIterator* iterator = beginRender(nullptr, nullptr);
    if (iterator == nullptr)
        return;
    for (RenderBatch* batch = batchList; batch != nullptr;) {
        // Read before the delete, since the batch holds the link.
        RenderBatch* next = batch->next;
        drawBatch(batch);
        delete batch;
        batch = next;
    }
    finishRender(iterator);
}

// Draws one batch either through its node or from the streamed buffers. For the second case
// vertexOffset and indexOffset carry on from the previous batch, so copied batches have to be
// drawn in the order in which they were filled.
void RenderQueue::drawBatch(RenderBatch* batch)
{
    if (batch == nullptr || batch->itemCount == 0)
        return;
    if (batch->breakStamped && graphics->getDrawFramebuffer() != nullptr)
        graphics->getDrawFramebuffer()->clear(false, false, true);
    // Null means a copied batch; applyState gets the same null and then has no single item to take
    // per-item state from.
    RenderData* single = batch->copied ? nullptr : batch->firstItem;
    if (!applyState(batch->renderState, single))
        return;
    if (single != nullptr) {
        if (single->node != nullptr)
            single->node->drawRenderData(single);
    } else if (!indexRing.empty()) {
        Shader* program = batch->renderState->getProgram();
        RenderData* direct = graphics->getDirectDrawData();
        const uint32_t vertexBuffer = vertexRing[static_cast<size_t>(ringIndex)];
        const uint32_t indexBuffer = indexRing[static_cast<size_t>(ringIndex)];
        for (int s = 0; s < batch->subBatchCount; ++s) {
            const RenderBatch::SubBatch& sub = batch->subBatches[s];
            direct->beginDirectDraw(program, 0);
            if (program != nullptr) {
                for (const Shader::AttributeSlot* slot : program->getAttributesByLocation()) {
                    if (slot == nullptr)
                        continue;
                    // With a GL buffer bound, the pointer argument is read as a byte offset into
                    // it.
                    const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(vertexOffset));
                    switch (slot->attributeId) {
                    case Shader::kAttributePosition:
                        direct->setAttributePointer(slot->location, vertexBuffer, GL_FLOAT, 3, false, 12, offset);
                        break;
                    case Shader::kAttributeNormal:
                    case Shader::kAttributeBinormal:
                    case Shader::kAttributeTangent:
                        // Three signed bytes are read per vertex with a stride of 4, so the fourth
                        // byte is skipped and each vertex stays 4-byte aligned.
                        direct->setAttributePointer(slot->location, vertexBuffer, GL_BYTE, 3, true, 4, offset);
                        break;
                    case Shader::kAttributeColor:
                        direct->setAttributePointer(slot->location, vertexBuffer, GL_UNSIGNED_BYTE, 4, true, 4, offset);
                        break;
                    case Shader::kAttributeTextureCoordDiffuse:
                    case Shader::kAttributeTextureCoordLightMap:
                    case Shader::kAttributeTextureCoordMixMask:
                        direct->setAttributePointer(slot->location, vertexBuffer, GL_FLOAT, 2, false, 8, offset);
                        break;
                    default:
                        break;
                    }
                    // Advances for every slot, including those the switch gives no pointer,
                    // because fillBatch reserved room by the planned count too. Using the written
                    // count here would shift every later attribute.
                    vertexOffset += Shader::attributeBytesPerVertex(slot->attributeId) * sub.plannedVertices;
                }
            }
            if (sub.trianglesWritten > 0)
                graphics->drawElements(direct, GL_TRIANGLES, 3 * sub.trianglesWritten, GL_UNSIGNED_SHORT,
                                       static_cast<int>(indexBuffer),
                                       reinterpret_cast<const void*>(static_cast<uintptr_t>(indexOffset)),
                                       sub.verticesWritten);
            direct->endDirectDraw();
            // For 10 written triangles the next sub-batch's indices start 60 bytes further on.
            indexOffset += 6 * sub.trianglesWritten;
        }
    }
    graphicsDriver->disableStencilTest();
}

// ---- unordered -----------------------------------------------------------------------------

RenderQueueUnorderedBatch::RenderQueueUnorderedBatch(const char* queueName) : RenderQueue(queueName) {}

namespace {

// The words the buckets compare: those of RenderData::stateDiffers, without the stamp.
bool sameStateWords(const RenderState& a, const RenderState& b)
{
    // The flags word is not compared, since addItem sends every item with non-zero flags to the
    // side list before it looks at the buckets. The arrays are compared whole, so a difference in
    // any entry keeps two items apart.
    return a.clipX == b.clipX && a.clipY == b.clipY && a.clipWidth == b.clipWidth && a.clipHeight == b.clipHeight &&
           a.programId == b.programId && a.perPixelLight == b.perPixelLight && a.occluderTag == b.occluderTag &&
           a.specularIntensity10 == b.specularIntensity10 && a.lineWidth10 == b.lineWidth10 &&
           a.effectPercentage == b.effectPercentage &&
           std::memcmp(a.textureNames, b.textureNames, sizeof a.textureNames) == 0 &&
           std::memcmp(a.lightSlots, b.lightSlots, sizeof a.lightSlots) == 0 && a.drawFlags == b.drawFlags &&
           a.colorOverlayValue == b.colorOverlayValue;
}

}  // namespace

// Gathers items of equal state in one bucket, whatever the order they arrive in, so each bucket
// becomes one batch. The scan is linear over the buckets. Items with non-zero flags go to a side
// list, newest first.
void RenderQueueUnorderedBatch::addItem(RenderData* item)
{
    if (item == nullptr)
        return;
    if (item->renderState.flags != 0) {
        item->queueNext = sideList;
        sideList = item;
        empty = false;
        return;
    }
    for (int32_t i = 0; i < bucketCount; ++i) {
        RenderData* first = buckets[i];
        if (sameStateWords(first->renderState, item->renderState)) {
            // Inserted behind the first item, so the bucket's head, whose state stands for the
            // bucket, never changes. Adding A, B, C of equal state gives A, C, B.
            item->queueNext = first->queueNext;
            first->queueNext = item;
            empty = false;
            return;
        }
    }
    // Once all buckets are taken, an item with a new state is not queued; items that match an
    // existing bucket still get in.
    if (bucketCount >= kMaxBuckets)
        return;
    item->queueNext = nullptr;
    buckets[bucketCount++] = item;
    empty = false;
}

// The old bucket pointers and the items' links stay behind, but bucketCount of 0 hides the former
// and addItem rewrites the latter.
void RenderQueueUnorderedBatch::clear()
{
    sideList = nullptr;
    bucketCount = 0;
    empty = true;
}

RenderQueueIterator* RenderQueueUnorderedBatch::createIterator()
{
    return newIterator();
}

void RenderQueueUnorderedBatch::resetIterator(RenderQueueIterator* it)
{
    it->previous = nullptr;
    it->bucketIndex = 0;
    it->startsGroup = false;
    // Without buckets the walk starts on the side list. bucketIndex is then already equal to
    // bucketCount, which is how nextItem knows it is there.
    it->current = bucketCount > 0 ? buckets[0] : sideList;
}

void RenderQueueUnorderedBatch::nextItem(RenderQueueIterator* it)
{
    if (it->current == nullptr)
        return;
    it->previous = it->current;
    it->current = it->current->queueNext;
    if (it->current != nullptr) {
        // Within a bucket a batch never ends. On the side list every item starts its own, and as
        // its flags are non-zero it is not copied, so its node draws it.
        it->startsGroup = it->bucketIndex >= bucketCount;
        return;
    }
    // End of a list: the next bucket, then the side list, then nothing.
    if (it->bucketIndex >= bucketCount)
        return;
    // With two buckets the index goes 0, 1, 2, where 2 means the side list. If that is empty,
    // current becomes null and the walk ends.
    ++it->bucketIndex;
    it->current = it->bucketIndex < bucketCount ? buckets[it->bucketIndex] : sideList;
    it->startsGroup = true;
}

// ---- ordered -------------------------------------------------------------------------------

RenderQueueOrderedBatch::RenderQueueOrderedBatch(const char* queueName) : RenderQueue(queueName)
{
    acceptsNumbered = true;
}

// Appends at the tail, so items are drawn in the order they were submitted. A pending break is
// stamped on this one item and used up.
void RenderQueueOrderedBatch::addItem(RenderData* item)
{
    if (item == nullptr)
        return;
    item->queueNext = nullptr;
    if (tail != nullptr)
        tail->queueNext = item;
    else
        head = item;
    tail = item;
    if (breakPending) {
        item->batchBreakFrame = frameCounter;
        breakPending = false;
    }
    empty = false;
}

// Only remembers the break until an item arrives; several calls before that count as one. clear
// does not reset it, so a break with no item after it carries over.
void RenderQueueOrderedBatch::breakBatch()
{
    breakPending = true;
}

// Nested queues are cleared and detached along with their items, so an item that is submitted
// again does not bring old nested content with it.
void RenderQueueOrderedBatch::clear()
{
    for (RenderData* item = head; item != nullptr; item = item->queueNext) {
        if (item->nestedQueue != nullptr) {
            item->nestedQueue->clear();
            item->nestedQueue = nullptr;
        }
    }
    head = tail = nullptr;
    empty = true;
}

RenderQueueIterator* RenderQueueOrderedBatch::createIterator()
{
    return newIterator();
}

void RenderQueueOrderedBatch::resetIterator(RenderQueueIterator* it)
{
    // Lets an iterator that stopped inside a nested queue be restarted without leaking the inner
    // one.
    delete it->nested;
    it->nested = nullptr;
    it->nestedOwner = nullptr;
    it->previous = nullptr;
    it->startsGroup = false;
    it->current = head;
}

// Visits an item first, then everything in its nested queue, then its successor. With A holding X
// and Y, followed by B, the order is A, X, Y, B. A nested queue steps its own iterator, so deeper
// nesting works the same way.
void RenderQueueOrderedBatch::nextItem(RenderQueueIterator* it)
{
    if (it->current == nullptr)
        return;
    it->previous = it->current;
    if (it->nested != nullptr) {
        // The queue is reached through the remembered owner, because the current item is now one
        // from inside the nested queue. The owner must therefore keep its nestedQueue until the
        // walk is over.
        RenderQueue* nestedQueue = it->nestedOwner->nestedQueue;
        nestedQueue->nextItem(it->nested);
        if (it->nested->current != nullptr) {
            it->current = it->nested->current;
            it->startsGroup = it->nested->startsGroup;
            return;
        }
        it->current = it->nestedOwner->queueNext;
        // Leaving a nested queue always starts a new batch, without comparing states. Entering one
        // compares its first item with the owner.
        it->startsGroup = true;
        delete it->nested;
        it->nested = nullptr;
        it->nestedOwner = nullptr;
        return;
    }
    RenderData* previous = it->previous;
    if (previous->nestedQueue != nullptr && !previous->nestedQueue->isEmpty()) {
        RenderQueueIterator* nested = previous->nestedQueue->createIterator();
        if (nested->current != nullptr) {
            it->nested = nested;
            it->nestedOwner = previous;
            it->current = nested->current;
            it->startsGroup = it->current->stateDiffers(previous);
            return;
        }
        delete nested;
    }
    it->current = previous->queueNext;
    it->startsGroup = it->current == nullptr || it->current->stateDiffers(previous);
}

// ---- sorted --------------------------------------------------------------------------------

RenderQueueSortedBatch::RenderQueueSortedBatch(const char* queueName) : RenderQueue(queueName) {}

// Keeps the list sorted by falling depth with a linear insertion. Equal depths stay in submission
// order: adding 3 to 5, 3 puts it last, adding 4 puts it between them. Beyond kMaxItems, items are
// not queued.
void RenderQueueSortedBatch::addItem(RenderData* item)
{
    if (item == nullptr || itemCount >= kMaxItems)
        return;
    ++itemCount;
    // Before the first item of a smaller depth; NaN compares with nothing and goes last.
    RenderData** link = &head;
    while (*link != nullptr && !((*link)->sortDepth < item->sortDepth))
        link = &(*link)->queueNext;
    item->queueNext = *link;
    *link = item;
    empty = false;
}

void RenderQueueSortedBatch::clear()
{
    head = nullptr;
    itemCount = 0;
    empty = true;
}

RenderQueueIterator* RenderQueueSortedBatch::createIterator()
{
    return newIterator();
}

void RenderQueueSortedBatch::resetIterator(RenderQueueIterator* it)
{
    it->previous = nullptr;
    it->startsGroup = false;
    it->current = head;
}

void RenderQueueSortedBatch::nextItem(RenderQueueIterator* it)
{
    if (it->current == nullptr)
        return;
    it->previous = it->current;
    it->current = it->current->queueNext;
    it->startsGroup = it->current != nullptr && it->current->stateDiffers(it->previous);
}

// ---- obscured objects ---------------------------------------------------------------------

RenderQueueObscuredObjects::RenderQueueObscuredObjects(const char* queueName) : RenderQueue(queueName) {}

RenderQueueObscuredObjects::~RenderQueueObscuredObjects()
{
    RenderQueueObscuredObjects::clear();
}

// Groups items by the split source of their node; those without a node or source share one group
// keyed by null. Groups keep the order of their first item, while items inside a group are put in
// front: A1, B1, A2 gives A2, A1 and then B1.
void RenderQueueObscuredObjects::addItem(RenderData* item)
{
    if (item == nullptr)
        return;
    DisplayObject* node = item->node != nullptr ? item->node->getSplitSource() : nullptr;
    for (ObjectGroup* group = groupHead; group != nullptr; group = group->next) {
        if (group->node == node) {
            item->queueNext = group->firstItem;
            group->firstItem = item;
            return;
        }
    }
    auto* group = new ObjectGroup();
    group->node = node;
    group->firstItem = item;
    item->queueNext = nullptr;
    if (groupTail != nullptr)
        groupTail->next = group;
    else
        groupHead = group;
    groupTail = group;
    empty = false;
}

// The groups are owned here and freed; the items they point to are not touched.
void RenderQueueObscuredObjects::clear()
{
    while (groupHead != nullptr) {
        ObjectGroup* next = groupHead->next;
        delete groupHead;
        groupHead = next;
    }
    groupTail = nullptr;
    empty = true;
}

namespace {

// Returns -1 for a group without a node. The overlay pass treats that value as having no colour of
// its own.
int32_t groupColorOf(const RenderQueueObscuredObjects::ObjectGroup* group)
{
    return group != nullptr && group->node != nullptr ? group->node->getSplitKey() : -1;
}

}  // namespace

RenderQueueIterator* RenderQueueObscuredObjects::createIterator()
{
    return newIterator();
}

void RenderQueueObscuredObjects::resetIterator(RenderQueueIterator* it)
{
    it->previous = nullptr;
    it->startsGroup = false;
    it->groupNumber = 0;
    it->group = groupHead;
    it->groupColor = groupColorOf(groupHead);
    it->current = groupHead != nullptr ? groupHead->firstItem : nullptr;
}

void RenderQueueObscuredObjects::nextItem(RenderQueueIterator* it)
{
    if (it->current == nullptr)
        return;
    it->previous = it->current;
    it->current = it->current->queueNext;
    if (it->current != nullptr) {
        it->startsGroup = it->current->stateDiffers(it->previous);
        return;
    }
    auto* group = static_cast<ObjectGroup*>(it->group);
    ObjectGroup* next = group != nullptr ? group->next : nullptr;
    // current is already null here, which ends the walk.
    if (next == nullptr)
        return;
    it->group = next;
    ++it->groupNumber;
    it->groupColor = groupColorOf(next);
    it->current = next->firstItem;
    // A change of group always ends the batch, even between equal states, because each group has
    // to write its own stencil bit. A group is created with its first item, so current is never
    // null here.
    it->startsGroup = true;
}

// Replaces the normal state setup with a marking pass: colour and depth stay untouched, and only
// the stencil is written, where the geometry lies behind the depth already in the buffer.
bool RenderQueueObscuredObjects::applyState(RenderState* state, RenderData* item)
{
    if (state == nullptr || graphics == nullptr)
        return false;
    GL2ESGraphicsDriver* driver = graphicsDriver;
    // Needed for every batch, since drawBatch switches the stencil test off after each one.
    driver->enableStencilTest();
    driver->setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, GL_FRONT_AND_BACK);
    driver->setStencilFunc(GL_ALWAYS, 255, 255, GL_FRONT_AND_BACK);
    // The reference value is 255, but the mask lets only this group's bit through: group 3 writes
    // bit value 8 and leaves the marks of the others alone.
    driver->setStencilMask(1u << (markedGroupCount % 32));
    driver->disableColorWrite();
    auto* front = static_cast<Graphics20*>(graphics);
    if (!front->applyClipping(state, false))
        return false;

    state->getShaderProgram();
    Shader* program = state->getProgram();
    Shader* custom = item != nullptr ? item->renderState.getCustomShaderProgram() : nullptr;
    // After this, custom is non-null only if the item brings a program that differs from the
    // state's own.
    if (custom != nullptr && custom != program)
        program = custom;
    else
        custom = nullptr;
    graphics->useProgram(program);

    driver->disableBlending();
    driver->enableDepthTest();
    // A fragment passes only if it is farther than the stored depth, so with GL_REPLACE on a pass
    // the hidden parts get marked. Depth writes are off, so later groups are tested against the
    // same depth.
    driver->setDepthFunc(GL_GREATER);
    driver->disableDepthWrite();

    front->bindStateTextures(state, custom);

    const uint16_t flags = state->drawFlags;
    const bool cameraSpace = (flags & RenderState::kDrawCameraSpace) != 0;
    // A copied batch mixes items from several nodes and has no single world matrix, so it uses the
    // camera matrices; a lone item uses its node's.
    if (cameraSpace)
        graphics->useScreenSpaceMatrices();
    else if (item != nullptr)
        graphics->useModelMatrix(item->node != nullptr ? &item->node->world : nullptr);
    else
        graphics->useCameraMatrices();
    if (item != nullptr && program != nullptr && program->getKey().bit(28)) {
        // One entry more than diffuseMixCount, at most 5: a count of 2 copies three entries, a
        // count of 7 copies five.
        const int pairs = std::min<int>(item->renderState.diffuseMixCount + 1, 5);
        for (int i = 0; i < pairs; ++i)
            graphics->tiling[i] = item->renderState.tiling[i];
    }
    front->applyCulling(state, item != nullptr);
    return true;
}

// Marks each group in the stencil, then draws the overlays for the marked groups. The counts from
// formBatches tell which batches belong together: with 2 and 1, the first two batches share one
// stencil bit and the third uses the next.
void RenderQueueObscuredObjects::render(FrameBuffer*)
{
    markedGroupCount = 0;
    std::vector<int32_t> batchesPerGroup;
    std::vector<int32_t> colors;
    RenderQueueIterator* iterator = beginRender(&batchesPerGroup, &colors);
    if (iterator == nullptr)
        return;
    RenderBatch* batch = batchList;
    for (size_t g = 0; g < batchesPerGroup.size(); ++g) {
        for (int32_t b = 0; b < batchesPerGroup[g] && batch != nullptr; ++b) {
            RenderBatch* next = batch->next;
            groupColors[markedGroupCount] = colors[g];
            drawBatch(batch);
            delete batch;
            batch = next;
        }
        ++markedGroupCount;
        // All stencil bits are in use, so their overlays are drawn now. That resets
        // markedGroupCount, and the next group starts at the first bit again.
        if (markedGroupCount == kStencilGroups)
            drawObscuredOverlays();
    }
    deleteBatches(batch);
    finishRender(iterator);
    // Draws the groups marked since the last full set; with none left the loop does nothing.
    drawObscuredOverlays();
    // applyState turned colour writes off for marking, and later drawing would stay invisible if
    // they were left off.
    graphicsDriver->enableColorWrite();
    graphicsDriver->disableStencilTest();
}

// Draws one full-screen quad per marked group, limited to the pixels that carry its bit. A pixel
// marked by two groups gets both overlays, in group order.
void RenderQueueObscuredObjects::drawObscuredOverlays()
{
    GL2ESGraphicsDriver* driver = graphicsDriver;
    for (int32_t i = 0; i < markedGroupCount; ++i) {
        const int32_t color = groupColors[i];
        graphics->setGlobalColorPacked(static_cast<uint32_t>(color));
        ShaderFeatureKey key;
        key.setBit(51, true);
        if (color != -1)
            key.setBit(7, true);
        Shader* program = getShaderVariant(0, key);
        driver->enableBlending();
        driver->enableColorWrite();
        driver->disableDepthTest();
        driver->disableDepthWrite();
        // Has to be switched on for each quad because the end of the loop body switches it off.
        // The keep operations leave the marks unchanged for the quads that follow.
        driver->enableStencilTest();
        driver->setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, GL_FRONT_AND_BACK);
        // The mask applies to both sides of the comparison. For group 2 it is 4, so the test
        // becomes 4 == (stencil & 4) and ignores all other bits.
        driver->setStencilFunc(GL_EQUAL, 255, 1u << i, GL_FRONT_AND_BACK);
        graphics->drawScreenQuad(program, false, 0.0f);
        driver->disableStencilTest();
    }
    markedGroupCount = 0;
}
