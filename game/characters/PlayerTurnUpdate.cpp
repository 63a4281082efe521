#include "game/characters/TerrainPlayerCharacter.h"


// Until the turn update lands these keep the character's earlier behaviour.
void TerrainPlayerCharacter::updateTurn()
{
    TerrainCharacter::updateTurn();
}

void TerrainPlayerCharacter::showSpawnEffect() {}

bool TerrainPlayerCharacter::hasNamedEffect(const std::string& effect) const
{
    return namedEffects.count(effect) != 0;
}

void TerrainPlayerCharacter::startNamedEffect(const std::string&, float) {}

void TerrainPlayerCharacter::stopNamedEffect(const std::string&, float) {}

void TerrainPlayerCharacter::stopAllNamedEffects(float) {}

bool TerrainPlayerCharacter::setPlayState(int32_t state)
{
    if (state == playState)
        return false;
    playState = state;
    return true;
}
