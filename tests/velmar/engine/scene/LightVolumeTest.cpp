/*
 * Checks the meshes that enclose the region a light can reach, a sphere for point lights and a
 * cone for spot lights, and the fixed grid that covers the screen. Both builders write to the same
 * vertex and index arrays and the same counts, so the latest call decides what a light holds.
 * fadeEnd and spotOuterAngle have to be set before building. Some tests pin vertices and triangle
 * order to values worked out by hand, while others check properties that hold for any size: closed
 * edges, outward faces and a single winding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/scene/Light.h"
#include "tests/velmar/engine/scene/MeshWinding.h"

namespace {

// Vertices are packed as three floats, so i counts vertices and not floats.
Vec3 volumeVertex(const Light& light, int i)
{
    return meshVertex(light.volumeVertices.data(), static_cast<uint32_t>(i));
}

// The indices are widened to int so that a triangle can be compared with a plain list of numbers.
std::vector<int> volumeTriangle(const Light& light, int t)
{
    return {light.volumeIndices[t * 3], light.volumeIndices[t * 3 + 1], light.volumeIndices[t * 3 + 2]};
}

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST(LightVolume, SphereEnclosesTheFadeRangeWithNinetyTwoVertices)
{
    Light light(kLightPoint);
    light.fadeEnd = 200.0f;
    light.buildSphereVolume();
    // Two poles and 9 rings of 10 vertices make 92. Two caps of 10 triangles and 8 bands of 20
    // make 180.
    ASSERT_EQ(light.volumeVertexCount, 92);
    ASSERT_EQ(light.volumeTriangleCount, 180);
    ASSERT_EQ(light.volumeVertices.size(), 92u * 3);
    ASSERT_EQ(light.volumeIndices.size(), 540u);

    // R = 200 / cos 18 = 210.2924; ring i at latitude 18 i - 90, vertex j at longitude 36 j.
    const struct {
        int index;
        Vec3 position;
    } golden[] = {
        {0, {0.0f, -210.2924f, 0.0f}},
        {1, {0.0f, -200.0f, 64.9839f}},          // ring 1, longitude 0
        {42, {-123.6068f, 0.0f, 170.1302f}},     // ring 5 (equator), longitude 36
        {46, {0.0f, 0.0f, -210.2924f}},          // ring 5, longitude 180
        {84, {-61.8034f, 200.0f, -20.0811f}},    // ring 9, longitude 108
        {91, {0.0f, 210.2924f, 0.0f}},
    };
    // Vertex 0 is the bottom pole, so ring i starts at 1 + 10 (i - 1). Vertex 42 is ring 5, j = 1:
    // x = -R sin 36 and z = R cos 36.
    for (const auto& g : golden)
        expectNear(volumeVertex(light, g.index), g.position, 0.01f, "vertex " + std::to_string(g.index));
    // Flat faces dip inside the sphere through their corners, so the corners lie on R, further out
    // than the fade end of 200.
    for (int i = 0; i < 92; ++i) {
        const Vec3 v = volumeVertex(light, i);
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 210.2924f, 0.01f) << i;
    }

    // Bottom cap, the first band and the last band keep their order.
    EXPECT_EQ(volumeTriangle(light, 0), (std::vector<int>{0, 1, 2}));
    // The last triangle of the bottom cap closes the fan, from vertex 10 back to vertex 1.
    EXPECT_EQ(volumeTriangle(light, 9), (std::vector<int>{0, 10, 1}));
    // The bands start after the 10 cap triangles, with two triangles for each step around the
    // ring.
    EXPECT_EQ(volumeTriangle(light, 10), (std::vector<int>{1, 11, 2}));
    EXPECT_EQ(volumeTriangle(light, 11), (std::vector<int>{2, 11, 12}));
    // Ring 1 vertex 9 wraps to vertex 0.
    EXPECT_EQ(volumeTriangle(light, 28), (std::vector<int>{10, 20, 1}));
    EXPECT_EQ(volumeTriangle(light, 29), (std::vector<int>{1, 20, 11}));
    // The top cap runs against the top band, so it faces outwards.
    EXPECT_EQ(volumeTriangle(light, 170), (std::vector<int>{82, 81, 91}));
    // Ring 9 is vertices 81 to 90. Triangle 170 is the first after 10 + 8 * 20, and 179 wraps from
    // 90 back to 81.
    EXPECT_EQ(volumeTriangle(light, 179), (std::vector<int>{81, 90, 91}));
}

TEST(LightVolume, ConeOpensFromTheApexToARimAtTheFadeEnd)
{
    Light light(kLightSpot);
    light.fadeEnd = 200.0f;
    light.spotOuterAngle = 21.0f;
    light.buildConeVolume();
    // The apex, the base centre and 20 rim vertices; 20 triangles for the side and 20 for the
    // base. The angle is the full opening, so half of it, 10.5 degrees, sets the rim radius.
    ASSERT_EQ(light.volumeVertexCount, 22);
    ASSERT_EQ(light.volumeTriangleCount, 40);
    ASSERT_EQ(light.volumeVertices.size(), 22u * 3);
    ASSERT_EQ(light.volumeIndices.size(), 120u);

    // c = 200 / 0.95105654 x tan 10.5 = 38.9754; the rim starts at 72 degrees and steps by -18.
    const struct {
        int index;
        Vec3 position;
    } golden[] = {
        {0, {0.0f, 0.0f, 0.0f}},
        {1, {0.0f, 0.0f, -200.0f}},
        {2, {12.0441f, 37.0678f, -200.0f}},
        {7, {37.0678f, -12.0441f, -200.0f}},
        {21, {0.0f, 38.9754f, -200.0f}},
    };
    // Rim vertex k lies at 72 - 18 (k - 2) degrees: k = 7 gives -18, and k = 21 gives -270, which
    // points straight up along y.
    for (const auto& g : golden)
        expectNear(volumeVertex(light, g.index), g.position, 0.01f, "vertex " + std::to_string(g.index));

    // Apex, base centre and the 20 rim vertices are all used.
    std::vector<int> uses(22, 0);
    for (uint16_t i : light.volumeIndices)
        ++uses[i];
    // The apex is in all 20 side triangles and the base centre in all 20 base triangles. A rim
    // vertex belongs to two of each, which accounts for all 120 indices: 20 + 20 + 20 * 4.
    EXPECT_EQ(uses[0], 20);
    EXPECT_EQ(uses[1], 20);
    for (int k = 2; k < 22; ++k)
        EXPECT_EQ(uses[k], 4) << k;
}

TEST(LightVolume, BothVolumesAreClosedAndFaceOutwards)
{
    // The inside point is what the faces have to look away from. The cone has its apex at the
    // origin and opens along -z, so its point must lie between the apex and the base.
    struct Case {
        const char* name;
        LightType type;
        float fadeEnd;
        float outerAngle;
        Vec3 inside;
    };
    const Case cases[] = {
        {"sphere 200", kLightPoint, 200.0f, 21.0f, {0.0f, 0.0f, 0.0f}},
        {"sphere 3", kLightPoint, 3.0f, 21.0f, {0.0f, 0.0f, 0.0f}},
        {"cone 21", kLightSpot, 200.0f, 21.0f, {0.0f, 0.0f, -150.0f}},
        {"cone 90", kLightSpot, 50.0f, 90.0f, {0.0f, 0.0f, -40.0f}},
    };
    for (const Case& c : cases) {
        Light light(c.type);
        light.fadeEnd = c.fadeEnd;
        light.spotOuterAngle = c.outerAngle;
        if (c.type == kLightPoint)
            light.buildSphereVolume();
        else
            light.buildConeVolume();
        // An empty list means that the edges of neighbouring triangles match up, leaving no holes
        // and no flipped faces.
        const std::vector<std::string> faults =
            meshWindingFaults(light.volumeVertices.data(), light.volumeIndices.data(), light.volumeTriangleCount);
        EXPECT_TRUE(faults.empty()) << c.name << ": " << faults.size() << " bad edges, first "
                                    << (faults.empty() ? "" : faults.front());
        EXPECT_EQ(meshInwardFaces(light.volumeVertices.data(), light.volumeIndices.data(), light.volumeTriangleCount,
                                  c.inside),
                  0)
            << c.name;
        for (uint16_t i : light.volumeIndices)
            ASSERT_LT(i, light.volumeVertexCount) << c.name;
    }
}

TEST(LightVolume, RebuildingReplacesTheMesh)
{
    Light light(kLightPoint);
    light.fadeEnd = 100.0f;
    light.buildSphereVolume();
    // A second build must not append to the first, which would give 1080 indices.
    light.buildSphereVolume();
    EXPECT_EQ(light.volumeIndices.size(), 540u);
    light.spotOuterAngle = 40.0f;
    light.buildConeVolume();
    // 22 cone vertices of three floats; nothing of the larger sphere may remain.
    EXPECT_EQ(light.volumeVertices.size(), 66u);
    EXPECT_EQ(light.volumeIndices.size(), 120u);
    light.fadeEnd = 50.0f;
    light.buildSphereVolume();
    EXPECT_EQ(light.volumeVertices.size(), 276u);
    // Vertex 91 is the top pole, so its height is the new radius, 50 / cos 18 = 52.57.
    EXPECT_NEAR(volumeVertex(light, 91).y, 50.0f / 0.9510565f, 1e-3f);
}

TEST(DeferredGrid, NineVerticesOnTheFarPlaneRowByRowFromTheTopLeft)
{
    // Texture coordinates follow from the positions as u = (x + 1) / 2 and v = (y + 1) / 2, so v
    // is 1 in the top row and falls downwards.
    const float columnsX[3] = {-1.0f, 0.0f, 1.0f};
    const float rowsY[3] = {1.0f, 0.0f, -1.0f};
    const float columnsU[3] = {0.0f, 0.5f, 1.0f};
    const float rowsV[3] = {1.0f, 0.5f, 0.0f};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int v = row * 3 + column;
            EXPECT_EQ(Light::kGridPositions[v * 3], columnsX[column]) << v;
            EXPECT_EQ(Light::kGridPositions[v * 3 + 1], rowsY[row]) << v;
            EXPECT_EQ(Light::kGridPositions[v * 3 + 2], 1.0f) << v;
            EXPECT_EQ(Light::kGridTexCoords[v * 2], columnsU[column]) << v;
            EXPECT_EQ(Light::kGridTexCoords[v * 2 + 1], rowsV[row]) << v;
        }
    }
    // Six indices per cell, left to right and then down. Each cell is split along the diagonal
    // from its top left to its bottom right corner, such as 0 to 4.
    const uint16_t triangles[24] = {0, 3, 4, 4, 1, 0, 1, 4, 5, 5, 2, 1, 3, 6, 7, 7, 4, 3, 4, 7, 8, 8, 5, 4};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(Light::kGridIndices[i], triangles[i]) << i;
}

TEST(DeferredGrid, TrianglesCoverTheScreenOnceWithOneWinding)
{
    // Counter-clockwise in clip space, and together exactly the 2 x 2 square.
    float total = 0.0f;
    for (int t = 0; t < 8; ++t) {
        const float* a = &Light::kGridPositions[Light::kGridIndices[t * 3] * 3];
        const float* b = &Light::kGridPositions[Light::kGridIndices[t * 3 + 1] * 3];
        const float* c = &Light::kGridPositions[Light::kGridIndices[t * 3 + 2] * 3];
        // Signed area from the cross product of two edges, positive for counter-clockwise.
        // Triangle 0, 3, 4 has edges (0, -1) and (1, -1), which gives 0.5 * (0 + 1) = 0.5.
        const float area = 0.5f * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
        // Exact comparison works because the coordinates are -1, 0 and 1, so no step rounds.
        EXPECT_EQ(area, 0.5f) << t;
        total += area;
    }
    EXPECT_EQ(total, 4.0f);
}

}  // namespace
