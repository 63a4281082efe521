/*
 * Checks what a loaded mesh derives from its geometry and materials: ray hits, shadow geometry,
 * render states and byte sizes. trianglesSource describes a one-mesh model in memory, and loadMesh
 * writes it to disk, loads it into a fresh collection and returns the first mesh, so the tests see
 * data that has passed through both the writer and the loader. Some tests then change the mesh or
 * its textures by hand, and must do so before the step that reads the change.
 */
#include "tests/velmar/io/models/ModelTestSupport.h"

#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/models/Vqb2Model.h"

namespace {

// For "short" positions quantScale is the number of stored steps per unit: at 100, a coordinate of
// 1 is stored as 100. The model has a single material with a single diffuse map, so a test can
// replace or extend maps[0].
ModelSource trianglesSource(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                            const std::string& positionType, float quantScale)
{
    ModelSource source;
    source.quantScale = quantScale;
    ModelSourceMaterial material;
    material.name = "m";
    material.maps.push_back({"Diffuse Color", "mesh_diffuse.png", 0});
    source.materials.push_back(material);
    ModelSourceMesh mesh;
    mesh.name = "tris";
    mesh.shape = "triangles";
    mesh.positions = positions;
    mesh.indices = indices;
    mesh.positionType = positionType;
    // With both of these off, the mesh carries a position stream alone, which the byte count in
    // the last test relies on.
    mesh.normals = false;
    mesh.uvs2 = false;
    source.meshes.push_back(mesh);
    return source;
}

class ModelMeshTest : public ModelFilesTest {
protected:
    // The returned mesh belongs to the fixture's collection, so the reference is valid only until
    // the next loadMesh call.
    Vqb2Model& loadMesh(const ModelSource& source)
    {
        writeModel(source, "mesh.vqb2");
        collection = std::make_unique<Vqb2Collection>();
        // ASSERT_TRUE cannot be used in a function that returns a value. If loading leaves no
        // meshes, at(0) throws instead of reading past the end.
        EXPECT_TRUE(collection->load("mesh.vqb2"));
        return static_cast<Vqb2Model&>(*collection->meshes.at(0));
    }

    std::unique_ptr<Vqb2Collection> collection;
};

// Two unit triangles facing the ray, at z = 0 and z = 1; the nearer one first.
const std::vector<float> stacked = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1};
// Triangle 0 uses the vertices at z = 0 and triangle 1 those at z = 1, with no vertex shared.
const std::vector<uint32_t> stackedIndices = {0, 1, 2, 3, 4, 5};

