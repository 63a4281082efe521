#include "game/characters/TerrainCharacter.h"

#include <algorithm>

#include "game/blocks/Block.h"
#include "game/world/Terrain.h"

TerrainCharacter::TerrainCharacter()
{
    className = "TerrainCharacter";
}

TerrainCharacter::~TerrainCharacter() = default;

Vec3 TerrainCharacter::getPosition() const
{
    return {x, y, z};
}

float TerrainCharacter::getHeight() const
{
    return 47.5f * size * scaleY;
}

Vec3 TerrainCharacter::getCellPosition() const
{
    return {x / 50.0f, y / 50.0f, z / 50.0f};
}

Vec3 TerrainCharacter::getOccupiedCell() const
{
    return occupiedCell;
}

void TerrainCharacter::setOccupiedCell(float cx, float cy, float cz, bool)
{
    occupiedCell = {cx, cy, cz};
}

int32_t TerrainCharacter::getOccupiedFace() const
{
    return occupiedFace;
}

bool TerrainCharacter::hasOccupiedFace() const
{
    return false;
}

bool TerrainCharacter::isAirborne() const
{
    return airborne;
}

bool TerrainCharacter::isImmobilized() const
{
    return immobilizeCount != 0;
}

void TerrainCharacter::setImmobilized(int32_t on)
{
    immobilizeCount = on ? immobilizeCount + 1 : std::max(immobilizeCount - 1, 0);
}

void TerrainCharacter::applyVelocity(bool clamp, float vx, float vy, float vz)
{
    if (isImmobilized())
        return;
    if (airborne)
        velocity = {velocity.x + vx, velocity.y + vy, velocity.z + vz};
    else
        velocity = {vx, vy, vz};
    if (clamp) {
        velocity.x = std::clamp(velocity.x, -15.0f, 15.0f);
        velocity.y = std::clamp(velocity.y, -20.0f, 20.0f);
        velocity.z = std::clamp(velocity.z, -15.0f, 15.0f);
    }
}

namespace {

bool cellIsWater(const Terrain* terrain, float wx, float wy, float wz)
{
    if (!terrain)
        return false;
    const Block* block = terrain->getBlockAtWorld(wx, wy, wz);
    if (block && block->liquid)
        return true;
    return terrain->worldToCell(wy) < terrain->waterLevel;
}

} // namespace

bool TerrainCharacter::isInWater() const
{
    return inWater;
}

bool TerrainCharacter::isSubmerged() const
{
    return submerged;
}

void TerrainCharacter::updateWaterState()
{
    inWater = cellIsWater(terrain, x, y, z);
    submerged = inWater && cellIsWater(terrain, x, y + getHeight(), z);
}

void TerrainCharacter::onLand() {}

bool TerrainCharacter::isNonPlayerCharacter() const
{
    return true;
}

bool TerrainCharacter::doGameAction(const TurnActionRecord&)
{
    return false;
}

bool TerrainCharacter::doCharacterTargetAction(const TurnActionRecord&, TerrainCharacter*)
{
    return false;
}

bool TerrainCharacter::doBlockTargetAction(const TurnActionRecord&, Block*)
{
    return false;
}

bool TerrainCharacter::doBuildAction(const TurnActionRecord&, BlockFace*)
{
    return false;
}

void TerrainCharacter::updateTurn() {}
