#include "game/characters/TerrainPlayerCharacter.h"

#include "game/world/Terrain.h"

// Until the walking step lands these keep the character's earlier behaviour.

float TerrainPlayerCharacter::getHeight() const
{
    return TerrainCharacter::getHeight();
}

Vec3 TerrainPlayerCharacter::getCenterPosition() const
{
    return TerrainCharacter::getCenterPosition();
}

Vec3 TerrainPlayerCharacter::getOccupiedCell() const
{
    return TerrainCharacter::getOccupiedCell();
}

void TerrainPlayerCharacter::applyVelocity(bool clamp, float vx, float vy, float vz)
{
    TerrainCharacter::applyVelocity(clamp, vx, vy, vz);
}

void TerrainPlayerCharacter::onLand()
{
    TerrainCharacter::onLand();
}

void TerrainPlayerCharacter::jump()
{
    TerrainCharacter::jump();
}

void TerrainPlayerCharacter::setImmobilized(bool on)
{
    TerrainCharacter::setImmobilized(on);
}

bool TerrainPlayerCharacter::isClimbing() const
{
    return climbing;
}

void TerrainPlayerCharacter::updateCell()
{
    TerrainCharacter::updateCell();
}

void TerrainPlayerCharacter::placeAtCell(int32_t cx, int32_t cy, int32_t cz)
{
    if (!terrain)
        return;
    setPosition(static_cast<float>(cx) * Terrain::kBlockSize + Terrain::kBlockSize * 0.5f,
                static_cast<float>(cy) * Terrain::kBlockSize,
                static_cast<float>(cz) * Terrain::kBlockSize + Terrain::kBlockSize * 0.5f);
}

void TerrainPlayerCharacter::setPosition(float px, float py, float pz)
{
    Object3D::setPosition(px, py, pz);
    if (terrain)
        setOccupiedCell(occupiedFace, static_cast<float>(terrain->worldToCell(px)),
                        static_cast<float>(terrain->worldToCell(py)), static_cast<float>(terrain->worldToCell(pz)));
}

void TerrainPlayerCharacter::translate(float dx, float dy, float dz)
{
    setPosition(x + dx, y + dy, z + dz);
}

bool TerrainPlayerCharacter::fitsAt(float px, float py, float pz) const
{
    return hasRoomAt(px, py, pz);
}

void TerrainPlayerCharacter::moveInTerrain(float forward, float strafe)
{
    moveHelper(forward, strafe);
}

void TerrainPlayerCharacter::moveByVelocity(float dx, float dz)
{
    moveHelper(dx, dz);
}

void TerrainPlayerCharacter::shiftCellWhileImmobilized(int32_t) {}

void TerrainPlayerCharacter::crouch()
{
    crouching = true;
}

bool TerrainPlayerCharacter::hasRoomToStand(float) const
{
    return hasRoomAt(x, y, z);
}

void TerrainPlayerCharacter::standUp()
{
    crouching = false;
}

Vec3 TerrainPlayerCharacter::getCameraPosition() const
{
    return getCenterPosition();
}
