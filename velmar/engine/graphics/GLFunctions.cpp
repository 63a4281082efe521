#include "velmar/engine/graphics/GLFunctions.h"

#include <EGL/egl.h>

#include <cstring>

GLFunctions gl;

namespace {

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
void GL_APIENTRY genNoVertexArrays(GLsizei count, GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
        names[i] = 0;
}

}  // namespace

void loadGLFunctions(int contextVersion)
{
    if (contextVersion >= 30) {
        gl.bindVertexArray = &::glBindVertexArray;
        gl.deleteVertexArrays = &::glDeleteVertexArrays;
        gl.genVertexArrays = &::glGenVertexArrays;
    } else if (contextHasExtension("GL_OES_vertex_array_object")) {
        gl.bindVertexArray = lookUp<PFNGLBINDVERTEXARRAYOESPROC>("glBindVertexArrayOES");
        gl.deleteVertexArrays = lookUp<PFNGLDELETEVERTEXARRAYSOESPROC>("glDeleteVertexArraysOES");
        gl.genVertexArrays = lookUp<PFNGLGENVERTEXARRAYSOESPROC>("glGenVertexArraysOES");
    } else {
        gl.bindVertexArray = &bindNoVertexArray;
        gl.deleteVertexArrays = &deleteNoVertexArrays;
        gl.genVertexArrays = &genNoVertexArrays;
    }
    gl.mapBufferOES = contextHasExtension("GL_OES_mapbuffer") ? lookUp<PFNGLMAPBUFFEROESPROC>("glMapBufferOES") : nullptr;
    gl.unmapBufferOES =
        contextHasExtension("GL_OES_mapbuffer") ? lookUp<PFNGLUNMAPBUFFEROESPROC>("glUnmapBufferOES") : nullptr;
    gl.discardFramebufferEXT = contextHasExtension("GL_EXT_discard_framebuffer")
                                   ? lookUp<PFNGLDISCARDFRAMEBUFFEREXTPROC>("glDiscardFramebufferEXT")
                                   : nullptr;
    gl.renderbufferStorageMultisample = nullptr;
    if (contextHasExtension("GL_APPLE_framebuffer_multisample"))
        gl.renderbufferStorageMultisample =
            lookUp<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>("glRenderbufferStorageMultisampleAPPLE");
    else if (contextHasExtension("GL_EXT_multisampled_render_to_texture"))
        gl.renderbufferStorageMultisample =
            lookUp<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>("glRenderbufferStorageMultisampleEXT");
    else if (contextVersion >= 30)
        gl.renderbufferStorageMultisample = &::glRenderbufferStorageMultisample;
}
