#pragma once

#include <utility>

#include "game/items/IWeaponStats.h"
#include "game/items/Stats.h"

// The stat layer of a weapon: its data, with range, damage, area, push and
// effect chances declared as stats so modifications and listeners reach them.
template <class T>
class WeaponStats : public Stats<T>, public virtual IWeaponStats {
public:
    template <class... Args>
    explicit WeaponStats(Args&&... args) : Stats<T>(std::forward<Args>(args)...)
    {
        static_cast<WeaponStatsData&>(*this) = WeaponStatsData();
        constexpr float kBig = 999999.0f;
        this->addStat("range", &range, 0.0f, kBig, kBig);
        this->addStat("aoe", &aoe, -kBig, kBig, 0.0f);
        this->addStat("power", &power, -kBig, kBig, 0.0f);
        this->addStat("force", &force, -kBig, kBig, 0.0f);
        this->addStat("minDamage", &minDamage, -kBig, kBig, 0.0f);
        this->addStat("maxDamage", &maxDamage, -kBig, kBig, 0.0f);
        this->addStat("criticalChance", &criticalChance, -1.0f, 1.0f, 0.0f);
        this->addStat("stunChance", &stunChance, 0.0f, 1.0f, stunChance);
        this->addStat("slowChance", &slowChance, 0.0f, 1.0f, slowChance);
    }
};
