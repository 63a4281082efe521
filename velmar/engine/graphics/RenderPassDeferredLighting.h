#pragma once

#include <cstdint>

#include "velmar/engine/graphics/RenderPass.h"

class RenderPassOpDeferredLighting;

// The main pass of deferred lighting: bucket 0 (the opaque geometry) goes
// into the G-buffer offscreen; its operation then lights it, adds fog and
// the forward-drawn buckets 1 and 2, and optionally blurs by depth.
class RenderPassDeferredLighting : public RenderPass {
public:
    RenderPassDeferredLighting(bool clearColor, bool clearDepth);
    ~RenderPassDeferredLighting() override;

    // Resizes the G-buffer to the scaled basis size and publishes the
    // camera's depth-reconstruction values, then the base prepare.
    void prepare() override;
    // As the base, but the G-buffer takes bucket 0 only, cleared to zero.
    void renderOffscreen() override;

    // Changes under 0.01 are ignored; the G-buffer follows at the next prepare.
    void setResolutionScale(float scale);
    float getResolutionScale() const { return resolutionScale; }
    bool needsDepthBuffer() const;
    RenderPassOpDeferredLighting* getDeferredOp() const { return deferredOp; }

    // Handed to the operation at construction. Off: the forward shaders of
    // buckets 1 and 2 write only the first colour target, so inside the
    // four-target G-buffer of framebuffer fetch their draws would be lost.
    uint8_t framebufferFetch = 0;
    uint8_t highQualityNormals = 0;
    // Read by the operation every frame: the depth-of-field blur and its
    // mode (0: focus range from the camera's projection), focus and strength.
    uint8_t postProcess = 0;
    uint8_t depthOfFieldMode = 0;
    float nearFocus = 500.0f;
    float farFocus = 2000.0f;
    float blurValue = 7.0f;

private:
    float resolutionScale = 1.0f;
    RenderPassOpDeferredLighting* deferredOp = nullptr;
};

// Set while a deferred lighting pass exists.
extern RenderPassDeferredLighting* deferredLightingPass;
