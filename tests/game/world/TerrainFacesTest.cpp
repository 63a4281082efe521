// Face visibility, blocking, surface links and column shading around changed
// cells, on small built worlds where every change goes through the terrain's
// placement operations.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/TerrainPath.h"

namespace {

constexpr int32_t kGround = 9;
constexpr int32_t kBuilding = 24;

// A block that remembers what it was last told about each face's visibility
// (-1 never told), and still does what a block does with it.
class Probe : public Block {
public:
    // The type is the same for every probe; what differs comes from the Shape that probe() copies
    // over it.
    explicit Probe(Terrain* terrain) : Block(terrain, kBuilding) {}

    void updateFace(int32_t index, bool build) override
    {
        // An index out of range is not recorded but still handed on, so the base class sees
        // exactly the calls it would see without the probe.
        if (index >= 0 && index < kFaceCount)
            shown[static_cast<size_t>(index)] = build ? 1 : 0;
        // Being told to show a face does not guarantee a quad: at the world's edge shown is 1
        // while the face has no geometry.
        Block::updateFace(index, build);
    }

    std::array<int, kFaceCount> shown = {-1, -1, -1, -1, -1, -1};
};

// What a probe is made of.
struct Shape {
    uint8_t height = 50;
    uint8_t width = 50;
    uint8_t depth = 50;
    bool passable = false;
    bool liquid = false;
    bool visible = true;
    uint8_t faceShape = 0;
};

// These lists fill Shape by the order of its fields, so a field inserted in the middle would
// silently change what they mean. 50 is the full extent of a cell, 25 half of it.
constexpr Shape kFull{};
constexpr Shape kSlab{25};
constexpr Shape kNarrow{50, 25};
constexpr Shape kShallow{50, 50, 25};
constexpr Shape kWater{50, 50, 50, true, true};
constexpr Shape kModelDrawn{50, 50, 50, false, false, false};
constexpr Shape kCrossedPlant{50, 50, 50, true, false, true, 1};
constexpr Shape kPassableCube{50, 50, 50, true};

class FacesTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        terrain = newWorld(6, 6, 6);
    }

    void TearDown() override
    {
        // The claim grid is kept outside the fixture and was built for this terrain, so it is
        // dropped before the terrain is deleted.
        buildGoalClaimGrid(nullptr);
        for (TerrainCharacter* c : walkers) {
            c->terrain = nullptr; // deleted after the terrain
            c->release(1);
        }
        delete terrain;
        WorldTest::TearDown();
    }

    // With notBuilt at 0 the terrain counts as finished and each placement updates the faces
    // around it at once, which is what the tests observe. The caller owns the world and deletes
    // it.
    static Terrain* newWorld(int32_t sx, int32_t sy, int32_t sz)
    {
        auto* world = new Terrain(sx, sy, sz);
        world->notBuilt = 0;
        world->floatingBlocks = true; // the tests stack blocks freely
        return world;
    }

    // Places a probe of the given shape, or returns null when the terrain refuses the cell;
    // callers therefore assert on the result. The shape is copied before the placement, because
    // placing is what decides the visibility of the faces on both sides.
    static Probe* probe(Terrain* world, const Shape& shape, int32_t x, int32_t y, int32_t z)
    {
        auto* block = new Probe(world);
        block->height = shape.height;
        block->width = shape.width;
        block->depth = shape.depth;
        block->passable = shape.passable;
        block->liquid = shape.liquid;
        block->transparent = shape.liquid;
        block->visible = shape.visible;
        block->faceShape = shape.faceShape;
        if (!world->addBlockAt(block, x, y, z)) {
            // A refused block belongs to no cell, so nobody else would dispose of it.
            block->markForDeletion(true);
            return nullptr;
        }
        return block;
    }

    Probe* probe(const Shape& shape, int32_t x, int32_t y, int32_t z) { return probe(terrain, shape, x, y, z); }

    Block* ground(int32_t x, int32_t y, int32_t z) { return terrain->createBlockAt(kGround, x, y, z, 0, 255); }

    // Looks the block up anew on each call, so it stays right after the cell's block has been
    // moved or replaced. An empty cell gives null, which nameOf() accepts and linksOf() does not.
    BlockFace* face(int32_t x, int32_t y, int32_t z, int32_t direction)
    {
        Block* block = terrain->getBlockAt(x, y, z);
        return block ? block->getFace(direction) : nullptr;
    }

    std::vector<TerrainCharacter*> walkers;
    Terrain* terrain = nullptr;
};

// A face as "x,y,z:direction" of its block's cell, for readable link sets.
std::string nameOf(const BlockFace* face)
{
    if (!face || !face->block)
        return "none";
    // Indexed by direction, so the order must match the face constants: top 0, bottom 1, then -x,
    // +x, -z, +z.
    static const char* names[] = {"top", "bottom", "-x", "+x", "-z", "+z"};
    const Block* b = face->block;
    return std::to_string(b->cellX) + "," + std::to_string(b->cellY) + "," + std::to_string(b->cellZ) + ":" +
           names[face->direction];
}

