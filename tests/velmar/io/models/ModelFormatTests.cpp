/*
 * Pins down the vqb2 file format from both sides: the writer's output is compared byte for byte,
 * and the reader is given older, rearranged, truncated and patched files. Most tests write a model
 * with the tool code, locate chunks through chunkPlaces and chunkNamed, change bytes at computed
 * offsets and load the result. A load that wants materials also needs an xml descriptor beside the
 * model, so bytes written under a new name usually come with one. The expectSame helpers compare
 * two collections in memory, array by array, and serve wherever two routes must lead to the same
 * meshes.
 */
#include "tests/velmar/io/models/ModelTestSupport.h"

#include <cmath>

#include "tools/modeltool/LegacyModelWriter.h"
#include "tools/modeltool/SeedModels.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/io/models/ModelFormat.h"
#include "velmar/io/models/VelmarModelMaterial.h"
#include "velmar/io/models/VelmarModelMaterialMap.h"
#include "velmar/io/models/Vqb2Material.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/models/Vqb2Model.h"

namespace {

// Builds an expected file field by field. Each call returns the object for chaining, so the code
// reads in file order, and integers go out low byte first whatever the host's byte order.
struct Bytes {
    Bytes& raw(const char* text, size_t count)
    {
        out.insert(out.end(), text, text + count);
        return *this;
    }
    Bytes& i32(int32_t v)
    {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
        out.insert(out.end(), b, b + 4);
        return *this;
    }
    Bytes& u16(uint16_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
        return *this;
    }
    // Takes the bit pattern and not a float, so the expected bytes are exact and owe nothing to a
    // conversion or a rounded literal.
    Bytes& f32(uint32_t bits) { return i32(static_cast<int32_t>(bits)); }
    std::vector<uint8_t> out;
};

constexpr uint32_t kOne = 0x3f800000;      // 1.0f
constexpr uint32_t kHalf = 0x3f000000;     // 0.5f
constexpr uint32_t kRootHalf = 0x3f3504f3; // sqrt(2) / 2

// The smallest model that still has a material, an index list and a stream: one triangle with
// float positions, without normals or second texture coordinates. Its sizes can be worked out by
// hand.
ModelSource triangleSource()
{
    ModelSource source;
    ModelSourceMaterial material;
    material.name = "m";
    material.maps.push_back({"Diffuse Color", "golden_t.png", 0});
    source.materials.push_back(material);
    ModelSourceMesh mesh;
    mesh.name = "t";
    mesh.shape = "triangles";
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.indices = {0, 1, 2};
    mesh.positionType = "float";
    mesh.normals = false;
    mesh.uvs2 = false;
    source.meshes.push_back(mesh);
    return source;
}

// The triangle with 16-bit positions stored as offset + v x scale.
ModelSource quantisedTriangleSource(float offset, float scale)
{
    ModelSource source = triangleSource();
    source.quantOffset = offset;
    source.quantScale = scale;
    source.meshes[0].positionType = "short";
    return source;
}

// Compares two meshes slot by slot. The parameter stored is the collection's stored frame count,
// which is also the length of every key map. A fatal check here ends only this helper; the calling
// test goes on.
void expectSameStreams(const VelmarModel& a, const VelmarModel& b, int32_t stored)
{
    for (int slot = 0; slot < ModelStreamSlotCount; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const VertexAttributeArray& x = a.streams[slot];
        const VertexAttributeArray& y = b.streams[slot];
        ASSERT_EQ(x.attributeSlot, y.attributeSlot);
        // 255 marks an unused slot. Both sides agree on it by now, and there are no data to
        // compare.
        if (x.attributeSlot == 255)
            continue;
        EXPECT_EQ(x.glType, y.glType);
        EXPECT_EQ(x.components, y.components);
        EXPECT_EQ(x.normalized, y.normalized);
        // Frame counts and pointers are checked fatally because the memcmp below takes its length
        // from x alone.
        ASSERT_EQ(x.dataFrameCount, y.dataFrameCount);
        ASSERT_TRUE(x.getData() && y.getData());
        EXPECT_EQ(0, std::memcmp(x.getData(), y.getData(), size_t(a.vertexCount) * x.packedSize * x.dataFrameCount));
        EXPECT_EQ(0, std::memcmp(x.getKeyMap(), y.getKeyMap(), 2 * size_t(stored)));
    }
}

// Compares everything a file stores about the meshes, bit for bit. Counts are asserted before the
// arrays they measure, so a mismatch ends the helper before a memcmp could run past the shorter
// array. Dummies are left out, since older layouts store less of them.
void expectSameMeshes(const Vqb2Collection& a, const Vqb2Collection& b)
{
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    ASSERT_EQ(a.storedFrameCount, b.storedFrameCount);
    ASSERT_EQ(a.frameCount, b.frameCount);
    // The frame map has one 16-bit entry per frame, the stored times one per stored frame, hence
    // the two different lengths.
    EXPECT_EQ(0, std::memcmp(a.frameMap, b.frameMap, 2 * size_t(a.frameCount)));
    EXPECT_EQ(0, std::memcmp(a.storedFrameTimes, b.storedFrameTimes, 2 * size_t(a.storedFrameCount)));
    EXPECT_EQ(a.quantOffset, b.quantOffset);
    EXPECT_EQ(a.quantScale, b.quantScale);
    for (size_t m = 0; m < a.meshes.size(); ++m) {
        const VelmarModel& x = *a.meshes[m];
        const VelmarModel& y = *b.meshes[m];
        SCOPED_TRACE(x.name);
        EXPECT_EQ(x.name, y.name);
        ASSERT_EQ(x.vertexCount, y.vertexCount);
        ASSERT_EQ(x.getTriangleCount(), y.getTriangleCount());
        ASSERT_EQ(x.indexBuffer->indexType, y.indexBuffer->indexType);
        EXPECT_EQ(0, std::memcmp(x.indexBuffer->indices, y.indexBuffer->indices,
                                 size_t(x.indexBuffer->indexCount) * x.indexBuffer->bytesPerIndex));
        ASSERT_TRUE(x.material && y.material);
        EXPECT_EQ(x.material->index, y.material->index);
        EXPECT_EQ(x.lightmapChannel, y.lightmapChannel);
        ASSERT_EQ(x.boundsCount, y.boundsCount);
        size_t n = size_t(x.boundsCount);
        // A bounds record is a sphere of four floats and two corners of three, so 16, 12 and 12
        // bytes each. The map after them has one entry per stored frame and may let several share
        // a record.
        EXPECT_EQ(0, std::memcmp(x.spheres, y.spheres, n * 16));
        EXPECT_EQ(0, std::memcmp(x.boxMinima, y.boxMinima, n * 12));
        EXPECT_EQ(0, std::memcmp(x.boxMaxima, y.boxMaxima, n * 12));
        EXPECT_EQ(0, std::memcmp(x.boundsFrameMap, y.boundsFrameMap, 2 * size_t(a.storedFrameCount)));
        expectSameStreams(x, y, a.storedFrameCount);
    }
}

class ModelFormatTest : public ModelFilesTest {
protected:
    // Gives null when the load fails, so tests can state a refusal as EXPECT_FALSE(load(name)).
    // Tests that must set flags before loading build the collection themselves.
    std::unique_ptr<Vqb2Collection> load(const std::string& name)
    {
        auto collection = std::make_unique<Vqb2Collection>();
        if (!collection->load(name))
            return nullptr;
        return collection;
    }
};

// The chunk sizes can be checked by hand. data is 24 bytes of counts, 2 of name, 24 of mesh record
// and 20 of stream record, 70 in all; bnds is 4 + 2 + 40 = 46; chnd is three positions of 12 bytes
// and one 2-byte frame map entry, 38.
TEST_F(ModelFormatTest, OneTriangleModelHasTheLayoutByteForByte)
{
    writeModel(triangleSource(), "t.vqb2");
    Bytes expected;
    // The header is 13 bytes: five for the tag with its zero, four for the version (1.03f as bits)
    // and four for the chunk count. The count is 6 although ten table entries follow.
    expected.raw("vqb2", 5).f32(0x3f83d70a).i32(6);
    expected.raw("data", 4).i32(70).raw("anim", 4).i32(4).raw("bnds", 4).i32(46);
    expected.raw("dums", 4).i32(4).raw("face", 4).i32(6).raw("chnd", 4).i32(38);
    for (int i = 0; i < 4; ++i)
        expected.raw("    ", 4).i32(0);
    // data: quantisation, material count, meshes, stored frames, frames; the mesh record
    expected.f32(0).f32(kOne).i32(1).i32(1).i32(1).i32(1);
    // After the zero-ended name come six integers. The first is the material index, the second the
    // triangle count, the fourth the index type and the last the number of stream records that
    // follow.
    expected.raw("t", 2).i32(0).i32(1).i32(3).i32(3).i32(2).i32(1);
    // Five integers per stream: first the kind (4 is position), then the type, with the component
    // count fourth and the stored frame count last.
    expected.i32(4).i32(6).i32(4).i32(3).i32(1);
    // anim
    expected.u16(0).u16(0);
    // bnds: count, frame map, sphere, minimum, maximum
    expected.i32(1).u16(0).f32(kHalf).f32(kHalf).f32(0).f32(kRootHalf);
    expected.f32(0).f32(0).f32(0).f32(kOne).f32(kOne).f32(0);
    // dums, face, chnd
    expected.i32(0);
    // Three 16-bit indices, the 6 bytes that the table gives for this chunk.
    expected.u16(0).u16(1).u16(2);
    // Each stream's data come first and its frame map after them; the single stored frame maps to
    // data frame 0.
    expected.f32(0).f32(0).f32(0).f32(kOne).f32(0).f32(0).f32(0).f32(kOne).f32(0).u16(0);

    EXPECT_EQ(readBytes("t.vqb2"), expected.out);
    EXPECT_EQ(1.03f * 100.0f, 103.0f);
}

TEST_F(ModelFormatTest, ToolModelReloadsToTheSameContentAndSavesIdentically)
{
    writeModel(seedModelSource(false), "seed.vqb2");
    std::vector<uint8_t> written = readBytes("seed.vqb2");
    ASSERT_GE(written.size(), 13u);
    const uint8_t header[13] = {'v', 'q', 'b', '2', 0, 0x0a, 0xd7, 0x83, 0x3f, 6, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(written.data(), header, 13));

    // Built straight from the source without passing through a file, so it shows what the file
    // should have kept.
    Vqb2Collection built;
    std::string error;
    ASSERT_TRUE(buildModelCollection(seedModelSource(false), built, error)) << error;
    auto loaded = load("seed.vqb2");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->formatVersion, 1.03f);
    expectSameMeshes(built, *loaded);
    ASSERT_EQ(loaded->dummyNames, (std::vector<std::string>{"hand", "head"}));
    for (size_t d = 0; d < 2; ++d)
        EXPECT_EQ(0, std::memcmp(built.dummyRecords[d], loaded->dummyRecords[d], 24 * 3));
    EXPECT_EQ(loaded->textureSetCount, 2u);

