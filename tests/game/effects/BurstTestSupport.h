/*
 * Starts explosion effects in the world and walks a particle system's linked list to count its
 * particles by type or find one.
 */
#pragma once

#include <map>

#include "tests/game/effects/EffectTestSupport.h"

// The burst explosions, started in the 3D world layer, and what their
// particle lists hold.
class BurstTest : public EffectTest {
protected:
    template <class E>
    E* startInWorld(E* effect)
    {
        world->addChild(effect);
        effect->start(0.0f);
        return effect;
    }
    static std::map<int16_t, int> countByType(const ParticleSystem* system)
    {
        // A type without particles has no entry here, so a whole map can be compared with the
        // expected one.
        std::map<int16_t, int> counts;
        for (const Particle* p = system->getFirstParticle(); p != nullptr; p = p->next)
            ++counts[p->type];
        return counts;
    }
    static const Particle* firstOfType(const ParticleSystem* system, int16_t type)
    {
        for (const Particle* p = system->getFirstParticle(); p != nullptr; p = p->next) {
            if (p->type == type)
                return p;
        }
        return nullptr;
    }
};
