/*
 * Checks what a single block face knows and does: its defaults, its place in the world, its links
 * to other faces, its one add-on, and the sound and colour it gives when hit. Blocks come from the
 * fixture's make(), which keeps them so that TearDown can delete them, and the tests reach the
 * faces through block->faces, indexed by direction 0 to 5. Tests that need cells or world
 * coordinates put a Terrain on the stack; the others use blocks without one.
 */
#include <memory>
#include <regex>
#include <string>

#include "WorldTestSupport.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/blocks/PathSearchNode.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/world/Terrain.h"

namespace {

// Holds the blocks a test makes, so that a failed ASSERT, which returns from the test body at
// once, still leaves them to be deleted in TearDown.
class BlockFaceTest : public WorldTest {
protected:
    void TearDown() override
    {
        // False deletes at once rather than queueing. The blocks go first, while the base
        // fixture's world is still up.
        for (Block* block : made)
            block->markForDeletion(false);
        WorldTest::TearDown();
    }

    Block* make(int32_t typeId, Terrain* terrain = nullptr)
    {
        // Team 1, owner 0.
        Block* block = createBlock(terrain, typeId, 1, 0);
        // The id must be one the factory knows: for an unknown id createBlock returns null, and
        // TearDown calls a method on each entry.
        made.push_back(block);
        return block;
    }

    std::vector<Block*> made;
};

TEST_F(BlockFaceTest, DefaultsPerDirection)
{
    Block* block = make(24);
    // Painting the block must reach its faces; the check of colorG below looks for the 20.
    block->setPaintColor(10, 20, 30, 255);
    for (int32_t i = 0; i < 6; ++i) {
        const BlockFace* face = block->faces[i];
        EXPECT_EQ(face->block, block);
        EXPECT_EQ(face->direction, i);
        // Climbing costs 5 percent extra on the four sides and the bottom, and nothing extra on
        // the top.
        EXPECT_EQ(face->climbCostPercent, i == FaceTop ? 0 : 5);
        EXPECT_EQ(face->attachLevel, 255);
        EXPECT_EQ(face->geometryIndex, -1);
        EXPECT_FALSE(face->hasGeometry());
        EXPECT_EQ(face->pathStamp, -1);
        // Until a search touches it, a face points at the pool's first node, and the stamp of -1
        // goes with that state.
        EXPECT_EQ(face->pathNode, &pathNodePool().front());
        EXPECT_EQ(face->colorG, 20);
        EXPECT_EQ(face->getAddOnType(), -1);
    }
    EXPECT_FLOAT_EQ(block->faces[FaceTop]->getClimbCostFactor(), 1.0f);
    // The factor is 1 plus the percentage over 100: 5 gives 1.05, while the top's 0 gives 1.0.
    EXPECT_FLOAT_EQ(block->faces[FacePlusX]->getClimbCostFactor(), 1.05f);
    EXPECT_FLOAT_EQ(block->faces[FacePlusX]->getMoveCostFactor(), 1.0f);
    // The pool's nodes start as 0, 1e8, 1e8 and no links.
    ASSERT_EQ(pathNodePool().size(), 10000u);
    // The last node is looked at to show that the whole pool was set up, not just its start.
    EXPECT_EQ(pathNodePool().back().g, 0.0f);
    EXPECT_EQ(pathNodePool().back().f, 1e8f);
    EXPECT_EQ(pathNodePool().back().parent, nullptr);
}

TEST_F(BlockFaceTest, DirectionsFaceTheirNeighbourCells)
{
    // In direction order: +y, -y, -x, +x, -z, +z. Code that indexes faces by number depends on
    // this order.
    const FaceOffset expected[] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int32_t d = 0; d < 6; ++d) {
        const FaceOffset o = faceOffset(d);
        EXPECT_EQ(o.dx, expected[d].dx);
        EXPECT_EQ(o.dy, expected[d].dy);
        EXPECT_EQ(o.dz, expected[d].dz);
        // The steps of a face and its opposite must cancel out: direction 2 steps x by -1, so its
        // opposite has to step x by +1.
        const FaceOffset back = faceOffset(oppositeFace(d));
        EXPECT_EQ(back.dx + o.dx, 0);
        EXPECT_EQ(back.dy + o.dy, 0);
        EXPECT_EQ(back.dz + o.dz, 0);
    }
    // A direction past the last one steps nowhere in x.
    EXPECT_EQ(faceOffset(6).dx, 0);
}

