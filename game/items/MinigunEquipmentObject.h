#pragma once

#include <cstdint>

#include "game/items/CharacterEquipmentObject.h"

// The Minigun: it must spin up under a held attack before it fires.
class MinigunEquipmentObject : public CharacterEquipmentObject {
public:
    explicit MinigunEquipmentObject(int32_t catalogueId);

    float spinUpLeft = 0.6f;  // seconds of held attack still needed
    float spinUpTime = 0.6f;  // seconds of held attack needed in all
};
