/*
 * Plans the enemy waves and sends them into the terrain. planLevels writes timed squads and
 * messages into the plan, setLevel picks out those of one level and draws the edges to attack
 * from, and update moves the level clock and fires what has come due. A level without planned
 * actions gets random squads whose size and make-up follow the session level. Squads pass through
 * sendSquad and end in spawnEnemy. The draws are synchronised, so adding, removing or reordering
 * one shifts the later results and must happen alike on every device. planLevels has to run before
 * setLevel, which reads the plan.
 */
#include "game/characters/EnemyPlayer.h"

#include <algorithm>
#include <cmath>

#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/characters/Enemy.h"
#include "game/effects/CharacterEffects.h"
#include "game/items/GameWeapon.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

namespace {

// Spread is the largest offset in cells, per axis, that spawnEnemy adds to a start position.
constexpr int32_t kSquadSpread = 4;
constexpr int32_t kLineSpread = 3;

constexpr int32_t kWarrior = 5610;
constexpr int32_t kRunner = 5611;
constexpr int32_t kHammerer = 5612;
constexpr int32_t kElite = 5613;
constexpr int32_t kSergeant = 5614;
constexpr int32_t kRunnerSergeant = 5615;
constexpr int32_t kWarlord = 5616;
constexpr int32_t kShooter = 5617;
constexpr int32_t kRocket = 5618;
constexpr int32_t kDisintegrator = 5619;
constexpr int32_t kCaptain = 5620;
constexpr int32_t kGeneral = 5621;
constexpr int32_t kKamikazee = 5623;
constexpr int32_t kAssault = 5624;
constexpr int32_t kAssaultSergeant = 5625;
constexpr int32_t kShadow = 5626;
constexpr int32_t kShadowLeader = 5627;
constexpr int32_t kGiant = 5628;
constexpr int32_t kMedic = 5629;
constexpr int32_t kTinkerer = 5630;

const char* const kGatheringMessage = "The enemy is gathering for a massive attack!";
const char* const kHereTheyComeMessage = "Here they come!";

// Trace flags are printed as 0 or 1.
int flag(bool on)
{
    return on ? 1 : 0;
}

// Squads of the ordinary types grow with the level up to 8.
int32_t squadSize(int32_t level)
{
    if (level <= 1)
        return 1;
    if (level <= 3)
        return 3;
    // Grows by one enemy every two levels: level 4 gives ceil(0.5) + 3 = 4, level 8 gives 6, and
    // level 12 reaches the limit of 8.
    return std::min(static_cast<int32_t>(std::ceil((level - 3) / 2.0)) + 3, 8);
}

// Rocket squads stay smaller.
int32_t smallSquadSize(int32_t level)
{
    if (level <= 1)
        return 1;
    if (level <= 3)
        return 3;
    // From level 4 the size equals the level, so 5 gives 5, and it stays at 6 from level 6 on.
    return level <= 6 ? level : 6;
}

// The leader and commander of the squad types 4-13.
struct SquadOfficers {
    int32_t leader;
    int32_t commander;
};

SquadOfficers officersOf(int32_t squadType)
{
    switch (squadType) {
    case 5:
        return {kRunnerSergeant, kWarlord};
    case 8:
        return {kAssaultSergeant, kWarlord};
    case 9:
        return {kShadowLeader, kWarlord};
    case 11:
    case 12:
    case 13:
        return {kCaptain, kGeneral};
    // Types without a case, such as 4, 6, 7 and 10, get the sergeant and the warlord.
    default:
        return {kSergeant, kWarlord};
    }
}

// The first threshold that r is below picks the squad type; the last type
// takes everything above.
struct TypeThresholds {
    std::vector<float> below;
    std::vector<int32_t> types; // one more than thresholds
};

int32_t squadTypeFor(float r, const TypeThresholds& table)
{
    for (size_t i = 0; i < table.below.size(); ++i)
        if (r < table.below[i])
            return table.types[i];
    return table.types.back();
}

const TypeThresholds& survivalTypes(int32_t e)
{
    static const TypeThresholds early{{0.25f, 0.5f, 0.7f, 0.9f}, {4, 11, 6, 12, 8}};
    static const TypeThresholds middle{{0.15f, 0.3f, 0.5f, 0.7f, 0.8f, 0.95f}, {4, 11, 6, 12, 7, 8, 9}};
    static const TypeThresholds late{{0.05f, 0.1f, 0.2f, 0.25f, 0.4f, 0.55f, 0.7f, 0.9f}, {4, 11, 6, 12, 7, 8, 9, 13, 10}};
    // Levels below 10 use the first table, 10 to 19 the second, and 20 and above the third.
    return e < 10 ? early : e < 20 ? middle : late;
}

const TypeThresholds& quickstartTypes(int32_t e)
{
    static const TypeThresholds early{{0.1f, 0.2f, 0.4f, 0.6f, 0.75f, 0.95f}, {4, 11, 6, 12, 7, 8, 10}};
    static const TypeThresholds middle{{0.075f, 0.15f, 0.35f, 0.55f, 0.65f, 0.75f, 0.85f, 0.925f},
                                       {4, 11, 6, 12, 7, 8, 9, 13, 10}};
    static const TypeThresholds late{{0.05f, 0.1f, 0.2f, 0.3f, 0.45f, 0.6f, 0.75f, 0.85f}, {4, 11, 6, 12, 7, 8, 9, 13, 10}};
    return e < 4 ? early : e < 8 ? middle : late;
}

// The leader, support and commander of a random squad, drawn in the order
// of the mode's table; extras tells whether kamikaze and decoy squads may follow.
struct RandomSquadFlags {
    bool leader = false;
    bool support = false;
    bool commander = false;
    bool extras = false;
};

// The number of draws depends on the level band: one below 10, three up to 19 and two from 20 on.
// Devices must therefore agree on the level before the call. At level 15 the chances are 0.3 for
// support, 0.525 for a leader and 0.075 for a commander.
RandomSquadFlags drawSurvivalFlags(int32_t e)
{
    RandomSquadFlags f;
    const float level = static_cast<float>(e);
    if (e < 10) {
        f.leader = syncedRandomChance(0.1f);
    } else if (e < 20) {
        f.support = syncedRandomChance(0.02f * level);
        f.leader = syncedRandomChance(0.035f * level);
        f.commander = syncedRandomChance(0.005f * level);
        f.extras = true;
    } else {
        f.leader = true;
        f.support = syncedRandomChance(0.75f);
        f.commander = syncedRandomChance(0.15f);
        f.extras = true;
    }
    return f;
}

RandomSquadFlags drawQuickstartFlags(int32_t e)
{
    RandomSquadFlags f;
    const float level = static_cast<float>(e);
    f.leader = true;
    f.extras = true;
    if (e < 4) {
        f.support = syncedRandomChance(0.04f * level + 0.25f);
    } else if (e < 8) {
        f.support = syncedRandomChance(0.05f * level + 0.25f);
        f.commander = syncedRandomChance(0.01f * level);
    } else {
        f.support = syncedRandomChance(0.01f * level + 0.6f);
        f.commander = syncedRandomChance(0.01f * level + 0.1f);
    }
    return f;
}

// A draw between two bounds that a small world may give high first: the
// bounds are ordered so that every device draws over the same interval.
int orderedRandomInt(int a, int b)
{
    return syncedRandomInt(std::min(a, b), std::max(a, b));
}

int32_t clampCell(float value, int32_t size)
{
    const int32_t cell = static_cast<int32_t>(value);
    // With a size of 64, a cell of 66 becomes 63 and one of -3 becomes 0. The inner max keeps the
    // upper bound from falling below the lower one at size 0, which std::clamp doesn't allow.
    return std::clamp(cell, 0, std::max(size - 1, 0));
}

// The enemy's health (and, late, its weapon) grows with the level; the
// easier difficulty takes some of it away.
void scaleEnemy(Enemy* enemy, int32_t plannerLevel)
{
    const auto multiplyHealth = [enemy](float f) {
        enemy->maxHp *= f;
        enemy->hp *= f;
    };
    // This step follows the session level, not the planner's: level 10 gives 2 * 0.1 + 0.3 = 0.5
    // of the health, and from level 20 it stays at 0.8.
    if (difficulty == DifficultyEasier)
        multiplyHealth(std::min(static_cast<float>(currentLevel / 4) * 0.1f, 0.5f) + 0.3f);
    if (plannerLevel > 20) {
        // Level 30 doubles the health. Above 100 a second factor joins in: level 150 gives 14 *
        // 1.25 = 17.5. Current and maximum health are multiplied together, so a new enemy keeps
        // its proportion.
        float f = static_cast<float>(plannerLevel - 20) / 10.0f + 1.0f;
        if (plannerLevel > 100)
            f *= std::min(static_cast<float>(plannerLevel - 100) / 200.0f + 1.0f, 2.0f);
        multiplyHealth(f);
    }
    // Adds to the factor instead of multiplying it: level 60 adds 0.5, and the bonus stops growing
    // at 3 from level 160.
    if (plannerLevel > 40 && enemy->weapon)
        enemy->weapon->damageFactor += std::min(static_cast<float>(plannerLevel - 40) / 40.0f, 3.0f);
}

Barracks* sessionBarracks()
{
    // The current barracks goes first and the environment's is the fallback. Callers must expect
    // null when there is neither.
    if (currentBarracks)
        return currentBarracks;
    return currentEnvironment ? currentEnvironment->barracks : nullptr;
}

} // namespace

