#include "game/characters/TerrainPlayerCharacter.h"

int32_t TerrainPlayerCharacter::findEmptySlot(int32_t) const { return -1; }
int32_t TerrainPlayerCharacter::findSlotFrom(int32_t) const { return -1; }
int32_t TerrainPlayerCharacter::findSlotOfObject(int32_t, int32_t) const { return -1; }
bool TerrainPlayerCharacter::canEquip(int32_t, int32_t, bool) { return false; }
void TerrainPlayerCharacter::setSlotObject(int32_t, int32_t) {}
void TerrainPlayerCharacter::selectSlot(int32_t) {}
void TerrainPlayerCharacter::applyEquipmentStats(CharacterEquipmentObject*) {}
void TerrainPlayerCharacter::removeEquipmentStats(CharacterEquipmentObject*) {}
bool TerrainPlayerCharacter::hasObjectEquipped(int32_t) const { return false; }
BuildableObject* TerrainPlayerCharacter::getSlotObject(int32_t) const { return nullptr; }
void TerrainPlayerCharacter::reselectSlot() {}
