/*
 * Ties the engine's renderer to a GL context it does not own: it makes the view framebuffer, fits
 * it to the drawable and presents finished frames. initWithFrame installs the context's callbacks
 * and then creates the surface, which sizes itself through _resizeSurface; swapBuffers then
 * presents each frame. GL work is done under the graphics lock, because taking that lock is what
 * makes the context current on a thread. The destructor undoes this in reverse, ending with the
 * callbacks.
 */
#include "velmar/platform/ios/EAGLView.h"

#include <GLES3/gl3.h>


#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/EngineOptions.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/Graphics20.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/platform/ios/EAGLViewEngine.h"
#include "velmar/platform/linux/GLContext.h"

EAGLView::EAGLView(ShellEnvironment environment) : environment(std::move(environment)) {}

EAGLView::~EAGLView()
{
    // Goes first, because it needs the graphics object and the context that are given up below.
    _destroySurface();
    // A graphics object that outlived its application goes with the
    // context it was made on; a later view makes its own.
    if (context != nullptr && graphics != nullptr) {
        GraphicsLockGuard lock;
        // GL objects can be deleted only with their context current, so without it this step is
        // skipped.
        if (context->isCurrentOnThisThread()) {
            destroyShaders();
            destroyGraphics();
        }
    }
    if (context != nullptr) {
        // The callbacks hold a raw context pointer and must not outlive this view. They are
        // removed after the guard above has ended, so that its release still runs the lock's
        // hand-over.
        setContextCallbacks(nullptr, nullptr);
        setDrawableStorageCallbacks(nullptr, nullptr);
        setGraphicsLockHandOver(nullptr, nullptr, nullptr);
        context->setLockOwnsContext(false);
    }
    context = nullptr;
}

bool EAGLView::initWithFrame(const Frame& viewFrame, GLContext* glContext, PixelFormat pixelFormat, uint32_t depth,
                             bool preserveBackbuffer)
{
    frame = viewFrame;
    if (glContext == nullptr)
        return false;
    // The colour format and back-buffer mode are set before _createSurface gives the framebuffer
    // its storage.
    glContext->setDrawableProperties(
        pixelFormat == PixelFormat::rgb565 ? GLContext::ColorFormat::rgb565 : GLContext::ColorFormat::rgba8,
        preserveBackbuffer);
    depthFormat = depth;
    context = glContext;
    contextVersion = glContext->apiVersion();
    glContextVersion = contextVersion;
    setContextCallbacks(&GLContext::makeCurrentCallback, glContext);
    setDrawableStorageCallbacks(&GLContext::drawableStorageCallback, glContext);
    // One context, many threads: whoever holds the graphics lock has it current.
    glContext->setLockOwnsContext(true);
    setGraphicsLockHandOver(&GLContext::lockAcquiredCallback, &GLContext::lockReleasingCallback, glContext);
    if (!_createSurface()) {
        // A failed start takes back every callback installed above, and the null context makes the
        // surface methods return early.
        _destroySurface();
        setContextCallbacks(nullptr, nullptr);
        setDrawableStorageCallbacks(nullptr, nullptr);
        setGraphicsLockHandOver(nullptr, nullptr, nullptr);
        glContext->setLockOwnsContext(false);
        context = nullptr;
        return false;
    }
    return true;
}

bool EAGLView::_createSurface()
{
    if (context == nullptr)
        return false;
    // A second call builds nothing and repeats the first one's result.
    if (framebuffer != 0)
        return surfaceComplete;
    {
        GraphicsLockGuard lock;
        if (!context->isCurrentOnThisThread()) {
            logError(__FILE__, __func__, __LINE__, "%s", context->lastError().c_str());
            return false;
        }
        // The graphics object is global, so a second view must not replace the one in use.
        if (graphics != nullptr) {
            logError(__FILE__, __func__, __LINE__, "a graphics object exists already; one view draws at a time");
            return false;
        }
        createGraphics();
        if (graphics == nullptr) {
            logError(__FILE__, __func__, __LINE__, "no renderer for an OpenGL ES %d context", contextVersion / 10);
            return false;
        }
        glGenFramebuffers(1, &framebuffer);
        // The framebuffer must be wrapped before _resizeSurface, which does nothing without a view
        // framebuffer.
        graphics->createViewFramebuffer(framebuffer);
        graphics->getViewFramebuffer()->setDisplayBacked();
        // Takes the graphics lock again on this thread, so that lock has to be recursive.
        _resizeSurface();
        // The capabilities are read from the bound framebuffer: again now
        // that the view's has its depth and stencil.
        graphics->init();
        graphics->setPendingSize(screenMetrics.surfaceWidth, screenMetrics.surfaceHeight);
        graphics->applyPendingResize();
    }
    // Set by _resizeSurface. The incomplete framebuffer still exists at this point; initWithFrame
    // removes it.
    if (!surfaceComplete)
        return false;
    // The limits lie just under 2 and 4 to allow for rounding: a scale of 3 sets option 2 alone, a
    // scale of 4 sets both, and 1.5 sets neither.
    if (screenMetrics.contentScale > 1.95f)
        setEngineOption(2, true);
    if (screenMetrics.contentScale > 3.95f)
        setEngineOption(3, true);
    return true;
}