EnemyPlayer::EnemyPlayer(int32_t level) : level(level)
{
    className = "EnemyPlayer";
}

EnemyPlayer::~EnemyPlayer() = default;

// Writes levels 1 to 19 in advance, with leaders and support already drawn. Later levels, and the
// modes turned away here, have no entries, so update uses random squads for them. The entries are
// appended, so a second call would double every squad.
void EnemyPlayer::planLevels()
{
    const int32_t mode = gameState.gameMode;
    if (mode != GameModeSurvival && mode != GameModeQuickstart && mode != GameModeCoOp)
        return;

    // One squad every 5 seconds from second 1, ending before 110: the times are 1, 6, up to 106,
    // which makes 22 squads.
    addSquadsUntil(1, 4, 1, 5, 110, 0, 0, 0);

    addSquadsUntil(2, 4, 1, 15, 115, 0, 0, 0);
    addSquadsUntil(2, 11, 1, 25, 115, 0, 0, 0);

    addMessage(3, kGatheringMessage, 5);
    addMessage(3, kHereTheyComeMessage, 12);
    addSquad(3, 16, false, false, false, 1);
    addSquadsUntil(3, 4, 1, 20, 120, 0, 0, 0);
    addSquadsUntil(3, 11, 1, 35, 120, 0, 0, 0);

    addSquadsUntil(4, 5, 1, 10, 120, 0, 0, 0);
    addSquadsUntil(4, 4, 1, 60, 120, 0, 0, 0);
    addSquadsUntil(4, 11, 1, 45, 120, 0, 0, 0);

    addMessage(5, kGatheringMessage, 12);
    addMessage(5, kHereTheyComeMessage, 18);
    addSquad(5, 16, false, false, false, 15);
    addSquad(5, 16, false, false, false, 100);

    addSquadsUntil(6, 4, 1, 25, 115, 0, 0, 0);
    addSquadsUntil(6, 11, 1, 20, 115, 0, 0, 0);
    addSquadsUntil(6, 11, 20, 45, 115, 0.5f, 0, 0);

    addSquadsUntil(7, 5, 1, 10, 115, 0, 0, 0);
    addSquadsUntil(7, 8, 1, 35, 115, 0, 0, 0);
    addSquad(7, 5, false, false, false, 100);
    addSquad(7, 5, false, false, false, 110);

    addSquad(8, 4, false, false, false, 1);
    addSquad(8, 7, false, false, false, 1);
    addSquadsUntil(8, 4, 1, 25, 115, 1, 0, 0);
    addSquad(8, 7, false, false, false, 60);

    addSquadsUntil(9, 14, 1, 30, 115, 0, 0, 0);
    addSquadsUntil(9, 5, 1, 10, 115, 0.25f, 0, 0);
    // A start and step of 45 give decoys at 45 and 90 seconds, because the next time, 135, lies
    // past the end.
    addSquadsUntil(9, 15, 45, 45, 115, 0, 0, 0);

    addSquadsUntil(10, 7, 1, 45, 115, 0, 0, 0);
    addSquadsUntil(10, 8, 1, 10, 115, 1, 0, 0);
    addSquadsUntil(10, 16, 1, 30, 115, 1, 0, 0);

    addSquadsUntil(11, 9, 1, 45, 115, 0, 0, 0);
    addSquadsUntil(11, 11, 1, 30, 115, 0.5f, 0, 0);
    addSquadsUntil(11, 16, 45, 45, 115, 1, 0, 0);

    addSquadsUntil(12, 6, 1, 25, 115, 0.5f, 0, 0);
    addSquadsUntil(12, 11, 1, 30, 115, 0.5f, 0, 0);
    addSquadsUntil(12, 5, 1, 30, 115, 0.5f, 0, 0);
    addSquadsUntil(12, 15, 1, 30, 115, 0, 0, 0);

    addSquadsUntil(13, 6, 1, 30, 115, 1, 1, 0);
    addSquadsUntil(13, 8, 1, 10, 115, 0.5f, 0, 0);
    addSquadsUntil(13, 7, 1, 30, 115, 0.5f, 0, 0);

    addSquadsUntil(14, 9, 1, 45, 115, 0.5f, 0, 0);
    addSquadsUntil(14, 8, 1, 15, 115, 0.75f, 0, 0);

    addSquadsUntil(15, 13, 1, 30, 115, 0, 0, 0);
    addSquadsUntil(15, 11, 1, 20, 115, 0.5f, 0.5f, 0);
    addSquadsUntil(15, 11, 1, 45, 115, 1, 1, 0);

    addSquadsUntil(16, 6, 1, 30, 115, 1, 1, 0);
    addSquadsUntil(16, 5, 1, 10, 115, 1, 0, 0);
    addSquadsUntil(16, 8, 1, 30, 115, 0.5f, 0, 0);
    addSquadsUntil(16, 12, 1, 30, 115, 0.5f, 0, 0);

    // A squad added singly has its officers fixed by the flags and costs no draw, unlike the
    // squads of addSquadsUntil.
    addSquad(17, 6, false, false, true, 1);
    addSquadsUntil(17, 6, 15, 30, 115, 0.5f, 0.15f, 0);
    addSquadsUntil(17, 8, 30, 15, 115, 0.5f, 0, 0);
    addSquadsUntil(17, 16, 1, 30, 115, 0.25f, 0.5f, 0);
    addSquadsUntil(17, 15, 1, 45, 115, 0, 0, 0);

    addSquadsUntil(18, 13, 1, 30, 115, 0.5f, 0.5f, 0);
    addSquadsUntil(18, 8, 1, 10, 115, 0.5f, 0, 0);
    addSquadsUntil(18, 14, 1, 15, 115, 0, 0, 0);

    addSquad(19, 12, false, false, true, 1);
    addSquadsUntil(19, 10, 1, 45, 115, 0, 0, 0);
    addSquadsUntil(19, 12, 1, 10, 115, 0.5f, 0.5f, 0);
    addSquadsUntil(19, 9, 1, 30, 115, 0.5f, 0, 0);
}

