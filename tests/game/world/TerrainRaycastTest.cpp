/*
 * Checks how a Terrain finds what lies along a line: raycastBlocks between two world points, and
 * pickBlockAtScreenPoint and pickCharacterAtScreenPoint from a point on the screen. The ray tests
 * lay a few blocks in cells of 50 units and compare the face and hit point with values worked out
 * from the march, which goes by cells or, with one flag, by the blocks' real faces. The picking
 * tests need a Layer3D with a placed camera, which their fixture swaps into the global layer3D and
 * takes out again. Stub meshes and characters say by a flag whether the screen point hits them.
 */
#include <cmath>
#include <limits>

#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/TerrainShape.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

using namespace handbuilt;

class TerrainRaycastTest : public WorldTest {};

// Casts with every option off: built blocks count as well as natural ones, water is passed, and a
// block is hit by its whole cell, not by its real size.
BlockFace* coarse(Terrain& terrain, Vec3& hit, const Vec3& from, const Vec3& to)
{
    return terrain.raycastBlocks(hit, 0, false, false, false, false, from, to);
}

TEST_F(TerrainRaycastTest, AShortSegmentStillSamplesTenUnitsOut)
{
    Terrain terrain(6, 6, 6);
    Block* ground = put(terrain, kGround, 2, 0, 2);
    // From 2 units above the ground's top to 1 unit above it: both ends lie in
    // cell (2, 1, 2); the one sample at 10 units lands in the ground.
    Vec3 hit;
    BlockFace* face = coarse(terrain, hit, Vec3{125, 52, 125}, Vec3{125, 51, 125});
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face, ground->getFace(FaceTop));
    EXPECT_FLOAT_EQ(hit.y, 52.0f) << "a coarse hit sits at the previous sample, here the start";
}

// The cells that hold the two ends are left out, so a ray between two blocks is stopped by neither
// of them.
TEST_F(TerrainRaycastTest, NeitherEndCellIsReported)
{
    Terrain terrain(10, 4, 4);
    Block* first = put(terrain, kGround, 2, 1, 2);
    Block* target = put(terrain, kGround, 6, 1, 2);
    Vec3 hit;
    EXPECT_EQ(coarse(terrain, hit, first->center, target->center), nullptr);
    EXPECT_EQ(coarse(terrain, hit, target->center, first->center), nullptr);

    // The centres are at x 125 and 325 and this block fills 200 to 250. Going up, the samples 195
    // and 205 lie on either side of its near face; going back, 255 and 245 do. The hit is the
    // earlier of each pair.
    Block* between = put(terrain, kGround, 4, 1, 2);
    EXPECT_EQ(coarse(terrain, hit, first->center, target->center), between->getFace(FaceMinusX));
    EXPECT_FLOAT_EQ(hit.x, 195.0f) << "the sample before the one in the block";
    EXPECT_EQ(coarse(terrain, hit, target->center, first->center), between->getFace(FacePlusX));
    EXPECT_FLOAT_EQ(hit.x, 255.0f);
}

TEST_F(TerrainRaycastTest, WaterAndBuiltBlocksByTheFlags)
{
    Terrain terrain(6, 6, 6);
    Block* ground = put(terrain, kGround, 3, 0, 3);
    put(terrain, kWater, 3, 1, 3);
    Block* surface = put(terrain, kWater, 3, 2, 3);
    Block* wall = put(terrain, kBuilding, 3, 4, 3);
    // The cases rest on the water having all three flags: a block that is both transparent and
    // shoot-through is accepted only when both options are on, while liquidStops alone is enough
    // for a liquid.
    ASSERT_TRUE(surface->liquid && surface->transparent && surface->shootThrough);
    // y 240 is in cell 4 (200 to 250), the wall's own, and a ray does not report its start cell.
    // The end lies below the world, so the ground is not the end cell and can be reported.
    const Vec3 from{175, 240, 175};  // cell (3, 4, 3) is the wall: start just below it
    const Vec3 to{175, -100, 175};

    struct Case {
        const char* what;
        int naturalOnly;
        bool shootThrough, transparent, liquidStops;
        Block* expected;
    };
    const Case cases[] = {
        {"water is passed", 0, false, false, false, ground},
        {"only the shoot-through flag is not enough", 0, true, false, false, ground},
        {"liquid stops the ray", 0, false, false, true, surface},
        {"both flags accept water", 0, true, true, false, surface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec3 hit;
        BlockFace* face = terrain.raycastBlocks(hit, c.naturalOnly, c.shootThrough, c.transparent, false,
                                                c.liquidStops, from, to);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->block, c.expected);
        EXPECT_EQ(face->direction, FaceTop);
    }

    // A ray from above passes the built block only when natural blocks alone count.
    Vec3 hit;
    // One cell above the wall, which is therefore no longer the start cell and can stop the ray.
    const Vec3 high{175, 290, 175};
    EXPECT_EQ(terrain.raycastBlocks(hit, 0, false, false, false, false, high, to), wall->getFace(FaceTop));
    EXPECT_EQ(terrain.raycastBlocks(hit, 1, false, false, false, false, high, to), ground->getFace(FaceTop));
}

