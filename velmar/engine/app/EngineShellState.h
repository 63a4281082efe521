#pragma once

#include <atomic>
#include <cstdint>

// State of the platform shell that the engine reads.

// Set when the platform view stops the engine; ends the render loop, and
// background work stops when it sees it.
extern std::atomic<bool> engineQuitting;

// Allowed interface orientations: bit 0 portrait, bit 1 landscape left,
// bit 2 landscape right. Set at launch.
extern int32_t orientationFlags;

// Rotation of the interface against the surface in degrees: 0 upright, 90
// or -90 turned, 180 upside down.
extern float interfaceRotation;
