/*
 * Flies projectiles from launch to impact. createProjectile picks the class, and the base
 * constructor takes its settings from the kind table and enters the object in the active list,
 * which updateProjectiles steps once per turn. A launcher calls setLaunchPoint before
 * setTargetPoint, because the direction and distance are measured from the current position. Each
 * updateTurn deals damage along the path, checks for arrival, moves and then tests characters
 * before blocks. Hits and arrivals go through impact, and end releases the projectile once.
 */
#include "game/blocks/Projectile.h"

#include "game/blocks/ProjectileMIRV.h"
#include "game/blocks/ProjectileVertical.h"
#include "game/effects/ImpactEffects.h"

#include <cmath>
#include <vector>

#include "game/app/Environment.h"
#include "game/blocks/Block.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/world/GameSession.h"
#include "game/characters/Enemy.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr float kRadiansToDegrees = 57.29577951308232f;
constexpr float kMaxStep = 50.0f;  // one block per turn keeps the hit tests to two cells

float lengthOf(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Vec3 normalised(const Vec3& v)
{
    const float l = lengthOf(v);
    // A zero vector stays zero; dividing by its length would spread NaN into the position.
    if (l <= 0.0f)
        return Vec3{0.0f, 0.0f, 0.0f};
    return Vec3{v.x / l, v.y / l, v.z / l};
}

bool sameCell(const Vec3& a, const Vec3& b)
{
    return std::fabs(a.x - b.x) < 0.0001f && std::fabs(a.y - b.y) < 0.0001f && std::fabs(a.z - b.z) < 0.0001f;
}

std::vector<TerrainCharacter*>& hitScratch()
{
    static std::vector<TerrainCharacter*> scratch;
    return scratch;
}

// Characters that take part in the game and can be seen.
bool isPresent(const TerrainCharacter* character)
{
    return !character->dead && !character->isReleased() && character->getVisibleCount() > 0;
}

// The constructor's settings per kind; kinds not listed keep the defaults.
struct KindSettings {
    int32_t kind;
    // World units per second; updateTurn divides it by the frame rate to get the step.
    float speed;
    bool gravity;
    float trailSize;
    int32_t trailKind;
    int32_t color[3];
    float fadeDistance;
    float pathBlocks;  // radius of the damage along the path, in blocks; 0 none
    // Scales the rolled path damage as well as the reach and force of each path blast.
    float pathFactor;
};

constexpr float kNoFade = 999999.0f;
// applyKindSettings takes the first row whose kind matches, so a kind should appear once. The
// speed of 0 in the wobbly row is never used, as that kind draws its own.
constexpr KindSettings kKindSettings[] = {
    {ProjectileRocket, 1000.0f, false, 25.0f, 1, {-1, -1, -1}, kNoFade, 0.0f, 1.0f},
    {ProjectileMissilePack, 1500.0f, false, 15.0f, 5, {85, 85, 85}, kNoFade, 0.0f, 1.0f},
    {ProjectileBazooka, 1000.0f, false, 25.0f, 5, {68, 68, 68}, kNoFade, 0.0f, 1.0f},
    {ProjectileWarhead, 1200.0f, false, 30.0f, 1, {-1, -1, -1}, kNoFade, 0.0f, 1.0f},
    {ProjectileMirvWarhead, 1200.0f, false, 30.0f, 1, {-1, -1, -1}, kNoFade, 0.0f, 1.0f},
    {ProjectileMortar, 1500.0f, true, 35.0f, 3, {51, 51, 51}, 400.0f, 0.0f, 1.0f},
    {ProjectileMirv, 1200.0f, true, 30.0f, 1, {-1, -1, -1}, kNoFade, 0.0f, 1.0f},
    {ProjectileNuke, 2000.0f, false, 30.0f, 1, {-1, -1, -1}, kNoFade, 0.0f, 1.0f},
    {ProjectilePlasma, 1200.0f, false, 30.0f, 7, {-1, -1, -1}, kNoFade, 0.0f, 1.0f},
    {ProjectileHeavyPlasmaTurret, 2000.0f, false, 25.0f, 6, {-1, -1, -1}, kNoFade, 0.0f, 1.0f},
    {ProjectileWobbly, 0.0f, false, 30.0f, 1, {-1, -1, -1}, kNoFade, 0.0f, 1.0f},
    {ProjectileFlare, 2000.0f, false, 30.0f, 1, {-1, -1, -1}, kNoFade, 0.0f, 1.0f},
    {ProjectileNerveGas, 1200.0f, true, 40.0f, 4, {158, 234, 45}, 350.0f, 0.0f, 1.0f},
    {ProjectileHeavyPlasma, 2000.0f, false, 25.0f, 6, {-1, -1, -1}, kNoFade, 0.0f, 1.0f},
    {ProjectileGrenade, 800.0f, true, 40.0f, 5, {204, 204, 204}, 350.0f, 0.0f, 1.0f},
    {ProjectileFlame, 800.0f, false, 30.0f, 0, {-1, -1, -1}, kNoFade, 4.0f, 1.0f},
    {ProjectileDevastator, 1500.0f, false, 60.0f, 4, {-1, -1, -1}, kNoFade, 6.0f, 0.5f},
    {ProjectileGrapplingHook, 1500.0f, false, 25.0f, 9, {68, 68, 68}, kNoFade, 0.0f, 1.0f},
};

} // namespace

