/*
 * Sets up and drives enemies that fight at close range or with their own bodies: a fighter whose
 * elite form carries a shield, a jumper, a model variant with its own search limits, one that
 * blows itself up, and a shielded decoy. A constructor turns a negative type into its default id,
 * fills in AI and path values and applies the settings for that type. Afterwards the overrides
 * bend what Enemy and TerrainNPC do on turns, hits, landings, idling and death. For the jumper,
 * the flags jumping, rising and impactDone link startJump, updateTurn, landingImpact and onLand,
 * so that one flight gives one impact.
 */
#include "game/characters/MeleeEnemy.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/FaceDirection.h"
#include "game/characters/AOEEffect.h"
#include "game/characters/NPCAI.h"
#include "game/effects/CharacterEffects.h"
#include "game/effects/DirtExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr int32_t kEliteId = 5613;
constexpr int16_t kStateJumping = 540;
constexpr float kDegreesToRadians = 0.0174533f;
constexpr float kRadiansToDegrees = 57.2958f;
// A blow whose direction meets the facing below this dot comes from the front.
constexpr float kShieldArc = 0.3f;
// The share of damage that passes the shield: a blow of 100 does 5.
constexpr float kShieldFactor = 0.05f;
constexpr int32_t kBuildingBlockKind = 4;
constexpr int32_t kNaturalTerrainFlag = 1;

bool isMeleeTableId(int32_t id)
{
    return (id >= 5610 && id <= 5616) || id == 5628;
}

// The dot of the normalised hit direction with the model's facing; 0 for a
// hit without a direction, which no shield catches.
float facingDot(TerrainCharacter& character, float dx, float dy, float dz)
{
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negated test so that a NaN length also ends here, not only zero.
    if (!(length > 0.0f))
        return 0.0f;
    const Vec3 forward = character.getForwardVector();
    return (dx * forward.x + dy * forward.y + dz * forward.z) / length;
}

// The clang of a blow on the shield; the damage it lets through.
float shieldBlow(TerrainCharacter& character, float damage)
{
    playSoundAt("attack_shield_clang" + std::to_string(randomInt(1, 3)) + ".wav", character.x, character.y,
                character.z);
    return damage * kShieldFactor;
}

// Moved by whole turns until it lies within half a turn of the reference.
float wrapNear(float degrees, float reference)
{
    // For example, 90 against a reference of 350 differs by -260, so it becomes 450, a turn of 100
    // instead. A difference of exactly 180 either way is left as it is.
    while (degrees - reference > 180.0f)
        degrees -= 360.0f;
    while (degrees - reference < -180.0f)
        degrees += 360.0f;
    return degrees;
}

void setAiType(TerrainNPC& npc, int32_t withBarracks, int32_t without)
{
    if (npc.ai)
        npc.ai->aiType = gameState.barracksGame ? withBarracks : without;
}

void setPathLimit(TerrainPath* path, int32_t limit)
{
    if (path)
        path->maxExpansions = limit;
}

} // namespace

// ---- MeleeEnemy ----------------------------------------------------------------

MeleeEnemy::MeleeEnemy(Terrain* terrain, int32_t enemyType) : Enemy(terrain, enemyType < 0 ? 5610 : enemyType)
{
    className = "MeleeEnemy";
    const int32_t id = enemyType < 0 ? 5610 : enemyType;
    characterKind = 130;
    if (path)
        path->notAboveGoal = true;
    if (searchPath)
        searchPath->notAboveGoal = true;
    if (weapon)
        weapon->melee = true;
    setAiType(*this, 4, 8);
    // Ids outside the table, such as the derived defaults 5624 and 5626, stop here. Those
    // constructors call applyEnemyTypeSettings themselves, after their own setup.
    if (!isMeleeTableId(id))
        return;
    applyEnemyTypeSettings(this, id);
    // The sergeants' and the warlord's buffs reach melee kinds only.
    if (aoeEffect && (id == 5614 || id == 5615 || id == 5616))
        aoeEffect->kindFilter = 130;
}

bool MeleeEnemy::setState(int16_t newState)
{
    // Names TerrainNPC directly, so any handling that Enemy adds to a state change is not run for
    // melee kinds.
    return TerrainNPC::setState(newState);
}

void MeleeEnemy::updateTurn()
{
    Enemy::updateTurn();
    // Chosen after the base turn, so it reads the goal and path as that turn left them. A partial
    // path means the goal was not reached by the search, and the enemy walks.
    currentSpeed = hasGoal() && path && !path->partial ? runSpeed : walkSpeed;
}

