#pragma once

#include <cstdint>

#include "game/items/CharacterEquipmentObject.h"

// The Shotgun: one attack fires a volley of pellets.
class ShotgunEquipmentObject : public CharacterEquipmentObject {
public:
    explicit ShotgunEquipmentObject(int32_t catalogueId);

    bool volleyRunning = false;  // set while the pellets of one attack are fired
};
