#pragma once

#include <cstdint>

#include "game/blocks/TurretBlock.h"
#include "velmar/engine/math/Vec3.h"

// The vortex gun (type 69): it fires like a plain turret (an instant area
// hit), and 1.6 s after each shot a vortex at the attack point rolls once per
// enemy inside its area: killed, slowed, thrown to a random column, hurt or
// spared.
class VortexTurretBlock : public TurretBlock {
public:
    static constexpr int32_t kTypeId = 69;
    // Rolls below each bound pick that outcome; at 0.8 and above nothing.
    static constexpr float kKillBelow = 0.2f;
    static constexpr float kSlowBelow = 0.4f;
    static constexpr float kTeleportBelow = 0.6f;
    static constexpr float kDamageBelow = 0.8f;

    VortexTurretBlock(Terrain* terrain, int32_t typeId);
    ~VortexTurretBlock() override;

    void destroy() override;
    void markForDeletion(bool queue) override;
    void onStartFalling() override;
    // The core's attack point, then the vortex is set there and its strike
    // scheduled on the turn clock after attackDuration.
    void attackPoint(float x, float y, float z) override;

    // The vortex keeps no effect objects of its own; kept as the hook the
    // removal paths call.
    virtual void clearEffects();
    // The pending vortex lands. Nothing once the turret left the world.
    virtual void strike();

    Vec3 strikePoint{-1.0f, -1.0f, -1.0f}; // x < 0: none pending

private:
    void teleport(TerrainCharacter* character);
};