TEST_F(TerrainRaycastTest, ADiagonalEntryMovesTheHitToTheCellsBoundary)
{
    Terrain terrain(8, 8, 8);
    Block* block = put(terrain, kGround, 3, 3, 3);
    // Along (1, 1, 1): every axis crosses 150 at the same sample, so the
    // sample before lies in (2, 2, 2), diagonal to the block.
    const Vec3 from{101, 101, 101};
    const Vec3 to{301, 301, 301};
    Vec3 hit;
    // A coarse step of 10 moves each axis by 10 / sqrt(3), about 5.77. From 101 the eighth sample
    // is near 147.2, in cell 2, and the ninth near 153.0, in cell 3, so all three coordinates
    // enter the block together.
    BlockFace* face = coarse(terrain, hit, from, to);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face, block->getFace(FaceMinusX)) << "x decides first";
    // The 2 units are measured along the ray, which makes about 1.15 on each axis, so the hit must
    // lie from 150 up to about 151.15.
    const float step = 2.0f / std::sqrt(3.0f);
    for (float v : {hit.x, hit.y, hit.z}) {
        EXPECT_GE(v, 150.0f);
        EXPECT_LT(v, 150.0f + step) << "within one step of 2 of the boundary";
    }
}

TEST_F(TerrainRaycastTest, EntryFacePrefersXThenY)
{
    Terrain terrain(8, 8, 8);
    Block* block = put(terrain, kGround, 3, 1, 1);
    // Down and toward -x at once: the first sample changes x and y together.
    Vec3 hit;
    // The first step of 10 moves x and y by about 7.07 each: (205, 105) in cell (4, 2) becomes
    // about (197.9, 97.9) in cell (3, 1). The +x side and the top would both fit, and x is asked
    // first.
    BlockFace* face = coarse(terrain, hit, Vec3{205, 105, 75}, Vec3{105, 5, 75});
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face, block->getFace(FacePlusX));
    EXPECT_FLOAT_EQ(hit.x, 205.0f) << "only an entry across all three axes moves the hit";

    struct Case {
        Vec3 from, to;
        int face;
    };
    // Along a single axis only the side turned towards the start is possible. Each ray starts and
    // ends outside the block's cell, since an end cell would not be reported.
    const Case cases[] = {
        {Vec3{175, 325, 75}, Vec3{175, -25, 75}, FaceTop},
        {Vec3{175, 5, 75}, Vec3{175, 175, 75}, FaceBottom},
        {Vec3{175, 75, 5}, Vec3{175, 75, 175}, FaceMinusZ},
        {Vec3{175, 75, 195}, Vec3{175, 75, -5}, FacePlusZ},
        {Vec3{25, 75, 75}, Vec3{300, 75, 75}, FaceMinusX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(coarse(terrain, hit, c.from, c.to), block->getFace(c.face));
    }
}

