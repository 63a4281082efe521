/*
 * Drives a computer-controlled character's states, animation clips, commands and status effects.
 * Most overrides wrap the base class call and read a flag before or after it, so that the extra
 * work here is done once and can be undone exactly. setState passes through the base class first
 * and then picks the clip, while setMovementState chooses between walking and climbing clips
 * during a walk. Commands from the turn set the kind of decision on the NPCAI and ask for one at
 * once. Death runs through kill and destroy, which ends in release.
 */
#include "game/characters/TerrainNPC.h"

#include <string>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/NPCAI.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

TerrainNPC::TerrainNPC(Terrain* terrain, int32_t type) : TerrainCharacter(terrain)
{
    className = "TerrainNPC";
    // Spreads the decisions of characters created in the same turn.
    if (terrain)
        decisionCounter = static_cast<int32_t>(framesPerSecond) - syncedRandomInt(1, 10);
    path = new TerrainPath(terrain);
    searchPath = new TerrainPath(terrain);
    searchPath->maxExpansions = 20;
    ai = new NPCAI(this, 0);
    objectType = type;
    setLightLevel(0);
    launchPoint = getCenterPosition();
    // Inside this constructor the call resolves to TerrainNPC's own setState with idleAnimation
    // still "idle"; an override or another idle clip in a derived class plays no part yet.
    setState(kStateIdle);
}

TerrainNPC::~TerrainNPC()
{
    // The listener has to come off while targetCharacter still points at the target; the reference
    // is cleared only afterwards.
    if (targetCharacter)
        targetCharacter->removeEventListener(kRemovedEvent, FunctorWrapper(this, &TerrainNPC::onTargetRemoved));
    setObjectReference(&targetCharacter, static_cast<TerrainCharacter*>(nullptr));
    // An endAttack still waiting on the turn clock would otherwise be called on a destroyed
    // character.
    turnCalls().cancelCall(FunctorWrapper(this, &TerrainNPC::endAttack), -1);
    delete ai;
    ai = nullptr;
    if (path)
        path->release(1);
    if (searchPath)
        searchPath->release(1);
    path = searchPath = nullptr;
}

// ---- states and animations --------------------------------------------------

bool TerrainNPC::setState(int16_t newState)
{
    // Asking for the current state again changes nothing, so a running clip is not restarted.
    if (newState == getState())
        return true;
    TerrainCharacter::setState(newState);
    // Leaving the walk forgets the movement code, so the next walk picks its clip afresh even with
    // the same code.
    if (newState != kStateWalking)
        setMovementState(-1);
    switch (newState) {
    case kStateIdle:
        clearAnimationQueue();
        setAnimation(isClimbing() ? "climbidle" : idleAnimation);
        break;
    case kStateAirborne:
        clearAnimationQueue();
        setAnimation("jumpidle");
        break;
    case kStateAttacking:
        // Queued without clearing the queue, unlike the idle and airborne cases, so entering this
        // state does not itself replace the clip that is playing.
        queueAnimation(isClimbing() ? "climbidle" : idleAnimation);
        faceTarget();
        break;
    case kStateDead:
        stopAnimation();
        break;
    default:
        break;
    }
    // A scheduled endAttack survives changes among idle, walking and attacking. Any other state,
    // such as airborne or dead, drops it.
    if (newState != kStateIdle && newState != kStateWalking && newState != kStateAttacking)
        turnCalls().cancelCall(FunctorWrapper(this, &TerrainNPC::endAttack), -1);
    return true;
}

void TerrainNPC::setMovementState(int32_t code)
{
    // A code given outside the walking state counts as -1, so a movement code is only ever taken
    // on during a walk.
    if (code == -1 || getState() != kStateWalking) {
        movementState = -1;
        return;
    }
    // Callers may repeat the same code freely; only a change touches the animations.
    if (code == movementState)
        return;
    movementState = code;
    // Copied before the queue is cleared, because each branch below depends on the clip that was
    // playing on entry.
    const std::string current = getCurrentAnimationName();
    if (code == kMoveWalk || code == kMoveWade) {
        clearAnimationQueue();
        if (current == "climbtowalk") {
            queueAnimation(walkAnimation);
        } else if (current == "climb") {
            setAnimation("climbtowalk");
            queueAnimation(walkAnimation);
        } else if (current == walkAnimation) {
        } else if (current.find("attack") != std::string::npos || current.find("shoot") != std::string::npos) {
            // An attack or shooting clip is recognised by part of its name and is not cut off; the
            // walk waits behind it.
            queueAnimation(walkAnimation);
        } else {
            setAnimation(walkAnimation);
        }
        return;
    }
    // Every code other than walking and wading ends here, so changing from climbing up to climbing
    // sideways leaves a running "climb" clip alone.
    if (current == "walktoclimb") {
        clearAnimationQueue();
        queueAnimation("climb");
    } else if (current == walkAnimation) {
        clearAnimationQueue();
        setAnimation("walktoclimb");
        queueAnimation("climb");
    } else if (current != "climb") {
        clearAnimationQueue();
        setAnimation("climb");
    }
}

