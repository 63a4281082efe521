/*
 * Aims a lamp at a point, lights the cell there and shows a beam while it shines. A spotlight gets
 * its point from a tapped face or the saved record, the other lamps from their current target.
 * Both kinds share beamPoint, where the lamp aims, and litPoint, where the light falls. On each
 * update updateTurn picks targets, tests power and aim, lets checkBeam look for obstacles,
 * switches terrainLight and the beam, and then turns the models a step. The light exists only
 * after init, and goes when the block is marked for deletion or destroyed.
 */
#include "game/blocks/TargetLightBlock.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockSetup.h"
#include "game/blocks/SpecialTurrets.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/GameAction.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainLight.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "game/items/GameWeapon.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/drawables/Tube.h"

namespace {

constexpr float kBeamAlphaOn = 0.1f;
constexpr size_t kBeamCellOffset = 26; // x, y, z as signed 16-bit values

float stepToward(float current, float wanted, float maxStep)
{
    // Moves a tenth of the remaining way, at most maxStep: with a maxStep of 4, going from 0 to 90
    // moves 4 and from 0 to 10 moves 1. The turn slows near its end and does not overshoot.
    return current + std::clamp((wanted - current) * 0.1f, -maxStep, maxStep);
}

} // namespace

// checkPeriod counts updates, so taking the frame rate for it makes the obstacle check come about
// once a second.
TargetLightBlock::TargetLightBlock(Terrain* terrain, int32_t typeId)
    : TurretBlock(terrain, typeId), checkPeriod(static_cast<int32_t>(framesPerSecond))
{
    hp = maxHp = 30.0f;
    xAngleRate = yAngleRate = 4.0f;
    xAngleLimit = 40.0f;
    seesInDark = true;
    createModels("spotlight_base.vqb2", typeId == kSpotlightType ? "spotlight.vqb2" : "spotlight_skinny.vqb2");
    if (model) {
        // The core's set-up scales the base to 0.8; the lamps' is 0.9.
        model->setScale(0.9f, 0.9f, 0.9f);
        model->translate(0.0f, 1.0f, 0.0f);
    }
    if (model && gunModel) {
        beamModel = typeId == kSpotlightType ? new Tube(6, false, 26.0f, 16.0f, 50.0f, 1.0f)
                                             : new Tube(6, false, 14.0f, 10.0f, 50.0f, 1.0f);
        beamModel->setTexture("ui_range_line_gradient");
        beamModel->rotate(90.0f, 0.0f, 0.0f);
        beamModel->setPosition(0.0f, 0.0f, -40.0f);
        // Alpha 0 keeps the beam hidden until updateTurn finds the lamp powered and on aim.
        beamModel->setColor(beamModel->getColor(), 0.0f);
        gunModel->addChild(beamModel);
    }
}

TargetLightBlock::~TargetLightBlock()
{
    releaseLight();
    // The beam is a child of the gun model and goes with it.
    beamModel = nullptr;
}

void TargetLightBlock::releaseLight()
{
    releaseBlockLight(terrainLight);
}

void TargetLightBlock::init()
{
    TurretBlock::init();
    // The weapon's aoe goes to the light. Without a terrain or weapon no light is made here, which
    // is why later code tests terrainLight.
    if (terrain && weapon) {
        terrainLight = terrain->addLightAt(0, cellX, cellY, cellZ, weapon->aoe);
        if (!isSpotlight())
            terrainLight->ownerValue = -4;
    }
    if (isSpotlight() && getTeam() == gameState.localTeam) {
        // An action that already exists is reset instead of being created a second time.
        if (GameAction* action = findAction(kTargetAction)) {
            action->target1 = 1;
            action->target2 = -1;
        } else {
            createTargetAction(1, -1);
        }
    }
}

void TargetLightBlock::markForDeletion(bool queue)
{
    // With no terrain to take the light from, only the pointer is dropped.
    if (terrain)
        releaseLight();
    else
        terrainLight = nullptr;
    TurretBlock::markForDeletion(queue);
}

void TargetLightBlock::updateTarget()
{
    // A spotlight keeps the point it was given and does not look for targets.
    if (!isSpotlight())
        TurretBlock::updateTarget();
}

// Empty so that the turret's own attack does not run; this class uses its weapon for range and
// aoe.
void TargetLightBlock::startAttack() {}

