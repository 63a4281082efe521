/*
 * Builds a latitude and longitude sphere mesh and keeps it in step with parameters that owners
 * write directly. The constructor clamps and builds at once; later beforeSubmit compares the
 * wanted values with the built ones and either rebuilds or only rescales. The bounds come from the
 * built radius, so they describe the vertices as they are and not a radius still waiting to be
 * applied.
 */
#include "velmar/engine/drawables/Sphere.h"

#include <cmath>

#include "velmar/engine/render/VertexAttributeArray.h"

Sphere::Sphere(int32_t segmentCount, int32_t ringCount, float sphereRadiusValue)
    : segments(segmentCount), rings(ringCount), radius(sphereRadiusValue)
{
    className = "Sphere";
    clampParameters();
    generateMesh(false);
}

void Sphere::clampParameters()
{
    if (segments <= 2)
        segments = kMinimumSegments;
    if (rings < kMinimumRings)
        rings = kMinimumRings;
    if (radius <= 0.0f)
        radius = kMinimumRadius;
}

void Sphere::generateMesh(bool keep)
{
    const int32_t n = segments, m = rings;
    const float r = radius;
    // With 4 segments and 2 rings this asks for 8 triangles and 7 vertices: two poles and one ring
    // of 5.
    if (!keep)
        reserveGeometry(2 * n + 2 * n * (m - 2), 2 + (m - 1) * (n + 1), true);
    builtSegments = n;
    builtRings = m;
    builtRadius = r;
    const Vec4 white{255.0f, 255.0f, 255.0f, 1.0f};
    for (int32_t i = 0; i <= m; ++i) {
        const float theta = (static_cast<float>(i) / static_cast<float>(m)) * 3.1415927f;
        // The minus sign starts the mesh at the bottom pole, so vertex 0 is the lowest point and
        // the last vertex the highest.
        const float y = -r * std::cos(theta);
        const float rho = r * std::sin(theta);
        const int32_t last = (i == 0 || i == m) ? 0 : n;
        for (int32_t j = 0; j <= last; ++j) {
            // In floats: an integer quotient would fold the ring onto two meridians.
            const float phi = static_cast<float>(j) * 2.0f / static_cast<float>(n) * 3.1415927f;
            // Pole x and z are written as exact zeros because the sine of a rounded pi is not
            // quite zero.
            const Vec3 position = (i == 0 || i == m) ? Vec3{0.0f, y, 0.0f}
                                                     : Vec3{rho * std::sin(phi), y, rho * std::cos(phi)};
            const Vec3 normal{position.x / r, position.y / r, position.z / r};
            const Vec2 uv{static_cast<float>(j) / static_cast<float>(n), static_cast<float>(i) / static_cast<float>(m)};
            addVertex(position, &normal, &uv, &white);
        }
    }
    // Every face is stored counter-clockwise seen from outside, the top cap included.
    for (int32_t j = 1; j <= n; ++j)
        addTriangle(0, static_cast<uint16_t>(j), static_cast<uint16_t>(j + 1));
    for (int32_t k = 0; k <= m - 3; ++k) {
        const int32_t a = k * (n + 1);
        for (int32_t j = 0; j < n; ++j)
            addQuad(static_cast<uint16_t>(a + j + 1), static_cast<uint16_t>(a + j + 2),
                    static_cast<uint16_t>(a + j + n + 3), static_cast<uint16_t>(a + j + n + 2));
    }
    const int32_t v = static_cast<int32_t>(positions->vertexCount);
    // Steps back over the top pole and the n + 1 vertices of the ring below it: 7 vertices and 4
    // segments give 1.
    const int32_t lastRing = v - n - 2;
    for (int32_t j = 0; j < n; ++j)
        addTriangle(static_cast<uint16_t>(lastRing + j + 1), static_cast<uint16_t>(lastRing + j),
                    static_cast<uint16_t>(v - 1));
    computeBounds();
    setBoundingSphere();
    boundsDirty = false;
}

void Sphere::computeBounds()
{
    const float r = builtRadius;
    setBoundsBox(Vec3{-r, -r, -r}, Vec3{r, r, r});
}

void Sphere::setBoundingSphere()
{
    sphereCentre = Vec3{};
    sphereRadius = builtRadius;
}

void Sphere::beforeSubmit()
{
    if (locked)
        return;
    clampParameters();
    if (segments != builtSegments || rings != builtRings) {
        generateMesh(false);
        neighboursStale = true;
        faceNormalsStale = true;
        return;
    }
    if (radius == builtRadius)
        return;
    // Built at 2 and now 3, the coordinates grow by 1.5. The centre is the origin and the normals
    // have unit length, so neither has to change.
    const float factor = radius / builtRadius;
    float* p = reinterpret_cast<float*>(positions->getData());
    for (uint32_t i = 0; p != nullptr && i < positions->vertexCount * 3; ++i)
        p[i] *= factor;
    builtRadius = radius;
    boundsDirty = true;
    markVertexArraysChanged();
}
