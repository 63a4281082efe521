/*
 * Gives each kind of bot its weapons, its turn behaviour and its reaction to commands. A ranged
 * bot aims, may fire a second weapon first, and picks a launch point before TerrainNPC fires; the
 * support kind replaces this with lightning that strikes the enemies in range and in sight. The
 * two worker kinds share one route: computePathToGoal stops within reach of the goal block,
 * setIdleState starts the work, and updateTurn pays it out at intervals. Draws that decide hits
 * and launch points use the synced generator, while looks use the free one. Effects on other
 * objects, such as the owner's invulnerability and the carried light, are taken back in release.
 */
#include "game/characters/BotKinds.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <string>

#include "game/blocks/Block.h"
#include "game/blocks/Projectile.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/blocks/TurretBlock.h"
#include "game/characters/ModelRestPoints.h"
#include "game/characters/NPCAI.h"
#include "game/characters/NPCGeometry.h"
#include "game/effects/LightBeamExplosionEffect.h"
#include "game/effects/LightningEffect.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/Currencies.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainLight.h"
#include "game/world/TerrainPath.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

using npcgeometry::kDegrees;

constexpr int32_t kShooterBotKind = 311;
constexpr int32_t kMeleeBotKind = 312;
constexpr int32_t kResourceType = 80;
constexpr float kShooterWaterRaise = 10.0f;
constexpr float kAimedHeading = 3.0f;  // degrees
// Kept squared so that it compares directly with distance2, without a square root: 200 units
// become 40000.
constexpr float kShieldReach2 = 200.0f * 200.0f;
constexpr int32_t kCrowd = 3;  // enemies the bruiser's punch waits for
constexpr float kWorkEffectChance = 0.35f;

// Turns from now for a span of seconds.
int32_t turnsFor(float seconds)
{
    // The cast drops the fraction: at 25 frames per second, 1.5 seconds give 37 turns, not 37.5.
    return static_cast<int32_t>(framesPerSecond * seconds);
}

float distance2(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A live character of another non-zero team within reach of the bot.
bool isEnemyWithin(const TerrainCharacter& bot, const TerrainCharacter& c, float reach)
{
    // The bot itself fails the team test, so callers can run through a whole character list
    // without skipping it.
    if (c.dead || c.isReleased() || c.team == 0 || c.team == bot.team)
        return false;
    return distance2(bot.getPosition(), c.getPosition()) <= reach * reach;
}

// The hover: a slow bob of the model on the frame clock (a look).
void startHover(TerrainNPC& bot)
{
    // Bot::updateTurn reads this flag too, so a hovering bot raises no walking dust.
    bot.alwaysFullSpeed = true;
    bot.registrationY = -10.0f;
    if (Animation* bob = AnimationManager::getDefault().tweenRegistrationY(&bot, 3, &bot.registrationY, true, 1.0f,
                                                                          -18.0f, 0.0f))
        bob->setRepeat(0, -1, 1.0f, 0.0f);
}

GameWeapon* makeRockets()
{
    auto* w = new GameWeapon();
    w->attackKind = 2;
    w->range = 1000.0f;
    w->minDamage = 10.0f;
    w->maxDamage = 20.0f;
    w->aoe = 100.0f;
    w->coolDownDuration = 0.0f;
    w->setGroupSize(6);
    w->reloadDuration = 30.0f;
    w->spread = 300.0f;
    w->attackSounds = {"attack_ranged_rocket.wav"};
    w->reloadNow();
    return w;
}

GameWeapon* makeHeavyShot()
{
    auto* w = new GameWeapon();
    // In SupportBot::strike, kind 1 means an instant hit and other kinds launch a projectile.
    w->attackKind = 1;
    w->range = 10000.0f;
    w->minDamage = 150.0f;
    w->maxDamage = 200.0f;
    w->coolDownDuration = 30.0f;
    w->spread = 0.0f;
    w->armorPiercing = 1.0f;
    w->power = 0.75f;
    // Being non-zero, this makes ShooterBot::attack play the kick of the model after the shot.
    w->recoilDistance = 15.0f;
    w->attackSounds = {"turret_howitzer.wav"};
    w->reloadNow();
    return w;
}

GameWeapon* makeAreaPunch()
{
    auto* w = new GameWeapon();
    w->melee = true;
    w->range = 0.0f;
    w->minDamage = 80.0f;
    w->maxDamage = 100.0f;
    // Also the radius in which MeleeBot::updateAttack counts enemies, so a change here alters when
    // the punch is released as well as its area.
    w->aoe = 250.0f;
    w->coolDownDuration = 60.0f;
    w->reloadNow();
    return w;
}

SingleParticleEffects* particles()
{
    return sharedSingleParticles();
}

void emitSingle(int type, int r, int g, int b, float size, const Vec3& at)
{
    if (SingleParticleEffects* p = particles())
        p->emitParticle(type, r, g, b, size, at.x, at.y, at.z, 0.0f, 0.0f, 0.0f);
}

void emitPixels(int count, int r, int g, int b, const Vec3& at, float speed, float spread, float size)
{
    if (PixelExplosionEffect* p = sharedPixelExplosion())
        p->burstAt(count, r, g, b, at.x, at.y, at.z, speed, spread, size);
}

// A light burst without sparks or beams, as the shield and the teleport use it.
LightBeamExplosionEffect* makeGlow(float size, float sideScale, float seconds)
{
    // The caller still has to place or attach the glow, start it and add it to a parent.
    auto* glow = new LightBeamExplosionEffect(size);
    glow->showSparks = false;
    glow->showBeams = false;
    glow->scaleX = sideScale;
    glow->scaleZ = sideScale;
    glow->setDuration(seconds);
    return glow;
}

} // namespace

