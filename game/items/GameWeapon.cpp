/*
 * Runs a weapon's attack and keeps the data, target and sounds it needs. use() lets the base class
 * spend the use and then calls attack(), which goes through the begin, fire and end steps either
 * at once or by delayed calls; each step runs its hook before it dispatches its event. beginAttack
 * also keeps one loop sound going across attacks that follow closely, until stopAttackSound ends
 * it. The target is not owned, so a listener on its deletion clears the pointer.
 */
#include "game/items/GameWeapon.h"

#include <algorithm>

#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Object3D.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/sound/Sound.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// Passed to addStat for stats without a practical limit; spread has a real lower bound of 0.
constexpr float kNoBound = 999999.0f;

} // namespace

GameWeapon::GameWeapon(GameWeapon* source)
{
    className = "GameWeapon";
    // Must come before the addStat calls, which take the copied values as initial values. It also
    // copies maxAimAngle through assign, so that field is cleared again below.
    copySettingsFrom(source);
    attackEndDelay = 0.0f;
    maxAimAngle = 0.0f;
    loopSound = nullptr;
    modelName.clear();
    addStat("minDamageBonus", &minDamageBonus, -kNoBound, kNoBound, minDamageBonus);
    addStat("maxDamageBonus", &maxDamageBonus, -kNoBound, kNoBound, maxDamageBonus);
    addStat("armorPiercing", &armorPiercing, -kNoBound, kNoBound, armorPiercing);
    addStat("coolDownDuration", &coolDownDuration, -kNoBound, kNoBound, coolDownDuration);
    addStat("reloadDuration", &reloadDuration, -kNoBound, kNoBound, reloadDuration);
    addStat("groupSize", &groupSize, -kNoBound, kNoBound, groupSize);
    addStat("spread", &spread, 0.0f, kNoBound, spread);
    setPausable();
}

GameWeapon::~GameWeapon()
{
    // Takes the deletion listener off the target; otherwise the target could later call
    // clearTarget on a destroyed weapon.
    setTarget(nullptr);
    stopAttackSound();
    Object* self = this;
    turnCalls().cancelCallsOf(self, -1);
    turnTweens().stopAnimationsOf(self, true);
}

void GameWeapon::pause()
{
    GameWeaponBase::pause();
    // The base pauses turn-clock calls and tweens, not sounds, so the loop is paused here and
    // played again by resume().
    if (loopSound)
        loopSound->pause();
}

void GameWeapon::resume()
{
    GameWeaponBase::resume();
    if (loopSound)
        loopSound->play();
}

void GameWeapon::removeAllStatModifications()
{
    GameWeaponBase::removeAllStatModifications();
}

bool GameWeapon::use()
{
    if (!canUse())
        return false;
    onUse();
    // Runs before attack() because beginAttack times the loop sound by the cool-down that this use
    // has started.
    GameWeaponBase::use();
    attack();
    return true;
}

// Drops the old target and modifications first, then copies or resets. Without a source, fields
// not named in the else branch or in assign, such as uses and groupUses, keep their values.
void GameWeapon::copySettingsFrom(GameWeapon* source)
{
    setTarget(nullptr);
    removeAllStatModifications();
    if (source) {
        objectId = source->objectId;
        zoom = source->zoom;
        spread = source->spread;
        recoilDistance = source->recoilDistance;
        melee = source->melee;
        checksLineOfSight = source->checksLineOfSight;
        ownerPlayer = source->ownerPlayer;
        uses = source->uses;
        groupUses = source->groupUses;
        maxUses = source->maxUses;
        groupSize = source->groupSize;
        reloadDuration = source->reloadDuration;
        autoReload = source->autoReload;
        damageType = source->damageType;
        attackDelay = source->attackDelay;
        // The source's modifications are not copied, so its bonuses are not taken over either.
        minDamageBonus = 0.0f;
        maxDamageBonus = 0.0f;
        upgradeCost->clear();
        upgradeCost->addAll(*source->upgradeCost);
        setTarget(source->target);
    } else {
        zoom = 1.0f;
        spread = 0.0f;
        recoilDistance = 0.0f;
        minDamageBonus = 0.0f;
        maxDamageBonus = 0.0f;
        melee = false;
        checksLineOfSight = false;
        upgradeCost->clear();
        damageType = 0;
        attackDelay = 0.0f;
    }
    assign(source);
}

