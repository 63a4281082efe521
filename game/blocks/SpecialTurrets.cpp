/*
 * Sets up floor-standing turrets and turns a tapped or ray-hit block face into a cell and a world
 * point. For aiming, faceBlockCell or hitBlockCell names the block's cell, cellInFront steps out
 * through the face, and cellCenter gives the point. The functions share no state.
 */
#include "game/blocks/SpecialTurrets.h"

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/FaceDirection.h"
#include "game/blocks/TurretBlock.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"

namespace specialturrets {

void standOnFloorOnly(Block& block)
{
    for (int32_t i = 0; i < Block::kFaceCount; ++i)
        if (block.faces[i])
            block.faces[i]->attachLevel = i == FaceBottom ? 3 : 0;
}

void mountOnFloor(TurretBlock& turret)
{
    // The qualified call runs Block's version directly, bypassing any override in a derived class.
    turret.Block::setMountFace(static_cast<BlockFace*>(nullptr));
    turret.mountFace = FaceTop;
    if (turret.model) {
        turret.model->rotationOrder = 8;
        turret.model->translate(0.0f, 1.0f, 0.0f);
    }
}

void createBaseModel(TurretBlock& turret, const char* name)
{
    // Without a terrain no model is built, so code that follows must test turret.model, as
    // mountOnFloor does.
    if (turret.terrain)
        turret.setModel(new TerrainModel(turret.terrain, name));
}

Cell faceBlockCell(const TurnActionRecord& action, const BlockFace& face)
{
    const Block* block = face.block;
    // A negative cellX counts as having no cell, just like a placeholder.
    if (!block || block->placeholder || block->cellX < 0)
        return {action.targetCell[0], action.targetCell[1], action.targetCell[2]};
    return {block->cellX, block->cellY, block->cellZ};
}

Cell hitBlockCell(const Terrain& terrain, const BlockFace& face, const Vec3& hit)
{
    const Block* block = face.block;
    if (block && !block->placeholder && block->cellX >= 0)
        return {block->cellX, block->cellY, block->cellZ};
    // The hit lies on the face: half a unit back into the block names its cell.
    const FaceOffset out = faceOffset(face.direction);
    // With an offset of (0, 1, 0), a hit at y 12.0 becomes 11.5, on the block's side of the
    // boundary.
    const Vec3 inside{hit.x - 0.5f * out.dx, hit.y - 0.5f * out.dy, hit.z - 0.5f * out.dz};
    return {terrain.worldToCell(inside.x), terrain.worldToCell(inside.y), terrain.worldToCell(inside.z)};
}

Cell cellInFront(const Cell& cell, int32_t direction)
{
    const FaceOffset step = faceOffset(direction);
    return {cell.x + step.dx, cell.y + step.dy, cell.z + step.dz};
}

Vec3 cellCenter(const Terrain& terrain, const Cell& cell)
{
    const CellCoords p = terrain.getBlockCenter(cell.x, cell.y, cell.z);
    return {p.x, p.y, p.z};
}

} // namespace specialturrets
