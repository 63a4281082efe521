#pragma once

#include <cstdint>

#include "game/items/CharacterEquipmentObject.h"

// The Minigun: it must spin up under a held attack before it fires.
class MinigunEquipmentObject : public CharacterEquipmentObject {
public:
    explicit MinigunEquipmentObject(int32_t catalogueId);

    // Called every turn the attack is held: fires only once spun up.
    bool attack() override;
    // Spins down: the next attack needs the full spin-up again.
    void releaseAttack() override;

    float spinUpLeft = 0.6f;  // seconds of held attack still needed
    float spinUpTime = 0.6f;  // seconds of held attack needed in all
};
