/*
 * Checks what happens to model data once there is a graphics context: which streams move into GL
 * buffers, where they lie there, and how shadow, lighting and normal map settings change loaded
 * models. The fixture gives each test its own resource folder; writeModel puts a model there, and
 * the test loads it directly or through the model cache. Buffer contents are read back and
 * compared with a second collection loaded from the same file, because an upload can drop the CPU
 * copies. Tests that change graphics settings put them back at the end.
 */
#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "tools/modeltool/ModelDescription.h"
#include "tools/modeltool/SeedModels.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelData.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/models/Vqb2Model.h"

namespace {

class ModelUploadTest : public GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        char pattern[] = "/tmp/cv_models_gl_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = std::string(pattern) + "/";
        setResourceRoot(dir);
    }

    // The cache is emptied while the graphics objects still exist, as its models may own GL
    // buffers. The root is moved off the folder before the folder is deleted.
    void TearDown() override
    {
        modelCache().clear();
        setResourceRoot("/");
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        GraphicsFixture::TearDown();
    }

    // Setting the root again makes the new files loadable by name. A failed assertion in here ends
    // only this helper, not the calling test.
    void writeModel(const ModelSource& source, const std::string& name)
    {
        std::string error;
        ASSERT_TRUE(writeModelFiles(source, dir + name, error)) << error;
        setResourceRoot(dir);
    }

    // The bytes of a GL array buffer, read back through a mapping.
    std::vector<uint8_t> bufferBytes(uint32_t name)
    {
        graphicsDriver->bindArrayBuffer(name);
        GLint size = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        // If the mapping fails, the result keeps the buffer's size but holds zeros.
        if (void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, size, GL_MAP_READ_BIT)) {
            std::memcpy(bytes.data(), mapped, bytes.size());
            glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        return bytes;
    }

    // Vertex v of a stream as it lies in the buffer: its packed bytes.
    static void expectStreamInBuffer(const std::vector<uint8_t>& buffer, const VertexAttributeArray& placed,
                                     const VertexAttributeArray& original, uint32_t vertices)
    {
        ASSERT_LE(placed.bufferOffset + size_t(placed.stride) * vertices, buffer.size());
        // Only the packed bytes are compared, not the padding up to the stride. A position packs 6
        // bytes in a stride of 8, so vertex 2 starts at byte 16 of a buffer that begins with
        // positions and at byte 12 of the original.
        for (uint32_t v = 0; v < vertices; ++v)
            ASSERT_EQ(0, std::memcmp(buffer.data() + placed.bufferOffset + size_t(v) * placed.stride,
                                     original.getData() + size_t(v) * original.packedSize, original.packedSize))
                << "slot " << int(placed.attributeSlot) << " vertex " << v;
    }

    std::string dir;
};

// One triangle without texture coordinates or colours, which leaves only positions and normals to
// be placed in a buffer.
ModelSource triangle()
{
    ModelSource source;
    ModelSourceMaterial material;
    material.name = "m";
    material.maps.push_back({"Diffuse Color", "upload.png", 0});
    source.materials.push_back(material);
    ModelSourceMesh mesh;
    mesh.name = "tri";
    mesh.shape = "triangles";
    mesh.positions = {0, 0, 0, 1, 2, 3, -4, 5, -6};
    mesh.indices = {0, 1, 2};
    mesh.uvs2 = false;
    source.meshes.push_back(mesh);
    return source;
}

