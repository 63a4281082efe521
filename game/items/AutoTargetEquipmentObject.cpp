/*
 * Locks on to enemies inside a cone around the holder's look direction and fires at the locked
 * ones, together or spaced by fireInterval. attack fills lockedTargets before it spends a use, and
 * doAttack works that list off. Locks are kept as character ids and looked up again for every
 * shot, because a character may die, leave or change between locking and firing.
 */
#include "game/items/AutoTargetEquipmentObject.h"

#include <cmath>

#include "game/characters/TerrainCharacter.h"
#include "game/items/GameWeapon.h"
#include "game/world/Terrain.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

Vec3 sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

AutoTargetEquipmentObject::AutoTargetEquipmentObject(int32_t catalogueId) : CharacterEquipmentObject(catalogueId)
{
    className = "AutoTargetEquipmentObject";
}

void AutoTargetEquipmentObject::clearTargets() { lockedTargets.clear(); }

void AutoTargetEquipmentObject::acquireTargets()
{
    clearTargets();
    Terrain* terrain = getHolderTerrain();
    if (!terrain)
        return;
    const Vec3 look = getHolderLookDirection(0.0f, 0.0f);
    const Vec3 p = holder->getPosition();
    // With maxTargets 0 or less the list never counts as full, and the loop below makes a single
    // pass.
    const auto full = [&] { return maxTargets > 0 && static_cast<int32_t>(lockedTargets.size()) >= maxTargets; };
    bool firstPass = true;
    // Further passes lock the same enemies again so that spare shots are shared out. With
    // maxTargets 5 and enemies A and B in view, the list becomes A, B, A, B, A. An empty first
    // pass ends the loop, which would otherwise run forever.
    while (firstPass || (repeatPasses && maxTargets >= 1 && !lockedTargets.empty() && !full())) {
        firstPass = false;
        for (TerrainCharacter* c : terrain->characters) {
            if (full())
                break;
            float d = 0.0f, cosine = 0.0f;
            // The default lockCone of 0.05 asks for a cosine of at least 0.95, about 18 degrees to
            // either side.
            if (sightOfEnemy(c, p, look, d, cosine) && cosine >= 1.0f - lockCone)
                lockedTargets.push_back(c->objectId);
        }
    }
}

void AutoTargetEquipmentObject::reloadIfEmpty()
{
    CharacterEquipmentObject::reloadIfEmpty();
    clearTargets();
}

// Drops locks not yet fired at, so a spaced salvo does not carry on after use stops.
void AutoTargetEquipmentObject::stopUse()
{
    CharacterEquipmentObject::stopUse();
    clearTargets();
}

bool AutoTargetEquipmentObject::attack()
{
    if (!weapon || !weapon->canUse() || !getHolderTerrain())
        return false;
    acquireTargets();
    // The order matters: use() is reached only with at least one lock, so looking at nothing costs
    // nothing.
    if (lockedTargets.empty() || !weapon->use())
        return false;
    attackPending = true;
    attackDelayLeft = weapon->attackDelay;
    if (attackDelayLeft <= 0.0f)
        doAttack();
    return true;
}

void AutoTargetEquipmentObject::doAttack()
{
    Terrain* terrain = getHolderTerrain();
    if (!terrain || !weapon) {
        clearTargets();
        return;
    }
    updateAttachedModel();
    const Vec3 p = holder->getPosition();
    const Vec3 look = getHolderLookDirection(0.0f, 0.0f);
    bool fired = false;
    for (size_t i = 0; i < lockedTargets.size(); ++i) {
        TerrainCharacter* c = terrain->getCharacterById(lockedTargets[i]);
        if (!c || c->team == holder->team || !c->targetable || c->dead)
            continue;
        const Vec3 cp = c->getPosition();
        const Vec3 v = sub(cp, usePoint);
        const float g = std::sqrt(dot(v, v));
        // The test for zero distance stands before the division by g.
        if (g < weapon->minRange || g > weapon->range || g <= 0.0f || dot(look, sub(cp, p)) / g < 1.0f - lockCone)
            continue;
        // Kind 1 hits at once and needs a clear line from the use point; other kinds launch a
        // projectile without that test.
        if (weapon->attackKind == 1) {
            Vec3 hit;
            if (terrain->raycastBlocks(hit, 0, false, true, true, false, usePoint, cp))
                continue;
            hitCharacter(c, usePoint, cp);
        } else {
            DisplayObject* shot = launchProjectile(usePoint, cp, cp);
            createAttackEffect(nullptr, nullptr, Vec3{shot->x, shot->y, shot->z});
        }
        // One shot per call: the lock just used is removed and the delay set for the next. The use
        // stays pending until a later call finds nothing left to fire at and reaches the end
        // below.
        if (fireInterval > 0.0f) {
            lockedTargets.erase(lockedTargets.begin() + static_cast<std::ptrdiff_t>(i));
            attackDelayLeft = fireInterval;
            if (!fireSound.empty())
                playSoundAt(fireSound, p.x, p.y, p.z);
            return;
        }
        fired = true;
    }
    // Without an interval the sound plays once for the whole salvo.
    if (fired && !fireSound.empty())
        playSoundAt(fireSound, p.x, p.y, p.z);
    clearTargets();
    finishUse();
    attackPending = false;
}
