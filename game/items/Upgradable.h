/*
 * Gives T an integer level that moves one step at a time. setLevel repeats upgrade or downgrade
 * until it meets the target or a refusal; a step checks its conditions, moves money if asked,
 * changes level, passes the old level to onLevelChanged and then sets the property. Items in
 * levelRequirements are plain pointers, neither retained nor released here.
 */
#pragma once

#include <algorithm>
#include <utility>

#include "game/items/IUpgradable.h"
#include "game/items/TurnClock.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"

// Adds a level with paid upgrades and refunded downgrades to a class T.
template <class T>
class Upgradable : public T, public virtual IUpgradable {
public:
    template <class... Args>
    explicit Upgradable(Args&&... args) : T(std::forward<Args>(args)...)
    {
        this->addIntProperty("Upgradable", 1, true);
        this->bindIntProperty("level", &level, level, false, false);
        upgradeCost = new GameCurrencyAmount();
        downgradeRefund = new GameCurrencyAmount();
    }

    ~Upgradable() override
    {
        upgradeCost->release(1);
        downgradeRefund->release(1);
        levelRequirements.clear();
        Object* self = this;
        // The turn clock outlives this object, so whatever is still pending for it has to be
        // dropped here.
        turnCalls().cancelCallsOf(self, -1);
        turnTweens().stopAnimationsOf(self, true);
    }

    bool setLevel(int32_t target, bool pay) override
    {
        if (level == target) {
            onLevelChanged(level);
            return true;
        }
        while (level > target && canDowngrade())
            downgrade(pay);
        // Steps already paid for stay when a later one is refused: going from 1 to 4 with money
        // for two upgrades ends at 3 and returns false.
        while (level < target && canUpgrade(pay))
            upgrade(pay);
        return level == target;
    }

    bool canUpgrade(bool pay) override
    {
        if (maxLevel >= 0 && level >= maxLevel)
            return false;
        if (pay && !canAffordAmount(*upgradeCost, CurrencyOwner::kCurrentWallet))
            return false;
        // The key is the level the listed item must have, not this object's: an item under key 3
        // blocks every upgrade here while it is below 3. Null entries are skipped.
        for (const auto& [requiredLevel, items] : levelRequirements)
            for (const IUpgradable* item : items)
                if (item && item->level < requiredLevel)
                    return false;
        return true;
    }

    bool upgrade(bool pay) override
    {
        if (!canUpgrade(pay))
            return false;
        if (pay)
            payAmount(*upgradeCost, CurrencyOwner::kCurrentWallet);
        ++level;
        onLevelChanged(level - 1);
        this->setIntProperty("level", level, true);
        return true;
    }

    bool canDowngrade() override { return minLevel < level; }

    bool downgrade(bool refund) override
    {
        if (!canDowngrade())
            return false;
        if (refund)
            addAmount(*downgradeRefund, CurrencyOwner::kCurrentWallet);
        --level;
        onLevelChanged(level + 1);
        this->setIntProperty("level", level, true);
        return true;
    }

    void onLevelChanged(int32_t) override {}

    void addLevelItem(IUpgradable* item, int32_t requiredLevel) override
    {
        levelRequirements[requiredLevel].push_back(item);
    }

    void removeLevelItem(IUpgradable* item) override
    {
        for (auto& [requiredLevel, items] : levelRequirements)
            items.erase(std::remove(items.begin(), items.end(), item), items.end());
    }
};
