#pragma once

#include <cstdint>

// The six face directions; the same numbering serves faces, action target
// kinds 13-18, turret mounts and every terrain operation.
enum FaceDirection : uint8_t {
    FaceTop = 0,    // +y
    FaceBottom = 1, // -y
    FaceMinusX = 2,
    FacePlusX = 3,
    FaceMinusZ = 4,
    FacePlusZ = 5,
};

struct FaceOffset {
    int32_t dx, dy, dz;
};

// The offset of the cell in front of a face of that direction; (0, 0, 0) for
// a value outside 0-5.
constexpr FaceOffset faceOffset(int32_t direction)
{
    switch (direction) {
    case FaceTop: return {0, 1, 0};
    case FaceBottom: return {0, -1, 0};
    case FaceMinusX: return {-1, 0, 0};
    case FacePlusX: return {1, 0, 0};
    case FaceMinusZ: return {0, 0, -1};
    case FacePlusZ: return {0, 0, 1};
    default: return {0, 0, 0};
    }
}

// The direction facing the other way (top and bottom, -x and +x, -z and +z).
constexpr int32_t oppositeFace(int32_t direction)
{
    return direction ^ 1;
}
