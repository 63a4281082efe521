/*
 * Turns a geometry, an index buffer and a render state into a GL draw, and picks the render queue
 * that will run it. bindForDraw sorts the geometry's arrays by shader location, chooses between
 * client memory, streaming and existing GL buffers, sets the attribute pointers and issues the
 * draw. Streamed vertices go through a ring of dynamic buffers, each with its own vertex array
 * binding. That binding caches the attribute state, so unchanged pointers cost no GL call. The
 * beginDirectDraw to endDirectDraw path lets a caller set pointers by hand instead.
 */
#include "velmar/engine/render/RenderData.h"

#include <algorithm>
#include <cstring>

#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/VertexArrayBinding.h"
#include "velmar/engine/math/VertexStreams.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Layer.h"

RenderData::RenderData()
{
    renderState.reset();
    renderState.setOwner(this);
}

RenderData::~RenderData()
{
    // Entries go first, because releasing them reads the ring array and its size.
    releaseBuffers();
    delete[] ring;
    ring = nullptr;
    ringSize = 0;
    // The geometry and index buffer members release what they own.
}

// ---------------------------------------------------------------------------
// Buffer ring

void RenderData::releaseEntry(int index)
{
    DynamicBuffer* entry = ring[index];
    if (entry == nullptr)
        return;
    if (entry->glName != 0 && graphics != nullptr)
        graphics->deleteBufferLater(entry->glName);
    // The current binding is only an alias of an entry's binding, so it is dropped before the
    // object behind it is deleted.
    if (vertexArrayBinding == entry->binding)
        vertexArrayBinding = nullptr;
    delete entry->binding;
    delete entry;
    // A null slot tells currentEntry() to make a fresh entry when it is next needed.
    ring[index] = nullptr;
}

void RenderData::releaseBuffers()
{
    for (int i = 0; i < ringSize; ++i)
        releaseEntry(i);
    // The ring keeps its size and refills on demand. Forgetting the program makes the next
    // bindForDraw rebuild its attribute pairs.
    boundProgram = nullptr;
    vertexArrayBinding = nullptr;
}

void RenderData::resizeBufferRing(int count)
{
    if (count < 0)
        count = 0;
    if (count < ringSize) {
        // Shrinking releases the tail but keeps the pointer array, lowering only ringSize. Going
        // from 3 to 2 while on index 2 releases that entry and restarts at index 0.
        for (int i = count; i < ringSize; ++i)
            releaseEntry(i);
        ringSize = count;
        if (ringIndex >= ringSize)
            ringIndex = 0;
        return;
    }
    if (count == ringSize)
        return;
    // The trailing parentheses null every slot, which currentEntry() relies on to recognise those
    // not yet made.
    DynamicBuffer** grown = new DynamicBuffer*[static_cast<size_t>(count)]();
    for (int i = 0; i < ringSize; ++i)
        grown[i] = ring[i];
    delete[] ring;
    ring = grown;
    ringSize = count;
}

RenderData::DynamicBuffer* RenderData::currentEntry()
{
    if (ringSize <= 0)
        return nullptr;
    // A reference to the slot, so that the new entry is stored in the ring and not just in a
    // local.
    DynamicBuffer*& entry = ring[ringIndex];
    if (entry == nullptr) {
        entry = new DynamicBuffer();
        if (graphics != nullptr)
            entry->glName = graphics->genBuffer();
    }
    return entry;
}

VertexArrayBinding* RenderData::entryBinding(DynamicBuffer* entry)
{
    if (entry == nullptr)
        return nullptr;
    // The binding is made on first use and belongs to the entry; releaseEntry deletes it. Without
    // a graphics driver it wraps vertex array 0.
    if (entry->binding == nullptr)
        entry->binding = new VertexArrayBinding(graphicsDriver != nullptr ? graphicsDriver->genVertexArray() : 0);
    return entry->binding;
}

uint32_t RenderData::getDynamicBuffer()
{
    DynamicBuffer* entry = currentEntry();
    // Asking for the name creates the current entry if needed; an empty ring gives 0.
    return entry != nullptr ? entry->glName : 0;
}