void TargetLightBlock::pointAt(const Vec3& p)
{
    beamPoint = litPoint = p;
    aimAt(p.x, p.y, p.z);
    // A full counter makes the next powered update run checkBeam at once, instead of leaving
    // litPoint unchecked for up to a whole period.
    checkCounter = checkPeriod;
}

void TargetLightBlock::readSaveRecord(const uint8_t* record)
{
    TurretBlock::readSaveRecord(record);
    roundsLeft = 0;
    if (!isSpotlight() || !terrain)
        return;
    const int32_t x = readRecordInt16(record, kBeamCellOffset);
    // A negative x means no point was saved, so the lamp's aim is left alone.
    if (x < 0)
        return;
    const int32_t y = readRecordInt16(record, kBeamCellOffset + 2);
    const int32_t z = readRecordInt16(record, kBeamCellOffset + 4);
    // A cell outside the world from a file is no target.
    if (!terrain->isInside(x, y, z))
        return;
    // Only the cell is saved, so the lamp comes back aimed at that cell's centre.
    pointAt(specialturrets::cellCenter(*terrain, {x, y, z}));
}

void TargetLightBlock::writeSaveRecord(uint8_t* record) const
{
    TurretBlock::writeSaveRecord(record);
    if (!isSpotlight())
        return;
    // Each coordinate below 0 (no point) is saved as -1.
    int32_t cell[3] = {-1, -1, -1};
    if (terrain) {
        const CellCoords c = terrain->worldToBlockCoords(beamPoint);
        const float point[3] = {beamPoint.x, beamPoint.y, beamPoint.z};
        const float coords[3] = {c.x, c.y, c.z};
        // The sign is tested on the world point because the cast truncates toward zero: a
        // coordinate of -0.4 would become 0, a valid cell.
        for (int i = 0; i < 3; ++i)
            if (point[i] >= 0.0f)
                cell[i] = static_cast<int32_t>(coords[i]);
    }
    for (int i = 0; i < 3; ++i)
        writeRecordInt16(record, kBeamCellOffset + 2 * i, cell[i]);
}

bool TargetLightBlock::doFaceTargetAction(const TurnActionRecord& action, BlockFace* face)
{
    // Anything but a spotlight's own target action goes straight to Block's handling.
    if (!isSpotlight() || action.actionType != kTargetAction || !face || !terrain || !weapon)
        return Block::doFaceTargetAction(action, face);
    const specialturrets::Cell front =
        specialturrets::cellInFront(specialturrets::faceBlockCell(action, *face), face->direction);
    const Vec3 p = specialturrets::cellCenter(*terrain, front);
    const Vec3 c = centerPoint();
    const Vec3 d{p.x - c.x, p.y - c.y, p.z - c.z};
    const float range = weapon->range;
    // Compares squares, which needs no root. With a range of 100, an offset of (60, 80, 0) gives
    // 10000 and is still accepted.
    if (d.x * d.x + d.y * d.y + d.z * d.z > range * range) {
        alertActingPlayer(action, "This light can't shine that far.");
        return false;
    }
    const float angle = computeAimAngles(p.x, p.y, p.z, 0.0f);
    // The limits are inclusive: with a limit of 40, a tilt of 40 passes and 41 is refused.
    if (angle < -xAngleLimit || angle > xAngleLimit) {
        alertActingPlayer(action, "This light can't be angled to shine there.");
        return false;
    }
    // Missing power is only reported. The point is stored all the same, and updateTurn aims at it
    // once there is power.
    if (isUnpowered())
        alertActingPlayer(action, "This light will shine here once it is powered.");
    pointAt(p);
    return true;
}

bool TargetLightBlock::isShining() const
{
    return terrainLight && terrainLight->intensity >= lightLevelOn;
}

// Casts a ray from the lamp's centre to beamPoint. A clear path lights the point itself; what a
// blocked one does depends on the kind of lamp.
void TargetLightBlock::checkBeam()
{
    Vec3 hit;
    BlockFace* face = terrain->raycastBlocks(hit, 0, false, false, true, false, centerPoint(), beamPoint);
    if (!face) {
        litPoint = beamPoint;
        return;
    }
    if (isSpotlight()) {
        // The light falls on the first obstacle, in front of the face it met.
        const specialturrets::Cell cell = specialturrets::hitBlockCell(*terrain, *face, hit);
        // Only litPoint moves. beamPoint keeps the chosen spot, so a later check lights it again
        // once the obstacle is gone.
        litPoint = specialturrets::cellCenter(*terrain, specialturrets::cellInFront(cell, face->direction));
        return;
    }
    // The other lamps drop a target hidden behind a block and choose again. If none is found,
    // updateTurn sees the null target and puts the light out.
    setTarget(nullptr);
    updateTarget();
    if (target)
        beamPoint = litPoint = target->getPosition();
}