void MeleeEnemy::takeDamageFrom(GameWeapon* attacker, float damage, float dx, float dy, float dz)
{
    // Only the elite blocks, and only while neither climbing nor airborne. The dot is negative
    // when the blow travels against the facing: at -0.8 it is caught, at exactly -0.3 it does full
    // damage. The cut comes before the base call, which then works with the reduced value.
    if (objectType == kEliteId && !isClimbing() && !isAirborne() && facingDot(*this, dx, dy, dz) < -kShieldArc)
        damage = shieldBlow(*this, damage);
    TerrainNPC::takeDamageFrom(attacker, damage, dx, dy, dz);
}

void MeleeEnemy::setIdleState()
{
    // Going idle beside a target block turns into an attack, so the enemy does not stop while it
    // still has something to hit.
    if (getTargetBlock() && hasTargetBlock()) {
        setState(kStateAttacking);
        attack(nullptr);
    } else {
        setState(kStateIdle);
    }
}

// ---- JumpPackEnemy -------------------------------------------------------------

JumpPackEnemy::JumpPackEnemy(Terrain* terrain, int32_t enemyType)
    : MeleeEnemy(terrain, enemyType < 0 ? 5624 : enemyType)
{
    className = "JumpPackEnemy";
    // Uses objectType because enemyType may still be negative here.
    applyEnemyTypeSettings(this, objectType);
}

void JumpPackEnemy::startJump(bool forced)
{
    // A jump in progress is never restarted; onLand has to clear the flag first.
    if (jumping || !terrain)
        return;
    const auto cx = static_cast<int32_t>(currentCell.x);
    const auto cy = static_cast<int32_t>(currentCell.y);
    const auto cz = static_cast<int32_t>(currentCell.z);
    // Needs headroom, even for a forced jump. From cell height 10, a block at 13 refuses the jump
    // and one at 14 allows it.
    if (const Block* above = terrain->findBlockAbove(cx, cy + 1, cz); above && above->cellY - cy < 4)
        return;
    if (!forced && jumpCooldown > 0.0f)
        return;

    jumping = rising = true;
    impactDone = false;
    setState(kStateJumping);
    clearGoal();

    const CellCoords target = terrain->getBlockCorner(static_cast<int32_t>(commandCell.x),
                                                      static_cast<int32_t>(commandCell.y),
                                                      static_cast<int32_t>(commandCell.z));
    const float dx = target.x - x;
    const float dz = target.z - z;
    const float theta = std::atan2(dz, dx);
    const float dist = std::sqrt(dx * dx + dz * dz);
    writeSyncLog("jumppack jump - to = %f, %f, %f ... theta = %f, dist = %f", target.x, target.y, target.z, theta,
                 dist);

    // The draws that shape the flight come from the synced generator, while the puff's size and
    // sound use the plain one. Keep the two apart, and keep the order of the synced draws.
    const float angle = theta + syncedRandomFloat(-45.0f, 45.0f) * kDegreesToRadians;
    // Angle 0 points along +x and corresponds to a heading of 90. Wrapping it near rotationY makes
    // the model turn the short way.
    targetHeading = wrapNear(angle * kRadiansToDegrees + 90.0f, rotationY);
    jumpDirX = std::cos(angle);
    jumpDirZ = std::sin(angle);
    // Farther targets give a stronger leap: a distance of 800 gives 40, scaled to between 20 and
    // 60, then held to at least 24.
    jumpSpeed = std::clamp(dist * 0.05f * syncedRandomFloat(0.5f, 1.5f), 24.0f, 60.0f);
    // A forced jump during the cooldown is only a short hop, whatever the distance.
    if (forced && jumpCooldown > 0.0f)
        jumpSpeed = syncedRandomFloat(24.0f, 28.0f);

    // The sideways speed is 0.6 of the upward speed, so a jumpSpeed of 40 moves 24 across and 40
    // up.
    const Vec3 v{jumpSpeed * 0.6f * jumpDirX, jumpSpeed, jumpSpeed * 0.6f * jumpDirZ};
    velocity = v;
    applyVelocity(false, v.x, v.y, v.z);

    clearAnimationQueue();
    setAnimation("jump", 0.0f);
    queueAnimation("jumpidle");
    showJetPuff();
}

void JumpPackEnemy::showJetPuff()
{
    const Vec3 c = getCenterPosition();
    const float puff = randomFloat(0.8f, 1.0f);
    const std::string sound = "jump_pack" + std::to_string(randomInt(1, 2)) + ".wav";
    createExplosionEffect(10, -1, -1, -1, -1, sound, c.x, c.y, c.z, puff);
}

void JumpPackEnemy::onLand()
{
    if (isImmobilized())
        return;
    if (jumping) {
        // updateTurn may already have played the impact when the body bounced.
        if (!impactDone)
            landingImpact();
        // Cleared before the forced jump below, which startJump would otherwise refuse. The fresh
        // cooldown also makes that jump a short hop when jumpInterval is positive.
        jumping = rising = impactDone = false;
        jumpCooldown = jumpInterval;
    }
    // Landing on a face with attach level zero or less launches it again at once.
    if (const BlockFace* face = getOccupiedFaceRecord(); face && face->getAttachLevel() <= 0)
        startJump(true);
    // Skipped when it has just taken off again. If startJump refused, the normal landing still
    // runs.
    if (!jumping)
        MeleeEnemy::onLand();
}

