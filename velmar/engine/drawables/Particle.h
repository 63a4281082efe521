#pragma once

#include <cstdint>

// One particle of a ParticleSystem: a quad of width x height about its
// position, turned, scaled and faded, with per-step velocities. Owners set
// the fields directly; the system links the records.
struct Particle {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    uint8_t dead = 0;  // the next update removes the particle
    uint8_t spare = 0;
    // 0 oriented, 1 billboard with pitch and roll, 2 screen-facing with roll.
    uint8_t billboardMode = 0;
    // Oriented particles: 8, 9 or any other value (7) picks the rotation matrix.
    uint8_t rotationOrder = 7;
    int16_t type = 0;
    int16_t spare2 = 0;
    int32_t frame = 0;  // entry of the system's frame table
    float width = 0.0f;
    float height = 0.0f;
    float alpha = 1.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float rotationX = 0.0f, rotationY = 0.0f, rotationZ = 0.0f;  // degrees
    float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
    // Per-step changes of (width, height, alpha, x), (y, z, rotation x,
    // rotation y) and (rotation z, scale x, scale y, scale z).
    float velocity[12] = {};
    float pivotX = 0.0f, pivotY = 0.0f, pivotZ = 0.0f;
    uint32_t user[3] = {};
    float age = 0.0f;  // seconds
    Particle* previous = nullptr;
    Particle* next = nullptr;
};
