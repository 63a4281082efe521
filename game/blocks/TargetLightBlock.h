#pragma once

#include <cstdint>

#include "game/blocks/TurretBlock.h"
#include "velmar/engine/math/Vec3.h"

class TerrainLight;
class Tube;

// The lamps on a turret mount: the Spotlight (76), aimed by its owner at a
// cell, and the Target Light (77), which follows an enemy during attacks.
// Neither attacks; each lights cells through a terrain light so that turrets
// that cannot see in the dark can target the characters there.
class TargetLightBlock : public TurretBlock {
public:
    static constexpr int32_t kSpotlightType = 76;
    static constexpr int32_t kTargetLightType = 77;
    // Either way off the wanted angles within which the lamp counts as on aim.
    static constexpr float kAimTolerance = 5.0f;

    TargetLightBlock(Terrain* terrain, int32_t typeId);
    ~TargetLightBlock() override;

    void init() override;
    void readSaveRecord(const uint8_t* record) override;
    void writeSaveRecord(uint8_t* record) const override;
    void markForDeletion(bool queue) override;
    bool doFaceTargetAction(const TurnActionRecord& action, BlockFace* face) override;
    // Replaces the core's update: aim, beam check and light, never a shot.
    void updateTurn() override;
    void updateTarget() override;
    void startAttack() override;

    bool isSpotlight() const { return getTypeId() == kSpotlightType; }
    // Whether the lamp shines this turn (its light at lightLevelOn).
    bool isShining() const;

    int32_t checkCounter = 0;
    int32_t checkPeriod;
    Vec3 beamPoint{-1.0f, -1.0f, -1.0f}; // x < 0: nowhere
    Vec3 litPoint{-1.0f, -1.0f, -1.0f};
    Tube* beamModel = nullptr;             // a child of the gun model
    TerrainLight* terrainLight = nullptr;  // owned
    uint8_t lightLevelOn = 16;

private:
    void pointAt(const Vec3& p);
    void checkBeam();
    void releaseLight();
};
