/*
 * Gives ranged enemies the point their shots start from, and adds one kind that strengthens nearby
 * teammates on a timer and one that throws random lightning around itself. A launch point is
 * looked up by name on the gun, the add-on or the body, read from the model's rest frame, moved
 * into terrain space and kept in launchPoint. Both special kinds run the shared turn update before
 * their own work. Their constructors apply the type settings after their class name and defaults,
 * so that the settings have the last word.
 */
#include "game/characters/ShooterEnemy.h"

#include <cmath>
#include <iterator>
#include <list>

#include "game/characters/AOEEffect.h"
#include "game/characters/ModelRestPoints.h"
#include "game/characters/NPCAI.h"
#include "game/effects/AuraEffect.h"
#include "game/effects/LightningEffect.h"
#include "game/effects/ParticleRates.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Object3D.h"
#include "velmar/io/models/ModelData.h"
#include "velmar/io/models/VelmarModelCollection.h"

namespace {

using modelpoints::kRestFrame;
using modelpoints::restFrames;
using modelpoints::turned;

// The order of names in these lists is their priority: findLaunchPoint stops at the first one the
// model has, so here "shoot2" wins over "shoot1".
constexpr const char* kWeaponPoints[] = {"shoot", "shoot2", "shoot1", "shoot3"};
constexpr const char* kAddOnPoints[] = {"shoot", "shoot1", "pistol shoot", "plasma pistol shoot", "attack"};
constexpr const char* kBodyPoints[] = {"shoot", "shoot1", "attack"};
constexpr int32_t kWeaponPointCount = static_cast<int32_t>(std::size(kWeaponPoints));
constexpr int32_t kAddOnPointCount = static_cast<int32_t>(std::size(kAddOnPoints));
constexpr int32_t kBodyPointCount = static_cast<int32_t>(std::size(kBodyPoints));

constexpr int32_t kStimColour[3] = {241, 255, 147};
constexpr int32_t kZapColour[3] = {161, 255, 245};

// p in the node's space -> its parent's, for a node placed at an attachment
// point of its parent, as that point stands in the parent's rest frame.
Vec3 fromAttachedNode(const Model& parent, const std::string& point, const DisplayObject& node, const Vec3& p)
{
    Vec3 position;
    Vec3 rotation{node.rotationX, node.rotationY, node.rotationZ};
    if (const VelmarModelCollection* frames = restFrames(&parent))
        frames->getDummyTransform(point, kRestFrame, position, rotation);
    const float s = parent.getModelScale();
    // The point is scaled and turned as the node is, then shifted by the attachment point at the
    // parent's scale. With no rotation and node scale 1, p (0, 0, 10) at a point (0, 50, 0) of a
    // parent scaled by 2 gives (0, 100, 10).
    const Vec3 q = turned(rotation.x, rotation.y, rotation.z, node.rotationOrder,
                          Vec3{p.x * node.scaleX, p.y * node.scaleY, p.z * node.scaleZ});
    return Vec3{q.x + position.x * s, q.y + position.y * s, q.z + position.z * s};
}

}  // namespace

// ---- ShooterEnemy ---------------------------------------------------------------------------------

ShooterEnemy::ShooterEnemy(Terrain* terrain, int32_t enemyType)
    : Enemy(terrain, enemyType < 0 ? kFirstId : enemyType)
{
    className = "ShooterEnemy";
    loadModel("zizedir_creep.vqb2", 0);
    walkAnimation = "ranged_walk";
    idleAnimation = "ranged_idle";
    characterKind = 131;
    if (ai) {
        ai->aiType = gameState.barracksGame ? 4 : 8;
        ai->orbiting = true;
    }
    // Set before the type settings are applied below, so those can still change them.
    if (weapon) {
        weapon->melee = false;
        weapon->checksLineOfSight = true;
        weapon->maxAimAngle = 35.0f;
    }
    // The medic and the tinkerer take their rows after their own settings.
    if (objectType >= kFirstId && objectType <= kLastId)
        applyEnemyTypeSettings(this, objectType);
}

ShooterEnemy::~ShooterEnemy() = default;

bool ShooterEnemy::setState(int16_t newState)
{
    // Calls TerrainNPC's version directly, so a state change handled in Enemy would not run for
    // shooters.
    return TerrainNPC::setState(newState);
}

void ShooterEnemy::updateTurn()
{
    Enemy::updateTurn();
}

