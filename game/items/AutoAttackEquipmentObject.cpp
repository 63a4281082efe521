/*
 * Steers a drone that orbits its holder, picks an enemy and fires once its orbit has come round to
 * that enemy. updateItem drives it: it refreshes dronePosition, chooses a target again when the
 * retarget timer runs out, turns the angles, moves the model and then tries to attack. yaw places
 * the drone on its orbit and, with pitch, decides isLinedUp, while aimPitch and aimYaw turn the
 * model itself. The target pointer, targetId and the state must change together, since later
 * checks compare the pointer with what the terrain lists under that id.
 */
#include "game/items/AutoAttackEquipmentObject.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/Projectile.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/DisplayObject.h"

namespace {

constexpr float kDegrees = 57.29578f;

// Left squared to spare a square root, so limits compared with it must be squared too.
float distanceSquared(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The angle moved by 360s until it lies within 180 of the reference.
float nearTo(float angle, float reference)
{
    // With a reference of 350, an angle of 10 becomes 370, so a turn goes 20 degrees forward
    // instead of 340 back.
    while (angle - reference > 180.0f)
        angle -= 360.0f;
    while (angle - reference < -180.0f)
        angle += 360.0f;
    return angle;
}

// One turn's turn toward the wanted angle at a speed per thirtieth of a second.
float turned(float angle, float wanted, float speed)
{
    const float q = frameScale;
    const float step = std::clamp(wanted - angle, -speed * q, speed * q);
    return angle + step * q;
}

}  // namespace

AutoAttackEquipmentObject::AutoAttackEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "AutoAttackEquipmentObject";
    setState(0);
}

AutoAttackEquipmentObject::~AutoAttackEquipmentObject()
{
    // The pointer may outlive the character, so it is dereferenced only after the terrain confirms
    // that targetId still leads to it.
    if (target && holder && holder->terrain && holder->terrain->getCharacterById(targetId) == target)
        target->removeEventListener(TerrainCharacter::kRemovedEvent,
                                    FunctorWrapper(this, &AutoAttackEquipmentObject::onTargetRemoved));
}

bool AutoAttackEquipmentObject::isValidTarget(TerrainCharacter* c)
{
    if (!holder || !c || c->dead || c->isReleased())
        return false;
    // Team 0 is not attacked, whichever team the holder is on.
    if (c->team == 0 || c->team == holder->team)
        return false;
    if (!c->revealed && !anyEnemy)
        return false;
    return !c->isCloaked();
}

// Starts from the current target and replaces it when a candidate ranks higher. Decoys come first,
// then flagged characters, then distance to the drone.
void AutoAttackEquipmentObject::acquireTarget()
{
    Terrain* terrain = getHolderTerrain();
    if (!terrain) {
        setTarget(nullptr);
        return;
    }
    if (holder->dead || holder->isReleased())
        return;
    TerrainCharacter* best = target;
    float bestD = target ? distanceSquared(target->getPosition(), dronePosition) : 1e9f;
    // Without a weapon both limits are 0, so an enemy at any distance above 0 is out of range.
    const float R = weapon ? weapon->range : 0.0f;
    const float r = weapon ? weapon->minRange : 0.0f;
    for (TerrainCharacter* c : terrain->characters) {
        if (!isValidTarget(c))
            continue;
        // A decoy gives way only to another decoy, and a flagged character only to a decoy or
        // another flagged one.
        if (best && !c->isDecoy && (best->isDecoy || (best->flagged && !c->flagged)))
            continue;
        const Vec3 cp = c->getPosition();
        const float d = distanceSquared(cp, dronePosition);
        if (d < r * r || d > R * R) {
            // The current target has left the range, so best is no longer usable and the search
            // starts over. The second run has no target to match here, so it cannot recurse again.
            if (c == target) {
                setTarget(nullptr);
                acquireTarget();
                return;
            }
            continue;
        }
        // Flagged characters and decoys pass at any distance within range, so a later one can
        // replace a nearer one of its own rank.
        if (!(d < bestD || c == target || c->flagged || c->isDecoy))
            continue;
        if (maxPitch >= 0.0f) {
            const float p = pitchTo(cp.x, cp.y, cp.z, 0.0f);
            if (p < -maxPitch || p > maxPitch)
                continue;
        }
        Vec3 hit;
        // The ray is cast after the cheaper tests, so it runs just for candidates that could still
        // win.
        if (needsLineOfSight && terrain->raycastBlocks(hit, 0, false, true, true, false, dronePosition, cp))
            continue;
        best = c;
        bestD = d;
    }
    if (best && best != target)
        setTarget(best);
}

