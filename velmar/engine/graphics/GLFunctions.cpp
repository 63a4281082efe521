/*
 * Fills the table of GL entry points and, in checking builds, puts a thread check in front of each
 * entry. At start-up the installer moves the library's pointers into a second table and leaves
 * checked wrappers in gl; loadGLFunctions later sets the version-dependent and extension entries
 * by the same route. A wrapper reads two pieces of state, a per-thread flag and a count of live
 * contexts, which the platform code must keep up to date through the note functions.
 */
#include "velmar/engine/graphics/GLFunctions.h"

#include <EGL/egl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "velmar/engine/core/ErrorLog.h"

GLFunctions gl;

namespace {

#ifdef VELMAR_CHECK_GL_THREAD
constexpr bool kCheckThread = true;
#else
constexpr bool kCheckThread = false;
#endif

// One flag per thread, so it needs no lock; the context count is shared by all threads and is
// therefore atomic.
thread_local bool contextCurrentHere = false;
std::atomic<int> liveContexts{0};

// What the checked entries forward to.
GLFunctions realGL;

// Every member of the table, for the checks; the size check below fails
// when a member is added to the table but not here.
#define VELMAR_GL_TABLE_MEMBERS(X) \
    X(activeTexture) X(attachShader) X(bindBuffer) X(bindFramebuffer) X(bindRenderbuffer) X(bindTexture) \
    X(blendEquationSeparate) X(blendFunc) X(blendFuncSeparate) X(bufferData) X(checkFramebufferStatus) \
    X(clear) X(clearColor) X(colorMask) X(compileShader) X(compressedTexImage2D) X(createProgram) \
    X(createShader) X(cullFace) X(deleteBuffers) X(deleteFramebuffers) X(deleteProgram) X(deleteRenderbuffers) \
    X(deleteShader) X(deleteTextures) X(depthFunc) X(depthMask) X(detachShader) X(disable) \
    X(disableVertexAttribArray) X(drawArrays) X(drawElements) X(enable) X(enableVertexAttribArray) X(finish) \
    X(flush) X(framebufferRenderbuffer) X(framebufferTexture2D) X(genBuffers) X(genFramebuffers) \
    X(genRenderbuffers) X(genTextures) X(getActiveAttrib) X(getActiveUniform) X(getAttribLocation) X(getError) \
    X(getIntegerv) X(getProgramInfoLog) X(getProgramiv) X(getShaderInfoLog) X(getShaderiv) X(getString) \
    X(getUniformLocation) X(lineWidth) X(linkProgram) X(pixelStorei) X(readPixels) X(renderbufferStorage) \
    X(scissor) X(shaderSource) X(stencilFunc) X(stencilFuncSeparate) X(stencilMask) X(stencilOp) \
    X(stencilOpSeparate) X(texImage2D) X(texParameterf) X(texParameteri) X(uniform1f) X(uniform1i) \
    X(uniform2fv) X(uniform3fv) X(uniform4fv) X(uniformMatrix3fv) X(uniformMatrix4fv) X(useProgram) \
    X(vertexAttrib4f) X(vertexAttribPointer) X(viewport) X(drawBuffers) X(invalidateFramebuffer) \
    X(mapBufferRange) X(unmapBuffer) X(bindVertexArray) X(deleteVertexArrays) X(genVertexArrays) \
    X(mapBufferOES) X(unmapBufferOES) X(discardFramebufferEXT) X(renderbufferStorageMultisample)

#define VELMAR_COUNT_MEMBER(member) +1
// Each listed member expands to +1, so two members would give 0 +1 +1 = 2. Comparing sizes works
// because the table holds nothing but function pointers, which leave no padding.
constexpr size_t kMemberCount = 0 VELMAR_GL_TABLE_MEMBERS(VELMAR_COUNT_MEMBER);
static_assert(sizeof(GLFunctions) == kMemberCount * sizeof(void (*)()), "a table member is missing from the list");

// Passes when this thread has the context or when no context exists. With one live context and the
// flag unset here, it logs the name and aborts.
void requireContext(const char* name)
{
    if (contextCurrentHere || liveContexts.load(std::memory_order_relaxed) == 0)
        return;
    logError(__FILE__, __func__, __LINE__, "%s called on a thread without the GL context, where it would do nothing",
             name);
    // std::abort need not flush open streams, so text still buffered on stdout is pushed out
    // first.
    std::fflush(stdout);
    std::abort();
}

// Left undefined, so that only the specialisation for function-pointer members can be used.
template <auto Member>
struct CheckedEntry;

// Takes the return and argument types from the member pointer. Each member thus gets its own
// static function with exactly the signature of the GL call, which fits in the table as a plain
// pointer, and its own name string.
template <class R, class... A, R (*GLFunctions::*Member)(A...)>
struct CheckedEntry<Member> {
    static inline const char* name = "a GL call";
    static R GL_APIENTRY call(A... arguments)
    {
        requireContext(name);
        return (realGL.*Member)(arguments...);
    }
};

// Puts the function in the table: behind its check where calls are checked.
template <auto Member, class F>
void setEntry(F function)
{
    if constexpr (kCheckThread) {
        realGL.*Member = function;
        // A null stays null instead of becoming a wrapper, so a caller's null test still tells
        // whether the driver has the extension.
        gl.*Member = function != nullptr ? &CheckedEntry<Member>::call : nullptr;
    } else {
        gl.*Member = function;
    }
}

// Must run once per member: a second run would store the wrapper itself in realGL, and the call
// would then recurse without end. Members that are still null get their name here too, ready for
// when loadGLFunctions fills them.
template <auto Member>
void checkEntry(const char* name)
{
    CheckedEntry<Member>::name = name;
    setEntry<Member>(gl.*Member);
}

// Before any other translation unit's code can run a GL call.
struct InstallChecks {
    InstallChecks()
    {
        if constexpr (kCheckThread) {
#define VELMAR_CHECK_MEMBER(member) checkEntry<&GLFunctions::member>("gl." #member);
            VELMAR_GL_TABLE_MEMBERS(VELMAR_CHECK_MEMBER)
#undef VELMAR_CHECK_MEMBER
        }
    }
} installChecks;

// eglGetProcAddress may return a non-null pointer for a function the context does not support, so
// callers test for the extension first.
template <class F>
F lookUp(const char* name)
{
    return reinterpret_cast<F>(eglGetProcAddress(name));
}

bool contextHasExtension(const char* name)
{
    const char* all = reinterpret_cast<const char*>(::glGetString(GL_EXTENSIONS));
    if (all == nullptr)
        return false;
    const size_t length = std::strlen(name);
    // Accepts whole words only. Looking for GL_OES_mapbuffer in a list where GL_OES_mapbuffer_x
    // comes first, the first hit is followed by an underscore and is passed over, and the search
    // goes on behind it.
    for (const char* at = std::strstr(all, name); at != nullptr; at = std::strstr(at + length, name)) {
        const bool starts = at == all || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

// Without GL_OES_vertex_array_object only the default vertex array exists:
// binding 0 is all there is, and no name is ever made.
void GL_APIENTRY bindNoVertexArray(GLuint) {}
void GL_APIENTRY deleteNoVertexArrays(GLsizei, const GLuint*) {}
// Writes 0 for each requested name, so callers get the default vertex array instead of
// uninitialised values.
void GL_APIENTRY genNoVertexArrays(GLsizei count, GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
        names[i] = 0;
}

}  // namespace

// Every entry handled here is set on each call, to null where support is absent, so nothing stays
// behind from an earlier context. Going through setEntry keeps the thread check in front of the
// new pointers.
void loadGLFunctions(int contextVersion)
{
    if (contextVersion >= 30) {
        setEntry<&GLFunctions::bindVertexArray>(&::glBindVertexArray);
        setEntry<&GLFunctions::deleteVertexArrays>(&::glDeleteVertexArrays);
        setEntry<&GLFunctions::genVertexArrays>(&::glGenVertexArrays);
    } else if (contextHasExtension("GL_OES_vertex_array_object")) {
        setEntry<&GLFunctions::bindVertexArray>(lookUp<PFNGLBINDVERTEXARRAYOESPROC>("glBindVertexArrayOES"));
        setEntry<&GLFunctions::deleteVertexArrays>(lookUp<PFNGLDELETEVERTEXARRAYSOESPROC>("glDeleteVertexArraysOES"));
        setEntry<&GLFunctions::genVertexArrays>(lookUp<PFNGLGENVERTEXARRAYSOESPROC>("glGenVertexArraysOES"));
    } else {
        // These do nothing but are not null, so vertex array calls need no test at the call site.
        setEntry<&GLFunctions::bindVertexArray>(&bindNoVertexArray);
        setEntry<&GLFunctions::deleteVertexArrays>(&deleteNoVertexArrays);
        setEntry<&GLFunctions::genVertexArrays>(&genNoVertexArrays);
    }
    const bool mapBuffer = contextHasExtension("GL_OES_mapbuffer");
    setEntry<&GLFunctions::mapBufferOES>(mapBuffer ? lookUp<PFNGLMAPBUFFEROESPROC>("glMapBufferOES") : nullptr);
    setEntry<&GLFunctions::unmapBufferOES>(mapBuffer ? lookUp<PFNGLUNMAPBUFFEROESPROC>("glUnmapBufferOES") : nullptr);
    setEntry<&GLFunctions::discardFramebufferEXT>(
        contextHasExtension("GL_EXT_discard_framebuffer")
            ? lookUp<PFNGLDISCARDFRAMEBUFFEREXTPROC>("glDiscardFramebufferEXT")
            : nullptr);
    // The first match wins, even in a 3.0 context: the core function is taken only when neither
    // extension is listed. A 2.0 context with neither leaves the entry null.
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC multisample = nullptr;
    if (contextHasExtension("GL_APPLE_framebuffer_multisample"))
        multisample = lookUp<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>("glRenderbufferStorageMultisampleAPPLE");
    else if (contextHasExtension("GL_EXT_multisampled_render_to_texture"))
        multisample = lookUp<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>("glRenderbufferStorageMultisampleEXT");
    else if (contextVersion >= 30)
        multisample = &::glRenderbufferStorageMultisample;
    setEntry<&GLFunctions::renderbufferStorageMultisample>(multisample);
}

void noteGLContextMade()
{
    liveContexts.fetch_add(1);
}

// Must pair with noteGLContextMade; the checks go quiet again only once the count is back at 0.
void noteGLContextGone()
{
    liveContexts.fetch_sub(1);
}

void noteGLContextCurrentOnThisThread(bool current)
{
    // Changes the calling thread's flag alone, so when a context moves, the old and the new thread
    // must each report for themselves.
    contextCurrentHere = current;
}

bool isGLContextCurrentOnThisThread()
{
    return contextCurrentHere;
}

bool glCallsCheckTheirThread()
{
    return kCheckThread;
}
