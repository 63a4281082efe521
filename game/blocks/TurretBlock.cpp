/*
 * Finds enemy characters during an attack, turns a base and gun model towards one and fires the
 * weapon at it. Each turn updateTurn ages the timers, lets updateTarget choose at intervals, aims,
 * moves the angles a limited step and hands over to startAttack, which checks everything again
 * before using the weapon. setTarget ties the target to the state code: having one means
 * attacking, having none means idle. Target choice, angles and damage are shared game state, so
 * they use synchronised draws and checksums, while sounds and recoil are looks only.
 */
#include "game/blocks/TurretBlock.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "game/blocks/Barracks.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockSetup.h"
#include "game/blocks/Projectile.h"
#include "game/characters/TerrainCharacter.h"
#include "game/effects/TurretAttackEffects.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/BuildableObjectModification.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameAction.h"
#include "game/world/GameSession.h"
#include "game/world/SavedGame.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/Sound.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Degrees per radian, as a single-precision value.
constexpr float kDegrees = 57.29578f;
// The score to beat when there is no target. Scores are squared distances, so this stands for more
// than 31000 units.
constexpr float kNoBest = 1000000000.0f;
constexpr int32_t kFaceCount = 6;
constexpr int32_t kMachineGun = 56;
// The heavy plasma's recoil waits for its charge.
constexpr int32_t kChargedAttackKind = 11;

// Live turrets by object id, in id order; entries go when a turret is
// marked for deletion or deleted.
std::map<int32_t, TurretBlock*>& liveTurrets()
{
    // Built on first use, so it exists before the first turret registers, whatever the order in
    // which other globals are set up.
    static std::map<int32_t, TurretBlock*> turrets;
    return turrets;
}

struct MountSetup {
    int32_t supportFace;
    Vec3 rotation;
    Vec3 offset;
    // Repeats the y part of rotation. updateTurn writes the current y angle over the model's own,
    // so a different value here would make the turret jump on its first turn.
    float yAngle;
};

// Per mount face: the face touching the support, the base rotation and its
// offset from the cell's floor centre (a block edge is 50 units).
constexpr MountSetup kMounts[kFaceCount] = {
    {1, {0, 0, 0}, {0, 1, 0}, 0},          // on the floor
    {0, {180, 0, 0}, {0, 49, 0}, 0},       // from a ceiling
    {3, {0, 270, 270}, {24, 25, 0}, 270},  // on a wall, facing -x
    {2, {0, 90, 90}, {-24, 25, 0}, 90},    // on a wall, facing +x
    {5, {90, 0, 0}, {0, 25, 24}, 0},       // on a wall, facing -z
    {4, {270, 180, 0}, {0, 25, -24}, 180}, // on a wall, facing +z
};

// The fixed values of one turret type, copied into the block by setupType.
struct TypeSetup {
    int32_t typeId;
    float hp;
    // Degrees per turn at 30 turns a second; updateTurn scales it for other frame rates.
    float rate;
    // Share of the range gained for each row of cells that a target stands below the turret.
    float rangeGrowth;
    float recoilDistance;
    float recoilTime;
    // Seconds until the second barrel's effect; 0 means there is none.
    float hitDelay;
    const char* attackSound;
    const char* loopSound;
    const char* baseModel;
    const char* gunModel;
};

constexpr TypeSetup kTypes[] = {
    {56, 50, 6, 0.1f, 4, 0.8f, 0.1f, "turret_mg2.wav", "", "turret_base.vqb2", "turret_MG.vqb2"},
    {57, 60, 4, 0.1f, 8, 0.4f, 0, "turret_heavy_mg.wav", "", "turret_base.vqb2", "turret_50cal.vqb2"},
    {58, 80, 2, 0.1f, 20, 0.8f, 0, "turret_howitzer.wav", "", "turret_base_howitzer.vqb2", "turret_howitzer.vqb2"},
    {59, 60, 2, 0, 0, 0.8f, 0, "", "turret_laser_loop.wav", "turret_base_laser.vqb2", "turret_laser.vqb2"},
    {60, 50, 6, 0.1f, 8, 0.8f, 0, "turret_plasma.wav", "", "turret_base_plasma_light.vqb2", "turret_plasma.vqb2"},
    {61, 80, 2, 0.1f, 20, 0.8f, 0, "turret_heavy_plasma.wav", "", "turret_base_plasma.vqb2",
     "turret_heavyplasma.vqb2"},
};

float squaredDistance(const Vec3& a, float x, float y, float z)
{
    const float dx = x - a.x;
    const float dy = y - a.y;
    const float dz = z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

Vec3 positionOf(const TerrainCharacter* c)
{
    return {c->x, c->y, c->z};
}

// Moved by whole turns until it lies within 180 degrees of the reference.
float nearestTurn(float angle, float reference)
{
    // For 350 with reference 10 the result is -10, so the turret turns 20 degrees back instead of
    // 340 forward.
    while (angle - reference > 180.0f)
        angle -= 360.0f;
    while (angle - reference < -180.0f)
        angle += 360.0f;
    return angle;
}

float clampStep(float step, float limit)
{
    // The limit must not be negative, as clamp needs its lower bound to be no greater than its
    // upper.
    return std::clamp(step, -limit, limit);
}

int32_t cellRow(float worldY)
{
    // A cell is 50 units high, so y 149 is row 2. The cast cuts towards zero, which puts heights
    // just below 0 in row 0 as well.
    return static_cast<int32_t>(worldY * 0.02f);
}

} // namespace

