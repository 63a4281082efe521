/*
 * Checks how a Terrain resolves world points and integer cell coordinates to cells, blocks, cell
 * records and chunk meshes, and what comes back outside its bounds. A cell is 50 units wide, so
 * many expected numbers are a coordinate divided by 50 and truncated. Tests that store a created
 * block empty the cell again before marking the block for deletion. The last two tests cover
 * lifetime: placeholder blocks shared between cells, and the path claim grid, which must drop a
 * terrain that is destroyed.
 */
#include <cmath>
#include <memory>
#include <limits>

#include "WorldTestSupport.h"
#include "game/blocks/Block.h"
#include "game/world/Terrain.h"

namespace {

class TerrainGridTest : public WorldTest {};

TEST_F(TerrainGridTest, WorldPointsTruncateTowardZero)
{
    Terrain terrain(10, 10, 10);
    Block* block = createBlock(&terrain, 11, 0, -1);
    terrain.setCellBlock(block, 0, 0, 0);
    // -10 is cell 0 by truncation; -50 is cell -1, outside.
    EXPECT_EQ(terrain.getBlockAtWorld(-10, 0, 0), block);
    EXPECT_EQ(terrain.getBlockAtWorld(49.9f, 49.9f, 49.9f), block);
    EXPECT_EQ(terrain.getBlockAtWorld(-50, 0, 0), nullptr);
    // Null for another reason than the line above: 50 / 50 is cell 1, inside the grid but empty.
    EXPECT_EQ(terrain.getBlockAtWorld(50, 0, 0), nullptr);
    EXPECT_EQ(terrain.getBlockAtPosition(Vec3{-10, 0, 0}), block);
    // Empty the cell first, so that the terrain holds no pointer to a block marked for deletion.
    terrain.setCellBlock(nullptr, 0, 0, 0);
    block->markForDeletion(false);
}

TEST_F(TerrainGridTest, CellsOutsideTheWorldAreNeverIndexed)
{
    Terrain terrain(4, 3, 5);
    Block* block = createBlock(&terrain, 11, 0, -1);
    struct Cell {
        int32_t x, y, z;
    };
    // One past the end and one below zero on each axis, then values large enough to break index
    // arithmetic: (1 << 30) * 4 wraps to 0 in 32 bits, so an index computed before the range check
    // could hit a real cell.
    const Cell outside[] = {{4, 0, 0},   {0, 3, 0},       {0, 0, 5},       {-1, 0, 0},
                            {0, -1, 0},  {0, 0, -1},      {255, 255, 255}, {1 << 30, 0, 0},
                            {0, 0, -(1 << 30)}, {std::numeric_limits<int32_t>::min(), 0, 0}};
    for (const Cell& c : outside) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        terrain.setCellBlock(block, c.x, c.y, c.z);
        EXPECT_EQ(terrain.getBlockAt(c.x, c.y, c.z), nullptr);
        EXPECT_EQ(terrain.getCellData(c.x, c.y, c.z), nullptr);
        EXPECT_FALSE(terrain.isInside(c.x, c.y, c.z));
    }
    // Nothing was stored anywhere inside either.
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t z = 0; z < 5; ++z)
                ASSERT_EQ(terrain.getBlockAt(x, y, z), nullptr);
    // The far corner is inside and holds what is stored there.
    terrain.setCellBlock(block, 3, 2, 4);
    EXPECT_EQ(terrain.getBlockAt(3, 2, 4), block);
    terrain.setCellBlock(nullptr, 3, 2, 4);
    block->markForDeletion(false);
}

