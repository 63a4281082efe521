/*
 * Streams dynamic buffers, invalidates framebuffers and picks render-target formats with OpenGL ES
 * 3.0 calls. A buffer update is a pair of calls: map binds the buffer, gives it new storage and
 * returns a write pointer, and unmap binds it again and ends the mapping. The texture methods only
 * choose a format triple and leave the allocation to inherited helpers. GL is reached through the
 * shared gl table, with a 3.0 context current.
 */
#include "velmar/engine/graphics/GL30ESGraphicsDriver.h"

#include <algorithm>

#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/VertexArrayBinding.h"

namespace {

// Write-only, invalidated and unsynchronised: the CPU never waits for the
// GPU to finish with the old contents.
constexpr GLbitfield kStreamMapFlags = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
// 2 (write) + 8 (invalidate buffer) + 32 (unsynchronised) = 42.
static_assert(kStreamMapFlags == 42);

void invalidate(GLenum target, bool depthAndStencil, int colourCount)
{
    // Room for the worst case: depth, stencil and the four colour attachments the clamp below lets
    // through. With depthAndStencil set and colourCount 2, four entries are filled.
    GLenum attachments[6];
    int count = 0;
    if (depthAndStencil) {
        attachments[count++] = GL_DEPTH_ATTACHMENT;
        attachments[count++] = GL_STENCIL_ATTACHMENT;
    }
    colourCount = std::clamp(colourCount, 0, 4);
    for (int i = 0; i < colourCount; ++i)
        attachments[count++] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    if (count > 0)
        gl.invalidateFramebuffer(target, count, attachments);
}

}  // namespace

GL30ESGraphicsDriver::GL30ESGraphicsDriver() = default;

GL30ESGraphicsDriver::~GL30ESGraphicsDriver() = default;

void* GL30ESGraphicsDriver::mapIndexBuffer(uint32_t name, int size, uint32_t usage)
{
    // GL keeps the element-array binding inside the bound vertex array object, so the driver's own
    // one is bound first; binding an index buffer under another would change that one's index
    // buffer.
    if (graphics != nullptr && graphics->getOwnVertexArrayBinding() != nullptr)
        graphics->getOwnVertexArrayBinding()->bindWithIndexBuffer(name);
    // The null data pointer gives the buffer new storage of size bytes, which makes the range 0 to
    // size valid to map. Writing unsynchronised is possible because draws already queued keep the
    // old storage.
    gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, size, nullptr, usage);
    return gl.mapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, size, kStreamMapFlags);
}

void GL30ESGraphicsDriver::unmapIndexBuffer(uint32_t name)
{
    if (graphics != nullptr && graphics->getOwnVertexArrayBinding() != nullptr)
        graphics->getOwnVertexArrayBinding()->bindWithIndexBuffer(name);
    gl.unmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
}

void* GL30ESGraphicsDriver::mapVertexBuffer(uint32_t name, int size, uint32_t usage)
{
    bindArrayBuffer(name);
    gl.bufferData(GL_ARRAY_BUFFER, size, nullptr, usage);
    return gl.mapBufferRange(GL_ARRAY_BUFFER, 0, size, kStreamMapFlags);
}

void GL30ESGraphicsDriver::unmapVertexBuffer(uint32_t name)
{
    // Another buffer may have been bound since the map call, and glUnmapBuffer acts on the
    // binding, not on a name.
    bindArrayBuffer(name);
    gl.unmapBuffer(GL_ARRAY_BUFFER);
}

void GL30ESGraphicsDriver::discardReadFramebuffer(bool depthAndStencil, int colourCount)
{
    invalidate(GL_READ_FRAMEBUFFER, depthAndStencil, colourCount);
}

void GL30ESGraphicsDriver::discardDrawFramebuffer(bool depthAndStencil, int colourCount)
{
    invalidate(GL_DRAW_FRAMEBUFFER, depthAndStencil, colourCount);
}

void GL30ESGraphicsDriver::createColorTexture(TextureIds* ids, uint32_t existingName, int width, int height, int type)
{
    // Stays all zero for a type outside 1 to 8, and is passed on like that.
    TextureFormat format{0, 0, 0};
    switch (type) {
    case 1:
        format = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        break;
    case 2:
        format = {GL_R16F, GL_RED, GL_HALF_FLOAT};
        break;
    case 3:
        format = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE};
        break;
    case 4:
        format = {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
        break;
    case 5:
        format = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        break;
    case 6:
        // An integer format pairs only with GL_RGBA_INTEGER; plain GL_RGBA would be refused by GL.
        format = {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE};
        break;
    case 7:
        format = {GL_RG16F, GL_RG, GL_HALF_FLOAT};
        break;
    case 8:
        format = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
        break;
    default:
        break;
    }
    allocateColorTexture(ids, existingName, width, height, format);
}

void GL30ESGraphicsDriver::createDepthStencilTexture(TextureIds* ids, int width, int height)
{
    makeDepthTexture(ids, width, height, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8});
}

void GL30ESGraphicsDriver::createDepthTexture(TextureIds* ids, int width, int height)
{
    makeDepthTexture(ids, width, height, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT});
}