uint32_t RenderData::mapNextDynamicBuffer(int bytes, uint32_t usage, void** writable)
{
    // Stepping on first leaves the buffer written last time alone, as the GPU may still be drawing
    // from it. With 3 entries the index runs 0, 1, 2, 0; a ring of one reuses its only buffer.
    if (ringSize > 0)
        ringIndex = (ringIndex + 1) % ringSize;
    DynamicBuffer* entry = currentEntry();
    // Cleared before the early return, so the caller never reads a leftover pointer. A null here
    // with a nonzero name returned means that the mapping itself gave nothing.
    if (writable != nullptr)
        *writable = nullptr;
    if (entry == nullptr || graphicsDriver == nullptr)
        return 0;
    void* mapped = graphicsDriver->mapVertexBuffer(entry->glName, bytes, usage);
    if (writable != nullptr)
        *writable = mapped;
    return entry->glName;
}

void RenderData::unmapDynamicBuffer()
{
    // Unmaps whichever entry is current, so it must run before another mapNextDynamicBuffer or a
    // streamed bindForDraw moves the ring on.
    DynamicBuffer* entry = currentEntry();
    if (entry != nullptr && graphicsDriver != nullptr)
        graphicsDriver->unmapVertexBuffer(entry->glName);
}

// ---------------------------------------------------------------------------
// Content

Geometry* RenderData::createGeometry()
{
    Geometry* made = new Geometry();
    geometry.reset(made, OwningPointer<Geometry>::kObject, true);
    return made;
}

void RenderData::setGeometry(Geometry* borrowed)
{
    geometry.reset(borrowed, OwningPointer<Geometry>::kBorrowed, false);
    // The cull setting is read from the geometry at this moment; changing cullWhileOpaque
    // afterwards has no effect here until setGeometry is called again.
    renderState.setCullBackFacesWhenOpaque(borrowed != nullptr && borrowed->cullWhileOpaque);
}

IndexBuffer* RenderData::createIndexBuffer()
{
    IndexBuffer* made = new IndexBuffer();
    indexBuffer.reset(made, OwningPointer<IndexBuffer>::kObject, true);
    return made;
}

void RenderData::setIndexBuffer(IndexBuffer* borrowed)
{
    indexBuffer.reset(borrowed, OwningPointer<IndexBuffer>::kBorrowed, false);
}

void RenderData::copyRenderState(const RenderState& state)
{
    renderState.copyFrom(state);
}

// ---------------------------------------------------------------------------
// Shader and queue

void RenderData::setShaderByType(int shaderType, int controllerIndex)
{
    // Marks the shader as the caller's choice, which stops selectRenderQueue from replacing it
    // with the queue's shader.
    explicitShader = true;
    renderState.setShaderType(getShaderType(shaderType), getShaderController(controllerIndex), ShaderFeatureKey());
}

void RenderData::setShaderByName(const std::string& name, int controllerIndex)
{
    explicitShader = true;
    renderState.setShaderType(getShaderByName(name), getShaderController(controllerIndex), ShaderFeatureKey());
}

void RenderData::clearShader()
{
    // Hands the choice back to the queue. The controller and the extra key are passed through
    // unchanged.
    explicitShader = false;
    renderState.setShaderType(nullptr, renderState.getController(), renderState.getExtraKey());
}

void RenderData::setQueueFlags(uint32_t bits)
{
    // The cached queue was chosen for the old flags, so it is dropped only when a bit really
    // changes. With flags 1, asking for 3 adds a bit and drops it; asking for 1 again keeps it.
    if ((queueFlags & bits) == bits)
        return;
    queueFlags |= bits;
    cachedQueue = nullptr;
}

void RenderData::clearQueueFlags(uint32_t bits)
{
    if ((queueFlags & bits) == 0)
        return;
    queueFlags &= ~bits;
    cachedQueue = nullptr;
}