TurretBlock::TurretBlock(Terrain* world, int32_t typeId) : ActiveBlock(world, typeId)
{
    // Blocks made without a terrain draw nothing, so they do not advance the synchronised
    // generator.
    if (terrain) {
        idleXTimer = syncedRandomFloat(0.2f, 2.0f);
        idleYTimer = syncedRandomFloat(0.2f, 2.0f);
    }
    typeWord.kind = BlockKindTurret;
    visible = false;
    lightPassesThrough = true;
    // Each face can attach until setMountFace leaves only the one touching the support.
    for (BlockFace* face : faces)
        face->attachLevel = 3;
    powerObject = new BlockPower(this, 1.0f, 0.0f);
    reloadCost = new GameCurrencyAmount();
    setupType();
    // Blocks without an object id stay out of the map, where they could overwrite each other's
    // entry.
    if (objectId >= 0)
        liveTurrets()[objectId] = this;
}

TurretBlock::~TurretBlock()
{
    liveTurrets().erase(objectId);
    // A delayed effect call still waiting would otherwise run on a deleted turret.
    cancelScheduledCall(FunctorWrapper(this, &TurretBlock::showAttackEffect), -1);
    // Listeners only; no game state changes here.
    listenForRemoval(target, false, false);
    listenForRemoval(assignedTarget, true, false);
    if (reloadCost)
        reloadCost->release(1);
    if (firingSound) {
        releaseSound(firingSound);
        firingSound->stop();
        firingSound = nullptr;
    }
}

TurretBlock* TurretBlock::findLive(int32_t objectId)
{
    // Lets code that kept only an object id find out whether the turret still exists; null means
    // it is gone.
    auto& turrets = liveTurrets();
    const auto found = turrets.find(objectId);
    return found == turrets.end() ? nullptr : found->second;
}

void TurretBlock::setupType()
{
    const int32_t type = getTypeId();
    const auto* setup = std::find_if(std::begin(kTypes), std::end(kTypes),
                                     [type](const TypeSetup& t) { return t.typeId == type; });
    // Types missing from the table, such as the lamps 76 and 77, keep the member defaults and get
    // no models here.
    if (setup == std::end(kTypes))
        return;
    setHitPoints(*this, setup->hp);
    xAngleRate = yAngleRate = setup->rate;
    rangeGrowth = setup->rangeGrowth;
    recoilDistance = setup->recoilDistance;
    recoilTime = setup->recoilTime;
    hitDelay = setup->hitDelay;
    attackSound = setup->attackSound;
    loopSound = setup->loopSound;
    xAngleLimit = 45.0f;
    checksLineOfSight = true;
    turnsX = turnsY = true;
    createModels(setup->baseModel, setup->gunModel);
}

void TurretBlock::createModels(const std::string& baseName, const std::string& gunName)
{
    if (!terrain)
        return;
    auto* base = new TerrainModel(terrain, baseName);
    setModel(base);
    // If the block did not take the base model there is nothing to hang the gun on, so gunModel
    // stays null; the methods that use it check for that.
    if (model != base)
        return;
    gunModel = new TerrainModel(terrain, gunName);
    gunModel->setPosition(0.0f, 24.0f, 0.0f);
    base->addChild(gunModel);
    // The gun is a child of the base, so it shrinks with it.
    base->setScale(0.8f, 0.8f, 0.8f);
}

// ---- set-up -------------------------------------------------------------------

void TurretBlock::init()
{
    Block::init();
    BuildableObject* source = nullptr;
    if (currentGameNetwork && currentGameNetwork->isInGame())
        source = getBuildableObjectTemplate(getTypeId());
    else
        source = getBuildableObject(getTypeId(), static_cast<int8_t>(typeWord.owner));
    // Releasing the previous weapon lets init run again without losing it. Afterwards the turret
    // has a weapon object even if the catalogue gave no source.
    if (weapon)
        weapon->release(1);
    weapon = new GameWeapon(source ? source->weapon : nullptr);
    weapon->ownerPlayer = static_cast<int8_t>(typeWord.owner);
    // Only the local player's team needs the action prepared for choosing a target.
    if (getTeam() == gameState.localTeam)
        createTargetAction(3, getTeam());
}

void TurretBlock::applyObjectStats()
{
    ActiveBlock::applyObjectStats();
    const BuildableObjectModification* totals = appliedModifications(*this);
    // The Detector only ever adds sight in the dark; kinds that always have it keep it.
    if (totals && totals->detector != 0)
        seesInDark = true;
}

uint8_t TurretBlock::getMountFace() const
{
    return mountFace;
}

