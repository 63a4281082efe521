/*
 * Heals or damages a target by a random amount at an interval, each tick scheduling the next one
 * until stop() cancels the calls or the target is gone or dead.
 */
#include "game/items/HealthIncrement.h"

#include "game/items/IDestructable.h"
#include "velmar/engine/math/Random.h"

HealthIncrement::HealthIncrement()
{
    className = "HealthIncrement";
    setPausable();
}

void HealthIncrement::start()
{
    turnCalls().schedule(FunctorWrapper(this, &HealthIncrement::tick), nullptr, interval);
    if (duration > 0.0f)
        turnCalls().schedule(FunctorWrapper(this, &HealthIncrement::end), nullptr, duration);
}

void HealthIncrement::tick()
{
    // Returning before the reschedule ends the chain, so a target revived later gets no ticks
    // until start() runs again.
    if (!target || target->dead)
        return;
    float amount = syncedRandomFloat(minAmount, maxAmount);
    if (amount > 0.0f)
        target->heal(amount);
    else if (amount < 0.0f)
        target->takeDamage(damageType, -amount, armorPiercing);
    turnCalls().schedule(FunctorWrapper(this, &HealthIncrement::tick), nullptr, TurnClock::repeatDelay(interval));
}

void HealthIncrement::stop()
{
    turnCalls().cancelCallsOf(this, -1);
}

void HealthIncrement::end()
{
    if (target)
        target->removeHealthIncrement(name);
}
