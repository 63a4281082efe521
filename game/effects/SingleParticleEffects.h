#pragma once

#include <cstdint>

#include "game/effects/Effect.h"

// One long-lived particle system into which the game drops single particles
// of 29 kinds (small fires, puffs, sparkles, streaks, rings, splashes, smoke,
// debris) wherever something happens, so that no effect object is made per
// hit or step and one draw call covers them all. Colours are ints; a negative
// component means none is given (colour 1 of the effect, then the type's
// default, stand in). Started at construction, never finished.
class SingleParticleEffects : public Effect {
public:
    // The particle's second small integer: how its speed changes.
    static constexpr int16_t kSteady = 0;
    static constexpr int16_t kSlowsDown = 1;
    static constexpr int16_t kSpeedsUp = 2;

    SingleParticleEffects();

    void updateParticle(Particle* particle, int32_t index) override;

    // One particle of a type at (x, y, z), (vx, vy, vz) added to the velocity
    // the type gives it; type 22 takes vz as its angle instead. Returns null
    // for a type that has no settings (5, negative, above 28): such a particle
    // would never die. Type 12 makes a crossed pair and returns its first quad.
    virtual Particle* emitParticle(int type, int r, int g, int b, float size, float x, float y, float z, float vx,
                                   float vy, float vz);
    virtual void emitParticles(int type, int count, int r, int g, int b, float size, float x, float y, float z,
                               float spread, float vx, float vy, float vz, float alpha);
    // Particles every |step| (give or take the start jitter) from one point to
    // another; at least one, and a zero step makes only that one.
    virtual void emitParticleLine(int type, int r, int g, int b, float size, float fromX, float fromY, float fromZ,
                                  float toX, float toY, float toZ, float step, float startJitter, float jitter, float vx,
                                  float vy, float vz, float alpha);
    // Lower bounds first, then upper; all six 0 mean +-0.3 x size each.
    virtual void emitParticleBurst(int type, int count, int r, int g, int b, float size, float x, float y, float z,
                                   float vxMin, float vyMin, float vzMin, float vxMax, float vyMax, float vzMax,
                                   float spread, float alpha);
    virtual void emitAcceleratingBurst(int type, int count, int r, int g, int b, float size, float x, float y,
                                       float z, float vxMin, float vyMin, float vzMin, float vxMax, float vyMax,
                                       float vzMax, float spread, float alpha);
    virtual void emitParticlesOutward(int type, int count, int r, int g, int b, float size, float x, float y, float z,
                                      float speedMin, float speedMax, float radius, float alpha);
    virtual void emitParticlesInward(int type, int count, int r, int g, int b, float size, float x, float y, float z,
                                     float speedMin, float speedMax, float radius, float alpha);
    // A horizontal ring flying outward and upward; a negative speed means 0.5 x size.
    virtual void emitParticleRing(int type, int count, int r, int g, int b, float size, float x, float y, float z,
                                  float speed, float alpha);

    // Above 1 particles last longer: divides most fade rates, stretches some holds.
    float lifeScale = 1.0f;
    // Height of the type-22 streaks.
    float thicknessScale = 1.0f;

private:
    struct Pair {
        Particle* first = nullptr;
        Particle* second = nullptr;  // type 12 only
    };
    // The pair's quads share every registration change; the rest reaches the first only.
    static void lowerPairRegistration(const Pair& pair, float amount);

    // A crossed pair at the point, without velocity; the variant and alpha reach its first quad.
    Pair emitPair(int r, int g, int b, float size, float x, float y, float z, int16_t variant, float alpha);
    Pair emit(int type, int r, int g, int b, float size, float x, float y, float z, float vx, float vy, float vz);
    void emitBurst(int type, int count, int r, int g, int b, float size, float x, float y, float z, const float* low,
                   const float* high, float spread, float alpha, bool accelerating);
    void emitRadial(int type, int count, int r, int g, int b, float size, float x, float y, float z, float speedMin,
                    float speedMax, float radius, float alpha, bool inward);
    // lifeScale as a divisor: never 0, negative or not a number.
    float life() const;
};