float AutoAttackEquipmentObject::pitchTo(float px, float py, float pz, float distance)
{
    if (distance <= 0.0f)
        distance = std::sqrt(distanceSquared(Vec3{px, py, pz}, dronePosition));
    if (distance <= 0.0f)
        return 0.0f;
    // A higher point gives a negative pitch: 10 up at a distance of 20 is asin(0.5), so -30. The
    // clamp keeps asin defined when rounding, or a distance passed in too short, pushes the ratio
    // past 1.
    return -std::asin(std::clamp((py - dronePosition.y) / distance, -1.0f, 1.0f)) * kDegrees;
}

// Sets the orbit angles, not the model's own. The yaw is the bearing from the holder to the point,
// less the holder's rotation, so the drone moves to the side facing the target; the wanted pitch
// is level.
void AutoAttackEquipmentObject::aimAt(float px, float py, float pz)
{
    droneAimPoint = Vec3{px, py, pz};
    targetPitch = 0.0f;
    if (holder) {
        const Vec3 h = holder->getPosition();
        targetYaw = nearTo(std::atan2(pz - h.z, px - h.x) * kDegrees + 90.0f - holder->rotationY, yaw);
    }
}

// Works from droneAimPoint and ignores its arguments, so aimAt must have run first for the angles
// to follow the target.
void AutoAttackEquipmentObject::updateAimAngles(float, float, float)
{
    DisplayObject* model = getModelOnCharacter();
    if (!model || !model->getParent())
        return;
    const float d = std::sqrt(distanceSquared(droneAimPoint, dronePosition));
    // At zero distance there is no direction, so the previous aimPitch stays.
    if (d > 0.0f)
        aimPitch = -std::asin(std::clamp((droneAimPoint.y - dronePosition.y) / d, -1.0f, 1.0f)) * kDegrees;
    // The model's rotation is relative to its parent, so the point is brought into the parent's
    // space before the yaw is measured.
    const Vec3 local = model->getParent()->globalToLocal(false, droneAimPoint);
    aimYaw = nearTo(std::atan2(local.z - model->z, local.x - model->x) * kDegrees + 90.0f, model->rotationY);
}

void AutoAttackEquipmentObject::setTarget(TerrainCharacter* c)
{
    if (c == target)
        return;
    // The listener moves from the old target to the new one, so a character that is no longer the
    // target does not report its removal here.
    const FunctorWrapper listener(this, &AutoAttackEquipmentObject::onTargetRemoved);
    if (target)
        target->removeEventListener(TerrainCharacter::kRemovedEvent, listener);
    target = c;
    targetId = c ? c->objectId : -1;
    setState(c ? 1 : 0);
    if (c)
        c->addEventListener(TerrainCharacter::kRemovedEvent, listener);
}

void AutoAttackEquipmentObject::onTargetRemoved(Event* event)
{
    if (event && target && event->target == static_cast<void*>(target)) {
        target->removeEventListener(TerrainCharacter::kRemovedEvent,
                                    FunctorWrapper(this, &AutoAttackEquipmentObject::onTargetRemoved));
        target = nullptr;
        targetId = -1;
        setState(0);
        // target is already null, so the removed character is not the starting choice in this
        // search.
        acquireTarget();
    }
}

bool AutoAttackEquipmentObject::isLinedUp() const
{
    return getState() == 1 && target && std::fabs(pitch - targetPitch) <= 2.0f && std::fabs(yaw - targetYaw) <= 2.0f;
}

bool AutoAttackEquipmentObject::attack() { return isLinedUp() && CharacterEquipmentObject::attack(); }

