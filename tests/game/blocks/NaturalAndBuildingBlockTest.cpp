/*
 * Makes natural ground, liquids, building blocks, the barracks block, plants and mineral deposits
 * by type id and checks their materials, hit points, flags and tints. Blocks come from the
 * fixture's make, which remembers them so that TearDown can mark them for deletion. Most are made
 * without a terrain; several deposit tests pass one, because a deposit takes its mineral amount,
 * its fallback ground and its crystal from there. Some tests also compare srands before and after
 * a step, to tell draws that move it from looks that must not.
 */
#include <memory>

#include "WorldTestSupport.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/world/GameAction.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"

namespace {

class BlockKindsTest : public WorldTest {
protected:
    // Marks come before the base fixture closes. A deposit made with a test's local terrain
    // outlives that terrain, which goes when the test body ends.
    void TearDown() override
    {
        for (Block* block : made)
            block->markForDeletion(false);
        WorldTest::TearDown();
    }

    // Team 0 blocks get owner -1, others owner 0, so make(1, 1) is player 0's block on team 1. The
    // block is on the list before the caller checks anything, so a failed assertion still leaves
    // it to TearDown.
    Block* make(int32_t typeId, int32_t team = 0, Terrain* terrain = nullptr)
    {
        Block* block = createBlock(terrain, typeId, team, team == 0 ? -1 : 0);
        made.push_back(block);
        return block;
    }

    // The loop relies on the side faces following one another in the enum from FaceMinusX to
    // FacePlusZ. The checks are not fatal, so one run reports each face that differs.
    static void expectMaterials(const Block* block, int32_t top, int32_t bottom, int32_t sides)
    {
        EXPECT_EQ(block->faces[FaceTop]->material, top);
        EXPECT_EQ(block->faces[FaceBottom]->material, bottom);
        for (int32_t i = FaceMinusX; i <= FacePlusZ; ++i)
            EXPECT_EQ(block->faces[i]->material, sides) << i;
    }