bool RenderData::selectRenderQueue(DisplayObject* owner, Layer* layer)
{
    // A queue already chosen is kept as long as a base shader is set; changing the queue flags
    // clears it and forces a new choice. The result is true only when this call changed the base
    // shader.
    if (cachedQueue != nullptr && renderState.getBaseShader() != nullptr)
        return false;
    if (layer == nullptr)
        return false;
    cachedQueue = layer->getRenderQueueFor(owner, queueFlags);
    if (cachedQueue == nullptr)
        return false;
    const bool depthTested3D = owner != nullptr && owner->depthTested3D;
    // The depth test is off unless the queue forces it or the owner is depth tested in 3D.
    renderState.setDrawFlag(RenderState::kDrawNoDepthTest, !cachedQueue->forcesDepthTest && !depthTested3D);
    // The conditional applies to the whole || expression: if the queue has a depth write setting
    // or the owner is depth tested, the queue's noDepthWrites decides; otherwise depth writes are
    // off.
    renderState.setDrawFlag(RenderState::kDrawNoDepthWrite, cachedQueue->hasDepthWriteSetting || depthTested3D
                                                                ? cachedQueue->noDepthWrites
                                                                : true);
    // Placed after the depth flags, so an object with its own shader still takes the queue's depth
    // behaviour.
    if (explicitShader)
        return false;
    Shader* before = renderState.getBaseShader();
    renderState.setShaderType(cachedQueue->getShader(), cachedQueue->getController(), cachedQueue->getOwnerData());
    return renderState.getBaseShader() != before;
}

void RenderData::submitToQueue(int forcedQueueIndex, Layer* layer)
{
    RenderQueue* queue = cachedQueue;
    if (queue == nullptr)
        return;
    // A negative index means no numbered queue is wanted, and the item goes to the cached queue.
    if (forcedQueueIndex >= 0 && queue->acceptsNumberedQueues() && layer != nullptr) {
        bool created = false;
        RenderQueue* numbered = layer->getRenderQueue(forcedQueueIndex, &created);
        if (numbered != nullptr) {
            // A numbered queue that already existed takes the item directly. One created by this
            // call is remembered in nestedQueue instead, and the item itself joins the cached
            // queue below.
            if (!created) {
                numbered->addItem(this);
                return;
            }
            nestedQueue = numbered;
        }
    }
    queue->addItem(this);
}

bool RenderData::stateDiffers(const RenderData* other) const
{
    if (other == nullptr)
        return false;
    const RenderState& a = renderState;
    const RenderState& b = other->renderState;
    // Nonzero flags on either side count as a difference even when both are equal, so such states
    // are never reported as matching.
    if (a.flags != 0 || b.flags != 0)
        return true;
    // Setting batchBreakFrame to the current frame forces a difference for that frame only; it
    // lapses once frameCounter moves on.
    if (batchBreakFrame == frameCounter)
        return true;
    return a.clipX != b.clipX || a.clipY != b.clipY || a.clipWidth != b.clipWidth || a.clipHeight != b.clipHeight ||
           a.programId != b.programId || a.perPixelLight != b.perPixelLight || a.occluderTag != b.occluderTag ||
           a.specularIntensity10 != b.specularIntensity10 || a.lineWidth10 != b.lineWidth10 ||
           a.effectPercentage != b.effectPercentage ||
           std::memcmp(a.textureNames, b.textureNames, sizeof a.textureNames) != 0 ||
           std::memcmp(a.lightSlots, b.lightSlots, sizeof a.lightSlots) != 0 || a.drawFlags != b.drawFlags ||
           a.colorOverlayValue != b.colorOverlayValue;
}

// ---------------------------------------------------------------------------
// Binding and drawing

