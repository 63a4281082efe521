/*
 * Replaces the buffer mapping, framebuffer discard and render-target texture methods of the 2.0
 * driver, while state caching and renderbuffer creation stay inherited.
 */
#pragma once

#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"

// The OpenGL ES 3.0 driver: the 2.0 driver with the core mapping,
// invalidation and sized render-target formats of 3.0.
class GL30ESGraphicsDriver : public GL2ESGraphicsDriver {
public:
    GL30ESGraphicsDriver();
    ~GL30ESGraphicsDriver() override;

    // The pointer is valid until unmapIndexBuffer is called with the same name. The mapping is
    // write-only, so old contents cannot be read back through it.
    void* mapIndexBuffer(uint32_t name, int size, uint32_t usage) override;
    void unmapIndexBuffer(uint32_t name) override;
    void* mapVertexBuffer(uint32_t name, int size, uint32_t usage) override;
    void unmapVertexBuffer(uint32_t name) override;
    void discardReadFramebuffer(bool depthAndStencil, int colourCount) override;
    void discardDrawFramebuffer(bool depthAndStencil, int colourCount) override;
    void createColorTexture(TextureIds* ids, uint32_t existingName, int width, int height, int type) override;
    void createDepthStencilTexture(TextureIds* ids, int width, int height) override;
    void createDepthTexture(TextureIds* ids, int width, int height) override;
};
