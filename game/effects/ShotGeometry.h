#pragma once

#include "velmar/engine/math/Vec3.h"

struct Particle;

// The line from one point to another as the crossed quads of bolts, beams
// and tracers need it: a quad whose width lies along its x axis is turned
// onto the line by (0, yaw, pitch); its partner, in rotation order 8 and
// turned by (-90, -pitch, yaw), crosses it along the same line.
struct ShotGeometry {
    Vec3 delta;           // to - from
    float length = 0.0f;  // |delta|
    float yaw = 0.0f;     // degrees
    float pitch = 0.0f;   // degrees; 0 for a line of no length

    static ShotGeometry between(const Vec3& from, const Vec3& to);

    // The unit direction, or 0, 0, 0 for a line of no length.
    Vec3 direction() const;
    // from + direction * distance.
    Vec3 pointAlong(const Vec3& from, float distance) const;

    // Turns a and b to cross along the line.
    void orientCrossedPair(Particle* a, Particle* b) const;
    // Also gives both the width and the registration x that make them start
    // at their position and reach `width` along the line.
    void spanCrossedPair(Particle* a, Particle* b, float width) const;
};

// Colour bytes from 0-255 floats, each clamped and truncated.
void setParticleColor(Particle* particle, float red, float green, float blue);