// Null resets the attack data to defaults and the weapon itself is left alone. A new attack field
// has to be added to both the reset and the copy part, or it keeps its old value in one of them.
void GameWeapon::assign(GameWeapon* source)
{
    if (source == this)
        return;
    if (!source) {
        const WeaponStatsData defaults;
        range = defaults.range;
        minRange = defaults.minRange;
        maxTravel = defaults.maxTravel;
        distanceDamageAmount = defaults.distanceDamageAmount;
        distanceDamageStart = defaults.distanceDamageStart;
        damageType = defaults.damageType;
        minDamage = defaults.minDamage;
        maxDamage = defaults.maxDamage;
        coolDownDuration = 0.0f;
        armorPiercing = 0.0f;
        damageFactor = 1.0f;
        maxAimAngle = 0.0f;
        power = defaults.power;
        force = defaults.force;
        aoe = defaults.aoe;
        fireDelay = defaults.fireDelay;
        passesThrough = defaults.passesThrough;
        attackKind = -1;
        loopSoundName.clear();
        endSoundName.clear();
        windUpSoundName.clear();
        stunDuration = defaults.stunDuration;
        stunChance = defaults.stunChance;
        slowChance = defaults.slowChance;
        slowDuration = defaults.slowDuration;
        poisonDuration = defaults.poisonDuration;
        poisonDamage = defaults.poisonDamage;
        poisonChance = defaults.poisonChance;
        fireSounds.clear();
        attackSounds.clear();
        return;
    }
    range = source->range;
    minRange = source->minRange;
    maxTravel = source->maxTravel;
    distanceDamageAmount = source->distanceDamageAmount;
    distanceDamageStart = source->distanceDamageStart;
    damageType = source->damageType;
    minDamage = source->minDamage;
    maxDamage = source->maxDamage;
    coolDownDuration = source->coolDownDuration;
    armorPiercing = source->armorPiercing;
    damageFactor = source->damageFactor;
    maxAimAngle = source->maxAimAngle;
    power = source->power;
    force = source->force;
    aoe = source->aoe;
    fireDelay = source->fireDelay;
    passesThrough = source->passesThrough;
    attackKind = source->attackKind;
    loopSoundName = source->loopSoundName;
    endSoundName = source->endSoundName;
    windUpSoundName = source->windUpSoundName;
    stunDuration = source->stunDuration;
    stunChance = source->stunChance;
    slowChance = source->slowChance;
    slowDuration = source->slowDuration;
    poisonDuration = source->poisonDuration;
    poisonDamage = source->poisonDamage;
    poisonChance = source->poisonChance;
    fireSounds = source->fireSounds;
    attackSounds = source->attackSounds;
}

void GameWeapon::attack()
{
    // Set before beginAttack so that its hook can change it. With a fireDelay of 0.5 and a hook
    // that sets 1.2, the shot comes after 0.5 seconds and the end after 1.2; with both at 0, all
    // three steps finish inside this call.
    attackEndDelay = fireDelay;
    beginAttack();
    if (fireDelay == 0.0f)
        fireAttack();
    else
        turnCalls().schedule(FunctorWrapper(this, &GameWeapon::fireAttack), nullptr, fireDelay);
    // onBeginAttack may have lengthened or shortened the attack.
    if (attackEndDelay == 0.0f)
        endAttack();
    else
        turnCalls().schedule(FunctorWrapper(this, &GameWeapon::endAttack), nullptr, attackEndDelay);
}

// Returns false and leaves the coordinates untouched when there is no target or it is not an
// Object3D, so callers may read them only after true.
bool GameWeapon::targetPosition(float& x, float& y, float& z) const
{
    auto* placed = dynamic_cast<Object3D*>(target);
    if (!placed)
        return false;
    Vec3 position = placed->getPosition();
    x = position.x;
    y = position.y;
    z = position.z;
    return true;
}

void GameWeapon::playOneOf(const std::vector<std::string>& names)
{
    if (names.empty())
        return;
    // The free generator: which sound plays never enters the game state.
    int index = randomInt(0, static_cast<int>(names.size()) - 1);
    index = std::clamp(index, 0, static_cast<int>(names.size()) - 1);
    float x, y, z;
    if (targetPosition(x, y, z))
        playSoundAt(names[static_cast<size_t>(index)], x, y, z);
    else
        playSound(names[static_cast<size_t>(index)]);
}

void GameWeapon::beginAttack()
{
    onBeginAttack();
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool positioned = targetPosition(x, y, z);
    // A loop still running means the previous attack has not faded out, so the start sound is not
    // repeated during continuous fire.
    if (!loopSound)
        playOneOf(attackSounds);
    if (!loopSoundName.empty()) {
        if (!loopSound) {
            loopSound = positioned ? playSoundLoopingAt(loopSoundName, true, x, y, z)
                                   : playSoundLooping(loopSoundName, true);
            // Keeps the sound usable through loopSound between attacks; stopAttackSound gives this
            // hold back.
            retainSound(loopSound);
        } else if (positioned) {
            loopSound->setSourcePosition(true, x, y, z);
        }
        // The loop lasts as long as the cool-down just started, plus one turn.
        FunctorWrapper stop(this, &GameWeapon::stopAttackSound);
        // Removes the stop left by the previous attack, which would otherwise cut the loop short.
        // Each new attack thus pushes the end of the loop further back.
        turnCalls().cancelCall(stop, -1);
        turnCalls().schedule(stop, nullptr, getCoolDownRemaining() + frameSeconds);
    }
    dispatchEvent(kAttackBeginEvent);
}

