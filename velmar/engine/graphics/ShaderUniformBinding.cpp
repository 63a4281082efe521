/*
 * Uploads uniform values to GL only when their bytes differ from the last ones taken. Each typed
 * uploadIfChanged() passes its value to takeIfChanged(), which compares it with the cache, stores
 * a difference and returns true, and only then is the GL call made. The glUniform calls act on the
 * program in use, so the owning program must be current before an upload.
 */
#include "velmar/engine/graphics/ShaderUniformBinding.h"

#include <cstring>

#include "velmar/engine/graphics/GLFunctions.h"

// Keeps the source pointer without copying or owning the data; the cache stays null until
// allocateCache() runs.
ShaderUniformBinding::ShaderUniformBinding(const void* value, uint32_t elements, uint32_t size)
    : source(value), count(elements), elementSize(size)
{
}

ShaderUniformBinding::~ShaderUniformBinding()
{
    delete[] cache;
}

void ShaderUniformBinding::prepare() {}

void ShaderUniformBinding::uploadIfChanged(const void*) {}

void ShaderUniformBinding::allocateCache(uint32_t bytes)
{
    // Never smaller than what the comparison reads.
    if (bytes < count * elementSize)
        bytes = count * elementSize;
    // The old copy is discarded, not carried over; the new one starts as zeros.
    delete[] cache;
    cache = new uint8_t[bytes]();
    cacheSize = bytes;
}

bool ShaderUniformBinding::takeIfChanged(const void* value)
{
    // A null value counts as unchanged, so the typed uploads make no GL call for it.
    if (value == nullptr)
        return false;
    // Three Vec3 elements, for example, give 3 * 12 = 36 bytes to compare and copy.
    const uint32_t bytes = count * elementSize;
    if (cache == nullptr)
        allocateCache(bytes);
    // On a fresh zero-filled cache an all-zero value is not uploaded; GL itself sets uniforms to
    // zero when a program links.
    if (std::memcmp(cache, value, bytes) == 0)
        return false;
    // The copy is updated before the caller uploads, so a true result must be followed by the GL
    // call.
    std::memcpy(cache, value, bytes);
    return true;
}

ShaderUniformBinding_Float::ShaderUniformBinding_Float(const void* value, uint32_t elements)
    : ShaderUniformBinding(value, elements, 4)
{
}

void ShaderUniformBinding_Float::uploadIfChanged(const void* value)
{
    if (takeIfChanged(value))
        gl.uniform1f(location, *static_cast<const float*>(value));
}

ShaderUniformBinding_Vec2::ShaderUniformBinding_Vec2(const void* value, uint32_t elements)
    : ShaderUniformBinding(value, elements, 8)
{
}

void ShaderUniformBinding_Vec2::uploadIfChanged(const void* value)
{
    if (takeIfChanged(value))
        gl.uniform2fv(location, static_cast<GLsizei>(count), static_cast<const float*>(value));
}

ShaderUniformBinding_Vec3::ShaderUniformBinding_Vec3(const void* value, uint32_t elements)
    : ShaderUniformBinding(value, elements, 12)
{
}

void ShaderUniformBinding_Vec3::uploadIfChanged(const void* value)
{
    if (takeIfChanged(value))
        gl.uniform3fv(location, static_cast<GLsizei>(count), static_cast<const float*>(value));
}

ShaderUniformBinding_Vec4::ShaderUniformBinding_Vec4(const void* value, uint32_t elements)
    : ShaderUniformBinding(value, elements, 16)
{
}

void ShaderUniformBinding_Vec4::uploadIfChanged(const void* value)
{
    if (takeIfChanged(value))
        gl.uniform4fv(location, static_cast<GLsizei>(count), static_cast<const float*>(value));
}

// 36 bytes are nine tightly packed floats, with no padding after a column.
ShaderUniformBinding_Matrix3::ShaderUniformBinding_Matrix3(const void* value, uint32_t elements)
    : ShaderUniformBinding(value, elements, 36)
{
}

void ShaderUniformBinding_Matrix3::uploadIfChanged(const void* value)
{
    // GL_FALSE means no transposing: the floats must already be in column-major order.
    if (takeIfChanged(value))
        gl.uniformMatrix3fv(location, static_cast<GLsizei>(count), GL_FALSE, static_cast<const float*>(value));
}

ShaderUniformBinding_Matrix4::ShaderUniformBinding_Matrix4(const void* value, uint32_t elements)
    : ShaderUniformBinding(value, elements, 64)
{
}

void ShaderUniformBinding_Matrix4::uploadIfChanged(const void* value)
{
    if (takeIfChanged(value))
        gl.uniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, static_cast<const float*>(value));
}
