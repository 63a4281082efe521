/*
 * Keeps each stat's current value in a bound variable and, beside it, a list of modifications that
 * record how far they really moved it. The base value is not stored: getBaseStat works it out from
 * the recorded amounts. Taking a modification off resets the stat to its base and applies the
 * remaining ones again in list order. These changes go through setFloatProperty, which clamps and
 * may run listeners, so loops that change stats walk copies. Timed and bound modifications come
 * back through the event handlers.
 */
#pragma once

#include <utility>
#include <vector>

#include "game/items/IStats.h"
#include "game/items/StatModification.h"
#include "game/items/TurnClock.h"
#include "velmar/engine/core/DataBindings.h"
#include "velmar/engine/core/Event.h"

// Adds named stats with modifications to an engine or game class T. Every
// stat is also one of the object's float properties, bound to a member
// variable, so a change notifies like any property change. Timed
// modifications expire on the turn clock.
template <class T>
class Stats : public T, public virtual IStats {
public:
    template <class... Args>
    explicit Stats(Args&&... args) : T(std::forward<Args>(args)...)
    {
        this->addIntProperty("Stats", 1, true);
    }

    // Released, not taken off: the stats die with the object.
    ~Stats() override
    {
        Object* self = this;
        for (StatModification* m : modifications) {
            // A dying source must not reach this object through its modification.
            m->removeListenersOfObject(self);
            m->unbindSource();
            m->release(1);
        }
        modifications.clear();
        // Expiry calls still waiting hold a pointer to this object and must not fire after it is
        // gone.
        turnCalls().cancelCallsOf(self, -1);
        turnTweens().stopAnimationsOf(self, true);
    }

    // The pointer is kept and getStat reads through it, so the variable must stay valid for as
    // long as the stat is used.
    void addStat(const std::string& name, float* variable, float minimum, float maximum, float initialValue) override
    {
        this->bindFloatProperty(name, variable, initialValue, false, false);
        statVariables[name] = variable;
        statMinima[name] = minimum;
        statMaxima[name] = maximum;
    }

    void copyStats(Object* other) override
    {
        if (!other || !other->getBindings())
            return;
        // A copy: setting our stats may run listeners that change the other's properties.
        const std::map<std::string, float*> bound = other->getBindings()->boundFloats;
        for (const auto& [name, variable] : bound)
            if (statVariables.count(name))
                setStat(name, other->getFloatProperty(name));
    }

    void setIntProperty(const std::string& name, int32_t value, bool force = false) override
    {
        T::setIntProperty(name, value, force);
    }

    // Values of registered stats are clamped before T gets them: with limits of 0 and 100, 120
    // becomes 100 and -5 becomes 0. Names without limits pass through unchanged.
    void setFloatProperty(const std::string& name, float value, bool force = false) override
    {
        auto minimum = statMinima.find(name);
        if (minimum != statMinima.end()) {
            if (value < minimum->second)
                value = minimum->second;
            float maximum = statMaxima[name];
            if (value > maximum)
                value = maximum;
        }
        T::setFloatProperty(name, value, force);
    }

    void setDoubleProperty(const std::string& name, double value, bool force = false) override
    {
        T::setDoubleProperty(name, value, force);
    }

    void setStat(const std::string& name, float value) override
    {
        if (statVariables.count(name))
            setFloatProperty(name, value, false);
    }

    void addToStat(const std::string& name, float delta) override { setStat(name, getStat(name) + delta); }

    void applyStatModification(StatModification* modification) override
    {
        if (modification->amount == 0.0f)
            return;
        // The clamp can swallow part of a change, so the effect is measured. With a maximum of 100
        // and a stat of 90, an amount of 20 records an appliedAmount of 10, and getBaseStat still
        // finds 90.
        float before = getStat(modification->stat);
        addToStat(modification->stat, modification->amount * modification->scale);
        modification->appliedAmount = getStat(modification->stat) - before;
    }

    float getStat(const std::string& name) const override
    {
        auto variable = statVariables.find(name);
        return variable == statVariables.end() || !variable->second ? 0.0f : *variable->second;
    }

    // Takes the recorded effects off the current value. A change made directly with setStat is not
    // recorded, so it counts as part of the base.
    float getBaseStat(const std::string& name) const override
    {
        float value = getStat(name);
        for (const StatModification* m : modifications)
            if (m->stat == name)
                value -= m->appliedAmount;
        return value;
    }

    float getStatMin(const std::string& name) const override
    {
        auto minimum = statMinima.find(name);
        return minimum == statMinima.end() ? 0.0f : minimum->second;
    }

    float getStatMax(const std::string& name) const override
    {
        auto maximum = statMaxima.find(name);
        return maximum == statMaxima.end() ? 0.0f : maximum->second;
    }

    void modifyAllStats(const std::string& tag, bool isMultiplier, float amount, float duration) override
    {
        if (isNeutral(isMultiplier, amount))
            return;
        // The names are copied first because addStatModification can run listeners, and one that
        // adds a stat would change the container being walked.
        std::vector<std::string> names;
        for (const auto& [name, variable] : statVariables)
            names.push_back(name);
        for (const std::string& name : names)
            addStatModification(tag, name, isMultiplier, amount, duration);
    }