void GameWeapon::fireAttack()
{
    onFireAttack();
    playOneOf(fireSounds);
    dispatchEvent(kAttackFireEvent);
}

void GameWeapon::endAttack()
{
    onEndAttack();
    dispatchEvent(kAttackEndEvent);
}

void GameWeapon::reloadNow()
{
    reload(true);
    cancelCoolDown();
}

// Drops the pending fire and end steps, so neither their hooks nor their events run. A stop call
// for the loop may stay scheduled, but it finds no loop and returns.
void GameWeapon::cancelAttack()
{
    stopAttackSound();
    turnCalls().cancelCall(FunctorWrapper(this, &GameWeapon::fireAttack), -1);
    turnCalls().cancelCall(FunctorWrapper(this, &GameWeapon::endAttack), -1);
}

void GameWeapon::bindDamageBonus(const std::string& tag, Object* source, const std::string& property, float value,
                                 float bonusSpread)
{
    // Binding again under the same tag replaces the old pair instead of adding to it. A value of 5
    // with a spread of 2 binds the minimum bonus with scale 3 and the maximum with scale 7.
    removeStatModificationsByTag(tag);
    addBoundStatModification(tag, "minDamageBonus", source, property, false, value - bonusSpread);
    addBoundStatModification(tag, "maxDamageBonus", source, property, false, value + bonusSpread);
}

void GameWeapon::setTarget(Object* object)
{
    // The old listener goes before the pointer changes, so setting the same object twice still
    // leaves one listener, and an earlier target can't clear a newer one.
    if (target)
        target->removePropertyListenersOf("deleted", this);
    target = object;
    if (target)
        target->addPropertyListener("deleted", FunctorWrapper(this, &GameWeapon::clearTarget));
}

void GameWeapon::clearTarget(int32_t)
{
    target = nullptr;
}

// The draws come from the synchronised generator, so their number and order are part of the game
// state: one for the damage, one more if criticalChance is above 0, and another on a critical hit.
// A negative damageFactor counts as 0.
float GameWeapon::rollDamage()
{
    float damage = syncedRandomFloat(minDamage, maxDamage);
    if (criticalChance > 0.0f && syncedRandomChance(criticalChance))
        damage *= syncedRandomFloat(criticalFactorMin, criticalFactorMax);
    return damage * std::max(damageFactor, 0.0f);
}

// Grows linearly from 1 at distanceDamageStart to 1 + distanceDamageAmount at range, and stays
// there beyond it. With a start of 100, a range of 300 and an amount of 0.5, a distance of 200
// gives 1.25. A negative amount weakens distant hits instead.
float GameWeapon::getDistanceFactor(float distance)
{
    if (distance < distanceDamageStart)
        return 1.0f;
    // A range at or before the start leaves no stretch to grow over.
    if (distance > range || range <= distanceDamageStart)
        return 1.0f + distanceDamageAmount;
    return 1.0f + distanceDamageAmount * (distance - distanceDamageStart) / (range - distanceDamageStart);
}

void GameWeapon::stopAttackSound()
{
    // Makes repeated calls harmless and lets the end sound play once per loop.
    if (!loopSound)
        return;
    Sound* sound = loopSound;
    releaseSound(sound);
    sound->stop();
    loopSound = nullptr;
    if (endSoundName.empty() || isReleased())
        return;
    float x, y, z;
    if (targetPosition(x, y, z))
        playSoundAt(endSoundName, x, y, z);
    else
        playSound(endSoundName);
}

// unloadSounds goes through the same model and lists, so these must not change between the two
// calls, or loads and unloads no longer match.
void GameWeapon::loadSounds()
{
    if (!modelName.empty())
        preloadModel(modelName);
    for (const std::string& name : attackSounds)
        loadSound(name);
    for (const std::string& name : fireSounds)
        loadSound(name);
}

void GameWeapon::unloadSounds()
{
    if (!modelName.empty())
        unpreloadModel(modelName);
    for (const std::string& name : attackSounds)
        unloadSound(name);
    for (const std::string& name : fireSounds)
        unloadSound(name);
}

int32_t GameWeapon::getGroupSize()
{
    return truncateToInt32(groupSize);
}

int32_t GameWeapon::getGroupUses()
{
    return groupUses;
}

int32_t GameWeapon::getReserveUses()
{
    // uses includes the current group: 30 uses with 8 in the group leave 22. Without groups
    // groupUses is 0 and the whole count is returned.
    return uses - groupUses;
}

int32_t GameWeapon::getUses()
{
    return uses;
}

void GameWeapon::setGroupSize(int32_t size)
{
    groupSize = static_cast<float>(size);
}

void GameWeapon::setUsesWithGroup(int32_t n)
{
    setUses(n, true);
}

void GameWeapon::addUsesWithGroup(int32_t n)
{
    addUses(n, true);
}

void GameWeapon::removeUsesWithGroup(int32_t n)
{
    removeUses(n, true);
}