void TurretBlock::setMountFace(BlockFace* face)
{
    Block::setMountFace(face);
    if (face)
        setMountFace(static_cast<int32_t>(face->direction));
}

void TurretBlock::setMountFace(int32_t face)
{
    mountFace = static_cast<uint8_t>(face);
    const bool known = face >= 0 && face < kFaceCount;
    // With mount face 2, a wall mount, only face 3 keeps its attach level of 3. An unknown mount
    // face leaves the turret with no attachable face.
    for (int32_t i = 0; i < kFaceCount; ++i)
        faces[i]->attachLevel = known && i == kMounts[face].supportFace ? 3 : 0;
    const float yAngle = known ? kMounts[face].yAngle : 0.0f;
    if (model) {
        model->rotationOrder = 8;
        if (known) {
            const MountSetup& mount = kMounts[face];
            model->setRotationVector(mount.rotation);
            model->setPosition(center.x + mount.offset.x, corner.y + mount.offset.y, center.z + mount.offset.z);
        }
    }
    // The idle goals start at the current angles, so a newly mounted turret stands still until its
    // first idle turn.
    currentYAngle = idleYAngle = yAngle;
    idleXAngle = currentXAngle;
}

GameAction* TurretBlock::createTargetAction(int32_t kind, int32_t team)
{
    // Nothing new is made: the block's existing target action is adjusted, and the result is null
    // if it has none.
    GameAction* action = getAction(kTargetAction, "");
    if (action) {
        action->target1 = static_cast<int16_t>(kind);
        action->target2 = static_cast<int16_t>(team);
    }
    return action;
}

Vec3 TurretBlock::centerPoint() const
{
    return center;
}

// ---- saved games ----------------------------------------------------------------

namespace {
constexpr size_t kMountFaceOffset = 24;
constexpr size_t kRoundsOffset = 26;
} // namespace

void TurretBlock::readSaveRecord(const uint8_t* record)
{
    ActiveBlock::readSaveRecord(record);
    // Goes through the setter rather than the field, so that attach levels, model and starting
    // angles follow the saved mount.
    setMountFace(readRecordInt16(record, kMountFaceOffset));
    // A file's count never goes below empty or beyond a full magazine (an
    // unlimited turret does not count its rounds).
    roundsLeft = readRecordInt16(record, kRoundsOffset);
    if (magazineSize >= 1)
        roundsLeft = std::clamp(roundsLeft, 0, magazineSize);
}

void TurretBlock::writeSaveRecord(uint8_t* record) const
{
    ActiveBlock::writeSaveRecord(record);
    writeRecordInt16(record, kMountFaceOffset, mountFace);
    writeRecordInt16(record, kRoundsOffset, roundsLeft);
}

// ---- life -------------------------------------------------------------------------

void TurretBlock::destroy()
{
    // Drops the listener on the target and stops the firing sound through changeState before the
    // base class ends the block.
    setTarget(nullptr);
    ActiveBlock::destroy();
}

void TurretBlock::markForDeletion(bool queue)
{
    // Done first, so findLive stops returning a turret that is on its way out.
    liveTurrets().erase(objectId);
    if (!queue) {
        // Deleted at once: the targets go first, as the block would have
        // cleared them once detached (no terrain, so no checksum).
        Terrain* kept = terrain;
        // Without a terrain changeState adds no checksum, and the search started by
        // setAssignedTarget returns at once. The pointer is put back afterwards because the base
        // class may need it to remove the block.
        terrain = nullptr;
        setTarget(nullptr);
        setAssignedTarget(nullptr);
        terrain = kept;
        ActiveBlock::markForDeletion(queue);
        return;
    }
    ActiveBlock::markForDeletion(queue);
    setTarget(nullptr);
    setAssignedTarget(nullptr);
}

void TurretBlock::pause()
{
    ActiveBlock::pause();
    if (firingSound)
        firingSound->pause();
}

void TurretBlock::resume()
{
    ActiveBlock::resume();
    if (firingSound)
        firingSound->play();
}

// ---- actions ------------------------------------------------------------------------

bool TurretBlock::doCharacterTargetAction(const TurnActionRecord& action, TerrainCharacter* character)
{
    if (action.actionType != kTargetAction)
        return ActiveBlock::doCharacterTargetAction(action, character);
    // A character of team 0 or of the turret's own team is ignored, yet the action still counts as
    // handled.
    if (character && character->team != 0 && character->team != getTeam())
        setAssignedTarget(character);
    return true;
}

bool TurretBlock::doGameAction(const TurnActionRecord& action)
{
    if (action.actionType != kReloadAction)
        return ActiveBlock::doGameAction(action);
    // The price is checked before anything changes, so a refused reload leaves both the magazine
    // and the player's resources alone.
    if (reloadCost && canAffordAmount(*reloadCost, action.playerNumber)) {
        // Paid once the magazine is full again, never before.
        reload();
        payAmount(*reloadCost, action.playerNumber);
        return true;
    }
    alertActingPlayer(action, "You don't have enough resources to reload this turret.");
    return false;
}

