#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The texture containers store their header words little-endian.
inline uint32_t readLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A refused file: says why where asked and leaves the reader with no levels and no data.
template <class Level>
bool refuseTextureFile(std::string* error, const char* why, std::vector<Level>& levels, const uint8_t*& bytes)
{
    if (error != nullptr)
        *error = why;
    levels.clear();
    bytes = nullptr;
    return false;
}