std::list<WeaponProjectile*>& activeProjectiles()
{
    // A linked list, so a projectile added while updateProjectiles is walking it leaves the
    // iterator valid.
    static std::list<WeaponProjectile*> list;
    return list;
}

WeaponProjectile::WeaponProjectile(Terrain* world, int32_t projectileKind, GameWeapon* firingWeapon,
                                   int32_t projectileTeam)
    : terrain(world), kind(projectileKind), team(projectileTeam)
{
    className = "WeaponProjectile";
    // Each projectile holds a weapon object of its own, built from the firing one, and the
    // destructor releases it.
    weapon = new GameWeapon(firingWeapon);
    applyKindSettings();
    activeProjectiles().push_back(this);
}

WeaponProjectile::~WeaponProjectile()
{
    activeProjectiles().remove(this);
    if (weapon) {
        weapon->release(1);
        weapon = nullptr;
    }
    removeAndReleaseAllChildren();
    // These two are only cleared, not released, here; the children have just been let go above.
    model = nullptr;
    trailEffect = nullptr;
}

void WeaponProjectile::applyKindSettings()
{
    for (const KindSettings& row : kKindSettings) {
        if (row.kind != kind)
            continue;
        // The wobbly kind's speed is its own draw, the only one a constructor makes.
        speed = kind == ProjectileWobbly ? syncedRandomFloat(400.0f, 500.0f) : row.speed;
        usesGravity = row.gravity;
        trailSize = row.trailSize;
        trailKind = row.trailKind;
        for (int i = 0; i < 3; ++i)
            trailColor[i] = row.color[i];
        trailFadeDistance = row.fadeDistance;
        if (row.pathBlocks > 0.0f) {
            damagesAlongPath = true;
            // Blocks to world units: the flame's 4 blocks become 200, the devastator's 6 become
            // 300.
            pathRadius = row.pathBlocks * Terrain::kBlockSize;
            pathDamageFactor = row.pathFactor;
        }
        break;
    }
    // Outside the loop, so a kind without a row gets its body as well.
    attachBody();
}

Vec3 WeaponProjectile::cellOf(float px, float py, float pz) const
{
    const float inverse = 1.0f / Terrain::kBlockSize;
    // Truncation goes toward zero, so a coordinate between -50 and 0 also lands in cell 0; the
    // cell turns negative only from -50 down.
    return Vec3{std::trunc(px * inverse), std::trunc(py * inverse), std::trunc(pz * inverse)};
}

void WeaponProjectile::rampSpeed(float startShare, float seconds, int32_t easing, float delay)
{
    // The present speed is taken as the goal, so a second call during a ramp would settle on a
    // lower top speed. A rocket at 1000 drops to 300 and climbs back within 0.2 s. The heavy
    // plasma turret's shot stands still for 1 s, then reaches 2000 in 0.1 s.
    const float full = speed;
    speed = full * startShare;
    turnTweens().tweenFloat(this, easing, &speed, true, seconds, full, delay);
}

void WeaponProjectile::setLaunchPoint(int32_t launcher, float px, float py, float pz)
{
    setPosition(px, py, pz);
    // hitBlocks skips the block with this id, so a shot does not strike the turret it leaves.
    launcherId = launcher;
    flightFrom = Vec3{px, py, pz};
    // Equal cells keep damageAlongPath quiet until the projectile has entered another cell.
    currentCell = previousCell = cellOf(px, py, pz);
    switch (kind) {
    case ProjectileRocket:
    case ProjectileMissilePack:
    case ProjectileBazooka:
        rampSpeed(0.3f, 0.2f, 1, 0.0f);
        break;
    case ProjectileFlare:
        rampSpeed(0.3f, 0.6f, 1, 0.0f);
        break;
    case ProjectileHeavyPlasmaTurret:
        rampSpeed(0.0f, 0.1f, 4, 1.0f);
        growBody();
        break;
    default:
        break;
    }
}

