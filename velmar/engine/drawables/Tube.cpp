/*
 * Builds an open tube or cone section and adapts it when owners change its sizes. The vertices go
 * in as pairs of top and bottom, and beforeSubmit relies on that order to rescale one ring without
 * touching the other. The built values record what the vertices currently represent: they are the
 * divisors for rescaling and the source of the bounds, so they must change together with the
 * vertices. A change of uScale alone triggers nothing; it takes effect at the next generateMesh.
 */
#include "velmar/engine/drawables/Tube.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/render/VertexAttributeArray.h"

Tube::Tube(int32_t segmentCount, bool skipGeneration, float top, float bottom, float tubeHeightValue,
           float textureUScale)
    : segments(segmentCount), topRadius(top), bottomRadius(bottom), tubeHeight(tubeHeightValue),
      uScale(textureUScale)
{
    className = "Tube";
    clampParameters();
    // Recorded even when generation is skipped, so beforeSubmit sees no difference in segments and
    // will not build the mesh; whoever skips it has to call generateMesh.
    adoptParameters();
    if (!skipGeneration)
        generateMesh(false);
}

void Tube::clampParameters()
{
    segments = std::max(segments, kMinimumSegments);
    if (topRadius < kMinimumSize)
        topRadius = kMinimumSize;
    if (bottomRadius < kMinimumSize)
        bottomRadius = kMinimumSize;
    if (tubeHeight < kMinimumSize)
        tubeHeight = kMinimumSize;
}

void Tube::adoptParameters()
{
    builtSegments = segments;
    builtTopRadius = topRadius;
    builtBottomRadius = bottomRadius;
    builtHeight = tubeHeight;
}

void Tube::generateMesh(bool keep)
{
    const int32_t n = segments;
    if (!keep)
        reserveGeometry(2 * n, 2 * n + 2, true);
    // Must come before computeBounds and setBoundingSphere below, which read the built sizes.
    adoptParameters();
    const float r1 = topRadius, r2 = bottomRadius, h = tubeHeight, s = uScale;
    const Vec4 white{255.0f, 255.0f, 255.0f, 1.0f};
    for (int32_t i = 0; i < n; ++i) {
        // The angle steps in whole degrees.
        const float phi = static_cast<float>(i * 360 / n) * 0.01745329f;
        // Keeps u slightly inside the edges of the texture: the first pair gets 0.005 times the
        // scale rather than 0.
        const float u = std::clamp(static_cast<float>(i) / static_cast<float>(n), 0.005f, 0.995f) * s;
        const float c = std::cos(phi), sn = std::sin(phi);
        const Vec3 normal{c, 0.0f, sn};
        const Vec2 topUV{u, 1.0f};
        const Vec2 bottomUV{u, 0.0f};
        addVertex(Vec3{r1 * c, h, r1 * sn}, &normal, &topUV, &white);
        addVertex(Vec3{r2 * c, 0.0f, r2 * sn}, &normal, &bottomUV, &white);
        // The last segment reaches for vertices 2n and 2n + 1, the seam pair added after the loop,
        // which repeats angle 0 with u at the full scale.
        const auto a = static_cast<uint16_t>(2 * i);
        addQuad(a, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 1));
    }
    const Vec3 seamNormal{1.0f, 0.0f, 0.0f};
    const Vec2 seamTop{s, 1.0f};
    const Vec2 seamBottom{s, 0.0f};
    addVertex(Vec3{r1, h, 0.0f}, &seamNormal, &seamTop, &white);
    addVertex(Vec3{r2, 0.0f, 0.0f}, &seamNormal, &seamBottom, &white);
    computeBounds();
    setBoundingSphere();
    boundsDirty = false;
}

void Tube::computeBounds()
{
    const float a = std::max(builtTopRadius, builtBottomRadius);
    setBoundsBox(Vec3{-a, 0.0f, -a}, Vec3{a, builtHeight, a});
}

void Tube::setBoundingSphere()
{
    const float a = std::max(builtTopRadius, builtBottomRadius);
    const float halfHeight = builtHeight * 0.5f;
    sphereCentre = Vec3{0.0f, halfHeight, 0.0f};
    // Half the height and the wider radius form a right triangle: radii 3 and 1 with height 8 give
    // 5.
    sphereRadius = std::sqrt(a * a + halfHeight * halfHeight);
}

void Tube::beforeSubmit()
{
    clampParameters();
    if (segments != builtSegments) {
        generateMesh(false);
        neighboursStale = true;
        faceNormalsStale = true;
        return;
    }
    float* p = reinterpret_cast<float*>(positions->getData());
    const uint32_t count = positions->vertexCount;
    bool changed = false;
    // The rings alternate, top vertices first: a ring is every other vertex from its first.
    auto scaleRing = [&](uint32_t first, float factor) {
        for (uint32_t i = first; i < count; i += 2) {
            p[i * 3] *= factor;
            p[i * 3 + 2] *= factor;
        }
        changed = true;
    };
    if (p != nullptr && topRadius != builtTopRadius) {
        scaleRing(0, topRadius / builtTopRadius);
        builtTopRadius = topRadius;
    }
    if (p != nullptr && bottomRadius != builtBottomRadius) {
        scaleRing(1, bottomRadius / builtBottomRadius);
        builtBottomRadius = bottomRadius;
    }
    if (p != nullptr && tubeHeight != builtHeight) {
        // Only the top vertices move, since the bottom ring stays at y = 0.
        for (uint32_t i = 0; i < count; i += 2)
            p[i * 3 + 1] = tubeHeight;
        builtHeight = tubeHeight;
        changed = true;
    }
    if (!changed)
        return;
    boundsDirty = true;
    markVertexArraysChanged();
}