void EnemyPlayer::addSquad(int32_t actionLevel, int32_t squadType, bool leader, bool support, bool commander,
                           float time)
{
    LevelAction action;
    action.level = actionLevel;
    action.kind = LevelAction::kSquad;
    action.time = time;
    action.squadType = squadType;
    action.leader = leader;
    action.support = support;
    action.commander = commander;
    plan.push_back(action);
}

void EnemyPlayer::addSquadsUntil(int32_t actionLevel, int32_t squadType, float startTime, float step, float endTime,
                                 float leaderChance, float supportChance, float commanderChance)
{
    // A step of nothing would never reach the end.
    if (!(step > 0.0f))
        return;
    // Each time is computed from the start and not by adding to the previous one, so rounding
    // errors don't pile up. The end is excluded.
    for (int32_t i = 0;; ++i) {
        const float time = startTime + static_cast<float>(i) * step;
        if (!(time < endTime))
            break;
        // The order leader, support, commander is part of the synchronised sequence and must not
        // change.
        const bool leader = syncedRandomChance(leaderChance);
        const bool support = syncedRandomChance(supportChance);
        const bool commander = syncedRandomChance(commanderChance);
        addSquad(actionLevel, squadType, leader, support, commander, time);
    }
}

void EnemyPlayer::addMessage(int32_t actionLevel, const std::string& text, float time)
{
    LevelAction action;
    action.level = actionLevel;
    action.kind = LevelAction::kMessage;
    action.time = time;
    action.text = text;
    plan.push_back(action);
}

