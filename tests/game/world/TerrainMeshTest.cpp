// Face quads in the chunk meshes, the meshes' own state, and the per-frame
// culling of a terrain's meshes, all without GL.
#include <algorithm>
#include <array>
#include <vector>

#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/world/TerrainShape.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/io/images/TextureCache.h"

namespace {

using namespace handbuilt;

// Each atlas cell is pulled in by this much on every side before its edges become texture
// coordinates, so column 1 of 8 runs from 0.12575 to 0.24925 instead of 0.125 to 0.25. A tile
// spread over several cells is inset once, at its outer edge, and then divided.
constexpr float kInset = 0.00075f;

// Blocks are registered with their mesh by place(), and the two readers below find a face's data
// again through its geometryIndex. That index is a position in the mesh's arrays and changes when
// quads in front of it go, so the tests look it up afresh after every removal.
class TerrainMeshTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Known to the cache, the meshes' textures are taken by name even
        // where no file can be loaded, so the names can be checked.
        for (const char* name : {"block_textures.pvr", "block_plant_textures.pvr"})
            getTextureEntry(name);
        // The bound is inclusive, so a name is registered for kWaterFrames itself as well as for
        // frame 0.
        for (int frame = 0; frame <= TerrainShape::kWaterFrames; ++frame)
            getTextureEntry(waterFrameTextureName(frame));
    }

    // A block of the type in its cell and in the chunk the terrain gives its mesh kind.
    Block* place(Terrain& terrain, int typeId, int x, int y, int z)
    {
        Block* block = put(terrain, typeId, x, y, z);
        TerrainShape* chunk = terrain.getChunkForBlock(block->meshKind, x, y, z);
        // The mesh's block list is filled by hand here. Removing a quad uses this list to renumber
        // the faces behind it, so a block left out would keep stale quad numbers.
        chunk->meshBlocks.push_back(block);
        block->setChunk(chunk);
        return block;
    }

    // Reads the face's four (u, v) pairs in vertex order. A quad owns eight floats, so quad 2
    // starts at 16. The face must have a quad, because an index of -1 would read in front of the
    // array.
    static std::array<float, 8> uvs(const BlockFace& face)
    {
        std::array<float, 8> out{};
        const auto& mesh = *face.block->chunk;
        for (int i = 0; i < 8; ++i)
            out[i] = mesh.texCoords[face.geometryIndex * 8 + i];
        return out;
    }

    // A quad owns twelve floats, three per corner: corner 2 of quad 1 starts at 12 + 6 = 18. As
    // with uvs(), the face must have a quad.
    static Vec3 vertex(const BlockFace& face, int i)
    {
        const float* p = face.block->chunk->positions.data() + face.geometryIndex * 12 + 3 * i;
        return {p[0], p[1], p[2]};
    }
};

void expectVec(const Vec3& actual, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.z, z);
}

// Material 9 of an 8 x 8 atlas is column 1, row 1.
TEST_F(TerrainMeshTest, TextureCornersFollowTheVertexTableForEveryDirection)
{
    Terrain terrain(8, 8, 8);
    Block* block = place(terrain, kBuilding, 3, 4, 5);
    // The material has to be set before the build, which writes the texture corners into the mesh.
    for (BlockFace* face : block->faces)
        face->material = 9;
    block->buildGeometry();
    // Column 1 covers u from 0.125 to 0.25. Rows count from the top while v grows upwards, so row
    // 1 has its upper edge at 0.875 and its lower edge at 0.75.
    const float uL = 0.125f + kInset, uR = 0.25f - kInset, vT = 0.875f - kInset, vB = 0.75f + kInset;
    EXPECT_NEAR(uL, 0.12575f, 1e-6f);
    EXPECT_NEAR(uR, 0.24925f, 1e-6f);
    EXPECT_NEAR(vT, 0.87425f, 1e-6f);
    EXPECT_NEAR(vB, 0.75075f, 1e-6f);
    // One row per direction in the order of block->faces, each with the (u, v) pairs of vertices 0
    // to 3. Every direction uses the same four edges; what differs is the corner at which vertex 0
    // starts, which decides how the picture is turned on that side.
    const std::array<std::array<float, 8>, 6> expected = {{
        {uL, vT, uR, vT, uR, vB, uL, vB}, // top
        {uL, vT, uR, vT, uR, vB, uL, vB}, // bottom
        {uR, vB, uL, vB, uL, vT, uR, vT}, // -x
        {uR, vB, uL, vB, uL, vT, uR, vT}, // +x
        {uL, vB, uL, vT, uR, vT, uR, vB}, // -z
        {uL, vB, uR, vB, uR, vT, uL, vT}, // +z
    }};
    for (int d = 0; d < 6; ++d) {
        // This has to stop the test on failure, since uvs() would index with -1 for a face without
        // a quad.
        ASSERT_TRUE(block->faces[d]->hasGeometry()) << d;
        const auto got = uvs(*block->faces[d]);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(got[i], expected[d][i], 1e-6f) << "direction " << d << " value " << i;
    }
    // Corners of the top and the -z face in the terrain's frame.
    const BlockFace& top = *block->faces[FaceTop];
    // With cells of 50 units, cell (3, 4, 5) spans x 150 to 200, y 200 to 250 and z 250 to 300.
    // The top lies at y = 250, and vertices 0 and 2 are opposite corners of it.
    expectVec(vertex(top, 0), 150, 250, 250);
    expectVec(vertex(top, 2), 200, 250, 300);
    const BlockFace& minusZ = *block->faces[FaceMinusZ];
    // The -z face lies in the plane z = 250 and starts at the bottom corner on the +x side, so
    // vertex 2 is the upper corner on the -x side.
    expectVec(vertex(minusZ, 0), 200, 200, 250);
    expectVec(vertex(minusZ, 2), 150, 250, 250);
}

