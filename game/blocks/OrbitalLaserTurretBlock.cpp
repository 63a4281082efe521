/*
 * Runs all orbital lasers as one weapon. The constructor and unregisterLaser keep orbitalLasers in
 * step with the lasers that stand in a terrain. The leader's startAttack counts the ready lasers,
 * fixes the shared strike point and schedules two kinds of call on the turn clock: one fireBeam
 * for each ready laser and a single orbitalStrike for the group. The strike reads the count, point
 * and leader left in the statics, so those have to stay valid until it runs.
 */
#include "game/blocks/OrbitalLaserTurretBlock.h"

#include <algorithm>

#include "game/blocks/BlockPower.h"
#include "game/blocks/SpecialTurrets.h"
#include "game/characters/TerrainCharacter.h"
#include "game/effects/TurretAttackEffects.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"

std::vector<OrbitalLaserTurretBlock*> OrbitalLaserTurretBlock::orbitalLasers;
OrbitalLaserTurretBlock* OrbitalLaserTurretBlock::orbitalLeader = nullptr;
int32_t OrbitalLaserTurretBlock::orbitalReadyCount = 0;
Vec3 OrbitalLaserTurretBlock::orbitalStrikePoint{0.0f, 0.0f, 0.0f};

namespace {

constexpr const char* kBeamSound = "turret_orbital.wav";
constexpr float kStrikeDelay = 1.0f;
constexpr float kStrikeScatter = 50.0f;

} // namespace

OrbitalLaserTurretBlock::OrbitalLaserTurretBlock(Terrain* terrain, int32_t typeId) : TurretBlock(terrain, typeId)
{
    hp = maxHp = 60.0f;
    checksLineOfSight = false;
    turnsY = false;
    targetMode = kTurretTargetNearestBarracks;
    specialturrets::createBaseModel(*this, "turret_orbital.vqb2");
    specialturrets::standOnFloorOnly(*this);
    // A laser without a terrain stays out of the list, so fireBeam does nothing for it and
    // setAssignedTarget reaches only itself.
    if (terrain) {
        orbitalLasers.push_back(this);
        inLaserList = true;
    }
}

OrbitalLaserTurretBlock::~OrbitalLaserTurretBlock()
{
    unregisterLaser();
}

// Reached from destroy, markForDeletion and the destructor, so it has to stand repeated calls:
// inLaserList lets the list removal run once. The pending beam is cancelled first, since the turn
// clock would otherwise still hold a call into a laser that is going away. Giving up the
// leadership lets the next laser that attacks take it.
void OrbitalLaserTurretBlock::unregisterLaser()
{
    turnCalls().cancelCall(FunctorWrapper(this, &OrbitalLaserTurretBlock::fireBeam), -1);
    if (!inLaserList)
        return;
    orbitalLasers.erase(std::remove(orbitalLasers.begin(), orbitalLasers.end(), this), orbitalLasers.end());
    inLaserList = false;
    laserReady = false;
    if (orbitalLeader == this)
        orbitalLeader = nullptr;
}

void OrbitalLaserTurretBlock::destroy()
{
    unregisterLaser();
    TurretBlock::destroy();
}

void OrbitalLaserTurretBlock::markForDeletion(bool queue)
{
    unregisterLaser();
    TurretBlock::markForDeletion(queue);
}

void OrbitalLaserTurretBlock::setMountFace(int32_t)
{
    specialturrets::mountOnFloor(*this);
}

void OrbitalLaserTurretBlock::setAssignedTarget(TerrainCharacter* character)
{
    // A laser outside the list (no terrain) still takes its own target.
    if (!inLaserList) {
        TurretBlock::setAssignedTarget(character);
        return;
    }
    // Works on a copy, so a laser leaving the list during these calls cannot upset the loop. The
    // qualified call below matters too: the virtual one would come back here and recurse without
    // end.
    const std::vector<OrbitalLaserTurretBlock*> group = orbitalLasers;
    for (OrbitalLaserTurretBlock* laser : group)
        laser->TurretBlock::setAssignedTarget(character);
}

