/*
 * Keeps copies of four corners and their texture coordinates, takes the bounds from the corners
 * and builds a mesh of four vertices and two triangles. The normal is +z whatever plane the
 * corners lie in.
 */
#include "velmar/engine/drawables/Quad.h"

#include <algorithm>

Quad::Quad(const float corners[12], const float uvs[8])
{
    className = "Quad";
    std::copy(corners, corners + 12, cornerValues);
    std::copy(uvs, uvs + 8, uvValues);
    // Starts inverted, so the first corner replaces both ends and needs no special case.
    Vec3 lo{1e9f, 1e9f, 1e9f};
    Vec3 hi{-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < 4; ++i) {
        const float* c = cornerValues + i * 3;
        lo = Vec3{std::min(lo.x, c[0]), std::min(lo.y, c[1]), std::min(lo.z, c[2])};
        hi = Vec3{std::max(hi.x, c[0]), std::max(hi.y, c[1]), std::max(hi.z, c[2])};
    }
    setBoundsBox(lo, hi);
    generateMesh(false);
}

void Quad::generateMesh(bool keep)
{
    if (!keep)
        reserveGeometry(2, 4, true);
    const Vec3 normal{0.0f, 0.0f, 1.0f};
    const Vec4 white{255.0f, 255.0f, 255.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        const Vec3 position{cornerValues[i * 3], cornerValues[i * 3 + 1], cornerValues[i * 3 + 2]};
        const Vec2 uv{uvValues[i * 2], uvValues[i * 2 + 1]};
        addVertex(position, &normal, &uv, &white);
    }
    addQuad(0, 1, 2, 3);
}