TEST_F(TerrainMeshTest, TheWaterSpanGivesEachFaceOneCellOfTheTile)
{
    Terrain terrain(20, 6, 20);
    Block* water = place(terrain, kWater, 12, 3, 7);
    ASSERT_EQ(water->chunk, terrain.waterMesh);
    // A span of 5 stretches one picture over 5 x 5 cells. Each face shows the fifth that its cell
    // coordinates select, and the picture repeats every five cells.
    ASSERT_EQ(water->faces[FaceTop]->tileSpan, 5);
    water->updateFace(FaceTop, true);
    // 1 x 1 atlas, span 5: i = 12 mod 5 = 2 and j = 7 mod 5 = 2.
    const float s = (1.0f - 2 * kInset) / 5.0f;
    // The inset tile is 0.9985 wide, so s is 0.1997, uLeft is 0.40015 and vTop is 0.59985. The row
    // index is taken off from the top because v grows upwards.
    const float uLeft = kInset + 2 * s, vTop = 1.0f - kInset - 2 * s;
    const auto got = uvs(*water->faces[FaceTop]);
    // Values 0 and 1 are vertex 0, the left upper corner. Value 2 is the right edge from vertex 1,
    // and value 5 the lower edge from vertex 2.
    EXPECT_NEAR(got[0], uLeft, 1e-6f);
    EXPECT_NEAR(got[1], vTop, 1e-6f);
    EXPECT_NEAR(got[2], uLeft + s, 1e-6f);
    EXPECT_NEAR(got[5], vTop - s, 1e-6f);

    // Side faces take (z, y) and (x, y): the +x face of (12, 3, 7) uses cell (2, 3).
    const QuadTexCoords side = faceTexCoords(*water->faces[FacePlusX], 1, 1);
    EXPECT_NEAR(side.uLeft, kInset + 2 * s, 1e-6f);
    EXPECT_NEAR(side.vTop, 1.0f - kInset - 3 * s, 1e-6f);
    // A tiling factor multiplies the span: span 10 gives (x mod 10, z mod 10) = (2, 7).
    const QuadTexCoords wide = faceTexCoords(*water->faces[FaceTop], 1, 2);
    // A cell is now 0.09985 wide, which gives uLeft 0.20045 and vTop 0.3003.
    const float s10 = (1.0f - 2 * kInset) / 10.0f;
    EXPECT_NEAR(wide.uLeft, kInset + 2 * s10, 1e-6f);
    EXPECT_NEAR(wide.vTop, 1.0f - kInset - 7 * s10, 1e-6f);
}

TEST_F(TerrainMeshTest, FacesOnTheWorldEdgeAndUnderTheBottomRowAreNeverBuilt)
{
    Terrain terrain(5, 5, 5);
    // A side is left out when nothing could lie beyond it inside the world. In this 5 x 5 x 5
    // terrain the block at (0, 0, 0) loses its bottom, -x and -z faces, and the one at (4, 2, 4)
    // its +x and +z faces.
    struct Case {
        int x, y, z;
        std::array<bool, 6> built; // top, bottom, -x, +x, -z, +z
    } cases[] = {
        {0, 0, 0, {true, false, false, true, false, true}},
        {4, 2, 4, {true, true, true, false, true, false}},
        {2, 4, 2, {true, true, true, true, true, true}}, // the top row has no ceiling
    };
    for (const Case& c : cases) {
        Block* block = place(terrain, kBuilding, c.x, c.y, c.z);
        block->buildGeometry();
        for (int d = 0; d < 6; ++d)
            EXPECT_EQ(block->faces[d]->hasGeometry(), c.built[d]) << c.x << "," << c.y << "," << c.z << " face " << d;
    }
    // Crossed blocks obey the same edges.
    Block* plant = place(terrain, kBuilding, 0, 1, 3);
    // Shape 1 keeps its two diagonals under the -x and -z faces. At x = 0 the -x one is dropped
    // although it crosses the inside of the cell, while z = 3 leaves the -z one alone.
    plant->faceShape = 1;
    plant->buildGeometry();
    EXPECT_FALSE(plant->faces[FaceMinusX]->hasGeometry());
    EXPECT_TRUE(plant->faces[FaceMinusZ]->hasGeometry());
}

