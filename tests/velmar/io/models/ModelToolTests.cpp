/*
 * Checks the model tool by building models from descriptions or ModelSource values and reading the
 * result back. The fixture tests work through files: write parses a description, writes the model
 * and reindexes, and a Vqb2Collection then loads it by name. The shape tests use no files: they
 * call buildModelCollection and decode the geometry with framePositions and indexOf. The last test
 * runs the tool as a separate process and judges it by its exit status.
 */
#include "tests/velmar/io/models/ModelTestSupport.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/models/VelmarModelMaterial.h"
#include "velmar/io/models/VelmarModelMaterialMap.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/models/Vqb2Model.h"

namespace {

// Motion holds three numbers for each stored frame, so the lid rests at frame 0 and is shifted by
// (0, 0.5, -0.25) at frame 8. The lid's corners are multiples of 0.01, which scale 100 turns into
// whole numbers without rounding.
const char* const crateDescription = R"({
  "quantisation": {"offset": 0, "scale": 100},
  "storedFrames": [0, 8],
  "frameCount": 12,
  "cullBackFaces": 1,
  "materials": [
    {"name": "wood", "glossiness": 0.25, "maps": [
      {"name": "Diffuse Color", "texture": "tool_wood.png", "channel": 0},
      {"name": "Normal", "texture": "tool_wood_n.png", "channel": 0}]}
  ],
  "textureSets": [{"base": "tool_wood.png", "variants": ["tool_wood_dark.png"]}],
  "animations": {"open": {"start": 0, "end": 8}, "shut": {"start": 9, "end": 11}},
  "meshes": [
    {"name": "lid", "shape": "box", "size": [2, 0.5, 1], "centre": [0, 1.25, 0],
     "motion": [0, 0, 0, 0, 0.5, -0.25], "lightmap": {"channel": 1, "texture": "tool_light.png"}},
    {"name": "base", "shape": "triangles", "positions": [0, 0, 0, 1, 0, 0, 0, 1, 0],
     "uvs": [0, 0, 1, 0, 0, 1], "indices": [0, 1, 2], "indexType": "byte", "colors": 1}
  ],
  "dummies": [{"name": "handle", "records": [0, 1.5, 0.5, 0, 90, 0]}]
})";

class ModelToolTest : public ModelFilesTest {
protected:
    // Returns false if either parsing or writing fails, with that stage's reason in error. The
    // refusal cases depend on this, as they do not say which stage should object.
    bool write(const std::string& description, const std::string& name, std::string& error)
    {
        ModelSource source;
        if (!parseModelDescription(description, source, error))
            return false;
        bool ok = writeModelFiles(source, path(name), error);
        reindex();
        return ok;
    }
};

