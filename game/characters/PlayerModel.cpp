#include "game/characters/TerrainPlayerCharacter.h"

float TerrainPlayerCharacter::raycastModel(Vec3* hit, bool firstHit, const VelmarModel* onlyMesh, bool fullDetail,
                                           const Vec3& start, const Vec3& direction)
{
    return TerrainCharacter::raycastModel(hit, firstHit, onlyMesh, fullDetail, start, direction);
}

void TerrainPlayerCharacter::setLightLevel(int32_t level)
{
    TerrainCharacter::setLightLevel(level);
}

void TerrainPlayerCharacter::buildThirdPersonModel() {}
void TerrainPlayerCharacter::updateBodyModels() {}
TerrainModel* TerrainPlayerCharacter::getEquipmentModel(int32_t) const { return nullptr; }
TerrainModel* TerrainPlayerCharacter::buildEquipmentModels(int32_t) { return nullptr; }
void TerrainPlayerCharacter::removeEquipmentModel(int32_t) {}
void TerrainPlayerCharacter::updateHandModel() {}
void TerrainPlayerCharacter::setHandItem(const std::string&, BuildableObject*) {}
void TerrainPlayerCharacter::playWeaponIdle() {}
void TerrainPlayerCharacter::setHandReady() {}
void TerrainPlayerCharacter::playAttackAnimation(BuildableObject*, float) {}
void TerrainPlayerCharacter::setAttackPoint() {}
void TerrainPlayerCharacter::findAimTarget() {}
