#pragma once

#include <cstdint>
#include <map>
#include <vector>

class GameCurrencyAmount;

// A level raised and lowered one step at a time, each step optionally paid
// for or refunded by the current player. Inherited virtually; holds the data.
class IUpgradable {
public:
    virtual ~IUpgradable() = default;

    virtual bool setLevel(int32_t target, bool pay) = 0;
    virtual bool canUpgrade(bool pay) = 0;
    virtual bool upgrade(bool pay) = 0;
    virtual bool canDowngrade() = 0;
    virtual bool downgrade(bool refund) = 0;
    virtual void onLevelChanged(int32_t previousLevel) = 0;
    virtual void addLevelItem(IUpgradable* item, int32_t level) = 0;
    virtual void removeLevelItem(IUpgradable* item) = 0;

    int32_t level = 0;
    int32_t maxLevel = -1;  // negative: no maximum
    int32_t minLevel = 0;
    GameCurrencyAmount* upgradeCost = nullptr;      // owned
    GameCurrencyAmount* downgradeRefund = nullptr;  // owned
    // Objects (not owned) that must have reached a level before this one is upgraded.
    std::map<int32_t, std::vector<IUpgradable*>> levelRequirements;
};
