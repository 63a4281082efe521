// Every change of the block world goes through these operations: they keep
// the grid, the block lists, the chunk block lists and the deferred work
// queues consistent, and announce placements and removals.

#include <algorithm>
#include <cstdint>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/FaceDirection.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/math/MathHelpers.h"

namespace {

constexpr int32_t kNaturalKind = 1;
constexpr int32_t kMineralDeposit = 80;
constexpr int32_t kIce = 8;
constexpr int32_t kWater = 5;
constexpr int kHoldingLevel = 3;

bool isRegistered(const Block* block)
{
    return block->getKind() != kNaturalKind || block->getTypeId() == kMineralDeposit;
}

// The two touching faces hold when both attach at level 3 or more; liquid
// holds liquid.
bool holds(const Block* neighbour, int neighbourFace, const Block* block, int blockFace)
{
    if (!neighbour)
        return false;
    if (neighbour->liquid && block->liquid)
        return true;
    return neighbour->faces[neighbourFace]->getAttachLevel() >= kHoldingLevel &&
           block->faces[blockFace]->getAttachLevel() >= kHoldingLevel;
}

void dispatchBlockEvent(Terrain& terrain, int32_t type, int32_t blockId, int32_t x, int32_t y, int32_t z)
{
    DataEvent event(type, &terrain);
    event.intValues["blockId"] = blockId;
    event.intValues["x"] = x;
    event.intValues["y"] = y;
    event.intValues["z"] = z;
    terrain.dispatchEventObject(&event);
}

CellCoords cellOf(int32_t x, int32_t y, int32_t z)
{
    return CellCoords{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// A cell a block left in a built world: the faces around it, its
// neighbours' support (unless liquid left), the column's shade and the lights
// nearby (unless the block let light through anyway).
void cellEmptied(Terrain& terrain, const Block* block, int32_t x, int32_t y, int32_t z)
{
    terrain.updateBlockFaces(x, y, z);
    if (!block->liquid)
        terrain.supportQueue.push_back(cellOf(x, y, z));
    terrain.updateColumnShading(x, z, nullptr);
    if (!block->transparent)
        terrain.markLightsNear(x, y, z);
    // Water next to the gap runs into it at once.
    if (!block->liquid)
        terrain.flowLiquidAt(x, y, z);
}

// A cell offset from outside never wraps around: the sum saturates and the
// grid's bounds check refuses it.
int32_t offsetCell(int32_t cell, int32_t offset)
{
    return truncateToInt32(static_cast<double>(cell) + offset);
}

void leaveChunk(Block* block)
{
    if (TerrainShape* chunk = block->chunk)
        chunk->meshBlocks.remove(block);
}

}  // namespace

void Terrain::registerBlockLists(Block* block)
{
    if (!isRegistered(block))
        return;
    blocksByTeam[block->getTeam()].push_back(block);
    blocksByKind[block->getKind()].push_back(block);
}

void Terrain::unregisterBlockLists(Block* block)
{
    if (!isRegistered(block))
        return;
    if (auto list = blocksByTeam.find(block->getTeam()); list != blocksByTeam.end())
        list->second.remove(block);
    if (auto list = blocksByKind.find(block->getKind()); list != blocksByKind.end())
        list->second.remove(block);
}

bool Terrain::findAttachingNeighbour(Block* block, int32_t x, int32_t y, int32_t z)
{
    if (y == 0 || floatingBlocks)
        return true;
    // Nothing holds a cell outside the world, and its neighbours' coordinates
    // could overflow.
    if (!block || !isInside(x, y, z))
        return false;
    // Liquid holds liquid vertically too; a block that floats (waterPlacement
    // 2) is also held by the liquid under it.
    Block* below = getBlockAt(x, y - 1, z);
    if (below && below->liquid && block->waterPlacement == 2)
        return true;
    return holds(below, FaceTop, block, FaceBottom) ||
           holds(getBlockAt(x, y + 1, z), FaceBottom, block, FaceTop) ||
           holds(getBlockAt(x - 1, y, z), FacePlusX, block, FaceMinusX) ||
           holds(getBlockAt(x + 1, y, z), FaceMinusX, block, FacePlusX) ||
           holds(getBlockAt(x, y, z - 1), FacePlusZ, block, FaceMinusZ) ||
           holds(getBlockAt(x, y, z + 1), FaceMinusZ, block, FacePlusZ);
}

Block* Terrain::addBlockAt(Block* block, int32_t x, int32_t y, int32_t z)
{
    if (!block || !isInside(x, y, z))
        return nullptr;
    const bool built = isBuilt();
    if (built) {
        if (!(block->structure && block->structure->rigid) && !findAttachingNeighbour(block, x, y, z))
            return nullptr;
        if (!block->canBeAddedAt(x, y, z))
            return nullptr;
        if (Block* occupant = getBlockAt(x, y, z)) {
            if (occupant == block)
                return nullptr;
            if (!block->replacesTarget && !occupant->replaceable &&
                !(occupant->liquid && (block->waterPlacement == 1 || block->liquid)))
                return nullptr;
            removeBlockAt(x, y, z);
            // Removed ice leaves water behind, which a block that may be built
            // into water replaces as well.
            Block* left = getBlockAt(x, y, z);
            if (left && left->liquid && (block->waterPlacement == 1 || block->liquid))
                removeBlockAt(x, y, z);
        }
    }
    // A cell that is still taken (an unbuilt world's caller broke its promise,
    // or removed ice left water this block may not replace) would leave the
    // block registered but owned by no cell.
    if (getBlockAt(x, y, z))
        return nullptr;
    registerBlockLists(block);
    if (block->active)
        activeBlocks.push_back(block);
    moveBlock(block, x, y, z);
    block->onAddedToTerrain();
    // A block may take itself out again while it is added (a door whose
    // column cannot be built): the caller must not count it as placed.
    if (block->markedForDeletion)
        return nullptr;
    if (built)
        dispatchBlockEvent(*this, kBlockAddedEvent, block->objectId, x, y, z);
    return block;
}

Block* Terrain::createBlockAt(int32_t typeId, int32_t x, int32_t y, int32_t z, int32_t team, int32_t owner)
{
    Block* block = createBlock(this, typeId, team, owner);
    if (!block)
        return nullptr;
    if (!addBlockAt(block, x, y, z)) {
        block->markForDeletion(true);
        return nullptr;
    }
    return block;
}

Block* Terrain::replaceBlockAt(int32_t typeId, int32_t x, int32_t y, int32_t z)
{
    removeBlockAt(x, y, z);
    return createBlockAt(typeId, x, y, z, 0, 255);
}

Block* Terrain::replaceBlock(Block* block, int32_t typeId)
{
    if (!block)
        return nullptr;
    return replaceBlockAt(typeId, block->cellX, block->cellY, block->cellZ);
}

Block* Terrain::replaceBlockAtWith(Block* block, int32_t x, int32_t y, int32_t z)
{
    removeBlockAt(x, y, z);
    return addBlockAt(block, x, y, z);
}

void Terrain::removeBlockAt(int32_t x, int32_t y, int32_t z)
{
    Block* block = getBlockAt(x, y, z);
    if (!block)
        return;
    if (block->placeholder) {
        setCellBlock(nullptr, x, y, z);
        return;
    }
    const int32_t id = block->objectId;
    block->unlinkFaces(true);
    setCellBlock(nullptr, x, y, z);
    if (block->active)
        activeBlocks.remove(block);
    unregisterBlockLists(block);
    leaveChunk(block);
    block->onRemovedFromTerrain();
    block->markForDeletion(true);

    const bool built = isBuilt();
    if (built)
        cellEmptied(*this, block, x, y, z);
    if (block->getTypeId() == kIce)
        createBlockAt(kWater, x, y, z, 0, 255);
    markWalkabilityChanged();
    if (built)
        dispatchBlockEvent(*this, kBlockRemovedEvent, id, x, y, z);
    if (BlockStructure* structure = block->structure)
        structure->removeBlock(block);
}

void Terrain::removeBlock(Block* block)
{
    if (!block || block->markedForDeletion || block->placeholder)
        return;
    if (block->falling) {
        block->unlinkFaces(true);
        fallingBlocks.remove(block);
        leaveChunk(block);
        updateColumnShading(block->cellX, block->cellZ, nullptr);
        block->onRemovedFromTerrain();
        block->markForDeletion(true);
        if (isBuilt())
            dispatchBlockEvent(*this, kBlockRemovedEvent, block->objectId, -1, -1, -1);
        if (BlockStructure* structure = block->structure)
            structure->removeBlock(block);
        return;
    }
    if (getBlockAt(block->cellX, block->cellY, block->cellZ) == block) {
        removeBlockAt(block->cellX, block->cellY, block->cellZ);
        return;
    }
    block->unlinkFaces(true);
    // Its mesh must not keep a block that is about to be deleted.
    leaveChunk(block);
    if (block->active)
        activeBlocks.remove(block);
    unregisterBlockLists(block);
    block->markForDeletion(true);
}

bool Terrain::moveBlock(Block* block, int32_t x, int32_t y, int32_t z)
{
    if (!block || !isInside(x, y, z) || getBlockAt(x, y, z))
        return false;
    TerrainShape* target = getChunkForBlock(block->meshKind, x, y, z);
    const bool built = isBuilt();

    const int32_t oldX = block->cellX;
    const int32_t oldY = block->cellY;
    const int32_t oldZ = block->cellZ;
    if (getBlockAt(oldX, oldY, oldZ) == block) {
        // Its faces' links belong to the old place; the new cell links them again.
        block->unlinkFaces(false);
        setCellBlock(nullptr, oldX, oldY, oldZ);
        if (built)
            cellEmptied(*this, block, oldX, oldY, oldZ);
    }
    TerrainShape* chunk = block->chunk;
    if (chunk && chunk != target) {
        block->setChunk(nullptr);
        chunk->meshBlocks.remove(block);
        chunk = nullptr;
    }
    setCellBlock(block, x, y, z);
    if (target && target != chunk)
        target->meshBlocks.push_back(block);
    block->setChunk(target);
    block->moveToCell(x, y, z);
    if (block->liquid) {
        Block* above = getBlockAt(x, y + 1, z);
        block->height = above && above->liquid ? 50 : 35;
    }
    if (built) {
        if (block->liquid)
            liquidFlowQueue.push_back(cellOf(x, y, z));
        updateBlockFaces(x, y, z);
        updateColumnShading(x, z, block);
        if (!block->transparent)
            markLightsNear(x, y, z);
        markWalkabilityChanged();
    }
    return true;
}

bool Terrain::canPlaceStructureAt(BlockStructure* structure, int32_t x, int32_t y, int32_t z, bool ignoreBlocks)
{
    if (!structure || structure->blocks.empty())
        return false;
    const Vec3 anchor = structure->getCell();
    bool held = false;
    for (Block* block : structure->blocks) {
        const Vec3 cell = block->getCell();
        const int32_t tx = truncateToInt32(static_cast<double>(cell.x) + x - anchor.x);
        const int32_t ty = truncateToInt32(static_cast<double>(cell.y) + y - anchor.y);
        const int32_t tz = truncateToInt32(static_cast<double>(cell.z) + z - anchor.z);
        if (!isInside(tx, ty, tz))
            return false;
        if (!ignoreBlocks && getBlockAt(tx, ty, tz))
            return false;
        if (!block->canBeAddedAt(tx, ty, tz))
            return false;
        if (!held)
            held = findAttachingNeighbour(block, tx, ty, tz);
    }
    return held;
}

BlockStructure* Terrain::placeStructureAt(BlockStructure* structure, int32_t x, int32_t y, int32_t z, bool clear)
{
    if (!canPlaceStructureAt(structure, x, y, z, clear))
        return nullptr;
    if (clear) {
        // Only the part of the box inside the world can hold anything.
        const int32_t x0 = std::max(x, 0);
        const int32_t y0 = std::max(y, 0);
        const int32_t z0 = std::max(z, 0);
        const int32_t x1 = std::min(offsetCell(x, truncateToInt32(structure->sizeX)), getSizeX());
        const int32_t y1 = std::min(offsetCell(y, truncateToInt32(structure->sizeY)), getSizeY());
        const int32_t z1 = std::min(offsetCell(z, truncateToInt32(structure->sizeZ)), getSizeZ());
        for (int32_t cx = x0; cx < x1; ++cx)
            for (int32_t cz = z0; cz < z1; ++cz)
                for (int32_t cy = y0; cy < y1; ++cy)
                    removeBlockAt(cx, cy, cz);
    }
    structure->terrain = this;
    structure->cellX = static_cast<float>(x);
    structure->cellY = static_cast<float>(y);
    structure->cellZ = static_cast<float>(z);
    std::vector<Block*> members = structure->blocks;
    for (Block* block : members) {
        // A member refused its cell (two members of a bad record claiming one)
        // would belong to no cell: it is queued for deletion and leaves the
        // structure when deleted.
        if (!addBlockAt(block, offsetCell(x, block->cellX), offsetCell(y, block->cellY), offsetCell(z, block->cellZ)))
            block->markForDeletion(true);
    }
    return structure;
}
