#include "game/characters/TerrainCharacter.h"

void TerrainCharacter::takeDamageFrom(GameWeapon*, float damage, float, float, float)
{
    takeDamage(-1, damage, 0.0f);
}
