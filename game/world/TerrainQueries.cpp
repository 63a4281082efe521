// The terrain's questions about the world: lines of cells, column heights,
// passability, characters by cell or id, counts, and dropping a character
// onto the ground of a column.
#include "game/world/Terrain.h"

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/TerrainCharacter.h"
#include "velmar/engine/math/MathHelpers.h"

namespace {

// The first block from (x, y, z) stepping by (dx, dy, dz); the walk ends on
// leaving the world, so a start outside on another axis finds nothing.
Block* firstBlockAlong(const Terrain& terrain, int32_t x, int32_t y, int32_t z, int dx, int dy, int dz)
{
    // The start cell is tested before the first step, so a block there is the answer itself. At
    // least one of dx, dy and dz must be non-zero, or an empty start cell would keep the loop
    // going forever.
    while (terrain.isInside(x, y, z)) {
        if (Block* block = terrain.getBlockAt(x, y, z))
            return block;
        x += dx;
        y += dy;
        z += dz;
    }
    return nullptr;
}

int32_t cellOf(const Terrain& terrain, float world)
{
    return terrain.worldToCell(world);
}

// The state of a character that has just landed.
constexpr int16_t kLandedState = 320;

} // namespace

// A negative typeId or team switches that filter off: (-1, 2) counts team 2's blocks of every
// type, and (-1, -1) counts every non-null entry.
int Terrain::countBlocks(int32_t typeId, int32_t team)
{
    int count = 0;
    for (Block* block : blocks) {
        if (!block)
            continue;
        if (typeId >= 0 && block->getTypeId() != typeId)
            continue;
        if (team >= 0 && block->getTeam() != team)
            continue;
        ++count;
    }
    return count;
}

// The cell at y counts as below. A caller that wants only what lies under its own block must pass
// y - 1. A start above the top row returns null even when the column holds blocks.
Block* Terrain::findBlockBelow(int32_t x, int32_t y, int32_t z)
{
    return firstBlockAlong(*this, x, y, z, 0, -1, 0);
}

Block* Terrain::findBlockBelowWorld(float x, float y, float z)
{
    return findBlockBelow(cellOf(*this, x), cellOf(*this, y), cellOf(*this, z));
}

Block* Terrain::findBlockAbove(int32_t x, int32_t y, int32_t z)
{
    return firstBlockAlong(*this, x, y, z, 0, 1, 0);
}

Block* Terrain::findBlockAboveWorld(float x, float y, float z)
{
    return findBlockAbove(cellOf(*this, x), cellOf(*this, y), cellOf(*this, z));
}

Block* Terrain::findBlockTowardMinusX(int32_t x, int32_t y, int32_t z)
{
    return firstBlockAlong(*this, x, y, z, -1, 0, 0);
}

Block* Terrain::findBlockTowardMinusXWorld(float x, float y, float z)
{
    return findBlockTowardMinusX(cellOf(*this, x), cellOf(*this, y), cellOf(*this, z));
}

Block* Terrain::findBlockTowardPlusX(int32_t x, int32_t y, int32_t z)
{
    return firstBlockAlong(*this, x, y, z, 1, 0, 0);
}

Block* Terrain::findBlockTowardPlusXWorld(float x, float y, float z)
{
    return findBlockTowardPlusX(cellOf(*this, x), cellOf(*this, y), cellOf(*this, z));
}

Block* Terrain::findBlockTowardMinusZ(int32_t x, int32_t y, int32_t z)
{
    return firstBlockAlong(*this, x, y, z, 0, 0, -1);
}

Block* Terrain::findBlockTowardMinusZWorld(float x, float y, float z)
{
    return findBlockTowardMinusZ(cellOf(*this, x), cellOf(*this, y), cellOf(*this, z));
}

Block* Terrain::findBlockTowardPlusZ(int32_t x, int32_t y, int32_t z)
{
    return firstBlockAlong(*this, x, y, z, 0, 0, 1);
}

Block* Terrain::findBlockTowardPlusZWorld(float x, float y, float z)
{
    return findBlockTowardPlusZ(cellOf(*this, x), cellOf(*this, y), cellOf(*this, z));
}

// Returns the y of the last block in the unbroken natural run that starts at y = 0. Natural blocks
// at 0, 1, 2 and 5 give 2, because the gap at 3 ends the run. A result of 0 means either one
// natural block or none, so callers can't tell an empty column from it.
int Terrain::getTerrainColumnHeight(int32_t x, int32_t z)
{
    int top = 0;
    for (int32_t y = 0; y < sizeY; ++y) {
        Block* block = getBlockAt(x, y, z);
        if (!block || block->getKind() != BlockKindNatural)
            break;
        top = y;
    }
    return top;
}

bool Terrain::isCellPassable(int32_t x, int32_t y, int32_t z)
{
    Block* block = getBlockAt(x, y, z);
    return !block || block->passable;
}

bool Terrain::isCellPassableWorld(float x, float y, float z)
{
    return isCellPassable(cellOf(*this, x), cellOf(*this, y), cellOf(*this, z));
}