// ---- ShooterBot -------------------------------------------------------------

ShooterBot::ShooterBot(Terrain* terrain, int32_t type) : Bot(terrain, type)
{
    className = "ShooterBot";
    characterKind = kShooterBotKind;
    // Hit points, speeds, accuracy, the attack sound and the AI type come
    // from the type table (Bot).
    if (ai)
        ai->preferFlagged = type == kSniper;
    if (path)
        path->waterRaise = kShooterWaterRaise;
    // Other types get no second weapon here. The sniper's heavy shot depends on a flagged target
    // in attack, which fits the preferFlagged setting above.
    if (type == kAttacker)
        secondWeapon = makeRockets();
    else if (type == kSniper)
        secondWeapon = makeHeavyShot();
    startHover(*this);
}

ShooterBot::~ShooterBot() = default;

bool ShooterBot::setState(int16_t newState)
{
    // Calls TerrainNPC directly, so a setState of a class in between does not run. The other kinds
    // below do the same.
    return TerrainNPC::setState(newState);
}

void ShooterBot::attack(GameWeapon* used)
{
    GameWeapon* w = used ? used : weapon;
    if (getState() != kStateAttacking || !w)
        return;
    // Each call adds one frame until the aim is complete, and no shot leaves before that. With an
    // attackTimer of 0.5 and frames of 0.25 seconds, two calls only count and the third goes on.
    if (aimTime < attackTimer) {
        aimTime += frameSeconds;
        return;
    }
    if (std::fabs(rotationY - targetHeading) >= kAimedHeading)
        return;
    // A target that can no longer be attacked is dropped, and the shot waits for a later call.
    if (targetCharacter && (!targetCharacter->attackable || !targetCharacter->targetable)) {
        setTargetCharacter(nullptr);
        return;
    }
    // Only a call for the main weapon enters here; the nested call has w equal to secondWeapon,
    // which stops the recursion after one level. The attacker goes on to fire its main weapon in
    // the same call, while a sniper that fired the heavy shot returns. A sniper without a flagged
    // target falls through to the main weapon.
    if (w == weapon && secondWeapon && secondWeapon->canUse()) {
        if (objectType == kSniper) {
            // The heavy shot is kept for marked targets.
            if (targetCharacter && targetCharacter->flagged) {
                attack(secondWeapon);
                return;
            }
        } else {
            attack(secondWeapon);
            if (objectType != kAttacker)
                return;
        }
    }
    TerrainNPC::attack(w);

    // The distance comes from the weapon just fired, but the time comes from the main weapon's
    // cooldown, capped at 0.2 seconds. A cooldown of 0.5 gives 0.1 seconds, and a cooldown of 3
    // gives 0.2 rather than 0.6.
    if (w->recoilDistance != 0.0f) {
        const float seconds = std::min(0.2f * (weapon ? weapon->coolDownDuration : 0.0f), 0.2f);
        if (Animation* kick = AnimationManager::getDefault().tweenRegistrationZ(this, 2, &registrationZ, true, seconds,
                                                                               -w->recoilDistance, 0.0f))
            kick->setRepeatFrom(1, 3, 1.0f, 0.0f, 0.0f);
    }
}

