/*
 * Keeps an object's hit points between minHp and maxHp and lets damage, healing and named
 * increments change them. A hit goes through takeDamage, which reduces it by armour, writes hp and
 * deltaHp as properties and calls kill once hp reaches minHp. Healing and damage over time share
 * one scheme: a tick applies a random amount through heal or takeDamage and schedules the next
 * tick, while a separate end call stops the effect. Both calls sit on the turn clock and carry a
 * pointer to the object, so they have to be cancelled before it goes away.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "game/items/HealthIncrement.h"
#include "game/items/IDestructable.h"
#include "game/items/TurnClock.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

// Adds hit points to a class T. Every value a display may show is a property,
// so listeners hear each change; every timer runs on the turn clock and every
// random amount comes from the synchronised generator.
template <class T>
class Destructable : public T, public virtual IDestructable {
public:
    template <class... Args>
    explicit Destructable(Args&&... args) : T(std::forward<Args>(args)...)
    {
        // The base T depends on the template argument, so its members are found only through
        // this->.
        this->addIntProperty("Destructable", 1, true);
        // Binding ties the name to the member: takeDamage writes "hp" through setFloatProperty and
        // reads hp directly afterwards. The names here must match the ones used in those calls.
        this->bindFloatProperty("hp", &hp, hp, false, false);
        this->bindFloatProperty("deltaHp", &deltaHp, deltaHp, false, false);
        this->bindFloatProperty("minHp", &minHp, minHp, false, false);
        this->bindFloatProperty("maxHp", &maxHp, maxHp, false, false);
        this->bindIntProperty("dead", &dead, dead, false, false);
    }

    ~Destructable() override
    {
        // Increments, scheduled calls and tweens refer to this object, so they are all ended while
        // it still exists.
        removeAllHealthIncrements();
        Object* self = this;
        turnCalls().cancelCallsOf(self, -1);
        turnTweens().stopAnimationsOf(self, true);
    }

    // Returns true only when a hit was applied. Flat armour comes off before percentage armour,
    // general armour before armour for the damage type, and armorPiercing weakens all four. With
    // amount 50, piercing 0.5, armor 10 and armorPercent 0.2, the hit becomes 50 - 5 = 45, then 45
    // * 0.9 = 40.5.
    bool takeDamage(int32_t damageType, float amount, float armorPiercing) override
    {
        if (dead || invulnerable)
            return false;
        float k = 1.0f - armorPiercing;
        float d = amount;
        if (armor > 0.0f)
            d = amount - k * armor;
        if (armorPercent > 0.0f)
            d = d * (1.0f - k * armorPercent);
        if (auto a = armorByType.find(damageType); a != armorByType.end())
            d = d - k * a->second;
        if (auto a = armorPercentByType.find(damageType); a != armorPercentByType.end())
            d = d * (1.0f - k * a->second);
        // A negative cap means no cap. The caps come after the armour, so they limit what is
        // really lost.
        if (maxHitDamage >= 0.0f && d > maxHitDamage)
            d = maxHitDamage;
        if (auto cap = maxHitDamageByType.find(damageType);
            cap != maxHitDamageByType.end() && cap->second >= 0.0f && d > cap->second)
            d = cap->second;
        // Applied last, so the minimum wins over armour and both caps. It also lifts a hit that
        // armour pushed below zero: amount 3 against armor 10 gives -7, which a minimum of 0 turns
        // into no hit at all.
        d = std::max(d, minHitDamage);
        if (d == 0.0f)
            return false;
        this->setFloatProperty("hp", std::max(minHp, hp - d), true);
        this->setFloatProperty("deltaHp", -d, true);
        // Reads the hp just written. Listeners therefore hear the loss before they hear of the
        // death.
        if (hp <= minHp)
            kill();
        return true;
    }

    void heal(float amount) override
    {
        if (dead)
            return;
        // Limits the gain to the missing hit points, and deltaHp reports that real gain: healing
        // 25 at 90 of 100 reports 10.
        float a = std::min(amount, maxHp - hp);
        this->setFloatProperty("hp", hp + a, false);
        this->setFloatProperty("deltaHp", a, true);
    }

    // Leaves deltaHp and the running effects alone; it ends neither healing nor damage over time
    // by itself.
    void kill() override
    {
        this->setFloatProperty("hp", minHp, false);
        this->setIntProperty("dead", 1, false);
    }

    void revive(float amount) override
    {
        if (!dead)
            return;
        // The flag must be cleared first, because heal ignores a dead object. An amount of zero or
        // less asks for maxHp, which heal cuts to what is missing.
        this->setIntProperty("dead", 0, false);
        heal(amount <= 0.0f ? maxHp : amount);
    }

    // Keeps one increment per name. Adding a name again stops the running increment and reuses the
    // same object, so a pointer returned earlier now shows the new settings.
    HealthIncrement* addHealthIncrement(const std::string& name, float minAmount, float maxAmount, float interval,
                                        float duration) override
    {
        HealthIncrement*& slot = healthIncrements[name];
        if (slot)
            slot->stop();
        else
            slot = new HealthIncrement();
        HealthIncrement* increment = slot;
        increment->name = name;
        increment->target = this;
        increment->minAmount = minAmount;
        increment->maxAmount = maxAmount;
        increment->interval = interval;
        increment->duration = duration;
        increment->start();
        return increment;
    }

    void removeHealthIncrement(const std::string& name) override
    {
        auto entry = healthIncrements.find(name);
        if (entry == healthIncrements.end())
            return;
        HealthIncrement* increment = entry->second;
        // The name may be a reference to this entry's own key, as when removeAllHealthIncrements
        // calls, so it must not be read after the erase.
        healthIncrements.erase(entry);
        if (increment) {
            increment->stop();
            // Cleared before the release, so that whoever else still holds the increment cannot
            // reach this object through it.
            increment->target = nullptr;
            increment->release(1);
        }
    }

    void removeAllHealthIncrements() override
    {
        while (!healthIncrements.empty())
            removeHealthIncrement(healthIncrements.begin()->first);
    }

    void startHealing(float minAmount, float maxAmount, float interval, float duration) override
    {
        startOverTime(healingEffect(), minAmount, maxAmount, interval, duration);
    }

    void setHealingTime(float seconds) override
    {
        setOverTimeLeft(healingEffect(), seconds, getHealingElapsed());
    }

    float getHealingLeft() override
    {
        if (!healing)
            return 0.0f;
        return amountLeft(getHealingTimeLeft(), kHealingTickEvent, healingInterval, healingMin, healingMax,
                          maxHp - hp);
    }

    float getHealingElapsed() override
    {
        return healing ? std::max(0.0f, healingDuration - getHealingTimeLeft()) : 0.0f;
    }

    // Zero means either no healing or healing without an end; getHealingLeft relies on the second
    // meaning.
    float getHealingTimeLeft() override { return healing ? timeLeft(kHealingEndEvent) : 0.0f; }

    void healingTick(Event*) override
    {
        // Ticks on a dead object end for good.
        if (!healing || dead)
            return;
        heal(syncedRandomFloat(healingMin, healingMax));
        schedule(&Destructable::healingTick, kHealingTickEvent, TurnClock::repeatDelay(healingInterval));
    }

    // The end call lands here, and a time of zero clears the flag and cancels both pending calls.
    void stopHealing(Event*) override { setHealingTime(0.0f); }

    void startDamageOverTime(float minAmount, float maxAmount, float interval, float duration) override
    {
        startOverTime(damageEffect(), minAmount, maxAmount, interval, duration);
    }

    void setDamageOverTimeTime(float seconds) override
    {
        setOverTimeLeft(damageEffect(), seconds, getDamageOverTimeElapsed());
    }

    // Gives the effect its whole stored duration again from now, without moving the next tick:
    // with a duration of 6 and 2 seconds left, 6 are left afterwards.
    void restartDamageOverTimeEnd() override
    {
        // An effect without an end has no end to restart: scheduling one would
        // stop it a turn later.
        if (!damageOverTime || damageOverTimeDuration <= 0.0f)
            return;
        cancel(&Destructable::stopDamageOverTime);
        schedule(&Destructable::stopDamageOverTime, kDamageOverTimeEndEvent, damageOverTimeDuration);
    }

    float getDamageOverTimeLeft() override
    {
        if (!damageOverTime)
            return 0.0f;
        return amountLeft(getDamageOverTimeTimeLeft(), kDamageOverTimeTickEvent, damageOverTimeInterval,
                          damageOverTimeMin, damageOverTimeMax, hp);
    }

    float getDamageOverTimeElapsed() override
    {
        return damageOverTime ? std::max(0.0f, damageOverTimeDuration - getDamageOverTimeTimeLeft()) : 0.0f;
    }

    float getDamageOverTimeTimeLeft() override
    {
        return damageOverTime ? timeLeft(kDamageOverTimeEndEvent) : 0.0f;
    }

    void damageOverTimeTick(Event*) override
    {
        // Not stopped by death: the hits are ignored, the draws go on until stopped.
        if (!damageOverTime)
            return;
        // Piercing of 1 cancels every armour term, but the hit caps and minHitDamage still apply.
        takeDamage(kOverTimeDamageType, syncedRandomFloat(damageOverTimeMin, damageOverTimeMax), 1.0f);
        schedule(&Destructable::damageOverTimeTick, kDamageOverTimeTickEvent,
                 TurnClock::repeatDelay(damageOverTimeInterval));
    }

    void stopDamageOverTime(Event*) override { setDamageOverTimeTime(0.0f); }

    // Fades from green at full health through yellow at half to red at none. With a maximum of
    // 100, hp 75 gives red 127.5 and green 255, while hp 25 gives red 255 and green 127.5.
    HealthColor getHealthColor() override
    {
        HealthColor color;
        double half = static_cast<double>(maxHp) * 0.5;
        double h = hp;
        // Without a positive maximum there is no health to show: the empty colour.
        if (!(half > 0.0)) {
            color.red = 255.0f;
            return color;
        }
        double red = 255.0;
        double green = 255.0;
        if (h > half)
            red = (1.0 - (h - half) / half) * 255.0;
        else
            green = h / half * 255.0;
        // Keeps the channels in range when hp lies above the maximum or below zero.
        color.red = static_cast<float>(std::clamp(red, 0.0, 255.0));
        color.green = static_cast<float>(std::clamp(green, 0.0, 255.0));
        return color;
    }

private:
    using Step = void (Destructable::*)(Event*);

    // Healing and damage over time run the same scheme on their own fields.
    struct OverTime {
        // References to the object's own fields, so the shared functions change the object itself
        // even through a const OverTime.
        int32_t& active;
        float& interval;
        float& duration;
        float& minAmount;
        float& maxAmount;
        Step tick;
        Step stop;
        int32_t tickEvent;
        int32_t endEvent;
    };

    OverTime healingEffect()
    {
        // The order must follow the fields of OverTime; swapped entries of the same type would
        // still compile.
        return {healing,
                healingInterval,
                healingDuration,
                healingMin,
                healingMax,
                &Destructable::healingTick,
                &Destructable::stopHealing,
                kHealingTickEvent,
                kHealingEndEvent};
    }

    OverTime damageEffect()
    {
        return {damageOverTime,
                damageOverTimeInterval,
                damageOverTimeDuration,
                damageOverTimeMin,
                damageOverTimeMax,
                &Destructable::damageOverTimeTick,
                &Destructable::stopDamageOverTime,
                kDamageOverTimeTickEvent,
                kDamageOverTimeEndEvent};
    }

    // The first tick comes after one interval.
    void startOverTime(const OverTime& e, float minAmount, float maxAmount, float interval, float duration)
    {
        e.active = 1;
        e.interval = interval;
        e.duration = duration;
        e.minAmount = minAmount;
        // Keeps the random range from being inverted: 5 to 3 becomes 5 to 5.
        e.maxAmount = std::max(minAmount, maxAmount);
        // Without these cancels a restart would leave the old tick chain running beside the new
        // one, and the old end would cut the new effect short.
        cancel(e.tick);
        cancel(e.stop);
        schedule(e.tick, e.tickEvent, e.interval);
        if (e.duration > 0.0f)
            schedule(e.stop, e.endEvent, e.duration);
    }

    // Only shortens: no time, or more than is left, stops the effect.
    void setOverTimeLeft(const OverTime& e, float seconds, float elapsed)
    {
        // With a duration of 10 and 4 seconds elapsed, asking for 3 sets the duration to 7 and
        // ends the effect in 3 seconds; asking for 8 would reach 12, so the effect stops now.
        if (seconds <= 0.0f || (e.duration > 0.0f && elapsed + seconds > e.duration)) {
            e.active = 0;
            cancel(e.tick);
            cancel(e.stop);
            return;
        }
        e.duration = e.duration > 0.0f ? elapsed + seconds : seconds;
        cancel(e.stop);
        schedule(e.stop, e.endEvent, seconds);
    }

    void schedule(Step step, int32_t eventType, float seconds)
    {
        // The event type is what timeLeft searches by, while cancel matches the object and step.
        turnCalls().schedule(FunctorWrapper(this, step), new Event(eventType), seconds);
    }

    void cancel(Step step) { turnCalls().cancelCall(FunctorWrapper(this, step), -1); }

    float timeLeft(int32_t eventType)
    {
        const Object* self = this;
        return turnCalls().getTimeLeft(self, eventType);
    }

    // What the remaining ticks bring on average; without an end, everything
    // there is (the missing hit points, or the hit points left). Counted in
    // whole turns, as the clock counts: seconds would lose a tick to rounding,
    // and a zero interval ticks every turn instead of dividing by zero.
    float amountLeft(float endLeft, int32_t tickEvent, float interval, float minAmount, float maxAmount,
                     float withoutEnd)
    {
        if (endLeft == 0.0f)
            return withoutEnd;
        float nextTick = timeLeft(tickEvent);
        // With no tick pending, a single tick at the end is assumed.
        if (nextTick == 0.0f)
            nextTick = endLeft;
        long turnsToEnd = std::lround(static_cast<double>(endLeft) * framesPerSecond);
        long turnsToTick = std::lround(static_cast<double>(nextTick) * framesPerSecond);
        if (turnsToEnd < turnsToTick)
            return 0.0f;
        long step = std::max(1L, std::lround(static_cast<double>(interval) * framesPerSecond));
        // The first tick plus the whole intervals that still fit, a tick on the end turn included.
        // With the next tick in 3 turns, the end in 14 and a step of 5, ticks fall on 3, 8 and 13;
        // amounts from 2 to 4 then give 6 * 3 * 0.5 = 9.
        float ticks = static_cast<float>((turnsToEnd - turnsToTick) / step + 1);
        return (minAmount + maxAmount) * ticks * 0.5f;
    }
};
