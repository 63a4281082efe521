/*
 * Tracks consumption in two counts: uses is the total, and groupUses is the share of it that is
 * loaded. use spends one from each through removeUses, which may start a reload; if the group
 * still holds uses and no reload runs, a cool-down follows. Each wait pairs a flag with a call on
 * the turn clock whose end method clears that flag, so flag and call have to change together. A
 * maxUses of zero or below lifts the limit on use, and a groupSize of zero or below turns groups
 * off.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/items/IUsable.h"
#include "game/items/TurnClock.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/core/Event.h"

// Adds uses, groups, cool-downs and reloads to a class T. The cool-down and
// reload ends are calls on the turn clock, so they count turns and pause
// with the object's calls.
template <class T>
class Usable : public T, public virtual IUsable {
public:
    template <class... Args>
    explicit Usable(Args&&... args) : T(std::forward<Args>(args)...)
    {
        this->addIntProperty("Usable", 1, true);
        this->bindIntProperty("uses", &uses, uses, false, false);
        this->bindIntProperty("groupUses", &groupUses, groupUses, false, false);
        this->bindIntProperty("coolingDown", &coolingDown, coolingDown, false, true);
        this->bindIntProperty("reloading", &reloading, reloading, false, true);
    }

    ~Usable() override
    {
        // endCoolDown or finishReload may still be scheduled with this object's pointer, so both
        // must go before it does.
        Object* self = this;
        turnCalls().cancelCallsOf(self, -1);
        turnTweens().stopAnimationsOf(self, true);
    }

    int32_t getUses() override { return uses; }
    int32_t getCurrentUses() override { return getUses(); }
    int32_t getGroupUses() override { return groupSize > 0.0f ? groupUses : 0; }
    int32_t getCurrentGroupUses() override { return getGroupUses(); }
    bool isOutOfUses() override { return maxUses > 0.0f && uses < 1; }

    bool isEmpty() override
    {
        if (groupSize <= 0.0f)
            return maxUses > 0.0f && uses < 1;
        return groupUses < 1;
    }

    bool canUse() override
    {
        // A reload empties the group, so with groups it blocks use by itself.
        return !coolingDown && !(maxUses > 0.0f && uses < 1) && (groupSize <= 0.0f || groupUses > 0);
    }

    bool use() override
    {
        if (!canUse())
            return false;
        removeUses(1, true);
        // With autoReload, removeUses may already have started a timed reload. An empty group
        // blocks canUse without a cool-down, whereas a reload with no duration has refilled the
        // group by now and the cool-down below still applies.
        if (isGroupEmpty())
            return true;
        if (reloading)
            return true;
        if (coolDownDuration <= 0.0f) {
            cancelCoolDown();
            return true;
        }
        setFlag(coolingDown, "coolingDown", 1);
        FunctorWrapper end(this, &Usable::endCoolDown);
        // An older pending end would cut the new cool-down short.
        turnCalls().cancelCall(end, -1);
        turnCalls().schedule(end, new Event(kCoolDownEndEvent), coolDownDuration);
        return true;
    }

    void setUses(int32_t count, bool withGroup) override
    {
        // An equal count goes through removeUses(0), which still trims the group and can start an
        // automatic reload.
        if (uses < count)
            addUses(count - uses, withGroup);
        else
            removeUses(uses - count, withGroup);
    }

    void addUses(int32_t count, bool withGroup) override
    {
        // The cap holds whatever maxUses is: an item without a maximum keeps none.
        setCount("uses", std::min(static_cast<float>(uses) + static_cast<float>(count), maxUses));
        if (groupSize <= 0.0f) {
            setCount("groupUses", 0.0f);
            return;
        }
        if (withGroup)
            setCount("groupUses", std::min(static_cast<float>(groupUses) + static_cast<float>(count), groupSize));
        // Loaded uses are part of the total. With maxUses 3, groupSize 4 and both counts at 2,
        // adding 4 gives uses 3 and groupUses 4, trimmed here to 3.
        if (maxUses > 0.0f && groupUses > uses)
            setCount("groupUses", static_cast<float>(uses));
    }

    void removeUses(int32_t count, bool withGroup) override
    {
        setCount("uses", std::max(static_cast<float>(uses) - static_cast<float>(count), 0.0f));
        if (groupSize <= 0.0f) {
            setCount("groupUses", 0.0f);
            return;
        }
        if (withGroup)
            setCount("groupUses", std::max(static_cast<float>(groupUses) - static_cast<float>(count), 0.0f));
        if (maxUses > 0.0f && groupUses > uses)
            setCount("groupUses", static_cast<float>(uses));
        // finishReload sets the count without coming back here, so an object with no uses left
        // ends its reload empty instead of starting another.
        if (isGroupEmpty() && autoReload)
            reload(false);
    }

    void removeAllUses() override { removeUses(uses, true); }

    void emptyGroup(bool removeGroupUses) override
    {
        if (groupSize <= 0.0f)
            return;
        // With uses 10 and groupUses 3, true spends the loaded uses and leaves uses at 7; false
        // only unloads them, and uses stays 10.
        if (removeGroupUses)
            removeUses(groupUses, true);
        else
            setCount("groupUses", 0.0f);
        if (autoReload)
            reload(false);
    }

    bool isGroupEmpty() override { return groupSize > 0.0f && groupUses == 0; }

    void addGroups(int32_t count) override
    {
        // The product is truncated, not the size: 3 groups of 2.5 add 7 uses.
        if (groupSize > 0.0f)
            addUses(truncated(static_cast<float>(count) * groupSize), true);
    }

    void removeGroups(int32_t count) override
    {
        if (groupSize > 0.0f)
            removeUses(truncated(static_cast<float>(count) * groupSize), true);
    }

    void endCoolDown(Event* = nullptr) override
    {
        if (coolingDown)
            setFlag(coolingDown, "coolingDown", 0);
    }

    bool isCoolingDown() override { return coolingDown != 0; }

    void cancelCoolDown() override
    {
        if (!coolingDown)
            return;
        turnCalls().cancelCall(FunctorWrapper(this, &Usable::endCoolDown), -1);
        endCoolDown();
    }

    // Derived from the current coolDownDuration: 2 s with 0.5 s left gives 1.5 s elapsed and a
    // progress of 0.75.
    float getCoolDownElapsed() override { return coolingDown ? coolDownDuration - getCoolDownRemaining() : 0.0f; }

    float getCoolDownRemaining() override
    {
        const Object* self = this;
        return coolingDown ? turnCalls().getTimeLeft(self, kCoolDownEndEvent) : 0.0f;
    }

    float getCoolDownProgress() override
    {
        return coolingDown && coolDownDuration > 0.0f ? getCoolDownElapsed() / coolDownDuration : 0.0f;
    }

    void reload(bool instant) override
    {
        if (groupSize <= 0.0f || static_cast<float>(groupUses) == groupSize || instant) {
            finishReload();
            return;
        }
        if (reloading)
            return;
        cancelCoolDown();
        FunctorWrapper finish(this, &Usable::finishReload);
        turnCalls().cancelCall(finish, -1);
        if (reloadDuration <= 0.0f) {
            finishReload();
            return;
        }
        // The flag must be set before emptyGroup, which calls reload again under autoReload; that
        // inner call returns at the reloading check instead of recursing.
        setFlag(reloading, "reloading", 1);
        emptyGroup(false);
        turnCalls().schedule(finish, new Event(kReloadEndEvent), reloadDuration);
    }

    void finishReload(Event* = nullptr) override
    {
        // With groupSize 4, a limited object with 3 uses left loads 3 and one with 10 loads 4;
        // without a maximum the group is always filled.
        if (groupSize > 0.0f)
            setCount("groupUses", maxUses > 0.0f ? std::min(static_cast<float>(uses), groupSize) : groupSize);
        else
            setCount("groupUses", 0.0f);
        // Cleared after the count is set, so listeners to this flag find the group already loaded.
        setFlag(reloading, "reloading", 0);
    }

    bool isReloading() override { return reloading != 0; }

    void cancelReload() override
    {
        if (!reloading)
            return;
        // Cancelling drops the wait, not the result: the group is loaded at once, as the timed end
        // would do.
        turnCalls().cancelCall(FunctorWrapper(this, &Usable::finishReload), -1);
        finishReload();
    }

    float getReloadElapsed() override { return reloading ? reloadDuration - getReloadRemaining() : 0.0f; }

    float getReloadRemaining() override
    {
        const Object* self = this;
        return reloading ? turnCalls().getTimeLeft(self, kReloadEndEvent) : 0.0f;
    }

    float getReloadProgress() override
    {
        return reloading && reloadDuration > 0.0f ? getReloadElapsed() / reloadDuration : 0.0f;
    }

private:
    static int32_t truncated(float value) { return truncateToInt32(value); }

    // Counts change through the unforced setter: listeners hear real changes only.
    void setCount(const char* name, float value) { this->setIntProperty(name, truncated(value), false); }

    // Flags are written directly, then announced by a forced set.
    void setFlag(int32_t& flag, const char* name, int32_t value)
    {
        flag = value;
        // The bound field already holds the value, so an unforced set would find no change to
        // announce.
        this->setIntProperty(name, value, true);
    }
};