    // Loading and saving must be exact inverses: any field lost, reordered or rounded on the way
    // shows up as a different byte.
    ASSERT_TRUE(loaded->save(path("again.vqb2")));
    EXPECT_EQ(readBytes("again.vqb2"), written);
}

TEST_F(ModelFormatTest, BoundsAreStoredQuantisedAndReadInModelUnits)
{
    // The triangle (0,0,0) (1,0,0) (0,1,0): stored c = offset + v x scale.
    struct Case {
        float offset, scale;
        float storedLo[3], storedHi[3], storedSphere[4];
    } cases[] = {
        {8.0f, 100.0f, {8, 8, 8}, {108, 108, 8}, {58, 58, 8, 70.710678f}},
        // A negative scale turns the stored box over.
        {-3.0f, -50.0f, {-53, -53, -3}, {-3, -3, -3}, {-28, -28, -3, 35.355339f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ModelSource source = quantisedTriangleSource(c.offset, c.scale);
        writeModel(source, "q.vqb2");
        std::vector<uint8_t> file = readBytes("q.vqb2");
        // bnds: one count, one frame map entry, then sphere, minimum, maximum.
        const ChunkPlace bounds = chunkNamed(chunkPlaces(file), "bnds");
        ASSERT_EQ(bounds.size, 4 + 2 + 40);
        float records[10];
        // Skips the 4-byte count and the one 2-byte map entry in front of the ten floats.
        std::memcpy(records, file.data() + bounds.body + 6, 40);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(records[i], c.storedSphere[i]) << "sphere " << i;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(records[4 + i], c.storedLo[i]) << "minimum " << i;
            EXPECT_FLOAT_EQ(records[7 + i], c.storedHi[i]) << "maximum " << i;
        }

        Vqb2Collection built;
        std::string error;
        ASSERT_TRUE(buildModelCollection(source, built, error)) << error;
        // The same model in the 1.02 layout must come out in the same model units, so both files
        // go through the same checks.
        writeBytes("old.vqb2", legacyModelBytes(built, 1.02f));
        writeText("old.xml", modelDescriptorXml(source));
        for (const char* name : {"q.vqb2", "old.vqb2"}) {
            SCOPED_TRACE(name);
            auto loaded = load(name);
            ASSERT_TRUE(loaded);
            const VelmarModel& mesh = *loaded->meshes[0];
            Vec3 lo, hi;
            mesh.getFrameBounds(0, 2.0f, lo, hi);
            // Zero is reached by subtracting the offset again and may miss by a rounding step.
            // EXPECT_FLOAT_EQ allows almost nothing around zero, so a fixed tolerance is used
            // here.
            EXPECT_NEAR(lo.x, 0.0f, 1e-6f);
            EXPECT_NEAR(lo.y, 0.0f, 1e-6f);
            EXPECT_NEAR(lo.z, 0.0f, 1e-6f);
            EXPECT_FLOAT_EQ(hi.x, 2.0f);
            EXPECT_FLOAT_EQ(hi.y, 2.0f);
            EXPECT_NEAR(hi.z, 0.0f, 1e-6f);
            const Vec4 sphere = mesh.getSphere(0, 1.0f);
            EXPECT_FLOAT_EQ(sphere.x, 0.5f);
            EXPECT_FLOAT_EQ(sphere.y, 0.5f);
            EXPECT_FLOAT_EQ(sphere.w, 0.70710678f);
            loaded->getBoundsAtTime(0.0f, 1.0f, lo, hi);
            EXPECT_FLOAT_EQ(hi.y, 1.0f);
        }
        auto loaded = load("q.vqb2");
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(loaded->save(path("again.vqb2")));
        EXPECT_EQ(readBytes("again.vqb2"), file) << "saving takes the bounds back to stored units";
        // A scaled collection still saves the file's own bounds.
        loaded->setScale(3.0f);
        // The factor 3 belongs to the loaded collection and not to the file, so saving has to take
        // it off again.
        ASSERT_TRUE(loaded->save(path("scaled.vqb2")));
        std::vector<uint8_t> scaled = readBytes("scaled.vqb2");
        ASSERT_EQ(scaled.size(), file.size());
        for (int i = 0; i < 10; ++i) {
            float got = 0.0f;
            std::memcpy(&got, scaled.data() + bounds.body + 6 + 4 * size_t(i), 4);
            EXPECT_NEAR(got, records[i], 1e-4f) << "record value " << i;
        }
    }
}

TEST_F(ModelFormatTest, BoundsFromAnotherWriterSaveAsTheyWereRead)
{
    // Records that the conversion to model units and back would move by a
    // float step where the quantisation scale is not a power of two.
    const float records[10] = {0.1f, 1.7f, -2.3f, 5.55f, -0.3f, 0.9f, 2.2f, 10.1f, 7.7f, 3.3f};
    struct Case {
        float offset, scale;
    } cases[] = {{0.37f, 3.0f}, {-12.5f, 0.1f}, {4.1f, -7.0f}, {0.0f, 1000.0f / 3.0f}, {1.0f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " scale " << c.scale);
        writeModel(quantisedTriangleSource(c.offset, c.scale), "other.vqb2");
        std::vector<uint8_t> file = readBytes("other.vqb2");
        const ChunkPlace bounds = chunkNamed(chunkPlaces(file), "bnds");
        ASSERT_EQ(bounds.size, 4 + 2 + 40);
        // Puts records in place that the tool itself would not write for this triangle; the rest
        // of the file stays good.
        std::memcpy(file.data() + bounds.body + 6, records, sizeof records);
        writeBytes("other.vqb2", file);

        auto loaded = load("other.vqb2");
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(loaded->save(path("again.vqb2")));
        EXPECT_EQ(readBytes("again.vqb2"), file);
        // setScale is taken off again, and bounds set anew are converted.
        loaded->setScale(2.5f);
        ASSERT_TRUE(loaded->save(path("scaled.vqb2")));
        EXPECT_EQ(readBytes("scaled.vqb2"), file);
        VelmarModel& mesh = *loaded->meshes[0];
        // Replacing the bounds means the records read from the file no longer hold, so this save
        // has to convert. The new maximum 1 is in scaled units: 1 / 2.5 = 0.4 in model units.
        mesh.setBoundsCount(1);
        mesh.allocateBounds();
        mesh.boxMaxima[0] = 1.0f;
        ASSERT_TRUE(loaded->save(path("changed.vqb2")));
        std::vector<uint8_t> changed = readBytes("changed.vqb2");
        ASSERT_EQ(changed.size(), file.size());
        float maximumX = 0.0f;
        std::memcpy(&maximumX, changed.data() + bounds.body + 6 + 7 * 4, 4);
        // For offset 0.37 and scale 3 this is 0.37 + 0.4 x 3 = 1.57. With offset 4.1 and scale -7
        // the converted end is 1.3, so the box turns over and its zero end, stored as 4.1, becomes
        // the maximum.
        EXPECT_FLOAT_EQ(maximumX, std::fmax(c.offset + c.scale / 2.5f, c.offset));
    }
}

TEST_F(ModelFormatTest, MeshesWithoutTheirIndexOrStreamChunkAreRefused)
{
    writeModel(seedModelSource(false), "seed.vqb2");
    const std::vector<uint8_t> file = readBytes("seed.vqb2");
    const std::vector<ChunkPlace> places = chunkPlaces(file);
    writeText("cut.xml", modelDescriptorXml(seedModelSource(false)));
    // A chunk renamed to an unknown tag is skipped, as if it were not there.
    struct Case {
        const char* label;
        std::vector<std::string> gone;
        const char* error;
    } cases[] = {
        {"no index chunk", {"face"}, "declares triangles but the file has no index (face) chunk"},
        {"no stream chunk", {"chnd"}, "declares vertex streams but the file has no stream (chnd) chunk"},
        {"neither", {"face", "chnd"}, "declares triangles but the file has no index (face) chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> cut = file;
        // Only the tag changes. The entry keeps its size, so the chunks behind it are still found
        // at their places.
        for (const std::string& tag : c.gone)
            std::memcpy(cut.data() + chunkNamed(places, tag).entry, "zzzz", 4);
        writeBytes("cut.vqb2", cut);
        // The loader reports its reason on standard output. The capture has to end before the
        // checks, so that their own messages are not swallowed.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(load("cut.vqb2"));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(std::string("cut.vqb2: mesh \"body\" ") + c.error), std::string::npos) << log;
        // Without geometry neither chunk is wanted.
        Vqb2Collection bare;
        bare.loadGeometry = false;
        EXPECT_TRUE(bare.load("cut.vqb2"));
    }

    // A mesh with no triangles and no streams needs neither.
    writeModel(triangleSource(), "t.vqb2");
    std::vector<uint8_t> empty = readBytes("t.vqb2");
    const std::vector<ChunkPlace> own = chunkPlaces(empty);
    // 24 bytes cover the six leading fields of the data chunk: quantisation offset and scale, then
    // the material, mesh, stored frame and frame counts.
    const size_t mesh = chunkNamed(own, "data").body + 24 + 2;  // after the name "t"
    putInt32(empty, mesh + 4, 0);                               // triangles
    // The stream record itself stays in the chunk unread; such leftover bytes at its end do not
    // stop the load.
    putInt32(empty, mesh + 20, 0);                              // streams
    for (const char* tag : {"face", "chnd"})
        std::memcpy(empty.data() + chunkNamed(own, tag).entry, "zzzz", 4);
    writeBytes("t.vqb2", empty);
    auto loaded = load("t.vqb2");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->meshes[0]->getTriangleCount(), 0);
}

TEST_F(ModelFormatTest, OlderLayoutsReadTheSameMeshes)
{
    Vqb2Collection built;
    std::string error;
    ASSERT_TRUE(buildModelCollection(seedModelSource(false), built, error)) << error;
    std::string xml = modelDescriptorXml(seedModelSource(false));
    // Version 1.02 holds dummies with rotations, 1.01 has positions only and reads rotations as 0,
    // and 1.00 has no dummies at all. The meshes must be the same in each.
    struct Case {
        float version;
        size_t dummies;
        bool rotations;
    } cases[] = {{1.02f, 2, true}, {1.01f, 2, false}, {1.00f, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        writeBytes("old.vqb2", legacyModelBytes(built, c.version));
        writeText("old.xml", xml);
        auto loaded = load("old.vqb2");
        ASSERT_TRUE(loaded);
        expectSameMeshes(built, *loaded);
        ASSERT_EQ(loaded->dummyNames.size(), c.dummies);
        for (size_t d = 0; d < c.dummies; ++d) {
            // Three stored frames with six floats each: x, y, z and then three rotation values.
            for (int k = 0; k < 3; ++k) {
                const float* got = loaded->dummyRecords[d] + k * 6;
                const float* want = built.dummyRecords[d] + k * 6;
                EXPECT_EQ(got[0], want[0]);
                EXPECT_EQ(got[1], want[1]);
                EXPECT_EQ(got[2], want[2]);
                for (int r = 3; r < 6; ++r)
                    EXPECT_EQ(got[r], c.rotations ? want[r] : 0.0f);
            }
        }
        // 1.015 lies between 1.01 and 1.02, so the split does not hang on comparing a float
        // version exactly. Of the cases here only 1.01 owns its dummy records separately.
        EXPECT_EQ(loaded->dummiesOwnedSeparately, c.version < 1.015f && c.dummies > 0);
    }
}

TEST_F(ModelFormatTest, ChunkTableUsesOnlyItsCountedEntries)
{
    writeModel(seedModelSource(false), "seed.vqb2");
    std::vector<uint8_t> file = readBytes("seed.vqb2");
    std::vector<ChunkPlace> places = chunkPlaces(file);

    // Three entries: data, anim, bnds; the seven others hold rubbish and are ignored.
    std::vector<uint8_t> three(file.begin(), file.begin() + long(chunkNamed(places, "dums").body));
    // The chunk count stands at byte 9, after the 5-byte tag and the 4-byte version.
    putInt32(three, 9, 3);
    // Entry i starts at 13 + 8 x i with its tag, and its size follows 4 bytes later. The sizes
    // written here exceed the file, so a reader that took any of these entries into account would
    // refuse it.
    for (size_t i = 3; i < 10; ++i) {
        std::memcpy(three.data() + 13 + 8 * i, "zzzz", 4);
        putInt32(three, 13 + 8 * i + 4, 0x7fffffff);
    }
    writeBytes("three.vqb2", three);
    writeText("three.xml", modelDescriptorXml(seedModelSource(false)));
    // Its meshes have triangles and streams but no chunks for them: only a
    // load that leaves the geometry out takes it.
    EXPECT_FALSE(load("three.vqb2"));
    auto short3 = std::make_unique<Vqb2Collection>();
    // The flag must be set before loading, because it decides which chunks the load asks for.
    short3->loadGeometry = false;
    ASSERT_TRUE(short3->load("three.vqb2"));
    EXPECT_TRUE(short3->dummyNames.empty());
    EXPECT_TRUE(short3->meshes[0]->hasBounds());
    EXPECT_FALSE(short3->meshes[0]->hasCpuGeometry());

    // Twelve entries: two more (one unknown, one empty) before the first chunk.
    std::vector<uint8_t> twelve(file.begin(), file.begin() + 93);
    // The table normally ends at 13 + 10 x 8 = 93. Two more entries push every chunk 16 bytes on,
    // so the reader has to derive the first chunk's place from the count.
    putInt32(twelve, 9, 12);
    Bytes extra;
    extra.raw("zzzz", 4).i32(3).raw("    ", 4).i32(0);
    twelve.insert(twelve.end(), extra.out.begin(), extra.out.end());
    twelve.insert(twelve.end(), file.begin() + 93, file.end());
    // Slots 7 to 10 of the fixed table are the writer's blank entries; make
    // entry 7 a real one of size 5 placed after "chnd".
    std::memcpy(twelve.data() + 13 + 8 * 6, "junk", 4);
    putInt32(twelve, 13 + 8 * 6 + 4, 5);
    // Bodies lie in table order: after chnd come the 5 bytes of junk and then the 3 of the added
    // zzzz entry. Entries of size 0 take no room.
    for (int i = 0; i < 5 + 3; ++i)
        twelve.push_back(0xEE);
    writeBytes("twelve.vqb2", twelve);
    writeText("twelve.xml", modelDescriptorXml(seedModelSource(false)));
    auto long12 = load("twelve.vqb2");
    ASSERT_TRUE(long12);
    auto plain = load("seed.vqb2");
    ASSERT_TRUE(plain);
    expectSameMeshes(*plain, *long12);
}

TEST_F(ModelFormatTest, UnknownChunkIsSkippedWhole)
{
    writeModel(seedModelSource(false), "seed.vqb2");
    std::vector<uint8_t> file = readBytes("seed.vqb2");
    // Four spaces with a size, placed first: table entries move down by one.
    std::vector<uint8_t> moved(file.begin(), file.begin() + 13);
    // Six chunks plus the added one, which is counted although its tag is blank.
    putInt32(moved, 9, 7);
    Bytes entry;
    entry.raw("    ", 4).i32(9);
    moved.insert(moved.end(), entry.out.begin(), entry.out.end());
    // Nine old entries, 72 bytes, follow the new one, so the table keeps its ten entries. The old
    // tenth, a blank one, is left off.
    moved.insert(moved.end(), file.begin() + 13, file.begin() + 13 + 72);
    // The skipped body looks like a table entry for a data chunk of size -1. A reader that
    // searched for tags and did not step over the given 9 bytes would be caught by it.
    const uint8_t body[9] = {'d', 'a', 't', 'a', 0xff, 0xff, 0xff, 0xff, 0};
    moved.insert(moved.end(), body, body + 9);
    // The chunks themselves are unchanged and only start later, behind the skipped body.
    moved.insert(moved.end(), file.begin() + 93, file.end());
    writeBytes("moved.vqb2", moved);
    writeText("moved.xml", modelDescriptorXml(seedModelSource(false)));
    auto loaded = load("moved.vqb2");
    ASSERT_TRUE(loaded);
    auto plain = load("seed.vqb2");
    expectSameMeshes(*plain, *loaded);
}

TEST_F(ModelFormatTest, ReducedLightingSkipsTangentsAndReadsTheStreamsAfterThem)
{
    writeModel(seedModelSource(false), "seed.vqb2");
    auto full = load("seed.vqb2");
    ASSERT_TRUE(full);
    Vqb2Collection reduced;
    // Set before the load, so the tangents and binormals are passed over while reading and not
    // freed afterwards.
    reduced.fullLighting = false;
    ASSERT_TRUE(reduced.load("seed.vqb2"));
    const VelmarModel& a = *full->meshes[0];
    const VelmarModel& b = *reduced.meshes[0];
    EXPECT_TRUE(a.streams[StreamTangent].getData() && a.streams[StreamBinormal].getData());
    EXPECT_FALSE(b.streams[StreamTangent].getData() || b.streams[StreamBinormal].getData());
    EXPECT_TRUE(b.hasStream(StreamTangent));
    // These slots must match the full load exactly. If the reader skipped the wrong number of
    // bytes for a tangent stream, those stored after it would be read from the wrong offset.
    for (int slot : {StreamPosition, StreamNormal, StreamColor, StreamDiffuseUV, StreamLightmapUV}) {
        SCOPED_TRACE(slot);
        const VertexAttributeArray& x = a.streams[slot];
        const VertexAttributeArray& y = b.streams[slot];
        ASSERT_TRUE(x.getData() && y.getData());
        EXPECT_EQ(0, std::memcmp(x.getData(), y.getData(), size_t(a.vertexCount) * x.packedSize * x.dataFrameCount));
    }
    // Without the tangents the collection cannot be written whole.
    EXPECT_FALSE(reduced.save(path("reduced.vqb2")));
}

TEST_F(ModelFormatTest, StreamKindsFollowTheMaterialMaps)
{
    Vqb2Collection collection;
    // The raw pointer is handed to collection.materials on the next line and freed with it; the
    // mesh and the maps only borrow it.
    auto* material = new Vqb2Material(&collection, 0);
    collection.materials.emplace_back(material);
    collection.meshes.push_back(std::make_unique<Vqb2Model>(&collection, 0));
    VelmarModel& mesh = *collection.meshes[0];
    mesh.material = material;
    mesh.lightmapChannel = 2;

    // Kinds 0 to 3 stand for channel numbers, so which slot they fill depends on the maps and the
    // lightmap channel. Here 3 leads to slot 5 through the specular map and 2 to slot 6 through
    // lightmapChannel.
    createMaterialMap(material, MapSpecularLevel, true)->setChannel(3);
    VelmarModelMaterialMap* diffuse = createMaterialMap(material, MapDiffuseColor, false);
    diffuse->setChannel(1);
    diffuse->mixMaskChannel = 0;
    struct Case {
        int32_t kind;
        int32_t slot;
    };
    // The diffuse map is not in use: its channel and its (default) mix-mask
    // channel take nothing; the specular map's channel still gives slot 5.
    for (Case c : {Case{4, 0}, Case{5, 1}, Case{6, 2}, Case{7, 3}, Case{8, 4}, Case{3, 5}, Case{1, -1}, Case{0, -1},
                   Case{2, 6}, Case{9, -1}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(streamKindToSlot(c.kind, mesh), c.slot);
    }
    // The only map in use has channel 3, so slot 5 leads back to kind 3.
    EXPECT_EQ(slotToStreamKind(5, mesh), 3);

    // With the diffuse map in use its channel 1 also fills slot 5, and its mix-mask channel 0
    // fills slot 11.
    diffuse->setEnabled(true);
    diffuse->mixMaskChannel = 0;
    for (Case c : {Case{1, 5}, Case{0, 11}, Case{3, 5}, Case{2, 6}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(streamKindToSlot(c.kind, mesh), c.slot);
    }
    // The pairs are read the other way round here: slot first, then the expected kind. Both 1 and
    // 3 lead to slot 5, and on the way back the diffuse map's channel 1 wins.
    for (Case c : {Case{0, 4}, Case{4, 8}, Case{5, 1}, Case{6, 2}, Case{11, 0}, Case{7, -1}, Case{13, -1}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(slotToStreamKind(c.kind, mesh), c.slot);
    }

    // With materials left out, channel kinds have no map to resolve them and give -1, while kinds
    // with a fixed slot, such as 4, still work.
    collection.loadMaterials = false;
    EXPECT_EQ(streamKindToSlot(1, mesh), -1);
    EXPECT_EQ(streamKindToSlot(4, mesh), 0);
}

// The descriptor's name is the model's name with every occurrence of vqb2 turned into xml, not
// only the extension. The refused loads first show that the model alone, or a descriptor under the
// expected-looking name, does not do.
TEST_F(ModelFormatTest, DescriptorNameReplacesEveryExtensionText)
{
    std::vector<uint8_t> model;
    {
        writeModel(triangleSource(), "t.vqb2");
        model = readBytes("t.vqb2");
    }
    std::string xml = modelDescriptorXml(triangleSource());
    writeBytes("a.b.vqb2", model);
    EXPECT_FALSE(load("a.b.vqb2"));
    writeText("a.b.xml", xml);
    EXPECT_TRUE(load("a.b.vqb2"));

    writeBytes("vqb2x.vqb2", model);
    writeText("vqb2x.xml", xml);
    // Looks for xmlx.xml, as the vqb2 at the front of the name is replaced too; vqb2x.xml is not
    // consulted.
    EXPECT_FALSE(load("vqb2x.vqb2"));
    writeText("xmlx.xml", xml);
    EXPECT_TRUE(load("vqb2x.vqb2"));

    // Without materials no descriptor is wanted.
    Vqb2Collection bare;
    bare.loadMaterials = false;
    writeBytes("lonely.vqb2", model);
    EXPECT_TRUE(bare.load("lonely.vqb2"));
}

TEST_F(ModelFormatTest, DummyNamedTwiceKeepsTheRecordsReadLast)
{
    writeModel(seedModelSource(false), "seed.vqb2");
    std::vector<uint8_t> file = readBytes("seed.vqb2");
    const ChunkPlace& dums = chunkNamed(chunkPlaces(file), "dums");
    // Names "hand" then "head": the second becomes "hand" too.
    ASSERT_EQ(0, std::memcmp(file.data() + dums.body + 4 + 5, "head", 4));
    // The offset passes the 4-byte count and then "hand" with its zero, 5 bytes. The new name has
    // the same length, so nothing behind it moves.
    std::memcpy(file.data() + dums.body + 4 + 5, "hand", 4);
    writeBytes("twice.vqb2", file);
    writeText("twice.xml", modelDescriptorXml(seedModelSource(false)));
    auto loaded = load("twice.vqb2");
    ASSERT_TRUE(loaded);
    // The two names fold into one entry, so the list is shorter than the count in the file.
    EXPECT_EQ(loaded->dummyNames, std::vector<std::string>{"hand"});
    Vec3 position = loaded->getDummyPosition("hand", 0.0f);
    EXPECT_EQ(position.y, 2.0f);  // the head's record
}

// Tries each length from 0 to one byte short of the whole, for the current layout and two older
// ones. The descriptor is valid throughout, so a refusal can only come from the model file.
TEST_F(ModelFormatTest, EveryTruncationIsRefused)
{
    std::string xml = modelDescriptorXml(seedModelSource(false));
    writeModel(seedModelSource(false), "seed.vqb2");
    Vqb2Collection built;
    std::string error;
    ASSERT_TRUE(buildModelCollection(seedModelSource(false), built, error)) << error;
    std::vector<std::vector<uint8_t>> files = {readBytes("seed.vqb2"), legacyModelBytes(built, 1.02f),
                                               legacyModelBytes(built, 1.01f)};
    writeText("cut.xml", xml);
    writeBytes("cut.vqb2", {});
    for (const std::vector<uint8_t>& file : files) {
        for (size_t length = 0; length < file.size(); ++length) {
            std::ofstream out(path("cut.vqb2"), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(length));
            // Closed before loading, or the last bytes might still sit in the stream's buffer and
            // the file would be shorter than the length under test.
            out.close();
            Vqb2Collection collection;
            // Fatal on purpose: the first length that loads is named and ends the run through
            // thousands of files.
            ASSERT_FALSE(collection.load("cut.vqb2")) << "length " << length << " of " << file.size();
        }
    }
}

TEST_F(ModelFormatTest, LyingFieldsAreRefused)
{
    writeModel(seedModelSource(false), "seed.vqb2");
    const std::vector<uint8_t> file = readBytes("seed.vqb2");
    const std::vector<ChunkPlace> places = chunkPlaces(file);
    const ChunkPlace& data = chunkNamed(places, "data");
    const ChunkPlace& anim = chunkNamed(places, "anim");
    const ChunkPlace& bnds = chunkNamed(places, "bnds");
    const ChunkPlace& dums = chunkNamed(places, "dums");
    const ChunkPlace& face = chunkNamed(places, "face");
    const ChunkPlace& chnd = chunkNamed(places, "chnd");
    // The 24 bytes are the six fields ahead of the mesh records, the 5 are "body" with its zero.
    // The material index comes first from here.
    const size_t mesh0 = data.body + 24 + 5;  // after the name "body"
    // Six integers of 4 bytes make up the mesh record after the name, and the first stream record
    // follows them.
    const size_t stream0 = mesh0 + 24;

    // Each patch changes one field of an otherwise good file, so the refusal can be traced to that
    // field. Some values are just past a limit: there are 3 stored frames, so 3 is the first index
    // out of range. The offset 24 x 6 x 3 = 432 steps over the first stream's data to its frame
    // map.
    struct Patch {
        const char* what;
        size_t at;
        int32_t value;
        int bytes;  // 4, 2 or 1
    } patches[] = {
        {"data chunk beyond the file", data.entry + 4, 0x7fffffff, 4},
        {"negative chunk count", 9, -1, 4},
        {"chunk count beyond the file", 9, 1000000, 4},
        {"negative chunk size", anim.entry + 4, -4, 4},
        {"mesh count beyond the chunk", data.body + 12, 100000, 4},
        {"no stored frames", data.body + 16, 0, 4},
        {"no frames", data.body + 20, 0, 4},
        {"too many frames", data.body + 20, 70000, 4},
        {"zero quantisation scale", data.body + 4, 0, 4},
        {"material outside the list", mesh0, 5, 4},
        {"negative triangle count", mesh0 + 4, -1, 4},
        {"index type outside the table", mesh0 + 12, 9, 4},
        {"stream of seven components", stream0 + 12, 7, 4},
        {"stream without frames", stream0 + 16, 0, 4},
        {"stream of 32-bit integers", stream0 + 4, 4, 4},
        {"frame map beyond the stored frames", anim.body, 3, 2},
        {"bounds count negative", bnds.body, -1, 4},
        {"bounds map beyond the records", bnds.body + 8, 9, 2},
        {"dummy count beyond the chunk", dums.body, 100000000, 4},
        {"index beyond the vertices", face.body, 200, 1},
        {"stream frame map beyond its frames", chnd.body + 24 * 6 * 3, 3, 2},
        {"second data chunk", anim.entry, 0x61746164, 4},  // "data"
        {"chunk before the data chunk", data.entry, 0x78787878, 4},
    };
    writeText("bad.xml", modelDescriptorXml(seedModelSource(false)));
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.what);
        std::vector<uint8_t> bad = file;
        // Guards the memcpy below against an offset that no longer fits, should the seed model
        // change.
        ASSERT_LE(patch.at + size_t(patch.bytes), bad.size());
        // Copies the low bytes of the value for patches of 1 or 2 bytes, which relies on a
        // little-endian host.
        std::memcpy(bad.data() + patch.at, &patch.value, size_t(patch.bytes));
        writeBytes("bad.vqb2", bad);
        Vqb2Collection collection;
        EXPECT_FALSE(collection.load("bad.vqb2"));
    }

    // A data chunk larger than the scratch area, though inside the file.
    std::vector<uint8_t> large = file;
    putInt32(large, data.entry + 4, 140000);
    // Zeros are added so that the enlarged chunk still ends inside the file, and a check against
    // the file's length alone would let it pass.
    large.resize(large.size() + 140000, 0);
    writeBytes("bad.vqb2", large);
    Vqb2Collection collection;
    EXPECT_FALSE(collection.load("bad.vqb2"));
}

TEST_F(ModelFormatTest, DescriptorAskingForEndlessTextureSetsIsRefused)
{
    writeModel(triangleSource(), "t.vqb2");
    std::string sets = "<textureSets>";
    // Counts up to and including 16384, which makes 16385 sets, each with a texture name of its
    // own.
    for (int i = 0; i <= 16384; ++i)
        sets += "<texture>skin" + std::to_string(i) + ".png</texture>";
    sets += "</textureSets>";
    std::string xml = modelDescriptorXml(triangleSource());
    // Goes in front of the materialSets element that the tool's descriptor holds; were it absent,
    // find would return npos and insert would throw.
    xml.insert(xml.find("<materialSets>"), sets);
    writeText("t.xml", xml);
    EXPECT_FALSE(load("t.vqb2"));
}

TEST_F(ModelFormatTest, FailedSaveReportsFailureAndKeepsTheOldFile)
{
    writeModel(seedModelSource(false), "seed.vqb2");
    const std::vector<uint8_t> before = readBytes("seed.vqb2");
    auto loaded = load("seed.vqb2");
    ASSERT_TRUE(loaded);
    // The folder does not exist, so the file cannot be opened, and save must answer false.
    EXPECT_FALSE(loaded->save(path("missing-folder/seed.vqb2")));

    // The writer needs the CPU copies that an upload drops.
    loaded->meshes[1]->streams[StreamNormal].freeData();
    // The target is the good file itself. Save must notice the absent data before it replaces
    // anything, since the bytes are compared with the copy taken at the start.
    EXPECT_FALSE(loaded->save(path("seed.vqb2")));
    EXPECT_EQ(readBytes("seed.vqb2"), before);
}

}  // namespace
