/*
 * Runs a launcher as a cycle: a tapped face stores launchTarget and sets the attacking state,
 * startAttack launches once its conditions hold, and reload puts a new missile model up. The tap
 * and the turn update both go through startAttack, so an order that cannot be carried out yet
 * stays pending with its target kept. A negative x in launchTarget means no order, and
 * missileModel is null from a launch until the next reload.
 */
#include "game/blocks/ICBMTurretBlock.h"

#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockSetup.h"
#include "game/blocks/Projectile.h"
#include "game/blocks/SpecialTurrets.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/drawables/Model.h"

namespace {

constexpr const char* kMissileModel = "projectile_nuke.vqb2";

} // namespace

ICBMTurretBlock::ICBMTurretBlock(Terrain* terrain, int32_t typeId) : TurretBlock(terrain, typeId)
{
    hp = maxHp = 150.0f;
    checksLineOfSight = false;
    turnsY = false;
    magazineSize = 1;
    attackSound = "turret_icbm.wav";
    if (reloadCost) {
        reloadCost->add("gold", kReloadGold);
        reloadCost->add("gold", kReloadGold);
    }
    specialturrets::createBaseModel(*this, "turret_base_missle.vqb2");
    specialturrets::standOnFloorOnly(*this);
    if (model)
        showMissile();
    roundsLeft = magazineSize;
}

ICBMTurretBlock::~ICBMTurretBlock()
{
    // The missile is a child of the base model, which goes with the block.
    missileModel = nullptr;
}

void ICBMTurretBlock::init()
{
    TurretBlock::init();
    // Turrets of every team get the face target and the reload action.
    removeAction(kTargetAction);
    createTargetAction(1, -1);
    getAction(kReloadAction, "");
}

void ICBMTurretBlock::setMountFace(int32_t)
{
    specialturrets::mountOnFloor(*this);
}

void ICBMTurretBlock::updateTarget() {}

bool ICBMTurretBlock::blockedAbove() const
{
    return terrain && terrain->findBlockAbove(cellX, cellY + 1, cellZ) != nullptr;
}

bool ICBMTurretBlock::doFaceTargetAction(const TurnActionRecord& action, BlockFace* face)
{
    // Anything but a target tap with a face and a terrain goes straight to Block's handler, not to
    // TurretBlock's.
    if (action.actionType != kTargetAction || !face || !terrain)
        return Block::doFaceTargetAction(action, face);
    if (needsReload()) {
        alertActingPlayer(action, "This turret needs to be reloaded before it can attack again.");
        return false;
    }
    if (blockedAbove()) {
        alertActingPlayer(action,
                          "A block is in the way! There can't be any blocks above this one when launching a missile.");
        return false;
    }
    // Lack of power only warns: the order is still taken and waits, unlike the two refusals above,
    // which return before anything is stored.
    if (isUnpowered())
        alertActingPlayer(action, "This turret will attack once it is powered.");
    // Set before startAttack, which puts the state back to idle if the missile leaves at once; the
    // other order would leave the turret attacking with no target.
    changeState(kStateAttacking);
    launchTarget = specialturrets::cellCenter(*terrain, specialturrets::faceBlockCell(action, *face));
    startAttack();
    return true;
}

void ICBMTurretBlock::updateTurn()
{
    TurretBlock::updateTurn();
    if (stateCode == kStateAttacking)
        startAttack();
}

void ICBMTurretBlock::startAttack()
{
    // The column is checked again here because a block may have been built above since the tap.
    if (launchTarget.x < 0.0f || needsReload() || isUnpowered() || !weapon || !weapon->canUse() || blockedAbove())
        return;
    if (!weapon->use())
        return;
    const Vec3 p = launchTarget;
    if (roundsLeft >= 1)
        roundsLeft -= 1;
    attackTimer = 0.0f;
    // Must come before fireProjectile, which takes missileModel away; after that the muzzle would
    // fall back to the block's centre.
    updateMuzzlePoint(false, p.x, p.y, p.z);
    fireProjectile(p.x, p.y, p.z);
    TurretBlock::attackPoint(p.x, p.y, p.z);
    launchTarget = {-1.0f, -1.0f, -1.0f};
    changeState(kStateIdle);
}

void ICBMTurretBlock::updateMuzzlePoint(bool, float, float, float)
{
    // Through the nodes' own positions, never the drawn matrices.
    if (model && missileModel)
        muzzlePoint = model->localToGlobal(missileModel->getPosition(), false);
    else
        muzzlePoint = centerPoint();
}

WeaponProjectile* ICBMTurretBlock::fireProjectile(float x, float y, float z)
{
    if (!missileModel || !model)
        return nullptr;
    WeaponProjectile* projectile = TurretBlock::fireProjectile(x, y, z);
    Model* missile = missileModel;
    // Cleared so that the next reload makes a new model, since showMissile does nothing while one
    // is set.
    missileModel = nullptr;
    missile->setPosition(0.0f, 0.0f, 0.0f);
    if (projectile) {
        // The projectile's body: it turns the missile over at the top of its climb.
        projectile->addChild(missile);
        projectile->model = missile;
    } else {
        // With no projectile to carry it, the model comes off the launcher and its reference is
        // given up here, as missileModel no longer points to it.
        missile->removeFromParent();
        missile->release(1);
    }
    return projectile;
}

void ICBMTurretBlock::reload()
{
    TurretBlock::reload();
    showMissile();
}

void ICBMTurretBlock::showMissile()
{
    if (!model || missileModel)
        return;
    missileModel = new Model(kMissileModel);
    missileModel->setPosition(0.0f, 10.0f, 0.0f);
    model->addChild(missileModel);
}