void AutoAttackEquipmentObject::doAttack()
{
    Terrain* terrain = getHolderTerrain();
    // Checked again here because the target or the angles may have changed since attack() accepted
    // the shot.
    if (!isLinedUp() || !terrain || !weapon || holder->isCloaked())
        return;
    const Vec3 tp = target->getPosition();
    Vec3 hit;
    // A block now hides the target. It is dropped and another is sought at once, without waiting
    // for the retarget timer, and this call fires nothing.
    if (needsLineOfSight && terrain->raycastBlocks(hit, 0, false, true, true, false, dronePosition, tp)) {
        setTarget(nullptr);
        acquireTarget();
        return;
    }
    updateAttachedModel();
    // Kinds above 1 launch a projectile; kind 1 hits at once, either as an area around the target
    // or as the target alone.
    if (weapon->attackKind > 1) {
        launchProjectile(usePoint, tp, tp);
    } else if (weapon->attackKind == 1) {
        const Vec3 v{tp.x - dronePosition.x, tp.y - dronePosition.y, tp.z - dronePosition.z};
        if (weapon->aoe > 0.0f)
            terrain->damageBlocksInRadius(holder->team, 1, weapon, tp, weapon->aoe, weapon->force,
                                          weapon->rollDamage());
        else
            target->takeDamageFrom(weapon, weapon->rollDamage(), v.x, v.y, v.z);
    }
    createAttackEffect(nullptr, nullptr, tp);
    finishUse();
    attackPending = false;
}

void AutoAttackEquipmentObject::updateItem()
{
    CharacterEquipmentObject::updateItem();
    Terrain* terrain = getHolderTerrain();
    DisplayObject* model = getModelOnCharacter();
    if (!terrain || !model)
        return;
    // A target the terrain no longer lists is gone, whatever its events said.
    if (target && terrain->getCharacterById(targetId) != target) {
        target = nullptr;
        targetId = -1;
        setState(0);
    }
    // Read before the model is moved below, so range, pitch and sight tests use the place the
    // drone reached in the previous update.
    droneLocalPosition = Vec3{model->x, model->y, model->z};
    dronePosition = model->getParent() ? model->getParent()->localToGlobal(droneLocalPosition) : droneLocalPosition;

    const float t = frameSeconds;
    idlePitchTimer -= t;
    idleYawTimer -= t;
    if (idlePitchTimer <= 0.0f) {
        // Idle pitch stays within a quarter of the limit: with maxPitch 75, between -18.75 and
        // 18.75.
        idlePitch = syncedRandomFloat(-maxPitch, maxPitch) * 0.25f;
        idlePitchTimer = syncedRandomFloat(1.0f, 3.0f);
    }
    if (idleYawTimer <= 0.0f) {
        idleYaw = nearTo(syncedRandomFloat(0.0f, 360.0f), yaw);
        idleYawTimer = syncedRandomFloat(1.0f, 3.0f);
    }
    if (retargetTimer >= retargetPeriod) {
        // An invalid target has to go first, because acquireTarget starts with the current one as
        // its best and would keep it.
        if ((target && !isValidTarget(target)) ||
            (maxPitch >= 0.0f && (targetPitch < -maxPitch || targetPitch > maxPitch)))
            setTarget(nullptr);
        acquireTarget();
        retargetTimer = 0.0f;
    }
    retargetTimer += t;
    if (target) {
        const Vec3 tp = target->getPosition();
        aimAt(tp.x, tp.y, tp.z);
    } else {
        targetPitch = pitch;
        targetYaw = yaw;
    }
    pitch = turned(pitch, target ? targetPitch : idlePitch, pitchSpeed);
    yaw = turned(yaw, target ? targetYaw : idleYaw, yawSpeed);
    if (maxPitch >= 0.0f)
        pitch = std::clamp(pitch, -maxPitch, maxPitch);

    const float yawRadians = yaw / kDegrees;
    // A circle of radius 22 in the parent's space, bobbing between heights 30 and 40.
    model->setPosition(std::cos(yawRadians) * 22.0f, 35.0f + 5.0f * std::sin(battleTime),
                       std::sin(yawRadians) * 22.0f);
    // Must follow setPosition, since the yaw is measured from the model's new place.
    updateAimAngles(model->x, model->y, model->z);
    const float q = frameScale;
    const float wantedPitch = target ? aimPitch : idlePitch;
    const float rx = model->rotationX + std::clamp(wantedPitch - model->rotationX, -pitchSpeed * q, pitchSpeed * q);
    // Without a target the model spins on slowly, asking for half a degree each update.
    const float yawStep = target ? aimYaw - model->rotationY : 0.5f;
    const float ry = model->rotationY + std::clamp(yawStep, -yawSpeed * q, yawSpeed * q);
    model->setRotationVector(Vec3{rx, ry, model->rotationZ});
    if (getState() == 1 && target)
        attack();
}
