#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/items/CharacterEquipmentObject.h"

// The Missile Pack: locks on to every visible enemy in a narrow cone and fires at them one after another.
class AutoTargetEquipmentObject : public CharacterEquipmentObject {
public:
    explicit AutoTargetEquipmentObject(int32_t catalogueId);

    virtual void acquireTargets();
    virtual void clearTargets();
    void reloadIfEmpty() override;
    void stopUse() override;
    // Locks on first; false (nothing spent) with no lock.
    bool attack() override;
    // Fires at the locked targets, one per fireInterval when that is above 0.
    void doAttack() override;

    std::vector<int32_t> lockedTargets;  // character ids, in order; an id may repeat
    int32_t maxTargets = -1;  // 0 or less: no limit
    bool repeatPasses = true;  // scan again while fewer than maxTargets are locked
    float lockCone = 0.05f;  // inside when the cosine is at least 1 - lockCone
    float fireInterval = 0;  // 0 or less: every target in one hit step
    std::string fireSound;
};
