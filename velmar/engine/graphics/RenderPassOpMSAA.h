#pragma once

#include "velmar/engine/graphics/RenderPassOp.h"

// Multisampling: the pass renders into a multisampled frame buffer at the
// view's size, which is resolved by a blit into the next operation's target,
// straight into the final target for the main pass, or else into a texture
// that is blended over the target.
class RenderPassOpMSAA : public RenderPassOp {
public:
    RenderPassOpMSAA();
    ~RenderPassOpMSAA() override;

    FrameBuffer* getTarget() override;
    void process() override;
    void finish(FrameBuffer* target) override;
    bool drawsFinalImage() const override { return true; }

    // Copies the multisampled image into the destination and leaves it
    // bound with fresh depth and stencil.
    void resolve(FrameBuffer* destination);

    // Whether the current context can resolve (a framebuffer blit exists).
    static bool canResolve();

    FrameBuffer* getMultisampledFrameBuffer() const { return multisampled; }
    FrameBuffer* getResolveFrameBuffer() const { return resolveTarget; }

private:
    bool isOnMainPass() const;
    // The RGBA8 texture at the view's size; false without a view.
    bool prepareResolveTarget();
    void copyResolvedInto(FrameBuffer* destination);

    FrameBuffer* multisampled;
    FrameBuffer* resolveTarget;
};