TEST_F(TerrainGridTest, WorldPointsBeyondAnyCellAreOutside)
{
    Terrain terrain(4, 4, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Converting a float to an integer type that cannot hold it is undefined in C++, so the range
    // has to be tested on the float itself. In the last point y decides: 300 / 50 is cell 6 of 4,
    // outside whatever NaN becomes.
    const float points[][3] = {{1e20f, 0, 0}, {-1e20f, 0, 0}, {0, inf, 0}, {0, 0, -inf}, {nan, 300, 0}};
    for (const auto& p : points) {
        EXPECT_EQ(terrain.getBlockAtWorld(p[0], p[1], p[2]), nullptr);
        EXPECT_FALSE(terrain.isInsideWorld(p[0], p[1], p[2]));
    }
    // NaN truncates to 0: the cell record of (0, 6, 0) would be outside, (0, 0, 0) inside.
    EXPECT_NE(terrain.getCellDataAtWorld(nan, 0, nan), nullptr);
}

TEST_F(TerrainGridTest, CellRecordsHoldTheirOwnCoordinates)
{
    Terrain terrain(256, 3, 7);
    for (int32_t x : {0, 1, 128, 255})
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t z = 0; z < 7; ++z) {
                const TerrainCell* cell = terrain.getCellData(x, y, z);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(cell->x, x);
                EXPECT_EQ(cell->y, y);
                EXPECT_EQ(cell->z, z);
            }
    // 12799 / 50 is 255.98 and 149 / 50 is 2.98, which truncate to cell (255, 2, 0).
    EXPECT_EQ(terrain.getCellDataAtWorld(255 * 50 + 49.0f, 149.0f, 0.0f), terrain.getCellData(255, 2, 0));
    EXPECT_EQ(terrain.getCellDataAtPosition(Vec3{10, 60, 340}), terrain.getCellData(0, 1, 6));
}

TEST_F(TerrainGridTest, SizesAreBoundedToWhatCellRecordsHold)
{
    // 300 is cut to 256, while 0 and -5 are raised to 1. The derived width follows the bounded
    // size, 256 * 50 = 12800, not the requested one.
    Terrain big(300, 0, -5);
    EXPECT_EQ(big.getSizeX(), 256);
    EXPECT_EQ(big.getSizeY(), 1);
    EXPECT_EQ(big.getSizeZ(), 1);
    EXPECT_FLOAT_EQ(big.sizeInBlocks.x, 256.0f);
    EXPECT_FLOAT_EQ(big.width, 256 * 50.0f);
}

TEST_F(TerrainGridTest, ChunksCoverTheWorldInTensRoundedUp)
{
    Terrain terrain(15, 30, 15);
    // The first argument picks the mesh: 0 solid, 1 water, 2 plant. Cell (14, 29, 14) divided by
    // 10 is chunk (1, 2, 1), the last one on each axis.
    EXPECT_EQ(terrain.getChunkForBlock(0, 14, 29, 14), terrain.getSolidChunk(1, 2, 1));
    EXPECT_NE(terrain.getSolidChunk(1, 2, 1), nullptr);
    EXPECT_EQ(terrain.getSolidChunk(2, 0, 0), nullptr);
    EXPECT_EQ(terrain.getSolidChunk(0, 3, 0), nullptr);
    EXPECT_EQ(terrain.getSolidChunk(0, 0, -1), nullptr);
    EXPECT_EQ(terrain.getPlantChunk(0, 0, 2), nullptr);
    EXPECT_EQ(terrain.getChunkForBlock(2, 14, 29, 14), terrain.getPlantChunk(1, 2, 1));
    EXPECT_NE(terrain.getPlantChunk(1, 2, 1), terrain.getSolidChunk(1, 2, 1));
    // The water mesh for any cell, inside or not.
    EXPECT_EQ(terrain.getChunkForBlock(1, 0, 0, 0), terrain.waterMesh);
    EXPECT_EQ(terrain.getChunkForBlock(1, -100, 5000, 7), terrain.waterMesh);
    EXPECT_EQ(terrain.getChunkForBlock(0, 20, 0, 0), nullptr);
    // 2 x 3 x 2 chunks of two meshes each, and the water mesh.
    EXPECT_EQ(terrain.meshes.size(), 2u * 3 * 2 * 2 + 1);
    const TerrainShape* chunk = terrain.getSolidChunk(1, 2, 1);
    // A chunk spans 500 units, so the centre is at 1.5 * 500 = 750 and 2.5 * 500 = 1250. It is the
    // centre of a full chunk, although the world itself ends at x = 750.
    EXPECT_FLOAT_EQ(chunk->chunkCenter.x, 750.0f);
    EXPECT_FLOAT_EQ(chunk->chunkCenter.y, 1250.0f);
    EXPECT_FLOAT_EQ(chunk->chunkCenter.z, 750.0f);
    EXPECT_EQ(chunk->kind, TerrainShape::kSolidKind);
    EXPECT_EQ(terrain.getPlantChunk(1, 2, 1)->kind, TerrainShape::kPlantKind);
}

