#include "game/effects/CharacterEffects.h"

void createExplosionEffect(int32_t, int32_t, int32_t, int32_t, int32_t, const std::string&, float, float, float,
                           float)
{
}

void createDeathEffect(TerrainCharacter*, int32_t) {}

bool isFieldTweening(Object*, const float*, bool)
{
    return false;
}