bool ShooterEnemy::findLaunchPoint(Model* model, const char* const* names, int32_t count, Vec3& point)
{
    // Reads the rest frame, not the current pose, so the launch point doesn't swing with the
    // animation. point is written only on success, which lets callers keep their earlier value.
    const VelmarModelCollection* frames = model != nullptr ? restFrames(model) : nullptr;
    if (frames == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!model->findAttachmentPoint(names[i]))
            continue;
        const Vec3 d = frames->getDummyPosition(names[i], kRestFrame);
        const float s = model->getModelScale();
        Vec3 p{d.x * s, d.y * s, d.z * s};
        // The gun hangs at a point of the body; the add-on is a plain child.
        if (model != this && model->getParent() == this) {
            const std::string at = getAttachmentPointName(model);
            p = at.empty() ? model->localToAncestor(this, false, p) : fromAttachedNode(*this, at, *model, p);
            // Only points brought over from a child model have the body's registration offset
            // taken off; the body's own points go to toWorld as they are.
            p = Vec3{p.x - registrationX, p.y - registrationY, p.z - registrationZ};
        }
        point = toWorld(p);
        return true;
    }
    return false;
}

Vec3 ShooterEnemy::toWorld(const Vec3& p) const
{
    return modelpoints::characterToTerrain(*this, p);
}

// The three numbers are ignored, because the start of a shot depends on the models alone. A null
// weapon stands for the enemy's own.
Vec3 ShooterEnemy::updateAimPoint(GameWeapon* firing, float, float, float)
{
    return updateLaunchPoint(firing ? firing : weapon);
}

Vec3 ShooterEnemy::updateLaunchPoint(GameWeapon* firing)
{
    if (firing == weapon && weaponModel != nullptr) {
        Vec3 muzzle;
        if (findLaunchPoint(weaponModel, kWeaponPoints, kWeaponPointCount, muzzle))
            launchPoint = muzzle;
        // If the gun has no usable point, the last launch point is returned, without trying the
        // add-on or the body.
        return launchPoint;
    }
    Vec3 muzzle;
    // An add-on, when present, is the only model searched: if it has none of the names, the body's
    // points aren't tried and Enemy's aim point is used.
    const bool found = addOnModel != nullptr ? findLaunchPoint(addOnModel, kAddOnPoints, kAddOnPointCount, muzzle)
                                             : findLaunchPoint(this, kBodyPoints, kBodyPointCount, muzzle);
    if (!found)
        return Enemy::updateAimPoint(firing, 0.0f, 0.0f, 0.0f);
    launchPoint = muzzle;
    return launchPoint;
}

// ---- DoctorEnemy ----------------------------------------------------------------------------------

DoctorEnemy::DoctorEnemy(Terrain* terrain, int32_t enemyType) : ShooterEnemy(terrain, enemyType < 0 ? kId : enemyType)
{
    className = "DoctorEnemy";
    // The first stimpack comes after 40% of the interval.
    stimCounter = static_cast<int32_t>(framesPerSecond * 60.0f * 0.6f);
    stimRange = 400.0f;
    stimInterval = 60.0f;
    // The base constructor may already have applied these settings, and the defaults above would
    // then have replaced them, so they are applied again. At 60 frames per second the counter
    // starts at 2160 of 3600, which leaves 24 seconds at the default interval.
    applyEnemyTypeSettings(this, objectType);
}

DoctorEnemy::~DoctorEnemy() = default;

void DoctorEnemy::updateTurn()
{
    ShooterEnemy::updateTurn();
    // The counter stands still while the medic is dead, airborne or stunned; it isn't reset.
    if (dead || isAirborne() || isStunned())
        return;
    ++stimCounter;
    // A full counter stays full until the stimpacks are given, so the check for a second member
    // below is repeated on each turn and acts as soon as one is there.
    if (static_cast<float>(stimCounter) < framesPerSecond * stimInterval)
        return;
    // The medic is a member of its own buff: it waits for another.
    if (aoeEffect == nullptr || aoeEffect->getMemberCount() < 2 || terrain == nullptr)
        return;
    const Vec3 centre = getCenterPosition();
    // Compared with squared distances, which saves a root: a range of 400 gives 160000.
    const float reach = stimRange * stimRange;
    // A copy: the bonuses fire property listeners.
    const std::list<TerrainCharacter*> characters = terrain->characters;
    for (TerrainCharacter* character : characters) {
        if (character == this || character->team != team || character->dead || character->isReleased())
            continue;
        const Vec3 c = character->getCenterPosition();
        const float dx = c.x - centre.x, dy = c.y - centre.y, dz = c.z - centre.z;
        if (dx * dx + dy * dy + dz * dz <= reach)
            stimpack(character);
    }
    // Starts over even if nobody was within range.
    stimCounter = 0;
}

