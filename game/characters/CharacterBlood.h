#pragma once

#include "game/effects/EffectFactoryHelpers.h"

class TerrainCharacter;

// The blood a character shows when it is hit and when it dies, between the
// body and the camera of its layer. Looks only: the free generator draws.
namespace characterblood {

// One stain at the body, jittered over the model's size.
void emitHitBlood(const TerrainCharacter& character, const EffectRgb& colour);
// Eight stains, a burst of pixels and a grey puff at the body's centre.
void emitDeathBlood(const TerrainCharacter& character, const EffectRgb& blood, const EffectRgb& pixels);

} // namespace characterblood