void TerrainNPC::setIdleState()
{
    setState(kStateIdle);
}

void TerrainNPC::loadModel(const std::string& name, int32_t flag)
{
    // The clip name is taken before the base class loads the new model, then set again on that
    // model.
    const std::string playing = getCurrentAnimationName();
    TerrainCharacter::loadModel(name, flag);
    setAnimation(playing);
}

// ---- decisions and commands -------------------------------------------------

void TerrainNPC::makeDecision()
{
    if (ai)
        ai->makeDecision();
}

bool TerrainNPC::doGameAction(const TurnActionRecord& action)
{
    // Translates an action type into the NPCAI's decision type, for example 38 into 6. Types not
    // listed go to the base class and leave the NPCAI untouched.
    int32_t aiType = -1;
    switch (action.actionType) {
    case 38:
        aiType = 6;
        break;
    case 39:
        aiType = 9;
        break;
    case 40:
        aiType = 8;
        break;
    case 41:
        aiType = 10;
        break;
    case 42:
        aiType = 11;
        break;
    default:
        return TerrainCharacter::doGameAction(action);
    }
    if (ai)
        ai->aiType = aiType;
    makeDecision();
    return true;
}

bool TerrainNPC::doBuildAction(const TurnActionRecord& action, BlockFace* face)
{
    if (action.actionType != 37 || !face || !face->block)
        return TerrainCharacter::doBuildAction(action, face);
    // A new command starts with the normal search limit, not one widened for an earlier goal. Cell
    // and face are stored before makeDecision, which runs at once.
    restoreSavedPathLimit();
    commandCell = face->block->getCell();
    commandFace = face->direction;
    if (ai)
        ai->aiType = 3;
    makeDecision();
    return true;
}

// ---- status effects and death -----------------------------------------------

void TerrainNPC::applyVelocity(bool clamp, float vx, float vy, float vz)
{
    TerrainCharacter::applyVelocity(clamp, vx, vy, vz);
    clearGoal();
    targetRoll = 0.0f;
}

void TerrainNPC::onLand()
{
    if (!isImmobilized() && !isInWater() && terrain)
        terrain->emitDustBurstAt(getCenterPosition(), 0.5f);
    // Idle is set first, so the decision that follows starts from a settled state and may replace
    // it.
    setState(kStateIdle);
    makeDecision();
}

void TerrainNPC::stun(float duration)
{
    TerrainCharacter::stun(duration);
    stopAnimation();
}

void TerrainNPC::endStun()
{
    // Without this test, a call on a character that is not stunned would start its animation.
    if (!isStunned())
        return;
    TerrainCharacter::endStun();
    playAnimation();
}

void TerrainNPC::slow(float duration)
{
    // The cool-down is stretched once per slow, however often it is renewed,
    // and only when the slow takes hold: endSlow undoes exactly that.
    const bool starting = !slowed && slowTimer <= 0.0f;
    TerrainCharacter::slow(duration);
    // With slowFactor 0.4 a cool-down of 2 becomes 5, and endSlow turns 5 back into 2. slowFactor
    // must keep its value in between.
    if (starting && slowed && weapon && slowFactor > 0.0f)
        weapon->coolDownDuration /= slowFactor;
}

void TerrainNPC::endSlow()
{
    // Has to run before the base class call, since slowed tells whether there is a stretch to
    // undo.
    if (weapon && slowed)
        weapon->coolDownDuration *= slowFactor;
    TerrainCharacter::endSlow();
}

void TerrainNPC::shrink(float duration)
{
    const bool wasShrunk = isShrunk();
    TerrainCharacter::shrink(duration);
    // Only the change from full size to shrunk scales the path's body size: 1 becomes 0.4 once,
    // however often the shrink is renewed.
    if (!wasShrunk && isShrunk() && path)
        path->bodySize *= shrinkFactor;
}

void TerrainNPC::unshrink()
{
    // Dividing without an earlier shrink would leave the path with too large a body.
    if (!isShrunk())
        return;
    TerrainCharacter::unshrink();
    if (path && shrinkFactor != 0.0f)
        path->bodySize /= shrinkFactor;
}

void TerrainNPC::kill()
{
    TerrainCharacter::kill();
    moveToBlock(nullptr, -1, false, 0);
    clearTargetBlock();
    // Must stay the last step: it releases the character, so no member may be used after it.
    destroy();
}

void TerrainNPC::destroy()
{
    release(1);
}