void WeaponProjectile::faceDirection()
{
    if (!model)
        return;
    // Yaw is 0 toward negative z and 90 toward positive x. Pitch is 0 straight up, 90 level and
    // 180 straight down.
    const float yaw = std::atan2(direction.x, -direction.z) * kRadiansToDegrees;
    const float pitch =
        std::atan2(std::sqrt(direction.x * direction.x + direction.z * direction.z), direction.y) * kRadiansToDegrees;
    model->setRotationVector(Vec3{pitch, yaw, model->rotationZ});
}

void WeaponProjectile::setTargetPoint(float tx, float ty, float tz)
{
    if (kind == ProjectileWobbly) {
        tx += syncedRandomFloat(-1.0f, 1.0f);
        ty += syncedRandomFloat(-1.0f, 1.0f);
        tz += syncedRandomFloat(-1.0f, 1.0f);
    }
    // From (0, 0, 0) to (30, 40, 0) the distance is 50 and the direction (0.6, 0.8, 0). The
    // distance is fixed here, and updateTurn compares the travelled length with it to detect
    // arrival.
    targetPoint = Vec3{tx, ty, tz};
    const Vec3 toward{tx - x, ty - y, tz - z};
    distanceToTarget = lengthOf(toward);
    direction = normalised(toward);
    faceDirection();
}

void WeaponProjectile::setDirection(float dx, float dy, float dz)
{
    const Vec3 v{dx, dy, dz};
    // Takes the length of the vector as the step of one turn at 30 turns per second: a length of
    // 50 means a speed of 1500. The target distance and the model's rotation are left as they
    // were.
    speed = 30.0f * lengthOf(v);
    direction = normalised(v);
}

void WeaponProjectile::jitterDirection()
{
    // Tells updateTurn to normalise the direction and turn the model every turn, since the tweens
    // below change each component on its own and the length drifts away from 1.
    deflected = true;
    float* components[3] = {&direction.x, &direction.y, &direction.z};
    for (float* component : components) {
        const float offset = syncedRandomFloat(0.1f, 0.3f);
        const float goal = *component + offset * syncedRandomSign();
        const float duration = syncedRandomFloat(0.4f, 1.0f);
        // The goal mirrored about the starting value, so the component swings evenly around it:
        // from 0.5 with a goal of 0.7 this is 0.3. The draws are synchronised, so their order
        // (offset, sign, duration) is part of the game's state.
        const float from = 2.0f * *component - goal;
        Animation* tween = turnTweens().tweenFloat(this, 3, component, true, duration, goal, 0.0f);
        if (tween)
            tween->setRepeatFrom(0, 3, duration, from, 0.0f);
    }
}

void WeaponProjectile::end()
{
    if (ended)
        return;
    // Guards against a second release, as an impact and the range checks can both ask for the end
    // in one turn.
    ended = true;
    release(1);
}

void WeaponProjectile::damageAlongPath()
{
    // At most one blast per cell entered: a projectile still in the cell of the turn before deals
    // nothing, so a slow one does not hit the same place every turn.
    if (!damagesAlongPath || !terrain || weapon->aoe <= 0.0f || sameCell(currentCell, previousCell) ||
        travelled < 0.0f)
        return;
    float f = pathDamageFactor;
    // The blast grows with distance, which spares the surroundings of the launcher. A devastator
    // that has flown 150 of its 300 units has f = 0.5 * 0.5 = 0.25, applied to reach and force.
    // The damage uses the plain factor of 0.5 without this ramp.
    if (travelled < pathRadius)
        f *= travelled / pathRadius;
    if (f <= 0.0f)
        return;
    const float damage = weapon->rollDamage() * pathDamageFactor;
    terrain->damageBlocksInRadius(team, 1, weapon, getPositionVector(), f * weapon->aoe, f * weapon->force, damage);
}