bool OrbitalLaserTurretBlock::canJoinStrike() const
{
    if (dead || !weapon || !weapon->canUse() || isUnpowered() || !terrain)
        return false;
    return terrain->findBlockAbove(cellX, cellY + 1, cellZ) == nullptr;
}

void OrbitalLaserTurretBlock::startAttack()
{
    // The first laser to get here keeps the lead until it unregisters. The others return at once,
    // so the group fires once and not once per laser.
    if (!orbitalLeader)
        orbitalLeader = this;
    else if (orbitalLeader != this)
        return;
    if (!target || stateCode != kStateAttacking)
        return;

    orbitalReadyCount = 0;
    for (OrbitalLaserTurretBlock* laser : orbitalLasers) {
        laser->laserReady = laser->canJoinStrike();
        if (laser->laserReady)
            ++orbitalReadyCount;
    }
    if (orbitalReadyCount == 0)
        return;

    orbitalStrikePoint = target->getPosition();
    // Beams start at most 0.1 s apart, and closer in a large group: with 4 ready lasers the step
    // is 0.1 s, with 20 it is 0.05 s, which puts the last of 20 listed lasers at 0.95 s, just
    // ahead of the strike.
    const float step = std::min(1.0f / static_cast<float>(orbitalReadyCount), 0.1f);
    for (size_t i = 0; i < orbitalLasers.size(); ++i) {
        OrbitalLaserTurretBlock* laser = orbitalLasers[i];
        if (!laser->laserReady)
            continue;
        laser->updateMuzzlePoint(false, orbitalStrikePoint.x, orbitalStrikePoint.y, orbitalStrikePoint.z);
        laser->attackSound = static_cast<int32_t>(i) < kSoundedBeams ? kBeamSound : "";
        turnCalls().schedule(FunctorWrapper(laser, &OrbitalLaserTurretBlock::fireBeam), nullptr,
                             step * static_cast<float>(i));
    }
    // One common cool-down for the whole group.
    for (OrbitalLaserTurretBlock* laser : orbitalLasers) {
        if (!laser->weapon)
            continue;
        laser->weapon->cancelCoolDown();
        laser->weapon->use();
    }
    // A static call, tied to no laser, so unregistering one does not cancel it; orbitalStrike
    // checks for itself that a leader remains.
    turnCalls().schedule(FunctorWrapper(&OrbitalLaserTurretBlock::orbitalStrike), nullptr, kStrikeDelay);
}

void OrbitalLaserTurretBlock::fireBeam()
{
    if (!inLaserList)
        return;
    TurretBlock::attackPoint(orbitalStrikePoint.x, orbitalStrikePoint.y, orbitalStrikePoint.z);
}

void OrbitalLaserTurretBlock::orbitalStrike()
{
    OrbitalLaserTurretBlock* leader = orbitalLeader;
    if (leader && orbitalReadyCount > 0 && leader->terrain && leader->weapon) {
        orbitalStrikePoint.x += syncedRandomFloat(-kStrikeScatter, kStrikeScatter);
        orbitalStrikePoint.z += syncedRandomFloat(-kStrikeScatter, kStrikeScatter);
        // Three beams give a radius of 140, a force of 0.5 and three times the rolled damage. The
        // caps are 350 for the radius (from 10 beams), 1 for the force (from 8) and 100 for the
        // damage.
        const float n = static_cast<float>(orbitalReadyCount);
        const float radius = std::min(30.0f * n, 300.0f) + 50.0f;
        const float damage = leader->weapon->rollDamage();
        const Vec3& from = leader->muzzlePoint;
        const Vec3& to = orbitalStrikePoint;
        createTurretAttackEffect(leader->weapon, leader, orbitalReadyCount, from.x, from.y, from.z, to.x, to.y, to.z);
        leader->terrain->damageBlocksInRadius(leader->getTeam(), 1, leader->weapon, orbitalStrikePoint, radius,
                                              std::min(0.1f * n + 0.2f, 1.0f), std::min(n * damage, 100.0f));
    }
    // Cleared even when nothing landed, so another strike needs a new count from startAttack.
    orbitalReadyCount = 0;
}