void EnemyPlayer::nextLevel()
{
    setLevel(level + 1);
}

// Starts a level: the clock returns to 0, the level's actions are copied from the plan and the
// attack edges are drawn. Decoys still standing stay counted, because their list isn't cleared.
void EnemyPlayer::setLevel(int32_t newLevel)
{
    level = newLevel;
    levelTime = 0.0f;
    // With 0 as the due time, a level without planned actions sends its first random squads at the
    // first update that gets that far.
    nextDeployTime = 0.0f;

    levelActions.clear();
    for (const LevelAction& action : plan)
        if (action.level == newLevel)
            levelActions.push_back(action);

    // Level 12 allows two edges, so two of the four are removed by two draws. From level 20 on,
    // all four remain and nothing is drawn.
    const size_t allowed = newLevel < 10 ? 1 : newLevel < 15 ? 2 : newLevel < 20 ? 3 : 4;
    directions = {AttackSouth, AttackNorth, AttackWest, AttackEast};
    while (directions.size() > allowed) {
        const int index = syncedRandomInt(0, static_cast<int>(directions.size()) - 1);
        directions.erase(directions.begin() + index);
    }
}

int32_t EnemyPlayer::getLevel() const
{
    return level;
}

// Negative arguments are left out. If all four are negative the list stays empty, and start
// positions then come from any edge.
void EnemyPlayer::setDirections(int32_t d0, int32_t d1, int32_t d2, int32_t d3)
{
    directions.clear();
    for (int32_t d : {d0, d1, d2, d3})
        if (d >= 0)
            directions.push_back(d);
}