TEST_F(TerrainMeshTest, RemovingAQuadRenumbersTheQuadsBehindIt)
{
    Terrain terrain(10, 10, 10);
    // No two of these blocks touch, so each gets all six quads. Built in this order, a owns quads
    // 0 to 5, b 6 to 11 and c 12 to 17.
    Block* a = place(terrain, kBuilding, 2, 2, 2);
    Block* b = place(terrain, kBuilding, 5, 2, 2);
    Block* c = place(terrain, kBuilding, 8, 2, 2);
    for (Block* block : {a, b, c})
        block->buildGeometry();
    TerrainShape& mesh = *a->chunk;
    ASSERT_EQ(mesh.getQuadCount(), 18);
    // Kept for the checks further down: c's quad number changes with each removal in front of it,
    // but the corners found through the number must stay the same.
    const Vec3 cTop = vertex(*c->faces[FaceTop], 0);

    // The bottom of a is quad 1. Quads 2 to 17 each move down by one, so a's -x face goes from 2
    // to 1 and b's top from 6 to 5.
    a->faces[FaceBottom]->removeQuad();
    EXPECT_EQ(a->faces[FaceBottom]->geometryIndex, -1);
    EXPECT_EQ(a->faces[FaceTop]->geometryIndex, 0) << "in front: unchanged";
    EXPECT_EQ(a->faces[FaceMinusX]->geometryIndex, 1) << "its own block's later faces move too";
    EXPECT_EQ(b->faces[FaceTop]->geometryIndex, 5);
    EXPECT_EQ(mesh.getQuadCount(), 17);
    // Moving a quad's vertices down also means renumbering its six indices: quad k has to name
    // vertices 4k to 4k + 3, for example 4 to 7 for quad 1. An index left as it was would draw
    // corners of the next quad.
    for (size_t i = 0; i < mesh.indices.size(); i += 6) {
        const uint16_t n = static_cast<uint16_t>(4 * (i / 6));
        const std::vector<uint16_t> quad(mesh.indices.begin() + i, mesh.indices.begin() + i + 6);
        const auto v = [n](int offset) { return static_cast<uint16_t>(n + offset); };
        // Bottom and +z wind one way, the others the other.
        const std::vector<uint16_t> expected =
            quad[0] == n ? std::vector<uint16_t>{v(0), v(1), v(2), v(0), v(2), v(3)}
                         : std::vector<uint16_t>{v(3), v(2), v(1), v(3), v(1), v(0)};
        EXPECT_EQ(quad, expected)
            << "quad " << i / 6;
    }

    // Everything of a goes; c's top still names its own corners.
    a->removeGeometry();
    // Only five quads of a were left, so 17 - 5 = 12 remain, and c's top is now quad 6.
    EXPECT_EQ(mesh.getQuadCount(), 12);
    expectVec(vertex(*c->faces[FaceTop], 0), cTop.x, cTop.y, cTop.z);
    b->removeFaceGeometry(FaceTop);
    expectVec(vertex(*c->faces[FaceTop], 0), cTop.x, cTop.y, cTop.z);
    // Positions, colours, lights and texture coordinates are parallel arrays with 12, 16, 4 and 8
    // entries per quad. They have to shrink together, or the same quad number would mean different
    // faces in different arrays.
    EXPECT_EQ(mesh.positions.size(), 11u * 12);
    EXPECT_EQ(mesh.colors.size(), 11u * 16);
    EXPECT_EQ(mesh.lightValues.size(), 11u * 4);
    EXPECT_EQ(mesh.texCoords.size(), 11u * 8);

    // Changing the chunk takes the quads out of the old mesh first.
    c->setChunk(nullptr);
    // All six quads of c leave, and the five that b still has remain.
    EXPECT_EQ(mesh.getQuadCount(), 5);
    EXPECT_FALSE(c->faces[FaceTop]->hasGeometry());
}