// With the fifth argument set, entering the cell is not enough: the ray must meet a face of the
// block at its real height, and the hit lies on that face instead of at an earlier sample.
TEST_F(TerrainRaycastTest, PreciseTestsUseTheBlocksRealSize)
{
    Terrain terrain(8, 4, 4);
    Block* low = put(terrain, kGround, 3, 1, 1);
    Block* back = put(terrain, kGround, 5, 1, 1);
    for (Block* block : {low, back})
        for (int i = 0; i < 6; ++i)
            block->getFace(i)->geometryIndex = i;
    low->height = 25; // its top is at y 75

    Vec3 hit;
    const Vec3 from{25, 90, 75};
    const Vec3 to{390, 90, 75};
    EXPECT_EQ(terrain.raycastBlocks(hit, 0, false, false, false, false, from, to), low->getFace(FaceMinusX))
        << "the coarse march sees the cell";
    BlockFace* face = terrain.raycastBlocks(hit, 0, false, false, true, false, from, to);
    EXPECT_EQ(face, back->getFace(FaceMinusX)) << "above the low block's top the ray goes on";
    EXPECT_FLOAT_EQ(hit.x, 250.0f);
    EXPECT_FLOAT_EQ(hit.y, 90.0f);

    // Rising from y 60 to 90 over x 25 to 390, the ray is at about y 70.3 when it reaches x 150,
    // still below the low block's top at 75, so it meets the side.
    face = terrain.raycastBlocks(hit, 0, false, false, true, false, Vec3{25, 60, 75}, to);
    EXPECT_EQ(face, low->getFace(FaceMinusX));
    EXPECT_FLOAT_EQ(hit.x, 150.0f);

    // A face without a quad is not hit.
    back->getFace(FaceMinusX)->geometryIndex = -1;
    // The ray also leaves the back block through its far side, which still has an index, but that
    // face is not reported in place of the missing one.
    EXPECT_EQ(terrain.raycastBlocks(hit, 0, false, false, true, false, from, to), nullptr);
}

TEST_F(TerrainRaycastTest, DegenerateAndFarSegmentsFindNothing)
{
    Terrain terrain(8, 8, 8);
    fillGround(terrain, 0, 0, 7, 7, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Vec3 from, to;
    };
    // A zero length gives no direction to step along, NaN makes comparisons such as < false, and
    // an infinite length has no finite number of steps. The last two cases have a direction but do
    // not touch a filled cell: one moves away from the world, the other passes at y 900, over its
    // top at 400.
    const Case cases[] = {
        {"zero length", Vec3{100, 300, 100}, Vec3{100, 300, 100}},
        {"not a number", Vec3{100, 300, 100}, Vec3{nan, 0, 100}},
        {"infinite", Vec3{100, 300, 100}, Vec3{100, -inf, 100}},
        {"far past the world", Vec3{1e6f, 1e6f, 1e6f}, Vec3{2e6f, 1e6f, 1e6f}},
        {"across a huge distance above it", Vec3{-1e30f, 900, 100}, Vec3{1e30f, 900, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec3 hit;
        EXPECT_EQ(coarse(terrain, hit, c.from, c.to), nullptr);
    }
    // Through the ground from one end of the float range to the other: the
    // march ends, on a block of that row or on nothing.
    {
        Vec3 hit;
        // Near 1e30 neighbouring floats are about 7.6e22 apart, so adding a step of 10 changes
        // nothing. The test therefore names no certain block; it asks only that the call returns
        // and that a face it gives belongs to the row at y 2, z 2 (100 / 50).
        BlockFace* face = coarse(terrain, hit, Vec3{-1e30f, 100, 100}, Vec3{1e30f, 100, 100});
        if (face) {
            EXPECT_EQ(face->block, terrain.getBlockAt(face->block->cellX, 2, 2));
        }
    }
    // A segment that starts far outside and ends inside still finds the ground.
    Vec3 hit;
    BlockFace* face = coarse(terrain, hit, Vec3{125, 1e7f, 125}, Vec3{125, 26, 125});
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->direction, FaceTop);
    EXPECT_EQ(face->block, terrain.getBlockAt(2, 3, 2));
}

// A chunk mesh whose own screen test is set by the test.
class PickMesh : public TerrainShape {
public:
    explicit PickMesh(bool hits) : TerrainShape(kSolidKind, 10, 10, 10), hits(hits) {}
    // The pick asks the mesh first and searches its meshBlocks only when this is true.
    bool hitTestPoint(bool, float, float) override { return hits; }
    bool hits;
};

// Gives each test its own layer and camera on a 200 by 200 screen, so that the point (100, 100)
// used by the tests is the centre and stands for a known ray.
class TerrainPickTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        saved = layer3D;
        layer3D = new Layer3D();
        camera = layer3D->getCamera();
        camera->setScreenSize(200.0f, 200.0f);
        // The camera looks down -z: the screen's centre ray runs along x = 125, y = 75.
        camera->setPosition(125.0f, 75.0f, 900.0f);
    }

    void TearDown() override
    {
        delete layer3D;
        layer3D = saved;
        WorldTest::TearDown();
    }

    PickMesh* addMesh(Terrain& terrain, bool hits)
    {
        auto* mesh = new PickMesh(hits);
        terrain.addChild(mesh);
        terrain.meshes.push_back(mesh);
        return mesh;
    }

    FakeGraphics fake; // the layer's shaders need no GL
    Layer3D* saved = nullptr;
    Camera* camera = nullptr;
};