TEST_F(ModelMeshTest, RaycastFindsTheNearestTriangleWithAndWithoutTheCache)
{
    // Distances are in stored units: from z = -5 to the planes at 0 and 1 is 5 and 6, and a scale
    // of 100 turns that into 500 and 600.
    struct Case {
        const char* positions;
        float quantScale;
        float nearT;  // in stored units
        float farT;
    } cases[] = {{"float", 1.0f, 5.0f, 6.0f}, {"short", 100.0f, 500.0f, 600.0f}};
    for (const Case& c : cases) {
        for (bool cached : {false, true}) {
            SCOPED_TRACE(std::string(c.positions) + (cached ? " cached" : " direct"));
            Vqb2Model& mesh = loadMesh(trianglesSource(stacked, stackedIndices, c.positions, c.quantScale));
            if (cached)
                mesh.buildTriangleCache();
            // The direct pass must really have no cache, or both passes would test the same path.
            EXPECT_EQ(mesh.triangleCache != nullptr, cached);
            Vec3 hit;
            // Starting from an index that does not exist shows that raycast writes the result
            // itself.
            int32_t triangle = 7;
            // The point (0.25, 0.25) lies inside both triangles, as 0.25 + 0.25 is below 1, so the
            // nearer one has to win by distance.
            Vec3 start{0.25f, 0.25f, -5.0f};
            // The direction has length 2, yet the expected distances are not halved: the result is
            // a length along the ray, not a multiple of this vector.
            Vec3 direction{0.0f, 0.0f, 2.0f};
            EXPECT_FLOAT_EQ(mesh.raycast(hit, triangle, -1, 0.0f, start, direction, 1.0f), c.nearT);
            EXPECT_EQ(triangle, 0);
            EXPECT_FLOAT_EQ(hit.x, 0.25f);
            EXPECT_FLOAT_EQ(hit.z, 0.0f);
            // The triangle count itself stands for all triangles; an index below it for that one.
            EXPECT_FLOAT_EQ(mesh.raycast(hit, triangle, 2, 0.0f, start, direction, 1.0f), c.nearT);
            // Restricting the test to triangle 1 ignores the nearer triangle, although the ray
            // passes through it first.
            EXPECT_FLOAT_EQ(mesh.raycast(hit, triangle, 1, 0.0f, start, direction, 1.0f), c.farT);
            EXPECT_EQ(triangle, 1);
            EXPECT_FLOAT_EQ(hit.z, 1.0f);
            // The scale shrinks the mesh's place; the hit comes back in the caller's units.
            EXPECT_FLOAT_EQ(mesh.raycast(hit, triangle, -1, 0.0f, Vec3{0.5f, 0.5f, -5.0f}, direction, 2.0f),
                            c.nearT / 2.0f);
            // At scale 2 the start (0.5, 0.5, -5) becomes (0.25, 0.25, -2.5) in the mesh, 2.5
            // units from the first triangle. The hit's x of 0.25 is then doubled back to 0.5.
            EXPECT_FLOAT_EQ(hit.x, 0.5f);
            // Outside the bounding sphere nothing is tested.
            EXPECT_EQ(mesh.raycast(hit, triangle, -1, 0.0f, Vec3{5, 5, -5}, direction, 1.0f), -1.0f);
            // A miss also resets the index, so the 1 from an earlier hit does not survive.
            EXPECT_EQ(triangle, -1);
            // Pointing away.
            EXPECT_EQ(mesh.raycast(hit, triangle, -1, 0.0f, start, Vec3{0, 0, -1}, 1.0f), -1.0f);
        }
    }
}

TEST_F(ModelMeshTest, HitMeshKeepsOnlyWhatRaycastsNeed)
{
    Vqb2Model& mesh = loadMesh(trianglesSource(stacked, stackedIndices, "short", 100.0f));
    // No cache was built beforehand, so this call has to leave one behind; once the positions are
    // gone, raycasts have nothing else to work from.
    mesh.releaseVertexData();
    EXPECT_FALSE(mesh.streams[StreamPosition].getData());
    ASSERT_TRUE(mesh.triangleCache);
    Vec3 hit;
    int32_t triangle = -1;
    EXPECT_FLOAT_EQ(mesh.raycast(hit, triangle, -1, 0.0f, Vec3{0.25f, 0.25f, -5}, Vec3{0, 0, 1}, 1.0f), 500.0f);
}

