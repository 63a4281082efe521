#include "game/blocks/Projectile.h"

#include "game/blocks/ProjectileMIRV.h"
#include "game/blocks/ProjectileVertical.h"
#include "game/effects/ImpactEffects.h"

#include <cmath>

#include "game/blocks/Block.h"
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
    if (l <= 0.0f)
        return Vec3{0.0f, 0.0f, 0.0f};
    return Vec3{v.x / l, v.y / l, v.z / l};
}

bool sameCell(const Vec3& a, const Vec3& b)
{
    return std::fabs(a.x - b.x) < 0.0001f && std::fabs(a.y - b.y) < 0.0001f && std::fabs(a.z - b.z) < 0.0001f;
}

// Characters that take part in the game and can be seen.
bool isPresent(const TerrainCharacter* character)
{
    return !character->dead && !character->isReleased() && character->getVisibleCount() > 0;
}

} // namespace

std::list<WeaponProjectile*>& activeProjectiles()
{
    static std::list<WeaponProjectile*> list;
    return list;
}

WeaponProjectile::WeaponProjectile(Terrain* world, int32_t projectileKind, GameWeapon* firingWeapon,
                                   int32_t projectileTeam)
    : terrain(world), kind(projectileKind), team(projectileTeam)
{
    className = "WeaponProjectile";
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
    model = nullptr;
    trailEffect = nullptr;
}

void WeaponProjectile::applyKindSettings()
{
    switch (kind) {
    case ProjectileRocket:
        speed = 1000.0f;
        trailSize = 25.0f;
        trailKind = 1;
        break;
    case ProjectileMissilePack:
        speed = 1500.0f;
        trailSize = 15.0f;
        trailKind = 5;
        trailColor[0] = trailColor[1] = trailColor[2] = 85;
        break;
    case ProjectileBazooka:
        speed = 1000.0f;
        trailSize = 25.0f;
        trailKind = 5;
        trailColor[0] = trailColor[1] = trailColor[2] = 68;
        break;
    case ProjectileWarhead:
    case ProjectileMirvWarhead:
        speed = 1200.0f;
        trailSize = 30.0f;
        trailKind = 1;
        break;
    case ProjectileMortar:
        speed = 1500.0f;
        usesGravity = true;
        trailSize = 35.0f;
        trailKind = 3;
        trailColor[0] = trailColor[1] = trailColor[2] = 51;
        trailFadeDistance = 400.0f;
        break;
    case ProjectileMirv:
        speed = 1200.0f;
        usesGravity = true;
        trailSize = 30.0f;
        trailKind = 1;
        break;
    case ProjectileNuke:
        speed = 2000.0f;
        trailSize = 30.0f;
        trailKind = 1;
        break;
    case ProjectilePlasma:
        speed = 1200.0f;
        trailSize = 30.0f;
        trailKind = 7;
        break;
    case ProjectileHeavyPlasmaTurret:
        speed = 2000.0f;
        trailSize = 25.0f;
        trailKind = 6;
        break;
    case ProjectileWobbly:
        speed = syncedRandomFloat(400.0f, 500.0f);
        trailSize = 30.0f;
        trailKind = 1;
        break;
    case ProjectileFlare:
        speed = 2000.0f;
        trailSize = 30.0f;
        trailKind = 1;
        break;
    case ProjectileNerveGas:
        speed = 1200.0f;
        usesGravity = true;
        trailSize = 40.0f;
        trailKind = 4;
        trailColor[0] = 158;
        trailColor[1] = 234;
        trailColor[2] = 45;
        trailFadeDistance = 350.0f;
        break;
    case ProjectileHeavyPlasma:
        speed = 2000.0f;
        trailSize = 25.0f;
        trailKind = 6;
        break;
    case ProjectileGrenade:
        speed = 800.0f;
        usesGravity = true;
        trailSize = 40.0f;
        trailKind = 5;
        trailColor[0] = trailColor[1] = trailColor[2] = 204;
        trailFadeDistance = 350.0f;
        break;
    case ProjectileFlame:
        speed = 800.0f;
        trailSize = 30.0f;
        trailKind = 0;
        damagesAlongPath = true;
        pathRadius = 4.0f * Terrain::kBlockSize;
        pathDamageFactor = 1.0f;
        break;
    case ProjectileDevastator:
        speed = 1500.0f;
        trailSize = 60.0f;
        trailKind = 4;
        damagesAlongPath = true;
        pathRadius = 6.0f * Terrain::kBlockSize;
        pathDamageFactor = 0.5f;
        break;
    case ProjectileGrapplingHook:
        speed = 1500.0f;
        trailSize = 25.0f;
        trailKind = 9;
        trailColor[0] = trailColor[1] = trailColor[2] = 68;
        break;
    default:
        break;
    }
    attachBody();
}

Vec3 WeaponProjectile::cellOf(float px, float py, float pz) const
{
    const float inverse = 1.0f / Terrain::kBlockSize;
    return Vec3{std::trunc(px * inverse), std::trunc(py * inverse), std::trunc(pz * inverse)};
}