void RenderData::buildAttributeBindings(Shader* program)
{
    Geometry* geo = geometry.get();
    // bindForDraw compares this with the live count to tell whether arrays were added, removed or
    // changed since.
    geometryChangeSeen = geo != nullptr ? geo->changeCount : 0;
    rebindNeeded = true;
    clientCount = bufferCount = streamedCount = 0;
    streamedBytes = 0;
    locationsWithArrays = 0;
    const auto& locations = program->getAttributesByLocation();
    const int attributeCount = static_cast<int>(locations.size());
    if (static_cast<int>(bindingPairs.size()) < 2 * attributeCount)
        bindingPairs.resize(static_cast<size_t>(2 * attributeCount));
    // The pair list has three runs in 2N slots: client arrays from 0 up, buffer arrays from N up,
    // streamed arrays from 2N - 1 down. A location adds at most one pair to the upper half, so the
    // last two never meet. With N = 4, two buffer arrays take 4 and 5 and two streamed ones take 7
    // and 6. The half is stored because the vector never shrinks for a smaller program.
    pairHalf = attributeCount;
    const int middle = attributeCount;
    const int last = 2 * attributeCount - 1;
    bool anyBufferOnly = false;
    for (int location = 0; location < attributeCount && geo != nullptr; ++location) {
        const Shader::AttributeSlot* slot = locations[static_cast<size_t>(location)];
        if (slot == nullptr)
            continue;
        VertexAttributeArray* array = nullptr;
        for (VertexAttributeArray* candidate : geo->getArrays()) {
            // The first array of the wanted kind wins; later ones of the same kind are ignored for
            // this location.
            if (candidate != nullptr && candidate->attributeSlot == slot->dataKind) {
                array = candidate;
                break;
            }
        }
        if (array == nullptr)
            continue;
        // The mask has 32 bits, and shifting by more would be undefined.
        if (location < 32)
            locationsWithArrays |= 1u << location;
        const bool client = array->getData() != nullptr;
        const bool buffer = array->glBuffer != 0;
        if (client) {
            bindingPairs[static_cast<size_t>(clientCount++)] = {location, array};
            // An array with both copies is listed as client and as buffer, so it can serve
            // whichever path is chosen below. Only arrays without a GL buffer count towards the
            // streamed bytes: 100 vertices of stride 12 add 1200.
            if (buffer) {
                bindingPairs[static_cast<size_t>(middle + bufferCount++)] = {location, array};
            } else {
                bindingPairs[static_cast<size_t>(last - streamedCount++)] = {location, array};
                streamedBytes += static_cast<int32_t>(array->stride) * static_cast<int32_t>(array->vertexCount);
            }
        } else if (buffer) {
            bindingPairs[static_cast<size_t>(middle + bufferCount++)] = {location, array};
            anyBufferOnly = true;
        }
    }
    // Drawing straight from client memory needs a client copy of every matched array, so a single
    // buffer-only array rules it out. A geometry without matches also lands here, with nothing to
    // bind.
    if (!anyBufferOnly && streamedBytes <= kDirectDrawLimit) {
        useClientArraysDirectly = true;
        streamedArraysPresent = false;
        bufferArraysPresent = false;
    } else {
        useClientArraysDirectly = false;
        streamedArraysPresent = streamedCount > 0;
        bufferArraysPresent = bufferCount > 0;
    }
    boundProgram = program;
}

void RenderData::bindForDraw(Shader* program)
{
    if (program == nullptr || graphics == nullptr)
        return;
    Geometry* geo = geometry.get();
    // The sorted pairs are reused while the program and the change count stay as last seen.
    // Without a geometry they are rebuilt on every draw.
    if (program != boundProgram || geo == nullptr || geo->changeCount != geometryChangeSeen)
        buildAttributeBindings(program);
    // Client memory is only drawn through the default vertex array; the
    // streamed draw goes through the ring entry it streams into.
    if (useClientArraysDirectly || directDrawActive) {
        vertexArrayBinding = graphics->getOwnVertexArrayBinding();
    } else {
        // The ring moves on before the binding is chosen, so that streamClientArrays writes into
        // the same entry whose vertex array is bound. Draws that only read GL buffers stay on the
        // current entry and can reuse its cached pointers.
        if (streamedArraysPresent && ringSize > 0)
            ringIndex = (ringIndex + 1) % ringSize;
        vertexArrayBinding = entryBinding(currentEntry());
    }
    if (vertexArrayBinding == nullptr)
        return;
    // The attribute passes below index the cached state by shader location, so there must be room
    // for all of them first.
    vertexArrayBinding->reserveAttributes(static_cast<int>(program->getAttributesByLocation().size()));
    vertexArrayBinding->bind();
    bindAttributes();
    bindMissingAttributes();

    IndexBuffer* indexes = indexBuffer.get();
    // Binding 0 matters for client indices: with an element buffer bound, GL would take their
    // address as an offset into it.
    vertexArrayBinding->bindWithIndexBuffer(indexes != nullptr ? indexes->glBuffer : 0);
    if (indexes == nullptr)
        return;
    const GLenum mode = renderState.hasDrawFlag(RenderState::kDrawLines) ? GL_LINES : indexes->mode;
    // Three sources in order: a GL buffer read from byteOffset, client memory read through its
    // pointer, or no indices at all, where indexCount vertices are drawn in sequence.
    if (indexes->glBuffer != 0)
        gl.drawElements(mode, static_cast<GLsizei>(indexes->indexCount), indexes->indexType,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(indexes->byteOffset)));
    else if (indexes->indices != nullptr)
        gl.drawElements(mode, static_cast<GLsizei>(indexes->indexCount), indexes->indexType, indexes->indices);
    else
        gl.drawArrays(mode, 0, static_cast<GLsizei>(indexes->indexCount));
}