// Along z, far fills 150 to 200, near 400 to 450 and water 600 to 650. offRay is closest to the
// camera, but at x 200 to 250 it lies beside the ray. The mesh lists them out of order, so the
// first match would be a wrong answer.
TEST_F(TerrainPickTest, TheNearestUnblockedFaceOfAnAcceptedBlockWins)
{
    Terrain terrain(6, 4, 20);
    Block* far = put(terrain, kGround, 2, 1, 3);
    Block* near = put(terrain, kGround, 2, 1, 8);
    Block* water = put(terrain, kWater, 2, 1, 12);
    Block* offRay = put(terrain, kGround, 4, 1, 14);
    PickMesh* mesh = addMesh(terrain, true);
    mesh->meshBlocks = {far, offRay, water, near};

    Vec3 hit;
    BlockFace* face = terrain.pickBlockAtScreenPoint(hit, false, false, false, 100, 100, 2000);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face, water->getFace(FacePlusZ));
    EXPECT_FLOAT_EQ(hit.z, 650.0f);

    face = terrain.pickBlockAtScreenPoint(hit, false, false, true, 100, 100, 2000);
    EXPECT_EQ(face, near->getFace(FacePlusZ)) << "passable water is skipped";
    EXPECT_FLOAT_EQ(hit.z, 450.0f);

    face = terrain.pickBlockAtScreenPoint(hit, true, false, true, 100, 100, 2000);
    EXPECT_EQ(face, near->getFace(FacePlusZ)) << "ground is natural";

    // The near block's front face is covered: its back face is still behind it.
    near->getFace(FacePlusZ)->blocked = true;
    face = terrain.pickBlockAtScreenPoint(hit, false, false, true, 100, 100, 2000);
    // The back face at z 400 is still nearer to the camera at 900 than the far block's front at
    // 200, so the pick stays with this block.
    EXPECT_EQ(face, near->getFace(FaceMinusZ));

    // Too far: the far block's corner is 750 away, the near one's 500.
    near->getFace(FacePlusZ)->blocked = false;
    face = terrain.pickBlockAtScreenPoint(hit, false, false, true, 100, 100, 600);
    EXPECT_EQ(face, near->getFace(FacePlusZ));
    // With the near block out of the list the limit alone decides: the far block's 750 is beyond
    // 600 but within 800.
    mesh->meshBlocks = {far};
    EXPECT_EQ(terrain.pickBlockAtScreenPoint(hit, false, false, true, 100, 100, 600), nullptr);
    EXPECT_EQ(terrain.pickBlockAtScreenPoint(hit, false, false, true, 100, 100, 800), far->getFace(FacePlusZ));
}

TEST_F(TerrainPickTest, HiddenTerrainAndSkippedMeshesPickNothing)
{
    Terrain terrain(6, 4, 20);
    Block* block = put(terrain, kGround, 2, 1, 8);
    PickMesh* missed = addMesh(terrain, false);
    missed->meshBlocks = {block};
    Vec3 hit;
    EXPECT_EQ(terrain.pickBlockAtScreenPoint(hit, false, false, false, 100, 100, 2000), nullptr)
        << "a mesh whose own test fails is not searched";

    PickMesh* culled = addMesh(terrain, true);
    culled->meshBlocks = {block};
    culled->culled = true;
    EXPECT_EQ(terrain.pickBlockAtScreenPoint(hit, false, false, false, 100, 100, 2000), nullptr);

    culled->culled = false;
    // The same block can now be picked, which shows that the empty results before came from the
    // meshes and not from the block or the ray.
    EXPECT_EQ(terrain.pickBlockAtScreenPoint(hit, false, false, false, 100, 100, 2000), block->getFace(FacePlusZ));
    terrain.alpha = 0.0f;
    EXPECT_EQ(terrain.pickBlockAtScreenPoint(hit, false, false, false, 100, 100, 2000), nullptr);
}

