#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velmar/engine/render/OwningPointer.h"
#include "velmar/engine/render/RenderState.h"

class DisplayObject;
class Geometry;
class IndexBuffer;
class Layer;
class RenderQueue;
class Shader;
class VertexArrayBinding;
class VertexAttributeArray;

// One batch a display node submits for drawing: a render state, a geometry,
// an index buffer, the queue flags that choose the layer's render queue, and
// a ring of dynamic GL buffers through which client-memory arrays stream.
// It also serves as the immediate-mode binder of full-screen passes.
class RenderData {
public:
    // Queue flags.
    static constexpr uint32_t kQueueBottom = 0x1;
    static constexpr uint32_t kQueueOrderedOpaque = 0x4;
    static constexpr uint32_t kQueueSkybox = 0x8;
    static constexpr uint32_t kQueueDiscreteAlpha = 0x10;
    static constexpr uint32_t kQueueTranslucent = 0x20;
    static constexpr uint32_t kQueueOnTop = 0x40;
    static constexpr uint32_t kQueueOnTopUi = 0x80;
    static constexpr uint32_t kQueueTemporaryAlpha = 0x100;
    static constexpr uint32_t kQueueOpaqueFirst = 0x200;
    static constexpr uint32_t kQueueObscured = 0x400;
    static constexpr uint32_t kQueueUnlit = 0x800;
    static constexpr uint32_t kQueueManualShader = 0x1000;

    // Streamed arrays of at most this many bytes per draw are drawn straight
    // from client memory.
    static constexpr int32_t kDirectDrawLimit = 511;

    RenderData();
    ~RenderData();
    RenderData(const RenderData&) = delete;
    RenderData& operator=(const RenderData&) = delete;

    void releaseBuffers();
    void resizeBufferRing(int count);
    int32_t getRingSize() const { return ringSize; }
    int32_t getRingIndex() const { return ringIndex; }

    Geometry* createGeometry();
    void setGeometry(Geometry* borrowed);
    IndexBuffer* createIndexBuffer();
    void setIndexBuffer(IndexBuffer* borrowed);
    Geometry* getGeometry() const { return geometry.get(); }
    IndexBuffer* getIndexBuffer() const { return indexBuffer.get(); }
    void copyRenderState(const RenderState& state);

    void setShaderByType(int shaderType, int controllerIndex);
    void setShaderByName(const std::string& name, int controllerIndex);
    void clearShader();
    // Asks the layer for the queue of the queue flags and takes its depth
    // rules and shader; true when the base shader changed.
    bool selectRenderQueue(DisplayObject* owner, Layer* layer);
    // Into the chosen queue, or a numbered queue of the layer for a forced
    // index of 0 or more where the queue allows it.
    void submitToQueue(int forcedQueueIndex, Layer* layer);
    void setQueueFlags(uint32_t bits);
    void clearQueueFlags(uint32_t bits);
    // The next submission chooses its queue again (a new layer, a forced
    // queue index, the layer's shader state).
    void clearCachedQueue() { cachedQueue = nullptr; }
    bool stateDiffers(const RenderData* other) const;

    // Binds every attribute the program needs and issues the draw.
    void bindForDraw(Shader* program);
    void disableUnusedAttributes();

    void beginDirectDraw(Shader* program, uint8_t value);
    void setAttributePointer(int attributeIndex, uint32_t buffer, uint32_t glType, int components, bool normalized,
                             int stride, const void* pointerOrOffset);
    // The program's attribute of that id, at its location.
    void setShaderAttributePointer(int attributeId, uint32_t buffer, uint32_t glType, int components,
                                   bool normalized, int stride, const void* pointerOrOffset);
    // Binds a GL element buffer (0 for none) into the current binding.
    void setVertexArrayState(uint32_t elementBuffer);
    void endDirectDraw();
    bool isDirectDrawActive() const { return directDrawActive; }

    uint32_t getDynamicBuffer();
    uint32_t mapNextDynamicBuffer(int bytes, uint32_t usage, void** writable);
    void unmapDynamicBuffer();

    VertexArrayBinding* getVertexArrayBinding() const { return vertexArrayBinding; }
    bool drawsClientArraysDirectly() const { return useClientArraysDirectly; }
    bool hasStreamedArrays() const { return streamedArraysPresent; }
    bool hasBufferArrays() const { return bufferArraysPresent; }
    int32_t getStreamedBytes() const { return streamedBytes; }
    bool hasExplicitShader() const { return explicitShader; }
    RenderQueue* getCachedQueue() const { return cachedQueue; }

    RenderData* queueNext = nullptr;
    RenderData* batchNext = nullptr;
    bool nonUniformScale = false;
    uint32_t batchBreakFrame = 0;
    RenderQueue* nestedQueue = nullptr;
    float sortDepth = 0.0f;
    DisplayObject* node = nullptr;
    int32_t vertexCount = 0;
    RenderState renderState;
    float animationFrame = 0.0f;
    uint32_t queueFlags = kQueueUnlit;

private:
    struct DynamicBuffer {
        uint32_t glName = 0;
        std::vector<uint32_t> counters;
        float frame = -1.0f;
        VertexArrayBinding* binding = nullptr;
    };
    using BindingPair = std::pair<int32_t, VertexAttributeArray*>;  // (GL location, array)

    void buildAttributeBindings(Shader* program);
    void bindAttributes();
    void bindClientArrays();
    // Attributes the program reads and the geometry lacks: off, so no stale
    // pointer is read, and a missing colour reads opaque white.
    void bindMissingAttributes();
    void streamClientArrays();
    void bindBufferArrays();
    DynamicBuffer* currentEntry();
    VertexArrayBinding* entryBinding(DynamicBuffer* entry);
    void releaseEntry(int index);

    OwningPointer<IndexBuffer> indexBuffer;
    OwningPointer<Geometry> geometry;
    RenderQueue* cachedQueue = nullptr;
    int32_t ringIndex = 0;
    int32_t ringSize = 0;
    DynamicBuffer** ring = nullptr;
    Shader* boundProgram = nullptr;
    uint32_t geometryChangeSeen = 0;
    int32_t streamedBytes = 0;
    bool rebindNeeded = true;
    std::vector<BindingPair> bindingPairs;
    int32_t pairHalf = 0;  // the program's attribute count when the lists were built
    int32_t clientCount = 0;
    int32_t bufferCount = 0;
    int32_t streamedCount = 0;
    uint32_t locationsWithArrays = 0;  // bit per attribute location below 32
    bool useClientArraysDirectly = false;
    bool streamedArraysPresent = false;
    bool bufferArraysPresent = false;
    uint8_t directDrawValue = 0;
    bool directDrawActive = false;
    bool explicitShader = false;
    VertexArrayBinding* vertexArrayBinding = nullptr;
    std::vector<uint8_t> wideningScratch;
};
