/*
 * Builds a player's soldiers and steers them from turn to turn. The factory constructs one of
 * three classes, stamps it with team and player, and then applies the catalogue, which copies in a
 * weapon. After that, updateTurn lets the NPC base act first, decides on a counter and starts
 * attacks while the state is attacking. Commands pass a gate on owner and offered action before
 * the base sees them. The melee and shooter classes reuse this flow and change state handling,
 * speed, idle behaviour or weapon settings.
 */
#include "game/characters/Soldier.h"

#include "game/characters/CharacterBlood.h"
#include "game/characters/Enemy.h"
#include "game/characters/NPCAI.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameAction.h"
#include "game/world/SyncLog.h"
#include "game/world/TerrainPath.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kSoldierAI = 4;
constexpr int32_t kSoldierPathLimit = 300;

} // namespace

// ---- Soldier -------------------------------------------------------------------------------------

Soldier::Soldier(Terrain* terrain, int32_t type) : TerrainNPC(terrain, type)
{
    className = "Soldier";
    if (ai)
        ai->aiType = kSoldierAI;
    objectType = type;
    path->maxExpansions = kSoldierPathLimit;
    secondWeapon = nullptr;
    hp = maxHp = 100.0f;
    walkSpeed = currentSpeed = 2.5f;
    loadModel("soldier.vqb2", 1);
    if (GameAction* move = getOrCreateGameAction(kMoveAction, "Move"))
        move->targetingKind = kMoveTargeting;
}

Soldier::~Soldier() = default;

bool Soldier::setState(int16_t newState)
{
    if (newState != getState())
        TerrainNPC::setState(newState);
    return true;
}

void Soldier::updateTurn()
{
    TerrainNPC::updateTurn();
    // Written before the early return, so turns spent dead, airborne or stunned leave a line too,
    // with the counter as it stood before this turn's step.
    writeSyncLog("soldier gameupdate: dead = %d, falling = %d, stunned = %d, decisionThrottle = %d", dead ? 1 : 0,
                 isAirborne() ? 1 : 0, isStunned() ? 1 : 0, decisionCounter);
    if (dead || isAirborne() || isStunned())
        return;

    const float f = framesPerSecond;
    // At 30 frames per second the turn that finds the counter at 30 decides, steps it to 31 and
    // wraps it to 0, so decisions come 31 turns apart. Deciding before the attack check below lets
    // a decision that enters the attacking state strike in the same turn.
    if (static_cast<float>(decisionCounter) >= f)
        makeDecision();
    ++decisionCounter;
    if (static_cast<float>(decisionCounter) > f)
        decisionCounter = 0;

    if (getState() == kStateAttacking && weapon && weapon->canUse())
        attack(nullptr);
}

GameWeapon* Soldier::createCatalogueWeapon()
{
    BuildableObject* entry = getBuildableObject(objectType, playerNumber);
    // Without a catalogue weapon this returns before the release below, so a weapon already held
    // stays in place.
    if (!entry || !entry->weapon)
        return nullptr;
    if (weapon)
        weapon->release(1);
    weapon = new GameWeapon(entry->weapon);
    return weapon;
}

void Soldier::applyCatalogueObject()
{
    TerrainNPC::applyCatalogueObject();
    createCatalogueWeapon();
}

void Soldier::showHitEffect()
{
    characterblood::emitHitBlood(*this, {102, 17, 0});
}

void Soldier::onKilled()
{
    // An explosion that kills many at once shows its own burst.
    if (deathEffectsSuppressed)
        return;
    characterblood::emitDeathBlood(*this, {32, 5, 0}, {204, 51, 0});
}

void Soldier::computePathToGoal()
{
    moveToBlock(nullptr, -1, false, 0);
    makeDecision();
}

void Soldier::setIdleState()
{
    setState(kStateIdle);
}

bool Soldier::acceptsCommand(const TurnActionRecord& action) const
{
    // Types outside 37 to 43 skip the test, so 36 still reaches the base. Inside the range both
    // conditions must hold: a move (37) sent by player 2 to a soldier of player 1 is refused.
    if (action.actionType < kMoveAction || action.actionType > kLastUnitCommand)
        return true;
    return action.playerNumber == playerNumber && findGameAction(action.actionType) != nullptr;
}

