// Support: a block stays only while holding faces connect it to the ground.
// A group that loses its last hold leaves the grid and falls; the turn update
// moves it down and lands it here again.

#include <cmath>
#include <cstdint>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/FaceDirection.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/MathHelpers.h"

namespace {

constexpr int32_t kNaturalKind = 1;
// Both touching faces must reach this level before facesHold accepts the joint.
constexpr int kHoldingLevel = 3;

// A missing face counts as level 0, so a side without a face can never hold.
int attachLevel(const Block* block, int face)
{
    return block->faces[face] ? block->faces[face]->getAttachLevel() : 0;
}

struct Step {
    int32_t dx, dy, dz;
    int neighbourFace; // the neighbour's face touching the cell
    int ownFace;       // the cell's face touching the neighbour
};

// The order a search examines the neighbours of a cell it has reached.
constexpr Step kSearchSteps[6] = {
    {0, 1, 0, FaceBottom, FaceTop},   {-1, 0, 0, FacePlusX, FaceMinusX}, {1, 0, 0, FaceMinusX, FacePlusX},
    {0, 0, -1, FacePlusZ, FaceMinusZ}, {0, 0, 1, FaceMinusZ, FacePlusZ}, {0, -1, 0, FaceTop, FaceBottom},
};

// The order the cells around an emptied cell start their own searches.
constexpr Step kEmptiedNeighbours[6] = {
    {1, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, -1, 0, 0},
};

}  // namespace

// The weaker side decides: levels 3 and 3 hold, 3 and 2 do not.
bool facesHold(const Block* a, int faceA, const Block* b, int faceB)
{
    return attachLevel(a, faceA) >= kHoldingLevel && attachLevel(b, faceB) >= kHoldingLevel;
}

// Runs one depth-first search from each of the six neighbours of an emptied cell, crossing only
// joints that hold. A search that reaches a natural block with nothing beneath it proves its group
// grounded and changes nothing in the grid. A search that runs out of cells has collected the
// whole loose group, which then falls.
void Terrain::checkSupportAround(int32_t x, int32_t y, int32_t z)
{
    struct Pending {
        int32_t x, y, z;
    };
    std::vector<Pending> pending;
    std::vector<Pending> processed;
    for (const Step& start : kEmptiedNeighbours) {
        // Fresh stamps for every side, also those that are skipped.
        const int32_t queuedStamp = nextUniqueId();
        const int32_t visitedStamp = nextUniqueId();
        const int32_t nx = x + start.dx;
        const int32_t ny = y + start.dy;
        const int32_t nz = z + start.dz;
        if (!isInside(nx, ny, nz) || !getBlockAt(nx, ny, nz))
            continue;
        TerrainCell* startCell = getCellData(nx, ny, nz);
        // This null survives only when the start block itself turns out to be grounded; otherwise
        // the link is written again when the cell is processed.
        startCell->supportLink = nullptr;
        pending.assign(1, Pending{nx, ny, nz});
        processed.clear();
        TerrainCell* previous = nullptr;
        bool grounded = false;
        while (!pending.empty()) {
            const Pending c = pending.back();
            const Block* block = getBlockAt(c.x, c.y, c.z);
            // Tested before the cell is popped or expanded, so the search stops at the first
            // ground it meets. The blocks gathered so far are then simply forgotten.
            if (block->getKind() == kNaturalKind && !findBlockBelow(c.x, c.y - 1, c.z)) {
                grounded = true;
                break;
            }
            pending.pop_back();
            TerrainCell* cell = getCellData(c.x, c.y, c.z);
            cell->searchStamp = visitedStamp;
            // Replaces the link set when the cell was queued: processed cells form a chain in the
            // order they were taken, and the first one has no predecessor.
            cell->supportLink = previous;
            previous = cell;
            processed.push_back(c);
            // The last neighbour pushed is the first popped. The step downwards stands last in the
            // table, so the search dives towards the ground before it spreads sideways or up.
            for (const Step& step : kSearchSteps) {
                const int32_t sx = c.x + step.dx;
                const int32_t sy = c.y + step.dy;
                const int32_t sz = c.z + step.dz;
                if (!isInside(sx, sy, sz))
                    continue;
                TerrainCell* next = getCellData(sx, sy, sz);
                if (next->searchStamp == queuedStamp || next->searchStamp == visitedStamp)
                    continue;
                // Examined once per search, even when another side would hold it.
                next->searchStamp = visitedStamp;
                const Block* neighbour = getBlockAt(sx, sy, sz);
                if (!neighbour)
                    continue;
                bool held = facesHold(neighbour, step.neighbourFace, block, step.ownFace);
                // Liquid holds only a block that floats on it, never liquid.
                if (!held && step.dy < 0)
                    held = neighbour->liquid && block->waterPlacement == 2;
                if (!held)
                    continue;
                next->searchStamp = queuedStamp;
                // Links to the cell on top of the stack at this moment. It stays only for cells
                // still waiting when ground is found, as processing overwrites it.
                next->supportLink = pending.empty() ? nullptr : getCellData(pending.back().x, pending.back().y,
                                                                            pending.back().z);
                pending.push_back(Pending{sx, sy, sz});
            }
        }
        if (grounded)
            continue;
        // The blocks reached last start falling first and the start block goes last. Once they
        // have left the grid, a later side that belonged to the same group finds its cell empty
        // and is skipped.
        for (auto it = processed.rbegin(); it != processed.rend(); ++it)
            startBlockFalling(it->x, it->y, it->z, 0.0f);
    }
}