TEST_F(ModelToolTest, DescriptionBecomesALoadableModel)
{
    std::string error;
    ASSERT_TRUE(write(crateDescription, "crate.vqb2", error)) << error;
    Vqb2Collection crate;
    ASSERT_TRUE(crate.load("crate.vqb2"));
    EXPECT_EQ(crate.quantScale, 100.0f);
    EXPECT_EQ(crate.storedFrameCount, 2);
    EXPECT_EQ(crate.frameCount, 12);
    // A time takes the latest stored frame that is not after it, counted among the stored ones: 7
    // gives index 0 (frame 0) and 8 gives index 1 (frame 8).
    EXPECT_EQ(crate.getFrameIndex(7.0f), 0);
    EXPECT_EQ(crate.getFrameIndex(8.0f), 1);
    EXPECT_TRUE(crate.cullBackFaces);
    EXPECT_EQ(crate.textureSetCount, 2u);
    ASSERT_EQ(crate.materials.size(), 1u);
    EXPECT_EQ(crate.materials[0]->glossiness, 0.25f);
    EXPECT_EQ(crate.materials[0]->getMap(MapDiffuseColor)->getTexture(1), getTextureEntry("tool_wood_dark.png"));

    ASSERT_EQ(crate.meshes.size(), 2u);
    const VelmarModel& lid = *crate.meshes[0];
    EXPECT_EQ(lid.name, "lid");
    EXPECT_EQ(lid.vertexCount, 24u);
    EXPECT_EQ(lid.getTriangleCount(), 12);
    EXPECT_EQ(lid.streams[StreamPosition].dataFrameCount, 2);
    EXPECT_EQ(lid.lightmapChannel, 1);
    EXPECT_TRUE(lid.streams[StreamLightmapUV].getData());
    EXPECT_TRUE(lid.streams[StreamDiffuseUV].getData());
    // The lid's box at the second stored frame: 0.5 up and 0.25 back; stored
    // in hundredths, read back in model units.
    Vec3 lo, hi;
    // The box has its centre at y 1.25 and height 0.5, so the shift puts it between 1.5 and 2.0.
    // In z it spans -0.5 to 0.5 before the shift, hence -0.75 to 0.25.
    lid.getFrameBounds(1, 1.0f, lo, hi);
    EXPECT_FLOAT_EQ(lo.x, -1.0f);
    EXPECT_FLOAT_EQ(lo.y, 1.5f);
    EXPECT_FLOAT_EQ(hi.y, 2.0f);
    EXPECT_FLOAT_EQ(lo.z, -0.75f);
    EXPECT_FLOAT_EQ(hi.z, 0.25f);
    const VelmarModel& base = *crate.meshes[1];
    EXPECT_EQ(base.indexBuffer->indexType, 5121u);
    EXPECT_EQ(base.streams[StreamColor].components, 4);
    EXPECT_EQ(static_cast<const float*>(static_cast<const void*>(base.streams[StreamDiffuseUV].getData()))[2], 1.0f);

    Vec3 position, rotation;
    // The dummy has a single record although time 10 falls in the second stored frame, and that
    // record must still serve. It holds the position first, then the rotation.
    crate.getDummyTransform("handle", 10.0f, position, rotation);
    EXPECT_EQ(position.y, 1.5f);
    EXPECT_EQ(rotation.y, 90.0f);
    const Data& animations = crate.descriptor.children.at("animations");
    EXPECT_EQ(animations.children.at("shut").children.at("end").intValue, 11);
}

// Two conversions of one description must match byte for byte, although the files are named
// differently.
TEST_F(ModelToolTest, OutputIsTheSameEveryTime)
{
    std::string error;
    ASSERT_TRUE(write(crateDescription, "one.vqb2", error)) << error;
    ASSERT_TRUE(write(crateDescription, "two.vqb2", error)) << error;
    EXPECT_EQ(readBytes("one.vqb2"), readBytes("two.vqb2"));
    EXPECT_EQ(readBytes("one.xml"), readBytes("two.xml"));
}

