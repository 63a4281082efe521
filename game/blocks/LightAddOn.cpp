/*
 * Ties a terrain light to the time the add-on is attached: onAttached adds it, translate moves it
 * with the block, and onDetached removes and releases it. The light pointer is the state they
 * share; while it is set, a second attach adds no second light.
 */
#include "game/blocks/LightAddOn.h"

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainLight.h"
#include "velmar/engine/math/MathHelpers.h"

namespace {

struct Cell {
    int32_t x, y, z;
};

Cell lightCell(const Block& block, const Vec3& offset)
{
    // Offsets are cut toward zero, so 1.9 moves the light by one cell and -0.9 by none.
    return {block.cellX + truncateToInt32(offset.x), block.cellY + truncateToInt32(offset.y),
            block.cellZ + truncateToInt32(offset.z)};
}

} // namespace

LightAddOn::LightAddOn(BlockFace* carrier) : BlockFaceAddOn(carrier, kLight)
{
    className = "LightAddOn";
    sidesOnly = false;
    if (face && face->block)
        setModelName("sidelight2.vqb2");
}

LightAddOn::~LightAddOn()
{
    // Only a light that was never switched off: onDetached hands it back
    // first. The terrain frees what stays in its list.
    light = nullptr;
}

void LightAddOn::onAttached()
{
    BlockFaceAddOn::onAttached();
    if (!inTerrain() || light)
        return;
    Block* block = face->block;
    const Cell cell = lightCell(*block, lightOffset);
    light = block->terrain->addLightAt(kStrength, cell.x, cell.y, cell.z, kRange);
    light->faceDirection = face->direction;
}

void LightAddOn::onDetached(bool flag)
{
    BlockFaceAddOn::onDetached(flag);
    if (!light)
        return;
    if (inTerrain()) {
        face->block->terrain->removeLight(light);
        light->release(1);
    }
    // Cleared even when the block is out of the terrain, where the light is neither removed nor
    // released here.
    light = nullptr;
}

void LightAddOn::translate(float dx, float dy, float dz)
{
    BlockFaceAddOn::translate(dx, dy, dz);
    if (!light || !inTerrain())
        return;
    Block* block = face->block;
    const Cell cell = lightCell(*block, lightOffset);
    block->terrain->setLightCell(light, cell.x, cell.y, cell.z, false);
}