TEST_F(ModelMeshTest, ShadowMeshMergesSharedPositionsAndDropsFlatTriangles)
{
    // Vertex 3 repeats vertex 0; the third triangle has two corners there.
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0};
    // Vertex 3 maps to 0 and vertex 4 moves up to 3. The triangles become (0, 1, 2), (0, 1, 3) and
    // (0, 0, 1), and the last is dropped because two corners are the same.
    ModelSource source = trianglesSource(positions, {0, 1, 2, 3, 1, 4, 0, 3, 1}, "short", 1.0f);
    // Two stored frames with zero motion start out identical; the second is then edited in memory.
    source.storedFrames = {0, 1};
    source.meshes[0].motion = {0, 0, 0, 0, 0, 0};
    Vqb2Model& mesh = loadMesh(source);
    // In the second frame the first triangle collapses onto a line.
    auto* frame1 = reinterpret_cast<int16_t*>(mesh.streams[StreamPosition].getData()) + 5 * 3;
    // The pointer has skipped the five vertices of the first frame, three shorts each. Vertex 2
    // now lies on vertex 0, and this must happen before the shadow data is built from these
    // positions.
    frame1[2 * 3 + 0] = 0;
    frame1[2 * 3 + 1] = 0;

    mesh.ensureShadowEdges();
    ASSERT_TRUE(mesh.shadowPositions);
    // Vertices 0 and 2 coincide in the second frame but not in the first, so they must stay
    // separate.
    EXPECT_EQ(mesh.uniquePositionCount, 4);
    // Three shorts take 6 bytes, so every position has 2 spare bytes.
    EXPECT_EQ(mesh.shadowPositions->stride, 8);
    EXPECT_EQ(mesh.shadowPositions->dataFrameCount, 2);
    ASSERT_EQ(mesh.shadowTriangleCount, 2);
    EXPECT_EQ(std::vector<uint16_t>(mesh.shadowTriangles, mesh.shadowTriangles + 6),
              (std::vector<uint16_t>{0, 1, 2, 0, 1, 3}));
    // Each triangle has three entries, one per edge, holding the neighbour's index or -1 for an
    // open edge. The shared edge 0-1 comes first in both. Both triangles run along it in the same
    // direction, so pairing does not depend on opposite winding.
    EXPECT_EQ(std::vector<int32_t>(mesh.triangleAdjacency, mesh.triangleAdjacency + 6),
              (std::vector<int32_t>{1, -1, -1, 0, -1, -1}));
    // Frame 0: both face +z, (c x 255 - 1) x 0.5 truncated; frame 1: the collapsed one is (0, 127, 0).
    EXPECT_EQ(std::vector<int8_t>(mesh.faceNormals, mesh.faceNormals + 12),
              (std::vector<int8_t>{0, 0, 127, 0, 0, 127, 0, 127, 0, 0, 0, 127}));
    ASSERT_EQ(mesh.shadowIndexBuffer->indexCount, 6u);
    // The buffer points at the mesh's own array instead of a copy, so releasing that array must
    // also clear this pointer.
    EXPECT_EQ(mesh.shadowIndexBuffer->indices, mesh.shadowTriangles);
    EXPECT_EQ(mesh.shadowRenderStates.size(), 1u);

    mesh.releaseShadowData();
    EXPECT_FALSE(mesh.shadowPositions || mesh.shadowTriangles || mesh.faceNormals || mesh.triangleAdjacency);
    EXPECT_EQ(mesh.shadowIndexBuffer->indices, nullptr);  // it borrowed the triangles
    EXPECT_EQ(mesh.shadowIndexBuffer->indexCount, 0u);
    // Releasing drops only derived data; the positions and indices remain, so the shadow data can
    // be built again.
    EXPECT_TRUE(mesh.hasShadowSource());
}

TEST_F(ModelMeshTest, ShadowStatesKeepOnlyAlphaTestedTextures)
{
    for (bool alphaTested : {false, true}) {
        SCOPED_TRACE(alphaTested);
        ModelSource source = trianglesSource(stacked, stackedIndices, "short", 1.0f);
        std::string name = alphaTested ? "mesh_cutout@da.png" : "mesh_solid.png";
        // Each case uses its own texture name, so modifier bits set for one cannot affect the
        // other.
        source.materials[0].maps[0].texture = name;
        Vqb2Model& mesh = loadMesh(source);
        // What choosing the "@da" file gives the texture when it loads.
        getTextureEntry(name)->modifierBits = alphaTested ? 1u << 5 : 0u;
        // The bits have to be in place by now, because the shadow states choose whether to keep a
        // texture while they are being built.
        mesh.ensureShadowMesh();
        ASSERT_EQ(mesh.shadowRenderStates.size(), 1u);
        RenderState& state = *mesh.shadowRenderStates[0];
        EXPECT_EQ(state.hasFeature(RenderState::kFeatureTexture), alphaTested);
        EXPECT_EQ(state.getTexture(0) == &getTextureEntry(name)->glIds, alphaTested);
    }
}