std::set<std::string> linksOf(const BlockFace* face)
{
    // A set, so tests compare which faces are joined and not which slot holds which link. Two
    // slots leading to the same face would count once.
    std::set<std::string> names;
    for (int32_t slot = 0; slot < BlockFace::kLinkSlots; ++slot)
        if (const BlockFace* other = face->getLink(slot))
            names.insert(nameOf(other));
    return names;
}

TEST_F(FacesTest, FacesBetweenTwoBlocksAreShownOnlyWhereTheOtherDoesNotCoverThem)
{
    struct Case {
        const char* name;
        Shape own;
        Shape other;
        int32_t side; // where the other block stands, seen from the own one
        int ownFace;   // the own block's face toward the other: 1 shown, 0 hidden
        int otherFace; // the other block's face toward the own one
    };
    // A face is hidden when the other block both reaches it and covers it. A full block over a
    // slab leaves a gap of 25, so both faces show; a slab standing on a full block leaves none.
    // Beside a slab the full block still shows its upper half, while the slab's side is covered
    // entirely. Width decides on the x sides and depth on the z sides, so the same narrow block
    // opens the faces along x and closes them along z.
    const Case cases[] = {
        {"full on full", kFull, kFull, FaceBottom, 0, 0},
        {"full on a slab", kFull, kSlab, FaceBottom, 1, 1},
        {"slab on a full block", kSlab, kFull, FaceBottom, 0, 0},
        {"full beside full", kFull, kFull, FacePlusX, 0, 0},
        {"full beside a shorter block", kFull, kSlab, FacePlusX, 1, 0},
        {"full beside a narrower block", kFull, kNarrow, FacePlusX, 1, 1},
        {"full beside a narrower block along z", kFull, kNarrow, FaceMinusZ, 0, 0},
        {"full beside a shallower block along z", kFull, kShallow, FaceMinusZ, 1, 1},
        {"water beside water", kWater, kWater, FacePlusX, 0, 0},
        {"water beside a solid block", kWater, kFull, FacePlusZ, 0, 1},
        {"solid under a passable cube", kFull, kPassableCube, FaceTop, 1, 0},
        {"solid beside a block its model draws", kFull, kModelDrawn, FacePlusX, 1, 0},
        {"solid beside a crossed plant", kFull, kCrossedPlant, FaceMinusX, 1, 1},
    };
    // Each pair is built in both orders, because a placement must update the neighbour that is
    // already there as well as the new block.
    for (const Case& c : cases)
        for (bool ownFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (ownFirst ? ", own block placed first" : ", other placed first"));
            // A fresh world for each run keeps earlier blocks out of the result, and cell 2 of 5
            // has room for a neighbour on every side.
            Terrain* world = newWorld(5, 5, 5);
            const FaceOffset o = faceOffset(c.side);
            Probe* own = nullptr;
            Probe* other = nullptr;
            if (ownFirst)
                own = probe(world, c.own, 2, 2, 2);
            other = probe(world, c.other, 2 + o.dx, 2 + o.dy, 2 + o.dz);
            if (!ownFirst)
                own = probe(world, c.own, 2, 2, 2);
            ASSERT_TRUE(own && other);
            EXPECT_EQ(own->shown[static_cast<size_t>(c.side)], c.ownFace);
            // The other block is judged by its face looking back, for example its top when it
            // stands below.
            EXPECT_EQ(other->shown[static_cast<size_t>(oppositeFace(c.side))], c.otherFace);
            // A face that is not next to the other block stays shown.
            EXPECT_EQ(own->shown[static_cast<size_t>(c.side == FaceTop ? FacePlusX : FaceTop)], 1);
            delete world;
        }
}

TEST_F(FacesTest, TheBottomRowHidesItsBottomAndTheWorldEdgeBlocksItsFaces)
{
    Probe* corner = probe(kFull, 0, 0, 0);
    Probe* far = probe(kFull, 5, 3, 5);
    ASSERT_TRUE(corner && far);
    EXPECT_EQ(corner->shown[FaceBottom], 0) << "nothing is ever seen below the bottom row";
    EXPECT_EQ(corner->shown[FaceMinusX], 1) << "shown; the quad itself leaves out the world's edge";
    // Told to show, yet without a quad: visibility and geometry are separate at the edge of the
    // world.
    EXPECT_FALSE(corner->faces[FaceMinusX]->hasGeometry());
    EXPECT_TRUE(corner->faces[FacePlusX]->hasGeometry());

    // In face order: top, bottom, -x, +x, -z, +z. The corner at (0, 0, 0) touches the edge with
    // its bottom, -x and -z. The block at (5, 3, 5) in a world of 6 touches it with +x and +z, and
    // its bottom is open because it hangs at row 3.
    const std::array<bool, 6> cornerBlocked = {false, true, true, false, true, false};
    const std::array<bool, 6> farBlocked = {false, false, false, true, false, true};
    for (int32_t d = 0; d < 6; ++d) {
        EXPECT_EQ(corner->faces[d]->blocked, cornerBlocked[static_cast<size_t>(d)]) << "face " << d;
        EXPECT_EQ(far->faces[d]->blocked, farBlocked[static_cast<size_t>(d)]) << "face " << d;
    }
    // No link crosses into a blocked face: the top meets only the open sides.
    EXPECT_EQ(linksOf(corner->faces[FaceTop]), (std::set<std::string>{"0,0,0:+x", "0,0,0:+z"}));
    EXPECT_TRUE(linksOf(corner->faces[FaceMinusX]).empty());
}