int32_t TurretBlock::getAmmo() const
{
    // A magazine size below 1 means unlimited rounds, reported as -1 because 0 would read as
    // empty.
    return magazineSize < 1 ? -1 : roundsLeft;
}

void TurretBlock::reload()
{
    roundsLeft = magazineSize;
    // A reload ends the player's assignment. Clearing it also runs updateTarget, so the turret can
    // pick a new target without waiting for the interval.
    setAssignedTarget(nullptr);
}

bool TurretBlock::needsReload() const
{
    return magazineSize >= 1 && roundsLeft < 1;
}

// ---- state and targets -----------------------------------------------------------------

bool TurretBlock::isUnpowered() const
{
    // A block without a power object counts as powered.
    return powerObject && !powerObject->isPowered();
}

bool TurretBlock::attackRunning()
{
    return gameState.attackState == 1 && gameState.gamePhase == GamePhaseBattle;
}

bool TurretBlock::changeState(uint8_t code)
{
    // Setting the same state again must not add a checksum or redraw the idle timers.
    if (code == stateCode)
        return true;
    setStateCode(code);
    if (terrain)
        addSyncChecksum(code);
    if (code != kStateAttacking)
        stopFiringSound();
    if (code == kStateAttacking) {
        // Large enough that no idle turn comes up during an attack.
        idleXTimer = idleYTimer = 10000.0f;
    } else if (code == kStateIdle) {
        idleXTimer = syncedRandomFloat(0.2f, 2.0f);
        idleYTimer = syncedRandomFloat(0.2f, 2.0f);
    }
    if (code == kStateAttacking || code == kStateIdle) {
        // Idle turning starts from where the gun points now, so a change of state does not make it
        // swing to an old idle angle.
        idleXAngle = currentXAngle;
        idleYAngle = currentYAngle;
    }
    return true;
}

void TurretBlock::listenForRemoval(TerrainCharacter* character, bool assigned, bool on)
{
    if (!character)
        return;
    // Each role has its own callback, because one character can be both the target and the
    // assigned target. Removal builds an equal wrapper again, so both calls must choose the
    // callback in the same way.
    const FunctorWrapper listener = assigned ? FunctorWrapper(this, &TurretBlock::onAssignedTargetRemoved)
                                             : FunctorWrapper(this, &TurretBlock::onTargetRemoved);
    if (on)
        character->addEventListener(TerrainCharacter::kRemovedEvent, listener);
    else
        character->removeEventListener(TerrainCharacter::kRemovedEvent, listener);
}

void TurretBlock::setTarget(TerrainCharacter* character)
{
    if (character == target)
        return;
    // The listener must come off while target still points to the old character; after the next
    // line that pointer is lost.
    listenForRemoval(target, false, false);
    targetReferences.setObjectReference(&target, character);
    if (!character) {
        // Losing the target always leads to idle, which also stops the firing sound.
        changeState(kStateIdle);
        return;
    }
    writeSyncLog(">> block %d: type = %d, set target %d -- srands = %d", objectId, getTypeId(), character->objectId,
                 srands);
    changeState(kStateAttacking);
    listenForRemoval(character, false, true);
}

void TurretBlock::onTargetRemoved(Event* event)
{
    // An event from a character that is no longer the target is ignored, so a late one cannot
    // clear a newer choice.
    if (event && target && event->target == target) {
        setTarget(nullptr);
        // Looks for a replacement at once instead of waiting for the next interval.
        updateTarget();
    }
}

void TurretBlock::setAssignedTarget(TerrainCharacter* character)
{
    // Taking the old listener off first keeps a repeated assignment of the same character from
    // being registered twice.
    listenForRemoval(assignedTarget, true, false);
    targetReferences.setObjectReference(&assignedTarget, character);
    listenForRemoval(character, true, true);
    // Runs even when nothing changed, so each order from the player leads to a fresh search.
    updateTarget();
}

void TurretBlock::onAssignedTargetRemoved(Event* event)
{
    if (event && assignedTarget && event->target == assignedTarget)
        setAssignedTarget(nullptr);
}

bool TurretBlock::isValidTarget(TerrainCharacter* c) const
{
    if (!c || c->dead || c->isReleased())
        return false;
    // Team 0 is never an enemy, the same rule that doCharacterTargetAction applies.
    if (c->team == 0 || c->team == getTeam())
        return false;
    // An untargetable character (a hidden or intangible kind) is never shot at.
    if (!c->targetable)
        return false;
    // Seeing in the dark replaces the need for light, but it does not reveal a cloaked character.
    return (c->lit || seesInDark) && !c->isCloaked();
}

bool TurretBlock::lineOfSightBlocked(const Vec3& point) const
{
    if (!terrain)
        return false;
    Vec3 hit;
    // The ray runs from the turret's centre to the point, and any block it reports counts as
    // cover.
    return terrain->raycastBlocks(hit, 0, false, true, true, false, centerPoint(), point) != nullptr;
}