TEST_F(ModelUploadTest, StaticStreamsShareOneBufferWithFourByteStrides)
{
    writeModel(triangle(), "tri.vqb2");
    // This collection keeps its CPU data for comparison, since the upload below drops the copies
    // held by the other one.
    Vqb2Collection reference;
    Vqb2Collection collection;
    ASSERT_TRUE(reference.load("tri.vqb2") && collection.load("tri.vqb2"));
    VelmarModel& mesh = *collection.meshes[0];
    mesh.upload(false);

    const VertexAttributeArray& positions = mesh.streams[StreamPosition];
    const VertexAttributeArray& normals = mesh.streams[StreamNormal];
    EXPECT_FALSE(mesh.hasCpuGeometry());
    EXPECT_FALSE(positions.getData() || normals.getData());
    ASSERT_NE(positions.glBuffer, 0u);
    EXPECT_EQ(normals.glBuffer, positions.glBuffer);
    EXPECT_EQ(positions.bufferOffset, 0u);
    EXPECT_EQ(normals.bufferOffset, 24u);  // 3 positions x 8 bytes
    std::vector<uint8_t> buffer = bufferBytes(positions.glBuffer);
    EXPECT_EQ(buffer.size(), 24u + 12u);
    expectStreamInBuffer(buffer, positions, reference.meshes[0]->streams[StreamPosition], 3);
    expectStreamInBuffer(buffer, normals, reference.meshes[0]->streams[StreamNormal], 3);
    EXPECT_NE(mesh.indexBuffer->glBuffer, 0u);
    EXPECT_FALSE(mesh.indexBuffer->indices);
    for (auto& states : mesh.renderStates)
        for (RenderState* state : states)
            EXPECT_EQ(state->flags & 4, 4);  // drawn from GPU buffers only

    // The writer needs the CPU copies the upload dropped.
    EXPECT_FALSE(collection.save(dir + "again.vqb2"));

    // Kept copies stay in memory and say so.
    VelmarModel& kept = *reference.meshes[0];
    kept.upload(true);
    EXPECT_TRUE(kept.hasCpuGeometry());
    EXPECT_NE(kept.streams[StreamPosition].glBuffer, 0u);
    EXPECT_EQ(kept.renderStates[0][0]->flags & 4, 0);
    EXPECT_TRUE(reference.save(dir + "again.vqb2"));
}

TEST_F(ModelUploadTest, CacheUploadsOnlyLargeMeshes)
{
    // Makes a fan around vertex 0 with vertices - 2 triangles, laid out in rows of 50: vertex 120
    // lies at (20, 2). Vertex 2 is the first that completes a triangle, with indices 0, 1, 2.
    auto fan = [](int vertices) {
        ModelSource source = triangle();
        ModelSourceMesh& mesh = source.meshes[0];
        mesh.positions.clear();
        mesh.indices.clear();
        for (int v = 0; v < vertices; ++v) {
            mesh.positions.insert(mesh.positions.end(), {float(v % 50), float(v / 50), 0.0f});
            if (v >= 2)
                mesh.indices.insert(mesh.indices.end(), {0u, uint32_t(v - 1), uint32_t(v)});
        }
        return source;
    };
    // The two models differ by one vertex and so pin the cache's limit for this layout: 541
    // vertices stay in client memory, 542 are uploaded.
    writeModel(fan(541), "small.vqb2");
    writeModel(fan(542), "large.vqb2");
    ModelData* small = acquireModel("small.vqb2");
    ModelData* large = acquireModel("large.vqb2");
    ASSERT_TRUE(small && large);
    EXPECT_TRUE(small->fullModel->meshes[0]->hasCpuGeometry());
    EXPECT_EQ(small->fullModel->meshes[0]->streams[StreamPosition].glBuffer, 0u);
    EXPECT_FALSE(large->fullModel->meshes[0]->hasCpuGeometry());
    EXPECT_NE(large->fullModel->meshes[0]->streams[StreamPosition].glBuffer, 0u);
}