void WeaponProjectile::rampSpeed(float startShare, float seconds, int32_t easing, float delay)
{
    const float full = speed;
    speed = full * startShare;
    turnTweens().tweenFloat(this, easing, &speed, true, seconds, full, delay);
}

void WeaponProjectile::setLaunchPoint(int32_t launcher, float px, float py, float pz)
{
    setPosition(px, py, pz);
    launcherId = launcher;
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
    targetPoint = Vec3{tx, ty, tz};
    const Vec3 toward{tx - x, ty - y, tz - z};
    distanceToTarget = lengthOf(toward);
    direction = normalised(toward);
    faceDirection();
}

void WeaponProjectile::setDirection(float dx, float dy, float dz)
{
    const Vec3 v{dx, dy, dz};
    speed = 30.0f * lengthOf(v);
    direction = normalised(v);
}

void WeaponProjectile::jitterDirection()
{
    deflected = true;
    float* components[3] = {&direction.x, &direction.y, &direction.z};
    for (float* component : components) {
        const float offset = syncedRandomFloat(0.1f, 0.3f);
        const float goal = *component + offset * syncedRandomSign();
        const float duration = syncedRandomFloat(0.4f, 1.0f);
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
    ended = true;
    release(1);
}

void WeaponProjectile::damageAlongPath()
{
    if (!damagesAlongPath || !terrain || weapon->aoe <= 0.0f || sameCell(currentCell, previousCell) ||
        travelled < 0.0f)
        return;
    float f = pathDamageFactor;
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
    bool hit = false;
    // A copy: a killed character may leave the list while it is walked.
    const std::list<TerrainCharacter*> characters = terrain->characters;
    for (TerrainCharacter* character : characters) {
        if (ended && !weapon->passesThrough)
            break;
        if (!isPresent(character) || character->team == team)
            continue;
        const float dx = x - character->x;
        const float dz = z - character->z;
        const float reach = hitRadius + character->boundingRadius;
        if (dx * dx + dz * dz >= reach * reach)
            continue;
        if (y + hitRadius <= character->y || y - hitRadius >= character->y + character->getHeight())
            continue;
        if (weapon->aoe <= 0.0f) {
            const float damage = weapon->rollDamage();
            character->takeDamageFrom(weapon, damage, direction.x, direction.y, direction.z);
        }
        if (!hit) {
            hit = true;
            impact(true);
        }
        if (weapon->aoe > 0.0f)
            break;
    }
    return hit;
}

void WeaponProjectile::hitBlocks()
{
    if (!terrain)
        return;
    const auto counts = [this](const Block* block, float py) {
        return block && block->objectId != launcherId && !block->shootThrough &&
               (block->placeholder || py <= block->corner.y + static_cast<float>(block->height));
    };
    const Vec3 ahead{x + direction.x * hitRadius, y + direction.y * hitRadius, z + direction.z * hitRadius};
    Block* block = terrain->getBlockAtPosition(ahead);
    if (!counts(block, ahead.y)) {
        block = terrain->getBlockAtWorld(x, y, z);
        if (!counts(block, y))
            return;
    }
    if (weapon->aoe <= 0.0f) {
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
    damageAlongPath();

    bool finished = false;
    if (!weapon->passesThrough && !usesGravity &&
        (travelled >= distanceToTarget || travelled >= weapon->range)) {
        impact(false);
        finished = true;
    }

    if (!finished) {
        float s = speed / fps;
        const Vec3 heading = direction;
        if (usesGravity) {
            const float drag = std::pow(terrain->friction, k);
            const Vec3 v{s * direction.x * drag, (s * direction.y + terrain->gravity * k) * drag, s * direction.z * drag};
            const float length = lengthOf(v);
            speed = length * fps;
            direction = normalised(v);
            s = length;
        } else if (!weapon->passesThrough && travelled + s >= distanceToTarget && travelled < distanceToTarget) {
            s = distanceToTarget - travelled;
        }
        if (s > kMaxStep)
            s = kMaxStep;

        travelled += s;
        setPosition(x + heading.x * s, y + heading.y * s, z + heading.z * s);
        previousCell = startCell;

        if (!hitCharacters())
            hitBlocks();
        showFlight();
    }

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
    if (kind == ProjectileNuke || kind == ProjectileFlare || impactIsInView())
        createImpactEffect();
    if (kind == ProjectileFlare)
        flashForFlare();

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
        deathEffectsSuppressed = wasSuppressed;
    }
    if (weapon->passesThrough)
        return;
    end();
}

void WeaponProjectile::createImpactEffect()
{
    createProjectileImpactEffect(this);
}

WeaponProjectile* createProjectile(Terrain* terrain, int32_t kind, GameWeapon* weapon, int32_t team)
{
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
        if (!projectile->isReleased())
            projectile->updateTurn();
    }
}