TEST_F(BlockFaceTest, CentresSitJustInsideTheBlock)
{
    Terrain terrain(8, 8, 8);
    Block* trunk = make(17, &terrain); // 30 wide, 50 high
    // Cells are 50 units wide, so cell (1, 2, 3) starts at (50, 100, 150) and its middle is at x
    // 75, z 175.
    trunk->moveToCell(1, 2, 3);
    Block* ice = make(8, &terrain); // 42 high
    ice->moveToCell(0, 0, 0);
    struct Case {
        Block* block;
        int32_t face;
        float x, y, z;
    };
    // Pulls each centre back into the block's own cell: 150 - e still divides down to cell y 2,
    // where 150 would give 3. It is also larger than the few rounding steps EXPECT_FLOAT_EQ
    // forgives near 150, so a missing e is noticed.
    const float e = 0.0001f;
    const Case cases[] = {
        {trunk, FaceTop, 75, 150 - e, 175},   {trunk, FaceBottom, 75, 100 + e, 175},
        {trunk, FaceMinusX, 50 + e, 125, 175}, {trunk, FacePlusX, 100 - e, 125, 175}, // the full edge, not the width
        {trunk, FaceMinusZ, 75, 125, 150 + e}, {trunk, FacePlusZ, 75, 125, 200 - e},
        {ice, FaceTop, 25, 42 - e, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const Vec3 p = c.block->faces[c.face]->getCenter();
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.y, c.y);
        EXPECT_FLOAT_EQ(p.z, c.z);
    }
    // A face built by hand with a direction that does not exist gets a centre at zero instead of a
    // point on the block.
    BlockFace stray(trunk, 9);
    const Vec3 none = stray.getCenter();
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
}

TEST_F(BlockFaceTest, TrianglesCoverTheBlocksBoxMovedWithTheTerrain)
{
    Terrain terrain(4, 4, 4);
    // The terrain's own position has to be added to the corners.
    terrain.x = 1000.0f;
    Block* trunk = make(17, &terrain);
    trunk->moveToCell(0, 1, 0);
    // Box: x 10..40 (+1000), y 50..100, z 10..40.
    const CollisionTriangle top0 = trunk->faces[FaceTop]->getTriangle(0);
    // The trunk is 30 wide in a 50 wide cell, which leaves (50 - 30) / 2 = 10 on each side. Unlike
    // getCenter, the triangles follow this real width and not the cell's edge.
    EXPECT_FLOAT_EQ(top0.a.x, 1010.0f);
    EXPECT_FLOAT_EQ(top0.a.y, 100.0f);
    EXPECT_FLOAT_EQ(top0.a.z, 10.0f);
    EXPECT_FLOAT_EQ(top0.b.x, 1040.0f);
    EXPECT_FLOAT_EQ(top0.c.z, 40.0f);
    const CollisionTriangle minusZ1 = trunk->faces[FaceMinusZ]->getTriangle(1);
    EXPECT_FLOAT_EQ(minusZ1.a.x, 1040.0f);
    EXPECT_FLOAT_EQ(minusZ1.b.y, 100.0f);
    EXPECT_FLOAT_EQ(minusZ1.c.x, 1010.0f);
    EXPECT_FLOAT_EQ(minusZ1.c.y, 50.0f);
    // A ray straight down through the middle hits one of the two top triangles.
    Vec3 hit;
    const bool first = trunk->faces[FaceTop]->getTriangle(0).intersectRay(hit, 1030, 500, 20, 0, -1, 0);
    const bool second = trunk->faces[FaceTop]->getTriangle(1).intersectRay(hit, 1030, 500, 20, 0, -1, 0);
    // True only when exactly one of the two triangles is hit; both or neither fails.
    EXPECT_NE(first, second);
    EXPECT_FLOAT_EQ(hit.y, 100.0f);
}

