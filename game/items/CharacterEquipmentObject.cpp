/*
 * Runs a piece of character equipment: using it, keeping it active, timing its attack and working
 * out what the attack hits. An attack goes from attack(), which spends a use of the weapon, to
 * doAttack(), either at once or when updateItem() has counted down the delay. doAttack() then
 * picks an area blow, a melee swing, an instant hit or a projectile. usePoint, the spot an attack
 * or sound comes from, is shared by nearly all of this and is only as fresh as the last
 * updateAttachedModel() call. Random draws that affect play use the synced generator, so their
 * number and order matter.
 */
#include "game/items/CharacterEquipmentObject.h"

#include <cmath>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/Projectile.h"
#include "game/characters/TerrainCharacter.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/CharacterEffects.h"
#include "game/effects/EquipmentAttackEffects.h"
#include "game/effects/EquipmentUseEffects.h"
#include "game/items/AutoAttackEquipmentObject.h"
#include "game/items/AutoTargetEquipmentObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/FlameThrowerEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/items/JumpPackEquipmentObject.h"
#include "game/items/MinigunEquipmentObject.h"
#include "game/items/ShotgunEquipmentObject.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/Sound.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// Degrees in one radian; dividing an angle in degrees by it gives radians for std::sin and
// std::cos.
constexpr float kDegrees = 57.29578f;

Vec3 add(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scaled(const Vec3& a, float k) { return Vec3{a.x * k, a.y * k, a.z * k}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const Vec3& a) { return std::sqrt(dot(a, a)); }
// A zero vector comes back unchanged instead of being divided by zero, so callers can get a result
// of length 0 and dot products of 0.
Vec3 normalised(const Vec3& a)
{
    const float l = length(a);
    return l > 0.0f ? scaled(a, 1.0f / l) : a;
}

// One spread angle: a size up to spread x 0.08 with a random sign, two draws.
float spreadAngle(float spread)
{
    // A spread of 10 gives an angle between -0.8 and 0.8. Both calls are made even for a spread of
    // 0.
    const float size = syncedRandomFloat(0.0f, spread * 0.08f);
    return size * syncedRandomSign();
}

// The distance along the ray from its start to the sphere's near side, or -1.
float raySphere(const Vec3& from, const Vec3& dir, const Vec3& centre, float radius, Vec3& hit)
{
    // Solves the ray and sphere quadratic with its leading term left out, so dir must have length
    // 1. From the origin along (0, 0, -1) to a sphere of radius 10 at (0, 0, -100): b is -100, c
    // is 9900, disc is 100 and t is 100 - 10 = 90.
    const Vec3 oc = sub(from, centre);
    const float b = dot(oc, dir);
    const float c = dot(oc, oc) - radius * radius;
    const float disc = b * b - c;
    if (disc < 0.0f)
        return -1.0f;
    const float t = -b - std::sqrt(disc);
    // A start inside the sphere, or a sphere behind the start, makes the near crossing zero or
    // negative and counts as a miss. hit is left untouched on each miss.
    if (t <= 0.0f)
        return -1.0f;
    hit = add(from, scaled(dir, t));
    return t;
}

// The pointer lasts only as long as the string it came from, which is enough for passing it
// straight to writeSyncLog.
const char* label(const std::string& s) { return s.c_str(); }

}  // namespace

CharacterEquipmentObject::CharacterEquipmentObject(int32_t catalogueId) : BuildableObject(catalogueId)
{
    className = "CharacterEquipmentObject";
}

CharacterEquipmentObject::~CharacterEquipmentObject()
{
    // Only the local sound: game state is never changed from here.
    if (loopingSound) {
        releaseSound(loopingSound);
        loopingSound = nullptr;
    }
}

// Null means either no holder or a holder without a terrain, so a non-null result also tells the
// caller that holder can be dereferenced.
Terrain* CharacterEquipmentObject::getHolderTerrain() const { return holder ? holder->terrain : nullptr; }

TerrainCharacter* CharacterEquipmentObject::getCharacter() { return holder; }

// Finds the model by comparing names with the models the holder wears; empty slots are skipped and
// the first match wins. Null is a normal answer that callers have to handle.
DisplayObject* CharacterEquipmentObject::getModelOnCharacter()
{
    if (!holder || equipmentModel.empty())
        return nullptr;
    for (TerrainModel* model : holder->equipmentModels)
        if (model && model->getModelName() == equipmentModel)
            return model;
    return nullptr;
}