void JumpPackEnemy::landingImpact()
{
    if (!impactDone && terrain) {
        const Vec3 c = getCenterPosition();
        Block* below = terrain->findBlockBelowWorld(c.x, c.y, c.z);
        // Dust appears 10 above the top of the block below: a corner at 100 and a height of 50
        // give 160. With no block it is placed from the body's own y.
        const float dustY = below ? below->corner.y + static_cast<float>(below->height) + 10.0f : y + 10.0f;
        DirtExplosionEffect* dust = terrain->createDustEffectAt({x, dustY, z}, true, false, 0.5f);
        if (dust)
            dust->showClouds = false;

        playSoundAt("fall_impact.wav", x, y, z);
        if (below)
            if (const BlockFace* top = below->getFace(FaceTop))
                if (const std::string sound = top->getImpactSound(); !sound.empty())
                    playSoundAt(sound, x, y, z);

        if (dust)
            if (SingleParticleEffects* particles = sharedSingleParticles())
                particles->emitParticleBurst(4, 8, 73, 51, 38, 30.0f, dust->x, dust->y, dust->z, -4.0f, 1.0f, -4.0f,
                                             4.0f, 4.0f, 4.0f, 15.0f, 1.0f);

        // Its own side's blocks and the natural ground are spared.
        terrain->damageBlocksInRadius(team, 0, nullptr, c, 100.0f, 0.0f, 30.0f);
    }
    // Set even without terrain, so the impact counts as spent and updateTurn resumes the cooldown.
    impactDone = true;
}

void JumpPackEnemy::onNewPathStep()
{
    if (jumping)
        return;
    const bool stuck = path && (path->failed || path->partial);
    // Jumps only when walking has no full route. The chance is tested last, so a synced number is
    // drawn only if all the other conditions hold.
    if (terrain && terrain->waterLevel < 1 && stuck && !isClimbing() && syncedRandomChance(0.35f))
        startJump(false);
    writeSyncLog("jumppack newblock");
}

void JumpPackEnemy::emitFlame(float size, float step, float alpha)
{
    SingleParticleEffects* particles = sharedSingleParticles();
    if (!particles)
        return;
    const Vec3 c = getCenterPosition();
    // Draws from the centre stored last turn to the present one, so the trail follows the flight.
    particles->emitParticleLine(0, -1, -1, -1, size, flamePoint.x, flamePoint.y, flamePoint.z, c.x, c.y, c.z, step,
                                step * 0.15f, step * 0.1f, 0.0f, 0.0f, 0.0f, alpha);
}

void JumpPackEnemy::updateTurn()
{
    // The cooldown runs on the ground or after the impact, and stands still during flight.
    if (!jumping || impactDone) {
        jumpCooldown -= frameSeconds;
    } else {
        const float vy = velocity.y;
        if (vy > 0.0f && !rising) {
            // Rising again after the top: it came down on something.
            landingImpact();
        } else if (vy > 0.0f) {
            // The flame grows with the climb: vy 30 gives 38, while vy 5 gives 13, raised to 20
            // and drawn at alpha 0.67.
            const float s = std::clamp(vy + 8.0f, 20.0f, 40.0f);
            emitFlame(s, s, s < 30.0f ? s / 30.0f : 1.0f);
        } else {
            rising = false;
            // The flame fades once the fall begins: vy -4 gives 17 and alpha 0.44, and below about
            // -10.7 there is none.
            const float s = 0.75f * vy + 20.0f;
            if (s > 12.0f)
                emitFlame(s + 4.0f, s, (s - 12.0f) * 0.125f * 0.7f);
        }
    }
    flamePoint = getCenterPosition();
    // Calls Enemy rather than MeleeEnemy, so the run or walk choice made there does not apply to
    // this type.
    Enemy::updateTurn();
}

void JumpPackEnemy::onKilled()
{
    // Killed in mid-jump, it shows the puff in place of the usual death handling.
    if (jumping)
        showJetPuff();
    else
        Enemy::onKilled();
}

// ---- ShadowEnemy ---------------------------------------------------------------

