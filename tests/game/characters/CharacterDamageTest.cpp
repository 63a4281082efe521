/*
 * Pins down what one hit does to a character: the status rolls, the armour arithmetic, the push,
 * and for players the trace lines and kill statistics. Most tests feed a table of cases through
 * takeDamageFrom on one shared character, so fields that a case changes are set again before the
 * next hit. The weapon supplies chances, power and piercing, while the character holds armour,
 * counters and timers. A second fixture adds a running network game, two player records and a
 * player character, because tracing and crediting depend on them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/characters/TerrainCharacter.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

// Lets a unique_ptr end its hold on an engine object through release(1) instead of delete, so
// weapons made inside a loop are given up at the end of each pass.
struct ReleaseObject {
    void operator()(Object* object) const { object->release(1); }
};
using WeaponPtr = std::unique_ptr<GameWeapon, ReleaseObject>;

// Hits on a lone character (no terrain) at 30 turns a second.
class CharacterDamageTest : public ::testing::Test {
protected:
    // The frame rate turns seconds into turns, so 0.4 s becomes 12 turns here. The fixed seed
    // makes the status rolls repeatable, and the 100 hit points are the base that lost() subtracts
    // from.
    void SetUp() override
    {
        setFrameRate(30);
        gameState = GameStateRecord{};
        seedSyncedRandom(77);
        character = new TerrainCharacter();
        character->maxHp = 100.0f;
        character->hp = 100.0f;
    }

    void TearDown() override
    {
        // The character is released before the flush, so the flush comes after the last release
        // made by the test.
        character->release(1);
        flushReleasedObjects();
        TurnClock::get().reset();
        gameState = GameStateRecord{};
    }

    static WeaponPtr weapon() { return WeaponPtr(new GameWeapon()); }

    // Only meaningful if hp was 100 before the hit, so a loop has to refill it for each case.
    float lost() const { return 100.0f - character->hp; }

    TerrainCharacter* character = nullptr;
};

// The synced random stream has to advance equally on every machine in a network game, so the
// number of draws matters as much as their results. Invulnerable and dead targets therefore still
// use up their rolls.
TEST_F(CharacterDamageTest, EachStatusRollDrawsOnceOnlyWhenItsChanceIsAboveZero)
{
    struct Case {
        const char* what;
        float stun, slow, poison;
        bool invulnerable, dead, withWeapon;
        int draws;
    };
    const Case cases[] = {
        {"stun only", 0.5f, 0.0f, 0.0f, false, false, true, 1},
        {"all three", 0.5f, 0.25f, 0.75f, false, false, true, 3},
        {"slow and poison", 0.0f, 1.0f, 1.0f, false, false, true, 2},
        {"no chances", 0.0f, 0.0f, 0.0f, false, false, true, 0},
        {"an invulnerable target still rolls", 1.0f, 1.0f, 1.0f, true, false, true, 3},
        {"a dead target still rolls", 0.5f, 0.5f, 0.0f, false, true, true, 2},
        {"no weapon, no rolls", 1.0f, 1.0f, 1.0f, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = weapon();
        w->stunChance = c.stun;
        w->slowChance = c.slow;
        w->poisonChance = c.poison;
        character->invulnerableCount = c.invulnerable ? 1 : 0;
        character->dead = c.dead ? 1 : 0;
        // srands is a running count of draws, so only its difference across the hit is compared.
        // For stun 0.5, slow 0.25 and poison 0.75 it grows by 3, and with slow and poison alone by
        // 2.
        const int before = srands;
        character->takeDamageFrom(c.withWeapon ? w.get() : nullptr, 1.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(srands - before, c.draws);
    }
}

// A chance of 1 makes each roll certain. The weapon is given no stun or poison time, and both
// timers come out at five seconds, while the slow keeps its own two.
TEST_F(CharacterDamageTest, SureRollsApplyTheirEffectsWithTheDefaultDurations)
{
    auto w = weapon();
    w->stunChance = 1.0f;
    w->slowChance = 1.0f;
    w->slowDuration = 2.0f;
    w->poisonChance = 1.0f;
    w->poisonDamage = -3.0f; // negative: one a second
    // The hit carries zero damage, which shows that the effects do not depend on hit points being
    // lost.
    character->takeDamageFrom(w.get(), 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(character->isStunned());
    EXPECT_FLOAT_EQ(character->stunTimer, 5.0f) << "0 means five seconds";
    EXPECT_TRUE(character->isSlowed());
    EXPECT_FLOAT_EQ(character->slowTimer, 2.0f);
    EXPECT_TRUE(character->isPoisoned());
    EXPECT_FLOAT_EQ(character->poisonDamage, 1.0f);
    EXPECT_FLOAT_EQ(character->poisonTimer, 5.0f);
}

// A new stun or slow replaces the running one only if it lasts longer: 3 then 2 stays at 3, while
// 1 then 4 becomes 4. Times are not added up.
TEST_F(CharacterDamageTest, StunAndSlowKeepTheLongerTimeAndTheFlagBlocksThem)
{
    character->stun(3.0f);
    character->stun(2.0f);
    EXPECT_FLOAT_EQ(character->stunTimer, 3.0f);
    character->slow(1.0f);
    character->slow(4.0f);
    EXPECT_FLOAT_EQ(character->slowTimer, 4.0f);
    // Both effects are ended first, so that the later checks can only be false because the flag
    // blocked new ones.
    character->endStun();
    character->endSlow();
    EXPECT_FALSE(character->isStunned());
    EXPECT_FLOAT_EQ(character->stunTimer, 0.0f);
    EXPECT_FALSE(character->isSlowed());

    // The hit-point mix-in's own flag, not the request counter, blocks them.
    character->invulnerable = true;
    character->stun(3.0f);
    character->slow(3.0f);
    character->poison(1.0f, 3.0f);
    EXPECT_FALSE(character->isStunned());
    EXPECT_FALSE(character->isSlowed());
    EXPECT_FALSE(character->isPoisoned());
    character->shrink(3.0f);
    EXPECT_TRUE(character->isShrunk()) << "shrinking is not blocked";
}

// Poisons are compared by damage times duration. The first dose is 2 * 3 = 6, so 3 * 2 = 6 does
// not replace it even though it hurts more per second, and 1 * 7 = 7 does replace it although it
// is weaker per second.
TEST_F(CharacterDamageTest, TheLargerPoisonTotalWinsAndATieKeepsTheOldOne)
{
    struct Case {
        float secondDamage, secondTime;
        float damage, time;
    };
    const Case cases[] = {
        {1.0f, 5.0f, 2.0f, 3.0f}, // 5 does not exceed 6
        {3.0f, 2.0f, 2.0f, 3.0f}, // a tie
        {1.0f, 7.0f, 1.0f, 7.0f}, // 7 beats 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondTime);
        // Starts each case unpoisoned, so the 2 * 3 dose is accepted whatever the previous case
        // left behind.
        character->endPoison();
        character->poison(2.0f, 3.0f);
        character->poison(c.secondDamage, c.secondTime);
        EXPECT_FLOAT_EQ(character->poisonDamage, c.damage);
        EXPECT_FLOAT_EQ(character->poisonTimer, c.time);
    }
    character->endPoison();
    EXPECT_FALSE(character->isPoisoned());
    EXPECT_FLOAT_EQ(character->poisonDamage, 0.0f);
}

// With a weapon, armour comes off before the bonus is added: 10 less 30% is 7, plus 5 is 12.
// Piercing scales down percent armour, so 0.5 armour at 0.5 piercing takes 25% off and leaves 7.5.
// The factor has a floor of a tenth, so factor 0 turns 10 into 1. A result below zero counts as no
// damage and does not heal: 10 - 20 costs nothing.
TEST_F(CharacterDamageTest, ArmourFactorsAndBonusesInTheirOrder)
{
    struct Case {
        const char* what;
        bool withWeapon, melee;
        float armor, meleeArmor, rangedArmor, percentArmor, piercing, factor, bonus;
        // This is the request counter, not a flag: both 1 and 2 block the hit.
        int invulnerable;
        float damage, lost;
    };
    const Case cases[] = {
        {"melee hit, only ranged armour: 30% off, then the bonus", true, true, 0.3f, 0.0f, 0.8f, 0, 0, 1, 5, 0, 10, 12},
        {"melee hit against melee armour ends the hit", true, true, 0.3f, 0.8f, 0.0f, 0, 0, 1, 5, 0, 10, 0},
        {"ranged hit, only melee armour: 30% off", true, false, 0.3f, 0.8f, 0.0f, 0, 0, 1, 0, 0, 10, 7},
        {"ranged hit against ranged armour: 80% off", true, false, 0.0f, 0.0f, 0.8f, 0, 0, 1, 0, 0, 10, 2},
        {"percent armour halved by piercing", true, false, 0, 0, 0, 0.5f, 0.5f, 1, 0, 0, 10, 7.5f},
        {"full piercing ignores percent armour", true, false, 0, 0, 0, 0.5f, 1.0f, 1, 0, 0, 10, 10},
        {"factor 0 still takes a tenth", true, false, 0, 0, 0, 0, 0, 0, 0, 0, 10, 1},
        {"factor doubles", true, false, 0, 0, 0, 0, 0, 2, 0, 0, 10, 20},
        {"the bonus on a small hit", false, false, 0, 0, 0, 0, 0, 1, 5, 0, 0.1f, 5.1f},
        {"armour ignored without a weapon", false, true, 0.5f, 0.5f, 0.5f, 0.5f, 0, 1, 0, 0, 10, 10},
        {"invulnerable with a weapon: nothing, bonus or not", true, false, 0, 0, 0, 0, 0, 1, 5, 2, 10, 0},
        {"invulnerable without a weapon: not even the bonus", false, false, 0, 0, 0, 0, 0, 1, 5, 1, 10, 0},
        {"a negative bonus wipes the hit", false, false, 0, 0, 0, 0, 0, 1, -20, 0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refilled so that lost() gives this case's damage and not the running total.
        character->hp = 100.0f;
        character->armor = c.armor;
        character->meleeArmor = c.meleeArmor;
        character->rangedArmor = c.rangedArmor;
        character->percentArmor = c.percentArmor;
        character->damageTakenFactor = c.factor;
        character->damageTakenBonus = c.bonus;
        character->invulnerableCount = c.invulnerable;
        auto w = weapon();
        w->melee = c.melee;
        w->armorPiercing = c.piercing;
        character->takeDamageFrom(c.withWeapon ? w.get() : nullptr, c.damage, 0.0f, 0.0f, 1.0f);
        EXPECT_NEAR(lost(), c.lost, 1e-4f);
    }
}

TEST_F(CharacterDamageTest, APushNeedsPowerAboveTheResistance)
{
    struct Case {
        float power, resistance;
        float dx, dy, dz;
        bool immobilised;
        bool pushed;
        float vx, vy, vz;
    };
    const Case cases[] = {
        {3, 1, 1, 0, 0, false, true, 15, 10, 0}, // (100, 10, 0) clamped
        {1, 1, 1, 0, 0, false, false, 0, 0, 0},  // equal: nothing
        {0.2f, 0, 0, -5, 0, false, true, 0, 1, 0}, // up does not follow the direction
        {0.2f, 0, 0, 0, -2, false, true, 0, 1, -10},
        {3, 0, 0, 0, 0, false, false, 0, 0, 0},  // no direction
        {3, 1, 1, 0, 0, true, false, 0, 0, 0},   // immobilised
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.power << " vs " << c.resistance);
        // A pushed case leaves the character flying, so flight and velocity are cleared before the
        // next one.
        character->airborne = false;
        character->velocity = Vec3{};
        character->pushResistance = c.resistance;
        character->immobilizedCount = c.immobilised ? 1 : 0;
        auto w = weapon();
        w->power = c.power;
        character->takeDamageFrom(w.get(), 0.0f, c.dx, c.dy, c.dz);
        EXPECT_EQ(character->isAirborne(), c.pushed);
        EXPECT_NEAR(character->velocity.x, c.vx, 1e-4f);
        EXPECT_NEAR(character->velocity.y, c.vy, 1e-4f);
        EXPECT_NEAR(character->velocity.z, c.vz, 1e-4f);
        // The state is checked only after a push because the loop does not put it back, so an
        // unpushed case may still carry the state of an earlier one.
        if (c.pushed) {
            EXPECT_EQ(character->getState(), TerrainCharacter::kStateAirborne);
        }
    }
}

// The second shrink only extends the timer from 5 to 10. The scaling is applied once: radius 20 *
// 0.4 = 8 and push resistance 2 * 0.4 = 0.8. Scaling twice would give a radius of 3.2.
TEST_F(CharacterDamageTest, ShrinkingOnceAndUnshrinkingRestoresTheValues)
{
    character->pushResistance = 2.0f;
    character->shrink(5.0f);
    character->shrink(10.0f);
    EXPECT_TRUE(character->isShrunk());
    EXPECT_FLOAT_EQ(character->shrinkTimer, 10.0f);
    EXPECT_FLOAT_EQ(character->boundingRadius, 8.0f);
    EXPECT_FLOAT_EQ(character->pushResistance, 0.8f);
    EXPECT_FLOAT_EQ(character->damageTakenFactor, 1.6f);
    EXPECT_FLOAT_EQ(character->damageDealtFactor, 0.4f);

    // The size follows on the turn clock, over 0.4 s (12 turns).
    for (int i = 0; i < 13; ++i)
        TurnClock::get().advance();
    // Unlike the other values, which change at once, the size needs the clock. The 13 advances
    // cover the 12 turns with one to spare.
    EXPECT_FLOAT_EQ(character->getSize(), 0.4f);

    character->unshrink();
    EXPECT_FALSE(character->isShrunk());
    EXPECT_FLOAT_EQ(character->shrinkTimer, 0.0f);
    EXPECT_FLOAT_EQ(character->boundingRadius, 20.0f);
    EXPECT_FLOAT_EQ(character->pushResistance, 2.0f);
    EXPECT_FLOAT_EQ(character->damageTakenFactor, 1.0f);
    EXPECT_FLOAT_EQ(character->damageDealtFactor, 1.0f);
    for (int i = 0; i < 13; ++i)
        TurnClock::get().advance();
    EXPECT_FLOAT_EQ(character->getSize(), 1.0f);
    // A second call must leave the values alone; undoing the 0.4 scale again would turn the radius
    // 20 into 50.
    character->unshrink();
    EXPECT_FLOAT_EQ(character->boundingRadius, 20.0f) << "unshrinking twice changes nothing";
}

// Several sources can ask for the same condition at once, so each setter counts requests and the
// getter stays true while one remains. The same sequence is run on three setter and getter pairs
// through member pointers.
TEST_F(CharacterDamageTest, RequestCountersEndOnlyWhenEverySourceHasEnded)
{
    using Setter = void (TerrainCharacter::*)(bool);
    using Getter = bool (TerrainCharacter::*)() const;
    struct Case {
        Setter set;
        Getter is;
    };
    const Case cases[] = {{&TerrainCharacter::setInvulnerable, &TerrainCharacter::isInvulnerable},
                          {&TerrainCharacter::setCloaked, &TerrainCharacter::isCloaked},
                          {&TerrainCharacter::setImmobilized, &TerrainCharacter::isImmobilized}};
    for (const Case& c : cases) {
        (character->*c.set)(false);
        // The early false must leave the count at 0. If it went to -1, two requests and one end
        // would give 0, and the next check for true would fail.
        EXPECT_FALSE((character->*c.is)()) << "never below 0";
        (character->*c.set)(true);
        (character->*c.set)(true);
        (character->*c.set)(false);
        EXPECT_TRUE((character->*c.is)());
        (character->*c.set)(false);
        EXPECT_FALSE((character->*c.is)());
    }
    character->setCloaked(true);
    // The cloak request is still counted here; being revealed overrides it in the getter.
    character->revealed = true;
    EXPECT_FALSE(character->isCloaked()) << "a revealed character counts as not cloaked";
}

// A player's character: its hits are traced, its death counted.
class PlayerLike : public TerrainCharacter {
public:
    bool isNonPlayer() const override { return false; }
};

// Tracing needs a game in progress on the network.
class TracedDamageTest : public CharacterDamageTest {
protected:
    // Logging is switched on only after the base setup and the log clearing, so the trace starts
    // empty.
    void SetUp() override
    {
        CharacterDamageTest::SetUp();
        network.startGame();
        setGameNetwork(&network);
        clearSyncLog();
        setSyncLogging(true);
        clearPlayerStats();
        playersList.clear();
        // Only players 1 and 2 get records, which is why a kill by owner 7 finds nobody to credit.
        for (int32_t number : {1, 2}) {
            PlayerRecord record{};
            record.playerNumber = number;
            playersList.push_back(record);
        }
        player = new PlayerLike();
        // The object id and player number differ on purpose in the checks: trace lines carry the
        // 4, while statistics are kept under the 2.
        player->objectId = 4;
        player->playerNumber = 2;
        player->maxHp = player->hp = 100.0f;
    }

    void TearDown() override
    {
        player->release(1);
        setSyncLogging(false);
        clearSyncLog();
        // The network is a member of this fixture, so the global pointer has to be cleared before
        // the fixture is destroyed or it would dangle.
        setGameNetwork(nullptr);
        playersList.clear();
        clearPlayerStats();
        CharacterDamageTest::TearDown();
    }

    LoopbackGameNetwork network{1};
    PlayerLike* player = nullptr;
};

// The digit that opens each line is the step. The first hit runs 10, then 5 after armour, 6 after
// the bonus, and 3 after percent armour, which therefore also halves the bonus.
TEST_F(TracedDamageTest, APlayersHitsAreTracedStepByStep)
{
    auto w = weapon();
    player->armor = 0.5f;
    player->percentArmor = 0.5f;
    player->damageTakenBonus = 1.0f;
    player->takeDamageFrom(w.get(), 10.0f, 0, 0, 1);
    // Without a weapon the two armour steps are skipped: 2 plus the bonus of 1 is 3, and it is
    // logged under step 5.
    player->takeDamageFrom(nullptr, 2.0f, 0, 0, 1);
    // An invulnerable target hit by a weapon logs zeros for steps 1 and 2 and then stops, so the
    // bonus is not reached.
    player->invulnerableCount = 1;
    player->takeDamageFrom(w.get(), 10.0f, 0, 0, 1);
    const std::vector<std::string> expected = {
        "1player 4 take damage: 10.000000", "2player 4 take damage: 5.000000",
        "3player 4 take damage: 6.000000",  "4player 4 take damage: 3.000000",
        "1player 4 take damage: 2.000000",  "3player 4 take damage: 3.000000",
        "5player 4 take damage: 3.000000",
        "1player 4 take damage: 0.000000",  "2player 4 take damage: 0.000000",
    };
    EXPECT_EQ(getSyncLog(), expected);
    // Two hits of 3 each reached the hit points; the blocked one cost nothing.
    EXPECT_FLOAT_EQ(player->hp, 94.0f);

    clearSyncLog();
    character->takeDamageFrom(w.get(), 10.0f, 0, 0, 1);
    EXPECT_TRUE(getSyncLog().empty()) << "a non-player character writes no trace";
}

// The kill statistic depends on the victim, enemy or player, and goes to the weapon's owner only
// if that owner has a record. A player victim's death is counted separately under the victim's own
// number.
TEST_F(TracedDamageTest, TheKillingWeaponsOwnerIsCreditedWhenThePlayerExists)
{
    struct Case {
        const char* what;
        bool victimIsPlayer;
        int32_t owner;
        const char* stat;
        float count;
    };
    const Case cases[] = {
        {"an enemy killed by player 1", false, 1, "enemy_kills", 1},
        {"a player killed by player 1", true, 1, "player_kills", 1},
        {"no record for the owner", false, 7, "enemy_kills", 0},
        {"a negative owner is nobody", false, -1, "enemy_kills", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearPlayerStats();
        // Each case needs a new victim because the previous one ends up dead.
        TerrainCharacter* victim = c.victimIsPlayer ? static_cast<TerrainCharacter*>(new PlayerLike())
                                                    : new TerrainCharacter();
        victim->playerNumber = 2;
        // With 5 hit points, the first hit of 3 leaves 2 and the second kills, so credit can be
        // checked on both sides of the death.
        victim->maxHp = victim->hp = 5.0f;
        auto w = weapon();
        w->ownerPlayer = c.owner;
        victim->takeDamageFrom(w.get(), 3.0f, 0, 0, 1);
        EXPECT_FLOAT_EQ(getPlayerStat(c.owner, c.stat), 0.0f) << "alive: no credit";
        victim->takeDamageFrom(w.get(), 3.0f, 0, 0, 1);
        ASSERT_EQ(victim->dead, 1);
        EXPECT_FLOAT_EQ(getPlayerStat(c.owner, c.stat), c.count);
        EXPECT_FLOAT_EQ(getPlayerStat(2, "player_deaths"), c.victimIsPlayer ? 1.0f : 0.0f);
        victim->takeDamageFrom(w.get(), 3.0f, 0, 0, 1);
        EXPECT_FLOAT_EQ(getPlayerStat(c.owner, c.stat), c.count) << "a dead victim is not killed twice";
        victim->release(1);
    }
    // The statistics were cleared at the start of the last case, whose victim was not a player, so
    // the count of 1 comes from this death alone.
    player->takeDamageFrom(nullptr, 200.0f, 0, 0, 1);
    EXPECT_FLOAT_EQ(getPlayerStat(2, "player_deaths"), 1.0f) << "a death without a weapon still counts";
}

} // namespace