    // Returns the id for removeStatModification, or -1 when the modification would change nothing.
    // A duration of 0 or less sets no timer, so it stays until it is removed.
    int32_t addStatModification(const std::string& tag, const std::string& stat, bool isMultiplier, float amount,
                                float duration) override
    {
        if (isNeutral(isMultiplier, amount))
            return -1;
        auto* modification = new StatModification();
        modification->tag = tag;
        modification->stat = stat;
        // A factor becomes a fixed addend on the value as it stands now, so
        // multipliers compound in the order they are added.
        modification->amount = isMultiplier ? (amount - 1.0f) * getStat(stat) : amount;
        modification->appliedAmount = 0.0f;
        modification->isMultiplier = isMultiplier;
        applyStatModification(modification);
        modifications.push_back(modification);
        int32_t id = modification->id;
        // The id travels as the event's type, where onStatModificationExpired reads it. If the
        // modification is gone by then, no id matches and the call does nothing.
        if (duration > 0.0f)
            turnCalls().schedule(FunctorWrapper(this, &Stats::onStatModificationExpired), new Event(id), duration);
        return id;
    }

    int32_t addBoundStatModification(const std::string& tag, const std::string& stat, Object* source,
                                     const std::string& sourceProperty, bool isMultiplier, float scale) override
    {
        if (!source)
            return -1;
        float value = source->getFloatProperty(sourceProperty);
        auto* modification = new StatModification();
        modification->tag = tag;
        modification->stat = stat;
        // Uses the source's value at this moment. With a source value of 1.5 as a factor, a stat
        // of 10 and a scale of 0.5, the amount is 5 and applying it adds 2.5.
        modification->amount = isMultiplier ? (value - 1.0f) * getStat(stat) : value;
        modification->scale = scale;
        modification->appliedAmount = 0.0f;
        modification->isMultiplier = isMultiplier;
        modification->bindSource(source, sourceProperty);
        modification->addEventListener(StatModification::kSourceDeletedEvent,
                                       FunctorWrapper(this, &Stats::onBoundSourceDeleted));
        modification->addEventListener(StatModification::kSourceChangedEvent,
                                       FunctorWrapper(this, &Stats::onBoundSourceChanged));
        applyStatModification(modification);
        modifications.push_back(modification);
        return modification->id;
    }

    // The modification must still be listed here, since getBaseStat subtracts only listed amounts.
    // Factors keep the addend they were given: 10 with factors 1.5 and then 2 goes to 15 and then
    // 30; taking the first off resets the stat to 10 and applies the second's 15 again, giving 25.
    void unapplyStatModification(StatModification* modification) override
    {
        setStat(modification->stat, getBaseStat(modification->stat));
        modification->amount = 0.0f;
        modification->appliedAmount = 0.0f;
        modification->unbindSource();
        // A snapshot: applying may run listeners that add or remove modifications.
        const std::vector<StatModification*> others(modifications.begin(), modifications.end());
        for (StatModification* other : others)
            if (other != modification && other->stat == modification->stat && isListed(other))
                applyStatModification(other);
    }

    void removeStatModification(int32_t id) override
    {
        for (StatModification* m : modifications)
            if (m->id == id) {
                discard(m);
                return;
            }
    }

    void removeStatModificationsByTag(const std::string& tag) override
    {
        // Each entry is checked against the live list again, because discarding one can run
        // listeners that remove others the copy still holds.
        const std::vector<StatModification*> listed(modifications.begin(), modifications.end());
        for (StatModification* m : listed)
            if (m->tag == tag && isListed(m))
                discard(m);
    }

    void removeAllStatModifications() override
    {
        const std::vector<StatModification*> listed(modifications.begin(), modifications.end());
        for (StatModification* m : listed)
            if (isListed(m)) {
                unapplyStatModification(m);
                m->release(1);
            }
        for (StatModification* m : listed)
            modifications.remove(m);
    }

    void onStatModificationExpired(Event* event) override
    {
        if (event)
            removeStatModification(event->type);
    }

    void onBoundSourceChanged(Event* event) override
    {
        StatModification* old = listedSender(event);
        if (!old)
            return;
        // Read before unapplyStatModification, which unbinds and clears it. The replacement takes
        // the source's new value, an id of its own and the last place in the list.
        Object* source = old->source;
        unapplyStatModification(old);
        addBoundStatModification(old->tag, old->stat, source, old->sourceProperty, old->isMultiplier, old->scale);
        old->release(1);
        modifications.remove(old);
    }

    void onBoundSourceDeleted(Event* event) override
    {
        // The modification has already cleared its source when it sends this, so the removal does
        // not touch the dying object.
        if (StatModification* m = listedSender(event))
            removeStatModification(m->id);
    }

    bool hasStatModifications() const override { return !modifications.empty(); }

    bool hasStatModificationTag(const std::string& tag) const override
    {
        for (const StatModification* m : modifications)
            if (m->tag == tag)
                return true;
        return false;
    }

private:
    static bool isNeutral(bool isMultiplier, float amount)
    {
        return isMultiplier ? amount == 1.0f : amount == 0.0f;
    }

    // Compares addresses only, so the object behind the pointer is not read.
    bool isListed(const StatModification* modification) const
    {
        for (const StatModification* m : modifications)
            if (m == modification)
                return true;
        return false;
    }

    // The sender is handed on only while it is listed. The cast is unchecked, so only events
    // dispatched by a StatModification may reach the handlers that call this.
    StatModification* listedSender(Event* event) const
    {
        if (!event)
            return nullptr;
        auto* sender = static_cast<StatModification*>(event->target);
        return isListed(sender) ? sender : nullptr;
    }

    // Takes it off, gives it up and drops it from the list.
    void discard(StatModification* modification)
    {
        unapplyStatModification(modification);
        modification->release(1);
        modifications.remove(modification);
    }
};
