#pragma once

#include <cstdint>

#include "velmar/engine/math/Vec3.h"

class Block;
class BlockFace;
class Terrain;
class TurretBlock;
struct TurnActionRecord;

// Helpers shared by the special turret kinds: the floor-standing launchers
// and the turrets aimed at a tapped block face.
namespace specialturrets {

// Only the bottom face holds: the block stands on a floor and nothing
// attaches to its other faces.
void standOnFloorOnly(Block& block);
// The floor mount whatever face was given: mount face 0, the base model in
// rotation order 8 and lifted by one unit; attach levels and angles stay.
void mountOnFloor(TurretBlock& turret);
// The base model alone, unscaled, as the block's model; a missing model
// leaves the turret without one.
void createBaseModel(TurretBlock& turret, const char* name);

struct Cell {
    int32_t x = -1;
    int32_t y = -1;
    int32_t z = -1;
};

// The cell of the face's block. A shared placeholder (untouched natural
// ground) holds no cell of its own: the action's target cell stands for it.
Cell faceBlockCell(const TurnActionRecord& action, const BlockFace& face);
// The cell of the block a ray met through that face at the hit point.
Cell hitBlockCell(const Terrain& terrain, const BlockFace& face, const Vec3& hit);
// The cell one step out of the face, in the face's direction.
Cell cellInFront(const Cell& cell, int32_t direction);
// The centre of a cell in world units.
Vec3 cellCenter(const Terrain& terrain, const Cell& cell);

} // namespace specialturrets