TEST_F(ModelToolTest, FaultyDescriptionsAreRefusedWithAReason)
{
    // A fragment without its outer braces, so that a case can add fields after it. Its diffuse map
    // keeps those cases from being refused over texture coordinates without a map.
    const std::string material =
        R"("materials": [{"name": "m", "maps": [{"name": "Diffuse Color", "texture": "t.png"}]}])";
    // The reason is a part of the message that must appear. Some cases sit right on a limit: with
    // one vertex, index 1 is the first out of range, and frames 0, 5, 5 fail by a repeat.
    struct Case {
        const char* what;
        std::string description;
        const char* reason;
    } cases[] = {
        {"unknown map", R"({"materials": [{"name": "m", "maps": [{"name": "Shine"}]}]})", "unknown map"},
        {"unknown shape", "{" + material + R"(, "meshes": [{"name": "a", "shape": "prism"}]})", "unknown shape"},
        {"unknown axis", "{" + material + R"(, "meshes": [{"name": "a", "shape": "cone", "axis": "w"}]})", "axis"},
        {"colour of two numbers", "{" + material + R"(, "meshes": [{"name": "a", "color": [1, 0]}]})", "color"},
        {"turn of the wrong length",
         "{" + material + R"(, "storedFrames": [0, 4], "meshes": [{"name": "a", "turn": [90, 0, 0]}]})", "turn"},
        {"index beyond vertices",
         "{" + material + R"(, "meshes": [{"name": "a", "shape": "triangles", "positions": [0,0,0], "indices": [0,0,1]}]})",
         "beyond"},
        {"motion of the wrong length", "{" + material + R"(, "storedFrames": [0, 4], "meshes": [{"name": "a", "motion": [1, 2]}]})",
         "motion"},
        {"texture coordinates without a map",
         R"({"materials": [{"name": "m"}], "meshes": [{"name": "a"}]})", "texture coordinates"},
        {"no such material", "{" + material + R"(, "meshes": [{"name": "a", "material": 3}]})", "material"},
        {"stored frames out of order", "{" + material + R"(, "storedFrames": [0, 5, 5]})", "ascend"},
        {"markup in a name", R"({"materials": [{"name": "a<b"}]})", "descriptor"},
        {"zero scale", R"({"quantisation": {"scale": 0}})", "quantisation"},
        {"dummy record of five numbers", R"({"dummies": [{"name": "d", "records": [1, 2, 3, 4, 5]}]})", "six numbers"},
        {"broken text", R"({"materials": [)", "description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(write(c.description, "bad.vqb2", error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// Positions of a built mesh's data frame in model units.
std::vector<Vec3> framePositions(const Vqb2Collection& collection, size_t mesh, size_t frame)
{
    // Frames lie one after another, with three 16-bit numbers per vertex. Only the scale is undone
    // and no offset is added, so this suits sources whose offset is zero.
    const VelmarModel& model = *collection.meshes[mesh];
    const VertexAttributeArray& stream = model.streams[StreamPosition];
    std::vector<Vec3> out;
    for (uint32_t v = 0; v < model.vertexCount; ++v) {
        int16_t q[3];
        // With 24 vertices, vertex 2 of frame 1 starts at byte (24 + 2) * 6 = 156.
        std::memcpy(q, stream.getData() + (frame * model.vertexCount + v) * 6, 6);
        out.push_back(Vec3{q[0] * collection.inverseQuantScale, q[1] * collection.inverseQuantScale,
                           q[2] * collection.inverseQuantScale});
    }
    return out;
}

// Reads two bytes per index without consulting indexType, so it must not be given byte or 32-bit
// indices. The caller keeps i below indexCount.
uint32_t indexOf(const IndexBuffer& buffer, size_t i)
{
    uint16_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(buffer.indices) + i * 2, 2);
    return value;
}

TEST(ModelToolShapes, RoundShapesAreClosedFaceOutwardAndKeepTheirLengthOnTheirAxis)
{
    struct Case {
        const char* shape;
        char axis;
    } cases[] = {{"cylinder", 'y'}, {"cylinder", 'z'}, {"cone", 'x'}, {"cone", 'y'}, {"sphere", 'y'}, {"sphere", 'z'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape) + " along " + c.axis);
        ModelSource source;
        source.quantScale = 256.0f;
        source.materials.push_back(ModelSourceMaterial());
        ModelSourceMesh mesh;
        mesh.name = "round";
        mesh.shape = c.shape;
        mesh.axis = c.axis;
        mesh.size[0] = 2.0f;  // width
        mesh.size[1] = 6.0f;  // length along the axis
        mesh.size[2] = 4.0f;  // the other width
        mesh.centre[0] = 10.0f;
        mesh.uvs2 = false;
        source.meshes.push_back(mesh);
        Vqb2Collection collection;
        std::string error;
        ASSERT_TRUE(buildModelCollection(source, collection, error)) << error;
        std::vector<Vec3> p = framePositions(collection, 0, 0);
        const IndexBuffer& indices = *collection.meshes[0]->indexBuffer;
        ASSERT_GT(indices.indexCount, 0u);

        // Extent along the axis is the length; the widths lie across it.
        int a = c.axis == 'x' ? 0 : c.axis == 'z' ? 2 : 1;
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (const Vec3& v : p) {
            const float xyz[3] = {v.x, v.y, v.z};
            for (int i = 0; i < 3; ++i)
                lo[i] = std::min(lo[i], xyz[i]), hi[i] = std::max(hi[i], xyz[i]);
        }
        EXPECT_NEAR(hi[a] - lo[a], 6.0f, 0.01f);
        EXPECT_NEAR((hi[0] + lo[0]) * 0.5f, 10.0f, 0.3f);
        // The two axes across the length, for example z and x when the axis is y. Only the larger
        // width is compared, which leaves open which axis takes it.
        float widths[2] = {hi[(a + 1) % 3] - lo[(a + 1) % 3], hi[(a + 2) % 3] - lo[(a + 2) % 3]};
        EXPECT_NEAR(std::max(widths[0], widths[1]), 4.0f, 0.1f);

        // Every triangle faces away from the shape's middle, and each edge is
        // shared by two triangles (met once each way): the surface is closed.
        std::map<std::pair<int64_t, int64_t>, int> edges;
        // Names a vertex by its position rounded to 1/64, so copies of a corner that differ only
        // in other attributes count as one point. The factor keeps the three coordinates apart
        // while they are small against 1000003; the largest here is 13 * 64 = 832, which also
        // stays far inside 64 bits.
        auto key = [&](uint32_t i) {
            return int64_t(std::lround(p[i].x * 64)) * 1000003 * 1000003 + int64_t(std::lround(p[i].y * 64)) * 1000003 +
                   int64_t(std::lround(p[i].z * 64));
        };
        float mid[3] = {(hi[0] + lo[0]) * 0.5f, (hi[1] + lo[1]) * 0.5f, (hi[2] + lo[2]) * 0.5f};
        for (size_t t = 0; t + 2 < indices.indexCount; t += 3) {
            const Vec3& v0 = p[indexOf(indices, t)];
            const Vec3& v1 = p[indexOf(indices, t + 1)];
            const Vec3& v2 = p[indexOf(indices, t + 2)];
            Vec3 e1{v1.x - v0.x, v1.y - v0.y, v1.z - v0.z}, e2{v2.x - v0.x, v2.y - v0.y, v2.z - v0.z};
            // The cross product points to the side from which the corners run counterclockwise.
            // Its length, kept in area, is twice the triangle's area.
            Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            float area = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // Without area there is no direction to compare, and the outward check would fail.
            // Skipping here also keeps such edges out of the map.
            if (area < 1e-4f)
                continue;  // the sphere's pole rows
            // The triangle's centroid seen from the middle of the bounds. The shapes are convex
            // around that middle, so an outward normal has a positive dot product with this
            // vector.
            Vec3 out{(v0.x + v1.x + v2.x) / 3 - mid[0], (v0.y + v1.y + v2.y) / 3 - mid[1],
                     (v0.z + v1.z + v2.z) / 3 - mid[2]};
            EXPECT_GT(n.x * out.x + n.y * out.y + n.z * out.z, 0.0f) << "triangle " << t / 3;
            for (int k = 0; k < 3; ++k) {
                // The ends are kept in order, because neighbours wound the same way run along
                // their common edge in opposite directions: (A, B) from one meets (B, A) from the
                // other.
                int64_t from = key(indexOf(indices, t + size_t(k))), to = key(indexOf(indices, t + size_t((k + 1) % 3)));
                edges[{from, to}] += 1;
            }
        }
        for (const auto& [edge, count] : edges) {
            // An edge whose ends round to the same point would be its own reverse and prove
            // nothing.
            if (edge.first != edge.second) {
                EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << "an edge with one side only";
            }
        }
    }
}

// The arm spans y -4 to 0. Its turn, in degrees, and its motion each hold three numbers per stored
// frame, all zero at frame 0, so data frame 0 is the rest pose.
TEST(ModelToolShapes, TurnSwingsAMeshAboutItsPivotFrameByFrameAndColourIsWritten)
{
    ModelSource source;
    source.quantScale = 256.0f;
    source.storedFrames = {0, 4};
    source.materials.push_back(ModelSourceMaterial());
    ModelSourceMesh arm;
    arm.name = "arm";
    arm.size[0] = 1.0f;
    arm.size[1] = 4.0f;
    arm.size[2] = 1.0f;
    arm.centre[1] = -2.0f;  // hangs from the pivot at the origin
    arm.turn = {0, 0, 0, 90, 0, 0};
    arm.motion = {0, 0, 0, 0, 1, 0};
    arm.colors = true;
    arm.color[0] = 1.0f;
    arm.color[1] = 0.5f;
    arm.color[2] = 0.0f;
    arm.uvs2 = false;
    source.meshes.push_back(arm);
    Vqb2Collection collection;
    std::string error;
    ASSERT_TRUE(buildModelCollection(source, collection, error)) << error;
    std::vector<Vec3> rest = framePositions(collection, 0, 0), raised = framePositions(collection, 0, 1);
    ASSERT_EQ(rest.size(), raised.size());
    float lowest = 0.0f, forward = 0.0f;
    // Vertices keep their order from frame to frame, so v is the same corner in both. The corner
    // (0.5, -4, 0.5) turns to (0.5, -0.5, -4) and is lifted to (0.5, 0.5, -4).
    for (size_t v = 0; v < rest.size(); ++v) {
        lowest = std::min(lowest, rest[v].y);
        forward = std::min(forward, raised[v].z);
        // Turned +90 degrees about x: (y, z) becomes (-z, y), then lifted by 1.
        EXPECT_NEAR(raised[v].y, -rest[v].z + 1.0f, 0.01f);
        EXPECT_NEAR(raised[v].z, rest[v].y, 0.01f);
        EXPECT_NEAR(raised[v].x, rest[v].x, 0.01f);
    }
    EXPECT_NEAR(lowest, -4.0f, 0.01f);   // hanging down at rest
    EXPECT_NEAR(forward, -4.0f, 0.01f);  // raised to the front (-z)
    const VertexAttributeArray& colors = collection.meshes[0]->streams[StreamColor];
    ASSERT_NE(colors.getData(), nullptr);
    EXPECT_EQ(colors.getData()[0], 255);
    // Half of 255 is 127.5, which is rounded up to 128.
    EXPECT_EQ(colors.getData()[1], 128);
    EXPECT_EQ(colors.getData()[2], 0);
    EXPECT_EQ(colors.getData()[3], 255);
}

TEST_F(ModelToolTest, CommandLineWritesTheModelOrSaysWhy)
{
    writeText("crate.json", crateDescription);
    std::string tool = MODELTOOL_PATH;
    auto run = [&](const std::string& arguments) {
        // std::system returns a wait status, not the exit code, so it has to be unpacked. Anything
        // but a normal exit gives -1, which matches none of the expected codes.
        int status = std::system((tool + " " + arguments + " 2>/dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The tool exits with 0 on success, 1 when the job cannot be done and 2 when it is given no
    // arguments.
    EXPECT_EQ(run(path("crate.json") + " " + path("cli.vqb2")), 0);
    reindex();
    Vqb2Collection loaded;
    EXPECT_TRUE(loaded.load("cli.vqb2"));
    EXPECT_EQ(run(path("missing.json") + " " + path("x.vqb2")), 1);
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("--seeds " + path("seeds")), 1);  // the folder does not exist
}

}  // namespace
