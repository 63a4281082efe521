#pragma once

#include <cstddef>
#include <cstdint>

// Index data of any GL type: GL_BYTE and GL_UNSIGNED_BYTE take 1 byte,
// GL_SHORT and GL_UNSIGNED_SHORT 2, every other type 4.
uint32_t indexElementSize(uint32_t glType);
// The types the CPU side reads (ray casts, shadow meshes): the unsigned ones.
bool isReadableIndexType(uint32_t glType);
// Index i read as an unsigned number of the type's size.
uint32_t readIndex(const void* indices, uint32_t glType, size_t i);
// Whether all count indices are below limit.
bool indicesBelow(const void* indices, uint32_t glType, size_t count, uint32_t limit);