void TurretBlock::updateTarget()
{
    // These returns also end the searches that setAssignedTarget starts while the turret is being
    // removed.
    if (!terrain || dead || markedForDeletion)
        return;
    if (!attackRunning() || isUnpowered())
        return;
    writeSyncLog(">> turret block %d: type = %d, update target -- srands = %d", objectId, getTypeId(), srands);

    Vec3 reference = centerPoint();
    // In this mode distances are measured from the barracks, for ranking as well as for the range
    // check, while the angle and line-of-sight tests still start at the turret.
    if (targetMode == kTurretTargetNearestBarracks && currentBarracks)
        reference = currentBarracks->getAnchorPosition();
    const Vec3 turretCentre = centerPoint();

    // The current target starts as the one to beat, so the turret does not switch for a character
    // that is merely as near.
    TerrainCharacter* best = target;
    float bestScore = target ? squaredDistance(reference, target->x, target->y, target->z) : kNoBest;
    const float range = weapon ? weapon->range : 0.0f;
    const float minRange = weapon ? weapon->minRange : 0.0f;
    // Range limits are squared once here, so candidates can be compared without taking a root.
    float maxSq = range * range;
    const float minSq = minRange * minRange;

    // The candidate's checks after validity; true when the whole search must
    // start again (the current target left the range).
    enum class Outcome { Next, Rejected, Restart };
    auto examine = [&](TerrainCharacter* c, bool isAssigned) -> Outcome {
        writeSyncLog(">> turret block %d: type = %d, update target -- check target %d - team %d - underwater: %d -- "
                     "srands = %d",
                     objectId, getTypeId(), c->objectId, c->team, c->isSubmerged() ? 1 : 0, srands);
        if (!isValidTarget(c)) {
            writeSyncLog(">> turret block %d: type = %d, update target -- not valid target %d -- srands = %d",
                         objectId, getTypeId(), c->objectId, srands);
            return Outcome::Next;
        }
        // A decoy that is already best holds against characters that are not decoys, and a flagged
        // best holds against unflagged ones, however near they are.
        if (best && !c->isDecoy && (best->isDecoy || (best->flagged && !c->flagged)))
            return Outcome::Rejected;
        const float score = squaredDistance(reference, c->x, c->y, c->z);
        if (rangeGrowth > 0.0f) {
            const int32_t rowsBelow = std::max(static_cast<int32_t>(cellY) - cellRow(c->y), 0);
            // With range 300, growth 0.1 and a target 4 rows below, the range is 420. The gain is
            // capped at the full range, so 10 rows or more give 600.
            const float grown = range * (1.0f + std::min(rangeGrowth * static_cast<float>(rowsBelow), 1.0f));
            maxSq = grown * grown;
        }
        if (score < minSq || score > maxSq) {
            if (c == target) {
                // The current target was the one to beat, so once it is out of range the
                // comparisons made against it no longer hold and the search must begin again.
                setTarget(nullptr);
                return Outcome::Restart;
            }
            return Outcome::Next;
        }
        // Ordinary candidates must be strictly nearer than the best so far. The assigned target,
        // the current one, flagged characters and decoys go on to the aiming checks whatever their
        // distance.
        if (!isAssigned && !(score < bestScore) && c != target && !c->flagged && !c->isDecoy)
            return Outcome::Next;
        if (xAngleLimit >= 0.0f) {
            const float distance = std::sqrt(squaredDistance(turretCentre, c->x, c->y, c->z));
            // Leaves out targets the gun cannot tilt to. A negative limit switches this test off.
            const float a = computeAimAngles(c->x, c->y, c->z, distance);
            if (a < -xAngleLimit || a > xAngleLimit)
                return Outcome::Next;
        }
        // The ray cast comes last because it is the costliest test and the others have removed
        // most candidates it would be wasted on.
        if (checksLineOfSight && lineOfSightBlocked(positionOf(c)))
            return Outcome::Next;
        best = c;
        bestScore = score;
        return Outcome::Next;
    };

    // A snapshot: a search never changes the list, but the list is the
    // terrain's and must not be walked while anything could.
    const std::vector<TerrainCharacter*> list(terrain->characters.begin(), terrain->characters.end());
    // Shared by the retries for the assigned target and the loop below, so elements stepped past
    // in the retries are not examined later.
    size_t next = 0;
    if (TerrainCharacter* assigned = assignedTarget) {
        for (;;) {
            const Outcome outcome = examine(assigned, true);
            if (outcome == Outcome::Restart) {
                // The restart cannot go on for ever: the target has been cleared, so the second
                // search has no current target that could be out of range.
                updateTarget();
                return;
            }
            if (outcome != Outcome::Rejected)
                break;
            // The guard passes the assigned target over by stepping past a
            // list element unexamined and trying it again.
            if (++next >= list.size())
                break;
        }
        // An assigned target that passes the checks wins outright, and no other character is
        // looked at.
        if (best && best == assigned) {
            if (best != target)
                setTarget(best);
            return;
        }
    }
    for (; next < list.size(); ++next) {
        TerrainCharacter* c = list[next];
        if (c == assignedTarget)
            continue;
        if (examine(c, false) == Outcome::Restart) {
            updateTarget();
            return;
        }
    }
    // Reached when no assigned target was taken. setTarget is called only for a change, so an
    // unchanged choice sends no new state.
    if (best && best != target)
        setTarget(best);
}

