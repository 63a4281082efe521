/*
 * Turns the two ends of a shot into the length and angles that lay two crossed quads along it, and
 * writes these onto the particles. between() fills the struct and the other methods only read it,
 * so one result can serve several pairs.
 */
#include "game/effects/ShotGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "velmar/engine/drawables/Particle.h"

namespace {

constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

}  // namespace

ShotGeometry ShotGeometry::between(const Vec3& from, const Vec3& to)
{
    ShotGeometry g;
    g.delta = Vec3{to.x - from.x, to.y - from.y, to.z - from.z};
    g.length = std::sqrt(g.delta.x * g.delta.x + g.delta.y * g.delta.y + g.delta.z * g.delta.z);
    // atan2(x, z) is 0 toward +z and 90 toward +x, while the quad's width lies along x. Taking 90
    // off gives a shot toward +x a yaw of 0 and one toward +z a yaw of -90.
    g.yaw = std::atan2(g.delta.x, g.delta.z) * kDegrees - 90.0f;
    // Clamped: rounding can put |dy| a hair above the length.
    if (g.length > 0.0f)
        g.pitch = std::asin(std::clamp(g.delta.y / g.length, -1.0f, 1.0f)) * kDegrees;
    return g;
}

Vec3 ShotGeometry::direction() const
{
    if (length <= 0.0f)
        return Vec3{};
    return Vec3{delta.x / length, delta.y / length, delta.z / length};
}

Vec3 ShotGeometry::pointAlong(const Vec3& from, float distance) const
{
    const Vec3 d = direction();
    return Vec3{from.x + d.x * distance, from.y + d.y * distance, from.z + d.z * distance};
}

void ShotGeometry::orientCrossedPair(Particle* a, Particle* b) const
{
    a->rotationX = 0.0f;
    a->rotationY = yaw;
    a->rotationZ = pitch;
    b->rotationOrder = 8;
    b->rotationX = -90.0f;
    b->rotationY = -pitch;
    b->rotationZ = yaw;
}

void ShotGeometry::spanCrossedPair(Particle* a, Particle* b, float width) const
{
    orientCrossedPair(a, b);
    for (Particle* p : {a, b}) {
        p->width = width;
        // A width of 4 gives -2.
        p->pivotX = -width * 0.5f;
    }
}

void setParticleColor(Particle* particle, float red, float green, float blue)
{
    particle->red = static_cast<uint8_t>(std::clamp(red, 0.0f, 255.0f));
    particle->green = static_cast<uint8_t>(std::clamp(green, 0.0f, 255.0f));
    particle->blue = static_cast<uint8_t>(std::clamp(blue, 0.0f, 255.0f));
}