bool CharacterEquipmentObject::isActive() { return active; }
float CharacterEquipmentObject::getActiveTimeLeft() { return 0.0f; }
bool CharacterEquipmentObject::isAttackPending() { return attackPending; }
void CharacterEquipmentObject::releaseAttack() {}
bool CharacterEquipmentObject::canUse() { return BuildableObject::canUse(); }

BuildableObjectModification* CharacterEquipmentObject::installModification(int32_t modId)
{
    return BuildableObject::installModification(modId);
}

void CharacterEquipmentObject::uninstallModification(BuildableObjectModification* modification)
{
    BuildableObject::uninstallModification(modification);
}

// The angles are offsets in degrees added to the holder's own. For a holder that is not a player
// character, pitch 0 and yaw 0 look along -z, yaw 90 gives (1, 0, 0), and a pitch of 30 gives y =
// -0.5, so positive pitch looks down.
Vec3 CharacterEquipmentObject::getHolderLookDirection(float dPitch, float dYaw)
{
    if (!holder)
        return Vec3{0.0f, 0.0f, -1.0f};
    if (auto* player = dynamic_cast<TerrainPlayerCharacter*>(holder))
        return player->getLookDirection(dPitch, dYaw);
    const float pitch = (holder->rotationX + dPitch) / kDegrees;
    const float yaw = (holder->rotationY + dYaw) / kDegrees;
    return Vec3{std::sin(yaw) * std::cos(pitch), -std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

Vec3 CharacterEquipmentObject::getHolderCameraPosition()
{
    return holder ? holder->getCenterPosition() : Vec3{};
}

// Holders that are not player characters report 0. Here the value only goes into the sync log.
int32_t CharacterEquipmentObject::viewMode() const
{
    auto* player = dynamic_cast<TerrainPlayerCharacter*>(holder);
    return player ? player->getViewMode() : 0;
}

float CharacterEquipmentObject::getHolderDamageFactor() { return holder ? holder->damageDealtFactor : 1.0f; }

// Refreshes usePoint, with fallbacks from worst to best: the holder's position, then a point on
// the worn model, then the model's "shoot" attachment point if it has one. Call it before reading
// usePoint, as the holder may have moved since.
void CharacterEquipmentObject::updateAttachedModel()
{
    if (!holder)
        return;
    usePoint = holder->getPosition();
    auto* model = dynamic_cast<Model*>(getModelOnCharacter());
    if (!model || model->getModelName().empty())
        return;
    if (model->findAttachmentPoint("shoot")) {
        usePoint = model->getAttachmentPointPosition("shoot", true);
        return;
    }
    Vec3 local{0.0f, 0.0f, 0.0f};
    // These two models use an offset from their origin in model space; localToGlobal then turns it
    // into a world position.
    if (equipmentModel == "human_equip_jetpack.vqb2" || equipmentModel == "human_equip_jumppack.vqb2")
        local = Vec3{0.0f, -6.0f, 14.0f};
    usePoint = model->localToGlobal(local);
}

bool CharacterEquipmentObject::use()
{
    Terrain* terrain = getHolderTerrain();
    if (!terrain)
        return false;
    // The base class decides whether the use is allowed, so nothing below may run or change state
    // before it has agreed.
    if (!BuildableObject::use())
        return false;
    updateAttachedModel();
    if (activeWhileCoolingDown) {
        // The active time outlasts the cooldown length by two frames: 5 seconds at 60 frames a
        // second gives about 5.03. updateItem() counts it down and calls deactivate() when it runs
        // out.
        coolDownActiveLeft = coolDownDuration + 2.0f * frameSeconds;
        activate();
    }
    if (catalogueId == 218) {
        auto* player = dynamic_cast<TerrainPlayerCharacter*>(holder);
        // Uses alternate by the group count, read after the base class has handled this use: an
        // odd count marks the spot, an even count tries to go back to it.
        if (getGroupUses() % 2 == 1) {
            markedLocation = holder->getPosition();
            lastMessage = "Teleport location marked.";
            createEquipmentUseEffect(this, holder, 1);
        } else if (player && player->hasRoomAt(markedLocation.x, markedLocation.y, markedLocation.z)) {
            // The two effects sit on either side of setPosition, the first made while the holder
            // is still at the old place and the second once it has moved.
            createEquipmentUseEffect(this, holder, 2);
            player->setPosition(markedLocation.x, markedLocation.y, markedLocation.z);
            createEquipmentUseEffect(this, holder, 3);
        } else {
            lastMessage = "There's not enough room to teleport back to the marked location!";
        }
    }
    createEquipmentUseEffect(this, holder, 0);
    // An item that is still active finishes later, when deactivate() calls finishUse() itself.
    if (!active)
        finishUse();
    return true;
}

// Does nothing if already active, so the holder's state and the sounds are changed once per
// activation. What is switched on here for an id has to be switched off in deactivate() under the
// same id.
void CharacterEquipmentObject::activate()
{
    if (active)
        return;
    active = true;
    if (!getHolderTerrain())
        return;
    if (catalogueId == 215) {
        holder->setImmobilized(true);
        playLoopingSound("sfx_blaster.wav");
    } else if (catalogueId == 222) {
        holder->setCloaked(true);
        const Vec3 p = holder->getPosition();
        playSoundAt("cloak1.wav", p.x, p.y, p.z);
    }
}

// The counterpart of activate(). The check on active lets stopUse() and the timer in updateItem()
// both call it without finishing the same use twice.
void CharacterEquipmentObject::deactivate()
{
    if (!active)
        return;
    active = false;
    if (!getHolderTerrain())
        return;
    if (catalogueId == 215) {
        holder->setImmobilized(false);
        stopLoopingSound("sfx_blaster.wav");
    } else if (catalogueId == 222) {
        holder->setCloaked(false);
        const Vec3 p = holder->getPosition();
        playSoundAt("cloak2.wav", p.x, p.y, p.z);
    }
    finishUse();
}

void CharacterEquipmentObject::finishUse()
{
    if (!holder)
        return;
    // Relies on attackPending still being set, which is why doAttack() clears it only after
    // calling this. The sound is thus heard when an attack has just sent a ranged weapon into
    // reloading, not when some other use ends.
    if (attackPending && weapon && weapon->reloading && !weapon->melee) {
        const Vec3 p = holder->getPosition();
        playSoundAt("reload.wav", p.x, p.y + holder->getHeight(), p.z);
    }
    // Leaving the slot belongs to the full player character's slots.
    if (singleUse && (reloading || (weapon && weapon->reloading)))
        singleUse = false;
}

void CharacterEquipmentObject::reloadIfEmpty()
{
    // A maxUses of 0 or less never triggers a reload here. The reloading test keeps repeated calls
    // from starting the reload again, and the weapon is reloaded along with the item.
    if (getUses() < 1 && maxUses > 0.0f && !reloading) {
        reload(false);
        if (weapon)
            weapon->reload(false);
    }
}

// Ends everything that goes on over time. Zeroing the timer first keeps updateItem() from ending
// the same activation again, and the empty name stops the loop whatever it is called.
void CharacterEquipmentObject::stopUse()
{
    coolDownActiveLeft = 0.0f;
    stopLoopingSound("");
    deactivate();
}

// An item has one loop at a time: the old one is stopped before the new one starts. An empty name
// therefore just stops the current sound.
void CharacterEquipmentObject::playLoopingSound(const std::string& name)
{
    if (loopingSound)
        stopLoopingSound("");
    if (name.empty())
        return;
    updateAttachedModel();
    loopingSound = playSoundLoopingAt(name, true, usePoint.x, usePoint.y, usePoint.z);
    if (loopingSound) {
        // This hold on the sound is given back by releaseSound, in stopLoopingSound() or in the
        // destructor. The name is stored only when a sound really started.
        retainSound(loopingSound);
        loopingSoundName = name;
    }
}

// With a name, stops the loop only if that very sound is playing, so ending one effect does not
// cut off another's sound. An empty name matches whatever is playing.
void CharacterEquipmentObject::stopLoopingSound(const std::string& name)
{
    if (!loopingSound || (!name.empty() && name != loopingSoundName))
        return;
    // The members are cleared before the release, so the object never keeps a pointer to a sound
    // it no longer holds. The local copy is used for the fade, which must come before the release.
    Sound* sound = loopingSound;
    loopingSound = nullptr;
    loopingSoundName.clear();
    sound->fadeOut(0.2f);
    releaseSound(sound);
}

// Only id 221 blocks, and not while its holder climbs. direction is the way the blow travels, so a
// frontal blow runs against the look direction and gives a negative dot product.
float CharacterEquipmentObject::blockDamage(float damage, const Vec3& direction)
{
    if (catalogueId != 221 || !holder || holder->isClimbing())
        return damage;
    const Vec3 n = normalised(direction);
    // The limit of -0.2 covers blows up to about 78 degrees off head-on. A blow of 100 straight
    // from the front gets through as 5. A zero direction gives a dot product of 0 and full damage.
    if (dot(n, getHolderLookDirection(0.0f, 0.0f)) < -0.2f) {
        const Vec3 p = holder->getPosition();
        playSoundAt("attack_shield_clang" + std::to_string(randomInt(1, 3)) + ".wav", p.x, p.y, p.z);
        return damage * 0.05f;
    }
    return damage;
}

// Works out where the local holder's sights rest and returns whether that is an enemy in clear
// view. It deals no damage and spends no use.
bool CharacterEquipmentObject::updateAimTarget()
{
    if (!weapon || !holder || !holder->isLocal)
        return false;
    const Vec3 cam = getHolderCameraPosition();
    const Vec3 look = getHolderLookDirection(0.0f, 0.0f);
    // The starting aim point, used when nothing is met, lies at 40% of the range: 200 units out
    // for a range of 500.
    aimPoint = add(cam, scaled(look, weapon->range * 0.4f));
    if (weapon->melee || weapon->attackKind < 0)
        return false;
    Terrain* terrain = getHolderTerrain();
    if (!terrain)
        return false;
    bool found = false;
    float best = -1.0f;
    for (TerrainCharacter* c : terrain->characters) {
        if (c == holder || c->dead || c->team == holder->team)
            continue;
        const Vec3 to = sub(c->getCenterPosition(), holder->getPosition());
        // A cheap first sieve before the sphere test: drops characters behind the view and those
        // out of range, comparing squared distances to avoid a square root.
        if (dot(to, look) < 0.0f || dot(to, to) > weapon->range * weapon->range)
            continue;
        Vec3 hit;
        const float t = raySphere(cam, look, c->getCenterPosition(), c->boundingRadius, hit);
        if (t > 0.0f && (best < 0.0f || t < best)) {
            best = t;
            aimPoint = hit;
            found = true;
        }
    }
    if (weapon->hitsBlocksOnly)
        return false;
    Vec3 hit;
    // A block between the camera and the chosen point takes over the aim, so an enemy behind a
    // wall is not reported as a target.
    if (terrain->raycastBlocks(hit, 0, false, true, true, false, cam, aimPoint)) {
        aimPoint = hit;
        return false;
    }
    return found;
}

// Meant to run once a frame, since each call takes one frameSeconds off the timers.
void CharacterEquipmentObject::updateItem()
{
    Terrain* terrain = getHolderTerrain();
    if (!terrain)
        return;
    const float t = frameSeconds;
    if (activeWhileCoolingDown && coolDownActiveLeft > 0.0f) {
        coolDownActiveLeft -= t;
        if (coolDownActiveLeft <= 0.0f)
            deactivate();
    }
    // Carries out an attack that attack() put off. The outer test makes the delay cross zero once,
    // so each delayed attack lands once.
    if (attackDelayLeft > 0.0f) {
        attackDelayLeft -= t;
        if (attackDelayLeft <= 0.0f)
            doAttack();
    }
    if (catalogueId == 215 && active)
        createEquipmentUseEffect(this, holder, 0);
    if (passive && weapon && weapon->canUse() && !heldInHand) {
        const Vec3 look = getHolderLookDirection(0.0f, 0.0f);
        const Vec3 p = holder->getPosition();
        float bestDistance = 1e9f;
        // Lies below any real cosine, so with no enemy in sight the test against 0.98 fails and
        // nothing is fired.
        float bestCos = -2.0f;
        for (TerrainCharacter* c : terrain->characters) {
            float d = 0.0f, cosine = 0.0f;
            if (!sightOfEnemy(c, p, look, d, cosine))
                continue;
            bestDistance = std::min(bestDistance, d);
            bestCos = std::max(bestCos, cosine);
        }
        // A cosine of 0.98 is about 11 degrees from the look direction. Passive weapons that are
        // not held in the hand fire by themselves through this test.
        if (bestCos >= 0.98f && bestDistance <= weapon->range)
            attack();
    }
    // Keeps the loop at the item while the holder moves.
    if (loopingSound) {
        updateAttachedModel();
        loopingSound->setPosition(usePoint.x, usePoint.y, usePoint.z);
    }
}

// Starts an attack; true means that it was accepted, not that it hit anything.
bool CharacterEquipmentObject::attack()
{
    writeSyncLog("attack1 - %s", label(name));
    if (!weapon)
        return false;
    writeSyncLog("attack2 - %d, %d ... %d/%f uses ... %d/%f group uses", coolingDown, reloading, uses, maxUses,
                 groupUses, groupSize);
    // The order matters: weapon->use() comes last, so no use is spent when the weapon is not ready
    // or there is no holder.
    if (!weapon->canUse() || !holder || !weapon->use())
        return false;
    // Set before doAttack() can run, because finishUse() reads it there. With no delay the whole
    // attack is over before this method returns.
    attackPending = true;
    attackDelayLeft = weapon->attackDelay;
    if (attackDelayLeft <= 0.0f)
        doAttack();
    return true;
}

// The outputs are meaningful only when true is returned. Team 0 and the holder's own team are no
// enemies, and a fully transparent character is not seen. look must have length 1 for cosine to be
// a true cosine.
bool CharacterEquipmentObject::sightOfEnemy(TerrainCharacter* c, const Vec3& from, const Vec3& look, float& distance,
                                            float& cosine)
{
    Terrain* terrain = getHolderTerrain();
    if (!terrain || c->team == 0 || c->team == holder->team || c->alpha <= 0.0f)
        return false;
    const Vec3 cp = c->getPosition();
    if (terrain->raycastBlocksSimple(0, false, false, true, true, from, cp))
        return false;
    const Vec3 to = sub(cp, from);
    distance = length(to);
    // Guards the division below when both stand on the same spot.
    if (distance <= 0.0f)
        return false;
    cosine = dot(look, to) / distance;
    return true;
}

// The caller must have made sure of weapon, holder and terrain. The shot itself tells whether
// gravity pulls it, so both aims are passed in and the choice is made after it is created.
DisplayObject* CharacterEquipmentObject::launchProjectile(const Vec3& from, const Vec3& aim, const Vec3& archedAim)
{
    Terrain* terrain = getHolderTerrain();
    WeaponProjectile* shot = createProjectile(terrain, weapon->attackKind, weapon, holder->team);
    shot->setLaunchPoint(-1, from.x, from.y, from.z);
    const Vec3& target = shot->usesGravity ? archedAim : aim;
    shot->setTargetPoint(target.x, target.y, target.z);
    shot->weapon->maxTravel = weapon->range;
    // Joins the terrain only after its launch point, target and maximum travel are set.
    terrain->addChild(shot);
    return shot;
}

void CharacterEquipmentObject::hitCharacter(TerrainCharacter* target, const Vec3& from, const Vec3& hit)
{
    createAttackEffect(target, nullptr, hit);
    const Vec3 v = sub(target->getPosition(), from);
    if (weapon->aoe <= 0.0f) {
        target->takeDamageFrom(weapon, weapon->rollDamage(), v.x, v.y, v.z);
    } else {
        // The burst is centred one unit short of the target, on the side the shot came from: fired
        // from (0, 0, 0) at (100, 0, 0), it goes off at (99, 0, 0).
        const Vec3 at = sub(target->getPosition(), normalised(v));
        getHolderTerrain()->damageBlocksInRadius(holder->team, 1, weapon, at, weapon->aoe, weapon->force,
                                                 weapon->rollDamage());
    }
}

// Blocks of team 0 and of the holder's own team take no damage. The caller has already rolled the
// damage by then, so the roll happens either way.
void CharacterEquipmentObject::hitBlock(Block* block, float damage)
{
    const int32_t team = block->getTeam();
    if (team != 0 && team != holder->team)
        block->takeDamageAt(weapon->damageType, damage, usePoint.x, usePoint.y, usePoint.z);
}

void CharacterEquipmentObject::doAttack()
{
    writeSyncLog("%s: doAttack1 - %d", label(name), srands);
    Terrain* terrain = getHolderTerrain();
    if (!weapon || !terrain)
        return;
    updateAttachedModel();
    writeSyncLog("%s: doAttack2 - %d ... character id = %d", label(name), srands, holder->objectId);

    const float f = static_cast<float>(std::max(static_cast<double>(getHolderDamageFactor()), 0.1));
    // The holder's damage factor, at least 0.1, is applied by changing the weapon itself, so the
    // code called below sees the scaled values. At 1.5 a minDamage of 10 is 15 during the attack
    // and 10 again afterwards. Do not add a return before the loop that restores them, or the
    // scaling would stay and build up. Range is not scaled.
    float* scaledValues[] = {&weapon->minDamage, &weapon->maxDamage, &weapon->aoe, &weapon->force, &weapon->power};
    float saved[5];
    for (int i = 0; i < 5; ++i) {
        saved[i] = *scaledValues[i];
        *scaledValues[i] *= f;
    }

    // Drawn in two statements because C++ leaves the order of function arguments open; this fixes
    // pitch first, then yaw.
    const float a = spreadAngle(weapon->spread);
    const float b = spreadAngle(weapon->spread);
    const Vec3 at = holder->getPosition();
    const Vec3 cam = getHolderCameraPosition();
    const Vec3 dir = getHolderLookDirection(a, b);
    writeSyncLog("%s: doAttack3 - %d, %d, %f ... %d", label(name), weapon->melee ? 1 : 0, weapon->attackKind,
                 weapon->aoe, srands);
    writeSyncLog("%s: doAttack3a - at: %f %f %f - dir: %f %f %f - camPos: %f %f %f - view mode: %d", label(name), at.x,
                 at.y, at.z, dir.x, dir.y, dir.z, cam.x, cam.y, cam.z, viewMode());

    const float range = weapon->range;
    if (weapon->melee && weapon->aoe > 0.0f) {
        // Taking off the holder's own pitch levels the blow: with rotationX at 30, 30 - 30 is 0.
        // The strike point is then 50 units ahead, however far up or down a holder that is not a
        // player character looks.
        const Vec3 forward = getHolderLookDirection(-holder->rotationX, 0.0f);
        const Vec3 p = add(at, scaled(forward, 50.0f));
        Block* below = terrain->findBlockBelowWorld(p.x, p.y, p.z);
        createAttackEffect(nullptr, below ? below->getFace(FaceTop) : nullptr, p);
        terrain->damageBlocksInRadius(holder->team, 0, weapon, p, weapon->aoe, weapon->force, weapon->rollDamage());
        writeSyncLog("%s: doAttack4a - %f, %f, %f ... %f, %f - %f... %d", label(name), p.x, p.y, p.z,
                     weapon->force, weapon->minDamage, weapon->maxDamage, srands);
    } else if (weapon->melee) {
        // The cone is the cosine of the largest angle off the aim; the default of 0.9 is about 26
        // degrees. Every enemy within it and in range is hit, not just the nearest.
        const float cone = weapon->meleeCone > 0.0f ? weapon->meleeCone : 0.9f;
        for (TerrainCharacter* c : terrain->characters) {
            if (c->dead || c->team == holder->team)
                continue;
            const Vec3 n = normalised(sub(c->getPosition(), at));
            const Vec3 off = sub(c->getPosition(), at);
            if (dot(dir, n) < cone || dot(off, off) > range * range)
                continue;
            // Puts the effect on the near side of the bounding sphere: for a target 100 away with
            // radius 20, that is 80 away.
            createAttackEffect(c, nullptr, sub(c->getPosition(), scaled(n, c->boundingRadius)));
            c->takeDamageFrom(weapon, weapon->rollDamage(), n.x, n.y, n.z);
            const Vec3 cp = c->getPosition();
            playSoundAt("attack_melee_clang" + std::to_string(randomInt(1, 4)) + ".wav", cp.x, cp.y, cp.z);
        }
        // Feels along the aim in steps of 10 units and strikes only the first solid block. A range
        // of 60 tests 0 to 50. The same swing can hit characters as well.
        for (float d = 0.0f; range > 0.0f && d < range; d += 10.0f) {
            Block* block = terrain->getBlockAtPosition(add(usePoint, scaled(dir, d)));
            if (!block || block->passable)
                continue;
            // One step back from the sample that found the block, so a block met at 30 shows its
            // effect at 20.
            const Vec3 q = add(usePoint, scaled(dir, d - 10.0f));
            createAttackEffect(nullptr, block->getFaceNearestPoint(usePoint.x, usePoint.y, usePoint.z), q);
            playSoundAt("attack_melee_clang" + std::to_string(randomInt(1, 4)) + ".wav", q.x, q.y, q.z);
            hitBlock(block, weapon->rollDamage());
            break;
        }
    } else if (weapon->attackKind == 1) {
        instantHit(terrain, at, cam, dir);
    } else {
        // An arching shot is aimed a little higher, so that it falls onto the sights.
        const double up = static_cast<double>(dir.y) + 0.2;
        // For a level aim of (0, 0, -1) this gives about (0, 0.196, -0.981), some 11 degrees
        // upwards.
        const Vec3 raised = normalised(Vec3{dir.x, static_cast<float>(up), dir.z});
        DisplayObject* shot = launchProjectile(sub(usePoint, scaled(dir, 20.0f)), add(cam, scaled(dir, range)),
                                               add(cam, scaled(raised, range)));
        createAttackEffect(nullptr, nullptr, Vec3{shot->x, shot->y, shot->z});
        writeSyncLog("%s: doAttack4f - %d", label(name), srands);
    }

    for (int i = 0; i < 5; ++i)
        *scaledValues[i] = saved[i];
    // Must come before attackPending is cleared, since finishUse() needs it to choose the reload
    // sound.
    finishUse();
    attackPending = false;
}

// Settles a shot that lands at once, trying in turn a muzzle stuck in a block, the nearest enemy
// on the line of sight, and the first block or empty air. doAttack() must have refreshed usePoint
// and scaled the weapon beforehand.
void CharacterEquipmentObject::instantHit(Terrain* terrain, const Vec3& at, const Vec3& cam, const Vec3& dir)
{
    const float range = weapon->range;
    Block* inside = terrain->getBlockAtPosition(usePoint);
    writeSyncLog("%s: use point %f %f %f - %d", label(name), usePoint.x, usePoint.y, usePoint.z, srands);
    // The height test matters for blocks that do not fill their cell: a muzzle above the top of a
    // low block is not inside it.
    if (inside && !inside->passable && usePoint.y <= inside->corner.y + static_cast<float>(inside->height)) {
        writeSyncLog("%s: inside block %f - %f %f %f - %d", label(name), usePoint.x, inside->corner.x,
                     inside->corner.y, inside->corner.z, srands);
        Vec3 p = usePoint;
        // Backs out against the shot one unit at a time to find where it would have entered the
        // block. The limit of 200 steps ends the search if no way out is found.
        for (int i = 0; i < 200 && terrain->getBlockAtPosition(p) == inside; ++i)
            p = sub(p, dir);
        const Vec3& c = inside->corner;
        // Stays -1 when the point lies past no side, and the effect then gets no face. Bottom and
        // top are tested first, so they win when the point is past two sides at once.
        int32_t side = -1;
        if (p.y <= c.y)
            side = FaceBottom;
        else if (p.y >= c.y + static_cast<float>(inside->height))
            side = FaceTop;
        else if (p.x <= c.x)
            side = FaceMinusX;
        else if (p.x >= c.x + 50.0f)
            side = FacePlusX;
        else if (p.z <= c.z)
            side = FaceMinusZ;
        else if (p.z >= c.z + 50.0f)
            side = FacePlusZ;
        createAttackEffect(nullptr, side >= 0 ? inside->getFace(side) : nullptr, p);
        if (weapon->aoe > 0.0f)
            terrain->damageBlocksInRadius(holder->team, 1, weapon, p, weapon->aoe, weapon->force, weapon->rollDamage());
        else
            hitBlock(inside, weapon->rollDamage());
        return;
    }

    TerrainCharacter* best = nullptr;
    float bestT = -1.0f;
    Vec3 hit;
    for (TerrainCharacter* c : terrain->characters) {
        if (c->dead || c->team == holder->team)
            continue;
        const Vec3 off = sub(c->getPosition(), at);
        if (dot(dir, off) < 0.0f || dot(off, off) > range * range)
            continue;
        Vec3 h;
        const float t = raySphere(cam, dir, c->getCenterPosition(), c->boundingRadius, h);
        // Keeps the nearest enemy the ray meets. A weapon that hits blocks only never gets a
        // target here and goes on to the block test.
        if (t > 0.0f && !weapon->hitsBlocksOnly && (bestT < 0.0f || t < bestT)) {
            best = c;
            bestT = t;
            hit = h;
        }
    }

    if (!weapon->hitsBlocksOnly && best) {
        Vec3 h;
        // The way must be clear both from the camera and from the muzzle. A block in either line
        // takes the hit instead of the character.
        BlockFace* face = terrain->raycastBlocks(h, 0, false, true, true, false, cam, best->getPosition());
        if (!face)
            face = terrain->raycastBlocks(h, 0, false, true, true, false, usePoint, best->getPosition());
        if (!face) {
            writeSyncLog("%s: doAttack4b.1 - %d", label(name), srands);
            hitCharacter(best, usePoint, hit);
            writeSyncLog("%s: doAttack4b.2 - %d", label(name), srands);
        } else {
            // Moves the end of the shot to the block, so the water test at the end does not look
            // beyond it.
            hit = h;
            createAttackEffect(nullptr, face, h);
            if (weapon->aoe > 0.0f)
                terrain->damageBlocksInRadius(holder->team, 1, weapon, h, weapon->aoe, weapon->force,
                                              weapon->rollDamage());
            else if (face->block)
                hitBlock(face->block, weapon->rollDamage());
            writeSyncLog("%s: doAttack4c - %d", label(name), srands);
        }
    } else if (!weapon->hitsBlocksOnly || !best) {
        // The camera ray finds what the sights rest on; the second ray, from the muzzle, checks
        // that the shot can get there. A pillar between the muzzle and that point is hit instead
        // of the wall behind it.
        Vec3 end = add(cam, scaled(dir, range));
        Vec3 h1;
        BlockFace* face = terrain->raycastBlocks(h1, 0, false, true, true, false, cam, end);
        if (face)
            end = h1;
        Vec3 h2;
        BlockFace* second = terrain->raycastBlocks(h2, 0, false, true, true, false, usePoint, end);
        if (second) {
            face = second;
            h1 = h2;
        }
        if (face && face->block) {
            Block* block = face->block;
            const Vec3 cell = block->getCell();
            writeSyncLog("%s: doAttack4d.1 - %d .... block at = %d, %d, %d, block team = %d, player team = %d",
                         label(name), srands, static_cast<int>(cell.x), static_cast<int>(cell.y),
                         static_cast<int>(cell.z), block->getTeam(), holder->team);
            hit = h1;
            createAttackEffect(nullptr, face, h1);
            // An area weapon bursts whichever team owns the block, while a direct hit hurts only a
            // block of another team other than 0. The effect is shown in both cases.
            if (weapon->aoe > 0.0f) {
                writeSyncLog("%s: doAttack4d.1a - aoe = %f", label(name), weapon->aoe);
                terrain->damageBlocksInRadius(holder->team, 1, weapon, h1, weapon->aoe, weapon->force,
                                              weapon->rollDamage());
            } else if (block->getTeam() != 0 && block->getTeam() != holder->team) {
                writeSyncLog("%s: doAttack4d.1b - block team = %d, player team = %d", label(name), block->getTeam(),
                             holder->team);
                block->takeDamageAt(weapon->damageType, weapon->rollDamage(), usePoint.x, usePoint.y, usePoint.z);
            }
            writeSyncLog("%s: doAttack4d.2 - %d", label(name), srands);
        } else {
            writeSyncLog("%s: doAttack4e.1 - %d", label(name), srands);
            // Nothing was met, so the shot ends at full range from the muzzle; an area weapon
            // still goes off there.
            hit = add(usePoint, scaled(dir, range));
            createAttackEffect(nullptr, nullptr, hit);
            if (weapon->aoe > 0.0f)
                terrain->damageBlocksInRadius(holder->team, 1, weapon, hit, weapon->aoe, weapon->force,
                                              weapon->rollDamage());
            writeSyncLog("%s: doAttack4e.2 - %d", label(name), srands);
        }
    }

    Vec3 splash;
    // Every path that gets here has set hit, so this looks along the shot for liquid it passed
    // through. The splash is only an added effect and does not change what was hit.
    BlockFace* water = terrain->raycastBlocks(splash, 0, false, true, false, true, cam, hit);
    if (water && water->block && water->block->liquid)
        createExplosionEffect(13, 0, -1, -1, -1, "", splash.x, splash.y, splash.z, 1.0f);
}

// More than a visual step for id 220: it also shrinks every character within the weapon's area,
// including the holder and its team. The amounts come from the synced generator, one draw per
// character in list order.
void CharacterEquipmentObject::createAttackEffect(TerrainCharacter* target, BlockFace* face, const Vec3& point)
{
    Terrain* terrain = getHolderTerrain();
    if (catalogueId == 220 && terrain && weapon) {
        // Compared with a squared distance. During doAttack() the area is already scaled: 40 at a
        // factor of 1.5 is 60, so reach is 3600.
        const float reach = weapon->aoe * weapon->aoe;
        for (TerrainCharacter* c : terrain->characters) {
            const Vec3 off = sub(c->getPosition(), point);
            if (dot(off, off) <= reach)
                c->shrink(syncedRandomFloat(10.0f, 15.0f));
        }
    }
    createAttackEffectForEquipment(weapon, this, holder, target, face, usePoint.x, usePoint.y, usePoint.z, point.x,
                                   point.y, point.z);
}

// Ids with behaviour of their own get a subclass; any other id gets the base class, whose methods
// tell a few of them apart by catalogueId. No range is checked here, and the new object is handed
// over as a raw pointer.
CharacterEquipmentObject* createEquipmentObject(int32_t objectId)
{
    switch (objectId) {
    case 203:
        return new ShotgunEquipmentObject(objectId);
    case 209:
        return new MinigunEquipmentObject(objectId);
    case 214:
        return new JumpPackEquipmentObject(objectId);
    case 216:
        return new AutoTargetEquipmentObject(objectId);
    case 223:
        return new AutoAttackEquipmentObject(objectId);
    case 227:
        return new FlameThrowerEquipmentObject(objectId);
    default:
        return new CharacterEquipmentObject(objectId);
    }
}

CharacterEquipmentObject* getEquipmentObject(int32_t objectId, int32_t player)
{
    // Equipment ids run from 200 to 229, both included. Others give null without a lookup, and so
    // does a found object that is not equipment.
    if (objectId < 200 || objectId > 229)
        return nullptr;
    return dynamic_cast<CharacterEquipmentObject*>(getBuildableObject(objectId, player));
}