void RenderData::bindMissingAttributes()
{
    if (boundProgram == nullptr || vertexArrayBinding == nullptr)
        return;
    const auto& locations = boundProgram->getAttributesByLocation();
    VertexArrayBinding::Attribute* attributes = vertexArrayBinding->getAttributes();
    const int known = vertexArrayBinding->getAttributeCount();
    for (int location = 0; location < static_cast<int>(locations.size()) && location < 32; ++location) {
        const Shader::AttributeSlot* slot = locations[static_cast<size_t>(location)];
        // Handles locations that the shader declares but for which the geometry has no array.
        if (slot == nullptr || (locationsWithArrays & (1u << location)) != 0)
            continue;
        // An array left enabled by an earlier draw would still be read through its old pointer.
        // The cached bit avoids disabling it twice.
        if (location < known && (attributes[location].format & VertexArrayBinding::kEnabledBit) != 0) {
            gl.disableVertexAttribArray(static_cast<GLuint>(location));
            attributes[location].format &= ~VertexArrayBinding::kEnabledBit;
        }
        // With the array disabled, GL feeds this constant to every vertex, so geometry without
        // colours is drawn as opaque white. The value belongs to the context, not to the vertex
        // array, so it is set on each draw.
        if (slot->attributeId == Shader::kAttributeColor)
            gl.vertexAttrib4f(static_cast<GLuint>(location), 1.0f, 1.0f, 1.0f, 1.0f);
    }
}

void RenderData::bindAttributes()
{
    if (useClientArraysDirectly) {
        bindClientArrays();
    } else {
        if (streamedArraysPresent)
            streamClientArrays();
        if (bufferArraysPresent)
            bindBufferArrays();
    }
    // Runs on both paths, because the same vertex array may have served a program with more
    // attributes.
    disableUnusedAttributes();
}

void RenderData::bindClientArrays()
{
    for (int i = 0; i < clientCount; ++i) {
        const auto& [location, array] = bindingPairs[static_cast<size_t>(i)];
        const uint8_t* pointer = array->getData();
        if (array->isKeyFramed()) {
            // GL reads client pointers only when the draw is issued, so each key-framed array
            // takes its own scratch buffer rather than overwriting the previous one.
            std::vector<uint8_t>& scratch = nextScratchBuffer();
            if (scratch.size() < array->frameBytes())
                scratch.resize(array->frameBytes());
            pointer = array->getFrameData(true, scratch.data(), animationFrame);
        }
        // Client data is tightly packed, hence packedSize as the stride; buffer 0 makes the
        // pointer a real address.
        setAttributePointer(location, 0, array->glType, array->components, array->normalized, array->packedSize,
                            pointer);
    }
}

