#pragma once

#include "game/items/WeaponStatsData.h"

// The weapon data, held once however many layers an object has, so that a
// reader that knows a weapon only by this part finds the same values.
class IWeaponStats : public WeaponStatsData {
public:
    virtual ~IWeaponStats() = default;
};