TEST_F(FacesTest, ALoneBlockLinksEachFaceRoundItsFourEdges)
{
    Probe* block = probe(kFull, 2, 2, 2);
    ASSERT_TRUE(block);
    // With nothing around it, each face continues over its edges onto the four faces at right
    // angles to it, so neither the face itself nor the opposite one appears in its set.
    const std::array<std::set<std::string>, 6> expected = {{
        {"2,2,2:-x", "2,2,2:+x", "2,2,2:-z", "2,2,2:+z"},
        {"2,2,2:-x", "2,2,2:+x", "2,2,2:-z", "2,2,2:+z"},
        {"2,2,2:top", "2,2,2:bottom", "2,2,2:-z", "2,2,2:+z"},
        {"2,2,2:top", "2,2,2:bottom", "2,2,2:-z", "2,2,2:+z"},
        {"2,2,2:top", "2,2,2:bottom", "2,2,2:-x", "2,2,2:+x"},
        {"2,2,2:top", "2,2,2:bottom", "2,2,2:-x", "2,2,2:+x"},
    }};
    for (int32_t d = 0; d < 6; ++d)
        EXPECT_EQ(linksOf(block->faces[d]), expected[static_cast<size_t>(d)]) << "face " << d;
}

TEST_F(FacesTest, ABlockInADiagonalsCornerTakesOverItsWrapAroundLinkAndGivesItBack)
{
    // This block and the one placed later touch only along the vertical edge at x = 150, z = 150.
    Probe* diagonal = probe(kFull, 3, 2, 3);
    ASSERT_TRUE(diagonal);
    BlockFace* minusX = diagonal->faces[FaceMinusX];
    BlockFace* minusZ = diagonal->faces[FaceMinusZ];
    ASSERT_TRUE(linksOf(minusX).count("3,2,3:-z"));

    Probe* placed = probe(kFull, 2, 2, 2);
    ASSERT_TRUE(placed);
    // The -x face borders the open cell (2, 2, 3). There the edge no longer leads round to the
    // block's own -z face but to the new block's +z face, which borders the same cell. The -z face
    // changes likewise through cell (3, 2, 2).
    EXPECT_EQ(linksOf(minusX), (std::set<std::string>{"3,2,3:top", "3,2,3:bottom", "2,2,2:+z", "3,2,3:+z"}));
    EXPECT_EQ(linksOf(minusZ), (std::set<std::string>{"3,2,3:top", "3,2,3:bottom", "2,2,2:+x", "3,2,3:+x"}));
    EXPECT_TRUE(linksOf(placed->faces[FacePlusX]).count("3,2,3:-z")) << "links are made both ways";

    terrain->removeBlockAt(2, 2, 2);
    // Removing the block must restore the old links and not merely drop the ones to the vanished
    // faces, or the surface would stay cut at that edge.
    EXPECT_EQ(linksOf(minusX), (std::set<std::string>{"3,2,3:top", "3,2,3:bottom", "3,2,3:-z", "3,2,3:+z"}));
    EXPECT_EQ(linksOf(minusZ), (std::set<std::string>{"3,2,3:top", "3,2,3:bottom", "3,2,3:-x", "3,2,3:+x"}));
}

TEST_F(FacesTest, FlatGroundLinksOverABlockPlacedOnItAndBackWhenItGoes)
{
    for (int32_t x = 0; x < 5; ++x)
        for (int32_t z = 0; z < 5; ++z)
            ASSERT_NE(ground(x, 0, z), nullptr);
    // On level ground a top links straight to the four tops beside it, because the sides between
    // them are blocked.
    const std::set<std::string> flat = {"1,0,2:top", "3,0,2:top", "2,0,1:top", "2,0,3:top"};
    EXPECT_EQ(linksOf(face(2, 0, 2, FaceTop)), flat);
    EXPECT_TRUE(face(2, 0, 2, FacePlusX)->blocked) << "ground beside ground covers the side";

    Probe* placed = probe(kFull, 2, 1, 2);
    ASSERT_TRUE(placed);
    EXPECT_TRUE(face(2, 0, 2, FaceTop)->blocked);
    EXPECT_TRUE(linksOf(face(2, 0, 2, FaceTop)).empty());
    // The way from the neighbouring ground now leads up the side of the new block instead of on to
    // the covered top.
    EXPECT_EQ(linksOf(face(1, 0, 2, FaceTop)), (std::set<std::string>{"0,0,2:top", "1,0,1:top", "1,0,3:top", "2,1,2:-x"}));
    // The lower edge goes to the ground's top, since the block's own bottom is blocked by that
    // ground.
    EXPECT_EQ(linksOf(placed->faces[FaceMinusX]), (std::set<std::string>{"2,1,2:top", "1,0,2:top", "2,1,2:-z", "2,1,2:+z"}));
    EXPECT_TRUE(placed->faces[FaceBottom]->blocked);

    // Moved along, the block uncovers its old cell and covers the next one.
    ASSERT_TRUE(terrain->moveBlock(placed, 3, 1, 2));
    // A move must do the work of a removal at the old cell and of a placement at the new one.
    EXPECT_FALSE(face(2, 0, 2, FaceTop)->blocked);
    EXPECT_EQ(linksOf(face(2, 0, 2, FaceTop)), (std::set<std::string>{"1,0,2:top", "3,1,2:-x", "2,0,1:top", "2,0,3:top"}));
    EXPECT_TRUE(face(3, 0, 2, FaceTop)->blocked);

    terrain->removeBlockAt(3, 1, 2);
    EXPECT_EQ(linksOf(face(2, 0, 2, FaceTop)), flat);
    // The second cell was covered by the move and not by a placement, so its return to flat links
    // is checked as well.
    EXPECT_EQ(linksOf(face(3, 0, 2, FaceTop)), (std::set<std::string>{"2,0,2:top", "4,0,2:top", "3,0,1:top", "3,0,3:top"}));
}