// Takes a block out of the grid and hands it to fallingBlocks with the given speed. Does nothing
// for an empty cell, for a block already falling, or while floatingBlocks is set.
void Terrain::startBlockFalling(int32_t x, int32_t y, int32_t z, float speed)
{
    Block* block = getBlockAt(x, y, z);
    if (!block || block->falling || floatingBlocks)
        return;
    // The shared placeholder stays put: a block of its own falls instead.
    if (block->placeholder) {
        block = replaceBlockAt(block->getTypeId(), x, y, z);
        if (!block || block->falling)
            return;
    }
    // Set before the callback and the structure loop, so a nested call for this block returns at
    // the first test.
    block->falling = true;
    block->onStartFalling();
    block->fallSpeed = speed;
    for (TerrainCharacter* character : characters) {
        if (character->isImmobilized())
            continue;
        // A character in the block's cell is given the same vertical speed as the block.
        const Vec3 cell = character->getOccupiedCell();
        if (cell.x == static_cast<float>(x) && cell.y == static_cast<float>(y) && cell.z == static_cast<float>(z))
            character->applyVelocity(true, 0.0f, block->fallSpeed, 0.0f);
    }
    // Its quads stay: it is still drawn while it falls.
    block->unlinkFaces(false);
    // The cell has to be empty before the neighbours' faces and the nearby lights are brought up
    // to date, or they would still see the block.
    setCellBlock(nullptr, x, y, z);
    if (block->active)
        activeBlocks.remove(block);
    unregisterBlockLists(block);
    updateBlockFaces(x, y, z);
    // An opaque block leaving may open a way for light, so the lights that reach this cell are
    // marked for a new spread. A transparent one did not stop light.
    if (!block->transparent)
        markLightsNear(x, y, z);
    fallingBlocks.push_back(block);
    if (isBuilt() && !block->liquid) {
        // The emptied cell is only queued for a support check, not searched within this call.
        supportQueue.push_back(CellCoords{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
        flowLiquidAt(x, y, z);
    }
    BlockStructure* structure = block->structure;
    // One falling member brings down its whole rigid structure. The flag is set before the loop,
    // so the members' own calls do not start the loop again.
    if (structure && structure->rigid && !structure->falling) {
        structure->falling = true;
        // The loop runs over a copy, so it stays valid should a nested call change the structure's
        // own list.
        const std::vector<Block*> members = structure->blocks;
        for (Block* member : members)
            if (getBlockAt(member->cellX, member->cellY, member->cellZ) == member)
                startBlockFalling(member->cellX, member->cellY, member->cellZ, speed);
    }
    markWalkabilityChanged();
}

// Puts a falling block back into the grid at the given cell, together with its rigid structure and
// the falling neighbours attached to it. Returns false, with the block still falling, when the
// cell cannot take it.
bool Terrain::landFallingBlock(Block* block, int32_t x, int32_t y, int32_t z)
{
    if (!block || !block->falling || block->liquid)
        return false;
    // A cell outside the world could never take it back into the grid.
    if (!isInside(x, y, z))
        return false;
    if (Block* occupant = getBlockAt(x, y, z)) {
        // Only liquid gives way, and only to a block whose waterPlacement is 1. The cell is looked
        // at again after the removal, because it must really be empty.
        if (!(occupant->liquid && block->waterPlacement == 1))
            return false;
        removeBlock(occupant);
        if (getBlockAt(x, y, z))
            return false;
    }
    // Cleared before the nested landings below, which may come back to this block and must then be
    // turned away.
    block->falling = false;
    block->onLanded();
    fallingBlocks.remove(block);
    if (block->active)
        activeBlocks.push_back(block);
    registerBlockLists(block);

    // Cells as they were before anything of this landing moved.
    const int32_t bx = block->cellX;
    const int32_t by = block->cellY;
    const int32_t bz = block->cellZ;
    BlockStructure* structure = block->structure;
    if (structure && structure->rigid && structure->falling) {
        structure->falling = false;
        // Members keep their places relative to each other by moving the same distance. If this
        // block goes from height 10 to 4, a member at 11 lands at 5.
        const float ox = static_cast<float>(x - bx);
        const float oy = static_cast<float>(y - by);
        const float oz = static_cast<float>(z - bz);
        const std::vector<Block*> members = structure->blocks;
        for (Block* member : members)
            if (member != block)
                landFallingBlock(member, truncateToInt32(ox + member->cellX), truncateToInt32(oy + member->cellY),
                                 truncateToInt32(oz + member->cellZ));
    }

    // Falling neighbours attached to it come down with it.
    bool landedOne = true;
    // A landing takes at least one block off fallingBlocks, and nested landings may take more, so
    // the iterator cannot be used further. The scan starts over after each success and ends with a
    // pass that lands nothing.
    while (landedOne) {
        landedOne = false;
        for (auto it = fallingBlocks.begin(); it != fallingBlocks.end(); ++it) {
            Block* f = *it;
            // Neighbours beside or below must fall at nearly the same speed to count as moving
            // with this block. The one directly above is taken at any speed.
            const bool closeSpeed = std::fabs(f->fallSpeed - block->fallSpeed) < 0.1f;
            bool landed = false;
            if (f->cellX == bx && f->cellZ == bz && f->cellY == by + 1) {
                if (facesHold(f, FaceBottom, block, FaceTop))
                    landed = landFallingBlock(f, f->cellX, y + 1, f->cellZ);
            } else if (f->cellY == by && closeSpeed) {
                bool held = false;
                if (f->cellX == bx + 1 && f->cellZ == bz)
                    held = facesHold(f, FaceMinusX, block, FacePlusX);
                else if (f->cellX == bx - 1 && f->cellZ == bz)
                    held = facesHold(f, FacePlusX, block, FaceMinusX);
                else if (f->cellZ == bz + 1 && f->cellX == bx)
                    held = facesHold(f, FaceMinusZ, block, FacePlusZ);
                else if (f->cellZ == bz - 1 && f->cellX == bx)
                    held = facesHold(f, FacePlusZ, block, FaceMinusZ);
                if (held)
                    landed = landFallingBlock(f, f->cellX, y, f->cellZ);
            } else if (f->cellX == bx && f->cellZ == bz && f->cellY == by - 1 && closeSpeed) {
                if (facesHold(f, FaceTop, block, FaceBottom))
                    landed = landFallingBlock(f, f->cellX, y - 1, f->cellZ);
            }
            if (landed) {
                landedOne = true;
                break;
            }
        }
    }

    // Reset only now, because the loop above compares the neighbours' speeds with the speed this
    // block fell at.
    block->fallSpeed = 0.0f;
    moveBlock(block, x, y, z);
    return true;
}