TEST_F(BlockFaceTest, LinksFillFourSlotsOnceEach)
{
    Block* a = make(24);
    BlockFace* face = a->faces[FaceTop];
    std::vector<BlockFace*> others;
    for (int32_t i = 0; i < 5; ++i)
        others.push_back(make(24)->faces[FaceTop]);
    // Slots fill in the order of linking, so others[i] lands in slot i. True asks for the link
    // back as well.
    for (BlockFace* other : others)
        face->link(other, true);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(face->getLink(i), others[i]);
    // The fifth had no room, and got no link back either.
    EXPECT_EQ(others[4]->getLink(0), nullptr);
    EXPECT_EQ(others[0]->getLink(0), face);
    face->link(others[0], true); // already linked: nothing changes
    // A second link back would have landed in slot 1.
    EXPECT_EQ(others[0]->getLink(1), nullptr);
    // True removes the link on both faces. Slot 1 becomes a gap and the later links do not move
    // up.
    face->unlink(others[1], true);
    EXPECT_EQ(face->getLink(1), nullptr);
    EXPECT_EQ(others[1]->getLink(0), nullptr);
    // A freed slot is the first one taken again.
    face->link(others[4], false);
    EXPECT_EQ(face->getLink(1), others[4]);
    // False linked one way only, so the other face knows nothing of it.
    EXPECT_EQ(others[4]->getLink(0), nullptr);
    // Clears the far ends too: others[0] loses its link back to this face.
    face->unlinkAll();
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(face->getLink(i), nullptr);
    EXPECT_EQ(others[0]->getLink(0), nullptr);
    // Slot numbers outside 0 to 3 read as no link.
    EXPECT_EQ(face->getLink(-1), nullptr);
    EXPECT_EQ(face->getLink(4), nullptr);
}

TEST_F(BlockFaceTest, NoLinksWithBlockedFacesOrPassableBlocks)
{
    Block* a = make(24);
    Block* b = make(24);
    // Type 5 is water, which can be passed through. It is tried from both ends, since neither may
    // start a link.
    Block* water = make(5);
    a->faces[FaceTop]->link(water->faces[FaceTop], true);
    water->faces[FaceTop]->link(a->faces[FaceTop], true);
    EXPECT_EQ(a->faces[FaceTop]->getLink(0), nullptr);
    EXPECT_EQ(water->faces[FaceTop]->getLink(0), nullptr);
    // Written directly and not through setBlocked, so that only link's own check of the flag is
    // tested.
    b->faces[FaceTop]->blocked = true;
    a->faces[FaceTop]->link(b->faces[FaceTop], true);
    EXPECT_EQ(a->faces[FaceTop]->getLink(0), nullptr);
    // Blocking a linked face drops its links both ways and its add-on; clearing restores neither.
    b->faces[FaceTop]->blocked = false;
    // A side linked to a top: the two faces need not have the same direction.
    a->faces[FacePlusX]->link(b->faces[FaceTop], true);
    ASSERT_EQ(b->faces[FaceTop]->getLink(0), a->faces[FacePlusX]);
    ASSERT_NE(a->faces[FacePlusX]->attachAddOn(153, 1, 0), nullptr);
    a->faces[FacePlusX]->setBlocked(true);
    EXPECT_EQ(b->faces[FaceTop]->getLink(0), nullptr);
    EXPECT_EQ(a->faces[FacePlusX]->addOn, nullptr);
    a->faces[FacePlusX]->setBlocked(false);
    EXPECT_EQ(a->faces[FacePlusX]->getLink(0), nullptr);
    EXPECT_EQ(a->faces[FacePlusX]->addOn, nullptr);
}

TEST_F(BlockFaceTest, AddOnsAttachOneAtATimeWhereTheyFit)
{
    // The catalogue is shared by the whole process, so counts left by other tests would upset the
    // exact 1 and 0 expected below.
    resetBuiltCounts();
    Terrain terrain(4, 4, 4);
    Block* wall = make(24, &terrain);
    BlockFace* side = wall->faces[FaceMinusX];
    BlockFaceAddOn* ladder = side->attachAddOn(153, 1, 0);
    ASSERT_NE(ladder, nullptr);
    EXPECT_TRUE(terrain.walkabilityChanged);
    EXPECT_EQ(ladder->objectId >= 100, true);
    EXPECT_EQ(side->getAddOnType(), 153);
    EXPECT_TRUE(side->isClimbable());
    // The ladder takes away the 5 percent climbing surcharge (1.05 becomes 1.0) but doubles the
    // cost of moving, which was 1.0.
    EXPECT_FLOAT_EQ(side->getClimbCostFactor(), 1.0f);
    EXPECT_FLOAT_EQ(side->getMoveCostFactor(), 2.0f);
    // The ladder's level takes the place of the bare face's 255.
    EXPECT_EQ(side->getAttachLevel(), 1);
    EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(153), 1);
    // A second add-on is refused while the first is there.
    EXPECT_EQ(side->attachAddOn(150, 1, 0), nullptr);
    // The refused call must leave the first add-on in place.
    EXPECT_EQ(side->addOn, ladder);
    // Armour and ladders go on sides only; a face below attach level 2 takes none.
    EXPECT_EQ(wall->faces[FaceTop]->attachAddOn(150, 1, 0), nullptr);
    EXPECT_EQ(wall->faces[FaceTop]->addOn, nullptr);
    // The level alone now rules the face out; it is a side, where type 150 could otherwise go.
    wall->faces[FacePlusZ]->attachLevel = 1;
    EXPECT_EQ(wall->faces[FacePlusZ]->attachAddOn(150, 1, 0), nullptr);
    // Unknown types give nothing.
    EXPECT_EQ(wall->faces[FacePlusX]->attachAddOn(149, 1, 0), nullptr);
    // Reset by hand, so that the check below sees the flag set by detaching and not the one left
    // from attaching.
    terrain.walkabilityChanged = false;
    side->detachAddOn();
    EXPECT_TRUE(terrain.walkabilityChanged);
    EXPECT_EQ(side->addOn, nullptr);
    EXPECT_FALSE(side->isClimbable());
    EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(153), 0);
    side->detachAddOn(); // nothing to detach: nothing happens
    EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(153), 0);
}

