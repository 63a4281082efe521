#pragma once

#include <cstdint>
#include <vector>

#include "game/blocks/TurretBlock.h"
#include "velmar/engine/math/Vec3.h"

// The orbital laser (type 68). Every laser of the world belongs to one group:
// the first to attack leads it, each ready laser fires a beam at the leader's
// target, and one second later a single blast, scaled by the number of beams,
// lands near that point. Lasers join the group at construction (with a
// terrain) and leave it when destroyed, deleted or marked for deletion.
class OrbitalLaserTurretBlock : public TurretBlock {
public:
    static constexpr int32_t kTypeId = 68;
    // Only the first three beams of a strike play their sound.
    static constexpr int32_t kSoundedBeams = 3;

    OrbitalLaserTurretBlock(Terrain* terrain, int32_t typeId);
    ~OrbitalLaserTurretBlock() override;

    void destroy() override;
    void markForDeletion(bool queue) override;
    // Always on the floor, whatever face it was put against.
    void setMountFace(int32_t face) override;
    using TurretBlock::setMountFace;
    // Assigning one laser a target assigns it to the whole group.
    void setAssignedTarget(TerrainCharacter* character) override;
    // The group's attack: no instant hit, only beams and the strike.
    void startAttack() override;

    virtual void unregisterLaser();
    virtual void fireBeam();

    // Whether the laser would join a strike now.
    bool canJoinStrike() const;

    bool inLaserList = false;
    bool laserReady = false;

    // ---- the group ----
    static std::vector<OrbitalLaserTurretBlock*> orbitalLasers; // construction order
    static OrbitalLaserTurretBlock* orbitalLeader;
    static int32_t orbitalReadyCount;
    static Vec3 orbitalStrikePoint;
    // The group's blast, one second after the leader fired; nothing without
    // a leader (it was removed meanwhile) or without a ready laser.
    static void orbitalStrike();
};
