#pragma once

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

// Every GL call of the renderer goes through this table. The core entry
// points are the library's own; the extension entry points are looked up
// once a context exists (loadGLFunctions). Tests swap single entries to
// count or watch calls.
//
// A GL call on a thread without the context does nothing at all, so in a
// build with VELMAR_CHECK_GL_THREAD (the test build) every entry first checks
// that the calling thread has the context while one exists, and otherwise
// stops the program with an error line that names the call. With no context
// at all the calls stay inert: logic tests run the drawing code that way.
struct GLFunctions {
    decltype(&::glActiveTexture) activeTexture = &::glActiveTexture;
    decltype(&::glAttachShader) attachShader = &::glAttachShader;
    decltype(&::glBindBuffer) bindBuffer = &::glBindBuffer;
    decltype(&::glBindFramebuffer) bindFramebuffer = &::glBindFramebuffer;
    decltype(&::glBindRenderbuffer) bindRenderbuffer = &::glBindRenderbuffer;
    decltype(&::glBindTexture) bindTexture = &::glBindTexture;
    decltype(&::glBlendEquationSeparate) blendEquationSeparate = &::glBlendEquationSeparate;
    decltype(&::glBlendFunc) blendFunc = &::glBlendFunc;
    decltype(&::glBlendFuncSeparate) blendFuncSeparate = &::glBlendFuncSeparate;
    decltype(&::glBufferData) bufferData = &::glBufferData;
    decltype(&::glCheckFramebufferStatus) checkFramebufferStatus = &::glCheckFramebufferStatus;
    decltype(&::glClear) clear = &::glClear;
    decltype(&::glClearColor) clearColor = &::glClearColor;
    decltype(&::glColorMask) colorMask = &::glColorMask;
    decltype(&::glCompileShader) compileShader = &::glCompileShader;
    decltype(&::glCompressedTexImage2D) compressedTexImage2D = &::glCompressedTexImage2D;
    decltype(&::glCreateProgram) createProgram = &::glCreateProgram;
    decltype(&::glCreateShader) createShader = &::glCreateShader;
    decltype(&::glCullFace) cullFace = &::glCullFace;
    decltype(&::glDeleteBuffers) deleteBuffers = &::glDeleteBuffers;
    decltype(&::glDeleteFramebuffers) deleteFramebuffers = &::glDeleteFramebuffers;
    decltype(&::glDeleteProgram) deleteProgram = &::glDeleteProgram;
    decltype(&::glDeleteRenderbuffers) deleteRenderbuffers = &::glDeleteRenderbuffers;
    decltype(&::glDeleteShader) deleteShader = &::glDeleteShader;
    decltype(&::glDeleteTextures) deleteTextures = &::glDeleteTextures;
    decltype(&::glDepthFunc) depthFunc = &::glDepthFunc;
    decltype(&::glDepthMask) depthMask = &::glDepthMask;
    decltype(&::glDetachShader) detachShader = &::glDetachShader;
    decltype(&::glDisable) disable = &::glDisable;
    decltype(&::glDisableVertexAttribArray) disableVertexAttribArray = &::glDisableVertexAttribArray;
    decltype(&::glDrawArrays) drawArrays = &::glDrawArrays;
    decltype(&::glDrawElements) drawElements = &::glDrawElements;
    decltype(&::glEnable) enable = &::glEnable;
    decltype(&::glEnableVertexAttribArray) enableVertexAttribArray = &::glEnableVertexAttribArray;
    decltype(&::glFinish) finish = &::glFinish;
    decltype(&::glFlush) flush = &::glFlush;
    decltype(&::glFramebufferRenderbuffer) framebufferRenderbuffer = &::glFramebufferRenderbuffer;
    decltype(&::glFramebufferTexture2D) framebufferTexture2D = &::glFramebufferTexture2D;
    decltype(&::glGenBuffers) genBuffers = &::glGenBuffers;
    decltype(&::glGenFramebuffers) genFramebuffers = &::glGenFramebuffers;
    decltype(&::glGenRenderbuffers) genRenderbuffers = &::glGenRenderbuffers;
    decltype(&::glGenTextures) genTextures = &::glGenTextures;
    decltype(&::glGetActiveAttrib) getActiveAttrib = &::glGetActiveAttrib;
    decltype(&::glGetActiveUniform) getActiveUniform = &::glGetActiveUniform;
    decltype(&::glGetAttribLocation) getAttribLocation = &::glGetAttribLocation;
    decltype(&::glGetError) getError = &::glGetError;
    decltype(&::glGetIntegerv) getIntegerv = &::glGetIntegerv;
    decltype(&::glGetProgramInfoLog) getProgramInfoLog = &::glGetProgramInfoLog;
    decltype(&::glGetProgramiv) getProgramiv = &::glGetProgramiv;
    decltype(&::glGetShaderInfoLog) getShaderInfoLog = &::glGetShaderInfoLog;
    decltype(&::glGetShaderiv) getShaderiv = &::glGetShaderiv;
    decltype(&::glGetString) getString = &::glGetString;
    decltype(&::glGetUniformLocation) getUniformLocation = &::glGetUniformLocation;
    decltype(&::glLineWidth) lineWidth = &::glLineWidth;
    decltype(&::glLinkProgram) linkProgram = &::glLinkProgram;
    decltype(&::glPixelStorei) pixelStorei = &::glPixelStorei;
    decltype(&::glReadPixels) readPixels = &::glReadPixels;
    decltype(&::glRenderbufferStorage) renderbufferStorage = &::glRenderbufferStorage;
    decltype(&::glScissor) scissor = &::glScissor;
    decltype(&::glShaderSource) shaderSource = &::glShaderSource;
    decltype(&::glStencilFunc) stencilFunc = &::glStencilFunc;
    decltype(&::glStencilFuncSeparate) stencilFuncSeparate = &::glStencilFuncSeparate;
    decltype(&::glStencilMask) stencilMask = &::glStencilMask;
    decltype(&::glStencilOp) stencilOp = &::glStencilOp;
    decltype(&::glStencilOpSeparate) stencilOpSeparate = &::glStencilOpSeparate;
    decltype(&::glTexImage2D) texImage2D = &::glTexImage2D;
    decltype(&::glTexParameterf) texParameterf = &::glTexParameterf;
    decltype(&::glTexParameteri) texParameteri = &::glTexParameteri;
    decltype(&::glUniform1f) uniform1f = &::glUniform1f;
    decltype(&::glUniform1i) uniform1i = &::glUniform1i;
    decltype(&::glUniform2fv) uniform2fv = &::glUniform2fv;
    decltype(&::glUniform3fv) uniform3fv = &::glUniform3fv;
    decltype(&::glUniform4fv) uniform4fv = &::glUniform4fv;
    decltype(&::glUniformMatrix3fv) uniformMatrix3fv = &::glUniformMatrix3fv;
    decltype(&::glUniformMatrix4fv) uniformMatrix4fv = &::glUniformMatrix4fv;
    decltype(&::glUseProgram) useProgram = &::glUseProgram;
    decltype(&::glVertexAttrib4f) vertexAttrib4f = &::glVertexAttrib4f;
    decltype(&::glVertexAttribPointer) vertexAttribPointer = &::glVertexAttribPointer;
    decltype(&::glViewport) viewport = &::glViewport;