bool Soldier::refuseCommand(const TurnActionRecord& action) const
{
    writeSyncLog("GameAction Error - player %d may not command unit %d - action %d", action.playerNumber, objectId,
                 action.actionType);
    return false;
}

bool Soldier::doGameAction(const TurnActionRecord& action)
{
    if (!acceptsCommand(action))
        return refuseCommand(action);
    return TerrainNPC::doGameAction(action);
}

bool Soldier::doBuildAction(const TurnActionRecord& action, BlockFace* face)
{
    if (!acceptsCommand(action))
        return refuseCommand(action);
    return TerrainNPC::doBuildAction(action, face);
}

// ---- MeleeSoldier --------------------------------------------------------------------------------

MeleeSoldier::MeleeSoldier(Terrain* terrain, int32_t type) : Soldier(terrain, type)
{
    className = "MeleeSoldier";
    characterKind = kMeleeKind;
    if (type == kMeleeSoldierType) {
        hp = maxHp = 200.0f;
        walkSpeed = currentSpeed = 2.75f;
    }
}

bool MeleeSoldier::setState(int16_t newState)
{
    // Goes past Soldier's same-state filter, so setting the current state again still reaches the
    // base; ShooterSoldier does the same.
    return TerrainNPC::setState(newState);
}

void MeleeSoldier::updateTurn()
{
    Soldier::updateTurn();
    // Tested after the base turn, so a goal or path changed by this turn's decision already
    // counts.
    const bool wholePath = hasGoal() && path && !path->failed && !path->partial;
    currentSpeed = wholePath ? runSpeed : walkSpeed;
}

void MeleeSoldier::setIdleState()
{
    if (getTargetBlock() && hasTargetBlock()) {
        setState(kStateAttacking);
        // Strikes at once instead of waiting for updateTurn, and without asking canUse() first as
        // that path does.
        attack(nullptr);
        return;
    }
    setState(kStateIdle);
}

// ---- ShooterSoldier ------------------------------------------------------------------------------

ShooterSoldier::ShooterSoldier(Terrain* terrain, int32_t type) : Soldier(terrain, type)
{
    className = "ShooterSoldier";
    characterKind = kShooterKind;
    loadModel("goblin.vqb2", 1);
    if (ai)
        ai->aiType = kSoldierAI;
    if (type == kShooterSoldierType) {
        hp = maxHp = 200.0f;
        walkSpeed = currentSpeed = 2.5f;
        accuracy = 0.75f;
        attackSound = "attack_ranged_gunshot.wav";
        attackSoundCount = 2;
    }
}

bool ShooterSoldier::setState(int16_t newState)
{
    return TerrainNPC::setState(newState);
}

void ShooterSoldier::applyCatalogueObject()
{
    Soldier::applyCatalogueObject();
    // A copied weapon forgets its aim limit, so the shooter's own settings
    // are put on once the weapon exists.
    if (weapon) {
        weapon->melee = false;
        weapon->checksLineOfSight = true;
        weapon->maxAimAngle = 35.0f;
    }
}

Vec3 ShooterSoldier::updateAimPoint(GameWeapon*, float, float, float)
{
    const Vec3 centre = getCenterPosition();
    const Vec3 at = getPosition();
    // Passes the body centre as an offset from the position; with TerrainCharacter's centre that
    // is (0, 32.5, 0). The weapon and aim arguments play no part.
    launchPoint = localToGlobal(Vec3{centre.x - at.x, centre.y - at.y, centre.z - at.z});
    return launchPoint;
}

// ---- factory -------------------------------------------------------------------------------------

Soldier* createSoldier(Terrain* terrain, int32_t type, int32_t team, int32_t playerNumber)
{
    Soldier* soldier = nullptr;
    if (type == Soldier::kMeleeSoldierType)
        soldier = new MeleeSoldier(terrain, type);
    else if (type == Soldier::kShooterSoldierType)
        soldier = new ShooterSoldier(terrain, type);
    else
        soldier = new Soldier(terrain, type);
    // Team and player come first because the catalogue lookup reads playerNumber. The
    // constructor's hit points are in place by then, so a bonus adds to them: a melee soldier with
    // hpBonus 50 goes from 200 to 250.
    soldier->team = team;
    soldier->playerNumber = playerNumber;
    soldier->applyCatalogueObject();
    return soldier;
}
