/*
 * Sets up and tears down the graphics fixture for texture tests, reads texels and parameters back
 * from GL, and swaps the table's compressed upload entry for one that stores its arguments. While
 * a recorder lives, uploads through that table land in a shared list and do not reach GL. Its
 * destructor puts the saved entry back.
 */
#include "tests/velmar/io/images/gl/TextureGLTestSupport.h"

#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/io/images/TextureCache.h"

namespace texturetest {

// Static because record() is a plain function with no object to reach.
std::vector<CompressedUploadRecorder::Call> CompressedUploadRecorder::calls;

namespace {

void GL_APIENTRY record(GLenum target, GLint level, GLenum format, GLsizei width, GLsizei height, GLint, GLsizei size,
                       const void* data)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied, since the caller may free its buffer once the call returns.
    CompressedUploadRecorder::calls.push_back(
        {target, level, format, width, height, size, Bytes(bytes, bytes + size)});
}

}  // namespace

CompressedUploadRecorder::CompressedUploadRecorder() : saved_(gl.compressedTexImage2D)
{
    calls.clear();
    gl.compressedTexImage2D = &record;
}

CompressedUploadRecorder::~CompressedUploadRecorder()
{
    gl.compressedTexImage2D = saved_;
}

void TextureGLTest::SetUp()
{
    GraphicsFixture::SetUp();
    resources.use();
}

void TextureGLTest::TearDown()
{
    deleteAllTextures();
    GraphicsFixture::TearDown();
}

Bytes TextureGLTest::readTexture(uint32_t target, uint32_t name, int width, int height, int level)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, name, level);
    // Zeroed, so a failed read still returns a buffer of the full size.
    Bytes pixels(static_cast<size_t>(width) * height * 4, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    else
        ADD_FAILURE() << "texture " << name << " cannot be read back";
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

int32_t TextureGLTest::textureParameter(uint32_t target, uint32_t name, uint32_t parameter)
{
    graphicsDriver->bindTexture2D(0, 0);
    graphicsDriver->bindTextureCube(0, 0);
    // This binding bypasses the driver, so it is undone before returning.
    glBindTexture(target, name);
    GLint value = 0;
    glGetTexParameteriv(target, parameter, &value);
    glBindTexture(target, 0);
    return value;
}

}  // namespace texturetest
