#pragma once

#include <cstdint>

#include "velmar/io/images/TextureIds.h"

class DisplayObject;
class Event;

// One GL framebuffer object with the storage attached to it, its size,
// viewport and clear colour. It remembers how each attachment was made, so
// its GL objects can be dropped (global event 23) and made again (24).
class FrameBuffer {
public:
    // A renderbuffer slot that is present but belongs to someone else.
    static constexpr uint32_t kBorrowed = 0xFFFFFFFFu;

    // A new GL framebuffer, owned.
    FrameBuffer();
    // Wraps an existing GL framebuffer name, never deleted here.
    explicit FrameBuffer(uint32_t wrappedName);
    virtual ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // Clears what is asked and not still clear (unless forced).
    virtual void clear(bool force, bool colour, bool depthAndStencil);
    virtual void setClearColor(float r, float g, float b, float a);
    virtual void bind(bool clearAll);
    virtual void releaseGL(Event* event = nullptr);
    virtual void restoreGL(Event* event = nullptr);

    void createFramebuffer();
    void setSize(int width, int height, bool multisample);
    void setViewport(int x, int y, int width, int height);
    void resetScissor();
    // Formats 1-8 as textures, 9 and 10 as renderbuffers.
    void attachColor(int format, bool asTexture, uint32_t textureName, int position);
    void createDepthStencilAttachments(bool hasDepth, bool hasStencil, bool asTexture);
    void attachDepthStencil(uint32_t depthName, uint32_t stencilName, bool packed, bool asTexture, bool owned);
    void releaseAttachments(bool keepRecipe);
    void deleteFramebuffer();
    void setDisplayBacked();
    bool isComplete();

    bool hasColorAttachment0() const;
    bool hasDepth() const;
    bool hasStencil() const;

    uint32_t getName() const { return glName; }
    bool ownsName() const { return ownsGLName; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getViewportX() const { return viewportX; }
    int getViewportY() const { return viewportY; }
    int getViewportWidth() const { return viewportWidth; }
    int getViewportHeight() const { return viewportHeight; }
    int getAttachmentCount() const { return attachmentCount; }
    bool isDisplayBacked() const { return displayBacked; }
    bool ownsAttachmentTextures() const { return ownsTextures; }
    const float* getClearColor() const { return clearColor; }
    const TextureIds& getColorTexture(int position) const { return colorTextures[position]; }
    const TextureIds& getDepthTexture() const { return depthTexture; }
    uint32_t getColorRenderbuffer(int position) const { return colorRenderbuffers[position]; }
    uint32_t getDepthRenderbuffer() const { return depthRenderbuffer; }
    uint32_t getPackedRenderbuffer() const { return packedRenderbuffer; }
    bool needsRestoreAfterRelease() const { return needsRestore; }

    // Still-clear marks: a clear sets all three; a draw drops what it writes.
    bool depthCleared = false;
    bool stencilCleared = false;
    bool colorCleared = false;

    // The clip mask the stencil holds; a clear of the stencil forgets it.
    const DisplayObject* stencilMask = nullptr;

    FrameBuffer* previous = nullptr;
    FrameBuffer* next = nullptr;

    // Every frame buffer of the process, oldest first.
    static FrameBuffer* listHead();
    static int listCount();

private:
    void joinList();
    void leaveList();
    void listen();
    void releaseColorAttachments();
    void releaseDepthStencilAttachments();
    bool sharesColorTextureWith(const FrameBuffer& other) const;
    bool sharesDepthWith(const FrameBuffer& other) const;

    uint32_t glName = 0;
    bool ownsGLName = false;
    bool displayBacked = false;
    bool ownsTextures = true;
    bool multisample = false;
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int viewportX = 0;
    int viewportY = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
    int width = 0;
    int height = 0;
    int attachmentCount = 0;
    TextureIds colorTextures[4];
    TextureIds depthTexture;
    uint32_t colorRenderbuffers[4] = {0, 0, 0, 0};
    uint32_t stencilRenderbuffer = 0;
    uint32_t depthRenderbuffer = 0;
    uint32_t packedRenderbuffer = 0;
    bool depthIsTexture = false;
    bool stencilInTexture = false;
    bool ownsDepth = false;
    bool needsRestore = false;
    // What to make again after a release.
    bool recipeHasDepth = false;
    bool recipeHasStencil = false;
    bool recipeDepthAsTexture = false;
    bool recipeColorIsTexture[4] = {false, false, false, false};
    int recipeColorFormat[4] = {-1, -1, -1, -1};
};
