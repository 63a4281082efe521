/*
 * Makes an OpenGL ES context that needs no window or surface and ties its lifetime to a shared,
 * counted EGL display. create checks the size, opens the display, tries ES 3 and then ES 2, and
 * measures the result against the driver's limit before handing it over. Each successful open must
 * be matched by one closeDisplay: create does it on failures before the object exists, and from
 * then on the destructor does. present and the two virtual hooks work on the calling thread's
 * current context, as EGL and GL do.
 */
#include "velmar/platform/linux/EGLHeadlessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include "velmar/platform/linux/GLExtensionList.h"

namespace {

// Mesa hands out one EGLDisplay per platform and native display, so every
// headless context shares it; it is terminated when the last one goes.
std::mutex displayMutex;
// Guarded by displayMutex. Counts successful opens that are not yet closed, including one that
// create has not yet handed to an object.
int displayUsers = 0;

// eglGetError resets the stored code as it returns it, so this has to run straight after the
// failing call and only once. A result reads like "eglMakeCurrent failed (EGL error 0x3003)".
std::string eglErrorText(const char* what)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

EGLDisplay openSurfacelessDisplay(std::string* error)
{
    // Asked without a display, EGL lists its client extensions, the ones that say which platforms
    // a display can be opened on.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtensionWord(clientExtensions, "EGL_EXT_platform_base") ||
        !hasExtensionWord(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        *error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless; is Mesa's libegl-mesa0 installed?)";
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        *error = "EGL lacks eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        *error = eglErrorText("opening the surfaceless EGL display");
        return EGL_NO_DISPLAY;
    }
    // Initialising and counting happen under one lock; otherwise another thread closing the last
    // context could terminate the display between the two steps.
    std::lock_guard<std::mutex> guard(displayMutex);
    EGLint major = 0;
    EGLint minor = 0;
    // Initialising a display that is already initialised changes nothing, so several opens still
    // need only one eglTerminate. A failure leaves the count untouched, so the caller must not
    // close.
    if (!eglInitialize(display, &major, &minor)) {
        *error = eglErrorText("eglInitialize on the surfaceless display");
        return EGL_NO_DISPLAY;
    }
    ++displayUsers;
    return display;
}

void closeDisplay(EGLDisplay display)
{
    // The lock is held through eglTerminate as well, so a new open can't initialise the display
    // while it is being shut down.
    std::lock_guard<std::mutex> guard(displayMutex);
    if (--displayUsers == 0)
        eglTerminate(display);
}

EGLContext createContext(EGLDisplay display, int apiVersion, std::string* error)
{
    // Versions are ten times the major number: 30 asks for the ES 3 bit and 20 for the ES 2 bit,
    // and apiVersion / 10 below gives EGL the 3 or the 2.
    const EGLint renderable = apiVersion >= 30 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
    // The pbuffer bit is named because EGL otherwise looks for configs that support windows, which
    // a surfaceless platform need not have. No pbuffer is ever created.
    const EGLint configAttributes[] = {
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, renderable,
        EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match, so the count is tested too.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        *error = "no RGBA8 EGL config for OpenGL ES " + std::to_string(apiVersion / 10);
        return EGL_NO_CONTEXT;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, apiVersion / 10, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        *error = eglErrorText(("creating an OpenGL ES " + std::to_string(apiVersion / 10) + " context").c_str());
    return context;
}

}  // namespace

std::unique_ptr<EGLHeadlessContext> EGLHeadlessContext::create(const PlatformOptions& options, std::string* error)
{
    std::string why;
    // Returns null so that a failing path can report and leave in one statement; error may be
    // null, in which case the text is dropped.
    auto fail = [&](std::string text) {
        if (error != nullptr)
            *error = std::move(text);
        return nullptr;
    };
    // Sizes are checked in double so that a huge request cannot overflow int.
    const double pixelWidth = std::floor(static_cast<double>(options.width) * options.scale);
    const double pixelHeight = std::floor(static_cast<double>(options.height) * options.scale);
    // Written as a negated range so that a NaN scale, for which every comparison is false, is
    // refused too.
    if (!(pixelWidth >= 1.0 && pixelHeight >= 1.0 && pixelWidth <= 65535.0 && pixelHeight <= 65535.0))
        return fail("the headless surface needs a size of 1 to 65535 pixels a side");

    EGLDisplay display = openSurfacelessDisplay(&why);
    if (display == EGL_NO_DISPLAY)
        return fail(why);
    // Both eglMakeCurrent calls that bind or release the context pass no surface, and binding that
    // way is valid only with this extension.
    if (!hasExtensionWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        closeDisplay(display);
        return fail("EGL cannot make a context current without a surface (EGL_KHR_surfaceless_context)");
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        closeDisplay(display);
        return fail(eglErrorText("binding the OpenGL ES API"));
    }

    std::string tried;
    for (int version : {30, 20}) {
        // A limit of 20 skips ES 3. A limit below 20 skips both, which leaves tried empty and
        // gives the message about the allowed version.
        if (version > options.maxApiVersion)
            continue;
        EGLContext context = createContext(display, version, &why);
        if (context == EGL_NO_CONTEXT) {
            // Keeps each version's reason, joined by "; ", so a total failure explains both
            // attempts.
            tried += (tried.empty() ? "" : "; ") + why;
            continue;
        }
        // From here the object owns the context and its share of the display. The returns below
        // must not call closeDisplay, as the destructor does it and the count would drop twice.
        // They also end the search: only a context that can't be created leads to the next
        // version.
        std::unique_ptr<EGLHeadlessContext> made(new EGLHeadlessContext(version, display, context, options));
        // The drawable must fit what the driver can store.
        if (!made->makeCurrent())
            return fail(made->lastError());
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
        // A context can be current on one thread at a time, so it is released to let the caller
        // use it on another.
        made->releaseCurrent();
        // The size is tested again because the drawable is computed in float and can differ from
        // the check in double: 10 points at a float scale of 0.7 floor to 6 in double, but the
        // float product rounds up to 7.
        if (made->drawableWidth() < 1 || made->drawableHeight() < 1 || made->drawableWidth() > maxSize ||
            made->drawableHeight() > maxSize) {
            return fail("the headless surface of " + std::to_string(made->drawableWidth()) + "x" +
                        std::to_string(made->drawableHeight()) + " pixels is outside the GL limit of 1 to " +
                        std::to_string(maxSize));
        }
        return made;
    }
    closeDisplay(display);
    return fail(tried.empty() ? "no OpenGL ES version at or below the allowed one" : tried);
}

EGLHeadlessContext::EGLHeadlessContext(int apiVersion, void* display, void* context, const PlatformOptions& options)
    : GLContext(apiVersion),
      display_(display),
      context_(context),
      widthInPoints_(options.width),
      heightInPoints_(options.height),
      scale_(options.scale),
      // Bounds times scale, truncated, in float as the view computes it.
      drawableWidth_(static_cast<int>(static_cast<float>(options.width) * options.scale)),
      drawableHeight_(static_cast<int>(static_cast<float>(options.height) * options.scale))
{
}

EGLHeadlessContext::~EGLHeadlessContext()
{
    // Released here and not left to the base destructor, where a virtual call no longer reaches
    // this class's doReleaseCurrent. The context then goes before the display it belongs to.
    releaseCurrent();
    eglDestroyContext(display_, context_);
    closeDisplay(display_);
}

bool EGLHeadlessContext::present()
{
    // Must come first, since the GL query below means nothing without a current context.
    if (!isCurrentOnThisThread()) {
        setLastError("presenting needs the GL context current on this thread");
        return false;
    }
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    // Keeps the rule a windowed surface would need, that a colour renderbuffer is bound, so a
    // missing bind shows up in headless runs too.
    if (renderbuffer == 0) {
        setLastError("no colour renderbuffer is bound to present");
        return false;
    }
    // Nothing shows a headless frame; the flush stands for the hand-off.
    glFlush();
    return true;
}

bool EGLHeadlessContext::doMakeCurrent()
{
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
        setLastError(eglErrorText("eglMakeCurrent"));
        return false;
    }
    return true;
}

void EGLHeadlessContext::doReleaseCurrent()
{
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}