bool ShooterBot::findBodyPoint(const std::string& point, Vec3& out) const
{
    // The point is read from the model's rest frame, not from the animation being shown, so the
    // result does not depend on which frame is playing. On failure out is left untouched, and the
    // callers use bodyLaunchPoint instead.
    const VelmarModelCollection* frames = modelpoints::restFrames(this);
    if (!frames || !findAttachmentPoint(point))
        return false;
    const Vec3 d = frames->getDummyPosition(point, modelpoints::kRestFrame);
    const float s = getModelScale();
    out = modelpoints::characterToTerrain(*this, Vec3{d.x * s, d.y * s, d.z * s});
    return true;
}

Vec3 ShooterBot::bodyLaunchPoint() const
{
    const Vec3 c = getCenterPosition();
    // characterToTerrain takes a point relative to the character, so the position is subtracted
    // first: a centre at y 130 on a bot at y 100 is passed as 30.
    return modelpoints::characterToTerrain(*this, Vec3{c.x - x, c.y - y, c.z - z});
}

Vec3 ShooterBot::updateAimPoint(GameWeapon* used, float, float, float)
{
    GameWeapon* w = used ? used : weapon;
    std::string point;
    // The future bot and the attacker's rockets pick one of several numbered points, so a draw of
    // 3 gives "shoot03" or "missle03". These draws come from the synced generator, and adding or
    // skipping one shifts the values that later synced draws receive. With an add-on model no name
    // is chosen and nothing is drawn.
    if (!addOnModel) {
        if (objectType == kStandard || objectType == kSniper)
            point = "shoot";
        else if (objectType == kFuture)
            point = "shoot0" + std::to_string(syncedRandomInt(1, 6));
        else if (objectType == kAttacker && w && w == secondWeapon)
            point = "missle0" + std::to_string(syncedRandomInt(1, 6));
    }
    Vec3 at;
    // A name the model lacks ends up at the body's centre, just like no name at all.
    if (point.empty() || !findBodyPoint(point, at))
        at = bodyLaunchPoint();
    launchPoint = at;
    return launchPoint;
}

// ---- MeleeBot ---------------------------------------------------------------

MeleeBot::MeleeBot(Terrain* terrain, int32_t type) : Bot(terrain, type)
{
    className = "MeleeBot";
    characterKind = kMeleeBotKind;
    // A negative value means no setting: types without a case below keep the path's own
    // wallOffset.
    float faceDistance = -1.0f;
    switch (type) {
    case kConstructor:
        faceDistance = 18.0f;
        getOrCreateGameAction(kActionRepair, "REPAIR");
        break;
    case kBruiser:
        faceDistance = 25.0f;
        startHover(*this);
        secondWeapon = makeAreaPunch();
        break;
    case kDog:
        faceDistance = 13.0f;
        getOrCreateGameAction(kActionMine, "MINE");
        break;
    default:
        break;
    }
    if (path && faceDistance > 0.0f)
        path->wallOffset = faceDistance;
}

MeleeBot::~MeleeBot() = default;

bool MeleeBot::setState(int16_t newState)
{
    return TerrainNPC::setState(newState);
}

void MeleeBot::updateTurn()
{
    Bot::updateTurn();
    // Chosen after the base turn, so it takes effect from the next one. The bot runs only towards
    // a goal with a complete path; a partial path is walked.
    currentSpeed = hasGoal() && path && !path->partial ? runSpeed : walkSpeed;
}

void MeleeBot::setIdleState()
{
    // A target block still in place is attacked at once, so the bot does not fall idle between
    // blows at it.
    if (getTargetBlock() && hasTargetBlock()) {
        setState(kStateAttacking);
        attack(nullptr);
        return;
    }
    setState(kStateIdle);
}

void MeleeBot::updateAttack(GameWeapon* used)
{
    if (dead || isReleased() || !weapon)
        return;
    GameWeapon* w = used ? used : weapon;
    // The second weapon gets its chance first, through a nested call that cannot nest again
    // because w is then secondWeapon. Whatever comes of it, the main weapon's attack follows
    // below.
    if (w == weapon && secondWeapon && secondWeapon->canUse())
        updateAttack(secondWeapon);
    if (w == secondWeapon && objectType == kBruiser) {
        if (!terrain)
            return;
        int32_t crowd = 0;
        for (const TerrainCharacter* c : terrain->characters)
            if (isEnemyWithin(*this, *c, w->aoe))
                ++crowd;
        // Returning before use() keeps the punch ready. With two enemies inside the radius nothing
        // is spent, and the third one sets it off.
        if (crowd < kCrowd)
            return;
    }
    // Only the second weapon is spent here; the main weapon passes on without a use() call from
    // this method.
    if (w != weapon && !w->use())
        return;
    TerrainNPC::updateAttack(w);
}