// Turns a squad type into enemies, then adds its officers and support. The cap is tested once,
// before the first enemy: with a cap of 100 and 99 present, a squad of 8 still arrives whole.
void EnemyPlayer::sendSquad(int32_t squadType, int32_t spread, bool leader, bool support, bool commander,
                            const Vec3& start, const Vec3& target)
{
    const int32_t L = level;
    if (L < 1)
        return;
    if (terrain && terrain->countCharacters(2) >= gameState.enemyCap)
        return;
    writeSyncLog("send enemy squad - %d, %d, %d, %d, %d -- %d", squadType, spread, flag(leader), flag(support),
                 flag(commander), srands);

    const auto repeat = [&](int32_t count, int32_t enemyType) {
        spawnRepeated(count, enemyType, spread, start, target);
    };
    const auto mixed = [&](int32_t count, float chance, int32_t likely, int32_t otherwise) {
        spawnMixed(count, chance, likely, otherwise, spread, start, target);
    };
    const float levelChance = 0.1f * static_cast<float>(L);
    switch (squadType) {
    case 4:
        repeat(squadSize(L), kWarrior);
        break;
    case 5:
        repeat(squadSize(L), kRunner);
        break;
    case 6:
        // The chance of a hammerer follows the level within limits: level 1 gives 0.3, level 5
        // gives 0.5, and from level 8 it is 0.75.
        mixed(squadSize(L), std::clamp(levelChance, 0.3f, 0.75f), kHammerer, kWarrior);
        break;
    case 7:
        repeat(L > 14 ? syncedRandomInt(5, 6) : syncedRandomInt(4, 5), kElite);
        break;
    case 8:
        repeat(L > 19 ? syncedRandomInt(6, 8) : syncedRandomInt(5, 6), kAssault);
        break;
    case 9:
        repeat(L > 19 ? syncedRandomInt(6, 8) : syncedRandomInt(5, 6), kShadow);
        break;
    case 10: {
        // The count is drawn before the giant is spawned. spawnEnemy draws offsets of its own, so
        // swapping the two lines would change the sequence.
        const int32_t count = syncedRandomInt(3, 4);
        spawnEnemy(kGiant, spread, start, target);
        mixed(count, 0.75f, kHammerer, kWarrior);
        break;
    }
    case 11:
        repeat(squadSize(L), kShooter);
        break;
    case 12:
        mixed(smallSquadSize(L), std::clamp(levelChance, 0.3f, 0.5f), kRocket, kShooter);
        break;
    case 13: {
        const int32_t count = syncedRandomInt(3, 5);
        mixed(count, 0.3f, kDisintegrator, kRocket);
        break;
    }
    case 14:
        spawnEnemy(kKamikazee, spread, start, target);
        break;
    case 15:
        // At most two decoys stand at once. A further one waits until onEnemyRemoved has taken one
        // off the list.
        if (decoyCount <= 1) {
            if (Enemy* decoy = spawnEnemy(kDecoyType, spread, start, target)) {
                // Only a decoy that exists can later be taken off the count.
                decoyIds.push_back(decoy->getId());
                decoyCount = static_cast<int32_t>(decoyIds.size());
            }
        }
        break;
    case 16:
    case 17:
        // The line picks its own edge and adds its own support and commander, so start and the
        // leader flag go unused. Returning here keeps support from being spawned a second time
        // below.
        sendMassiveAttack(kLineSpread, support, commander, target);
        return;
    default:
        break;
    }
    // Kamikaze and decoy squads (14 and 15) get no officers, whatever the flags say, but support
    // can still join them.
    if (squadType >= 4 && squadType <= 13) {
        const SquadOfficers officers = officersOf(squadType);
        if (leader)
            spawnEnemy(officers.leader, spread, start, target);
        if (commander)
            spawnEnemy(officers.commander, spread, start, target);
    }
    if (support)
        spawnSupport(spread, start, target);
}

void EnemyPlayer::spawnRepeated(int32_t count, int32_t enemyType, int32_t spread, const Vec3& start,
                                const Vec3& target)
{
    for (int32_t i = 0; i < count; ++i)
        spawnEnemy(enemyType, spread, start, target);
}