TEST_F(BlockFaceTest, ImpactSoundsByMaterialThenByKind)
{
    struct Case {
        int32_t typeId;
        int32_t material; // -1: the block's own
        const char* pattern;
    };
    // The material is written over on the face while the block keeps its type, so one wooden block
    // (24) can try most rules. Material 0 gives an empty name, meaning no sound.
    const Case cases[] = {
        {24, 0, "^$"},
        {24, 3, "^impact_dirt[1-4]\\.wav$"},
        {24, 33, "^impact_dirt[1-4]\\.wav$"},
        {24, 4, "^impact_sand[12]\\.wav$"},
        {24, 7, "^impact_rock[1-4]\\.wav$"},
        {8, 8, "^impact_dirt[1-4]\\.wav$"},    // ice
        {10, 8, "^impact_snow[1-5]\\.wav$"},   // snow
        {24, 56, "^impact_wood[12]\\.wav$"},
        {24, 63, "^impact_metal[1-4]\\.wav$"},
        {24, 16, "^impact_default[1-3]\\.wav$"}, // no material rule: the kind (4) decides
        {1, -1, "^impact_metal[1-4]\\.wav$"},    // not drawn in the solid mesh; kind 3
        {84, -1, "^impact_metal[1-4]\\.wav$"},   // the fence, by type
        {5, -1, "^impact_default[1-3]\\.wav$"},  // water: by kind, not its material 0
        {88, -1, "^impact_default[1-3]\\.wav$"}, // plants mesh
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << "/" << c.material);
        Block* block = make(c.typeId);
        BlockFace* face = block->faces[FacePlusX];
        // A negative material leaves the face with what its block gave it.
        if (c.material >= 0)
            face->material = static_cast<uint8_t>(c.material);
        // Called twelve times because the number in the name may differ from call to call, and
        // each one must lie in the pattern's range. The name printed on failure comes from a
        // further call and may differ from the one that failed.
        for (int32_t i = 0; i < 12; ++i)
            EXPECT_TRUE(std::regex_match(face->getImpactSound(), std::regex(c.pattern))) << face->getImpactSound();
    }
    // Without a block there is no kind to go by, and the default sounds are used.
    BlockFace orphan(nullptr, FaceTop);
    EXPECT_TRUE(std::regex_match(orphan.getImpactSound(), std::regex("^impact_default[1-3]\\.wav$")));
}

// Each channel of the material's colour is multiplied by the face's red and divided by 255, so red
// serves as the brightness.
TEST_F(BlockFaceTest, ParticleColourIsTheMaterialScaledByRed)
{
    Block* block = make(24);
    BlockFace* face = block->faces[FaceTop];
    face->material = 61;
    face->colorR = 255;
    EXPECT_EQ(face->getParticleColor(), 0xCCCCCCu);
    face->material = 1; // 0x4A5D26
    face->colorR = 0;
    EXPECT_EQ(face->getParticleColor(), 0u);
    face->colorR = 128;
    face->colorG = 0; // only red counts
    // Whole-number division drops the fraction: 74 * 128 / 255 = 37, 93 * 128 / 255 = 46 and 38 *
    // 128 / 255 = 19, which makes 0x252E13.
    EXPECT_EQ(face->getParticleColor(), (0x4Au * 128 / 255) << 16 | (0x5Du * 128 / 255) << 8 | (0x26u * 128 / 255));
    EXPECT_EQ(materialColor(60), 0xDDDDDDu);
    EXPECT_EQ(materialColor(24), 0x552E16u);
    // An id this high still gives a colour, a light grey.
    EXPECT_EQ(materialColor(200), 0xCCCCCCu);
}

} // namespace
