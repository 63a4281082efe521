/*
 * Chooses what a TerrainNPC aims at and carries out its attacks. A target is either a character,
 * held by reference and dropped when its removal event fires, or a block, remembered as a cell
 * plus the id of the block found there. attack() runs on turns spent in the attacking state: a
 * close-range weapon starts its swing there and schedules endAttack(), which lands the blow
 * through updateAttack(), while other weapons aim first and then launch a projectile or hit at
 * once. Both routes share aimPoint and launchPoint, and both scale the weapon's stats for the
 * strike and scale them back afterwards.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "game/blocks/Block.h"
#include "game/blocks/Projectile.h"
#include "game/characters/NPCGeometry.h"
#include "game/characters/TerrainNPC.h"
#include "game/effects/NpcAttackEffects.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

using namespace npcgeometry;

// A quarter of the 50-unit cell edge, so a piercing shot is sampled several times per cell and can
// clip a cell only near its corners.
constexpr float kPierceStep = 12.5f;

// The point moved by a synchronised draw in [-amount, amount] on x, then y, then z.
Vec3 jittered(const Vec3& p, float amount)
{
    // The axes are drawn independently, so the result lies in a cube: an amount of 5 can move the
    // point up to about 8.7 units along the diagonal.
    const float dx = syncedRandomFloat(-amount, amount);
    const float dy = syncedRandomFloat(-amount, amount);
    const float dz = syncedRandomFloat(-amount, amount);
    return {p.x + dx, p.y + dy, p.z + dz};
}

} // namespace

// ---- target block -----------------------------------------------------------

void TerrainNPC::setTargetCell(float cx, float cy, float cz)
{
    const Block* block = terrain ? terrain->getBlockAt(static_cast<int32_t>(cx), static_cast<int32_t>(cy),
                                                       static_cast<int32_t>(cz))
                                 : nullptr;
    // An empty cell drops the previous target instead of leaving a stale one behind.
    if (!block) {
        clearTargetBlock();
        return;
    }
    targetCell = {cx, cy, cz};
    targetBlockId = block->objectId;
}

void TerrainNPC::setTargetCellFromCharacter(TerrainCharacter* character)
{
    // The cell is a snapshot of where the character stands now; it does not follow the character
    // when it walks on.
    if (!character || !terrain) {
        clearTargetBlock();
        return;
    }
    const CellCoords cell = terrain->worldToBlockCoords(character->getCenterPosition());
    targetCell = {cell.x, cell.y, cell.z};
    targetBlockId = character->objectId;
}

void TerrainNPC::setTargetBlockRecord(Block* block)
{
    if (!block) {
        clearTargetBlock();
        return;
    }
    // Goes through the cell, so the stored id is that of the block the terrain holds there at this
    // moment.
    setTargetCell(block->cellX, block->cellY, block->cellZ);
}

Block* TerrainNPC::getTargetBlock() const
{
    // The id is not compared here. If another block has taken the cell, that one is returned,
    // which is why attack() also asks isTargetBlockValid().
    if (!terrain)
        return nullptr;
    return terrain->getBlockAt(static_cast<int32_t>(targetCell.x), static_cast<int32_t>(targetCell.y),
                               static_cast<int32_t>(targetCell.z));
}

Block* TerrainNPC::getCommandBlock() const
{
    if (!terrain)
        return nullptr;
    return terrain->getBlockAt(static_cast<int32_t>(commandCell.x), static_cast<int32_t>(commandCell.y),
                               static_cast<int32_t>(commandCell.z));
}

bool TerrainNPC::hasTargetBlock() const
{
    // Ids from 0 upwards mark a target; -1 is the cleared value.
    return targetBlockId >= 0;
}

bool TerrainNPC::isTargetBlockValid() const
{
    // Having no target counts as valid. A caller that needs a target to exist must ask
    // hasTargetBlock() as well.
    if (!hasTargetBlock())
        return true;
    return blockWithId(targetCell, targetBlockId) != nullptr;
}

void TerrainNPC::clearTargetBlock()
{
    targetCell = {-1.0f, -1.0f, -1.0f};
    targetBlockId = -1;
}

// ---- target character -------------------------------------------------------

void TerrainNPC::setTargetCharacter(TerrainCharacter* character)
{
    // The listener has to leave the old target before the reference is replaced, or that character
    // would go on reporting its removal here. Losing the target also ends the current goal.
    // moveToBlock() clears goalSet before it comes back to this method, which keeps the two from
    // calling each other endlessly.
    const FunctorWrapper onRemoved(this, &TerrainNPC::onTargetRemoved);
    if (targetCharacter)
        targetCharacter->removeEventListener(kRemovedEvent, onRemoved);
    setObjectReference(&targetCharacter, character);
    if (character)
        character->addEventListener(kRemovedEvent, onRemoved);
    else if (goalSet)
        moveToBlock(nullptr, -1, false, 0);
}

void TerrainNPC::onTargetRemoved(Event* event)
{
    // An event from a character that is no longer the target must not clear the new one.
    if (event && event->target == targetCharacter)
        setTargetCharacter(nullptr);
}

TerrainCharacter* TerrainNPC::getTargetCharacter() const
{
    return targetCharacter;
}

bool TerrainNPC::hasTargetCharacter() const
{
    return targetCharacter != nullptr;
}

bool TerrainNPC::isTargetCharacterValid() const
{
    const TerrainCharacter* t = targetCharacter;
    // No target counts as valid, as with isTargetBlockValid().
    if (!t)
        return true;
    if (t->dead || t->isReleased() || !t->attackable || t->isCloaked())
        return false;
    return t->targetable;
}

void TerrainNPC::clearTargetCharacter()
{
    setTargetCharacter(nullptr);
}

// ---- aim --------------------------------------------------------------------

void TerrainNPC::faceTarget()
{
    // While the NPC clings to a face other than 1, its heading comes from the movement code and
    // must not be turned towards the target.
    if (isClimbing() && getOccupiedFace() != 1 && !alwaysFullSpeed)
        return;
    Vec3 point;
    bool found = true;
    // The target character wins over the target block, and that over the commanded cell. With none
    // of them the old heading is kept and only wrapped.
    if (targetCharacter)
        point = targetCharacter->getPosition();
    else if (hasTargetBlock())
        point = cellCentre(targetCell);
    else if (commandCell.x >= 0.0f)
        point = cellCentre(commandCell);
    else
        found = false;

    float heading = targetHeading;
    // Heading 0 looks along -z and 90 along +x. The whole turns already in rotationY are added
    // first, then wrapNear() picks the shorter way round: with rotationY at 350 and a target
    // straight along -z, 0 becomes 360, a turn of 10 degrees rather than 350.
    if (found)
        heading = std::atan2(point.x - x, -(point.z - z)) * kDegrees + 360.0f * std::trunc(rotationY / 360.0f);
    targetHeading = wrapNear(heading, rotationY);
}

Vec3 TerrainNPC::updateAimPoint(GameWeapon*, float, float, float)
{
    // The launch point is the body centre whatever weapon and aim are passed in. Callers refresh
    // it right before they strike, because the NPC may have moved since.
    launchPoint = getCenterPosition();
    return launchPoint;
}

// ---- the attack -------------------------------------------------------------

void TerrainNPC::playAttackAnimation(GameWeapon* used)
{
    GameWeapon* w = used ? used : weapon;
    if (!w) {
        setAnimation("attack");
        return;
    }
    const bool clinging = isClimbing() && !alwaysFullSpeed;
    if (!w->melee) {
        // A clinging character keeps its climbing pose when it fires.
        if (clinging)
            return;
        // The quicker shooting animation needs both a cooldown of 0.4 or less and a model that has
        // it.
        setAnimation(w->coolDownDuration <= 0.4f && getAnimationRange("shoot2") != 0 ? "shoot2" : "shoot");
        return;
    }
    if (clinging) {
        setAnimation("climbattack");
        return;
    }
    // The draw is made only when the model has a second swing to choose.
    if (getAnimationRange("attack2") != 0 && !syncedRandomChance(0.5f))
        setAnimation("attack2");
    else
        setAnimation("attack");
}

void TerrainNPC::scaleWeaponStats(GameWeapon* used, float factor) const
{
    // Changes the weapon itself, not a copy. Callers undo it by passing 1 / factor, so the factor
    // must not be zero; they keep it at 0.1 or more. A factor of 2 takes a damage of 10 to 20, and
    // 0.5 brings it back to 10.
    used->minDamage *= factor;
    used->maxDamage *= factor;
    used->aoe *= factor;
    used->force *= factor;
    used->power *= factor;
}

void TerrainNPC::giveUpAttack()
{
    // moveToBlock() with a null block drops the goal and the target character too, so
    // makeDecision() comes last and starts with nothing left of the old attack.
    setState(kStateIdle);
    clearTargetBlock();
    moveToBlock(nullptr, -1, false, 0);
    makeDecision();
}

Block* TerrainNPC::getPathEndBlock() const
{
    // A path without waypoints leads nowhere, so its goal cell is not looked up.
    if (!path || !terrain || path->waypointCount < 1)
        return nullptr;
    return terrain->getBlockAt(static_cast<int32_t>(path->goalCell.x), static_cast<int32_t>(path->goalCell.y),
                               static_cast<int32_t>(path->goalCell.z));
}

bool TerrainNPC::isMeleeTargetBlock(Block* block, bool checkTeam) const
{
    // The path must have been walked to its end, and the block must still carry the id recorded
    // when the goal was set; a block that has since replaced it does not count.
    if (!block || !path || !path->finished || block->passable || block->markedForDeletion ||
        block->objectId != goalBlockId)
        return false;
    // With a target character the block is just the place to strike from, so its team does not
    // matter.
    if (targetCharacter)
        return !targetCharacter->dead;
    // With the team check on, a block of team 0 or of the NPC's own team is refused.
    return !checkTeam || (block->getTeam() != 0 && block->getTeam() != team);
}

bool TerrainNPC::useWeapon(GameWeapon* used, const std::string& then)
{
    // A refused use leaves the animation untouched, and the callers then abandon the strike for
    // this turn.
    if (!used->use())
        return false;
    // Anything still queued would otherwise play between the attack and the animation that follows
    // it.
    clearAnimationQueue();
    playAttackAnimation(used);
    queueAnimation(then);
    return true;
}

void TerrainNPC::hitBlock(GameWeapon* used, Block* block, float damage)
{
    // From the attacker's side, so the armour of the face it hits applies.
    const Vec3 from = getCenterPosition();
    block->takeDamageAt(used->damageType, damage, from.x, from.y, from.z);
    // The shot goes on only if the weapon passes through and the first block is passable.
    if (!used->passesThrough || !block->passable || !terrain)
        return;
    const Vec3 start = aimPoint;
    const float length = distance(from, start);
    // Without a distance there is no direction, and the division below would fail.
    if (length <= 0.0f)
        return;
    const Vec3 dir{(start.x - from.x) / length, (start.y - from.y) / length, (start.z - from.z) / length};
    CellCoords lastCell = terrain->worldToBlockCoords(start);
    Vec3 at = start;
    // Walks on from the aim point along the line of fire. With a maxTravel of 50 it samples at
    // 12.5, 25, 37.5 and 50.
    for (float covered = kPierceStep; covered <= used->maxTravel; covered += kPierceStep) {
        const Vec3 next{start.x + dir.x * covered, start.y + dir.y * covered, start.z + dir.z * covered};
        if (!terrain->isInsideWorld(next.x, next.y, next.z))
            break;
        at = next;
        const CellCoords cell = terrain->worldToBlockCoords(next);
        // Several samples fall into one cell; skipping repeats keeps a block from being damaged
        // again for each of them.
        if (cell.x == lastCell.x && cell.y == lastCell.y && cell.z == lastCell.z)
            continue;
        lastCell = cell;
        Block* met = terrain->getBlockAt(static_cast<int32_t>(cell.x), static_cast<int32_t>(cell.y),
                                         static_cast<int32_t>(cell.z));
        if (!met)
            continue;
        met->takeDamageAt(used->damageType, damage, from.x, from.y, from.z);
        // The first solid block still takes the damage, then stops the shot.
        if (!met->passable)
            break;
    }
    // The aim point moves to the last place reached, so the effect that attack() draws afterwards
    // covers the whole line.
    aimPoint = at;
}

void TerrainNPC::attack(GameWeapon* used)
{
    GameWeapon* w = used ? used : weapon;
    if (getState() != kStateAttacking || !w)
        return;

    // A weapon without range is handled like a melee weapon.
    if (w->melee || w->range <= 0.0f) {
        Block* block = getPathEndBlock();
        if (!isMeleeTargetBlock(block)) {
            giveUpAttack();
            return;
        }
        if (!useWeapon(w, isClimbing() ? "climbidle" : idleAnimation))
            return;

        aimPoint = targetCharacter ? targetCharacter->getCenterPosition() : block->center;
        // Time from the start of the swing to the blow. Without a delay of its own the weapon
        // takes 0.4 of its cooldown, capped at 0.4: a cooldown of 0.5 gives 0.2, a cooldown of 2
        // gives 0.4. A slowFactor of 0.5 then doubles it.
        float delay = w->attackDelay > 0.0f ? w->attackDelay : std::min(0.4f * w->coolDownDuration, 0.4f);
        if (isSlowed() && slowFactor > 0.0f)
            delay /= slowFactor;
        const FunctorWrapper blow(this, &TerrainNPC::endAttack);
        // A blow still waiting is cancelled first, so two swings cannot land as two pending blows.
        turnCalls().cancelCall(blow, -1);
        turnCalls().schedule(blow, nullptr, delay);
        return;
    }

    // Aiming builds up over successive turns; updateTurn() lets it fade again once the NPC leaves
    // the attacking state.
    if (aimTime < attackTimer) {
        aimTime += frameSeconds;
        return;
    }
    // updateTurn() eases the rotation towards targetHeading, so the shot waits until the NPC has
    // nearly turned to it.
    if (std::fabs(rotationY - targetHeading) >= 3.0f)
        return;
    const float f = std::max(damageDealtFactor, 0.1f);

    Block* block = nullptr;
    if (targetCharacter) {
        // Only the target is dropped here, not the attacking state; the next turn goes on with the
        // target block, if there is one.
        if (!targetCharacter->attackable || !targetCharacter->targetable || targetCharacter->isCloaked()) {
            setTargetCharacter(nullptr);
            return;
        }
        aimPoint = jittered(targetCharacter->getCenterPosition(), 5.0f);
    } else {
        block = getTargetBlock();
        if (!block || !isTargetBlockValid()) {
            giveUpAttack();
            return;
        }
        aimPoint = jittered(block->center, 10.0f);
    }
    updateAimPoint(w, aimPoint.x, aimPoint.y, aimPoint.z);

    // The shot is refused if the launch point lies inside a block that is not liquid, or if the
    // ray from the body centre to the aim point meets a block.
    if (w->checksLineOfSight) {
        const Block* inside = terrain->getBlockAtWorld(launchPoint.x, launchPoint.y, launchPoint.z);
        bool blocked = inside && !inside->liquid;
        if (!blocked) {
            Vec3 hit;
            blocked = terrain->raycastBlocks(hit, 0, false, true, false, false, getCenterPosition(), aimPoint) !=
                      nullptr;
        }
        if (blocked) {
            if (targetCharacter)
                setTargetCharacter(nullptr);
            else
                giveUpAttack();
            return;
        }
    }

    // Comes after the checks above, so a shot that cannot be fired does not use the weapon.
    if (!useWeapon(w, idleAnimation))
        return;
    // The weapon stays scaled down to the last line, so the projectile, the damage rolls and the
    // effect see the scaled values. A return added in between would leave it scaled for good.
    scaleWeaponStats(w, f);

    // Kind 1 hits at once; other kinds send out a projectile.
    if (w->attackKind != 1) {
        WeaponProjectile* shot = createProjectile(terrain, w->attackKind, w, team);
        shot->setLaunchPoint(-1, launchPoint.x, launchPoint.y, launchPoint.z);
        shot->setTargetPoint(aimPoint.x, aimPoint.y, aimPoint.z);
        if (targetCharacter)
            shot->weapon->maxTravel = w->range;
        terrain->addChild(shot);
    } else {
        if (targetCharacter) {
            if (w->aoe <= 0.0f) {
                if (syncedRandomChance(accuracy)) {
                    const Vec3 c = getCenterPosition();
                    targetCharacter->takeDamageFrom(w, w->rollDamage(), aimPoint.x - c.x, aimPoint.y - c.y,
                                                    aimPoint.z - c.z);
                } else {
                    // A miss deals no damage and only moves the effect. Each axis shifts by half
                    // to all of the spread, in either direction: an accuracy of 0.6 gives a spread
                    // of 10 and shifts of 5 to 10.
                    const float spread = (1.0f - accuracy) * 25.0f;
                    float* axes[3] = {&aimPoint.x, &aimPoint.y, &aimPoint.z};
                    for (float* axis : axes) {
                        const float s = syncedRandomFloat(spread / 2.0f, spread);
                        *axis += s * syncedRandomSign();
                    }
                }
            } else {
                // An area attack has no hit or miss; poor accuracy just moves the centre of the
                // blast.
                aimPoint = jittered(aimPoint, (1.0f - accuracy) * 25.0f);
                terrain->damageBlocksInRadius(-1, 0, w, aimPoint, w->aoe, w->force, w->rollDamage());
            }
        } else if (block) {
            if (w->aoe > 0.0f)
                terrain->damageBlocksInRadius(-1, 0, w, block->center, w->aoe, w->force, w->rollDamage());
            else
                hitBlock(w, block, w->rollDamage());
        }
    }
    createAttackEffect(w, aimPoint.x, aimPoint.y, aimPoint.z);
    scaleWeaponStats(w, 1.0f / f);
}

void TerrainNPC::endAttack()
{
    // Null selects the weapon held when the call fires, which need not be the one that started the
    // swing.
    updateAttack(nullptr);
}

void TerrainNPC::updateAttack(GameWeapon* used)
{
    GameWeapon* w = used ? used : weapon;
    // Time has passed since the swing began, so the NPC may have died or left the terrain.
    if (dead || isReleased() || !w || !terrain)
        return;
    updateAimPoint(w, aimPoint.x, aimPoint.y, aimPoint.z);
    const float f = std::max(damageDealtFactor, 0.1f);
    scaleWeaponStats(w, f);
    const Vec3 centre = getCenterPosition();

    if (w->aoe > 0.0f) {
        // The NPC's own push resistance is held at 1 while its blast is applied, then put back.
        const float savedResistance = pushResistance;
        pushResistance = 1.0f;
        // The blast sits at the end of the path, or halfway to a target character: centres at x
        // 100 and 160 put it at 130.
        Vec3 blast = path ? cellCentre(path->goalCell) : centre;
        if (targetCharacter) {
            const Vec3 t = targetCharacter->getCenterPosition();
            blast = {(centre.x + t.x) * 0.5f, (centre.y + t.y) * 0.5f, (centre.z + t.z) * 0.5f};
        }
        terrain->damageBlocksInRadius(team, 0, w, blast, w->aoe, w->force, w->rollDamage());
        pushResistance = savedResistance;
        createAttackEffect(w, blast.x, blast.y, blast.z);
    } else {
        Block* block = getPathEndBlock();
        // The block is checked again because it may have gone during the swing. The team was
        // settled in attack().
        const bool ready = isMeleeTargetBlock(block, false);
        if (ready && targetCharacter) {
            createAttackEffect(w, aimPoint.x, aimPoint.y, aimPoint.z);
            const Vec3 t = targetCharacter->getCenterPosition();
            // The target may have stepped away during the swing. The effect plays regardless, but
            // damage needs it within the weapon's range or 75 units, a block and a half, whichever
            // is larger. The direction still comes from the aim point taken at the swing.
            if (distance(centre, t) < std::max(w->range, 75.0f)) {
                targetCharacter->showHitEffect();
                targetCharacter->takeDamageFrom(w, w->rollDamage(), aimPoint.x - centre.x, aimPoint.y - centre.y,
                                                aimPoint.z - centre.z);
            }
        } else if (ready) {
            hitBlock(w, block, w->rollDamage());
        }
    }
    scaleWeaponStats(w, 1.0f / f);
}

void TerrainNPC::createAttackEffect(GameWeapon* used, float ax, float ay, float az)
{
    if (!attackSound.empty()) {
        if (attackSoundCount < 2) {
            playSoundAt(attackSound, x, y, z);
        } else {
            // The number goes before the first dot: "hit.wav" with a count of 3 plays one of
            // hit1.wav to hit3.wav. A name without a dot gets it at the end. The pick does not use
            // the synchronised draws, as it affects nothing but sound.
            const size_t dot = attackSound.find('.');
            const std::string base = attackSound.substr(0, dot);
            const std::string extension = dot == std::string::npos ? std::string() : attackSound.substr(dot);
            playSoundAt(base + std::to_string(randomInt(1, attackSoundCount)) + extension, x, y, z);
        }
    }
    createNpcAttackEffect(used ? used : weapon, this, launchPoint.x, launchPoint.y, launchPoint.z, ax, ay, az);
}
