#pragma once

#include <cstdint>
#include <vector>

#include "velmar/engine/graphics/GraphicsDriver.h"

struct TextureIds;

// The OpenGL ES 2.0 driver: every GL state change of the engine goes
// through it, and it keeps a copy of all it set, so a request equal to the
// copy makes no GL call. It also makes render-target storage, maps dynamic
// buffers and discards framebuffer contents.
class GL2ESGraphicsDriver : public GraphicsDriver {
public:
    struct Rect {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    GL2ESGraphicsDriver();
    ~GL2ESGraphicsDriver() override;
    GL2ESGraphicsDriver(const GL2ESGraphicsDriver&) = delete;
    GL2ESGraphicsDriver& operator=(const GL2ESGraphicsDriver&) = delete;

    // Sets every cached value to its start value with the matching GL call.
    virtual void reset();
    virtual void emptyHook();
    virtual const char* errorString(uint32_t error);
    virtual Rect getViewport();
    virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void setClearColor(float r, float g, float b, float a);
    virtual void enableCulling(bool cullBack);
    virtual void disableCulling();
    // Scaled by the content scale and truncated, at least one pixel.
    virtual void setLineWidth(float width);
    virtual bool isStencilTestEnabled();
    virtual void enableStencilTest();
    virtual void disableStencilTest();
    // face: GL_FRONT, GL_BACK or GL_FRONT_AND_BACK; anything else is ignored.
    virtual void setStencilOp(int32_t stencilFail, int32_t depthFail, int32_t depthPass, int32_t face);
    virtual void setStencilFunc(int32_t function, int32_t reference, uint32_t mask, int32_t face);
    virtual void setStencilMask(uint32_t mask);
    virtual bool isColorWriteEnabled();
    virtual void enableColorWrite();
    virtual void disableColorWrite();
    virtual void enableDepthTest();
    virtual void disableDepthTest();
    virtual void setDepthFunc(int32_t function);
    virtual bool isDepthWriteEnabled();
    virtual void enableDepthWrite();
    virtual void disableDepthWrite();
    virtual void enableBlending();
    virtual void disableBlending();
    // 0 normal, 1 additive, 2 reverse-subtract.
    virtual void setBlendMode(int32_t mode);
    virtual Rect getScissor();
    virtual void setScissor(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void enableScissorTest();
    virtual void disableScissorTest();
    virtual void setActiveTexture(int32_t unit);
    virtual void bindTexture2D(int32_t unit, uint32_t name);
    virtual void bindTextureCube(int32_t unit, uint32_t name);
    // Binds 0 wherever the name is bound, before the texture is deleted.
    virtual void forgetTexture(uint32_t name);
    virtual void enableDepthCompare();
    virtual uint32_t genVertexArray();
    virtual void bindVertexArray(uint32_t name);
    virtual void deleteVertexArrays(int count, const uint32_t* names);
    virtual void bindArrayBuffer(uint32_t name);
    virtual void deleteBuffers(int count, const uint32_t* names);
    virtual void* mapIndexBuffer(uint32_t name, int size, uint32_t usage);
    virtual void unmapIndexBuffer(uint32_t name);
    virtual void* mapVertexBuffer(uint32_t name, int size, uint32_t usage);
    virtual void unmapVertexBuffer(uint32_t name);
    virtual void discardReadFramebuffer(bool depthAndStencil, int colourCount);
    virtual void discardDrawFramebuffer(bool depthAndStencil, int colourCount);
    // format 9 is RGBA8, anything else RGB8.
    virtual uint32_t createColorRenderbuffer(int width, int height, int format, bool multisample, bool fromDrawable);
    virtual void createColorTexture(TextureIds* ids, uint32_t existingName, int width, int height, int type);
    virtual void createDepthStencilTexture(TextureIds* ids, int width, int height);
    virtual void createDepthTexture(TextureIds* ids, int width, int height);
    virtual uint32_t createDepthStencilRenderbuffer(int width, int height, bool multisample);
    virtual uint32_t createDepthRenderbuffer(int width, int height);
    // Never makes one: the framebuffers then attach no separate stencil.
    virtual uint32_t createStencilRenderbuffer(int width, int height);

    // Inspection of the cached state.
    bool hasDiscardExtension() const { return discardExtension != 0; }
    bool isCullingEnabled() const { return cullingEnabled != 0; }
    bool isCullingBackFaces() const { return cullBack != 0; }
    int32_t getLineWidthPixels() const { return lineWidthPixels; }
    bool isDepthTestEnabled() const { return depthTest != 0; }
    int32_t getDepthFunc() const { return depthFunc; }
    bool isBlendingEnabled() const { return blending != 0; }
    int32_t getBlendMode() const { return blendMode; }
    bool isScissorTestEnabled() const { return scissorTest != 0; }
    int32_t getTextureUnitCount() const { return textureUnitCount; }
    int32_t getActiveTexture() const { return activeTexture; }
    uint32_t getBoundTexture2D(int unit) const;
    uint32_t getBoundTextureCube(int unit) const;
    uint32_t getBoundVertexArray() const { return boundVertexArray; }
    uint32_t getBoundArrayBuffer() const { return boundArrayBuffer; }
    uint32_t getStencilWriteMask() const { return stencilWriteMask; }
    const int32_t* getStencilOps(bool back) const { return back ? stencilOpBack : stencilOpFront; }
    const int32_t* getStencilFuncs(bool back) const { return back ? stencilFuncBack : stencilFuncFront; }

protected:
    // A binding and colour format for one render-target texture type.
    struct TextureFormat {
        int32_t internalFormat;
        uint32_t format;
        uint32_t type;
    };
    void allocateColorTexture(TextureIds* ids, uint32_t existingName, int width, int height,
                              const TextureFormat& format);
    void makeDepthTexture(TextureIds* ids, int width, int height, const TextureFormat& format);
    void* mapBufferRange(uint32_t target, int size);

    uint8_t discardExtension = 0;
    uint8_t separateTargets = 0;
    int32_t viewportX = 0, viewportY = 0, viewportWidth = 100, viewportHeight = 100;
    float clearRed = 0.0f, clearGreen = 0.0f, clearBlue = 0.0f, clearAlpha = 1.0f;
    uint8_t cullingEnabled = 0;
    uint8_t cullBack = 1;
    int32_t lineWidthPixels = 1;
    uint8_t stencilTest = 0;
    int32_t stencilOpFront[3];
    int32_t stencilOpBack[3];
    int32_t stencilFuncFront[3];
    int32_t stencilFuncBack[3];
    uint32_t stencilWriteMask = 0xFFFFFFFFu;
    uint32_t boundVertexArray = 0;
    uint32_t boundArrayBuffer = 0;
    uint8_t colorWrites = 1;
    uint8_t depthWrites = 1;
    uint8_t depthTest = 1;
    uint8_t blending = 0;
    int32_t blendMode = 0;
    uint8_t scissorTest = 1;
    int32_t scissorX = 0, scissorY = 0, scissorWidth = 0, scissorHeight = 0;
    int32_t depthFunc = 0;
    int32_t textureUnitCount = 0;
    int32_t activeTexture = 0;
    std::vector<uint32_t> boundTextures2D;
    std::vector<uint32_t> boundTexturesCube;
};
