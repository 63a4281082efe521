#pragma once

#include "velmar/engine/graphics/IGraphics.h"

// The OpenGL ES 2.0 / 3.0 implementation of the graphics object: it decides
// what GL state a draw needs (through the caching driver) and issues it.
class Graphics20 : public IGraphics {
public:
    // contextVersion: 30 or 20; anything else is a fatal error.
    explicit Graphics20(int contextVersion);
    ~Graphics20() override;

    void init() override;
    void releaseGLResources(Event* event = nullptr) override;

    void setAspectLimits(float minimum, float maximum) override;
    void clearAspectLimits() override;
    bool hasPendingResize() override;
    void setPendingSize(int width, int height) override;
    void applyPendingResize() override;

    uint32_t genTexture() override;
    void addLight(ShaderLight* light, bool perPixel) override;
    void printInfo() override;
    uint32_t genBuffer() override;
    void useProgram(Shader* program) override;
    void warmUpShader(const std::string& shaderName, ShaderFeatureKey key) override;
    ShaderUniformBinding* createUniformBinding(int uniformId) override;

    void drawElements(RenderData* data, uint32_t mode, int count, uint32_t indexType, int useIndexBuffer,
                      const void* indices, int vertexCount) override;
    void drawVertexArray(RenderData* data) override;
    void batchGeometry(const uint16_t* indices, int triangleCount, VertexAttributeArray* const* streams,
                       int streamCount, RenderQueue* queue, RenderData* data, bool mirrored, float blend) override;
    bool applyRenderState(RenderState* state, RenderData* data) override;
    bool applyClipMask(DisplayObject* mask) override;
    void updateUniforms() override;

    void bindRenderbuffer(uint32_t name) override;
    void createViewFramebuffer(uint32_t glName) override;
    void destroyViewFramebuffer() override;
    bool bindDrawFramebuffer(FrameBuffer* framebuffer) override;
    bool bindReadFramebuffer(FrameBuffer* framebuffer) override;
    bool bindFramebuffer(FrameBuffer* framebuffer) override;
    void flushDeletions() override;

    // Recomputes the viewport and the virtual screen.
    void updateViewport();

    // The pieces of applyRenderState that other draw paths share: occluder
    // and scissor clipping (false when nothing stays visible), the state's
    // textures on their units, and face culling.
    bool applyClipping(RenderState* state, bool scissorBeforeMask);
    void bindStateTextures(RenderState* state, Shader* custom);
    void applyCulling(RenderState* state, bool withData);

    int getContextVersion() const { return contextVersion; }
    bool hasSeparateReadDrawTargets() const { return separateReadDrawTargets; }
    uint32_t getBoundRenderbuffer() const { return boundRenderbuffer; }
    bool areAspectLimitsOn() const { return aspectLimitsOn != 0; }

    // The material factors of the current draw.
    float drawSpecularIntensity = 1.0f;
    float drawGlossiness = 1.0f;

private:
    void markFramebufferWrites();
    void flushList(DeletionList& list, int which);

    int contextVersion;
    int32_t pendingWidth = 0;
    int32_t pendingHeight = 0;
    uint8_t aspectLimitsOn = 0;
    float minimumAspect = 1.0f;
    float maximumAspect = 1.0f;
    uint32_t boundRenderbuffer = 0;
    // ES 2 without a framebuffer-blit extension knows only GL_FRAMEBUFFER.
    bool separateReadDrawTargets = true;
};
