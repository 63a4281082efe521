/*
 * Builds the box of cells that holds the block world, answers lookups in it and takes it apart at
 * the end. The constructor fixes the clamped sizes, allocates one block pointer and one record per
 * cell, and creates the chunk meshes plus a single water mesh. World coordinates go through
 * worldToCell, then the bounds test in isInside, and only then through cellIndex into the flat
 * arrays, so a lookup outside gives null. Untouched cells can share one placeholder block per
 * type, which is why the destructor handles those apart from ordinary blocks.
 */
#include "game/world/Terrain.h"

#include <algorithm>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockHighlight.h"
#include "game/blocks/BlockStructure.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/TerrainItem.h"
#include "game/world/TerrainMap.h"
#include "game/world/TerrainPath.h"
#include "velmar/engine/math/MathHelpers.h"

namespace {

// 0 or a negative size becomes 1 and 300 becomes 256, so the highest coordinate, 255, still fits
// the byte fields of a cell record.
int32_t clampSize(int32_t size)
{
    return std::clamp(size, 1, Terrain::kMaxSize);
}

// Rounds up so that a partly filled last chunk is counted: 25 cells in chunks of 10 give 34 / 10 =
// 3.
int32_t chunkCount(int32_t size, int32_t chunk)
{
    return (size + chunk - 1) / chunk;
}

// Null for an index outside the built chunk grid.
TerrainShape* chunkAt(const std::vector<std::vector<std::vector<TerrainShape*>>>& grid, int32_t cx, int32_t cy,
                      int32_t cz)
{
    if (cx < 0 || cy < 0 || cz < 0 || cx >= static_cast<int32_t>(grid.size()))
        return nullptr;
    const auto& plane = grid[cx];
    // cy is tested first; plane[cy] may only be read once that index is known to exist.
    if (cy >= static_cast<int32_t>(plane.size()) || cz >= static_cast<int32_t>(plane[cy].size()))
        return nullptr;
    return plane[cy][cz];
}

} // namespace

// The base class is initialised before sizeX, sizeY and sizeZ, so the raw arguments are clamped
// again for it instead of reading the members.
Terrain::Terrain(int32_t x, int32_t y, int32_t z)
    : TerrainShape(kTerrainKind, static_cast<float>(clampSize(x)), static_cast<float>(clampSize(y)),
                   static_cast<float>(clampSize(z))),
      sizeX(clampSize(x)), sizeY(clampSize(y)), sizeZ(clampSize(z))
{
    className = "Terrain";
    setCulling(1, true);
    supportQueue.reserve(64);

    blocks.assign(static_cast<size_t>(sizeX) * sizeY * sizeZ, nullptr);
    cells.resize(blocks.size());
    for (int32_t cx = 0; cx < sizeX; ++cx)
        for (int32_t cy = 0; cy < sizeY; ++cy)
            for (int32_t cz = 0; cz < sizeZ; ++cz) {
                TerrainCell& cell = cells[cellIndex(cx, cy, cz)];
                cell.x = static_cast<uint8_t>(cx);
                cell.y = static_cast<uint8_t>(cy);
                cell.z = static_cast<uint8_t>(cz);
            }

    // Two meshes per chunk, solid then plant, cz innermost.
    const int32_t chunksX = chunkCount(sizeX, chunkSize);
    const int32_t chunksY = chunkCount(sizeY, chunkSize);
    const int32_t chunksZ = chunkCount(sizeZ, chunkSize);
    const float edge = static_cast<float>(chunkSize);
    const float chunkExtent = kBlockSize * edge;
    // The inner vectors start out filled with null pointers, and the copy below gives the plant
    // grid the same shape. The loop then fills both.
    solidChunks.assign(chunksX, std::vector<std::vector<TerrainShape*>>(chunksY, std::vector<TerrainShape*>(chunksZ)));
    plantChunks = solidChunks;
    for (int32_t cx = 0; cx < chunksX; ++cx)
        for (int32_t cy = 0; cy < chunksY; ++cy)
            for (int32_t cz = 0; cz < chunksZ; ++cz)
                for (int32_t meshKind : {kSolidKind, kPlantKind}) {
                    auto* mesh = new TerrainShape(meshKind, edge, edge, edge);
                    mesh->terrain = this;
                    mesh->chunkIndex = {static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)};
                    // The middle of the chunk in world units: with 10 cells of 50 a chunk spans
                    // 500, so chunk 0 is centred at 250 and chunk 2 at 1250.
                    mesh->chunkCenter = {(cx + 0.5f) * chunkExtent, (cy + 0.5f) * chunkExtent,
                                         (cz + 0.5f) * chunkExtent};
                    addChild(mesh);
                    meshes.push_back(mesh);
                    (meshKind == kSolidKind ? solidChunks : plantChunks)[cx][cy][cz] = mesh;
                }

    waterMesh = new TerrainShape(kWaterKind, sizeInBlocks.x, sizeInBlocks.y, sizeInBlocks.z);
    waterMesh->terrain = this;
    waterMesh->attachTextures();
    waterMesh->chunkCenter = {sizeX * kBlockSize / 2.0f, sizeY * kBlockSize / 2.0f, sizeZ * kBlockSize / 2.0f};
    addChild(waterMesh);
    meshes.push_back(waterMesh);

    setUpLighting();
}