bool WeaponProjectile::hitCharacters()
{
    if (hitRadius <= 0.0f || !terrain)
        return false;
    // The test has no side effects, so the hits are found first and dealt
    // after: a killed character may leave the list.
    std::vector<TerrainCharacter*>& hits = hitScratch();
    hits.clear();
    // An explosive shot needs just one contact, because the blast in impact deals the damage. Any
    // other shot damages each character it touches in this turn.
    const bool explosive = weapon->aoe > 0.0f;
    for (TerrainCharacter* character : terrain->characters) {
        if (!isPresent(character) || character->team == team)
            continue;
        const float dx = x - character->x;
        const float dz = z - character->z;
        // The character is an upright cylinder: a circle test on the ground plane, then an overlap
        // of heights. Exact contact is no hit: with a reach of 30, offsets of 18 and 24 give 900
        // against 900 and miss.
        const float reach = hitRadius + character->boundingRadius;
        if (dx * dx + dz * dz >= reach * reach)
            continue;
        if (y + hitRadius <= character->y || y - hitRadius >= character->y + character->getHeight())
            continue;
        hits.push_back(character);
        if (explosive)
            break;
    }
    if (hits.empty())
        return false;
    // Copied: the impact may start another projectile's pass through the scratch list.
    const std::vector<TerrainCharacter*> hit(hits.begin(), hits.end());
    bool first = true;
    for (TerrainCharacter* character : hit) {
        if (!explosive) {
            const float damage = weapon->rollDamage();
            character->takeDamageFrom(weapon, damage, direction.x, direction.y, direction.z);
        }
        // One impact however many were hit, so the effect and any blast are not repeated per
        // character.
        if (first) {
            first = false;
            impact(true);
        }
    }
    return true;
}

void WeaponProjectile::hitBlocks()
{
    if (!terrain)
        return;
    // The launcher's own block and shoot-through blocks never count. Others count up to their real
    // height, so a shot can pass over a low block within its cell, while a placeholder counts at
    // any height.
    const auto counts = [this](const Block* block, float py) {
        return block && block->objectId != launcherId && !block->shootThrough &&
               (block->placeholder || py <= block->corner.y + static_cast<float>(block->height));
    };
    // The tip is tested first, so a block is met when the front edge enters it; the centre is the
    // fallback for when the tip is in a cell that does not count.
    const Vec3 ahead{x + direction.x * hitRadius, y + direction.y * hitRadius, z + direction.z * hitRadius};
    Block* block = terrain->getBlockAtPosition(ahead);
    if (!counts(block, ahead.y)) {
        block = terrain->getBlockAtWorld(x, y, z);
        if (!counts(block, y))
            return;
    }
    if (weapon->aoe <= 0.0f) {
        // Neutral and friendly blocks take no damage from a direct hit, yet they still stop the
        // shot through the impact below.
        const int32_t blockTeam = block->getTeam();
        if (blockTeam != 0 && blockTeam != team) {
            // From the cell the projectile came from, so the armour of the face it meets applies.
            const float damage = weapon->rollDamage();
            const float half = Terrain::kBlockSize / 2.0f;
            block->takeDamageAt(weapon->damageType, damage, previousCell.x * Terrain::kBlockSize + half,
                                previousCell.y * Terrain::kBlockSize + half,
                                previousCell.z * Terrain::kBlockSize + half);
        }
    } else {
        // Moves the centre of the blast 5 units back along the flight, as impact reads the
        // position.
        setPosition(x - direction.x * 5.0f, y - direction.y * 5.0f, z - direction.z * 5.0f);
    }
    impact(true);
}

void WeaponProjectile::updateTurn()
{
    if (ended || !terrain)
        return;
    const float fps = framesPerSecond;
    const float k = frameScale;

    const Vec3 startCell = cellOf(x, y, z);
    currentCell = startCell;
    if (deflected) {
        direction = normalised(direction);
        faceDirection();
    }
    spinBody(k);
    // Belongs between the update of currentCell above and that of previousCell below; it compares
    // the two to see whether a new cell was entered.
    damageAlongPath();

    bool finished = false;
    // Projectiles under gravity have no arrival test; they fly until they hit something or leave
    // the terrain. Those that pass through are limited by maxTravel instead.
    if (!weapon->passesThrough && !usesGravity &&
        (travelled >= distanceToTarget || travelled >= weapon->range)) {
        impact(false);
        finished = true;
    }

    if (!finished) {
        float s = speed / fps;
        // Kept from before gravity bends the direction: this turn moves along the old heading, and
        // the new one applies from the next turn.
        const Vec3 heading = direction;
        if (usesGravity) {
            // Raising friction to the frame scale makes the slowdown independent of the turn
            // length: two half steps multiply to the same drag as one full step.
            const float drag = std::pow(terrain->friction, k);
            const Vec3 v{s * direction.x * drag, (s * direction.y + terrain->gravity * k) * drag, s * direction.z * drag};
            const float length = lengthOf(v);
            speed = length * fps;
            direction = normalised(v);
            s = length;
        } else if (!weapon->passesThrough && travelled + s >= distanceToTarget && travelled < distanceToTarget) {
            // Shortens the last step to land on the target: a distance of 120 is flown as 50, 50
            // and 20. The arrival test then fires on the next turn.
            s = distanceToTarget - travelled;
        }
        // Cuts the step but not the speed: 2000 at 30 turns per second would be about 67 units and
        // becomes 50.
        if (s > kMaxStep)
            s = kMaxStep;

        travelled += s;
        flightFrom = getPositionVector();
        setPosition(x + heading.x * s, y + heading.y * s, z + heading.z * s);
        // Set before the hit tests, because hitBlocks reports its damage as coming from this cell.
        previousCell = startCell;

        if (!hitCharacters())
            hitBlocks();
        showFlight();
    }

    // Uses the cell from the start of the turn, so leaving the terrain is noticed one turn later.
    // The column is tested at height 0, and the height has its own limits.
    if (!ended) {
        const Vec3 column{currentCell.x, 0.0f, currentCell.z};
        if (!usesGravity && travelled >= weapon->maxTravel)
            end();
        else if (!terrain->isInside(static_cast<int32_t>(column.x), 0, static_cast<int32_t>(column.z)) ||
                 currentCell.y < 0.0f || currentCell.y > 10000.0f)
            end();
    }

    writeSyncLog(">> updated projectile type %d -- srands = %d", kind, srands);
}