// ---- SupportBot -------------------------------------------------------------

SupportBot::SupportBot(Terrain* terrain, int32_t type) : ShooterBot(terrain, type)
{
    className = "SupportBot";
    getOrCreateGameAction(kActionShield, "Shield");
}

SupportBot::~SupportBot()
{
    // Only the references are dropped here. Taking the invulnerability back from the owner is done
    // earlier, by release through removeShield.
    setObjectReference(&attackLightning, static_cast<LightningEffect*>(nullptr));
    setObjectReference(&shieldedCharacter, static_cast<TerrainCharacter*>(nullptr));
}

bool SupportBot::setState(int16_t newState)
{
    return TerrainNPC::setState(newState);
}

void SupportBot::releaseOwner()
{
    // Acts only if this bot made the character invulnerable, so calls without a shielded owner
    // change nothing. shieldActive is left alone: an owner who walks out of range is shielded
    // again on coming back.
    if (ownerShielded && shieldedCharacter)
        shieldedCharacter->setInvulnerable(false);
    ownerShielded = false;
    setObjectReference(&shieldedCharacter, static_cast<TerrainCharacter*>(nullptr));
}

void SupportBot::updateTurn()
{
    ShooterBot::updateTurn();
    TerrainCharacter* owner = terrain ? terrain->getCharacterById(playerNumber) : nullptr;
    // The request stays with the character that got it: a new or missing
    // owner character must not leave the old one invulnerable.
    if (shieldedCharacter != owner)
        releaseOwner();
    if (!owner) {
        ownerShielded = false;
        return;
    }
    if (!shieldActive)
        return;
    // The comparison below lets setInvulnerable run only when the owner crosses the border, so a
    // true is followed by one false and not repeated every turn. At 150 units the squared distance
    // is 22500 and the owner is covered; at exactly 200 the owner is not.
    const bool inRange = distance2(getPosition(), owner->getPosition()) < kShieldReach2;
    if (inRange == ownerShielded)
        return;
    if (inRange) {
        ownerShielded = true;
        setObjectReference(&shieldedCharacter, owner);
        owner->setInvulnerable(true);
    } else {
        releaseOwner();
    }
}

