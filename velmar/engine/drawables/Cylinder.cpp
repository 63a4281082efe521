/*
 * Builds a closed cylinder by letting the tube base class make the side and then appending two
 * triangle fans as caps. The constructor generates the mesh once. A later call can keep the
 * reserved arrays, because the side is written again first and the caps are always appended after
 * it.
 */
#include "velmar/engine/drawables/Cylinder.h"

#include <vector>

#include "velmar/engine/render/VertexAttributeArray.h"

Cylinder::Cylinder(int32_t segmentCount, float top, float bottom, float cylinderHeight)
    : Tube(segmentCount, true, top, bottom, cylinderHeight, 1.0f)
{
    className = "Cylinder";
    generateMesh(false);
}

void Cylinder::generateMesh(bool keep)
{
    const int32_t n = segments;
    // The caps add 2n + 2 vertices and 2n triangles to the side, so for n = 8 they need room for
    // 18 and 16.
    if (!keep)
        reserveGeometry(4 * n, 4 * n + 4, true);
    Tube::generateMesh(true);
    const float h = tubeHeight;
    const float* p = reinterpret_cast<const float*>(positions->getData());
    const int32_t c = static_cast<int32_t>(positions->vertexCount);
    const Vec3 up{0.0f, 1.0f, 0.0f};
    const Vec3 down{0.0f, -1.0f, 0.0f};
    const Vec2 origin{0.0f, 0.0f};
    const Vec4 white{255.0f, 255.0f, 255.0f, 1.0f};
    // Ring positions are read before the appends below move the array.
    struct RingPoint {
        float topX, topZ, bottomX, bottomZ;
    };
    std::vector<RingPoint> ring(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        ring[static_cast<size_t>(i)] = {p[(2 * i) * 3], p[(2 * i) * 3 + 2], p[(2 * i + 1) * 3],
                                        p[(2 * i + 1) * 3 + 2]};
    addVertex(Vec3{0.0f, h, 0.0f}, &up, &origin, &white);
    addVertex(Vec3{0.0f, 0.0f, 0.0f}, &down, &origin, &white);
    for (int32_t i = 0; i < n; ++i) {
        const RingPoint& r = ring[static_cast<size_t>(i)];
        addVertex(Vec3{r.topX, h, r.topZ}, &up, &origin, &white);
        addVertex(Vec3{r.bottomX, 0.0f, r.bottomZ}, &down, &origin, &white);
    }
    // Cap vertices start at c: two centres, then top and bottom rim points in turn. With c = 18
    // and n = 8 the centres are 18 and 19, the first rim pair is 20 and 21, the last 34 and 35,
    // and the modulo leads from there back to 20 and 21.
    const auto centreTop = static_cast<uint16_t>(c);
    const auto centreBottom = static_cast<uint16_t>(c + 1);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t next = (i + 1) % n;
        const auto top = static_cast<uint16_t>(c + 2 + 2 * i);
        const auto bottom = static_cast<uint16_t>(c + 3 + 2 * i);
        const auto topNext = static_cast<uint16_t>(c + 2 + 2 * next);
        const auto bottomNext = static_cast<uint16_t>(c + 3 + 2 * next);
        // Stored (c, T', T) and (B, B', c + 1): seen from outside, both fans
        // turn counter-clockwise like the side.
        addTriangle(centreTop, top, topNext);
        addTriangle(bottomNext, bottom, centreBottom);
    }
    computeBounds();
    setBoundingSphere();
    boundsDirty = false;
}
