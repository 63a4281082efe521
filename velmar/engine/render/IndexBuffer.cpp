/*
 * Manages where a draw's indices live and who frees them. A setter records the source, type and
 * count; alternatively allocate() provides zeroed client memory to fill, and upload() moves it
 * into a GL buffer. RenderData::bindForDraw then reads the fields directly, preferring the GL
 * buffer, then client memory, then a plain array draw.
 */
#include "velmar/engine/render/IndexBuffer.h"

#include <GLES2/gl2.h>

#include <cstdlib>

#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/VertexArrayBinding.h"

IndexBuffer::IndexBuffer() = default;

IndexBuffer::~IndexBuffer()
{
    releaseGLBuffer();
    releaseIndices();
}

uint32_t IndexBuffer::bytesPerIndexOf(uint32_t glType)
{
    if (glType == 5120 || glType == 5121)
        return 1;
    if (glType == 5122 || glType == 5123)
        return 2;
    // Every other code, 0 included, counts as four bytes.
    return 4;
}

void IndexBuffer::releaseIndices()
{
    // Borrowed memory is just forgotten.
    if (ownsIndices != 0 && releaseKind == kRawMemory)
        std::free(indices);
    indices = nullptr;
    ownsIndices = 0;
    releaseKind = kBorrowed;
}

void IndexBuffer::releaseGLBuffer()
{
    if (ownsGLBuffer && glBuffer != 0 && graphics != nullptr)
        graphics->deleteBufferLater(glBuffer);
    glBuffer = 0;
    ownsGLBuffer = false;
}

void IndexBuffer::clear()
{
    releaseGLBuffer();
    releaseIndices();
    mode = 0;
    byteOffset = 0;
    indexType = 0;
    bytesPerIndex = 0;
    indexCount = 0;
    primitiveCount = 0;
}

void IndexBuffer::setArrayDraw(uint32_t drawMode, uint32_t count)
{
    // With both index sources gone, bindForDraw falls through to drawArrays and takes indexCount
    // as a vertex count.
    releaseGLBuffer();
    releaseIndices();
    byteOffset = 0;
    mode = drawMode;
    indexCount = count;
}

void IndexBuffer::setIndices(bool takeOwnership, void* indexData, uint32_t bufferName, uint64_t offset,
                             uint32_t glType)
{
    // Passing the current pointer or buffer name again must not free it, since it is about to be
    // stored anew.
    if (indexData != indices)
        releaseIndices();
    if (bufferName != glBuffer)
        releaseGLBuffer();
    indices = indexData;
    releaseKind = takeOwnership ? kRawMemory : kBorrowed;
    ownsIndices = takeOwnership ? 1 : 0;
    glBuffer = bufferName;
    ownsGLBuffer = takeOwnership;
    byteOffset = offset;
    indexType = glType;
    bytesPerIndex = bytesPerIndexOf(glType);
}

void IndexBuffer::setTriangles(bool takeOwnership, void* indexData, uint32_t bufferName, uint64_t offset,
                               int triangles, uint32_t glType)
{
    setIndices(takeOwnership, indexData, bufferName, offset, glType);
    mode = GL_TRIANGLES;
    // Negative counts become 0; 4 triangles give 12 indices.
    indexCount = static_cast<uint32_t>(triangles > 0 ? triangles : 0) * 3u;
    primitiveCount = static_cast<uint32_t>(triangles > 0 ? triangles : 0);
}

void IndexBuffer::setStrip(bool takeOwnership, void* indexData, uint32_t bufferName, uint64_t offset, int count,
                           int primitives, uint32_t glType)
{
    setIndices(takeOwnership, indexData, bufferName, offset, glType);
    mode = GL_TRIANGLE_STRIP;
    indexCount = static_cast<uint32_t>(count > 0 ? count : 0);
    primitiveCount = static_cast<uint32_t>(primitives > 0 ? primitives : 0);
}

void* IndexBuffer::allocate()
{
    if (ownsGLBuffer && glBuffer != 0 && graphics != nullptr)
        graphics->deleteBufferLater(glBuffer);
    glBuffer = 0;
    byteOffset = 0;
    releaseIndices();
    // indexCount and bytesPerIndex must be set beforehand: 6 indices of 2 bytes take 12 bytes. A
    // zero size yields null.
    const size_t bytes = static_cast<size_t>(indexCount) * bytesPerIndex;
    indices = bytes > 0 ? std::calloc(bytes, 1) : nullptr;
    releaseKind = kRawMemory;
    ownsIndices = 1;
    ownsGLBuffer = true;
    return indices;
}

void IndexBuffer::upload(bool keepClientCopy)
{
    // An existing buffer is never refilled; allocate() drops it first, which lets the next upload
    // make a new one.
    if (glBuffer != 0 || graphics == nullptr)
        return;
    glBuffer = graphics->genBuffer();
    ownsGLBuffer = true;
    // bufferData fills whichever buffer is bound as the element array, so the new one has to be
    // bound first.
    if (VertexArrayBinding* binding = graphics->getOwnVertexArrayBinding())
        binding->bindWithIndexBuffer(glBuffer);
    gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * bytesPerIndex, indices,
                  GL_STATIC_DRAW);
    if (!keepClientCopy)
        releaseIndices();
}