void EnemyPlayer::spawnMixed(int32_t count, float chance, int32_t likely, int32_t otherwise, int32_t spread,
                             const Vec3& start, const Vec3& target)
{
    // The kind is drawn anew for each enemy, just before the draws for its position, so the mix
    // varies around the chance instead of matching it exactly.
    for (int32_t i = 0; i < count; ++i)
        spawnEnemy(syncedRandomChance(chance) ? likely : otherwise, spread, start, target);
}

void EnemyPlayer::spawnSupport(int32_t spread, const Vec3& start, const Vec3& target)
{
    spawnEnemy(syncedRandomInt(0, 1) == 0 ? kMedic : kTinkerer, spread, start, target);
}

// A line of enemies along one edge, with officers, support and a commander
// late in the game.
void EnemyPlayer::sendMassiveAttack(int32_t spread, bool support, bool commander, const Vec3& target)
{
    const int32_t L = level;
    // No strong enemies below level 11. After that the chance is the level in percent, 0.2 at
    // level 20, and it stays at 0.5 from level 50.
    const float strongChance = L < 11 ? 0.0f : std::min(0.01f * static_cast<float>(L), 0.5f);
    // Level 3 gives 4.5 + 15, cut to 19 enemies. From level 17 on the line has its full 40.
    const int32_t count = static_cast<int32_t>(std::min(1.5f * static_cast<float>(L), 25.0f) + 15.0f);

    int32_t direction;
    if (directions.empty())
        direction = syncedRandomInt(0, 3);
    else
        direction = directions[static_cast<size_t>(syncedRandomInt(0, static_cast<int>(directions.size()) - 1))];

    const int32_t width = syncedRandomInt(15, 40);
    const int32_t half = static_cast<int32_t>(static_cast<float>(width) * 0.5f);
    const bool alongZ = direction == AttackEast || direction == AttackWest;
    int32_t centre = 0;
    if (terrain) {
        const int32_t size = alongZ ? terrain->getSizeZ() : terrain->getSizeX();
        // The centre keeps half the width from both ends, so the line fits on the edge: size 100
        // and width 30 allow 15 to 85. On an edge of 20 the bounds come out as 15 and 5 and are
        // swapped; spawnEnemy then clamps what sticks out.
        centre = orderedRandomInt(half, static_cast<int32_t>(static_cast<float>(size) - static_cast<float>(width) * 0.5f));
    }

    // Fixes the coordinate across the edge. The one along it is replaced before each spawn, though
    // its draw here still counts in the sequence.
    Vec3 position = pickStartPosition(direction);
    const auto moveAlongEdge = [&]() {
        const int32_t offset = syncedRandomInt(-half, half);
        (alongZ ? position.z : position.x) = static_cast<float>(centre + offset);
    };

    for (int32_t i = 0; i < count; ++i) {
        moveAlongEdge();
        const bool melee = syncedRandomChance(0.5f);
        // Both chances are drawn for each enemy even when the strong one is 0, so the number of
        // draws doesn't depend on the results.
        const bool strong = syncedRandomChance(strongChance);
        const int32_t type = melee ? (strong ? kHammerer : kWarrior) : (strong ? kRocket : kShooter);
        spawnEnemy(type, spread, position, target);
    }
    if (L > 12) {
        // A tenth of the line, rounded down: 34 enemies at level 13 bring 3 officers.
        for (int32_t i = 0, n = static_cast<int32_t>(static_cast<float>(count) * 0.1f); i < n; ++i) {
            moveAlongEdge();
            spawnEnemy(syncedRandomChance(0.5f) ? kSergeant : kCaptain, spread, position, target);
        }
    }
    if (L > 15) {
        // Rounded down as well: 39 enemies at level 16 give 2.925 and so 2 helpers.
        for (int32_t i = 0, n = static_cast<int32_t>(static_cast<float>(count) * 0.075f); i < n; ++i) {
            moveAlongEdge();
            spawnEnemy(syncedRandomChance(0.5f) ? kMedic : kTinkerer, spread, position, target);
        }
    }
    // The position isn't moved again, so commander and support appear near the last enemy that was
    // placed.
    if (commander)
        spawnEnemy(syncedRandomChance(0.5f) ? kWarlord : kGeneral, spread, position, target);
    if (support)
        spawnSupport(spread, position, target);
}

