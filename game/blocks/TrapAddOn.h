#pragma once

#include "game/blocks/BlockFaceAddOn.h"

class GameWeapon;

// A land mine (151, on natural ground) or a depth charge (152, on water): it
// arms 5 seconds of game time after it is placed in play (at once while a
// world is generated or loaded) and goes off under the first character of
// another team that enters its block, damaging everything around it, and is
// used up.
class TrapAddOn : public BlockFaceAddOn {
public:
    static constexpr float kArmingDelay = 5.0f;

    TrapAddOn(BlockFace* face, int32_t type);
    ~TrapAddOn() override;

    // The weapon: the catalogue template's in a network game, else the owner's.
    void init() override;
    // Turns the model by a synchronised yaw, then arms (now or on the turn clock).
    void onAttached() override;
    void onDetached(bool flag) override;
    bool canAttachTo(const BlockFace* face) const override;
    void onCharacterEnter(TerrainCharacter* character) override;
    virtual void arm();

    bool isTrap() const { return getType() == kLandMine || getType() == kDepthCharge; }

    bool armed = true;
    GameWeapon* weapon = nullptr; // owned
};
