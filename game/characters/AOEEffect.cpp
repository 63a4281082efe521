#include "game/characters/AOEEffect.h"

AOEEffect::AOEEffect(Terrain* owner) : terrain(owner)
{
    className = "AOEEffect";
}