TEST_F(ModelUploadTest, LightingLevelRebuildsTheSharedBufferWithoutTangents)
{
    writeModel(seedModelSource(false), "seed.vqb2");
    Vqb2Collection reference;
    Vqb2Collection collection;
    ASSERT_TRUE(reference.load("seed.vqb2") && collection.load("seed.vqb2"));
    collection.uploadAll(false);
    VelmarModel& body = *collection.meshes[0];
    const VelmarModel& original = *reference.meshes[0];
    uint32_t first = body.streams[StreamNormal].glBuffer;
    ASSERT_NE(first, 0u);
    EXPECT_EQ(body.streams[StreamTangent].glBuffer, first);
    // The animated positions stay in client memory.
    EXPECT_TRUE(body.streams[StreamPosition].getData());
    EXPECT_EQ(body.streams[StreamPosition].glBuffer, 0u);

    // Going low drops tangents and binormals, so the other four streams are packed again into a
    // new buffer. Their expected bytes still come from the reference model.
    collection.refreshLightingLow();
    uint32_t second = body.streams[StreamNormal].glBuffer;
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_FALSE(body.streams[StreamTangent].getData() || body.streams[StreamTangent].glBuffer);
    EXPECT_FALSE(body.streams[StreamBinormal].getData() || body.streams[StreamBinormal].glBuffer);
    std::vector<uint8_t> bytes = bufferBytes(second);
    for (int slot : {StreamNormal, StreamColor, StreamDiffuseUV, StreamLightmapUV}) {
        EXPECT_EQ(body.streams[slot].glBuffer, second);
        expectStreamInBuffer(bytes, body.streams[slot], original.streams[slot], body.vertexCount);
    }
    // Each vertex takes 4 bytes of normal, 4 of colour and 8 for each of the two sets of texture
    // coordinates, 24 in all.
    EXPECT_EQ(bytes.size(), size_t(body.vertexCount) * (4 + 4 + 8 + 8));
    EXPECT_FALSE(body.geometry->containsAttributeArray(&body.streams[StreamTangent]));
    // The old buffer is only queued for deletion until this call, so its name is checked
    // afterwards.
    graphics->flushDeletions();
    EXPECT_FALSE(glIsBuffer(first));

    // The way back has to restore tangents and binormals, although the low step left them neither
    // in client memory nor in a buffer. The bytes must equal those of the untouched reference.
    collection.refreshLightingHigh();
    uint32_t third = body.streams[StreamTangent].glBuffer;
    ASSERT_NE(third, 0u);
    EXPECT_EQ(body.streams[StreamNormal].glBuffer, third);
    bytes = bufferBytes(third);
    for (int slot : {StreamNormal, StreamTangent, StreamBinormal, StreamColor, StreamDiffuseUV, StreamLightmapUV})
        expectStreamInBuffer(bytes, body.streams[slot], original.streams[slot], body.vertexCount);
    EXPECT_TRUE(body.geometry->containsAttributeArray(&body.streams[StreamTangent]));
    graphics->flushDeletions();
    EXPECT_FALSE(glIsBuffer(second));
    EXPECT_TRUE(glIsBuffer(third));
}

TEST_F(ModelUploadTest, CollectionsFollowTheGraphicsShadowMode)
{
    writeModel(triangle(), "tri.vqb2");
    Vqb2Collection collection;
    ASSERT_TRUE(collection.load("tri.vqb2"));
    VelmarModel& mesh = *collection.meshes[0];
    EXPECT_FALSE(mesh.shadowTriangles);

    // The field only holds the mode; the event makes collections that are already loaded apply it.
    // Mode 2 gives shadow triangles alone, mode 1 gives adjacency as well, and mode 0 removes
    // both.
    graphics->shadowMode = 2;
    graphics->dispatchEvent(IGraphics::kShadowSettingsChangedEvent);
    EXPECT_TRUE(mesh.shadowTriangles);
    EXPECT_FALSE(mesh.triangleAdjacency);
    graphics->shadowMode = 1;
    graphics->dispatchEvent(IGraphics::kShadowSettingsChangedEvent);
    EXPECT_TRUE(mesh.triangleAdjacency);
    graphics->shadowMode = 0;
    graphics->dispatchEvent(IGraphics::kShadowSettingsChangedEvent);
    EXPECT_FALSE(mesh.shadowTriangles || mesh.triangleAdjacency);

    // A collection loaded while shadows are on gets its shadow edges at once.
    graphics->shadowMode = 1;
    Vqb2Collection later;
    ASSERT_TRUE(later.load("tri.vqb2"));
    EXPECT_TRUE(later.meshes[0]->triangleAdjacency);
    graphics->shadowMode = 0;
}

TEST_F(ModelUploadTest, TheLightingOptionRefreshesEveryCachedModel)
{
    writeModel(seedModelSource(false), "seed.vqb2");
    ModelData* model = acquireModel("seed.vqb2");
    ASSERT_TRUE(model && model->fullModel);
    VelmarModel& body = *model->fullModel->meshes[0];
    // The feature has to be there first, or its absence after the switch would prove nothing.
    ASSERT_TRUE(body.renderStates[0][0]->hasFeature(RenderState::kFeatureNormalMap));

    // Nothing calls the models directly: setting the option and applying it has to reach those the
    // cache holds.
    graphics->setOptionValue("lighting", "0");
    graphics->applyOptions();
    EXPECT_EQ(graphics->lightingQualityLow, 1);
    EXPECT_FALSE(body.renderStates[0][0]->hasFeature(RenderState::kFeatureNormalMap));
    EXPECT_FALSE(body.streams[StreamTangent].getData() || body.streams[StreamTangent].glBuffer);
    // Models loaded while the lighting is low come without their normal maps.
    writeModel(seedModelSource(true), "later.vqb2");
    ModelData* later = acquireModel("later.vqb2");
    ASSERT_TRUE(later && later->fullModel);
    EXPECT_FALSE(later->fullModel->fullLighting);
    EXPECT_FALSE(later->fullModel->meshes[0]->renderStates[0][0]->hasFeature(RenderState::kFeatureNormalMap));

    graphics->setOptionValue("lighting", "1");
    graphics->applyOptions();
    EXPECT_EQ(graphics->lightingQualityLow, 0);
    EXPECT_TRUE(body.renderStates[0][0]->hasFeature(RenderState::kFeatureNormalMap));
    // Either place will do, because the cache uploads a mesh only when it is large enough.
    EXPECT_TRUE(body.streams[StreamTangent].getData() || body.streams[StreamTangent].glBuffer);
    // A model loaded while lighting was low is raised too, so fullLighting is not settled for good
    // at load time.
    EXPECT_TRUE(later->fullModel->fullLighting);
}

