/*
 * Fixture for explosion effect tests: it puts an effect into the world layer, walks its linked
 * particle list to count or change particles by type, and steps frames until a condition holds.
 * The helpers read the live list, so a count is valid only until the next frame.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "game/effects/Effect.h"
#include "tests/game/effects/EffectTestSupport.h"

// Effects of the explosion families in the world layer, and counts of their
// particles by type.
class ExplosionTest : public EffectTest {
protected:
    template <class E>
    E* addToWorld(E* effect)
    {
        world->addChild(effect);
        return effect;
    }

    static int32_t countOfType(const Effect* effect, int16_t type)
    {
        int32_t count = 0;
        for (const Particle* p = effect->getFirstParticle(); p != nullptr; p = p->next)
            count += p->type == type ? 1 : 0;
        return count;
    }

    static std::map<int16_t, int32_t> countsByType(const Effect* effect)
    {
        std::map<int16_t, int32_t> counts;
        for (const Particle* p = effect->getFirstParticle(); p != nullptr; p = p->next)
            ++counts[p->type];
        return counts;
    }

    // The next pointer is read after the action returns, so the action may change the particle but
    // must not unlink or free it.
    static void forEachOfType(Effect* effect, int16_t type, const std::function<void(Particle*)>& action)
    {
        for (Particle* p = effect->getFirstParticle(); p != nullptr; p = p->next)
            if (p->type == type)
                action(p);
    }

    // Frames until the predicate holds, at most maxSeconds; -1 when it never did.
    int32_t framesUntil(const std::function<bool()>& done, float maxSeconds)
    {
        const int32_t limit = framesFor(maxSeconds);
        // The condition is first asked after one frame, so a result of 1 means the first frame and
        // 0 is never returned.
        for (int32_t i = 1; i <= limit; ++i) {
            frame();
            if (done())
                return i;
        }
        return -1;
    }
};
