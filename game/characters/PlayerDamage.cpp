#include "game/characters/TerrainPlayerCharacter.h"


// Until damage and revival lands these keep the character's earlier behaviour.
void TerrainPlayerCharacter::heal(float amount)
{
    Destructable<Stats<TerrainModel>>::heal(amount);
}

void TerrainPlayerCharacter::kill()
{
    TerrainCharacter::kill();
}

void TerrainPlayerCharacter::revive(float amount)
{
    Destructable<Stats<TerrainModel>>::revive(amount);
}

void TerrainPlayerCharacter::takeDamageFrom(GameWeapon* attacker, float damage, float dx, float dy, float dz)
{
    TerrainCharacter::takeDamageFrom(attacker, damage, dx, dy, dz);
}

void TerrainPlayerCharacter::showHitEffect()
{
    TerrainCharacter::showHitEffect();
}

void TerrainPlayerCharacter::stun(float duration)
{
    TerrainCharacter::stun(duration);
}

void TerrainPlayerCharacter::slow(float duration)
{
    TerrainCharacter::slow(duration);
}

void TerrainPlayerCharacter::onKilled()
{
    TerrainCharacter::onKilled();
}