TEST_F(ModelUploadTest, ShadowVolumesCanBeLimitedToListedModels)
{
    writeModel(triangle(), "tri.vqb2");
    graphics->shadowMode = 1;
    graphics->shadowVolumesListedOnly = 1;
    Vqb2Collection unlisted;
    ASSERT_TRUE(unlisted.load("tri.vqb2"));
    EXPECT_FALSE(unlisted.meshes[0]->triangleAdjacency);
    // Neither loading nor a later settings event may give an unlisted model its shadow edges.
    graphics->dispatchEvent(IGraphics::kShadowSettingsChangedEvent);
    EXPECT_FALSE(unlisted.meshes[0]->triangleAdjacency);

    // Models are listed by the path that a loaded collection reports, so the earlier load supplies
    // it. The set outlives the collections and has to be emptied again.
    shadowVolumeModelNames().insert(unlisted.filePath);
    Vqb2Collection listed;
    ASSERT_TRUE(listed.load("tri.vqb2"));
    EXPECT_TRUE(listed.meshes[0]->triangleAdjacency);
    shadowVolumeModelNames().clear();

    graphics->shadowVolumesListedOnly = 0;
    // With the limit off, the event gives the edges to a collection that was loaded without them.
    graphics->dispatchEvent(IGraphics::kShadowSettingsChangedEvent);
    EXPECT_TRUE(unlisted.meshes[0]->triangleAdjacency);
    graphics->shadowMode = 0;
}

TEST_F(ModelUploadTest, NormalMapMixesNeedTheDriversSupport)
{
    ModelSource source = triangle();
    source.materials[0].maps.push_back({"Normal", "nm_base.png", 0});
    writeModel(source, "mixed.vqb2");
    // Two mixes beyond the first (which replaces the map's own texture).
    std::ifstream in(dir + "mixed.xml");
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string texture = "<texture>nm_base.png</texture>";
    const size_t at = xml.find(texture);
    ASSERT_NE(at, std::string::npos);
    // The mixes go into the descriptor that was already written, by text replacement right behind
    // the normal map's own texture.
    xml.replace(at, texture.size(),
                texture + "<mixes>nm_mix0.png</mixes><mixes>nm_mix1.png</mixes><mixes>nm_mix2.png</mixes>"
                          "<mixMask>nm_mask.png</mixMask>");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // loads below.
    std::ofstream(dir + "mixed.xml") << xml;

    for (uint8_t supported : {0, 1}) {
        SCOPED_TRACE(supported ? "supported" : "not supported");
        graphics->supportsNormalMapMixes = supported;
        Vqb2Collection collection;
        ASSERT_TRUE(collection.load("mixed.vqb2"));
        const RenderState& state = *collection.meshes[0]->renderStates[0][0];
        EXPECT_TRUE(state.hasFeature(RenderState::kFeatureNormalMap));
        // Without the driver's support the extra mixes are left out, but the normal map feature
        // itself stays.
        EXPECT_EQ(state.normalMapMixCount, supported ? 2 : 0);
        // The state keeps the address of a texture entry's ids, so pointers are compared. Each
        // comparison must hold with support and fail without it: the extra mixes take slots 15 and
        // 16, the mask slot 11.
        EXPECT_EQ(state.getTexture(15) == &getTextureEntry("nm_mix1.png")->glIds, supported != 0);
        EXPECT_EQ(state.getTexture(16) == &getTextureEntry("nm_mix2.png")->glIds, supported != 0);
        EXPECT_EQ(state.getTexture(11) == &getTextureEntry("nm_mask.png")->glIds, supported != 0);
    }
    graphics->supportsNormalMapMixes = 0;
}

}  // namespace
