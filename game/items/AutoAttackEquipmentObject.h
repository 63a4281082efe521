#pragma once

#include <cstdint>

#include "game/items/CharacterEquipmentObject.h"
#include "velmar/engine/math/Vec3.h"

// The Gun Drone: circles its holder, picks its own target and shoots when lined up. Its state is 1 while it has a target, 0 when idle; angles are degrees.
class AutoAttackEquipmentObject : public CharacterEquipmentObject {
public:
    explicit AutoAttackEquipmentObject(int32_t catalogueId);
    ~AutoAttackEquipmentObject() override;

    virtual bool isValidTarget(TerrainCharacter* character);
    virtual void acquireTarget();
    // Degrees from the drone to the point; a distance of 0 or less is measured.
    virtual float pitchTo(float px, float py, float pz, float distance);
    virtual void aimAt(float px, float py, float pz);
    virtual void updateAimAngles(float px, float py, float pz);
    virtual void setTarget(TerrainCharacter* character);
    virtual void onTargetRemoved(Event* event);
    // Only while lined up with the target within 2 degrees.
    bool attack() override;
    void doAttack() override;
    void updateItem() override;

    // Within 2 degrees of the wanted angles.
    bool isLinedUp() const;

    float retargetTimer = 0;  // seconds since the last target choice
    float retargetPeriod = 1.0f;
    float recoilDistance = 1.0f;
    float recoilMaxTime = 0.8f;
    float idlePitchTimer = 0;
    float idlePitch = 0;
    float idleYawTimer = 0;
    float idleYaw = 0;
    float aimPitch = 0;
    float aimYaw = 0;
    float targetPitch = 0;
    float targetYaw = 0;
    Vec3 droneAimPoint;
    TerrainCharacter* target = nullptr;
    bool anyEnemy = false;  // not only spotted enemies
    bool needsLineOfSight = true;
    float maxPitch = 75;  // negative: no limit
    Vec3 dronePosition;
    Vec3 droneLocalPosition;
    float pitch = 0;
    float yaw = 0;
    float pitchSpeed = 6.0f;  // degrees per frame at 30 frames per second
    float yawSpeed = 8.0f;

private:
    // The target's character id: the pointer is used only while the terrain still lists it.
    int32_t targetId = -1;
};