void RenderData::streamClientArrays()
{
    DynamicBuffer* entry = currentEntry();
    if (entry == nullptr || graphicsDriver == nullptr)
        return;
    void* mapped = graphicsDriver->mapVertexBuffer(entry->glName, streamedBytes, GL_STREAM_DRAW);
    // Without buffer mapping the bytes are gathered here and handed over at once.
    std::vector<uint8_t> staging;
    uint8_t* out = static_cast<uint8_t*>(mapped);
    if (out == nullptr) {
        staging.resize(static_cast<size_t>(streamedBytes));
        out = staging.data();
    }
    // Records which version of each array, and which animation frame, this entry holds.
    entry->counters.resize(static_cast<size_t>(streamedCount));
    entry->frame = animationFrame;
    rebindNeeded = false;
    const int last = 2 * pairHalf - 1;
    uint32_t offset = 0;
    for (int i = 0; i < streamedCount; ++i) {
        // Streamed pairs were stored from the end downwards, so counting back from the last slot
        // visits them in location order.
        VertexAttributeArray* array = bindingPairs[static_cast<size_t>(last - i)].second;
        entry->counters[static_cast<size_t>(i)] = array->changeCounter;
        uint8_t* target = out + offset;
        const uint32_t count = array->vertexCount;
        // No padding is needed, so a key-framed array can be blended straight into the buffer. If
        // getFrameData returns some other address, the data still has to be copied.
        if (array->packedSize == array->stride) {
            const uint8_t* source = array->isKeyFramed() ? array->getFrameData(true, target, animationFrame)
                                                          : array->getData();
            if (source != target)
                std::memcpy(target, source, array->frameBytes());
        } else {
            const uint8_t* source = array->getData();
            // The blended frame is packed while the target is padded, so it goes through scratch
            // memory first.
            if (array->isKeyFramed()) {
                if (wideningScratch.size() < array->frameBytes())
                    wideningScratch.resize(array->frameBytes());
                source = array->getFrameData(true, wideningScratch.data(), animationFrame);
            }
            // Three bytes widen to four: 10 packed vertices of 30 bytes fill 40 bytes at stride 4.
            // Triples of shorts grow from 6 to 8 bytes each in the same way.
            if (array->components == 3 && array->elementSize == 1) {
                expandBytes3To4(reinterpret_cast<const int8_t*>(source), reinterpret_cast<int8_t*>(target),
                                static_cast<int>(count));
            } else if (array->components == 3 && array->elementSize == 2) {
                expandShorts3To4(reinterpret_cast<const int16_t*>(source), reinterpret_cast<int16_t*>(target),
                                 static_cast<int>(count));
            } else {
                // Any other odd size: each vertex padded out to the stride.
                for (uint32_t v = 0; v < count; ++v)
                    std::memcpy(target + static_cast<size_t>(v) * array->stride,
                                source + static_cast<size_t>(v) * array->packedSize, array->packedSize);
            }
        }
        offset += static_cast<uint32_t>(array->stride) * count;
    }
    if (mapped != nullptr)
        graphicsDriver->unmapVertexBuffer(entry->glName);
    else
        gl.bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staging.size()), staging.data(), GL_STREAM_DRAW);
    offset = 0;
    // The second pass repeats the order and sizes of the first, so the offsets agree. Two arrays
    // of 10 vertices with strides 12 and 4 start at 0 and 120.
    for (int i = 0; i < streamedCount; ++i) {
        const auto& [location, array] = bindingPairs[static_cast<size_t>(last - i)];
        setAttributePointer(location, entry->glName, array->glType, array->components, array->normalized,
                            array->stride, reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
        offset += static_cast<uint32_t>(array->stride) * array->vertexCount;
    }
}

