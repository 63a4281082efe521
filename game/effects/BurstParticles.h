#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/drawables/Particle.h"

class Animation;
class Effect;
struct EffectColor;
class DisplayObject;
class Object3D;
class Object;

// Shared pieces of the burst effects (energy, sphere, shockwave, spark, snow
// and void explosions): the sprite sheet they draw from, the rate slots of a
// particle, and the few particle shapes more than one of them uses.
namespace burst {

// Slots of Particle::velocity.
constexpr int kFade = 2;
constexpr int kVelocityX = 3;
constexpr int kRotationRateX = 6;
constexpr int kSpin = 8;
constexpr int kScaleRateX = 9;

// "explosionParticles.pvr" in 128 x 128 frames, 4 x 4; camera-facing new
// particles; rates per thirtieth of a second.
void useExplosionSheet(Effect* effect);

void setSize(Particle* p, float size);
void setParticleScale(Particle* p, float scale);
void setScaleRates(Particle* p, float rate);
void setRandomRotation(Particle* p);
void setRandomRotationRates(Particle* p, float limit);
// Each coordinate drawn from [-range, range].
void setRandomPosition(Particle* p, float range);
// One random brightness in [minFactor, 1] applied to colour (0-255 floats).
void setParticleColor(Particle* p, const EffectColor& color, float minFactor = 1.0f);
// Moves the particle's colour toward the target by f, clamped to [0, 1].
void tintToward(Particle* p, const EffectColor& target, float f);

void multiplyVelocity(Particle* p, float factor);
void multiplyScaleRates(Particle* p, float factor);
void multiplyScaleRatesXY(Particle* p, float factor);
void multiplyRotationRates(Particle* p, float factor);

// A spark: frame 4, camera-facing, spinning at random, fading at -0.03 and
// shrinking in x and y by one draw of R(0.012, 0.018).
void initSpark(Particle* p, float size, const EffectColor& color, float minBrightness);
// A spark's shrink speeds up and its flight is damped by the factor.
void updateSpark(Particle* p, float velocityDecay);
// A puff that grows from 0.1 by one draw of R(0.2, 0.3).
void initPuff(Particle* p, int frame, float size, const EffectColor& color);
// Puffs slow their growth and spin, and fade from 0.35 s.
void updatePuff(Particle* p);
// The black ground shadow under a burst, lying flat 2 s above the ground
// under an effect standing at effectY.
void initGroundShadow(Particle* p, float s, float effectY);
// From 1 s: fades and widens toward scale 1.
void updateGroundShadow(Particle* p);

// Turns the node about its y axis by degreesPerThirtieth, scaled to the
// frame rate, every frame until the node goes.
Animation* spinEndlessly(Object3D* node, float degreesPerThirtieth);

// The colour as given, without the random brightness, on a mesh of the
// effect (sphere or ring); its alpha is left.
void colorMesh(DisplayObject* mesh, int32_t red, int32_t green, int32_t blue);

// Finishes the effect once its burst has run, its mesh (if any) has faded
// and no particle is left; clears armed then.
void finishWhenSpent(Effect* effect, bool& armed, bool meshFaded = true);

// Whether a particle whose alpha only tweens move has faded out for good
// (alpha 0 and no tween of it under way).
bool tweenedOut(Object* owner, Particle* p);

}  // namespace burst
