/*
 * Holds one bare pointer per slot and deletes none; setting overwrites, and forgetting nulls each
 * slot that still has the effect, so no stale pointer is handed out.
 */
#include "game/effects/SharedEffects.h"

#include <array>
#include <cstddef>

namespace {

std::array<Effect*, static_cast<size_t>(SharedEffectSlot::Count)> slots{};

size_t indexOf(SharedEffectSlot slot)
{
    return static_cast<size_t>(slot);
}

}  // namespace

Effect* getSharedEffect(SharedEffectSlot slot)
{
    const size_t i = indexOf(slot);
    // Count itself, or a value past it, gives null.
    return i < slots.size() ? slots[i] : nullptr;
}

void setSharedEffect(SharedEffectSlot slot, Effect* effect)
{
    const size_t i = indexOf(slot);
    if (i < slots.size())
        slots[i] = effect;
}

void forgetSharedEffect(const Effect* effect)
{
    if (effect == nullptr)
        return;
    for (Effect*& held : slots)
        if (held == effect)
            held = nullptr;
}