Terrain::~Terrain()
{
    // The shared goal-claim grid must never point at a terrain that is gone.
    if (getPathTerrain() == this)
        buildGoalClaimGrid(nullptr);
    if (generator) {
        generator->release(1);
        generator = nullptr;
    }
    detachIconSystem();
    if (highlight) {
        highlight->release(1);
        highlight = nullptr;
    }
    // Blocks are never deleted here: marking queues them for the end of the turn.
    for (Block* block : fallingBlocks)
        block->markForDeletion(true);
    fallingBlocks.clear();
    for (Block*& block : blocks) {
        // One placeholder pointer can stand in many cells, so it is only cleared from the grid
        // here and marked once, through placeholderBlocks, further down.
        if (block && !block->placeholder) {
            block->terrain = nullptr;
            block->chunk = nullptr;
            // Its structure lets every member go and is released with them.
            if (block->structure)
                block->structure->releaseBlocks();
            block->markForDeletion(true);
        }
        block = nullptr;
    }
    blocks.clear();
    for (auto& [typeId, block] : placeholderBlocks) {
        block->terrain = nullptr;
        block->chunk = nullptr;
        block->markForDeletion(true);
    }
    placeholderBlocks.clear();
    // These lists point at blocks that were dealt with above, so they are emptied without touching
    // their elements.
    activeBlocks.clear();
    blocksByTeam.clear();
    blocksByKind.clear();
    for (TerrainShape* mesh : meshes)
        mesh->release(1);
    meshes.clear();
    solidChunks.clear();
    plantChunks.clear();
    waterMesh = nullptr;
    for (TerrainCharacter* character : characters) {
        // The back pointer goes first: a character that someone else still holds survives the
        // release and must not reach this terrain.
        character->terrain = nullptr;
        character->release(1);
    }
    characters.clear();
    for (TerrainItem* item : items) {
        item->terrain = nullptr;
        item->release(1);
    }
    items.clear();
    releaseLights();
}

bool Terrain::isBuilt() const
{
    return notBuilt == 0;
}

void Terrain::markWalkabilityChanged()
{
    walkabilityChanged = true;
}

Block* Terrain::getPlaceholderBlock(int32_t typeId)
{
    auto found = placeholderBlocks.find(typeId);
    if (found != placeholderBlocks.end())
        return found->second;
    // A failed creation is not remembered, so an unknown type is tried again on the next request.
    Block* block = createBlock(this, typeId, 0, 255);
    if (!block)
        return nullptr;
    block->placeholder = true;
    placeholderBlocks[typeId] = block;
    return block;
}

// Truncation folds the strip just below zero into cell 0: 120 gives cell 2, and -10 gives cell 0
// as well.
int32_t Terrain::worldToCell(float value) const
{
    const float cell = value * inverseBlockSize;
    return truncateToInt32(cell);
}