void SupportBot::attack(GameWeapon* used)
{
    GameWeapon* w = used ? used : weapon;
    // An active shield rules out attacking altogether. Unlike ShooterBot::attack, no heading is
    // tested, since the lightning reaches enemies on every side.
    if (getState() != kStateAttacking || shieldActive || !w || !terrain)
        return;
    if (aimTime < attackTimer) {
        aimTime += frameSeconds;
        return;
    }
    if (targetCharacter && (!targetCharacter->attackable || !targetCharacter->targetable))
        setTargetCharacter(nullptr);
    if (!w->canUse())
        return;

    // While this is set, updateAimPoint chooses between the two node points instead of a body
    // point. Both nodes are worked out once, before the loop, and the flag is cleared after it, so
    // the loop must be left with break and not with return.
    lightningAttack = true;
    if (!findBodyPoint("node01", node1Point))
        node1Point = bodyLaunchPoint();
    if (!findBodyPoint("node02", node2Point))
        node2Point = bodyLaunchPoint();

    bool first = true;
    // A copy: hits may remove characters from the list.
    const std::list<TerrainCharacter*> characters = terrain->characters;
    for (TerrainCharacter* c : characters) {
        if (c->isReleased() || !isEnemyWithin(*this, *c, w->range))
            continue;
        const Vec3 point = c->getCenterPosition();
        if (w->checksLineOfSight) {
            Vec3 hit;
            if (terrain->raycastBlocks(hit, 0, false, true, false, false, getCenterPosition(), point))
                continue;
        }
        updateAimPoint(w, point.x, point.y, point.z);
        // One bolt serves the whole attack: the first enemy in view creates it, and
        // createAttackEffect rebuilds it for each one struck. The sound and the animation are
        // therefore started once, however many enemies are hit.
        if (!attackLightning) {
            playSoundAt("turret_zapper.wav", x, y, z);
            auto* bolt = new LightningEffect(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
            bolt->setColor1(204, 255, 255, 0.9f);
            bolt->verticalBias = 1;
            bolt->recursionDepth = 4;
            bolt->start(0.0f);
            terrain->addChild(bolt);
            setObjectReference(&attackLightning, bolt);
            clearAnimationQueue();
            setAnimation("attack");
            queueAnimation("idle");
        }
        // A single use() pays for all strikes of this attack. It waits until an enemy has passed
        // the range and sight tests, so an attack that finds nobody costs nothing.
        if (first) {
            first = false;
            if (!w->use())
                break;
        }
        strike(w, c, point);
    }
    // Ends the sharing, so the next attack makes its own bolt. The bolt itself was added to the
    // terrain and is not removed here.
    setObjectReference(&attackLightning, static_cast<LightningEffect*>(nullptr));
    lightningAttack = false;
}

void SupportBot::strike(GameWeapon* w, TerrainCharacter* c, const Vec3& point)
{
    // The largest scatter to each side, with a spread below 10 counted as 10. A spread of 100 and
    // an accuracy of 0.75 give 25 units in x and z and half of that, 12.5, in y; an accuracy of 1
    // gives no scatter.
    const float n = std::max(w->spread, 10.0f) * (1.0f - accuracy);
    auto offset = [n, &point]() {
        const float dx = syncedRandomFloat(-n, n);
        const float dy = syncedRandomFloat(-n, n) * 0.5f;
        const float dz = syncedRandomFloat(-n, n);
        return Vec3{point.x + dx, point.y + dy, point.z + dz};
    };
    Vec3 at = point;
    // Projectiles and area hits always scatter around the target's centre. A plain instant hit
    // instead draws against the accuracy: it either damages the character directly or deals
    // nothing, and then the scattered point only shows where the miss went.
    if (w->attackKind != 1) {
        at = offset();
        writeSyncLog("projectile");
        WeaponProjectile* shot = createProjectile(terrain, w->attackKind, w, team);
        shot->setLaunchPoint(-1, launchPoint.x, launchPoint.y, launchPoint.z);
        shot->setTargetPoint(at.x, at.y, at.z);
        shot->weapon->maxTravel = w->range;
        terrain->addChild(shot);
    } else if (w->aoe > 0.0f) {
        at = offset();
        writeSyncLog("instant hit aoe");
        // The bot's own team's blocks are spared.
        terrain->damageBlocksInRadius(team, 0, w, at, w->aoe, w->force, w->rollDamage());
    } else if (syncedRandomChance(accuracy)) {
        writeSyncLog("instant hit no aoe");
        const Vec3 from = getCenterPosition();
        c->takeDamageFrom(w, w->rollDamage(), point.x - from.x, point.y - from.y, point.z - from.z);
    } else {
        at = offset();
        writeSyncLog("instant hit miss");
    }
    createAttackEffect(nullptr, at.x, at.y, at.z);
}

Vec3 SupportBot::updateAimPoint(GameWeapon* used, float aimX, float aimY, float aimZ)
{
    if (!lightningAttack)
        return ShooterBot::updateAimPoint(used, aimX, aimY, aimZ);
    const Vec3 target{aimX, aimY, aimZ};
    // Takes the node nearer to the target; at equal distances the second one wins. Comparing
    // squared distances is enough for that.
    launchPoint = distance2(node1Point, target) < distance2(node2Point, target) ? node1Point : node2Point;
    return launchPoint;
}

void SupportBot::createAttackEffect(GameWeapon* used, float ax, float ay, float az)
{
    TerrainNPC::createAttackEffect(used, ax, ay, az);
    const Vec3 from = launchPoint;
    const Vec3 to{ax, ay, az};
    emitSingle(16, 161, 255, 245, 30.0f, from);
    emitSingle(16, 255, 255, 255, 20.0f, from);
    emitPixels(3, 255, 255, 255, from, 0.6f, 10.0f, 3.0f);

    const float length = std::sqrt(distance2(from, to));
    // Inside an attack the shared bolt is moved to the new end points and rebuilt.
    if (attackLightning) {
        attackLightning->boltWidth = randomFloat(5.0f, 10.0f);
        attackLightning->fromPoint = from;
        attackLightning->toPoint = to;
        // Grows with the length, so long and short bolts look equally jagged: 200 units give 120.
        attackLightning->displacement = 0.6f * length;
        attackLightning->buildBolt();
    } else if (terrain) {
        auto* bolt = new LightningEffect(from.x, from.y, from.z, from.x, from.y, from.z, 1.0f);
        bolt->boltWidth = randomFloat(5.0f, 10.0f);
        bolt->verticalBias = 1;
        bolt->recursionDepth = 4;
        bolt->displacement = 0.6f * length;
        bolt->start(0.0f);
        terrain->addChild(bolt);
    }
    emitSingle(16, 161, 255, 245, 30.0f, to);
    emitPixels(5, 255, 255, 255, to, 0.5f, 10.0f, 3.0f);
    emitSingle(16, 255, 255, 255, 20.0f, to);
    emitSingle(4, 204, 204, 204, 20.0f, to);
}

bool SupportBot::doGameAction(const TurnActionRecord& action)
{
    // A command the bot refuses (another player's) leaves the shield as it is.
    if (!acceptsCommand(action))
        return false;
    // The base handling runs first because the shield command sets its own AI type afterwards. Any
    // other accepted command ends an active shield, whatever the base call returned.
    const bool done = Bot::doGameAction(action);
    if (action.actionType != kActionShield) {
        if (shieldActive)
            removeShield();
        return done;
    }
    // Repeating the command is accepted but stops here, or each repeat would add four more glows.
    if (shieldActive)
        return true;
    shieldActive = true;
    if (ai)
        ai->aiType = kAIFollowOnly;
    // Comes after the AI type is set, so that the decision is made with the follow-only type.
    makeDecision();
    // Glows 0 and 1 sit on the first node, 2 and 3 on the second. Their very long duration leaves
    // it to removeShield to end them, which finds them by this name.
    for (int i = 0; i < 4; ++i) {
        LightBeamExplosionEffect* glow = makeGlow(0.12f, 0.3f, 100000.0f);
        glow->name = "shieldEffect";
        glow->alpha = 0.4f;
        glow->setColor1(161, 255, 245, 0.9f);
        glow->attachTo(this, i < 2 ? "node01" : "node02", false, Vec3{});
        glow->start(0.0f);
        addChild(glow);
    }
    return true;
}

bool SupportBot::doBuildAction(const TurnActionRecord& action, BlockFace* face)
{
    if (!acceptsCommand(action))
        return false;
    const bool done = Bot::doBuildAction(action, face);
    // Build commands end the shield by the same rule as game actions.
    if (shieldActive && action.actionType != kActionShield)
        removeShield();
    return done;
}

void SupportBot::removeShield()
{
    while (DisplayObject* child = getChildByName("shieldEffect")) {
        // Clearing the name lets the next lookup find the next glow. Otherwise the loop would keep
        // getting this one for as long as it remains a child.
        child->name.clear();
        if (auto* glow = dynamic_cast<LightBeamExplosionEffect*>(child))
            glow->setDuration(0.0f);
    }
    shieldActive = false;
    releaseOwner();
}

void SupportBot::release(int flags)
{
    // Inside the turn, while the owner is still there to take the request back.
    if (!isReleased())
        removeShield();
    ShooterBot::release(flags);
}

// ---- FutureBot --------------------------------------------------------------

FutureBot::FutureBot(Terrain* terrain, int32_t type) : ShooterBot(terrain, type)
{
    className = "FutureBot";
}

FutureBot::~FutureBot() = default;

bool FutureBot::setState(int16_t newState)
{
    return TerrainNPC::setState(newState);
}

void FutureBot::teleportFlash(const Vec3& at) const
{
    if (terrain) {
        LightBeamExplosionEffect* flash = makeGlow(0.3f, 0.65f, 0.1f);
        flash->setPosition(at.x, at.y, at.z);
        flash->start(0.0f);
        terrain->addChild(flash);
    }
    emitPixels(10, 255, 255, 255, at, 0.8f, 2.0f, 3.0f);
}

void FutureBot::updateTurn()
{
    if (dead || isAirborne() || isStunned())
        return;
    if (getState() == kStateWalking && turnCounter >= nextTeleportTurn && path) {
        const float left = path->getDistanceToEnd();
        // A jump needs at least half the teleport distance left on the path, and it ends one step
        // early so that walking completes it. With a distance of 300, 200 left and a speed of 4,
        // the bot advances min(300, 196) = 196 units; with 140 left it walks.
        if (left >= 0.5f * teleportDistance) {
            playSoundAt("sfx_teleport.wav", x, y, z);
            teleportFlash(getCenterPosition());
            // One movement step short of the end.
            path->advance(std::min(teleportDistance, left - currentSpeed));
            const Vec3 p = path->getCurrentPoint();
            setPosition(p.x, p.y, p.z);
            nextTeleportTurn = turnCounter + turnsFor(teleportInterval);
            // The centre is read again after the move, so this second flash marks the arrival
            // point. The ordinary turn below then continues from there.
            teleportFlash(getCenterPosition());
        }
    }
    ShooterBot::updateTurn();
}

// ---- WorkerBot --------------------------------------------------------------

WorkerBot::WorkerBot(Terrain* terrain, int32_t type, int32_t interval, int32_t amount)
    : MeleeBot(terrain, type), workInterval(interval), workAmount(amount)
{
}

WorkerBot::~WorkerBot() = default;

void WorkerBot::computePathToGoal()
{
    const Block* goal = getGoalBlock();
    const float reach = NPCAI::kWorkReach;
    // A solid block cannot be entered, so the path is declared finished once its centre is within
    // reach, border included. setIdleState is virtual and leads to the kind's startWork. Goals
    // that worksOn rejects get an ordinary path.
    if (path && goal && !goal->passable && worksOn(goal) && distance2(getPosition(), goal->center) <= reach * reach) {
        path->finished = true;
        setIdleState();
        return;
    }
    MeleeBot::computePathToGoal();
}

void WorkerBot::startWork(const std::string& animation)
{
    // ConstructorBot::updateTurn ends the work in any other state. An empty animation name keeps
    // the one being played.
    setState(kStateIdle);
    if (!animation.empty())
        setAnimation(animation);
    working = true;
    // The first payout comes a full interval after the start. The dog works with 10 seconds and 2
    // minerals, the constructor with 1 second and 10 hit points.
    nextWorkTurn = turnCounter + turnsFor(static_cast<float>(workInterval));
}

bool WorkerBot::workTurnDue()
{
    // A true result also sets the next due turn, counted from the current turn, so asking twice in
    // one turn gives true only once.
    if (turnCounter < nextWorkTurn)
        return false;
    nextWorkTurn = turnCounter + turnsFor(static_cast<float>(workInterval));
    return true;
}

// ---- DogBot -----------------------------------------------------------------

DogBot::DogBot(Terrain* terrain, int32_t type) : WorkerBot(terrain, type, 10, 2)
{
    className = "DogBot";
}

DogBot::~DogBot() = default;

bool DogBot::setState(int16_t newState)
{
    return TerrainNPC::setState(newState);
}

bool DogBot::worksOn(const Block* goal) const
{
    return ai && ai->aiType == kAIMine && goal && goal->getTypeId() == kResourceType;
}

void DogBot::setIdleState()
{
    if (!ai || ai->aiType != kAIMine) {
        MeleeBot::setIdleState();
        return;
    }
    // A climbing dog passes no animation name and keeps its climbing pose. In mining mode with any
    // other goal, the state stays unchanged.
    if (worksOn(getGoalBlock()))
        startWork(isClimbing() ? std::string() : std::string("dig"));
}

void DogBot::updateTurn()
{
    MeleeBot::updateTurn();
    if (dead || isAirborne() || isStunned())
        return;
    if (!ai || ai->aiType != kAIMine) {
        working = false;
        return;
    }
    if (!working)
        return;
    Block* goal = getGoalBlock();
    // Moving the due turn along with the turn counter freezes the time left: due at 500 on turn
    // 480, it becomes 501 for turn 481, still 20 turns away.
    if (gameState.attackState != 1) {
        // No digging between attacks: the countdown waits.
        ++nextWorkTurn;
    } else if (workTurnDue()) {
        auto* deposit = goal && goal->getTypeId() == kResourceType ? dynamic_cast<TerrainResourceBlock*>(goal)
                                                                   : nullptr;
        // A deposit is asked for workAmount and its answer is credited; without a deposit object
        // the credit is 1.
        addToCurrency("minerals", deposit ? deposit->takeMinerals(workAmount) : 1, playerNumber);
    }
    if (goal && randomChance(kWorkEffectChance)) {
        const Vec3 at{goal->center.x, goal->center.y + 35.0f, goal->center.z};
        if (SingleParticleEffects* p = particles())
            p->emitParticle(4, 73, 62, 44, randomFloat(20.0f, 25.0f), at.x, at.y, at.z, 0.0f, 1.0f, 0.0f);
    }
}

// ---- ConstructorBot ---------------------------------------------------------

ConstructorBot::ConstructorBot(Terrain* terrain, int32_t type) : WorkerBot(terrain, type, 1, 10)
{
    className = "ConstructorBot";
}

ConstructorBot::~ConstructorBot() = default;

bool ConstructorBot::setState(int16_t newState)
{
    return TerrainNPC::setState(newState);
}

Block* ConstructorBot::repairableGoal() const
{
    Block* goal = getGoalBlock();
    // A block at full hit points no longer counts, so both worksOn and the healing stop by
    // themselves when the repair is complete.
    if (!goal || goal->getTeam() != team || goal->hp >= goal->maxHp)
        return nullptr;
    return goal;
}

bool ConstructorBot::worksOn(const Block* goal) const
{
    return ai && ai->aiType == kAIRepair && goal && goal == repairableGoal();
}

void ConstructorBot::setIdleState()
{
    // Once the work runs, further calls take the plain route, because another startWork would push
    // the due turn back by a full interval.
    if (!ai || ai->aiType != kAIRepair || working) {
        MeleeBot::setIdleState();
        return;
    }
    if (repairableGoal())
        startWork(isClimbing() ? "walltinker" : "tinker");
}

void ConstructorBot::updateTurn()
{
    MeleeBot::updateTurn();
    if (dead || isAirborne() || isStunned() || !working)
        return;
    // Leaving the idle state or the repair mode ends the work, and it takes a new setIdleState
    // call to start it again.
    if (!ai || ai->aiType != kAIRepair || getState() != kStateIdle) {
        working = false;
        return;
    }
    // A turret regains 1 hit point per payout and other blocks 10, so 30 missing points take 30
    // payouts on a turret and 3 elsewhere.
    if (workTurnDue()) {
        if (Block* goal = repairableGoal())
            goal->heal(dynamic_cast<TurretBlock*>(goal) ? 1.0f : static_cast<float>(workAmount));
    }
    if (!getGoalBlock() || !randomChance(kWorkEffectChance))
        return;
    const Vec3 c = getCenterPosition();
    // Dividing by kDegrees turns degrees into the radians sin and cos need. Heading 0 puts the
    // sparks 15 units towards negative z, heading 90 puts them 15 units towards positive x, each
    // with up to 3 units of jitter.
    const float heading = rotationY / kDegrees;
    const Vec3 at{c.x + 15.0f * std::sin(heading) + randomFloat(-3.0f, 3.0f), c.y + randomFloat(-3.0f, 3.0f),
                  c.z - 15.0f * std::cos(heading) + randomFloat(-3.0f, 3.0f)};
    emitPixels(1, 255, 204, 51, at, 0.3f, 5.0f, 3.0f);
}

// ---- LightBot ---------------------------------------------------------------

LightBot::LightBot(Terrain* terrain, int32_t type) : ShooterBot(terrain, type)
{
    className = "LightBot";
    // Without a terrain the bot simply carries no light, which the methods below allow for.
    if (!terrain)
        return;
    const Vec3 c = getCenterPosition();
    setObjectReference(&light, terrain->addLightAtWorld(16, type == kRudolph ? 150.0f : 300.0f, c.x, c.y, c.z));
}

LightBot::~LightBot()
{
    removeLight();
}

bool LightBot::setState(int16_t newState)
{
    return TerrainNPC::setState(newState);
}

void LightBot::applyAreaEffect()
{
    // The light is moved after the base call, to the cell the bot then occupies.
    ShooterBot::applyAreaEffect();
    if (light && terrain)
        terrain->setLightCell(light, static_cast<int32_t>(currentCell.x), static_cast<int32_t>(currentCell.y),
                              static_cast<int32_t>(currentCell.z), false);
}

void LightBot::removeLight()
{
    // The light knows its terrain until it leaves it, or the terrain goes.
    TerrainLight* carried = light;
    // The reference is cleared before anything else, with the pointer kept in a local. A second
    // call then finds no light, which lets both release and the destructor call this method. A
    // light whose terrain is gone or already released is left alone.
    setObjectReference(&light, static_cast<TerrainLight*>(nullptr));
    if (!carried || !carried->terrain || carried->terrain->isReleased())
        return;
    carried->terrain->removeLight(carried);
    carried->release(1);
}

void LightBot::release(int flags)
{
    // Takes the light off the terrain before the base release; the destructor covers a bot that
    // was deleted without being released.
    if (!isReleased())
        removeLight();
    ShooterBot::release(flags);
}