TEST_F(FacesTest, APathCrossesAGapOnlyWhileABlockFillsIt)
{
    // A corridor one cell wide with a gap at x = 4.
    for (int32_t x = 0; x < 6; ++x)
        if (x != 4) {
            ASSERT_NE(ground(x, 0, 2), nullptr);
        }
    buildGoalClaimGrid(terrain);
    // Built without a terrain and attached by hand below; the walkers list is what lets TearDown
    // release it.
    auto* walker = new TerrainCharacter();
    walkers.push_back(walker);
    walker->terrain = terrain;
    // The middle of cell 2 is 125, and 51 is just above the ground's top at 50.
    walker->setPosition(2 * 50.0f + 25.0f, 51.0f, 2 * 50.0f + 25.0f);
    // The occupied cell is that of the ground block stood on, with its top face, and not the empty
    // cell above it.
    walker->occupiedCell = Vec3{2, 0, 2};
    walker->occupiedFace = FaceTop;

    // Counts only a complete path that goes through the gap cell; a partial path that stops at the
    // gap is a failure. Both answers are read before reset() is called on the path.
    auto reaches = [&] {
        TerrainPath path(terrain);
        path.findPath(walker, 5, 0, 2, -1, false);
        const bool whole = !path.failed && !path.partial;
        const bool acrossTheGap = path.passesThroughCell(4, 0, 2);
        path.reset();
        return whole && acrossTheGap;
    };
    // Cells 3 and 5 are both there, but no link spans the empty cell between them.
    EXPECT_FALSE(reaches());
    ASSERT_NE(ground(4, 0, 2), nullptr);
    EXPECT_TRUE(reaches()) << "the new block's top is linked to both sides";
    terrain->removeBlockAt(4, 0, 2);
    EXPECT_FALSE(reaches());
}

TEST_F(FacesTest, ColumnShadeFallsBelowTheFirstBlockThatStopsLight)
{
    Terrain* world = newWorld(5, 8, 5);
    // Rows 0 to 2 of the column at (2, 2), with the leaf above them in row 3.
    Probe* column[3] = {probe(world, kFull, 2, 0, 2), probe(world, kFull, 2, 1, 2), probe(world, kFull, 2, 2, 2)};
    Probe* leaf = probe(world, kFull, 2, 3, 2);
    ASSERT_TRUE(leaf);
    leaf->lightPassesThrough = true;
    // Three neighbours whose faces look into the column: one below its first blocking block, one
    // level with it and one above.
    Probe* lowBeside = probe(world, kFull, 3, 1, 2);
    Probe* level = probe(world, kFull, 1, 2, 2);
    Probe* highBeside = probe(world, kFull, 3, 5, 2);
    // The leaf's flag was set after it had been placed, so the shading made by the placement is
    // out of date and has to be run again by hand.
    world->updateColumnShading(2, 2, nullptr);

    EXPECT_FALSE(leaf->faces[FaceTop]->shaded);
    EXPECT_FALSE(column[2]->faces[FaceTop]->shaded) << "light passes the leaf";
    // The first block to stop light is in row 2, so rows 1 and 0 lie in its shade.
    EXPECT_TRUE(column[1]->faces[FaceTop]->shaded);
    EXPECT_TRUE(column[0]->faces[FaceTop]->shaded);
    EXPECT_TRUE(lowBeside->faces[FaceMinusX]->shaded);
    EXPECT_FALSE(level->faces[FacePlusX]->shaded) << "the row of the first blocking block is still lit";
    EXPECT_FALSE(highBeside->faces[FaceMinusX]->shaded);

    // A block that stops light in the leaf's place shades the ground's top.
    world->removeBlockAt(2, 3, 2);
    // The first blocking row is now 3, which puts row 2 and the neighbour level with it in the
    // shade. There is no explicit call this time: removing and placing must refresh the column
    // themselves.
    Probe* roof = probe(world, kFull, 2, 3, 2);
    ASSERT_TRUE(roof);
    EXPECT_TRUE(column[2]->faces[FaceTop]->shaded);
    EXPECT_TRUE(level->faces[FacePlusX]->shaded);
    EXPECT_FALSE(roof->faces[FaceTop]->shaded);

    // Water stops no light: taking the roof away and flooding the cell lights the ground again.
    world->removeBlockAt(2, 3, 2);
    // The probe's liquid flag is enough here; unlike the leaf it needs no lightPassesThrough.
    ASSERT_TRUE(probe(world, kWater, 2, 3, 2));
    EXPECT_FALSE(column[2]->faces[FaceTop]->shaded);
    EXPECT_FALSE(level->faces[FacePlusX]->shaded);
    delete world;
}

