#include "game/characters/AOEEffect.h"

AOEEffect::AOEEffect(Terrain* owner) : terrain(owner)
{
    className = "AOEEffect";
}

AOEEffect::~AOEEffect() = default;

int32_t AOEEffect::getMemberCount() const
{
    return static_cast<int32_t>(members.size());
}

bool AOEEffect::applyTo(TerrainCharacter*)
{
    return false;
}

bool AOEEffect::removeFrom(TerrainCharacter*)
{
    return false;
}

void AOEEffect::update() {}

void AOEEffect::scan() {}
