#pragma once

#include <cstdint>
#include <vector>

class FrameBuffer;
class Light;
class RenderPassOp;
class RenderPassOpBloom;
class RenderPassOpMSAA;
class RenderPassOpTexture;
class RenderQueue;

// Draws an ordered set of render queues into a frame buffer, optionally
// through a chain of post-processing operations. Buckets order drawing
// (bucket 0 first); queues of a bucket draw in list order. The queues are
// the layers' and are never owned.
class RenderPass {
public:
    RenderPass(bool clearColor, bool clearDepth);
    // Deletes the pass's operations.
    virtual ~RenderPass();
    RenderPass(const RenderPass&) = delete;
    RenderPass& operator=(const RenderPass&) = delete;

    // Made on the first call and linked at the front of the chain; later
    // calls answer the same operation.
    virtual RenderPassOpBloom* enableBloom();
    // Unlinks the operation; the graphics front deletes it at its next flush.
    virtual void disableBloom();
    // Nothing while deferred lighting is switched on, when the operation
    // exists already, or when the context cannot resolve multisampled images.
    virtual void enableMSAA();
    virtual void disableMSAA();
    // The view's framebuffer.
    virtual FrameBuffer* getTargetFramebuffer();
    // Has content = some queue of some bucket is not empty.
    virtual void prepare();
    virtual void renderOffscreen();
    // Draws once per frame into the target.
    virtual void render(FrameBuffer* target);
    virtual FrameBuffer* getExtraTarget();
    virtual void finishFrame();
    virtual void addQueue(int bucket, RenderQueue* queue);
    // A position of 0 or less puts the queue first, anything larger last.
    virtual void insertQueue(int bucket, RenderQueue* queue, int position);
    virtual void removeQueue(RenderQueue* queue);
    // An operation already in a chain is not added twice.
    virtual void addOp(RenderPassOp* op);
    // first and count of -1 mean all buckets.
    virtual void renderQueues(FrameBuffer* target, int first, int count);

    // Unlinks an operation from the chain; the caller owns it afterwards.
    void removeOp(RenderPassOp* op);
    RenderPassOpBloom* getBloomOp() const { return bloomOp; }
    RenderPassOpMSAA* getMSAAOp() const { return msaaOp; }

    // The graphics front's fog colour while fog is on and a 3-D root layer
    // exists, else its clear colour.
    static void getFogOrBackgroundColor(float rgba[4]);

    const std::vector<std::vector<RenderQueue*>>& getBuckets() const { return buckets; }
    RenderPassOp* getFirstOp() const { return firstOp; }
    RenderPassOp* getLastOp() const { return lastOp; }
    int32_t getOpCount() const { return opCount; }
    bool hasContent() const { return content != 0; }
    uint32_t getFrameStamp() const { return frameStamp; }

    RenderPass* previous = nullptr;
    RenderPass* next = nullptr;

    uint8_t clearColorFlag = 1;
    uint8_t clearDepthFlag = 1;
    uint8_t onScreen = 1;
    uint8_t ownClearColorFlag = 0;
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

protected:
    void renderQueue(RenderQueue* queue);
    // Links an operation at the front of the chain (never twice).
    void addOpFirst(RenderPassOp* op);

    RenderPassOp* firstOp = nullptr;
    RenderPassOp* lastOp = nullptr;
    int32_t opCount = 0;
    std::vector<std::vector<RenderQueue*>> buckets;
    uint32_t frameStamp;
    uint8_t content = 0;
    RenderPassOpBloom* bloomOp = nullptr;
    RenderPassOpMSAA* msaaOp = nullptr;

private:
    // The bucket's queue list, made (with any before it) where missing.
    std::vector<RenderQueue*>& bucketAt(int bucket);
    // Unlinks a post-processing operation and deletes it, at the front's next flush where there is a front.
    void discardOp(RenderPassOp* op);
};

// Renders the shadow casters of the four shadow-map queues into a depth
// texture, one quadrant per cascade when cascaded. Never on screen.
class RenderPassShadowMap : public RenderPass {
public:
    RenderPassShadowMap(bool clearColor, bool clearDepth);

    void prepare() override;
    void renderQueues(FrameBuffer* target, int first, int count) override;

    RenderPassOpTexture* getTextureOp() const { return textureOp; }
    Light* getShadowLight() const { return shadowLight; }

private:
    RenderPassOpTexture* textureOp;
    Light* shadowLight = nullptr;
};

// The graphics front's ordered list of passes, linked through the passes.
struct RenderPassList {
    RenderPass* head = nullptr;
    RenderPass* tail = nullptr;
    int32_t count = 0;

    // A pass that is already linked stays where it is.
    void append(RenderPass* pass);
    // Unlinks a pass and answers the one that followed it; none for a pass
    // that is not linked.
    RenderPass* remove(RenderPass* pass);
    // In front of the position, or at the end without one.
    void insertBefore(RenderPass* position, RenderPass* pass);
    bool contains(const RenderPass* pass) const;
};

extern RenderPassList renderPassList;
// The pass whose target is the frame's final framebuffer.
extern RenderPass* mainRenderPass;
