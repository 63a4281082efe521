#pragma once

#include <cstdint>

#include "velmar/engine/graphics/RenderPassOp.h"
#include "velmar/engine/graphics/ShaderFeatureKey.h"

class Camera;

// The G-buffer of deferred lighting and what makes a picture of it: the
// lights of the 3-D root layer, fog over the background, the forward-drawn
// buckets and, when the pass asks for it, a depth-of-field blur.
//
// G-buffer colour attachments: 0 colour and specular strength (RGBA8UI when
// a depth texture is needed with framebuffer fetch), 1 view normal and
// gloss, 2 material extras (RG16F with high-quality normals), and with
// framebuffer fetch 3 the light sum (RGB8). Depth and stencil are one
// texture. Without framebuffer fetch the lights sample 1, 2 and 0.
class RenderPassOpDeferredLighting : public RenderPassOpTexture {
public:
    RenderPassOpDeferredLighting(int width, int height, uint32_t textureName, bool highQualityNormals);
    ~RenderPassOpDeferredLighting() override;

    // The G-buffer, rebuilt first when its layout changed.
    FrameBuffer* getTarget() override;
    void process() override;
    // Composes into the target, for the main pass only.
    void finish(FrameBuffer* target) override;
    bool drawsFinalImage() const override { return true; }

    // Each marks the layout dirty when the value changes.
    void setFramebufferFetch(bool on);
    void setHighQualityNormals(bool on);
    // Framebuffer fetch together with ambient occlusion or shadow maps.
    bool needsDepthTexture() const;

    // Every light of the 3-D root layer adds its share.
    void drawLights();

    bool isFramebufferFetch() const { return framebufferFetch != 0; }
    bool hasHalfFloatColorBuffers() const { return halfFloatColorBuffers != 0; }
    FrameBuffer* getScratchBuffer() const { return scratch; }
    FrameBuffer* getBlurBuffer(int index) const { return blur[index]; }
    // The pass key the lights get this frame.
    ShaderFeatureKey lightPassKey() const;

    // Normalised device depth of a view distance under a camera's projection.
    static float normalizedDeviceDepth(const Camera& camera, float distance);

private:
    void compose(FrameBuffer* target);
    void composeWithFetch(FrameBuffer* target);
    void composeWithoutFetch(FrameBuffer* target);
    void drawFog();
    void blurByDepth();
    // A full-screen copy of a texture into the bound target.
    void drawTexture(uint32_t texture);
    void deleteScratch();
    const Camera* firstQueueCamera() const;

    uint8_t dirty = 1;
    uint8_t framebufferFetch = 1;
    uint8_t highQualityNormals = 0;
    uint8_t halfFloatColorBuffers = 0;
    uint8_t depthTextureNeeded = 0;
    FrameBuffer* scratch = nullptr;
    FrameBuffer* blur[2] = {nullptr, nullptr};
};
