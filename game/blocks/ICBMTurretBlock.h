#pragma once

#include <cstdint>

#include "game/blocks/TurretBlock.h"
#include "velmar/engine/math/Vec3.h"

class Model;

// The nuke (type 67): a launcher holding one missile. It never searches; its
// owner sends the missile by tapping a block face (the Target action), and a
// paid Reload action puts a new one on the launcher. Nothing may stand
// anywhere above it when it launches.
class ICBMTurretBlock : public TurretBlock {
public:
    static constexpr int32_t kTypeId = 67;
    static constexpr int32_t kReloadGold = 75; // added twice: 150

    ICBMTurretBlock(Terrain* terrain, int32_t typeId);
    ~ICBMTurretBlock() override;

    void init() override;
    void setMountFace(int32_t face) override;
    using TurretBlock::setMountFace;
    bool doFaceTargetAction(const TurnActionRecord& action, BlockFace* face) override;
    // The core's update, then a pending launch is tried again every turn.
    void updateTurn() override;
    // The nuke never picks a target.
    void updateTarget() override;
    void startAttack() override;
    void updateMuzzlePoint(bool secondBarrel, float x, float y, float z) override;
    // None without the missile on the launcher; the missile model flies with it.
    WeaponProjectile* fireProjectile(float x, float y, float z) override;
    void reload() override;

    virtual void showMissile();

    // Whether any block stands in the column above the launcher.
    bool blockedAbove() const;

    Vec3 launchTarget{-1.0f, -1.0f, -1.0f}; // x < 0: none
    Model* missileModel = nullptr;          // a child of the base model until launch
};