// ---- aiming -------------------------------------------------------------------------

float TurretBlock::computeAimAngles(float x, float y, float z, float distance) const
{
    // Gives the tilt away from the mounting surface as the arcsine of the offset across that
    // surface over the distance. On the floor, a target 30 units higher at distance 60 gives -30,
    // which is within the 45-degree limit; targets higher than the turret get negative angles
    // there.
    const Vec3 c = centerPoint();
    // A caller that already has the distance passes it in; 0 or less means it is worked out here.
    if (distance <= 0.0f)
        distance = std::sqrt(squaredDistance(c, x, y, z));
    // A point at the centre has no direction; rounding may push a ratio just
    // past 1, where asin has no value.
    if (!(distance > 0.0f))
        return 0.0f;
    auto angle = [distance](float offset) { return std::asin(std::clamp(offset / distance, -1.0f, 1.0f)) * kDegrees; };
    switch (mountFace) {
    case 0:
        return -angle(y - c.y);
    case 1:
        return angle(y - c.y);
    case 2:
        return angle(x - c.x);
    case 3:
        return -angle(x - c.x);
    case 5:
        return -angle(z - c.z);
    // Mount face 4, and any face number that is not known.
    default:
        return angle(z - c.z);
    }
}

void TurretBlock::aimAt(float x, float y, float z)
{
    // Turrets that do not turn about an axis keep the wanted angle they had.
    if (turnsX)
        wantedXAngle = computeAimAngles(x, y, z, 0.0f);
    if (!turnsY)
        return;
    const Vec3 c = centerPoint();
    float w = 0.0f;
    switch (mountFace) {
    // On floors and ceilings the turn is measured in the horizontal plane. A floor turret aiming
    // along +x wants 90 degrees.
    case 0:
    case 1:
        w = std::atan2(z - c.z, x - c.x) * kDegrees + 90.0f;
        if (mountFace == 1)
            w = 180.0f - w;
        break;
    // On walls the turn lies in the plane of the wall, so the height difference takes the place of
    // one horizontal axis.
    case 2:
    case 3:
        w = std::atan2(z - c.z, c.y - y) * kDegrees;
        w = mountFace == 2 ? -90.0f - w : w + 90.0f;
        break;
    default:
        w = std::atan2(x - c.x, c.y - y) * kDegrees;
        if (mountFace == 5)
            w = 180.0f - w;
        break;
    }
    // The turn is expressed near the current angle: a wanted 90 with the turret at 350 becomes
    // 450, a turn of 100 degrees instead of 260 the other way.
    wantedYAngle = nearestTurn(w, currentYAngle);
}

// ---- the turn --------------------------------------------------------------------------

