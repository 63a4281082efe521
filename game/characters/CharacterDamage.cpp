/*
 * Turns a hit into lost health and keeps the states a hit can cause. takeDamageFrom rolls the
 * status effects and the push first, then reduces the damage in stages, and hands what is left to
 * takeDamage. Stun, slow, poison and shrink each hold a timer that a repeated effect can extend,
 * while immobilized, invulnerable and cloaked are counters, so several sources can overlap. kill
 * runs the steps of a death in a fixed order, and the hit that caused it is credited afterwards.
 */
#include <algorithm>
#include <cmath>

#include "game/characters/TerrainCharacter.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/math/Random.h"

namespace {

// Zero durations stand for five seconds.
float orFive(float seconds)
{
    return seconds == 0.0f ? 5.0f : seconds;
}

constexpr int32_t kSizeEasing = 20;
constexpr float kSizeTweenSeconds = 0.4f;

} // namespace

// Effects and push come before the damage stages, so a hit that armour reduces to nothing can
// still stun or push. A null attacker skips the rolls, the push and both armour stages, but the
// damage factor and bonus still apply.
void TerrainCharacter::takeDamageFrom(GameWeapon* attacker, float damage, float dx, float dy, float dz)
{
    // Must be read before takeDamage, because the kill is credited by comparing the state before
    // and after the hit.
    const bool wasDead = dead != 0;
    if (attacker) {
        // Each roll draws only when its chance is above 0, whatever the
        // character's state, so every device draws the same count.
        if (attacker->stunChance > 0.0f && syncedRandomChance(attacker->stunChance))
            stun(orFive(attacker->stunDuration));
        if (attacker->slowChance > 0.0f && syncedRandomChance(attacker->slowChance))
            slow(orFive(attacker->slowDuration));
        // A negative damage stands for 1 per second, while a zero is passed on as it is.
        if (attacker->poisonChance > 0.0f && syncedRandomChance(attacker->poisonChance))
            poison(attacker->poisonDamage < 0.0f ? 1.0f : attacker->poisonDamage, orFive(attacker->poisonDuration));
        const float power = attacker->power;
        if (power > 0.0f && power > pushResistance) {
            const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            // A direction of almost no length has no heading, and dividing by it would blow up the
            // velocity.
            if (length > 0.00001f) {
                // Only the power above the resistance pushes: power 3 against resistance 1 along x
                // gives 100 sideways and 10 upward. The lift doesn't depend on dy, so a purely
                // vertical hit gives lift alone.
                const float p = power - pushResistance;
                applyVelocity(true, p * dx / length * 50.0f, p * 0.1f * 50.0f, p * dz / length * 50.0f);
            }
        }
    }

    float d = damage;
    // The damage becomes zero instead of returning here, so the trace lines that follow are still
    // written. The hit then ends at one of the tests for zero below.
    if (isInvulnerable())
        d = d * 0.0f;
    const bool traced = !isNonPlayer();
    if (traced)
        writeSyncLog("1player %d take damage: %f", objectId, static_cast<double>(d));

    if (attacker) {
        const double taken = static_cast<double>(d);
        // Melee armour takes off melee hits and ranged armour ranged ones.
        const double byType = attacker->melee ? meleeArmor : rangedArmor;
        // Both armours are taken from the same starting amount, so they add up: 100 damage with
        // armor 0.2 and type armour 0.3 leaves 50, not 56. Together at 1 or more they stop the
        // hit.
        d = static_cast<float>(taken - taken * armor - taken * byType);
        if (traced)
            writeSyncLog("2player %d take damage: %f", objectId, static_cast<double>(d));
        if (d <= 0.0f)
            return;
    }

    // An invulnerable character takes no flat bonus either.
    const double bonus = isInvulnerable() ? 0.0 : static_cast<double>(damageTakenBonus);
    // The factor never counts for less than 0.1, and the flat bonus is added after it, unscaled:
    // 50 damage with factor 1.2 and bonus 5 gives 65.
    d = static_cast<float>(
        std::max(static_cast<double>(d) * std::max(static_cast<double>(damageTakenFactor), 0.1) + bonus, 0.0));
    if (traced)
        writeSyncLog("3player %d take damage: %f", objectId, static_cast<double>(d));
    if (d <= 0.0f)
        return;

    if (attacker) {
        const double taken = static_cast<double>(d);
        // Piercing cancels a share of the percent armour: 65 damage, armour 0.5 and piercing 0.4
        // leave 65 * (1 - 0.5 * 0.6) = 45.5. The floor at 0 keeps piercing above 1 from turning
        // armour into extra damage.
        d = static_cast<float>(taken - taken * percentArmor *
                                           std::max(1.0 - static_cast<double>(attacker->armorPiercing), 0.0));
        if (traced)
            writeSyncLog("4player %d take damage: %f", objectId, static_cast<double>(d));
        if (d < 0.0f)
            return;
        takeDamage(attacker->damageType, d, attacker->armorPiercing);
    } else {
        if (traced)
            writeSyncLog("5player %d take damage: %f", objectId, static_cast<double>(d));
        takeDamage(-1, d, 0.0f);
    }

    // Only the hit that kills earns the kill: hits on a body earn nothing.
    if (attacker && dead && !wasDead)
        creditKill(attacker->ownerPlayer);
}

void TerrainCharacter::showHitEffect() {}