    // OpenGL ES 3.0 entry points; called only in a 3.0 context.
    decltype(&::glDrawBuffers) drawBuffers = &::glDrawBuffers;
    decltype(&::glInvalidateFramebuffer) invalidateFramebuffer = &::glInvalidateFramebuffer;
    decltype(&::glMapBufferRange) mapBufferRange = &::glMapBufferRange;
    decltype(&::glUnmapBuffer) unmapBuffer = &::glUnmapBuffer;

    // Vertex array objects: the core entry points in a 3.0 context, those of
    // GL_OES_vertex_array_object in a 2.0 one (set by loadGLFunctions).
    PFNGLBINDVERTEXARRAYOESPROC bindVertexArray = &::glBindVertexArray;
    PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArrays = &::glDeleteVertexArrays;
    PFNGLGENVERTEXARRAYSOESPROC genVertexArrays = &::glGenVertexArrays;

    // Extensions; null until loadGLFunctions, and null when the driver lacks them.
    PFNGLMAPBUFFEROESPROC mapBufferOES = nullptr;
    PFNGLUNMAPBUFFEROESPROC unmapBufferOES = nullptr;
    PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebufferEXT = nullptr;
    // The multisampled storage of GL_APPLE_framebuffer_multisample, or the
    // nearest entry point this driver has.
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC renderbufferStorageMultisample = nullptr;
};

extern GLFunctions gl;

// Resolves the extension entry points for a context of the given version
// (30 or 20); needs the context current.
void loadGLFunctions(int contextVersion);

// The platform's contexts report here as they are made and go, and as one
// becomes current on the calling thread and leaves it; the checks read it.
void noteGLContextMade();
void noteGLContextGone();
void noteGLContextCurrentOnThisThread(bool current);
bool isGLContextCurrentOnThisThread();
// Whether this build checks the calling thread of every entry.
bool glCallsCheckTheirThread();