TEST_F(TerrainGridTest, ConversionsBetweenPointsAndCells)
{
    Terrain terrain(100, 30, 100);
    // Unlike the lookups, this conversion clamps each axis to the grid: 1e6 / 50 is 20000 and
    // becomes 99, -5 becomes 0.
    const CellCoords clamped = terrain.worldToBlockCoords(Vec3{1e6f, -5.0f, 20.0f});
    EXPECT_EQ(clamped.x, 99.0f);
    EXPECT_EQ(clamped.y, 0.0f);
    EXPECT_EQ(clamped.z, 0.0f);
    const CellCoords inside = terrain.worldToBlockCoords(Vec3{149.9f, 1499.0f, 4999.9f});
    EXPECT_EQ(inside.x, 2.0f);
    EXPECT_EQ(inside.y, 29.0f);
    EXPECT_EQ(inside.z, 99.0f);
    EXPECT_FALSE(terrain.isInsideWorld(5000, 0, 0));
    EXPECT_TRUE(terrain.isInsideWorld(4999.9f, 0, 0));
    // Stricter than the cell lookup: -0.01 would truncate to cell 0, yet the point is not inside
    // the world.
    EXPECT_FALSE(terrain.isInsideWorld(-0.01f, 0, 0));
    const CellCoords corner = terrain.getBlockCorner(3, 4, 5);
    const CellCoords center = terrain.getBlockCenter(3, 4, 5);
    EXPECT_EQ(corner.x, 150.0f);
    EXPECT_EQ(corner.y, 200.0f);
    EXPECT_EQ(corner.z, 250.0f);
    EXPECT_EQ(center.x, 175.0f);
    EXPECT_EQ(center.y, 225.0f);
    EXPECT_EQ(center.z, 275.0f);
    // Every cell edge maps to its own cell.
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(terrain.worldToCell(i * 50.0f), i);
}

} // namespace

namespace {

class TerrainPlaceholderTest : public WorldTest {};

TEST_F(TerrainPlaceholderTest, OneSharedBlockPerTypeOwnedByTheTerrain)
{
    auto terrain = std::make_unique<Terrain>(5, 5, 5);
    Block* grass = terrain->getPlaceholderBlock(9);
    ASSERT_NE(grass, nullptr);
    EXPECT_TRUE(grass->placeholder);
    EXPECT_EQ(grass->getTeam(), 0);
    EXPECT_EQ(grass->getOwner(), 255);
    EXPECT_EQ(terrain->getPlaceholderBlock(9), grass);
    EXPECT_NE(terrain->getPlaceholderBlock(11), grass);
    // Type 105 gets no placeholder, and the failed request leaves no entry behind, so the count
    // below stays at 2.
    EXPECT_EQ(terrain->getPlaceholderBlock(105), nullptr);
    EXPECT_EQ(terrain->placeholderBlocks.size(), 2u);
    // Many cells, one block; placeholders take no damage and have no neighbours.
    for (int32_t x = 0; x < 5; ++x)
        terrain->setCellBlock(grass, x, 1, 0);
    EXPECT_FALSE(grass->takeDamage(0, 1000.0f, 1.0f));
    EXPECT_EQ(grass->getBlockAbove(), nullptr);
    // The terrain queues each placeholder for deletion once, however many cells it filled.
    terrain.reset();
    // Two types were requested, so there are two entries, although grass filled five cells.
    EXPECT_EQ(blockDeleteQueue().size(), 2u);
}

} // namespace

#include "game/world/TerrainPath.h"

namespace {

class TerrainLifetimeTest : public WorldTest {};

TEST_F(TerrainLifetimeTest, TheClaimGridForgetsAGoneTerrain)
{
    auto other = std::make_unique<Terrain>(3, 3, 3);
    {
        // The inner scope destroys this terrain while the claim grid still refers to it.
        Terrain terrain(4, 4, 4);
        buildGoalClaimGrid(&terrain);
        ASSERT_EQ(getPathTerrain(), &terrain);
        ASSERT_TRUE(tryClaimCell(1, 1, 1));
    }
    EXPECT_EQ(getPathTerrain(), nullptr);
    EXPECT_FALSE(tryClaimCell(1, 1, 1));
    // A terrain that does not own the grid leaves it alone.
    Terrain current(4, 4, 4);
    buildGoalClaimGrid(&current);
    // The grid may be cleared only by the terrain it was built for; without that check this would
    // drop current.
    other.reset();
    EXPECT_EQ(getPathTerrain(), &current);
    buildGoalClaimGrid(nullptr);
}

} // namespace
