#pragma once

#include <cstdint>

class Effect;
class SingleParticleEffects;
class ShootingEffects;
class PixelExplosionEffect;
class BloodEffects;

// The long-lived effects the world layer creates and shares with the rest of
// the game. Each slot is null until the world layer sets it and becomes null
// again when its effect is deleted, so callers test before emitting.
enum class SharedEffectSlot : int32_t { SingleParticles, Shooting, PixelExplosion, Blood, Count };

Effect* getSharedEffect(SharedEffectSlot slot);
// Null clears the slot.
void setSharedEffect(SharedEffectSlot slot, Effect* effect);
// Clears every slot that holds the effect (run by the effect's destructor).
void forgetSharedEffect(const Effect* effect);

// Typed access; the effect's own header must be included where these are called.
template <class T = SingleParticleEffects>
T* sharedSingleParticles()
{
    return static_cast<T*>(getSharedEffect(SharedEffectSlot::SingleParticles));
}
template <class T = ShootingEffects>
T* sharedShootingEffects()
{
    return static_cast<T*>(getSharedEffect(SharedEffectSlot::Shooting));
}
template <class T = PixelExplosionEffect>
T* sharedPixelExplosion()
{
    return static_cast<T*>(getSharedEffect(SharedEffectSlot::PixelExplosion));
}
template <class T = BloodEffects>
T* sharedBloodEffects()
{
    return static_cast<T*>(getSharedEffect(SharedEffectSlot::Blood));
}