// Creates an enemy, gives it its target cell, places it near the start and adds it to the terrain.
// It returns null only without a terrain, which is why the decoy case tests the result.
Enemy* EnemyPlayer::spawnEnemy(int32_t enemyType, int32_t spread, const Vec3& start, const Vec3& target)
{
    if (!terrain)
        return nullptr;
    Enemy* enemy = createEnemy(terrain, enemyType);
    if (gameState.gameMode == GameModeSurvival)
        showTutorialOnce(enemyType, false);

    enemy->commandCell = target;
    enemy->commandFace = -1;
    const std::string animation = enemy->getCurrentAnimationName();
    enemy->setAnimation(animation, 0.0f);

    // The offset can lead past the edge of the terrain, so both coordinates are clamped when the
    // enemy is placed. Several enemies may draw the same cell.
    const float x = start.x + static_cast<float>(syncedRandomInt(-spread, spread));
    const float z = start.z + static_cast<float>(syncedRandomInt(-spread, spread));
    terrain->placeCharacterAt(enemy, clampCell(x, terrain->getSizeX()), terrain->getSizeY(),
                              clampCell(z, terrain->getSizeZ()));
    terrain->addChild(enemy);

    createDeathEffect(enemy, 5);
    // Scaling multiplies the health the enemy's kind has set, so it must come after createEnemy
    // and run once per enemy.
    scaleEnemy(enemy, level);
    return enemy;
}

// Takes a removed decoy off the list so that another may be sent. Other kinds are ignored, and an
// id that isn't listed, such as one already reported, leaves the count alone.
void EnemyPlayer::onEnemyRemoved(TerrainCharacter* enemy)
{
    if (!enemy || enemy->objectType != kDecoyType)
        return;
    auto it = std::find(decoyIds.begin(), decoyIds.end(), enemy->getId());
    if (it == decoyIds.end())
        return;
    decoyIds.erase(it);
    decoyCount = static_cast<int32_t>(decoyIds.size());
}

Vec3 EnemyPlayer::getTargetPosition()
{
    if (Barracks* barracks = sessionBarracks())
        return barracks->getAnchorCell();
    if (!terrain)
        return Vec3{0.0f, 1.0f, 0.0f};
    // Without a barracks the enemies head for the middle of the terrain, cut to whole cells: a
    // size of 65 gives cell 32.
    return Vec3{std::trunc(static_cast<float>(terrain->getSizeX()) * 0.5f), 1.0f,
                std::trunc(static_cast<float>(terrain->getSizeZ()) * 0.5f)};
}

// Picks a random cell on one edge. A negative direction means one of the level's edges; if that
// list is empty, it stays negative and the default case chooses among all four sides.
Vec3 EnemyPlayer::pickStartPosition(int32_t direction)
{
    if (!terrain)
        return Vec3{};
    if (direction < 0 && !directions.empty())
        direction = directions[static_cast<size_t>(syncedRandomInt(0, static_cast<int>(directions.size()) - 1))];
    const int32_t lastX = terrain->getSizeX() - 1;
    const int32_t lastZ = terrain->getSizeZ() - 1;
    int32_t x = 0;
    int32_t z = 0;
    switch (direction) {
    case AttackSouth:
        x = syncedRandomInt(0, lastX);
        z = lastZ;
        break;
    case AttackNorth:
        x = syncedRandomInt(0, lastX);
        z = 0;
        break;
    case AttackEast:
        x = lastX;
        z = syncedRandomInt(0, lastZ);
        break;
    case AttackWest:
        x = 0;
        z = syncedRandomInt(0, lastZ);
        break;
    default:
        // The first draw chooses the pair of edges, and the others choose the side and the place
        // along it.
        if (syncedRandomChance(0.5f)) {
            x = syncedRandomChance(0.5f) ? 0 : lastX;
            z = syncedRandomInt(0, lastZ);
        } else {
            x = syncedRandomInt(0, lastX);
            z = syncedRandomChance(0.5f) ? 0 : lastZ;
        }
        break;
    }
    return Vec3{static_cast<float>(x), 0.0f, static_cast<float>(z)};
}

bool EnemyPlayer::barracksStands() const
{
    Barracks* barracks = sessionBarracks();
    return barracks && !barracks->dead;
}