TEST_F(ModelMeshTest, ShadowModeChangesBuildAndDropShadowData)
{
    Vqb2Model& mesh = loadMesh(trianglesSource(stacked, stackedIndices, "short", 100.0f));
    // Mode 2 needs the merged triangles but no adjacency, while mode 1 needs both.
    collection->applyShadowMode(2);
    EXPECT_TRUE(mesh.shadowTriangles);
    EXPECT_FALSE(mesh.triangleAdjacency);
    // Triangles already exist from mode 2, so this change has to add the missing adjacency and not
    // stop at finding shadow data present.
    collection->applyShadowMode(1);
    EXPECT_TRUE(mesh.triangleAdjacency);
    collection->applyShadowMode(0);
    EXPECT_FALSE(mesh.shadowTriangles || mesh.triangleAdjacency);

    // Without CPU geometry the positions and indices come from the file again.
    mesh.streams[StreamPosition].freeData();
    EXPECT_FALSE(mesh.hasShadowSource());
    // This reads mesh.vqb2 a second time, so the file must still be in the test directory.
    collection->applyShadowMode(1);
    EXPECT_TRUE(mesh.triangleAdjacency);
    // The six stacked vertices all differ, so none are merged.
    EXPECT_EQ(mesh.uniquePositionCount, 6);
}

TEST_F(ModelMeshTest, GlossMapTakesTheNormalMapsTexture)
{
    ModelSource source = trianglesSource(stacked, stackedIndices, "short", 1.0f);
    source.materials[0].glossiness = 0.5f;
    source.materials[0].maps.push_back({"Glossiness", "mesh_gloss.png", 0});
    Vqb2Model& mesh = loadMesh(source);
    ASSERT_EQ(mesh.renderStates[0].size(), 1u);
    for (auto& states : mesh.renderStates) {
        RenderState& state = *states[0];
        EXPECT_TRUE(state.hasFeature(RenderState::kFeatureGlossMap));
        // Slot 14 gets the empty texture because the material has no normal map; the gloss map's
        // own texture is not bound there.
        EXPECT_EQ(state.getTexture(14), &emptyTexture()->glIds);
        EXPECT_FALSE(state.hasFeature(RenderState::kFeatureNormalMap));
        EXPECT_TRUE(state.hasFeature(RenderState::kFeatureTexture));
        EXPECT_EQ(state.getTexture(0), &getTextureEntry("mesh_diffuse.png")->glIds);
        EXPECT_TRUE(state.hasFeature(RenderState::kFeatureLighting));
        // A gloss map alone does not switch on specular lighting, even with a glossiness given.
        EXPECT_FALSE(state.hasFeature(RenderState::kFeatureSpecularity));
    }
}

TEST_F(ModelMeshTest, SpecularMapTurnsOnSpecularLighting)
{
    ModelSource source = trianglesSource(stacked, stackedIndices, "short", 1.0f);
    source.materials[0].glossiness = 0.5f;
    // With this emission, ordinary lighting is expected off while the specular features stay on,
    // so one does not imply the other.
    source.materials[0].emission = 1.0f;
    source.materials[0].maps.push_back({"Specular Level", "mesh_spec.png", 0});
    Vqb2Model& mesh = loadMesh(source);
    RenderState& state = *mesh.renderStates[3][0];
    EXPECT_TRUE(state.hasFeature(RenderState::kFeatureSpecularity));
    EXPECT_TRUE(state.hasFeature(RenderState::kFeatureSpecularMap));
    EXPECT_EQ(state.getTexture(3), &getTextureEntry("mesh_spec.png")->glIds);
    EXPECT_FALSE(state.hasFeature(RenderState::kFeatureLighting));
}