    std::vector<Block*> made;
};

TEST_F(BlockKindsTest, NaturalGroundPerType)
{
    struct Case {
        int32_t type, top, bottom, sides;
        bool invulnerable;
    };
    // Read {9, 1, 3, 2, false} as type 9 with material 1 on top, 3 below and 2 on the sides, open
    // to damage.
    const Case cases[] = {
        {2, 38, 38, 38, true},  {9, 1, 3, 2, false},  {10, 8, 3, 9, false}, {11, 3, 3, 3, false},
        {12, 4, 4, 4, false},   {13, 5, 5, 5, false}, {14, 6, 6, 6, false}, {15, 7, 7, 7, true},
        {16, 8, 7, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Block* block = make(c.type);
        expectMaterials(block, c.top, c.bottom, c.sides);
        EXPECT_EQ(block->invulnerable, c.invulnerable);
        EXPECT_FLOAT_EQ(block->maxHp, 300.0f);
        EXPECT_EQ(block->getKind(), BlockKindNatural);
        EXPECT_EQ(block->waterPlacement, 1);
        EXPECT_FALSE(block->liquid);
        // A grey tint, 214-238.
        EXPECT_EQ(block->paintColor[0], block->paintColor[1]);
        EXPECT_EQ(block->paintColor[1], block->paintColor[2]);
        // The tint varies from block to block, so only its bounds and the equality of the three
        // channels can be checked.
        EXPECT_GE(block->paintColor[0], 214);
        EXPECT_LE(block->paintColor[0], 238);
    }
}

TEST_F(BlockKindsTest, WaterAndIce)
{
    // The row is type - 5: type 6 uses the second row and must show 68 in channel 0 and 85 in
    // channel 2.
    const uint8_t shades[3][3] = {{119, 119, 136}, {68, 68, 85}, {187, 187, 204}};
    for (int32_t type = 5; type <= 7; ++type) {
        SCOPED_TRACE(type);
        Block* water = make(type);
        EXPECT_TRUE(water->invulnerable);
        EXPECT_TRUE(water->passable);
        EXPECT_TRUE(water->transparent);
        EXPECT_TRUE(water->liquid);
        EXPECT_TRUE(water->shootThrough);
        EXPECT_EQ(water->meshKind, 1);
        EXPECT_EQ(water->waterPlacement, 0);
        EXPECT_EQ(water->paintColor[0], shades[type - 5][0]);
        EXPECT_EQ(water->paintColor[2], shades[type - 5][2]);
        for (int32_t i = 0; i < 6; ++i) {
            const BlockFace* face = water->faces[i];
            EXPECT_EQ(face->material, 0);
            EXPECT_EQ(face->tileSpan, 5);
            EXPECT_EQ(face->climbCostPercent, 50);
            EXPECT_EQ(face->moveCostPercent, 221);
            EXPECT_EQ(face->attachLevel, i == FaceBottom ? 255 : 1);
        }
    }
    Block* ice = make(8);
    EXPECT_EQ(ice->height, 42);
    EXPECT_FALSE(ice->liquid);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(ice->faces[i]->attachLevel, i == FaceBottom ? 255 : 1);
    // One draw darkens all three channels alike, so it is recovered from the first and applied to
    // the others. A first channel of 185 gives r = 3, and the others must then be 215 and 233.
    const int32_t r = 188 - ice->paintColor[0];
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 8);
    EXPECT_EQ(ice->paintColor[1], 218 - r);
    EXPECT_EQ(ice->paintColor[2], 236 - r);
}

TEST_F(BlockKindsTest, LooksAreDrawnFromTheFreeGenerator)
{
    // These types vary in tint, height or material. If one of those looks moved srands, making a
    // block just to show it would shift the draws that a deposit's minerals depend on.
    const int32_t before = srands;
    for (int32_t type : {2, 8, 9, 16, 88, 89, 98, 99, 100, 101, 103})
        make(type);
    EXPECT_EQ(srands, before);
}

TEST_F(BlockKindsTest, BuildingBlocksPerType)
{
    struct Case {
        int32_t type;
        float hp;
        int32_t topBottom, sides;
    };
    // Top and bottom share a material here, so one column serves both: type 36 has 38 on top and
    // bottom and 39 on its sides. The hp column is checked against hp and maxHp, since a new block
    // starts undamaged.
    const Case cases[] = {
        {24, 100, 24, 24}, {26, 100, 26, 26}, {28, 100, 31, 31}, {31, 100, 34, 34}, {32, 100, 35, 35},
        {35, 100, 38, 38}, {36, 100, 38, 39}, {38, 200, 41, 41}, {39, 200, 43, 42}, {40, 200, 45, 44},
        {41, 200, 47, 46}, {44, 200, 50, 50}, {47, 200, 29, 29}, {49, 200, 52, 52}, {51, 250, 54, 54},
        {52, 100, 60, 60}, {53, 100, 61, 61}, {54, 100, 62, 62}, {55, 200, 63, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Block* block = make(c.type);
        EXPECT_FLOAT_EQ(block->hp, c.hp);
        EXPECT_FLOAT_EQ(block->maxHp, c.hp);
        expectMaterials(block, c.topBottom, c.topBottom, c.sides);
        EXPECT_EQ(block->getKind(), BlockKindBuilding);
        EXPECT_EQ(block->waterPlacement, 1);
        EXPECT_TRUE(block->visible);
        EXPECT_FALSE(block->isSeeThrough());
    }
    EXPECT_EQ(make(53)->paintColor[0], 112);
    EXPECT_EQ(make(55)->paintColor[2], 117);
    // Glass and fence stay out of the table because their visibility differs or they let shots
    // through: glass stops shots although it is transparent, the fence lets them pass.
    Block* glass = make(83);
    EXPECT_FLOAT_EQ(glass->maxHp, 25.0f);
    EXPECT_FALSE(glass->visible);
    EXPECT_TRUE(glass->transparent);
    EXPECT_FALSE(glass->shootThrough);
    Block* fence = make(84);
    EXPECT_FLOAT_EQ(fence->maxHp, 75.0f);
    EXPECT_TRUE(fence->shootThrough);
}

TEST_F(BlockKindsTest, BarracksBlockOffersUpgradeBelowLevelThree)
{
    Block* block = make(1, 1);
    EXPECT_EQ(block->getKind(), BlockKindBarracks);
    EXPECT_FALSE(block->visible);
    EXPECT_FLOAT_EQ(block->maxHp, 100.0f);
    EXPECT_EQ(block->faces[FaceTop]->attachLevel, 255);
    for (int32_t i = FaceMinusX; i <= FacePlusZ; ++i)
        EXPECT_EQ(block->faces[i]->attachLevel, 3);
    ASSERT_NE(block->findAction(35), nullptr);
    EXPECT_EQ(block->findAction(35)->name, "Upgrade");
    // A new block is made after each change of level, so the test says nothing about whether an
    // existing block gains or loses the action.
    gameState.baseLevel = 3;
    EXPECT_EQ(make(1, 1)->findAction(35), nullptr);
    // With the level back below three, only the team can explain the missing action.
    gameState.baseLevel = 1;
    EXPECT_EQ(make(1, 2)->findAction(35), nullptr); // not the local team
}

TEST_F(BlockKindsTest, PlantsPerType)
{
    struct Case {
        int32_t type;
        float hp;
        bool small;
        int32_t minHeight, maxHeight;
        int32_t minMaterial, maxMaterial;
    };
    // Equal bounds mean a fixed value: type 17 must have height 50 and material 14, while type 88
    // may be 62 to 75 high with material 5 or 6.
    const Case cases[] = {
        {17, 100, false, 50, 50, 14, 14}, {21, 40, false, 50, 50, 15, 15}, {23, 40, false, 50, 50, 15, 15},
        {88, 20, true, 62, 75, 5, 6},     {89, 20, true, 25, 62, 2, 4},     {98, 20, true, 25, 40, 0, 1},
        {99, 20, true, 50, 75, 10, 11},   {100, 20, true, 50, 75, 8, 8},    {101, 20, true, 50, 62, 12, 12},
        {102, 20, true, 50, 50, 9, 9},    {103, 20, true, 25, 62, 14, 14},
    };
    // Heights and materials are drawn for each block, so a single pass could miss a value outside
    // the bounds; twenty rounds make that less likely.
    for (int32_t round = 0; round < 20; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.type);
            Block* block = make(c.type);
            EXPECT_EQ(block->getKind(), BlockKindPlant);
            EXPECT_FLOAT_EQ(block->maxHp, c.hp);
            EXPECT_GE(block->height, c.minHeight);
            EXPECT_LE(block->height, c.maxHeight);
            EXPECT_GE(block->faces[FaceTop]->material, c.minMaterial);
            EXPECT_LE(block->faces[FaceTop]->material, c.maxMaterial);
            EXPECT_EQ(block->faces[FaceBottom]->material, block->faces[FaceTop]->material);
            EXPECT_EQ(block->passable, c.small);
            EXPECT_EQ(block->replaceable, c.small);
            EXPECT_EQ(block->meshKind, c.small ? 2 : 0);
            EXPECT_EQ(block->faceShape, c.small ? 1 : 0);
            EXPECT_EQ(block->faces[FaceTop]->attachLevel, c.small ? 0 : 255);
            EXPECT_EQ(block->faces[FaceBottom]->attachLevel, 255);
            if (c.type == 103) {
                // Low coral is as wide as it is high.
                EXPECT_EQ(block->width, block->height < 50 ? block->height : 50);
            }
        }
    Block* trunk = make(17);
    EXPECT_EQ(trunk->width, 30);
    EXPECT_EQ(trunk->depth, 30);
    // Type 22 cannot be a row above, because the loop expects the same material on top and bottom.
    expectMaterials(make(22), 8, 15, 11);
    EXPECT_TRUE(make(88)->lightPassesThrough);
    EXPECT_TRUE(make(89)->transparent);
}

TEST_F(BlockKindsTest, DepositHoldsMineralsDrawnInStep)
{
    auto terrain = std::make_unique<Terrain>(4, 4, 4);
    const int32_t before = srands;
    auto* deposit = dynamic_cast<TerrainResourceBlock*>(make(80, 0, terrain.get()));
    ASSERT_NE(deposit, nullptr);
    // Making a deposit with a terrain costs exactly one counted draw, the one for its minerals.
    EXPECT_EQ(srands, before + 1);
    EXPECT_GE(deposit->mineralAmount, 200);
    EXPECT_LE(deposit->mineralAmount, 400);
    EXPECT_TRUE(deposit->hasFaceAddOns());
    EXPECT_FLOAT_EQ(deposit->maxHp, 100.0f);
    expectMaterials(deposit, 16, 16, 16);
    // Without a terrain there is no draw, and the deposit starts empty.
    auto* detachedDeposit = dynamic_cast<TerrainResourceBlock*>(make(80));
    EXPECT_EQ(detachedDeposit->mineralAmount, 0);
    EXPECT_EQ(srands, before + 1);

    // takeMinerals returns what it really took: asked for 50 with 30 left it gives 30, and an
    // empty deposit gives 0.
    deposit->setMineralAmount(30);
    EXPECT_EQ(deposit->takeMinerals(50), 30);
    EXPECT_EQ(deposit->getMineralAmount(), 0);
    EXPECT_EQ(deposit->takeMinerals(5), 0);
    deposit->setMineralAmount(100);
    // A negative request must not add minerals, so the amount stays at 100.
    EXPECT_EQ(deposit->takeMinerals(-5), 0);
    EXPECT_EQ(deposit->getMineralAmount(), 100);
    terrain.reset();
}

TEST_F(BlockKindsTest, DepositDressesAsTheGround)
{
    auto* deposit = dynamic_cast<TerrainResourceBlock*>(make(80));
    deposit->copyGroundFrom(make(9));
    // Both the type and the materials are taken over; 1, 3, 2 is the row of type 9 in
    // NaturalGroundPerType.
    EXPECT_EQ(deposit->groundType, 9);
    expectMaterials(deposit, 1, 3, 2);
    // Not natural: ignored.
    deposit->copyGroundFrom(make(24));
    EXPECT_EQ(deposit->groundType, 9);
    expectMaterials(deposit, 1, 3, 2);
    deposit->setGroundType(14);
    EXPECT_EQ(deposit->groundType, 14);
    expectMaterials(deposit, 6, 6, 6);
    // Without a generator there is no generated type to fall back on.
    deposit->setGroundType(24);
    EXPECT_EQ(deposit->groundType, 14);
}

TEST_F(BlockKindsTest, DepositFallsBackToTheGeneratedGround)
{
    auto terrain = std::make_unique<Terrain>(20, 30, 20);
    terrain->generator = new TerrainMap(terrain.get(), 0, 7);
    terrain->generator->generate(2);
    auto* deposit = dynamic_cast<TerrainResourceBlock*>(make(80, 0, terrain.get()));
    // The fallback looks up the deposit's own cell in the generator, so the deposit has to be
    // moved there before setGroundType is called.
    deposit->moveToCell(5, 0, 5);
    const int32_t generated = terrain->generator->getBlockType(5, 0, 5);
    // Type 0 would mean there is no ground here to fall back on, and the comparison below would
    // prove little.
    ASSERT_GT(generated, 0);
    for (int32_t asked : {0, 80, 24}) {
        SCOPED_TRACE(asked);
        // Cleared each round, so that the result of the round before cannot pass for this one.
        deposit->groundType = -1;
        deposit->setGroundType(asked);
        EXPECT_EQ(deposit->groundType, generated);
    }
}

TEST_F(BlockKindsTest, CrystalFollowsTheRareMineralAndShrinks)
{
    EXPECT_STREQ(TerrainResourceBlock::crystalModelFor("rare_green"), "rare4.vqb2");
    EXPECT_STREQ(TerrainResourceBlock::crystalModelFor("rare_blue"), "rare1.vqb2");
    EXPECT_STREQ(TerrainResourceBlock::crystalModelFor("rare_white"), "rare3.vqb2");
    EXPECT_STREQ(TerrainResourceBlock::crystalModelFor("gold"), "");
    // The counts live in the shared catalogue; from zero, the count of 1 below can only come from
    // this deposit.
    resetBuiltCounts();
    auto terrain = std::make_unique<Terrain>(10, 10, 10);
    terrain->generator = new TerrainMap(terrain.get(), 0, 7);
    terrain->generator->rareMineral = "rare_blue";
    auto* deposit = dynamic_cast<TerrainResourceBlock*>(make(80, 0, terrain.get()));
    deposit->setMineralAmount(400);
    const int32_t before = srands;
    // The hook is called directly, without putting the deposit into the grid, so the draw measured
    // is the hook's own.
    deposit->onAddedToTerrain();
    EXPECT_EQ(srands, before + 1); // the crystal's turn
    EXPECT_EQ(deposit->crystalModel, "rare1.vqb2");
    EXPECT_GE(deposit->crystalRotation, 0.0f);
    EXPECT_LE(deposit->crystalRotation, 360.0f);
    EXPECT_FLOAT_EQ(deposit->crystalScale, 0.55f);
    deposit->takeMinerals(250);
    // 150 of 400 are left. The scale is half of 0.55, not the plain share, which would be about
    // 0.206, so the crystal does not shrink in proportion.
    EXPECT_FLOAT_EQ(deposit->crystalScale, 0.275f);
    EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(80), 1);
    // Removal leaves the built count alone.
    deposit->onRemovedFromTerrain();
    EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(80), 1);

    // An empty deposit, or a world without a crystal, draws nothing.
    terrain->generator->rareMineral = "";
    auto* plain = dynamic_cast<TerrainResourceBlock*>(make(80, 0, terrain.get()));
    // Taken after make, because making a deposit with a terrain already moves srands by one for
    // its minerals.
    const int32_t afterMaking = srands;
    plain->onAddedToTerrain();
    EXPECT_EQ(srands, afterMaking);
    EXPECT_EQ(plain->crystalModel, "");
}

} // namespace