// Advances the level clock and sends what is due. Quickstart uses random squads alone; the other
// modes use the level's planned actions if it has some, and random squads otherwise. While idle is
// set the clock stands still too.
void EnemyPlayer::update()
{
    if (idle)
        return;
    const float old = levelTime;
    levelTime += frameSeconds;
    const int32_t e = currentLevel;
    const float sessionLevel = static_cast<float>(e);

    if (gameState.gameMode == GameModeQuickstart) {
        // The clock has already moved on, so time without a standing barracks still counts.
        // Overdue deployments then follow on successive updates, one per call, until the due time
        // has caught up.
        if (!barracksStands() || levelTime < nextDeployTime)
            return;
        // The interval is added to the due time and not to the current time, so late updates cause
        // no drift. Level 8 gives 13 seconds, and from level 20 it is 10.
        nextDeployTime += std::max(15.0f - 0.25f * sessionLevel, 10.0f);
        // At level 5 the draw runs from 0 to 2.8, so 1 to 3 squads come. The limit of 3.5 never
        // allows more than 4. Three squads delay the next deployment by 4 more seconds.
        const int32_t n = static_cast<int32_t>(syncedRandomFloat(0.0f, std::min(0.2f * sessionLevel + 1.8f, 3.5f)) + 1.0f);
        if (n >= 3)
            nextDeployTime += static_cast<float>(2 * n - 2);
        sendRandomSquads(n, true);
        return;
    }

    if (gameState.barracksGame && !barracksStands())
        return;

    // A level with planned actions never changes over to random squads, even after its last action
    // has passed.
    if (!levelActions.empty()) {
        // A message may show a window, but nothing here changes the list.
        for (size_t i = 0; i < levelActions.size(); ++i) {
            const LevelAction& action = levelActions[i];
            // The window includes its start and excludes its end, so adjoining updates fire an
            // action once: one at 5.0 waits when the clock just reaches 5.0 and fires on the next
            // update.
            if (!(old <= action.time && action.time < levelTime))
                continue;
            writeSyncLog("do level action %d -- %d", static_cast<int>(i), srands);
            if (action.kind == LevelAction::kMessage) {
                showMessage(action.text, -1, 2.0f);
            } else {
                const Vec3 target = getTargetPosition();
                const Vec3 start = pickStartPosition(-1);
                sendSquad(action.squadType, kSquadSpread, action.leader, action.support, action.commander, start,
                          target);
            }
        }
        return;
    }

    if (levelTime < nextDeployTime)
        return;
    if (gameState.gameMode == GameModeCoOp) {
        const float players = static_cast<float>(std::max(getPlayerCount(), 1));
        // One player gives 4 * 2 = 8 seconds, and two or more give 4. Low levels wait up to 2
        // seconds longer: two players at level 4 get 5 seconds, and from level 8 the extra time is
        // gone.
        const float k = 4.0f * std::max(1.0f / (0.5f * players), 1.0f);
        nextDeployTime += std::max(k, k + 2.0f - 0.25f * sessionLevel);
    } else {
        // Level 12 waits 13 seconds, and from level 24 on the interval stays at 10.
        nextDeployTime += std::max(16.0f - 0.25f * sessionLevel, 10.0f);
    }
    // At level 20 the draw runs up to 2.6, so 1 to 3 squads come. Two squads add 2 seconds to the
    // wait and three add 4.
    const int32_t n = static_cast<int32_t>(syncedRandomFloat(0.0f, std::min(0.08f * sessionLevel + 1.0f, 3.5f)) + 1.0f);
    if (n >= 2)
        nextDeployTime += static_cast<float>(2 * n - 2);
    writeSyncLog("deploy %d squads for lvl %d, next at %.0f -- %d", n, e, static_cast<double>(nextDeployTime), srands);
    sendRandomSquads(n, false);
}

// Each squad gets its own start and type, so one deployment can come from several edges. The
// number for the type is drawn first but looked up after the start and the flags, an order the
// synchronised sequence depends on.
void EnemyPlayer::sendRandomSquads(int32_t count, bool quickstart)
{
    const int32_t e = currentLevel;
    const float sessionLevel = static_cast<float>(e);
    for (int32_t i = 0; i < count; ++i) {
        const float r = syncedRandomFloat(0.0f, 1.0f);
        const Vec3 target = getTargetPosition();
        const Vec3 start = pickStartPosition(-1);
        const RandomSquadFlags flags = quickstart ? drawQuickstartFlags(e) : drawSurvivalFlags(e);
        const int32_t type = squadTypeFor(r, quickstart ? quickstartTypes(e) : survivalTypes(e));
        sendSquad(type, kSquadSpread, flags.leader, flags.support, flags.commander, start, target);
        if (!flags.extras)
            continue;
        // At level 10 both extra squads have a chance of 0.2. The kamikaze's grows to 0.3 at level
        // 20, while the decoy's stays at 0.2. The two are drawn separately, so both can follow the
        // same squad from its start.
        if (syncedRandomChance(std::min(0.01f * sessionLevel + 0.1f, 0.3f)))
            sendSquad(14, kSquadSpread, false, false, false, start, target);
        if (syncedRandomChance(std::min(0.01f * sessionLevel + 0.1f, 0.2f)))
            sendSquad(15, kSquadSpread, false, false, false, start, target);
    }
}