TEST_F(ModelMeshTest, OnlySpecularOrReflectiveStatesCarryTheMaterialsGloss)
{
    struct Case {
        const char* what;
        float glossiness;
        float specularIntensity;
        const char* map;  // besides the diffuse map, or null
        bool specular;
        bool reflection;
        // The value has 16 bits: 400 x 100 = 40000 does not fit and must stop at 32767 instead of
        // wrapping to -25536.
        int16_t gloss;
    };
    // The gloss follows from either feature being on. With an intensity of 0 the reflection row
    // has no specular light but still gets 2.0 x 100 = 200, while the row without a map ignores
    // its 0.5 and keeps 100.
    const Case cases[] = {
        {"specular map", 0.5f, 1.0f, "Specular Level", true, false, 50},
        {"the integer part of glossiness x 100", 0.257f, 1.0f, "Specular Level", true, false, 25},
        {"within 0.01 of 1 keeps the default", 1.005f, 1.0f, "Specular Level", true, false, 100},
        {"no specular or reflective map", 0.5f, 1.0f, nullptr, false, false, 100},
        {"reflection lights specularly too", 3.5f, 1.0f, "Reflection", true, true, 350},
        {"reflection without specular light", 2.0f, 0.0f, "Reflection", false, true, 200},
        {"a glossiness beyond the value's range", 400.0f, 1.0f, "Specular Level", true, false, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelSource source = trianglesSource(stacked, stackedIndices, "short", 1.0f);
        source.materials[0].glossiness = c.glossiness;
        source.materials[0].specularIntensity = c.specularIntensity;
        // A string must not be built from a null pointer, so the row without a map adds nothing.
        if (c.map != nullptr)
            source.materials[0].maps.push_back({c.map, "mesh_map.png", 0});
        Vqb2Model& mesh = loadMesh(source);
        for (auto& states : mesh.renderStates) {
            ASSERT_EQ(states.size(), 1u);
            const RenderState& state = *states[0];
            EXPECT_EQ(state.hasFeature(RenderState::kFeatureSpecularity), c.specular);
            EXPECT_EQ(state.hasFeature(RenderState::kFeatureReflectionMap), c.reflection);
            EXPECT_EQ(state.effectPercentage, c.gloss);
            if (c.reflection) {
                // The reflection texture sits in slot 6, apart from the diffuse and specular
                // slots.
                EXPECT_EQ(state.getTexture(6), &getTextureEntry("mesh_map.png")->glIds);
            }
        }
    }
}

TEST_F(ModelMeshTest, BlendingFollowsTheGeometryAndTheCollection)
{
    ModelSource source = trianglesSource(stacked, stackedIndices, "short", 1.0f);
    Vqb2Model& plain = loadMesh(source);
    for (auto& states : plain.renderStates) {
        EXPECT_FALSE(states[0]->allowsAlphaBlending());
        EXPECT_FALSE(states[0]->forcesBlending());
    }

    // The geometry's blending flag allows the diffuse texture's alpha to blend.
    plain.geometry->blending = true;
    // The states were built during loading, so the flag takes effect only once they are set up
    // again.
    plain.setupRenderStates();
    for (auto& states : plain.renderStates) {
        EXPECT_TRUE(states[0]->allowsAlphaBlending());
        EXPECT_FALSE(states[0]->forcesBlending());
    }

    // The descriptor's cullBackFaces property forces blending on every mesh.
    source.cullBackFaces = true;
    // Loading replaces the collection, so plain must not be used from here on. The new mesh does
    // not have the blending flag set by hand above, which is why alpha blending is not allowed
    // below.
    Vqb2Model& forced = loadMesh(source);
    ASSERT_TRUE(collection->cullBackFaces);
    for (auto& states : forced.renderStates) {
        EXPECT_TRUE(states[0]->forcesBlending());
        EXPECT_FALSE(states[0]->allowsAlphaBlending());
    }
}

TEST_F(ModelMeshTest, GeometrySizeCountsIndicesStreamsAndFrameMaps)
{
    // A short position is three 2-byte values, hence 6 bytes per vertex and 50 bytes in total.
    Vqb2Model& mesh = loadMesh(trianglesSource(stacked, stackedIndices, "short", 1.0f));
    // 6 indices x 2, and 6 vertices x 6 bytes + one 2-byte frame map.
    EXPECT_EQ(mesh.getGeometryByteSize(), 12 + 36 + 2);
    EXPECT_EQ(mesh.getMemoryByteSize(), int64_t(sizeof(Vqb2Model)) + 40);
}

}  // namespace
