#pragma once

#include <cstdint>
#include <string>

class Object;
class TerrainCharacter;

// Effect factory for explosions and characters. Looks only: free generator,
// no game state. A negative red asks for the effect's default colours.
// Kinds: 10 fire explosion (variant = its kind), 13 pixel puff, 14
// lightning ball, 15 bubble.
void createExplosionEffect(int32_t kind, int32_t variant, int32_t red, int32_t green, int32_t blue,
                           const std::string& soundName, float x, float y, float z, float size);
// Kinds: 4 teleport flash, 5 spawn pop.
void createDeathEffect(TerrainCharacter* character, int32_t kind);
// Whether the tween registry holds a running tween on exactly this float
// field of the target (or a delayed one too, with includeDelayed).
bool isFieldTweening(Object* target, const float* field, bool includeDelayed);