TEST_F(FacesTest, ANewBlockIsShadedOnTheSideOfARoofedColumn)
{
    // The roof comes first and stands in the neighbouring column, so each new block must read the
    // state of that column for its own +x face.
    Probe* roof = probe(kFull, 3, 4, 2);
    ASSERT_TRUE(roof);
    Probe* under = probe(kFull, 2, 1, 2);
    Probe* over = probe(kFull, 2, 5, 2);
    ASSERT_TRUE(under && over);
    EXPECT_TRUE(under->faces[FacePlusX]->shaded) << "column x = 3 has a block above row 1";
    EXPECT_FALSE(under->faces[FaceMinusX]->shaded);
    // Row 5 is above the roof in row 4, so this side still sees the sky.
    EXPECT_FALSE(over->faces[FacePlusX]->shaded);
}

TEST_F(FacesTest, CornersDarkenNextToOccludersInFrontOfTheFace)
{
    struct Case {
        const char* name;
        std::vector<std::array<int32_t, 3>> occluders; // cells in the layer above the block at (2, 1, 2)
        std::array<uint8_t, 4> top;                     // the top face's corners in vertex order
        bool topDrawn;
    };
    // The cases show the vertex order: corner 0 is at -x -z, 1 at +x -z, 2 at +x +z and 3 at -x
    // +z. A neighbour at +x therefore darkens corners 1 and 2, and a diagonal block only the one
    // corner it touches. Corner 0 in the third case touches two occluders and is no darker than
    // with one.
    const Case cases[] = {
        {"open sky", {}, {255, 255, 255, 255}, true},
        {"the cell in front", {{2, 2, 2}}, {190, 190, 190, 190}, false},
        {"two edge neighbours, no diagonal", {{1, 2, 2}, {2, 2, 1}}, {190, 190, 255, 190}, true},
        {"the diagonal alone", {{3, 2, 3}}, {255, 255, 190, 255}, true},
        {"one edge neighbour", {{3, 2, 2}}, {255, 190, 190, 255}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terrain* world = newWorld(5, 5, 5);
        Probe* block = probe(world, kFull, 2, 1, 2);
        ASSERT_TRUE(block);
        for (const auto& [x, y, z] : c.occluders)
            ASSERT_TRUE(probe(world, kFull, x, y, z));
        BlockFace* top = block->faces[FaceTop];
        // The block right above removes the quad, but the shades are still computed, so they are
        // compared in this case too.
        ASSERT_EQ(top->hasGeometry(), c.topDrawn);
        EXPECT_EQ((std::array<uint8_t, 4>{top->cornerShade[0], top->cornerShade[1], top->cornerShade[2],
                                          top->cornerShade[3]}),
                  c.top);
        if (top->hasGeometry()) {
            // The paint is laid again over the corners: 238 darkened to 190 / 255.
            const std::vector<uint8_t>& colors = block->chunk->colors;
            // A quad takes 16 bytes, four for each corner, so corner 2 of quad 1 starts at 16 + 8
            // = 24. The first byte of each corner is compared: 238 x 190 / 255 is 177.3, cut to
            // 177.
            for (size_t corner = 0; corner < 4; ++corner)
                EXPECT_EQ(colors[16 * static_cast<size_t>(top->geometryIndex) + 4 * corner],
                          static_cast<uint8_t>(238 * (c.top[corner] / 255.0f)))
                    << "corner " << corner;
        }
        delete world;
    }
}

TEST_F(FacesTest, ATopFaceBesideATallerOccluderIsDimmedOnlyAtTheCornersThatTouchIt)
{
    // The slab's top is at half height, so the wall in the next cell at +x rises above it without
    // standing in the layer in front of it. That gives the milder 225, at corners 1 and 2.
    Probe* slab = probe(kSlab, 2, 1, 2);
    Probe* wall = probe(kFull, 3, 1, 2);
    ASSERT_TRUE(slab && wall);
    const BlockFace* top = slab->faces[FaceTop];
    EXPECT_EQ((std::array<uint8_t, 4>{top->cornerShade[0], top->cornerShade[1], top->cornerShade[2], top->cornerShade[3]}),
              (std::array<uint8_t, 4>{255, 225, 225, 255}));
    // The wall's own top has a neighbour of its height or less: no dimming.
    const BlockFace* wallTop = wall->faces[FaceTop];
    EXPECT_EQ(wallTop->cornerShade[0], 255);
    EXPECT_EQ(wallTop->cornerShade[1], 255);

    // An occluder in front of the corner wins over the taller neighbour.
    ASSERT_TRUE(probe(kFull, 3, 2, 1));
    // The new block is diagonally above, at +x -z, so only corner 1 goes down to 190 while corner
    // 2 keeps the wall's 225.
    EXPECT_EQ((std::array<uint8_t, 4>{top->cornerShade[0], top->cornerShade[1], top->cornerShade[2], top->cornerShade[3]}),
              (std::array<uint8_t, 4>{255, 190, 225, 255}));

    // Water and blocks marked to cast no corner shade are no occluders.
    Probe* lamp = probe(kFull, 1, 2, 2);
    ASSERT_TRUE(lamp);
    // An ordinary block in this place does darken the corner, which proves that the flag makes the
    // difference below.
    EXPECT_EQ(top->cornerShade[0], 190);
    terrain->removeBlockAt(1, 2, 2);
    // Built without probe(), because the flag has to be set before the placement computes the
    // shades.
    lamp = new Probe(terrain);
    lamp->noCornerShade = true;
    ASSERT_TRUE(terrain->addBlockAt(lamp, 1, 2, 2));
    ASSERT_TRUE(probe(kWater, 1, 2, 3));
    // Corner 0 touches the lamp, and corner 3 touches both the lamp and the water.
    EXPECT_EQ(top->cornerShade[0], 255);
    EXPECT_EQ(top->cornerShade[3], 255);
}

// Every array of every mesh, to tell which meshes a change rewrote.
struct MeshSnapshot {
    std::vector<uint16_t> indices;
    std::vector<float> positions;
    std::vector<float> texCoords;
    std::vector<uint8_t> colors;
    std::vector<float> lightValues;
    // Compares all arrays element by element, with floats exactly equal. A new array is included
    // by itself, but snapshot() must fill it in the same order.
    bool operator==(const MeshSnapshot&) const = default;
};

std::vector<MeshSnapshot> snapshot(const Terrain& world)
{
    // Copies the arrays, so later changes to the meshes do not reach the snapshot.
    std::vector<MeshSnapshot> all;
    for (const TerrainShape* mesh : world.meshes)
        all.push_back({mesh->indices, mesh->positions, mesh->texCoords, mesh->colors, mesh->lightValues});
    return all;
}

// The solid chunks (cx, cz) whose arrays differ between two snapshots; any
// other mesh that changed is named by its place in the mesh list.
std::set<std::string> changedMeshes(const Terrain& world, const std::vector<MeshSnapshot>& before)
{
    std::set<std::string> changed;
    const std::vector<MeshSnapshot> after = snapshot(world);
    // Meshes are matched to the earlier snapshot by position, so none may be added, removed or
    // reordered between the two.
    size_t i = 0;
    for (const TerrainShape* mesh : world.meshes) {
        if (!(after[i] == before[i]))
            changed.insert(mesh->kind == TerrainShape::kSolidKind
                               ? std::to_string(int(mesh->chunkIndex.x)) + "," + std::to_string(int(mesh->chunkIndex.z))
                               : "mesh " + std::to_string(i));
        ++i;
    }
    return changed;
}

TEST_F(FacesTest, ABlockChangeRewritesOnlyTheChunksAroundIt)
{
    Terrain* world = newWorld(20, 4, 20); // 2 x 1 x 2 chunks of 10
    for (int32_t x = 0; x < 20; ++x)
        for (int32_t z = 0; z < 20; ++z)
            ASSERT_NE(world->createBlockAt(kGround, x, 0, z, 0, 255), nullptr);

    struct Case {
        const char* name;
        int32_t x, z;
        std::set<std::string> chunks;
    };
    // A change affects the faces and corner shades of cells one step away. At x = 9 the neighbour
    // x = 10 is already in the next chunk, and at z = 10 the neighbour z = 9 is in the previous
    // one. At (10, 10) the chunk 0,0 is reached only across the diagonal, through the ground at
    // (9, 9), whose corner the block darkens.
    const Case cases[] = {
        {"inside one chunk", 5, 5, {"0,0"}},
        {"on the border along x", 9, 5, {"0,0", "1,0"}},
        {"on the border along z", 14, 10, {"1,0", "1,1"}},
        {"at the corner of four", 10, 10, {"0,0", "1,0", "0,1", "1,1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MeshSnapshot> before = snapshot(*world);
        Probe* placed = probe(world, kFull, c.x, 1, c.z);
        ASSERT_TRUE(placed);
        EXPECT_EQ(changedMeshes(*world, before), c.chunks) << "placing";
        // Taken again after placing, so that the removal is measured alone. It also leaves the
        // ground flat for the next case.
        before = snapshot(*world);
        world->removeBlockAt(c.x, 1, c.z);
        EXPECT_EQ(changedMeshes(*world, before), c.chunks) << "removing";
    }
    delete world;
}

TEST_F(FacesTest, RefreshingAFacesLightsReadsTheCellInFrontOfEachFace)
{
    Probe* block = probe(kFull, 2, 2, 2);
    ASSERT_TRUE(block);
    const std::array<uint8_t, 6> levels = {16, 0, 8, 4, 12, 2}; // in front of top, bottom, -x, +x, -z, +z
    for (int32_t d = 0; d < 6; ++d) {
        const FaceOffset o = faceOffset(d);
        // The levels are written straight into the cells, which updates no face; the call below
        // has to do that.
        terrain->getCellData(2 + o.dx, 2 + o.dy, 2 + o.dz)->lightLevel = levels[static_cast<size_t>(d)];
    }
    terrain->refreshFaceLights(block);
    // The values follow 0.4 + level / 20, for example 0.4 + 8 / 20 = 0.8, except that level 0
    // gives 0 and not 0.4.
    const std::array<float, 6> expected = {1.2f, 0.0f, 0.8f, 0.6f, 1.0f, 0.5f};
    for (int32_t d = 0; d < 6; ++d)
        EXPECT_FLOAT_EQ(block->faces[d]->light, expected[static_cast<size_t>(d)]) << "face " << d;
}

class PlaceholderFacesTest : public FacesTest {
protected:
    // A 3 x 3 x 3 cube of ground from (x0, 0, z0), laid as generation lays it,
    // its centre the shared placeholder.
    Block* buriedCube(int32_t x0, int32_t z0)
    {
        // While notBuilt is 1 blocks can be laid without the updates of a finished world, which
        // would otherwise replace the placeholder before its surroundings are complete.
        terrain->notBuilt = 1;
        // One block object stands for all buried cells of its type, so it is put into the cell
        // directly instead of being created there.
        Block* shared = terrain->getPlaceholderBlock(kGround);
        for (int32_t x = x0; x < x0 + 3; ++x)
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t z = z0; z < z0 + 3; ++z)
                    if (x == x0 + 1 && y == 1 && z == z0 + 1)
                        terrain->setCellBlock(shared, x, y, z);
                    else
                        terrain->createBlockAt(kGround, x, y, z, 0, 255);
        // The flag is cleared before the single pass over all faces, and only after every cell has
        // been laid.
        terrain->notBuilt = 0;
        terrain->updateWorldFaces();
        return shared;
    }
};

TEST_F(PlaceholderFacesTest, AShownPlaceholderBecomesARealBlockOfItsType)
{
    Block* shared = buriedCube(1, 1);
    ASSERT_EQ(terrain->getBlockAt(2, 1, 2), shared) << "buried, it stays shared";

    // Opens the cell above the centre, which exposes the placeholder's top.
    terrain->removeBlockAt(2, 2, 2);
    // Has to be looked up again: the cell now holds a different object, and shared stays behind as
    // the placeholder for other cells.
    Block* real = terrain->getBlockAt(2, 1, 2);
    ASSERT_NE(real, nullptr);
    EXPECT_FALSE(real->placeholder);
    EXPECT_EQ(real->getTypeId(), kGround);
    EXPECT_TRUE(shared->placeholder);
    EXPECT_EQ(terrain->placeholderBlocks[kGround], shared);
    EXPECT_FALSE(real->faces[FaceTop]->blocked);
    // The centre is now the floor of a pit one cell deep, so each edge of its top leads up the
    // wall beside it and not to another top.
    EXPECT_EQ(linksOf(real->faces[FaceTop]), (std::set<std::string>{"1,2,2:+x", "3,2,2:-x", "2,2,1:+z", "2,2,3:-z"}));
    EXPECT_TRUE(linksOf(shared->faces[FaceTop]).empty()) << "the shared block's faces take no links";
}

TEST_F(PlaceholderFacesTest, AShownPlaceholderKeepsItsCellWithoutSupport)
{
    // Turned off so that a block without support would normally not be allowed to stay. The cell
    // at (2, 3, 2) has no neighbour at all.
    terrain->floatingBlocks = false;
    terrain->notBuilt = 1;
    terrain->setCellBlock(terrain->getPlaceholderBlock(kGround), 2, 3, 2);
    terrain->notBuilt = 0;
    // The pass finds the placeholder exposed on all sides and must put a real block in its place
    // despite the missing support.
    terrain->updateWorldFaces();
    Block* block = terrain->getBlockAt(2, 3, 2);
    ASSERT_NE(block, nullptr) << "a generated block never vanishes for want of a neighbour";
    EXPECT_FALSE(block->placeholder);
    EXPECT_EQ(block->getTypeId(), kGround);
}

TEST_F(PlaceholderFacesTest, APlaceholderSeenOnlyAcrossTheWorldsEdgeStaysShared)
{
    // The other five neighbours are ground, so the -x side towards the outside is the only one
    // that could expose the centre.
    Block* shared = buriedCube(-1, 1); // the centre stands at x = 0
    EXPECT_EQ(terrain->getBlockAt(0, 1, 2), shared);
}

TEST_F(FacesTest, AGeneratedWorldShowsNoPlaceholderAndLinksOnlyOpenFaces)
{
    // The small world of SetUp is replaced; the new one goes into the same member, so TearDown
    // deletes it.
    delete terrain;
    terrain = new Terrain(24, 20, 24);
    terrain->generateWorld(0, 4321, 6);
    ASSERT_TRUE(terrain->isBuilt());
    // These counters prove at the end that each kind of check ran at least once, since a world
    // without such cells would pass every check in the loop.
    int32_t shared = 0;
    int32_t linked = 0;
    int32_t between = 0;
    int32_t open = 0;
    // Limits the quad checks to plain cubes that fill their cell, where the expected result does
    // not depend on shape. Null counts as no cube.
    auto fullSolidCube = [](const Block* b) {
        return b && b->visible && !b->passable && b->faceShape == 0 && b->height == 50 && b->width == 50 &&
               b->depth == 50 && b->meshKind == 0;
    };
    for (int32_t x = 0; x < 24; ++x)
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t z = 0; z < 24; ++z) {
                Block* block = terrain->getBlockAt(x, y, z);
                if (!block)
                    continue;
                if (block->placeholder) {
                    ++shared;
                    for (int32_t d = 0; d < 6; ++d) {
                        const FaceOffset o = faceOffset(d);
                        // A side towards the outside does not expose a placeholder, so it is left
                        // out.
                        if (!terrain->isInside(x + o.dx, y + o.dy, z + o.dz))
                            continue;
                        const Block* n = terrain->getBlockAt(x + o.dx, y + o.dy, z + o.dz);
                        ASSERT_TRUE(n && n->visible && !n->passable && n->faceShape == 0 && n->height == 50)
                            << "placeholder at " << x << "," << y << "," << z << " shows face " << d;
                    }
                    // The faces of the shared block belong to no single cell, so the checks below
                    // would say nothing about this one.
                    continue;
                }
                for (BlockFace* f : block->faces) {
                    const FaceOffset o = faceOffset(f->direction);
                    const Block* front = terrain->getBlockAt(x + o.dx, y + o.dy, z + o.dz);
                    if (fullSolidCube(block) && fullSolidCube(front)) {
                        EXPECT_FALSE(f->hasGeometry()) << "a quad between two solid cubes: " << nameOf(f);
                        ++between;
                    }
                    // The test for being inside matters: a face at the world's edge also has
                    // nothing in front of it, but gets no quad.
                    if (fullSolidCube(block) && !front && terrain->isInside(x + o.dx, y + o.dy, z + o.dz)) {
                        EXPECT_TRUE(f->hasGeometry()) << "an open face without its quad: " << nameOf(f);
                        ++open;
                    }
                    if (front && !front->passable) {
                        EXPECT_TRUE(f->blocked) << nameOf(f);
                    }
                    for (int32_t slot = 0; slot < BlockFace::kLinkSlots; ++slot) {
                        // Each link is seen from both of its ends during the loop. Since the
                        // target must be open and must link back, this also rules out links that
                        // start at a blocked face.
                        const BlockFace* other = f->getLink(slot);
                        if (!other)
                            continue;
                        ++linked;
                        ASSERT_TRUE(other->block && !other->block->placeholder) << nameOf(f);
                        EXPECT_FALSE(other->blocked) << nameOf(f) << " -> " << nameOf(other);
                        EXPECT_TRUE(linksOf(other).count(nameOf(f))) << "one-way link " << nameOf(f);
                    }
                }
            }
    EXPECT_GT(shared, 0) << "the world keeps its buried cells shared";
    // Links are counted once from each end, so the number is twice that of the joined pairs; 576
    // is the number of columns.
    EXPECT_GT(linked, 24 * 24) << "the surface is linked";
    EXPECT_GT(between, 0);
    EXPECT_GT(open, 0) << "most ground is covered by plants, but not all";

    // The build pass shades corners once at its end: a fresh look at every
    // cell of the finished world must find nothing to change.
    const std::vector<MeshSnapshot> built = snapshot(*terrain);
    std::vector<uint8_t> corners;
    // Always walks the cells in the same order, so two results can be compared element by element.
    // Placeholders are skipped because one shared block would be listed for many cells.
    auto collectCorners = [&] {
        std::vector<uint8_t> all;
        for (int32_t x = 0; x < 24; ++x)
            for (int32_t y = 0; y < 20; ++y)
                for (int32_t z = 0; z < 24; ++z)
                    if (const Block* b = terrain->getBlockAt(x, y, z); b && !b->placeholder)
                        for (const BlockFace* f : b->faces)
                            all.insert(all.end(), std::begin(f->cornerShade), std::end(f->cornerShade));
        return all;
    };
    corners = collectCorners();
    // Without a single darkened corner the comparison after the second pass would prove nothing.
    EXPECT_NE(std::count(corners.begin(), corners.end(), uint8_t{190}), 0);
    for (int32_t x = 0; x < 24; ++x)
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t z = 0; z < 24; ++z)
                terrain->updateCornerShading(x, y, z);
    // The shades are compared on the faces and then in the mesh arrays, since either could change
    // without the other.
    EXPECT_EQ(collectCorners(), corners);
    EXPECT_TRUE(changedMeshes(*terrain, built).empty());
}

} // namespace