void TurretBlock::updateTurn()
{
    ActiveBlock::updateTurn();
    writeSyncLog(">> update turret block %d: type = %d, team = %d, state = %d, powered: %d, %f %f, target = %d, "
                 "retarget timer: %f",
                 objectId, getTypeId(), getTeam(), stateCode, powerObject ? (powerObject->isPowered() ? 1 : 0) : -1,
                 currentXAngle, currentYAngle, target ? target->team : -1, retargetTimer);
    // Without power the turret freezes: it keeps its target and angles, and neither its idle
    // timers nor its attack timer advance.
    if (isUnpowered()) {
        stopFiringSound();
        return;
    }
    const float dt = frameSeconds;
    // Keeps the turning speed the same at each frame rate: a rate of 6 is 6 degrees a turn at 30
    // frames a second and 3 at 60, which is 180 degrees a second in both cases.
    const float k = 30.0f / framesPerSecond;
    idleXTimer -= dt;
    idleYTimer -= dt;

    if (model) {
        if (turnsX && idleXTimer <= 0.0f) {
            // Idle tilting uses only a quarter of the allowed range, so a limit of 45 gives at
            // most 11.25 degrees either way.
            idleXAngle = 0.25f * syncedRandomFloat(-xAngleLimit, xAngleLimit);
            idleXTimer = syncedRandomFloat(1.0f, 3.0f);
        }
        if (turnsY && idleYTimer <= 0.0f) {
            idleYAngle = nearestTurn(syncedRandomFloat(0.0f, 360.0f), currentYAngle);
            idleYTimer = syncedRandomFloat(1.0f, 3.0f);
        }
    }

    bool searches = true;
    // An empty magazine or the end of the game stops the turn here. Between attacks the turret
    // only skips the search and goes on to its idle turning.
    if (needsReload() || !attackRunning()) {
        setTarget(nullptr);
        stopFiringSound();
        if (gameState.gamePhase == GamePhaseGameOver || needsReload())
            return;
        searches = false;
    }
    if (searches) {
        // While an attack lasts the turret neither turns nor looks for targets. startAttack sets
        // the timer back to zero with each shot.
        if (attackTimer < attackDuration) {
            writeSyncLog(">> turret block %d: type = %d, team = %d, still attacking (%f of %f)", objectId,
                         getTypeId(), getTeam(), attackTimer, attackDuration);
            attackTimer += dt;
            return;
        }
        if (retargetTimer >= retargetInterval) {
            // Drops a target that has become invalid, or whose tilt from the last aiming lies
            // beyond the limit, before the search. Otherwise updateTarget would start with it as
            // the one to beat.
            if (target) {
                if (!isValidTarget(target)) {
                    writeSyncLog(">> turret block %d: type = %d, not valid target: %d (team %d)", objectId,
                                 getTypeId(), target->objectId, target->team);
                    setTarget(nullptr);
                } else if (turnsX && xAngleLimit >= 0.0f &&
                           (wantedXAngle < -xAngleLimit || wantedXAngle > xAngleLimit)) {
                    writeSyncLog(">> turret block %d: type = %d, target %d out of firing range (%f %f %f)", objectId,
                                 getTypeId(), target->objectId, target->x, target->y, target->z);
                    setTarget(nullptr);
                }
            }
            writeSyncLog(">> turret block %d: type = %d, time to update target", objectId, getTypeId());
            updateTarget();
            retargetTimer = 0.0f;
        }
        retargetTimer += dt;
    }

    if (target) {
        aimAt(target->x, target->y, target->z);
    } else {
        // With nothing to aim at, the wanted angles follow the current ones, so only idle turning
        // can move the turret.
        wantedXAngle = currentXAngle;
        wantedYAngle = currentYAngle;
    }

    const bool idle = stateCode == kStateIdle;
    const float goalX = idle && turnsX ? idleXAngle : wantedXAngle;
    const float goalY = idle && turnsY ? idleYAngle : wantedYAngle;
    // The step is limited, so a turret with rate 6 at 30 frames a second that is 20 degrees off
    // takes four turns: 6, 6, 6 and 2.
    currentXAngle += clampStep(goalX - currentXAngle, xAngleRate * k);
    currentYAngle += clampStep(goalY - currentYAngle, yAngleRate * k);
    if (xAngleLimit >= 0.0f)
        currentXAngle = std::clamp(currentXAngle, -xAngleLimit, xAngleLimit);

    if (model) {
        // The base carries the turn about y and the gun the tilt about x. As the gun is the base's
        // child, it follows the turn without being given it.
        if (gunModel)
            gunModel->setRotationVector(Vec3{currentXAngle, gunModel->rotationY, gunModel->rotationZ});
        model->setRotationVector(Vec3{model->rotationX, currentYAngle, model->rotationZ});
    }

    // Tries on each turn that the weapon is ready; startAttack decides whether the aim is good
    // enough.
    if (stateCode == kStateAttacking && target && weapon && weapon->canUse())
        startAttack();
}

// ---- firing -------------------------------------------------------------------------------

void TurretBlock::startAttack()
{
    writeSyncLog(">> block %d: type = %d, start attack1 -- state = %d -- srands = %d", objectId, getTypeId(),
                 stateCode, srands);
    // Checked again here because startAttack is virtual and can be called from outside updateTurn.
    if (stateCode != kStateAttacking || !target)
        return;
    if (needsReload()) {
        writeSyncLog(">> out of ammo");
        stopFiringSound();
        return;
    }
    // The angles move in limited steps, so after a change of target the gun is often still
    // turning. The loop sound stops until it is on aim again.
    if (turnsX && std::fabs(currentXAngle - wantedXAngle) > kFiringTolerance) {
        writeSyncLog(">> out of x angle");
        stopFiringSound();
        return;
    }
    if (turnsY && std::fabs(currentYAngle - wantedYAngle) > kFiringTolerance) {
        writeSyncLog(">> out of y angle");
        stopFiringSound();
        return;
    }
    if (!weapon || !weapon->canUse())
        return;
    const Vec3 p = positionOf(target);
    if (checksLineOfSight && lineOfSightBlocked(p)) {
        // A target behind cover is given up at once, so the search can offer another before the
        // next interval.
        setTarget(nullptr);
        updateTarget();
        writeSyncLog(">> no line of sight");
        return;
    }
    // Using the weapon comes after the other checks, so a shot that cannot be fired does not spend
    // it.
    if (!weapon->use()) {
        writeSyncLog(">> not used");
        return;
    }
    addSyncChecksum(1);
    startFiringSound();
    // Starts the pause in updateTurn, which lasts until the timer reaches attackDuration.
    attackTimer = 0.0f;
    // The count stops at 0 and does not go negative; a turret with unlimited rounds is not held
    // back by it.
    if (roundsLeft >= 1)
        roundsLeft -= 1;
    // The muzzle must be current before the projectile and the effects below read it.
    updateMuzzlePoint(false, p.x, p.y, p.z);

    if (recoilDistance > 0.0f && gunModel) {
        // A look: the gun kicks back on the frame clock and returns.
        const float delay = weapon->attackKind == kChargedAttackKind ? 1.0f : 0.0f;
        // The kick takes a fifth of the recoil time and the return the rest: 0.8 seconds splits
        // into 0.16 and 0.64.
        if (Animation* kick = tweenRegistrationY(gunModel, 2, &gunModel->registrationY, true, 0.2f * recoilTime,
                                                 -recoilDistance, delay))
            kick->setRepeatFrom(1, 3, 0.8f * recoilTime, 0.0f, 0.0f);
    }

    const Vec3 c = centerPoint();
    // Kind 0 does no damage here, kind 1 hits at once, and from 2 on the hit is left to a
    // projectile. The effects below are shown in each case.
    switch (weapon->attackKind) {
    case 0:
        break;
    case 1:
        if (weapon->aoe > 0.0f) {
            // One unit short of the target, on the line from the turret.
            Vec3 d{p.x - c.x, p.y - c.y, p.z - c.z};
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            Vec3 at = p;
            // A target exactly at the turret's centre has no direction to step back along, so its
            // own position is used and a division by zero is avoided.
            if (length > 0.0f)
                at = Vec3{p.x - d.x / length, p.y - d.y / length, p.z - d.z / length};
            const float damage = weapon->rollDamage();
            if (terrain)
                terrain->damageBlocksInRadius(getTeam(), 1, weapon, at, weapon->aoe, weapon->force, damage);
        } else {
            const float damage = weapon->rollDamage();
            // The last three values run from the turret to the target and give the direction of
            // the hit.
            target->takeDamageFrom(weapon, damage, p.x - c.x, p.y - c.y, p.z - c.z);
        }
        break;
    default:
        if (weapon->attackKind >= 2)
            fireProjectile(p.x, p.y, p.z);
        break;
    }
    attackPoint(p.x, p.y, p.z);
}

