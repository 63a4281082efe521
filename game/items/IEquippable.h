#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/items/EquipBonus.h"

class IStats;

// An item that gives a stat-carrying holder its bonuses while equipped on it.
// Inherited virtually; holds the data.
class IEquippable {
public:
    static constexpr int32_t kEquippedEvent = 5230;
    static constexpr int32_t kUnequippedEvent = 5231;

    virtual ~IEquippable() = default;

    virtual void equip(IStats* newHolder, bool force) = 0;
    virtual void unequip() = 0;
    virtual bool isEquipped() = 0;
    virtual IStats* getHolder() = 0;
    // Takes effect at the next equip.
    virtual int32_t addEquipBonus(const std::string& stat, float amount) = 0;
    virtual void removeEquipBonus(const std::string& stat, float amount) = 0;
    virtual void removeEquipBonusById(int32_t id) = 0;
    virtual void clearEquipBonuses() = 0;

    int32_t equipped = 0;
    IStats* holder = nullptr;  // not owned; kept after unequipping
    std::string equipTag;      // tag of every modification placed on the holder
    std::vector<EquipBonus> equipBonuses;
};