ShadowEnemy::ShadowEnemy(Terrain* terrain, int32_t enemyType) : MeleeEnemy(terrain, enemyType < 0 ? 5626 : enemyType)
{
    className = "ShadowEnemy";
    loadModel("goblin_shadow.vqb2", 0);
    setAddOnModel("goblin_shadow_addons.vqb2");
    idleAnimation = "idle";
    walkAnimation = "walk";
    setColor(0x888888);
    cloakCount = 1;
    movementKind = 0;
    setPathLimit(path, 600);
    setPathLimit(searchPath, 40);
    if (ai) {
        ai->blockSearchRange = 300.0f;
        ai->excludedKind = kBuildingBlockKind;
    }
    // Comes after the values above, so the settings for the type have the last word over them.
    applyEnemyTypeSettings(this, objectType);
    if (addOnModel) {
        addOnModel->setPartVisible("big sword", true);
        if (objectType == 5627)
            for (const char* part : {"standard", "big sword2", "shadow banner"})
                addOnModel->setPartVisible(part, true);
    }
}

// ---- KamikazeeEnemy ------------------------------------------------------------

KamikazeeEnemy::KamikazeeEnemy(Terrain* terrain, int32_t enemyType)
    : Enemy(terrain, enemyType < 0 ? 5623 : enemyType)
{
    className = "KamikazeeEnemy";
    setAiType(*this, 2, 8);
    movementKind = 0;
    setPathLimit(path, 600);
    applyEnemyTypeSettings(this, objectType);
    // Set after the type settings, so those cannot change it. updateTurn counts it down by
    // frameSeconds.
    fuse = 60.0f;
}

void KamikazeeEnemy::applyAreaEffect()
{
    Enemy::applyAreaEffect();
    // Without a command cell there is nothing to reach.
    if (dead || commandCell.x < 0.0f)
        return;
    const Vec3 c = getCenterPosition();
    // A cell is 50 units wide, so the command cell is scaled to world units. The radius of 150 is
    // three cells and includes its edge: offsets of 100, 50 and 100 sum to exactly 22500 and set
    // it off.
    const float dx = c.x - commandCell.x * 50.0f;
    const float dy = c.y - commandCell.y * 50.0f;
    const float dz = c.z - commandCell.z * 50.0f;
    if (dx * dx + dy * dy + dz * dz <= 150.0f * 150.0f)
        kill();
}

void KamikazeeEnemy::setIdleState()
{
    // Having nothing left to do means detonating, not resting.
    kill();
}

void KamikazeeEnemy::updateTurn()
{
    Enemy::updateTurn();
    if (dead)
        return;
    fuse -= frameSeconds;
    if (fuse <= 0.0f)
        kill();
}

void KamikazeeEnemy::kill()
{
    // One death, one blast: a corpse hit again does not explode again.
    if (dead)
        return;
    // Terrain and centre are taken before Enemy::kill, so the blast does not depend on what that
    // call leaves behind.
    Terrain* world = terrain;
    const Vec3 c = getCenterPosition();
    Enemy::kill();
    if (!world || !weapon)
        return;
    const float damage = weapon->rollDamage();
    // Passes -1 where the jumper's impact passes its own team, and sets the natural terrain flag
    // that the impact leaves at 0.
    world->damageBlocksInRadius(-1, kNaturalTerrainFlag, nullptr, c, weapon->aoe, weapon->force, damage);
}

void KamikazeeEnemy::onKilled()
{
    const Vec3 c = getCenterPosition();
    // Only the visible and audible blast; the damage is dealt in kill.
    createExplosionEffect(10, -1, -1, -1, -1, "explosion_medium.wav", c.x, c.y, c.z, 1.75f);
}

// ---- DecoyEnemy ----------------------------------------------------------------

DecoyEnemy::DecoyEnemy(Terrain* terrain, int32_t enemyType) : Enemy(terrain, enemyType < 0 ? 5622 : enemyType)
{
    className = "DecoyEnemy";
    if (ai)
        ai->aiType = 1;
    setPathLimit(path, 500);
    isDecoy = true;
    applyEnemyTypeSettings(this, objectType);
}

void DecoyEnemy::takeDamageFrom(GameWeapon* attacker, float damage, float dx, float dy, float dz)
{
    // Climbing, it hangs with its back to the hits from below.
    const float d = facingDot(*this, dx, dy, dz);
    // The sign flips while climbing: a blow travelling along the facing is caught then, one
    // against it otherwise. Unlike the elite, every decoy type blocks, on the ground or not.
    if (isClimbing() ? d > kShieldArc : d < -kShieldArc)
        damage = shieldBlow(*this, damage);
    TerrainNPC::takeDamageFrom(attacker, damage, dx, dy, dz);
}

// Empty on purpose of behaviour: a decoy shows no hit effect.
void DecoyEnemy::showHitEffect() {}

void DecoyEnemy::setIdleState()
{
    // Drops to a null block target and then decides anew, so it does not settle into idling.
    moveToBlock(nullptr, -1, false, 0);
    makeDecision();
}

void DecoyEnemy::attack(GameWeapon*)
{
    // Never strikes; an attack request only makes it choose again.
    makeDecision();
}
