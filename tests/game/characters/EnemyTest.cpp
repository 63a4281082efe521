/*
 * Tests the behaviour enemies share: the random draws of construction, what a kill counts and
 * drops, the decision clock, attacks, path requests and blood effects. Most tests build an enemy
 * on a small terrain, drive it directly and then read globals such as totalKills, srands or the
 * terrain's item list. The synced generator is seeded before a measured step, because seeding also
 * restarts the srands count and makes the next draws predictable. Probe subclasses record calls in
 * order instead of acting on them. The fixture resets the globals on both sides of a test, since
 * they outlive it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/WorldTestSupport.h"
#include "game/characters/Enemy.h"
#include "game/characters/EnemyPlayer.h"
#include "game/effects/BloodEffects.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/items/GameWeapon.h"
#include "game/items/TerrainItem.h"
#include "game/items/TurnClock.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/drawables/Particle.h"
#include "velmar/engine/math/Random.h"

using namespace handbuilt;

namespace {

// An enemy that notes what its update and its path request ask of the NPC.
class ProbeEnemy : public Enemy {
public:
    ProbeEnemy(Terrain* terrain, int32_t type) : Enemy(terrain, type) {}
    void makeDecision() override { calls.push_back("decide"); }
    // Tells a null weapon from a given one, so a test can see whether the caller left the choice
    // of weapon to the enemy.
    void attack(GameWeapon* with) override { calls.push_back(with ? "attack with" : "attack"); }
    // A null block is noted as "stop". Nothing moves, as the base method is not called and the
    // answer is false.
    bool moveToBlock(Block* block, int32_t, bool, int32_t) override
    {
        calls.push_back(block ? "move" : "stop");
        return false;
    }
    // Matches the whole text, so "attack" does not also count "attack with".
    int count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }
    std::vector<std::string> calls;
};

class CountingPlanner : public EnemyPlayer {
public:
    CountingPlanner() : EnemyPlayer(1) {}
    // Appends without looking for duplicates, so a second report of the same enemy shows up in the
    // size.
    void onEnemyRemoved(TerrainCharacter* enemy) override { removed.push_back(enemy); }
    std::vector<TerrainCharacter*> removed;
};

class EnemyTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        difficulty = DifficultyNormal;
        // Mode 0 lets kills draw for loot; tests that want no such draws set 2.
        resourceMode = 0;
        totalKills = levelKills = 0;
        resetCurrentPlayer();
        terrain = new Terrain(8, 8, 8);
        fillGround(*terrain, 0, 0, 7, 7, 0);
    }

    void TearDown() override
    {
        // Tests point this at a planner on their own stack, which is gone by now. It has to be
        // cleared before the terrain and the released objects go, as an enemy leaving then could
        // still report to it.
        opponent = nullptr;
        delete terrain;
        flushReleasedObjects();
        TurnClock::get().reset();
        resourceMode = 0;
        totalKills = levelKills = 0;
        resetCurrentPlayer();
        WorldTest::TearDown();
    }

    // Standing on the top face of the ground block of cell (3, 0, 3).
    template <class T = Enemy>
    T* place(T* enemy)
    {
        // Sets both the position and the occupied cell, as the tests need an enemy that stands on
        // the ground; loot, for one, is not drawn in mid-air.
        enemy->setPosition(175.0f, 51.0f, 175.0f);
        enemy->setOccupiedCell(0, 3.0f, 0.0f, 3.0f);
        return enemy;
    }

    int32_t coins() const { return static_cast<int32_t>(terrain->items.size()); }

    Terrain* terrain = nullptr;
};

TEST_F(EnemyTest, ConstructionDrawsTheScaleOnceAfterTheNonPlayerBase)
{
    // What the base draws, and the value the next draw gives after it.
    seedSyncedRandom(99);
    auto* bare = new TerrainNPC(terrain, 5609);
    // Read before the next line draws the expected scale, so that the count covers the base
    // constructor alone.
    const int baseDraws = srands;
    const float expectedScale = syncedRandomFloat(0.9f, 1.0f);
    bare->release(1);

    // The same seed replays the base's draws first, which leaves the enemy's scale to take the
    // very value computed above.
    seedSyncedRandom(99);
    auto* plain = new Enemy(terrain, 5609);
    EXPECT_EQ(srands, baseDraws + 1);
    EXPECT_FLOAT_EQ(plain->modelScale, expectedScale);
    EXPECT_FLOAT_EQ(plain->scaleX, expectedScale);
    EXPECT_FLOAT_EQ(plain->scaleY, expectedScale);
    EXPECT_GE(plain->alpha, 1.0f) << "the tint leaves the alpha alone";
    plain->release(1);

    // The factory's classes and the table add no draw of their own; the
    // hammerer keeps the drawn scale.
    for (int32_t id : {5609, 5610, 5612, 5617, 5620, 5622, 5623, 5624, 5626}) {
        SCOPED_TRACE(id);
        seedSyncedRandom(99);
        Enemy* e = createEnemy(terrain, id);
        EXPECT_EQ(srands, baseDraws + 1);
        // Only these two are compared with the drawn value here. Others such as 5610 have a fixed
        // scale in their row, which replaces the draw without saving it.
        if (id == 5612 || id == 5609) {
            EXPECT_FLOAT_EQ(e->modelScale, expectedScale);
        }
        e->release(1);
    }
}

TEST_F(EnemyTest, AKillCountsOnceHoweverOftenItIsAskedFor)
{
    CountingPlanner planner;
    opponent = &planner;
    resourceMode = 2; // no loot draws in the way
    Enemy* sergeant = place(createEnemy(terrain, 5614));
    sergeant->kill();
    sergeant->kill();
    EXPECT_EQ(totalKills, 1);
    EXPECT_EQ(levelKills, 1);
    // The sergeant is worth 5 experience; a second count would have made it 10.
    EXPECT_EQ(currentPlayerProfile().experience, 5);
    EXPECT_TRUE(sergeant->dead);

    // Killed by a blow, then killed again by its own explosion or fuse.
    Enemy* warrior = place(createEnemy(terrain, 5610));
    GameWeapon blow;
    // A blow of 1000 is far beyond the warrior's 50 hit points, even after its 10 percent armor.
    warrior->takeDamageFrom(&blow, 1000.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(warrior->dead);
    warrior->kill();
    EXPECT_EQ(totalKills, 2);
    EXPECT_EQ(levelKills, 2);
    // 5 from the sergeant and 1 from the warrior; the kill after the deadly blow adds nothing.
    EXPECT_EQ(currentPlayerProfile().experience, 6);

    // The planner heard of each once, at the kill, and not again at the release.
    ASSERT_EQ(planner.removed.size(), 2u);
    EXPECT_EQ(planner.removed[0], sergeant);
    EXPECT_EQ(planner.removed[1], warrior);
    sergeant->release(1);
    warrior->release(1);
    flushReleasedObjects();
    EXPECT_EQ(planner.removed.size(), 2u);
}

TEST_F(EnemyTest, APlannerHearsOfAnEnemyReleasedAliveOnceAndNotFromTheDestructor)
{
    CountingPlanner planner;
    opponent = &planner;
    Enemy* e = place(createEnemy(terrain, 5617));
    e->release(1);
    // The repeated release must not reach the planner again, and neither must the flush below.
    e->release(1);
    EXPECT_EQ(planner.removed.size(), 1u);
    flushReleasedObjects();
    EXPECT_EQ(planner.removed.size(), 1u);
    // Being released alive is no kill, so the planner's notice and the kill count are separate
    // matters.
    EXPECT_EQ(totalKills, 0);

    // Without a planner nothing is told and nothing breaks.
    opponent = nullptr;
    Enemy* lone = place(createEnemy(terrain, 5617));
    lone->kill();
    lone->release(1);
    flushReleasedObjects();
    EXPECT_EQ(planner.removed.size(), 1u);
}

TEST_F(EnemyTest, LootDrawsOnceForAWarriorAndASecondTimeForAFlaggedEnemyThatMissed)
{
    struct Kind {
        int32_t id;
        bool flagged;
        int32_t gold;
    };
    // Collects which outcomes the 40 seeds produced, so that the test cannot pass without having
    // met the rarer branches.
    std::set<std::string> seen;
    for (const Kind kind : {Kind{5610, false, 5}, Kind{5614, true, 15}}) {
        for (int seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << kind.id << " seed " << seed);
            Enemy* e = place(createEnemy(terrain, kind.id));
            // The chances the kill will meet.
            seedSyncedRandom(seed);
            // Both chances are drawn ahead, then the generator is seeded again so the kill meets
            // the same values. This holds only as long as the kill draws nothing before its first
            // chance.
            const bool first = syncedRandomChance(0.25f);
            const bool second = syncedRandomChance(0.5f);
            seedSyncedRandom(seed);
            // Coins of earlier rounds stay in the terrain, so the check is on the difference and
            // not on the total.
            const int32_t before = coins();
            e->kill();
            const bool drops = first || (kind.flagged && second);
            // The second chance is drawn only by a flagged enemy whose first one missed. A
            // sergeant that misses at 0.25 and hits at 0.5 makes two chance draws and one for the
            // coin's spin, so srands is 3; a warrior that misses stops at 1.
            const int chances = first || !kind.flagged ? 1 : 2;
            // A dropped coin draws its spin sign as it is made.
            EXPECT_EQ(srands, chances + (drops ? 1 : 0));
            ASSERT_EQ(coins(), before + (drops ? 1 : 0));
            // A warrior's entry can read "5610 second" although it never draws that chance; the
            // final list leaves this label out.
            seen.insert(std::to_string(kind.id) + (first ? " first" : second ? " second" : " none"));
            if (drops) {
                // The newest item is at the back of the list, which is how the coin of this round
                // is found among the older ones.
                TerrainItem* coin = terrain->items.back();
                EXPECT_EQ(coin->kind, TerrainItem::kCoin);
                EXPECT_EQ(coin->reward->get("gold"), kind.gold);
                EXPECT_FLOAT_EQ(coin->lifetime, 30.0f);
                EXPECT_EQ(coin->getParent(), terrain);
                const Vec3 centre = e->getCenterPosition();
                EXPECT_FLOAT_EQ(coin->getPosition().y, centre.y);
                EXPECT_FLOAT_EQ(coin->getPosition().x, centre.x);
                // The enemy keeps its own reward.
                EXPECT_EQ(e->reward->get("gold"), kind.gold);
            }
            e->release(1);
        }
    }
    // Both branches of both kinds were met.
    for (const char* branch : {"5610 first", "5610 none", "5614 first", "5614 second", "5614 none"})
        EXPECT_EQ(seen.count(branch), 1u) << branch;
}

TEST_F(EnemyTest, NoLootIsDrawnInMidAirOrWithUnlimitedResources)
{
    struct Case {
        const char* what;
        bool airborne;
        int32_t resources;
    };
    for (const Case c : {Case{"mid-air", true, 0}, Case{"unlimited", false, 2}}) {
        SCOPED_TRACE(c.what);
        resourceMode = c.resources;
        // A sergeant is used because it is flagged and would otherwise draw at least one chance,
        // so an unchanged srands means the loot step was skipped.
        Enemy* e = place(createEnemy(terrain, 5614));
        e->airborne = c.airborne;
        const int before = srands;
        e->kill();
        EXPECT_EQ(srands, before);
        EXPECT_EQ(coins(), 0);
        EXPECT_EQ(totalKills, 1) << "it still counts";
        // Set back by hand because the next case expects a count of exactly 1 again.
        totalKills = levelKills = 0;
        e->release(1);
    }
}

TEST_F(EnemyTest, TheDecisionClockRunsEveryFramePlusOneTurnsWhileTheEnemyCanAct)
{
    for (int32_t fps : {30, 60}) {
        SCOPED_TRACE(fps);
        setFrameRate(fps);
        auto* e = place(new ProbeEnemy(terrain, 5609));
        // Starts three short of the frame rate. At 30 the counter goes from 27 to 30 in turns 1 to
        // 3, and turn 4 decides and sets it to 0. Thirty more turns fill it again and the next one
        // decides, which gives turns 4, 35 and 66.
        e->decisionCounter = fps - 3;
        std::vector<int> decidedAt;
        // The last turn of the loop is the third decision (66 at 30 frames, 126 at 60), so the
        // counter can be checked for 0 straight afterwards.
        for (int turn = 1; turn <= 3 + 2 * (fps + 1) + 1; ++turn) {
            const size_t before = e->calls.size();
            e->updateTurn();
            // A turn counts only if it added a call and the newest call is the decision; the size
            // check keeps an old decision from being counted again.
            if (e->count("decide") > 0 && e->calls.size() > before && e->calls.back() == "decide")
                decidedAt.push_back(turn);
        }
        EXPECT_EQ(decidedAt, (std::vector<int>{4, 4 + fps + 1, 4 + 2 * (fps + 1)}));
        EXPECT_EQ(e->decisionCounter, 0) << "it starts again after each decision";

        // Stunned, airborne or dead: the clock stands still.
        struct Hold {
            const char* what;
            bool stunned, airborne, dead;
        };
        for (const Hold h : {Hold{"stunned", true, false, false}, Hold{"airborne", false, true, false},
                             Hold{"dead", false, false, true}}) {
            SCOPED_TRACE(h.what);
            // A full counter would make a free enemy decide on this very turn, so silence here
            // shows that the hold works and not merely that the time had not come.
            e->decisionCounter = fps;
            e->stunned = h.stunned;
            // Long enough that the stun cannot run out within the one turn tested.
            e->stunTimer = h.stunned ? 1000.0f : 0.0f;
            e->airborne = h.airborne;
            e->dead = h.dead ? 1 : 0;
            const size_t before = e->calls.size();
            e->updateTurn();
            EXPECT_EQ(e->calls.size(), before);
            EXPECT_EQ(e->decisionCounter, fps);
            // Each hold is lifted again so that the next case tests its own flag alone.
            e->stunned = false;
            e->stunTimer = 0.0f;
            e->airborne = false;
            e->dead = 0;
        }
        e->release(1);
        flushReleasedObjects();
    }
}

TEST_F(EnemyTest, AnAttackingEnemyStrikesWhenItsWeaponIsReady)
{
    auto* e = place(new ProbeEnemy(terrain, 5609));
    // An arbitrary low value, so that a reset to 30 can be told from a timer left alone.
    waveIdleTimer = 2.0f;
    EXPECT_TRUE(e->setState(TerrainCharacter::kStateWalking));
    EXPECT_FLOAT_EQ(waveIdleTimer, 2.0f) << "walking is no sign of attack";
    // An empty counter keeps a decision out of this turn, so that only the state can cause an
    // attack.
    e->decisionCounter = 0;
    e->updateTurn();
    EXPECT_EQ(e->count("attack"), 0);

    EXPECT_TRUE(e->setState(TerrainCharacter::kStateAttacking));
    EXPECT_EQ(e->getState(), TerrainCharacter::kStateAttacking);
    EXPECT_FLOAT_EQ(waveIdleTimer, 30.0f);
    waveIdleTimer = 2.0f;
    // Entering the state it is already in must still reset the timer, so a shortcut for an
    // unchanged state would break this.
    EXPECT_TRUE(e->setState(TerrainCharacter::kStateAttacking)) << "the same state again";
    EXPECT_FLOAT_EQ(waveIdleTimer, 30.0f);

    // The enemy's own trigger adds one attack in a turn its weapon is ready,
    // beyond whatever the non-player base does while attacking.
    e->decisionCounter = 0;
    e->updateTurn();
    const int ready = e->count("attack");
    // Using the weapon starts its cooldown, which leaves the next turn with the base's attacks
    // alone. If the base makes b attacks in such a turn, ready is b + 1 and cooling is b.
    ASSERT_TRUE(e->weapon->use());
    e->decisionCounter = 0;
    e->updateTurn();
    const int cooling = e->count("attack") - ready;
    EXPECT_EQ(ready, cooling + 1);
    EXPECT_EQ(e->count("attack with"), 0) << "it attacks with its own weapon";
    e->release(1);
}

TEST_F(EnemyTest, APathRequestStopsAndDecidesAndIdlingIsRefused)
{
    auto* e = place(new ProbeEnemy(terrain, 5609));
    e->computePathToGoal();
    // The order matters: the old movement is stopped first, and the decision then starts from a
    // standing enemy.
    EXPECT_EQ(e->calls, (std::vector<std::string>{"stop", "decide"}));
    e->setState(TerrainCharacter::kStateWalking);
    e->setIdleState();
    // The call leaves the walking state as it was.
    EXPECT_EQ(e->getState(), TerrainCharacter::kStateWalking);
    e->release(1);
}

// A victim that reports itself as a player, with the rest of the base character unchanged.
class PlayerLike : public TerrainCharacter {
public:
    bool isNonPlayer() const override { return false; }
};

TEST_F(EnemyTest, AnEnemysKillingBlowCreditsNoPlayer)
{
    PlayerRecord local{};
    local.playerNumber = 0;
    // One record for player 0 is all the list holds, and the statistics start from zero.
    playersList = {local};
    clearPlayerStats();
    Enemy* e = place(createEnemy(terrain, 5610));
    // The enemy's turn comes first because the statistics are not cleared in between; after player
    // 0's kill the count would no longer be zero.
    for (bool byEnemy : {true, false}) {
        SCOPED_TRACE(byEnemy ? "the enemy's own weapon" : "a weapon of player 0");
        auto* victim = new PlayerLike();
        // Player 1 is not the owner of the second weapon, so that blow is a kill of someone else.
        victim->playerNumber = 1;
        victim->maxHp = victim->hp = 5.0f;
        GameWeapon players;
        players.ownerPlayer = 0;
        victim->takeDamageFrom(byEnemy ? e->weapon : &players, 10.0f, 0.0f, 0.0f, 1.0f);
        ASSERT_TRUE(victim->dead);
        EXPECT_FLOAT_EQ(getPlayerStat(0, "player_kills"), byEnemy ? 0.0f : 1.0f);
        victim->release(1);
    }
    e->release(1);
    playersList.clear();
    clearPlayerStats();
}

// Adds real shared effects in their global slots, so that tests can count the particles a hit or a
// death leaves. The fixture keeps its own pointers and gives the effects up itself.
class EnemyEffectsTest : public EnemyTest {
protected:
    void SetUp() override
    {
        EnemyTest::SetUp();
        blood = new BloodEffects();
        pixels = new PixelExplosionEffect(1.0f);
        particles = new SingleParticleEffects();
        setSharedEffect(SharedEffectSlot::Blood, blood);
        setSharedEffect(SharedEffectSlot::PixelExplosion, pixels);
        setSharedEffect(SharedEffectSlot::SingleParticles, particles);
    }

    void TearDown() override
    {
        deathEffectsSuppressed = false;
        // The slots are emptied before the effects are released, so that nothing reached through a
        // slot is already gone while the base fixture clears up.
        for (SharedEffectSlot slot :
             {SharedEffectSlot::Blood, SharedEffectSlot::PixelExplosion, SharedEffectSlot::SingleParticles})
            setSharedEffect(slot, nullptr);
        blood->release(1);
        pixels->release(1);
        particles->release(1);
        EnemyTest::TearDown();
    }

    BloodEffects* blood = nullptr;
    PixelExplosionEffect* pixels = nullptr;
    SingleParticleEffects* particles = nullptr;
};

TEST_F(EnemyEffectsTest, HitsAndDeathsBleedFromTheFreeGeneratorOnly)
{
    // Rules out loot draws, which would move srands and hide what the effects themselves do.
    resourceMode = 2;
    Enemy* e = place(createEnemy(terrain, 5610));
    const int before = srands;
    const int32_t stains = blood->getParticleCount();
    e->showHitEffect();
    EXPECT_EQ(blood->getParticleCount(), stains + 1);

    e->onKilled();
    // One stain from the hit above and eight from the death.
    EXPECT_EQ(blood->getParticleCount(), stains + 1 + 8);
    EXPECT_EQ(pixels->getParticleCount(), 30);
    ASSERT_EQ(particles->getParticleCount(), 1);
    EXPECT_FLOAT_EQ(particles->getFirstParticle()->alpha, 0.75f);
    // Blood must leave the synced sequence untouched, or cosmetic effects would shift the gameplay
    // draws that follow.
    EXPECT_EQ(srands, before);

    // The suppression flag of an explosion silences the death entirely.
    deathEffectsSuppressed = true;
    e->onKilled();
    // Still the 1 + 8 from before, and the other two counts are unchanged as well.
    EXPECT_EQ(blood->getParticleCount(), stains + 9);
    EXPECT_EQ(pixels->getParticleCount(), 30);
    EXPECT_EQ(particles->getParticleCount(), 1);
    e->release(1);
}

} // namespace
