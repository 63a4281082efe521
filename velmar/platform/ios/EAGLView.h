#pragma once

#include <cstdint>

#include "velmar/engine/core/ThreadLock.h"
#include "velmar/platform/ios/ShellEnvironment.h"

class GLContext;

// The drawing surface: the window's OpenGL ES context, the graphics object
// made on it and the view's framebuffer, whose colour renderbuffer takes its
// storage from the drawable, with resize and present. The screen metrics are
// the graphics object's.
class EAGLView {
public:
    enum class PixelFormat { rgb565, rgba8 };
    static constexpr uint32_t kDepthNone = 0;
    static constexpr uint32_t kDepth16 = 0x81A5;  // GL_DEPTH_COMPONENT16

    struct Frame {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };

    explicit EAGLView(ShellEnvironment environment);
    virtual ~EAGLView();
    EAGLView(const EAGLView&) = delete;
    EAGLView& operator=(const EAGLView&) = delete;

    // The window comes with its context, which the view uses but does not
    // own. Fails without a context or when the surface cannot be made; the
    // context then stays free.
    bool initWithFrame(const Frame& frame, GLContext* glContext, PixelFormat pixelFormat = PixelFormat::rgb565,
                       uint32_t depth = kDepthNone, bool preserveBackbuffer = false);

    // Render thread, under the graphics lock: presents the colour renderbuffer.
    bool swapBuffers();

    // Under the graphics lock: the graphics object, the view framebuffer and
    // its first size. False when the surface cannot be had.

    bool _createSurface();
    void _resizeSurface();
    void _destroySurface();

    GLContext* getContext() const { return context; }
    uint32_t getDepthFormat() const { return depthFormat; }
    // 30 for OpenGL ES 3, 20 for ES 2; 0 without a context.
    int32_t getContextVersion() const { return contextVersion; }
    const Frame& getFrame() const { return frame; }
    // Pixels per point of the view.
    float getContentScale() const { return contentScale; }
    bool isSurfaceComplete() const { return surfaceComplete; }
    ThreadLock& getResizeLock() { return resizeLock; }

protected:
    ShellEnvironment environment;
    GLContext* context = nullptr;
    uint32_t depthFormat = kDepthNone;
    // Held by the render thread while it draws and presents, and by a resize.
    ThreadLock resizeLock;
    float contentScale = 1.0f;

private:
    Frame frame;
    int32_t contextVersion = 0;
    // The GL name of the view framebuffer, which the graphics object wraps.
    uint32_t framebuffer = 0;
    bool surfaceComplete = false;
    bool presentFailureLogged = false;
};