void WeaponProjectile::impact(bool directHit)
{
    if (ended)
        return;
    // These two kinds show their effect even out of view. The gameplay steps below do not depend
    // on the view.
    if (kind == ProjectileNuke || kind == ProjectileFlare || impactIsInView())
        createImpactEffect();
    if (kind == ProjectileFlare)
        flashScreen(30.0f);

    switch (weapon->objectId) {
    case 229:
        pullGrappler(directHit);
        break;
    case 219:
        if (terrain) {
            const CellCoords cell = terrain->worldToBlockCoords(getPositionVector());
            terrain->addAreaEffect(static_cast<int32_t>(cell.x), static_cast<int32_t>(cell.y),
                                   static_cast<int32_t>(cell.z), weapon->force, weapon->aoe, 15.0f);
        }
        break;
    default:
        break;
    }

    if (weapon->aoe > 0.0f && terrain) {
        const float damage = weapon->rollDamage();
        // A nuke's deaths show no blood or cries: the blast itself is the show.
        const bool wasSuppressed = deathEffectsSuppressed;
        if (kind == ProjectileNuke)
            deathEffectsSuppressed = true;
        terrain->damageBlocksInRadius(team, 1, weapon, getPositionVector(), weapon->aoe, weapon->force, damage);
        // Puts back the earlier value instead of false, so an impact nested in a nuke's blast does
        // not switch the effects back on too early.
        deathEffectsSuppressed = wasSuppressed;
    }
    // A projectile that passes through flies on and may have further impacts in later turns.
    if (weapon->passesThrough)
        return;
    end();
}

void WeaponProjectile::pullGrappler(bool directHit)
{
    if (!currentEnvironment || !directHit)
        return;
    for (TerrainCharacter* character : currentEnvironment->playerCharacters) {
        // Matches the weapon's owner and skips non-players, which the cast below relies on. The
        // search stops at the first match.
        if (character->objectId != weapon->ownerPlayer || character->isNonPlayer())
            continue;
        auto* player = static_cast<TerrainPlayerCharacter*>(character);
        const Vec3 at = getPositionVector();
        // No pull when the player already stands exactly at the hook.
        if (player->x != at.x || player->y != at.y || player->z != at.z)
            player->setGrappling(true, at);
        return;
    }
}

void WeaponProjectile::createImpactEffect()
{
    createProjectileImpactEffect(this);
}

WeaponProjectile* createProjectile(Terrain* terrain, int32_t kind, GameWeapon* weapon, int32_t team)
{
    // Both special kinds return before the log lines below. The constructor enters the projectile
    // in the active list, so a caller need not keep the pointer for it to fly.
    if (kind == ProjectileNuke)
        return new VerticalProjectile(terrain, weapon, team);
    if (kind == ProjectileMirv)
        return new MIRVProjectile(terrain, weapon, team);
    if (weapon)
        writeSyncLog(">> create projectile: %d, %d, %d", kind, weapon->objectId, team);
    else
        writeSyncLog(">> create projectile: %d, %d", kind, team);
    return new WeaponProjectile(terrain, kind, weapon, team);
}

void updateProjectiles()
{
    std::list<WeaponProjectile*>& list = activeProjectiles();
    // Warheads made during the pass join the end and are stepped in this turn too.
    for (auto it = list.begin(); it != list.end(); ++it) {
        WeaponProjectile* projectile = *it;
        // Released projectiles can still be in the list until their destructor removes them.
        if (!projectile->isReleased())
            projectile->updateTurn();
    }
}