TEST_F(TerrainMeshTest, PastTheSixteenBitLimitIndicesCountWithinTheirRun)
{
    TerrainShape mesh(TerrainShape::kSolidKind, 200, 1, 200);
    // A run is 16384 quads, as many as sixteen-bit indices can address with four vertices each.
    // Three more put quads 16384 to 16386 into a second run.
    const int quads = TerrainShape::kQuadsPerDraw + 3;
    // This winding names vertex 0 last, which is why the checks below look at entry 5 of a quad's
    // six indices.
    for (int k = 0; k < quads; ++k)
        for (int corner : {3, 2, 1, 3, 1, 0})
            mesh.indices.push_back(TerrainShape::quadVertex(k, corner));
    // The contents do not matter here, but the sizes must match the quad count, because a removal
    // takes one quad's share out of each array.
    mesh.positions.resize(quads * 12);
    mesh.texCoords.resize(quads * 8);
    mesh.colors.resize(quads * 16);
    mesh.lightValues.resize(quads * 4);
    // Quad 16384 starts the second run at vertex 0 of that run, not at 65536 wrapped by chance.
    EXPECT_EQ(mesh.indices[6 * TerrainShape::kQuadsPerDraw + 5], 0);
    // The last vertex of a run is 16383 * 4 + 3 = 65535, the largest sixteen-bit value.
    EXPECT_EQ(TerrainShape::quadVertex(TerrainShape::kQuadsPerDraw - 1, 3), 65535);

    // A face at quad 0 goes: the first quad of the second run becomes the
    // last of the first, with vertex numbers 65532..65535.
    Block* block = createBlock(nullptr, kBuilding, 0, 255);
    // The pointer and the quad number are set directly, so the block stands for the first of the
    // hand-made quads without building any of its own.
    block->chunk = &mesh;
    block->faces[FaceTop]->geometryIndex = 0;
    block->faces[FaceTop]->removeQuad();
    const size_t moved = 6 * (TerrainShape::kQuadsPerDraw - 1);
    // The moved quad held 3, 2, 1, 3, 1, 0 in the second run. In its new place, 16383, its first
    // vertex is 65532, so 3 turns into 65535 and 0 into 65532.
    EXPECT_EQ(std::vector<uint16_t>(mesh.indices.begin() + moved, mesh.indices.begin() + moved + 6),
              (std::vector<uint16_t>{65535, 65534, 65533, 65535, 65533, 65532}));
    for (int k = 0; k < mesh.getQuadCount(); ++k)
        ASSERT_EQ(mesh.indices[6 * k + 5], TerrainShape::quadVertex(k, 0)) << k;
    // The mesh is a local object while the block is only queued for deletion. The pointer is
    // cleared first so that the block does not keep hold of a mesh that has ceased to exist.
    block->chunk = nullptr;
    block->markForDeletion(false);
}

TEST_F(TerrainMeshTest, BrightnessTakesTheDirectionShadeOffTheLightOrTheShadeFloor)
{
    Block* block = createBlock(nullptr, kBuilding, 0, 255);
    // The rows follow one rule: take the larger of the light and a floor, subtract the direction's
    // shade, and cap the result at 1. The floor is 1.0 for an unshaded face and 0.8 for a shaded
    // one; the shades are 0 for the top, 0.1 for +z, 0.2 for -x and 0.25 for the bottom. A shaded
    // bottom at light 0.1 gives 0.8 - 0.25 = 0.55, and a shaded +z at 0.9 gives 0.9 - 0.1 = 0.8.
    struct Case {
        int direction;
        float light;
        bool shaded;
        float brightness;
    } cases[] = {
        {FaceTop, 0.0f, false, 1.0f},   {FaceTop, 0.0f, true, 0.8f},     {FaceMinusX, 0.0f, false, 0.8f},
        {FaceMinusX, 0.0f, true, 0.6f}, {FaceTop, 1.2f, false, 1.0f},    {FaceTop, 1.2f, true, 1.0f},
        {FaceMinusX, 1.2f, true, 1.0f}, {FaceMinusX, 1.2f, false, 1.0f}, {FaceBottom, 0.0f, false, 0.75f},
        {FacePlusZ, 0.9f, true, 0.8f},  {FaceBottom, 0.1f, true, 0.55f},
    };
    for (const Case& c : cases) {
        BlockFace& face = *block->faces[c.direction];
        face.light = c.light;
        face.shaded = c.shaded;
        EXPECT_NEAR(faceBrightness(face), c.brightness, 1e-6f)
            << "direction " << c.direction << " light " << c.light << " shaded " << c.shaded;
    }
    block->markForDeletion(false);
}

TEST_F(TerrainMeshTest, VertexColoursTakePaintBrightnessCornerShadeAndTheBlockAlpha)
{
    Terrain terrain(6, 6, 6);
    Block* block = place(terrain, kBuilding, 2, 2, 2);
    // This value goes into the fourth byte of every vertex colour unchanged. Neither brightness
    // nor corner shade scales it, and the paint's own alpha of 255 does not replace it.
    block->faceAlpha = 200;
    BlockFace& side = *block->faces[FaceMinusX];
    side.cornerShade[1] = 128;
    block->setPaintColor(200, 100, 50, 255);
    block->buildGeometry();
    const TerrainShape& mesh = *block->chunk;
    // The pointer can be kept through the calls below because they rewrite existing bytes and add
    // no quads. A call that resized the colour array could leave it dangling.
    const uint8_t* c = mesh.colors.data() + side.geometryIndex * 16;
    // Brightness 0.8 on -x: (160, 80, 40); corner 1 scaled by 128 / 255.
    EXPECT_EQ(std::vector<uint8_t>(c, c + 8), (std::vector<uint8_t>{160, 80, 40, 200, 80, 40, 20, 200}));

    // Repainting and shading rewrite the bytes in place.
    block->setFacePaintColor(&side, 100, 100, 100, 255);
    // Shading lowers the floor to 0.8, and the -x shade of 0.2 leaves 0.6. Taking the shade away
    // brings back 0.8, hence 80.
    side.setShade(1.0f);
    EXPECT_TRUE(side.shaded);
    EXPECT_EQ(c[0], 60) << "0.6 x 100";
    side.setShade(0.0f);
    EXPECT_EQ(c[0], 80);
}

