/*
 * Picks a window or off-screen context and keeps track of which thread has it current. makeCurrent
 * claims owner_ before asking the driver, and releaseCurrent clears it only after the driver has
 * let go, so owner_ covers the whole time the driver may count the context as taken. The storage
 * methods refuse to touch GL unless the calling thread is that owner. The static callbacks lead to
 * the same methods through a void pointer, and failures leave their text in lastError_.
 */
#include "velmar/platform/linux/GLContext.h"

#include <GLES3/gl3.h>

#include <cstdio>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/platform/linux/EGLHeadlessContext.h"
#include "velmar/platform/linux/SDLWindowContext.h"

GLContext::GLContext(int apiVersion) : apiVersion_(apiVersion)
{
    noteGLContextMade();
}

GLContext::~GLContext()
{
    noteGLContextGone();
}

std::unique_ptr<GLContext> GLContext::create(const PlatformOptions& options, std::string* error)
{
    // A failed window is not yet an error: its reason is kept so that the final message can name
    // both causes when the headless attempt fails too.
    std::string windowError;
    if (!options.headless) {
        if (auto window = SDLWindowContext::create(options, &windowError))
            return window;
        std::printf("platform: no window (%s), running headless\n", windowError.c_str());
    }
    std::string headlessError;
    if (auto headless = EGLHeadlessContext::create(options, &headlessError))
        return headless;
    const std::string why = options.headless ? "no headless GL: " + headlessError
                                             : "no window: " + windowError + "; no headless GL: " + headlessError;
    logError(__FILE__, __func__, __LINE__, "%s", why.c_str());
    if (error != nullptr)
        *error = why;
    return nullptr;
}

bool GLContext::makeCurrent()
{
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id expected{};
    // The exchange succeeds only while no thread is the owner. When it fails, expected holds the
    // present owner, which tells a repeated call by this thread from a claim against another one.
    if (!owner_.compare_exchange_strong(expected, self)) {
        if (expected == self)
            return true;
        // Asking the driver would fail too (or, under X, raise a fatal error).
        setLastError("the GL context is current on another thread");
        return false;
    }
    if (!doMakeCurrent()) {
        // The claim is given back, or every other thread would be refused over a context that
        // nobody has current.
        owner_.store(std::thread::id{});
        return false;
    }
    noteGLContextCurrentOnThisThread(true);
    return true;
}

void GLContext::releaseCurrent()
{
    if (owner_.load() != std::this_thread::get_id())
        return;
    // The driver lets go before owner_ is cleared; the other way round, a waiting thread could win
    // the claim while the driver still holds the context here.
    doReleaseCurrent();
    noteGLContextCurrentOnThisThread(false);
    owner_.store(std::thread::id{});
}

bool GLContext::isCurrentOnThisThread() const
{
    return owner_.load() == std::this_thread::get_id();
}

bool GLContext::isCurrentOnAnyThread() const
{
    return owner_.load() != std::thread::id{};
}

void GLContext::setDrawableProperties(ColorFormat format, bool retainedBacking)
{
    colorFormat_ = format;
    retainedBacking_ = retainedBacking;
}

bool GLContext::allocateDrawableStorage()
{
    if (!isCurrentOnThisThread()) {
        setLastError("drawable storage needs the GL context current on this thread");
        return false;
    }
    // Storage goes to whatever renderbuffer is bound. With none bound the GL call would only leave
    // an error in the queue, so this is tested first.
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0) {
        setLastError("no renderbuffer is bound for the drawable storage");
        return false;
    }
    // GL_RGBA8 is also the enum of OES_rgb8_rgba8 in ES 2.
    const GLenum format = colorFormat_ == ColorFormat::rgb565 ? GL_RGB565 : GL_RGBA8;
    const int width = drawableWidth();
    const int height = drawableHeight();
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    // Checked by reading the size back, so that the engine's own pending GL
    // errors are left for it to find.
    GLint gotWidth = 0;
    GLint gotHeight = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &gotWidth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &gotHeight);
    if (gotWidth != width || gotHeight != height) {
        setLastError("the drawable storage of " + std::to_string(width) + "x" + std::to_string(height) +
                     " was refused");
        return false;
    }
    return true;
}

bool GLContext::releaseDrawableStorage()
{
    if (!isCurrentOnThisThread())
        return false;
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0)
        return false;
    // A size of 0 by 0 drops the pixels but keeps the renderbuffer's name and binding, so storage
    // can be allocated for it again.
    glRenderbufferStorage(GL_RENDERBUFFER, colorFormat_ == ColorFormat::rgb565 ? GL_RGB565 : GL_RGBA8, 0, 0);
    return true;
}

void GLContext::makeCurrentCallback(void* data)
{
    auto* context = static_cast<GLContext*>(data);
    if (context == nullptr || context->lockOwnsContext())
        return;
    if (!context->makeCurrent())
        logError(__FILE__, __func__, __LINE__, "%s", context->lastError().c_str());
}

bool GLContext::drawableStorageCallback(void* data, bool allocate)
{
    auto* context = static_cast<GLContext*>(data);
    if (context == nullptr)
        return false;
    return allocate ? context->allocateDrawableStorage() : context->releaseDrawableStorage();
}

void GLContext::lockAcquiredCallback(void* data)
{
    auto* context = static_cast<GLContext*>(data);
    // Unlike makeCurrentCallback this doesn't test lockOwnsContext, because it is itself the
    // hand-over that the flag leaves to the lock.
    if (context != nullptr && !context->makeCurrent())
        logError(__FILE__, __func__, __LINE__, "%s", context->lastError().c_str());
}

void GLContext::lockReleasingCallback(void* data)
{
    if (auto* context = static_cast<GLContext*>(data))
        context->releaseCurrent();
}

std::string GLContext::lastError() const
{
    // The text is copied out under the mutex, since another thread may be replacing it after a
    // failed claim.
    std::lock_guard<std::mutex> guard(errorMutex_);
    return lastError_;
}

void GLContext::setLastError(std::string text)
{
    std::lock_guard<std::mutex> guard(errorMutex_);
    lastError_ = std::move(text);
}
