#include "velmar/platform/ios/EAGLView.h"

#include <GLES3/gl3.h>

#include <cmath>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/EngineOptions.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/platform/ios/EAGLViewEngine.h"
#include "velmar/platform/linux/GLContext.h"

EAGLView::SurfaceMetrics EAGLView::computeMetrics(int32_t width, int32_t height, int32_t orientations,
                                                 float rotation)
{
    SurfaceMetrics out;
    out.surfaceWidth = width;
    out.surfaceHeight = height;
    out.viewport[0] = 0;
    out.viewport[1] = 0;
    out.viewport[2] = width;
    out.viewport[3] = height;
    if (width < 1 || height < 1)
        return out;
    const bool turned = std::fabs(std::fabs(rotation) - 90.0f) < 0.01f;
    float aspect = static_cast<float>(width) / static_cast<float>(height);
    if (turned)
        aspect = 1.0f / aspect;
    if ((orientations & 6) != 0) {
        if (aspect >= 1.5f) {
            out.screenHeight = 320.0f;
            out.screenWidth = 320.0f * aspect;
        } else {
            out.screenWidth = 480.0f;
            out.screenHeight = 480.0f / aspect;
        }
    } else if (aspect >= 0.6666667f) {
        out.screenHeight = 480.0f;
        out.screenWidth = 480.0f * aspect;
    } else {
        out.screenWidth = 320.0f;
        out.screenHeight = 320.0f / aspect;
    }
    out.contentScale = static_cast<float>(width) / (turned ? out.screenHeight : out.screenWidth);
    return out;
}

EAGLView::EAGLView(ShellEnvironment environment) : environment(std::move(environment)) {}

EAGLView::~EAGLView()
{
    _destroySurface();
    if (context != nullptr) {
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
    glContext->setDrawableProperties(
        pixelFormat == PixelFormat::rgb565 ? GLContext::ColorFormat::rgb565 : GLContext::ColorFormat::rgba8,
        preserveBackbuffer);
    depthFormat = depth;
    context = glContext;
    contextVersion = glContext->apiVersion();
    // One context, many threads: whoever holds the graphics lock has it current.
    glContext->setLockOwnsContext(true);
    setGraphicsLockHandOver(&GLContext::lockAcquiredCallback, &GLContext::lockReleasingCallback, glContext);
    if (!_createSurface()) {
        _destroySurface();
        setGraphicsLockHandOver(nullptr, nullptr, nullptr);
        glContext->setLockOwnsContext(false);
        context = nullptr;
        return false;
    }
    return true;
}

bool EAGLView::_createSurface()
{
    if (context == nullptr || framebuffer != 0)
        return framebuffer != 0;
    {
        GraphicsLockGuard graphics;
        if (!context->isCurrentOnThisThread()) {
            logError(__FILE__, __func__, __LINE__, "%s", context->lastError().c_str());
            return false;
        }
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &colorRenderbuffer);
        if (depthFormat != kDepthNone)
            glGenRenderbuffers(1, &depthRenderbuffer);
        _resizeSurface();
    }
    if (!surfaceComplete)
        return false;
    if (metrics.contentScale > 1.95f)
        setEngineOption(2, true);
    if (metrics.contentScale > 3.95f)
        setEngineOption(3, true);
    return true;
}

void EAGLView::_resizeSurface()
{
    if (context == nullptr || framebuffer == 0)
        return;
    resizeLock.lock();
    {
        GraphicsLockGuard graphics;
        glFinish();
        contentScale = context->scale();
        const int32_t width = context->drawableWidth();
        const int32_t height = context->drawableHeight();

        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
        bool ok = context->allocateDrawableStorage();
        if (!ok)
            logError(__FILE__, __func__, __LINE__, "%s", context->lastError().c_str());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
        if (depthRenderbuffer != 0) {
            glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
        }
        surfaceComplete = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (surfaceComplete) {
            // A new renderbuffer holds whatever the memory held.
            glViewport(0, 0, width, height);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | (depthRenderbuffer != 0 ? GL_DEPTH_BUFFER_BIT : 0));
        } else {
            logError(__FILE__, __func__, __LINE__, "the view framebuffer of %dx%d is not complete", width, height);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
        metrics = computeMetrics(width, height, orientationFlags, interfaceRotation);
    }
    dispatchGlobalEvent(21);
    resizeLock.unlock();
}

void EAGLView::_destroySurface()
{
    if (context == nullptr || framebuffer == 0)
        return;
    GraphicsLockGuard graphics;
    if (context->isCurrentOnThisThread()) {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colorRenderbuffer);
        if (depthRenderbuffer != 0)
            glDeleteRenderbuffers(1, &depthRenderbuffer);
    }
    framebuffer = 0;
    colorRenderbuffer = 0;
    depthRenderbuffer = 0;
    surfaceComplete = false;
}

bool EAGLView::swapBuffers()
{
    if (context == nullptr || framebuffer == 0)
        return false;
    GraphicsLockGuard graphics;
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    // Never present while inactive; a stop ends the wait, or shut-down would hang here.
    while (!environment.isApplicationActive() && glView != nullptr && !engineQuitting.load())
        environment.sleepMicroseconds(100);
    if (engineQuitting.load() && !environment.isApplicationActive())
        return false;
    if (context->present())
        return true;
    if (!presentFailureLogged) {
        presentFailureLogged = true;
        logError(__FILE__, __func__, __LINE__, "%s", context->lastError().c_str());
    }
    return false;
}