// A character whose model the screen point hits or misses, as the test says.
class PickCharacter : public TerrainCharacter {
public:
    PickCharacter(Terrain& world, float px, float py, float pz, int8_t side, bool hits) : hits(hits)
    {
        terrain = &world;
        team = side;
        setPosition(px, py, pz);
    }
    bool hitTestPoint(bool, float, float) override { return hits; }
    bool hits;
};

TEST_F(TerrainPickTest, TheNearestHitCharacterThatIsNotTheLocalPlayers)
{
    Terrain terrain(6, 4, 20);
    Vec3 position;
    EXPECT_EQ(terrain.pickCharacterAtScreenPoint(position, -1, 100, 100, 5000), nullptr) << "no characters";

    // The camera stands at z = 900; distances below are from it.
    auto* own = new PickCharacter(terrain, 125, 75, 850, 1, true); // 50
    // The three nearest characters each fail for a different reason: own is local, dead is dead
    // and missed has no model hit. If one of these filters were lost, the first case would return
    // the wrong character.
    own->isLocal = true;
    auto* dead = new PickCharacter(terrain, 125, 75, 800, 2, true); // 100
    dead->dead = 1;
    auto* missed = new PickCharacter(terrain, 125, 75, 750, 2, false); // 150
    auto* enemy = new PickCharacter(terrain, 125, 75, 500, 2, true);   // 400
    auto* friendly = new PickCharacter(terrain, 125, 75, 600, 1, true); // 300
    auto* farther = new PickCharacter(terrain, 125, 75, 200, 2, true);  // 700
    terrain.characters = {own, dead, missed, farther, enemy, friendly};

    struct Case {
        const char* what;
        int team;
        float maxDistance;
        TerrainCharacter* expected;
    };
    // A team of -1 takes any side, another value only that side. The limit is exclusive: the enemy
    // is 900 - 500 = 400 away, so 400 rejects it and 400.5 accepts it.
    const Case cases[] = {
        {"any team", -1, 5000, friendly},
        {"the enemies only", 2, 5000, enemy},
        {"a team nobody is on", 3, 5000, nullptr},
        {"strictly within the distance", 2, 400, nullptr},
        {"just beyond the enemy", 2, 400.5f, enemy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        position = Vec3{-1, -1, -1};
        TerrainCharacter* picked = terrain.pickCharacterAtScreenPoint(position, c.team, 100, 100, c.maxDistance);
        EXPECT_EQ(picked, c.expected);
        if (c.expected) {
            EXPECT_EQ(position.z, c.expected->getPosition().z);
        } else {
            EXPECT_EQ(position.z, -1.0f) << "nothing written without a pick";
        }
    }

    // The local player's character alone is hit: still nothing.
    terrain.characters = {own};
    EXPECT_EQ(terrain.pickCharacterAtScreenPoint(position, -1, 100, 100, 5000), nullptr);
    terrain.characters = {enemy};
    terrain.alpha = 0.0f;
    EXPECT_EQ(terrain.pickCharacterAtScreenPoint(position, -1, 100, 100, 5000), nullptr) << "a hidden terrain";

    // The list is emptied first, so the terrain, destroyed when the test returns, no longer refers
    // to characters that are released here.
    terrain.characters.clear();
    for (TerrainCharacter* c : {static_cast<TerrainCharacter*>(own), static_cast<TerrainCharacter*>(dead),
                                static_cast<TerrainCharacter*>(missed), static_cast<TerrainCharacter*>(enemy),
                                static_cast<TerrainCharacter*>(friendly), static_cast<TerrainCharacter*>(farther)}) {
        c->terrain = nullptr; // deleted after the terrain, when the release queue is flushed
        c->release(1);
    }
}

} // namespace