void TurretBlock::updateMuzzlePoint(bool secondBarrel, float, float, float)
{
    if (!gunModel) {
        muzzlePoint = centerPoint();
        return;
    }
    std::string name = "shoot";
    // The machine gun has two barrels: shoot2 fires with the shot itself and shoot1 with the
    // delayed second effect.
    if (getTypeId() == kMachineGun)
        name = secondBarrel ? "shoot1" : "shoot2";
    // Through the nodes' own positions, rotations and scales (never the
    // drawn matrices), so every device computes the same point.
    const Vec3 local = gunModel->getAttachmentPointPosition(name, false);
    muzzlePoint = gunModel->localToGlobal(local, false);
}

WeaponProjectile* TurretBlock::fireProjectile(float x, float y, float z)
{
    if (!terrain || !weapon)
        return nullptr;
    WeaponProjectile* projectile = createProjectile(terrain, weapon->attackKind, weapon, getTeam());
    if (!projectile)
        return nullptr;
    // The projectile gets the turret's object id rather than a pointer, as the turret may be gone
    // before it lands.
    projectile->setLaunchPoint(objectId, muzzlePoint.x, muzzlePoint.y, muzzlePoint.z);
    projectile->setTargetPoint(x, y, z);
    terrain->addChild(projectile);
    return projectile;
}

void TurretBlock::attackPoint(float x, float y, float z)
{
    // Kept for the delayed effect, since the target may have moved or been removed by then.
    lastAttackPoint = Vec3{x, y, z};
    if (!attackSound.empty())
        playSoundAt(attackSound, muzzlePoint.x, muzzlePoint.y, muzzlePoint.z);
    // In the type table only the machine gun has a delay, 0.1 seconds, so the other types show a
    // single effect.
    if (hitDelay > 0.0f)
        scheduleCall(FunctorWrapper(this, &TurretBlock::showAttackEffect), nullptr, hitDelay);
    createTurretAttackEffect(weapon, this, 0, muzzlePoint.x, muzzlePoint.y, muzzlePoint.z, lastAttackPoint.x,
                             lastAttackPoint.y, lastAttackPoint.z);
}

void TurretBlock::showAttackEffect()
{
    // Worked out again because the gun may have turned since the shot.
    updateMuzzlePoint(true, 0.0f, 0.0f, 0.0f);
    createTurretAttackEffect(weapon, this, 1, muzzlePoint.x, muzzlePoint.y, muzzlePoint.z, lastAttackPoint.x,
                             lastAttackPoint.y, lastAttackPoint.z);
}

// ---- firing sound ----------------------------------------------------------------------------

void TurretBlock::startFiringSound()
{
    if (firingSoundOn)
        return;
    // Types without a loop sound still set the flag below, as do those whose sound failed to
    // start, so it is not tried again with each shot.
    if (!loopSound.empty()) {
        const Vec3 c = centerPoint();
        firingSound = playSoundLoopingAt(loopSound, true, c.x, c.y, c.z);
        // Retained because the pointer is used later to pause, fade or stop the sound;
        // stopFiringSound gives the reference back.
        if (firingSound)
            retainSound(firingSound);
    }
    firingSoundOn = true;
}

void TurretBlock::stopFiringSound()
{
    // Called on many turns when nothing is playing, so the flag makes repeated calls do nothing.
    if (!firingSoundOn)
        return;
    if (firingSound) {
        releaseSound(firingSound);
        firingSound->fadeOut(0.2f);
    }
    // Cleared so that pause, resume and the destructor do not touch a sound the turret has given
    // up.
    firingSound = nullptr;
    firingSoundOn = false;
}
