/*
 * Opens an SDL window with an OpenGL ES context and shows the engine's frames in it. Creation
 * tries ES 3 and then ES 2, each with a fresh window, and picks the blit function that presenting
 * will use; the object comes back hidden and with its context released. A caller then makes the
 * context current, draws into its own renderbuffer, leaves that bound and presents, which copies
 * it to the back buffer and swaps. The object owns the window, the context and one reference on
 * SDL's video subsystem, and the destructor gives them up in that order of dependence.
 */
#include "velmar/platform/linux/SDLWindowContext.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <cstring>

#include "velmar/platform/linux/GLExtensionList.h"

namespace {

// Gives the core ES 3 entry point the plain signature of BlitFunction, so that present() can call
// it and the extension entry points through one pointer.
void blitES3(int srcX0, int srcY0, int srcX1, int srcY1, int dstX0, int dstY0, int dstX1, int dstY1,
             unsigned mask, unsigned filter)
{
    glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

// Must run before the window is created. Versions are written as tens, so 30 asks for ES 3.0 and
// 20 for ES 2.0.
void setContextAttributes(int apiVersion)
{
    // SDL's GL attributes are global to the process and outlast a failed attempt, so each attempt
    // starts from the defaults.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, apiVersion / 10);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// The major version the context really offers ("OpenGL ES 3.2 Mesa ...");
// Mesa hands out its newest version when ES 2 is asked for.
int reportedMajorVersion()
{
    // Needs a current context; without one glGetString gives null and the result is 0.
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* prefix = "OpenGL ES ";
    if (text == nullptr || std::strncmp(text, prefix, std::strlen(prefix)) != 0)
        return 0;
    // The character after the ten of the prefix: "OpenGL ES 3.2 Mesa" gives '3' and so 3. A string
    // of another form gives 0, which the caller treats as below ES 3.
    const char digit = text[std::strlen(prefix)];
    return digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

// SDL keeps the current context in per-thread data, which it frees only for
// the threads it started itself: freed here when any other thread ends.
struct SDLThreadData {
    ~SDLThreadData() { SDL_TLSCleanup(); }
};

}  // namespace

std::unique_ptr<SDLWindowContext> SDLWindowContext::create(const PlatformOptions& options, std::string* error)
{
    // Returns a null pointer that converts to the empty unique_ptr, so each failure can set the
    // message and return in one statement. A null error is allowed.
    auto fail = [&](std::string text) {
        if (error != nullptr)
            *error = std::move(text);
        return nullptr;
    };
    if (options.width < 1 || options.height < 1 || options.width > 16384 || options.height > 16384)
        return fail("the window needs a size of 1 to 16384 points a side");

    // Mouse presses, drags and releases arrive as touches of one finger.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    // Read before SDL starts, to tell a driver the user named from one SDL fell back to. Only the
    // fallback is refused below.
    const char* requestedDriver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool driverRequested = requestedDriver != nullptr && requestedDriver[0] != '\0';
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("no display: ") + SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driverRequested && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        // No object owns the subsystem yet, so this path has to balance SDL_InitSubSystem itself.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(std::string("no display (SDL found only its ") + driver + " video driver)");
    }

    // Collects the reason for each failed attempt, separated by "; ", so that the final message
    // explains ES 3 and ES 2 alike.
    std::string tried;
    for (int version : {30, 20}) {
        // A limit of 20 skips ES 3 and goes straight to ES 2; a limit below 20 skips both and
        // leaves tried empty.
        if (version > options.maxApiVersion)
            continue;
        setContextAttributes(version);
        // The EGL config follows the attributes at window creation, so each
        // version gets a window of its own.
        SDL_Window* window =
            SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                             options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (window == nullptr) {
            tried += (tried.empty() ? "" : "; ") + std::string("window for OpenGL ES ") +
                     std::to_string(version / 10) + ": " + SDL_GetError();
            continue;
        }
        SDL_GLContext glContext = SDL_GL_CreateContext(window);
        if (glContext == nullptr) {
            tried += (tried.empty() ? "" : "; ") + std::string("OpenGL ES ") + std::to_string(version / 10) +
                     " context: " + SDL_GetError();
            // Only the window goes; the video subsystem stays up for the next version.
            SDL_DestroyWindow(window);
            continue;
        }
        // SDL made the new context current on this thread.
        SDL_GL_MakeCurrent(window, nullptr);
        // From here the object owns the window, the context and the subsystem reference, so the
        // returns below need no cleanup of their own: its destructor does it. The version stored
        // is the one asked for, even if the driver offers a newer one.
        std::unique_ptr<SDLWindowContext> made(new SDLWindowContext(version, window, glContext));
        if (!made->makeCurrent())
            return fail(made->lastError());
        // The refresh timer paces the frames, as the display link does on the
        // phone; a swap that waited for the display would still be running
        // when the next refresh came and every such frame would be dropped.
        SDL_GL_SetSwapInterval(0);
        // Decided by what the context reports, not by what was asked for: a request for ES 2
        // answered with 3.2 still uses the core blit. A real ES 2 context needs one of the two
        // extensions.
        if (reportedMajorVersion() >= 3) {
            made->blit_ = blitES3;
        } else {
            const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            for (const char* name : {"GL_NV_framebuffer_blit", "GL_ANGLE_framebuffer_blit"}) {
                // The first usable name wins; ANGLE is looked at only while the NV lookup has left
                // blit_ null.
                if (made->blit_ == nullptr && hasExtensionWord(extensions, name)) {
                    const char* entry = std::strcmp(name, "GL_NV_framebuffer_blit") == 0 ? "glBlitFramebufferNV"
                                                                                         : "glBlitFramebufferANGLE";
                    made->blit_ = reinterpret_cast<BlitFunction>(SDL_GL_GetProcAddress(entry));
                }
            }
        }
        // The context is handed over current on no thread, so the caller must make it current on
        // the thread that will draw.
        made->releaseCurrent();
        if (made->blit_ == nullptr)
            return fail("the window's GL context cannot blit a framebuffer (needs ES 3 or GL_NV_framebuffer_blit)");
        SDL_DisplayMode mode{};
        // SDL reports 0 for an unknown rate; the default of 60 then stands.
        if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
            made->refreshRate_ = mode.refresh_rate;
        return made;
    }
    // Reached only when each version was skipped or failed, so no object exists to release the
    // subsystem.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail(tried.empty() ? "no OpenGL ES version at or below the allowed one" : tried);
}

SDLWindowContext::SDLWindowContext(int apiVersion, SDL_Window* window, void* glContext)
    : GLContext(apiVersion), window_(window), glContext_(glContext)
{
}

SDLWindowContext::~SDLWindowContext()
{
    // The framebuffer exists only once present() has run, and deleting it needs the context
    // current. The context is then released before it is deleted, and the window outlives the
    // context made for it.
    if (presentFramebuffer_ != 0 && makeCurrent())
        glDeleteFramebuffers(1, &presentFramebuffer_);
    releaseCurrent();
    SDL_GL_DeleteContext(glContext_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int SDLWindowContext::widthInPoints() const
{
    int width = 0;
    SDL_GetWindowSize(window_, &width, nullptr);
    return width;
}

int SDLWindowContext::heightInPoints() const
{
    int height = 0;
    SDL_GetWindowSize(window_, nullptr, &height);
    return height;
}

// Pixels per point, taken from the widths alone: 2560 drawable pixels over 1280 points give 2.0. A
// width of zero gives 1.0 rather than a division by zero.
float SDLWindowContext::scale() const
{
    const int points = widthInPoints();
    return points > 0 ? static_cast<float>(drawableWidth()) / static_cast<float>(points) : 1.0f;
}

int SDLWindowContext::drawableWidth() const
{
    int width = 0;
    SDL_GL_GetDrawableSize(window_, &width, nullptr);
    return width;
}

int SDLWindowContext::drawableHeight() const
{
    int height = 0;
    SDL_GL_GetDrawableSize(window_, nullptr, &height);
    return height;
}

// Presents whichever renderbuffer is bound to GL_RENDERBUFFER at the call, so the caller must
// leave its colour buffer bound. Failures leave a message in the last error and swap nothing.
bool SDLWindowContext::present()
{
    if (!isCurrentOnThisThread()) {
        setLastError("presenting needs the GL context current on this thread");
        return false;
    }
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0) {
        setLastError("no colour renderbuffer is bound to present");
        return false;
    }
    GLint sourceWidth = 0;
    GLint sourceHeight = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &sourceWidth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &sourceHeight);
    const int targetWidth = drawableWidth();
    const int targetHeight = drawableHeight();

    // The engine caches its GL state: every binding and switch touched here
    // is put back as it was.
    GLint readFramebuffer = 0;
    GLint drawFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

    if (presentFramebuffer_ == 0)
        glGenFramebuffers(1, &presentFramebuffer_);
    // The renderbuffer is attached to a framebuffer kept for this purpose, so it can be read
    // without knowing which framebuffer the engine drew it through. It is attached anew each time
    // because the bound renderbuffer may have changed.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, presentFramebuffer_);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              static_cast<GLuint>(renderbuffer));
    // Framebuffer 0 is the window's back buffer.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test also clips blits; left on, it would cut the frame to the engine's last
    // scissor box.
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    // Equal sizes copy pixel for pixel. When they differ, for instance after a resize, the image
    // is stretched to the window and filtered linearly.
    const bool sameSize = sourceWidth == targetWidth && sourceHeight == targetHeight;
    blit_(0, 0, sourceWidth, sourceHeight, 0, 0, targetWidth, targetHeight, GL_COLOR_BUFFER_BIT,
          sameSize ? GL_NEAREST : GL_LINEAR);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));

    SDL_GL_SwapWindow(window_);
    return true;
}

// The window is created hidden, so nothing appears on screen before this call.
void SDLWindowContext::show()
{
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
}

bool SDLWindowContext::doMakeCurrent()
{
    // Constructed the first time a thread passes here, which registers its destructor to run SDL's
    // cleanup when that thread ends.
    static thread_local SDLThreadData threadData;
    (void)threadData;
    if (SDL_GL_MakeCurrent(window_, glContext_) != 0) {
        setLastError(std::string("making the GL context current failed: ") + SDL_GetError());
        return false;
    }
    return true;
}

// A null context unbinds whatever is current on the calling thread.
void SDLWindowContext::doReleaseCurrent()
{
    SDL_GL_MakeCurrent(window_, nullptr);
}
