#pragma once

#include <map>

#include "tests/game/effects/EffectTestSupport.h"

// The burst explosions in a 3D world layer, stepped with the tween clock
// (global event 12) that their meshes and rings run on.
class BurstTest : public EffectTest {
protected:
    static constexpr int32_t kTweenStepEvent = 12;

    static void frame()
    {
        dispatchGlobalEvent(kTweenStepEvent);
        EffectTest::frame();
    }
    static void frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            frame();
    }
    int32_t framesUntilDeleted(Object* node, float maxSeconds)
    {
        DeletionWatch watch;
        node->addPropertyListener("deleted", FunctorWrapper(&watch, &DeletionWatch::onDeleted));
        for (int32_t i = 1; i <= framesFor(maxSeconds); ++i) {
            frame();
            if (watch.deleted)
                return i;
        }
        node->removePropertyListenersOf("deleted", &watch);
        return -1;
    }

    template <class E>
    E* startInWorld(E* effect)
    {
        world->addChild(effect);
        effect->start(0.0f);
        return effect;
    }
    static std::map<int16_t, int> countByType(const ParticleSystem* system)
    {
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
