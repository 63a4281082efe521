/*
 * Runs the life of a wave enemy from its default stats to its loot. On each turn the NPC base acts
 * first; then movement resets the wave's idle timer, and an enemy able to act makes its decision
 * and attacks. kill and release both lead to reportRemoval, which informs the planner a single
 * time. Draws that affect the game use the synchronised generator, while tint, blood and sounds
 * use the free one.
 */
#include "game/characters/Enemy.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/characters/CharacterBlood.h"
#include "game/characters/EnemyPlayer.h"
#include "game/items/GameWeapon.h"
#include "game/items/TerrainItem.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr int32_t kTargetAction = 36;
constexpr int32_t kGiantType = 5628;
constexpr int32_t kLootTutorial = 13;
constexpr float kLootLifetime = 30.0f;

} // namespace

Enemy::Enemy(Terrain* terrain, int32_t enemyType) : TerrainNPC(terrain, enemyType)
{
    className = "Enemy";
    setCastsShadows(true, false);
    team = 2;
    movementKind = 2;
    path->maxExpansions = 300;
    reward = new GameCurrencyAmount();

    weapon = new GameWeapon();
    weapon->melee = true;
    weapon->coolDownDuration = 1.0f;
    weapon->minDamage = 1.0f;
    weapon->maxDamage = 2.0f;
    // No player owns an enemy's blows: the weapon default (player 0) would
    // credit the local player with the kills of his own side.
    weapon->ownerPlayer = -1;
    if (difficulty == DifficultyEasier)
        weapon->damageFactor = easierDamageFactor(currentLevel);

    hp = maxHp = 30.0f;
    loadModel("zizedir_creep.vqb2", 0);
    setAnimation(idleAnimation, 0.0f);

    modelScale = syncedRandomFloat(0.9f, 1.0f);
    setScale(modelScale, modelScale, modelScale);

    // Gives a grey between 216 (0.85 * 255, cut) and 255. The free generator is enough because the
    // tint is only seen.
    const auto grey = static_cast<uint8_t>(static_cast<int32_t>(randomFloat(0.85f, 1.0f) * 255.0f));
    setColorRGB(grey, grey, grey);

    getOrCreateGameAction(kTargetAction, "Target");
}

Enemy::~Enemy()
{
    // The planner heard of this enemy inside the turn (kill or release);
    // nothing here may change game state.
    if (reward)
        reward->release(1);
    reward = nullptr;
}

float Enemy::easierDamageFactor(int32_t level)
{
    // The integer division raises the factor in steps of five levels: level 12 gives 0.5 + 2 * 0.1
    // = 0.7, and from level 15 it stays at 0.8.
    return 0.5f + std::min(static_cast<float>(level / 5) * 0.1f, 0.3f);
}

void Enemy::release(int flags)
{
    if (isReleased())
        return;
    // The report goes first because the planner still reads the enemy's type and id.
    reportRemoval();
    TerrainNPC::release(flags);
}

void Enemy::reportRemoval()
{
    if (removalReported)
        return;
    removalReported = true;
    if (opponent)
        opponent->onEnemyRemoved(this);
}

bool Enemy::setState(int16_t newState)
{
    // Entering the current state again skips the base class, but a repeated attack state still
    // resets the idle timer below.
    if (newState != getState())
        TerrainNPC::setState(newState);
    if (newState == kStateAttacking)
        resetWaveIdleTimer();
    return true;
}

void Enemy::updateTurn()
{
    const Vec3 before = getPosition();
    TerrainNPC::updateTurn();
    const Vec3 after = getPosition();
    // Comparing positions around the base update counts movement of whatever cause, including a
    // push.
    if (after.x != before.x || after.y != before.y || after.z != before.z)
        resetWaveIdleTimer();
    if (dead || isAirborne() || isStunned())
        return;

    const auto f = static_cast<int32_t>(framesPerSecond);
    // At 30 frames per second the counter is tested at 0 to 30 and then wraps, so a decision comes
    // every 31st turn. Turns spent stunned or airborne return earlier and don't advance it.
    if (decisionCounter >= f)
        makeDecision();
    ++decisionCounter;
    if (decisionCounter > f)
        decisionCounter = 0;

    if (getState() == kStateAttacking && weapon && weapon->canUse())
        attack(nullptr);
}

void Enemy::kill()
{
    // A body is not killed again: the counters, experience and loot are once.
    if (dead)
        return;
    ++totalKills;
    ++levelKills;
    addPlayerExperience(experienceValue);
    // Loot comes before the base kill, so the airborne test and the centre position are those of
    // the enemy as it was hit.
    dropLoot();
    TerrainNPC::kill();
    reportRemoval();
}

void Enemy::dropLoot()
{
    if (resourceMode == 2 || isAirborne())
        return;
    // The second draw happens only for a flagged enemy whose first one failed, which makes its
    // total chance 0.25 + 0.75 * 0.5 = 62.5%. The terrain is tested after the draws, so its
    // absence doesn't change their number.
    bool drops = syncedRandomChance(0.25f);
    if (!drops && flagged)
        drops = syncedRandomChance(0.5f);
    if (!drops || !terrain)
        return;
    TerrainItem* item = createTerrainItem(terrain, TerrainItem::kCoin);
    item->reward->addAll(*reward);
    item->setLifetime(kLootLifetime);
    const Vec3 centre = getCenterPosition();
    item->setPosition(centre.x, centre.y, centre.z);
    showTutorialOnce(kLootTutorial, false);
}

void Enemy::showHitEffect()
{
    characterblood::emitHitBlood(*this, {0, 17, 0});
}

void Enemy::onKilled()
{
    if (deathEffectsSuppressed)
        return;
    characterblood::emitDeathBlood(*this, {6, 32, 0}, {15, 41, 0});

    const Vec3 at = getPosition();
    if (objectType == kGiantType) {
        playSoundAt("zizedir_giant_death.wav", at.x, at.y, at.z);
    } else if (randomChance(0.6f)) {
        // The short random delay keeps several deaths in the same turn from sounding as one.
        const float delay = randomFloat(0.0f, 0.1f);
        const std::string name = "zizedir_hurt" + std::to_string(randomInt(1, 4)) + ".wav";
        playSoundDelayedAt(name, delay, at.x, at.y, at.z);
    }
}

// Decides at once instead of waiting for the counter in updateTurn.
void Enemy::computePathToGoal()
{
    moveToBlock(nullptr, -1, false, 0);
    makeDecision();
}

// Deliberately empty as an override: the base class's idle behaviour doesn't run for enemies.
void Enemy::setIdleState() {}

bool deathEffectsSuppressed = false;
