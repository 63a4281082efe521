#pragma once

#include <cstdint>

class FrameBuffer;
class RenderPass;

// One step of a render pass's post-processing chain: it owns the frame
// buffer the pass renders into, processes the result and draws it into the
// frame's target.
class RenderPassOp {
public:
    RenderPassOp();
    virtual ~RenderPassOp();
    RenderPassOp(const RenderPassOp&) = delete;
    RenderPassOp& operator=(const RenderPassOp&) = delete;

    // The frame buffer the pass should render into, ready for use.
    virtual FrameBuffer* getTarget() = 0;
    virtual void process() = 0;
    virtual void finish(FrameBuffer* target) = 0;
    // True when finish binds and fills the final target itself.
    virtual bool drawsFinalImage() const = 0;

    void setRenderPass(RenderPass* pass) { renderPass = pass; }
    RenderPass* getRenderPass() const { return renderPass; }

    RenderPassOp* previous = nullptr;
    RenderPassOp* next = nullptr;
    // The graphics front's deletion list.
    RenderPassOp* nextToDelete = nullptr;
    bool queuedForDeletion = false;

protected:
    RenderPass* renderPass = nullptr;
};

// Render to a texture: colour attachments of the configured formats and a
// depth buffer, made when first asked for and again after a release.
class RenderPassOpTexture : public RenderPassOp {
public:
    static constexpr int kDepthNone = 0;
    static constexpr int kDepthRenderbuffers = 1;
    static constexpr int kDepthTexture = 2;

    // A texture name of 0 makes a texture of its own.
    RenderPassOpTexture(int width, int height, uint32_t textureName);
    ~RenderPassOpTexture() override;

    FrameBuffer* getTarget() override;
    void process() override;
    void finish(FrameBuffer* target) override;
    bool drawsFinalImage() const override { return false; }
    virtual void prepareTarget();

    // New attachments are made at the next prepareTarget.
    void resize(int newWidth, int newHeight);
    // Releases the attachments and deletes the GL framebuffer.
    void releaseTarget();

    FrameBuffer* getFrameBuffer() const { return frameBuffer; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }

    int32_t colorAttachmentCount = 1;
    int32_t colorFormats[4] = {5, 5, 5, 5};
    int32_t depthMode = kDepthRenderbuffers;
    bool compare = false;

protected:
    FrameBuffer* frameBuffer;
    int width;
    int height;
    uint32_t textureName;
};