void TargetLightBlock::updateTurn()
{
    // Calls ActiveBlock's update, not TurretBlock's, because this method does the targeting and
    // turning itself.
    ActiveBlock::updateTurn();
    const float dt = frameSeconds;
    const float k = frameScale;
    if (retargetTimer >= retargetInterval) {
        // A target is let go when it is unlit and the lamp can't see in the dark, or when the
        // wanted tilt passes the limit. This comes before updateTarget so a replacement can be
        // found in the same update.
        if (target) {
            const bool unseen = !seesInDark && !target->lit;
            const bool outOfTilt = turnsX && xAngleLimit >= 0.0f &&
                                   (wantedXAngle < -xAngleLimit || wantedXAngle > xAngleLimit);
            if (unseen || outOfTilt)
                setTarget(nullptr);
        }
        updateTarget();
        retargetTimer = 0.0f;
    }
    retargetTimer += dt;
    if (target)
        beamPoint = litPoint = target->getPosition();

    // powered decides whether the lamp may turn, onAim whether it may shine; a lamp still turning
    // toward its point stays dark.
    bool powered = !isUnpowered();
    bool onAim = powered;
    if (turnsX && std::fabs(currentXAngle - wantedXAngle) > kAimTolerance)
        onAim = false;
    if (turnsY && std::fabs(currentYAngle - wantedYAngle) > kAimTolerance)
        onAim = false;

    // The counter also rises without power, so a check that fell due meanwhile runs on the first
    // powered update.
    ++checkCounter;
    if (powered && checkCounter >= checkPeriod && terrain) {
        checkCounter = 0;
        checkBeam();
    }
    const bool nothingToLight = isSpotlight() ? beamPoint.x < 0.0f : target == nullptr;
    // Clearing powered as well stops the turning below, not just the light.
    if (nothingToLight)
        powered = onAim = false;

    if (powered && onAim && terrainLight && terrain) {
        if (beamModel)
            beamModel->setColor(beamModel->getColor(), kBeamAlphaOn);
        // Set on every shining update, before any change of intensity, so the light follows a
        // moving target.
        const CellCoords cell = terrain->worldToBlockCoords(litPoint);
        terrain->setLightCell(terrainLight, static_cast<int32_t>(cell.x), static_cast<int32_t>(cell.y),
                              static_cast<int32_t>(cell.z), false);
        if (terrainLight->intensity < lightLevelOn) {
            terrainLight->intensity = lightLevelOn;
            terrainLight->pending = true;
        }
    } else if (terrainLight && terrainLight->intensity != 0) {
        if (beamModel)
            beamModel->setColor(beamModel->getColor(), 0.0f);
        terrainLight->intensity = 0;
        terrainLight->pending = true;
        if (stateCode != kStateIdle)
            changeState(kStateIdle);
    }

    if (!powered) {
        // Makes the present angles the wanted ones, so the lamp rests where it stands.
        wantedXAngle = currentXAngle;
        wantedYAngle = currentYAngle;
        return;
    }
    aimAt(beamPoint.x, beamPoint.y, beamPoint.z);
    // With a rate of 4 and k at 1, an update turns by at most 4; k scales that step to the frame.
    currentXAngle = stepToward(currentXAngle, wantedXAngle, xAngleRate * k);
    currentYAngle = stepToward(currentYAngle, wantedYAngle, yAngleRate * k);
    // A negative limit leaves the tilt free.
    if (xAngleLimit >= 0.0f)
        currentXAngle = std::clamp(currentXAngle, -xAngleLimit, xAngleLimit);
    if (model) {
        // The gun takes only the tilt and the base only the turn; their other rotation components
        // are passed back unchanged.
        if (gunModel)
            gunModel->setRotationVector({currentXAngle, gunModel->rotationY, gunModel->rotationZ});
        model->setRotationVector({model->rotationX, currentYAngle, model->rotationZ});
    }
}
