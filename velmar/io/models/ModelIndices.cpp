/*
 * Reads raw index arrays of 1, 2 or 4 byte elements as unsigned numbers, so that callers can walk
 * or range-check them without a branch per GL type.
 */
#include "velmar/io/models/ModelIndices.h"

#include <cstring>

uint32_t indexElementSize(uint32_t glType)
{
    if (glType == 5120 || glType == 5121)
        return 1;
    if (glType == 5122 || glType == 5123)
        return 2;
    return 4;
}

bool isReadableIndexType(uint32_t glType)
{
    return glType == 5121 || glType == 5123 || glType == 5125;
}

uint32_t readIndex(const void* indices, uint32_t glType, size_t i)
{
    const auto* bytes = static_cast<const uint8_t*>(indices);
    switch (indexElementSize(glType)) {
    case 1: return bytes[i];
    case 2: {
        uint16_t value;
        // Copied rather than cast, since the index data may start at an address not aligned for
        // the type.
        std::memcpy(&value, bytes + i * 2, 2);
        return value;
    }
    default: {
        uint32_t value;
        std::memcpy(&value, bytes + i * 4, 4);
        return value;
    }
    }
}

bool indicesBelow(const void* indices, uint32_t glType, size_t count, uint32_t limit)
{
    // With a limit of 100, index 99 passes and 100 fails; an empty array passes.
    for (size_t i = 0; i < count; ++i)
        if (readIndex(indices, glType, i) >= limit)
            return false;
    return true;
}
