#pragma once

#include <cstdint>

#include "game/items/CharacterEquipmentObject.h"

// The Shotgun: one attack fires a volley of pellets.
class ShotgunEquipmentObject : public CharacterEquipmentObject {
public:
    explicit ShotgunEquipmentObject(int32_t catalogueId);

    static constexpr int32_t kPellets = 15;

    // One use of the weapon fires every pellet, each with its own spread, with no pellet sounds.
    bool attack() override;
    // Only once per volley: nothing while the pellets are fired.
    void finishUse() override;

    bool volleyRunning = false;  // set while the pellets of one attack are fired
};