// A character blocks a cell in two ways: by the cells its body spans at its current position, and
// by the cell recorded through setOccupiedCell, which can differ from it.
bool Terrain::isCellFreeOfCharacters(int32_t x, int32_t y, int32_t z)
{
    for (TerrainCharacter* character : characters) {
        const Vec3 position = character->getPosition();
        if (truncateToInt32(position.x / kBlockSize) == x && truncateToInt32(position.z / kBlockSize) == z) {
            // The added 25 units make a character slightly under a cell boundary count as based in
            // the upper cell.
            const int32_t base = truncateToInt32((position.y + 25.0f) / kBlockSize);
            if (y == base)
                return false;
            // The cells above the base up to the head: a run, so one test.
            const float top = position.y + character->getHeight();
            // The comparison is strict, so a head that just reaches the floor of a cell leaves
            // that cell free.
            if (y > base && static_cast<float>(y) * kBlockSize < top)
                return false;
        }
        // Immobilized characters are judged by position alone; their recorded cell is ignored.
        if (!character->isImmobilized()) {
            const Vec3 occupied = character->getOccupiedCell();
            if (occupied.x == static_cast<float>(x) && occupied.y == static_cast<float>(y) &&
                occupied.z == static_cast<float>(z))
                return false;
        }
    }
    return true;
}

TerrainCharacter* Terrain::getCharacterById(int32_t id)
{
    for (TerrainCharacter* character : characters)
        if (character->objectId == id)
            return character;
    return nullptr;
}

// Matches only the one cell the character reports, so a cell filled just by its upper body yields
// null here although isCellFreeOfCharacters calls it taken.
TerrainCharacter* Terrain::getCharacterAtCell(int32_t x, int32_t y, int32_t z)
{
    for (TerrainCharacter* character : characters) {
        const Vec3 cell = character->getCellPosition();
        if (cell.x == static_cast<float>(x) && cell.y == static_cast<float>(y) && cell.z == static_cast<float>(z))
            return character;
    }
    return nullptr;
}

TerrainCharacter* Terrain::getCharacterAtWorld(float x, float y, float z)
{
    return getCharacterAtCell(cellOf(*this, x), cellOf(*this, y), cellOf(*this, z));
}

TerrainCharacter* Terrain::getCharacterAtPosition(const Vec3& position)
{
    return getCharacterAtWorld(position.x, position.y, position.z);
}

// A negative team counts everyone in the list, including characters marked dead.
int Terrain::countCharacters(int32_t team)
{
    int count = 0;
    for (TerrainCharacter* character : characters)
        if (team < 0 || character->team == team)
            ++count;
    return count;
}

// Immobilized characters go to the centre of the requested cell; others are set on the ground
// found in the column.
void Terrain::placeCharacterAt(TerrainCharacter* character, int32_t x, int32_t y, int32_t z)
{
    if (!character)
        return;
    x = x < 0 ? 0 : (x >= sizeX ? sizeX - 1 : x);
    z = z < 0 ? 0 : (z >= sizeZ ? sizeZ - 1 : z);
    character->velocity = Vec3{};
    // Taken from the requested y, before the search changes it. Only x and z of this centre
    // survive for a character that isn't immobilized.
    const CellCoords centre = getBlockCenter(x, y, z);
    Vec3 position{centre.x, centre.y, centre.z};
    Block* ground = nullptr;

    if (!character->isImmobilized()) {
        // A solid block whose top is covered is not stood on: the search goes
        // through it.
        const auto coveredOrPassable = [](Block* block) {
            if (block->passable)
                return true;
            // A block with no top face counts as uncovered and can be stood on.
            BlockFace* top = block->getFace(FaceTop);
            return top && top->blocked;
        };
        // Cells above the world are empty: start the search at its top row
        // so a coordinate from a record cannot make the walk arbitrarily long.
        if (y >= sizeY)
            y = sizeY - 1;
        Block* block = getBlockAt(x, y, z);
        // Goes down to the first block that can be stood on, or to row 0. From y = 5 with 5 and 4
        // empty and an open solid block at 3, it stops at 3.
        while ((!block || coveredOrPassable(block)) && y >= 1) {
            --y;
            block = getBlockAt(x, y, z);
        }
        // Runs only when the descent ended on an unsuitable block, and climbs until a block can be
        // stood on or a cell is empty. With covered blocks at 0 to 3 and an open one at 4, a start
        // at 2 sinks to 0, then rises to 4.
        while (block && coveredOrPassable(block)) {
            ++y;
            block = getBlockAt(x, y, z);
        }
        // One unit above the block's top: corner.y 300 and height 100 give 401. With no ground the
        // height is 0.
        position.y = block ? block->corner.y + static_cast<float>(block->height) + 1.0f : 0.0f;
        ground = block;
    }
    character->setPosition(position.x, position.y, position.z);
    // It stands on the top face of the ground block found.
    character->setOccupiedCell(ground ? static_cast<int32_t>(FaceTop) : -1, static_cast<float>(x),
                               static_cast<float>(y), static_cast<float>(z));
    character->updateCell();
    // Landing comes last, so onLand runs with the new position, the jump cleared and the landed
    // state set. A character that wasn't airborne keeps its state.
    if (character->isAirborne()) {
        character->jumping = false;
        character->setState(kLandedState);
        character->onLand();
    }
}