void TerrainCharacter::stun(float duration)
{
    if (invulnerable)
        return;
    stunned = true;
    // The longer time wins and times don't add up: with 2 seconds left, a new stun of 1 second
    // changes nothing.
    stunTimer = std::max(stunTimer, duration);
    if (stunTimer > 0.0f)
        showStatusIcon(6, 255, 255, 255);
}

void TerrainCharacter::endStun()
{
    if (!stunned)
        return;
    stunned = false;
    stunTimer = 0.0f;
}

void TerrainCharacter::slow(float duration)
{
    if (invulnerable)
        return;
    slowed = true;
    slowTimer = std::max(slowTimer, duration);
    if (slowTimer > 0.0f)
        showStatusIcon(5, 255, 255, 255);
}

void TerrainCharacter::endSlow()
{
    if (!slowed)
        return;
    slowed = false;
    slowTimer = 0.0f;
}

void TerrainCharacter::poison(float damagePerSecond, float duration)
{
    if (invulnerable)
        return;
    // The larger total wins; a tie keeps the poison already running.
    if (damagePerSecond * duration > poisonDamage * poisonTimer) {
        // Damage and time are replaced together. Poison of 2 per second with 3 seconds left (6)
        // gives way to 1 per second for 8 seconds (8), even though the rate drops.
        poisonDamage = damagePerSecond;
        poisonTimer = duration;
    }
    if (poisonTimer > 0.0f)
        showStatusIcon(9, 136, 238, 0);
}

void TerrainCharacter::endPoison()
{
    poisonDamage = 0.0f;
    poisonTimer = 0.0f;
    hideStatusIcon(9);
}

void TerrainCharacter::shrink(float duration)
{
    // The timer is extended before the early return, so a second shrink lasts longer without
    // applying the factors twice.
    shrinkTimer = std::max(shrinkTimer, duration);
    if (shrunk)
        return;
    // With a factor of 0.5, damage taken rises from 1 to 1.5 and damage dealt falls from 1 to 0.5.
    // unshrink undoes this with the same field, so shrinkFactor must not change in between and
    // must not be 0.
    const float f = shrinkFactor;
    shrunk = true;
    pushResistance *= f;
    boundingRadius *= f;
    damageTakenFactor += 1.0f - f;
    damageDealtFactor -= 1.0f - f;
    tweenSize(f);
}

void TerrainCharacter::unshrink()
{
    if (!shrunk)
        return;
    const float f = shrinkFactor;
    shrunk = false;
    shrinkTimer = 0.0f;
    pushResistance /= f;
    boundingRadius /= f;
    damageTakenFactor -= 1.0f - f;
    damageDealtFactor += 1.0f - f;
    tweenSize(1.0f);
}

void TerrainCharacter::tweenSize(float target)
{
    // Size feeds heights and jumps: it changes on the turn clock.
    turnTweens().tweenFloat(this, kSizeEasing, &size, true, kSizeTweenSeconds, target, 0.0f);
    if (isClimbing())
        applyVelocity(true, 0.0f, 0.0f, 0.0f);
}

float TerrainCharacter::getSize() const
{
    return size;
}

void TerrainCharacter::onKilled() {}

void TerrainCharacter::setImmobilized(bool on)
{
    // Two sources switching it on and one switching it off leave it on. The floor at 0 keeps a
    // surplus "off" from cancelling a later "on".
    immobilizedCount = on ? immobilizedCount + 1 : std::max(immobilizedCount - 1, 0);
}

void TerrainCharacter::setInvulnerable(bool on)
{
    invulnerableCount = on ? invulnerableCount + 1 : std::max(invulnerableCount - 1, 0);
}

void TerrainCharacter::setCloaked(bool on)
{
    cloakCount = on ? cloakCount + 1 : std::max(cloakCount - 1, 0);
}

bool TerrainCharacter::isStunned() const
{
    return stunned;
}

bool TerrainCharacter::isSlowed() const
{
    return slowed;
}

bool TerrainCharacter::isPoisoned() const
{
    return poisonTimer > 0.0f;
}

bool TerrainCharacter::isShrunk() const
{
    return shrunk;
}

bool TerrainCharacter::isInvulnerable() const
{
    return invulnerableCount != 0;
}

bool TerrainCharacter::isCloaked() const
{
    // Being revealed overrides any number of cloaks without changing the count, so the cloak
    // returns once revealed is cleared.
    return cloakCount >= 1 && !revealed;
}

bool TerrainCharacter::isImmobilized() const
{
    return immobilizedCount != 0;
}

void TerrainCharacter::kill()
{
    Destructable<Stats<TerrainModel>>::kill();
    leaveOccupiedCell();
    // The state change comes before the onKilled hook and the event, so subclasses and listeners
    // run after the character has left its cell.
    setState(kStateDead);
    onKilled();
    if (!isNonPlayer())
        countDeath();
    if (terrain && !terrain->isReleased())
        dispatchEvent(kKilledEvent, this);
}

void TerrainCharacter::creditKill(int32_t ownerPlayer)
{
    // The lookup answers a negative number with the first player: only an
    // exact owner earns the kill.
    const PlayerRecord* record = ownerPlayer >= 0 ? getPlayerRecord(ownerPlayer) : nullptr;
    // The statistic is chosen by the victim's kind, not the attacker's.
    if (record && record->playerNumber == ownerPlayer)
        addPlayerStat(ownerPlayer, isNonPlayer() ? "enemy_kills" : "player_kills", 1.0f);
}

void TerrainCharacter::countDeath()
{
    addPlayerStat(playerNumber, "player_deaths", 1.0f);
}
