#include "game/world/Terrain.h"

void Terrain::updateCharacterPhysics(TerrainCharacter*) {}
