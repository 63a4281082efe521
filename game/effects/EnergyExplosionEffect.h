#pragma once

#include "game/effects/Effect.h"

// A cyan burst of energy weapons: sparks, puffs spiralling out, flares,
// expanding rings and one big glow; it ends when its last particle is gone.
class EnergyExplosionEffect : public Effect {
public:
    explicit EnergyExplosionEffect(float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    void playSound() override;

    bool armed = false;
    bool onGround = false;
    bool showPuffs = true;
    bool showSparks = true;
    bool showRings = true;
    bool showFlares = true;
};