void EAGLView::_resizeSurface()
{
    if (context == nullptr || framebuffer == 0)
        return;
    resizeLock.lock();
    {
        GraphicsLockGuard lock;
        FrameBuffer* view = graphics != nullptr ? graphics->getViewFramebuffer() : nullptr;
        if (view == nullptr) {
            // resizeLock is locked by hand, so each way out after this point must unlock it.
            resizeLock.unlock();
            return;
        }
        // Lets the GL finish all earlier commands before the attachments they may draw to are
        // released.
        glFinish();
        view->releaseAttachments(false);
        contentScale = context->scale();
        // The size is read from the context's drawable each time, not from frame, which keeps the
        // value given at the start.
        const int32_t width = context->drawableWidth();
        const int32_t height = context->drawableHeight();
        view->setSize(width, height, false);
        view->attachColor(9, false, 0, 0);
        if (depthFormat != kDepthNone)
            view->createDepthStencilAttachments(true, true, false);
        surfaceComplete = view->isComplete();
        if (surfaceComplete) {
            // A new renderbuffer holds whatever the memory held.
            view->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            view->bind(true);
        } else {
            // An incomplete framebuffer is logged and remembered in surfaceComplete, but the new
            // size is still applied below.
            logError(__FILE__, __func__, __LINE__, "the view framebuffer of %dx%d is not complete (%s)", width, height,
                     context->lastError().c_str());
        }
        graphics->bindRenderbuffer(view->getColorRenderbuffer(0));
        graphics->setPendingSize(width, height);
        graphics->applyPendingResize();
    }
    // Sent once the new size is in place and this method's own graphics guard has ended, but with
    // resizeLock still held, so listeners run inside the resize.
    dispatchGlobalEvent(21);
    resizeLock.unlock();
}

void EAGLView::_destroySurface()
{
    if (context == nullptr || framebuffer == 0)
        return;
    GraphicsLockGuard lock;
    // If the context cannot be made current the GL objects are left as they are, and only the
    // fields are reset. A second call then finds framebuffer at 0 and returns.
    if (context->isCurrentOnThisThread()) {
        if (graphics != nullptr)
            graphics->destroyViewFramebuffer();
        // The view made the name; the graphics object only wrapped it.
        glDeleteFramebuffers(1, &framebuffer);
    }
    framebuffer = 0;
    surfaceComplete = false;
}

// Returns true only when the frame was really presented. The graphics lock is held to the end,
// including the wait for the application to become active.
bool EAGLView::swapBuffers()
{
    if (context == nullptr || framebuffer == 0 || graphics == nullptr || graphics->getViewFramebuffer() == nullptr)
        return false;
    GraphicsLockGuard lock;
    FrameBuffer* view = graphics->getViewFramebuffer();
    if (graphicsDriver != nullptr) {
        graphics->bindDrawFramebuffer(view);
        graphicsDriver->discardDrawFramebuffer(true, 0);
        // What was discarded is no longer known to be clear.
        view->depthCleared = false;
        view->stencilCleared = false;
    }
    // Bound again right before presenting, since drawing the frame may have bound another
    // renderbuffer.
    graphics->bindRenderbuffer(view->getColorRenderbuffer(0));
    // Never present while inactive; a stop ends the wait, or shut-down would hang here.
    while (!environment.isApplicationActive() && glView != nullptr && !engineQuitting.load())
        environment.sleepMicroseconds(100);
    // Quitting while inactive drops the frame; quitting while active still presents it.
    if (engineQuitting.load() && !environment.isApplicationActive())
        return false;
    if (context->present())
        return true;
    // Only the first failure is logged, or a lasting one would write a line for every frame.
    if (!presentFailureLogged) {
        presentFailureLogged = true;
        logError(__FILE__, __func__, __LINE__, "%s", context->lastError().c_str());
    }
    return false;
}