TEST_F(TerrainMeshTest, CrossedBlocksDrawTwoDiagonalsAndFlatBlocksOnlyTheirTop)
{
    Terrain terrain(6, 6, 6);
    Block* plant = place(terrain, kBuilding, 2, 1, 2);
    plant->faceShape = 1;
    BlockFace& diagonal = *plant->faces[FaceMinusZ];
    // Four different shades, 255, 205, 155 and 105, so that a wrong corner order shows in the
    // colours.
    for (int i = 0; i < 4; ++i)
        diagonal.cornerShade[i] = static_cast<uint8_t>(255 - 50 * i);
    plant->buildGeometry();
    for (int d = 0; d < 6; ++d)
        EXPECT_EQ(plant->faces[d]->hasGeometry(), d == FaceMinusX || d == FaceMinusZ) << d;
    // Cell (2, 1, 2) spans x and z from 100 to 150 and y from 50 to 100. This quad joins the
    // corners (100, 150) and (150, 100) in x and z; the other one joins (100, 100) and (150, 150).
    expectVec(vertex(*plant->faces[FaceMinusX], 0), 100, 50, 150);
    expectVec(vertex(*plant->faces[FaceMinusX], 1), 150, 50, 100);
    expectVec(vertex(diagonal, 0), 100, 50, 100);
    expectVec(vertex(diagonal, 2), 150, 100, 150);
    // The -z diagonal takes its shades in the order 3, 0, 1, 2.
    const uint8_t* c = plant->chunk->colors.data() + diagonal.geometryIndex * 16;
    const int expectedShade[4] = {3, 0, 1, 2};
    // The -z direction takes 0.1 off full brightness. The product is cut to a whole number here
    // and once more after the corner shade; cutting only once could change a byte by one.
    const int red = static_cast<int>(0.9f * plant->paintColor[0]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c[4 * i], static_cast<uint8_t>(red * (diagonal.cornerShade[expectedShade[i]] / 255.0f))) << i;

    Block* slab = place(terrain, kBuilding, 4, 1, 2);
    slab->faceShape = 2;
    slab->buildGeometry();
    for (int d = 0; d < 6; ++d)
        EXPECT_EQ(slab->faces[d]->hasGeometry(), d == FaceTop) << d;

    // Invisible blocks and placeholders build nothing.
    Block* hidden = place(terrain, kBuilding, 3, 3, 3);
    // Both ways of getting a quad are tried, the full build and the update of a single face, and
    // each has to respect the flag.
    hidden->visible = false;
    hidden->buildGeometry();
    hidden->updateFace(FaceTop, true);
    EXPECT_FALSE(hidden->faces[FaceTop]->hasGeometry());
}