void RenderData::bindBufferArrays()
{
    const auto& locations = boundProgram->getAttributesByLocation();
    const int middle = pairHalf;
    for (int i = 0; i < bufferCount; ++i) {
        const auto& [location, array] = bindingPairs[static_cast<size_t>(middle + i)];
        uint64_t offset = array->bufferOffset;
        if (array->isKeyFramed()) {
            const VertexAttributeArray::KeyFrames keys = array->findKeyFrames(animationFrame);
            const Shader::AttributeSlot* slot = locations[static_cast<size_t>(location)];
            // The first attribute of a pair reads the earlier key and sets the blend.
            const bool first = slot == nullptr || slot->attributeId != Shader::kAttributePositionNext;
            // A pair of attributes can read two key frames of one array, leaving the blend between
            // them to the shader through the weight uniform.
            const uint32_t key = first ? keys.frameA : keys.frameB;
            // The uniform is sent only if the cached value changed. gl.uniform1f acts on the
            // program in use, so this one must already be active.
            if (first && boundProgram->usesUniform(Shader::kUniformAnimationBlend) &&
                boundProgram->updateUniformCache(Shader::kUniformAnimationBlend, 4, &keys.weight) != 0)
                gl.uniform1f(boundProgram->getUniformLocation(Shader::kUniformAnimationBlend), keys.weight);
            // Key frames lie one after another in the buffer: with stride 12 and 100 vertices, key
            // 3 starts 3600 bytes past bufferOffset.
            offset += static_cast<uint64_t>(array->stride) * array->vertexCount * key;
        }
        setAttributePointer(location, array->glBuffer, array->glType, array->components, array->normalized,
                            array->stride, reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    }
}

void RenderData::disableUnusedAttributes()
{
    if (vertexArrayBinding == nullptr || boundProgram == nullptr)
        return;
    const int used = static_cast<int>(boundProgram->getAttributesByLocation().size());
    VertexArrayBinding::Attribute* attributes = vertexArrayBinding->getAttributes();
    // Covers the indexes beyond this program's locations; gaps within them are left to
    // bindMissingAttributes.
    for (int index = used; index < vertexArrayBinding->getAttributeCount(); ++index) {
        if ((attributes[index].format & VertexArrayBinding::kEnabledBit) != 0) {
            gl.disableVertexAttribArray(static_cast<GLuint>(index));
            attributes[index].format &= ~VertexArrayBinding::kEnabledBit;
        }
    }
}

void RenderData::setAttributePointer(int attributeIndex, uint32_t buffer, uint32_t glType, int components,
                                     bool normalized, int stride, const void* pointerOrOffset)
{
    if (vertexArrayBinding == nullptr || attributeIndex < 0)
        return;
    if (attributeIndex >= vertexArrayBinding->getAttributeCount())
        vertexArrayBinding->reserveAttributes(attributeIndex + 1);
    // Taken after the reserve above, so the index is within the cached attributes.
    VertexArrayBinding::Attribute& entry = vertexArrayBinding->getAttributes()[attributeIndex];
    if ((entry.format & VertexArrayBinding::kEnabledBit) == 0) {
        gl.enableVertexAttribArray(static_cast<GLuint>(attributeIndex));
        entry.format |= VertexArrayBinding::kEnabledBit;
    }
    // Packs the pointer's layout into one word for a single comparison: type in the low byte,
    // components in the next, stride in the third, flags besides. Type 0x1406 with 3 components
    // and stride 12 gives 0x0C0306 plus the flag bits.
    const uint32_t format = (glType & 0xFFu) | (static_cast<uint32_t>(components & 0xFF) << 8) |
                            (static_cast<uint32_t>(stride & 0xFF) << 16) |
                            (normalized ? VertexArrayBinding::kNormalizedBit : 0u) | VertexArrayBinding::kEnabledBit;
    const uint64_t pointer = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointerOrOffset));
    // The vertex array already holds this exact pointer, so both GL calls can be skipped. This
    // holds only while attribute changes go through this cache.
    if (entry.pointer == pointer && entry.buffer == buffer && entry.format == format)
        return;
    entry.pointer = pointer;
    entry.buffer = buffer;
    entry.format = format;
    // vertexAttribPointer captures the array buffer bound at the time of the call, so the bind has
    // to come first.
    if (graphicsDriver != nullptr)
        graphicsDriver->bindArrayBuffer(buffer);
    gl.vertexAttribPointer(static_cast<GLuint>(attributeIndex), components, glType, normalized ? GL_TRUE : GL_FALSE,
                           stride, pointerOrOffset);
}

void RenderData::setShaderAttributePointer(int attributeId, uint32_t buffer, uint32_t glType, int components,
                                           bool normalized, int stride, const void* pointerOrOffset)
{
    // Does nothing outside a direct draw or before a first bind, when no program is known, and
    // skips attributes the program doesn't use.
    if (boundProgram == nullptr || !boundProgram->usesAttribute(attributeId))
        return;
    setAttributePointer(boundProgram->getAttribute(attributeId).location, buffer, glType, components, normalized,
                        stride, pointerOrOffset);
}

void RenderData::beginDirectDraw(Shader* program, uint8_t value)
{
    directDrawValue = value;
    directDrawActive = true;
    // The program is set without rebuilding the attribute pairs, so they may belong to another one
    // until endDirectDraw clears it.
    boundProgram = program;
    // A nonzero value selects the graphics object's own vertex array, as bindForDraw does for
    // client memory; zero selects the current ring entry.
    vertexArrayBinding = value != 0 && graphics != nullptr ? graphics->getOwnVertexArrayBinding()
                                                           : entryBinding(currentEntry());
    if (vertexArrayBinding == nullptr || program == nullptr)
        return;
    vertexArrayBinding->reserveAttributes(static_cast<int>(program->getAttributesByLocation().size()));
    vertexArrayBinding->bind();
}

void RenderData::setVertexArrayState(uint32_t elementBuffer)
{
    // Attaches the element buffer to the vertex array chosen by beginDirectDraw, so it has to come
    // after that call.
    if (vertexArrayBinding != nullptr)
        vertexArrayBinding->bindWithIndexBuffer(elementBuffer);
}

void RenderData::endDirectDraw()
{
    directDrawValue = 0;
    directDrawActive = false;
    vertexArrayBinding = nullptr;
    // Clearing the program makes the next bindForDraw rebuild its pairs instead of trusting those
    // from before the direct draw.
    boundProgram = nullptr;
}