void DoctorEnemy::stimpack(TerrainCharacter* character)
{
    // The bonuses add up and nothing here takes them back: two stimpacks give 0.5 more speed
    // factor. Health and its maximum rise together, so 60 of 100 becomes 80 of 120.
    character->speedFactor += 0.25f;
    character->setFloatProperty("hp", character->hp + 20.0f);
    character->setFloatProperty("maxHp", character->maxHp + 20.0f);
    if (character->weapon != nullptr && character->weapon->melee)
        character->weapon->damageFactor += 0.2f;
    character->showAura("supersoldier", 6, kStimColour[0], kStimColour[1], kStimColour[2], 1.0f, -1.0f);
    if (character->auraEffect == nullptr)
        return;
    // The extra particles are tinted one by one, and any that addParticle doesn't provide are left
    // out.
    for (int i = 0; i < 10; ++i) {
        if (Particle* p = character->auraEffect->addParticle(11)) {
            p->red = kStimColour[0];
            p->green = kStimColour[1];
            p->blue = kStimColour[2];
        }
    }
}

// ---- TechEnemy ------------------------------------------------------------------------------------

TechEnemy::TechEnemy(Terrain* terrain, int32_t enemyType) : ShooterEnemy(terrain, enemyType < 0 ? kId : enemyType)
{
    className = "TechEnemy";
    applyEnemyTypeSettings(this, objectType);
    auto* bolt = new LightningEffect(1.0f);
    bolt->verticalBias = 0;
    bolt->setColor1(kZapColour[0], kZapColour[1], kZapColour[2], 0.9f);
    bolt->recursionDepth = 3;
    bolt->start(0.0f);
    // The one bolt is kept and rebuilt by zap each time, instead of a new effect being made for
    // each flash.
    bolt->keepAlive = true;
    addChild(bolt);
    setObjectReference(&lightning, bolt);
}

TechEnemy::~TechEnemy()
{
    // The display tree releases the child.
    setObjectReference(&lightning, static_cast<LightningEffect*>(nullptr));
}

void TechEnemy::updateTurn()
{
    ShooterEnemy::updateTurn();
    if (lightning == nullptr)
        return;
    // Done on each turn, not only when zapping, so that a bolt still showing doesn't turn with the
    // body.
    counterRotateToParent(*lightning);
    if (randomChancePerFrame(1.0f, 0.3f))
        zap();
}

void TechEnemy::zap()
{
    const Vec3 from{0.0f, height / 2.0f, 0.0f};
    Vec3 direction{randomFloat(-1.0f, 1.0f), randomFloat(-1.0f, 1.0f), randomFloat(-1.0f, 1.0f)};
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Brings the random direction to length 1 so that reach alone sets the bolt's length: (0.3, 0,
    // 0.4) becomes (0.6, 0, 0.8), and a reach of 40 ends it 24 and 32 units away. A zero draw is
    // left as it is, to avoid dividing by zero.
    if (length > 0.0f)
        direction = Vec3{direction.x / length, direction.y / length, direction.z / length};
    const float reach = randomFloat(35.0f, 40.0f);
    lightning->fromPoint = from;
    lightning->toPoint = Vec3{from.x + direction.x * reach, from.y + direction.y * reach, from.z + direction.z * reach};
    lightning->displacement = 30.0f;
    lightning->boltWidth = randomFloat(3.0f, 5.0f);
    // Comes after the end points, displacement and width are set, so the new shape is built from
    // them.
    lightning->buildBolt();

    createAuraEffect();
    if (auraEffect == nullptr)
        return;
    if (Particle* spark = auraEffect->addParticle(7)) {
        spark->width *= 2.0f;
        spark->height *= 2.0f;
        spark->x = lightning->toPoint.x;
        spark->y = lightning->toPoint.y;
        spark->z = lightning->toPoint.z;
        // Stops the spark so that it stays at the bolt's end. The loop relies on kX to kZ being
        // consecutive.
        for (int axis = particle_rate::kX; axis <= particle_rate::kZ; ++axis)
            spark->velocity[axis] = 0.0f;
        spark->red = kZapColour[0];
        spark->green = kZapColour[1];
        spark->blue = kZapColour[2];
    }
}