TEST_F(TerrainMeshTest, LightValuesComeFromTheCellInFrontSmoothOrFlat)
{
    Terrain terrain(6, 6, 6);
    Block* block = place(terrain, kBuilding, 2, 2, 2);
    // The quads must exist before any light is read or written, since a face's four light values
    // live in the mesh.
    block->buildGeometry();
    TerrainCell& above = *terrain.getCellData(2, 3, 2);
    above.lightLevel = 8; // 0.5 -> 0.4 + 0.4
    // In a corner's index, 1 stands for +x, 2 for +z and 4 for the bottom. The first four values
    // are therefore top corners, which must not show up in the result. Of the others, 0 stays 0
    // without the 0.4 base, 4 gives 0.6, and 32 is held to the same 1.2 as 16.
    const uint8_t corners[8] = {1, 2, 3, 4, 0, 4, 16, 32};
    std::copy(std::begin(corners), std::end(corners), above.cornerLight);
    BlockFace& top = *block->faces[FaceTop];
    const float* lights = block->chunk->lightValues.data() + top.geometryIndex * 4;
    EXPECT_EQ(std::vector<float>(lights, lights + 4), std::vector<float>(4, 0.0f)) << "0 until updated";

    top.updateLight();
    EXPECT_NEAR(top.light, 0.8f, 1e-6f);
    // The top takes the bottom corners of the cell above: B(-x,-z), B(+x,-z), B(+x,+z), B(-x,+z).
    const float expected[4] = {0.0f, 0.4f + 0.25f * 0.8f, 1.2f, 1.2f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(lights[i], expected[i], 1e-6f) << i;

    // Without smoothing the corner values are ignored, and all four vertices take the light of the
    // whole cell.
    terrain.smoothLighting = false;
    top.updateLight();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(lights[i], 0.8f, 1e-6f) << i;

    // A -x face reads the cell at x - 1, its +x corners.
    terrain.smoothLighting = true;
    TerrainCell& west = *terrain.getCellData(1, 2, 2);
    west.lightLevel = 16;
    // Each corner gets its own value, so a mix-up of corners cannot pass. Corner 7 holds 14, which
    // gives 0.4 + 0.875 * 0.8 = 1.1.
    for (int i = 0; i < 8; ++i)
        west.cornerLight[i] = static_cast<uint8_t>(2 * i);
    BlockFace& side = *block->faces[FaceMinusX];
    side.updateLight();
    EXPECT_NEAR(side.light, 1.2f, 1e-6f);
    const float* sideLights = block->chunk->lightValues.data() + side.geometryIndex * 4;
    const int sideCorners[4] = {7, 5, 1, 3}; // B(+x,+z), B(+x,-z), T(+x,-z), T(+x,+z)
    for (int i = 0; i < 4; ++i) {
        const float l = 2 * sideCorners[i] / 16.0f;
        EXPECT_NEAR(sideLights[i], l > 0 ? 0.4f + l * 0.8f : 0.0f, 1e-6f) << i;
    }
    // The colours wait for the next recolouring.
    EXPECT_EQ(block->chunk->colors[side.geometryIndex * 16], static_cast<uint8_t>(0.8f * block->paintColor[0]));
    // The colour bytes were written at light 0, with brightness 0.8. Recolouring picks up the new
    // light: 1.2 - 0.2 = 1.0, so the paint appears at full strength.
    side.setColor(block->paintColor[0], block->paintColor[1], block->paintColor[2]);
    EXPECT_EQ(block->chunk->colors[side.geometryIndex * 16], block->paintColor[0]);
}

TEST_F(TerrainMeshTest, MovingABlockMovesItsQuads)
{
    Terrain terrain(10, 10, 10);
    Block* block = place(terrain, kBuilding, 2, 2, 2);
    block->buildGeometry();
    const Vec3 before = vertex(*block->faces[FacePlusZ], 2);
    // The move is one cell in x and two in z. The existing vertices are shifted by 50 and 100
    // units, without another build.
    block->moveToCell(3, 2, 4);
    expectVec(vertex(*block->faces[FacePlusZ], 2), before.x + 50, before.y, before.z + 100);
    EXPECT_TRUE(block->chunk->geometryDirty);
}

TEST_F(TerrainMeshTest, ResizingTakesTheQuadsOutAndRemovedBlocksLeaveTheirMesh)
{
    Terrain terrain(10, 10, 10);
    Block* block = place(terrain, kBuilding, 2, 2, 2);
    block->buildGeometry();
    TerrainShape& mesh = *block->chunk;
    block->setHeight(25);
    EXPECT_EQ(block->height, 25);
    EXPECT_EQ(mesh.getQuadCount(), 0) << "rebuilt by the face pass at the new size";
    block->updateFace(FaceTop, true);
    // The cell's floor is at 2 * 50 = 100, and the new height of 25 puts the top at 125.
    EXPECT_FLOAT_EQ(vertex(*block->faces[FaceTop], 0).y, 125.0f);
    Block* loose = createBlock(nullptr, kBuilding, 0, 255);
    loose->setWidth(10);
    EXPECT_EQ(loose->width, 50) << "only with a terrain";
    loose->markForDeletion(false);

    // A block that left its cell and is then removed leaves the mesh's block
    // list too: a later quad removal there never reaches the deleted block.
    Block* other = place(terrain, kBuilding, 4, 2, 2);
    other->buildGeometry();
    // Emptying the cell first means that the block can no longer be found through its cell when
    // removeBlock runs, so its place in the mesh's list has to be cleared separately.
    terrain.setCellBlock(nullptr, 4, 2, 2);
    terrain.removeBlock(other);
    EXPECT_EQ(std::count(mesh.meshBlocks.begin(), mesh.meshBlocks.end(), other), 0);
    // The block is really freed here. The removal on the next line renumbers through the mesh's
    // list and would touch freed memory if the block were still in it.
    deleteQueuedBlocks();
    block->removeGeometry();
    EXPECT_EQ(mesh.getQuadCount(), 0);
}

TEST_F(TerrainMeshTest, MeshKindsCarryTheirAtlasAndTheWaterHasItsFramesAttached)
{
    Terrain terrain(10, 10, 10);
    TerrainShape* solid = terrain.getSolidChunk(0, 0, 0);
    TerrainShape* plants = terrain.getPlantChunk(0, 0, 0);
    EXPECT_EQ(solid->getTextureName(), "block_textures.pvr");
    EXPECT_EQ(solid->atlasColumns, 8);
    EXPECT_EQ(plants->getTextureName(), "block_plant_textures.pvr");
    EXPECT_EQ(plants->atlasColumns, 4);
    EXPECT_FLOAT_EQ(plants->textureDistance, 1000.0f);
    TerrainShape& water = *terrain.waterMesh;
    EXPECT_TRUE(water.hasTextures()) << "attached at once";
    EXPECT_EQ(water.getTextureName(), "block_water1.pvr");
    EXPECT_EQ(water.atlasColumns, 1);
    EXPECT_FLOAT_EQ(water.alpha, 0.65f);
    EXPECT_FALSE(solid->isAnimated());
    // Released, the water falls back to the block atlas.
    water.releaseTextures();
    EXPECT_EQ(water.getTextureName(), "block_textures.pvr");
    EXPECT_EQ(water.atlasColumns, 8);
    // The node is drawable only while it holds quads.
    EXPECT_EQ(solid->flags & TerrainShape::kDrawable, 0u);
    Block* block = place(terrain, kBuilding, 2, 2, 2);
    // The first quad sets the drawable bit, and removing the last one clears it again.
    block->updateFace(FaceTop, true);
    EXPECT_NE(solid->flags & TerrainShape::kDrawable, 0u);
    block->removeGeometry();
    EXPECT_EQ(solid->flags & TerrainShape::kDrawable, 0u);
}

TEST_F(TerrainMeshTest, WaterStepsEveryFrameAtThirtyAndEverySecondFrameAtSixty)
{
    for (int fps : {30, 60}) {
        setFrameRate(fps);
        Terrain terrain(4, 4, 4);
        TerrainShape& water = *terrain.waterMesh;
        // The water mesh is in the scene from the start, even without quads; it is culling that
        // takes an empty one out.
        ASSERT_TRUE(water.getParent());
        std::vector<int> frames;
        for (int i = 0; i < 4; ++i) {
            water.animateWater(nullptr);
            frames.push_back(water.waterFrame);
        }
        // The water starts at frame 1. At 60 the first call only counts and the second one steps,
        // so the picture changes at half the call rate and runs equally fast at both frame rates.
        EXPECT_EQ(frames, fps == 30 ? (std::vector<int>{2, 3, 4, 5}) : (std::vector<int>{1, 2, 2, 3})) << fps;
        // Long play keeps the rhythm: 2000 more frames at 60 step exactly 1000 times.
        const int start = water.waterFrame;
        const int steps = fps == 30 ? 1000 : 2000;
        for (int i = 0; i < steps; ++i)
            water.animateWater(nullptr);
        // Frames run from 1 to 32, so the sum is done from zero and shifted back. At 30 the start
        // is 5: (4 + 1000) mod 32 = 12, which is frame 13. At 60 the start is 3, and the result is
        // frame 11.
        EXPECT_EQ(water.waterFrame, (start - 1 + 1000) % 32 + 1) << fps;
        EXPECT_EQ(water.getTextureName(), "block_water" + std::to_string(water.waterFrame) + ".pvr");
        // Frame 32 is followed by frame 1; a culled mesh stands still.
        water.waterFrame = 32;
        // An even number of calls has gone before, so at 60 the next call only counts, and one
        // more is needed for the step.
        if (fps == 60)
            water.animateWater(nullptr);
        water.animateWater(nullptr);
        EXPECT_EQ(water.waterFrame, 1);
        water.culled = true;
        // Two calls, because at 60 a single one would leave the frame alone even without the
        // culling.
        water.animateWater(nullptr);
        water.animateWater(nullptr);
        EXPECT_EQ(water.waterFrame, 1);
    }
}

// Puts a layer of its own into the global layer3D for each test, with a camera of known screen
// size, and restores the previous layer before the base fixture is torn down.
class TerrainCullTest : public TerrainMeshTest {
protected:
    void SetUp() override
    {
        TerrainMeshTest::SetUp();
        saved = layer3D;
        layer3D = new Layer3D();
        camera = layer3D->getCamera();
        camera->setScreenSize(200.0f, 200.0f);
        // Far beyond every distance used here, so the far plane never decides a result.
        camera->setFarDistance(100000.0f);
    }

    void TearDown() override
    {
        delete layer3D;
        layer3D = saved;
        TerrainMeshTest::TearDown();
    }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it outlives
    // the layer created and deleted between them.
    FakeGraphics fake;
    Layer3D* saved = nullptr;
    Camera* camera = nullptr;
};

TEST_F(TerrainCullTest, EmptyMeshesLeaveTheSceneAndComeBackWithContent)
{
    Terrain terrain(20, 10, 10);
    // Looking down -z at chunk (0, 0, 0) from in front of it.
    camera->setPosition(250.0f, 250.0f, 1500.0f);
    // Nothing has been placed yet, so this pass finds every mesh empty. It takes them out of the
    // scene and makes the water give up its textures.
    terrain.cullChunks(camera);
    TerrainShape* solid = terrain.getSolidChunk(0, 0, 0);
    EXPECT_TRUE(solid->culled);
    EXPECT_EQ(solid->getParent(), nullptr);
    EXPECT_EQ(terrain.waterMesh->getParent(), nullptr);
    EXPECT_FALSE(terrain.waterMesh->hasTextures());

    Block* block = place(terrain, kBuilding, 2, 2, 2);
    block->buildGeometry();
    terrain.cullChunks(camera);
    EXPECT_FALSE(solid->culled);
    EXPECT_EQ(solid->getParent(), &terrain);
    EXPECT_EQ(terrain.getPlantChunk(0, 0, 0)->getParent(), nullptr);

    // With its only block gone the mesh is empty again, and the next pass takes it out although it
    // is still in view.
    terrain.removeBlockAt(2, 2, 2);
    terrain.cullChunks(camera);
    EXPECT_TRUE(solid->culled);
    EXPECT_EQ(solid->getParent(), nullptr);
}

TEST_F(TerrainCullTest, DistanceUpToTheViewDistanceAndTheViewVolumeDecide)
{
    Terrain terrain(30, 10, 10);
    // One block per chunk gives all three meshes content, so that emptiness cannot be the reason
    // for culling them.
    for (int cx : {0, 1, 2}) {
        Block* block = place(terrain, kBuilding, cx * 10 + 5, 5, 5);
        block->buildGeometry();
    }
    TerrainShape* near = terrain.getSolidChunk(0, 0, 0);
    TerrainShape* middle = terrain.getSolidChunk(1, 0, 0);
    TerrainShape* far = terrain.getSolidChunk(2, 0, 0);
    // The camera on the axis of chunk 1, straight in front of it.
    const Vec3 centre = middle->chunkCenter;
    // The limit is inclusive and measured to the chunk's centre. The outer chunks lie another 500
    // units to the side, about 1118 away, and fall outside.
    terrain.viewDistance = 1000.0f;
    camera->setPosition(centre.x, centre.y, centre.z + 1000.0f);
    terrain.cullChunks(camera);
    EXPECT_FALSE(middle->culled) << "d squared equal to the view distance squared";
    EXPECT_TRUE(near->culled) << "farther than the view distance";
    EXPECT_TRUE(far->culled);
    EXPECT_EQ(middle->getParent(), &terrain) << "culled meshes with content stay in the scene";
    EXPECT_EQ(near->getParent(), &terrain);

    terrain.viewDistance = 999.0f;
    terrain.cullChunks(camera);
    EXPECT_TRUE(middle->culled);

    // In reach but behind the camera: outside the view volume.
    terrain.viewDistance = 3600.0f;
    // The camera looks down -z. From here the whole chunk, which reaches 250 units from its
    // centre, lies behind it, although 400 is well within the view distance.
    camera->setPosition(centre.x, centre.y, centre.z - 400.0f);
    terrain.cullChunks(camera);
    EXPECT_TRUE(middle->culled);
    camera->setPosition(centre.x, centre.y, centre.z + 900.0f);
    terrain.cullChunks(camera);
    EXPECT_FALSE(middle->culled);
    EXPECT_FALSE(near->culled);
    // The mesh's own draw distance also limits it.
    middle->drawDistance = 800.0f;
    terrain.cullChunks(camera);
    EXPECT_TRUE(middle->culled);
}

TEST_F(TerrainCullTest, TheBoxHitTestNeedsAVisibleMesh)
{
    Terrain terrain(10, 10, 10);
    TerrainShape* solid = terrain.getSolidChunk(0, 0, 0);
    layer3D->addChild(&terrain);
    camera->setPosition(250.0f, 250.0f, 1500.0f);
    Vec3 hit;
    // The point (100, 100) is the middle of the 200 x 200 screen, so the ray runs straight down
    // the camera's axis. The mesh has no quads at all; what is hit is the chunk's box.
    const float distance = solid->raycast(&hit, false, false, 100.0f, 100.0f);
    EXPECT_NEAR(distance, 1000.0f, 0.5f) << "the box's near side at z = 500";
    EXPECT_NEAR(hit.z, 500.0f, 0.5f);
    EXPECT_TRUE(solid->hitTestPoint(false, 100.0f, 100.0f));
    // With a null hit point and the third argument true, a hit is answered with 1 instead of the
    // distance.
    EXPECT_FLOAT_EQ(solid->raycast(nullptr, false, true, 100.0f, 100.0f), 1.0f);
    solid->alpha = 0.0f;
    EXPECT_FALSE(solid->hitTestPoint(false, 100.0f, 100.0f));
    // The terrain is a local object and ends before the layer does, so it has to leave the layer's
    // child list first.
    layer3D->removeChild(&terrain);
}

} // namespace