bool Terrain::isInside(int32_t x, int32_t y, int32_t z) const
{
    return x >= 0 && x < sizeX && y >= 0 && y < sizeY && z >= 0 && z < sizeZ;
}

// Compares the raw coordinates, so it is stricter than a lookup by cell: x = -10 is outside here
// although worldToCell makes it cell 0. NaN fails the comparisons and counts as outside.
bool Terrain::isInsideWorld(float x, float y, float z) const
{
    return x >= 0.0f && x < kBlockSize * sizeX && y >= 0.0f && y < kBlockSize * sizeY && z >= 0.0f &&
           z < kBlockSize * sizeZ;
}

Block* Terrain::getBlockAt(int32_t x, int32_t y, int32_t z) const
{
    return isInside(x, y, z) ? blocks[cellIndex(x, y, z)] : nullptr;
}

Block* Terrain::getBlockAtPosition(const Vec3& position) const
{
    return getBlockAtWorld(position.x, position.y, position.z);
}

Block* Terrain::getBlockAtWorld(float x, float y, float z) const
{
    return getBlockAt(worldToCell(x), worldToCell(y), worldToCell(z));
}

void Terrain::setCellBlock(Block* block, int32_t x, int32_t y, int32_t z)
{
    if (isInside(x, y, z))
        blocks[cellIndex(x, y, z)] = block;
}

TerrainCell* Terrain::getCellData(int32_t x, int32_t y, int32_t z)
{
    return isInside(x, y, z) ? &cells[cellIndex(x, y, z)] : nullptr;
}

TerrainCell* Terrain::getCellDataAtPosition(const Vec3& position)
{
    return getCellDataAtWorld(position.x, position.y, position.z);
}

TerrainCell* Terrain::getCellDataAtWorld(float x, float y, float z)
{
    return getCellData(worldToCell(x), worldToCell(y), worldToCell(z));
}

TerrainShape* Terrain::getSolidChunk(int32_t cx, int32_t cy, int32_t cz) const
{
    return chunkAt(solidChunks, cx, cy, cz);
}

TerrainShape* Terrain::getPlantChunk(int32_t cx, int32_t cy, int32_t cz) const
{
    return chunkAt(plantChunks, cx, cy, cz);
}

TerrainShape* Terrain::getChunkForBlock(int32_t meshKind, int32_t x, int32_t y, int32_t z) const
{
    if (meshKind == kWaterKind)
        return waterMesh;
    int32_t cx = 0, cy = 0, cz = 0;
    // A chunk size of 0 would divide by zero; everything then maps to chunk 0. With size 10, cell
    // 27 belongs to chunk 2.
    if (chunkSize != 0) {
        cx = x / chunkSize;
        cy = y / chunkSize;
        cz = z / chunkSize;
    }
    return meshKind == kPlantKind ? getPlantChunk(cx, cy, cz) : getSolidChunk(cx, cy, cz);
}

// Always yields a cell of the world: on an axis of 64 cells, -120 becomes cell 0 and 5000 becomes
// cell 63.
CellCoords Terrain::worldToBlockCoords(const Vec3& position) const
{
    return {static_cast<float>(std::clamp(worldToCell(position.x), 0, sizeX - 1)),
            static_cast<float>(std::clamp(worldToCell(position.y), 0, sizeY - 1)),
            static_cast<float>(std::clamp(worldToCell(position.z), 0, sizeZ - 1))};
}

CellCoords Terrain::getBlockCorner(int32_t x, int32_t y, int32_t z) const
{
    return {x * kBlockSize, y * kBlockSize, z * kBlockSize};
}

// 25 is half of a block's edge, so cell 2 has its centre at 125.
CellCoords Terrain::getBlockCenter(int32_t x, int32_t y, int32_t z) const
{
    return {x * kBlockSize + 25.0f, y * kBlockSize + 25.0f, z * kBlockSize + 25.0f};
}
