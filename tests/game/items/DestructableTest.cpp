/*
 * Checks how an object with hit points is hit, healed, killed and revived, and how its timed
 * effects run. The tests start healing, damage over time or named increments, move the game on
 * with turns(n) at 30 turns a second, and compare hit points. The counter srands serves as a
 * second witness: a tick draws one random number even when it changes nothing, so the growth of
 * the counter shows how many ticks ran. Crate covers the plain object, Fighter the one over the
 * stat layer.
 */
#include <string>
#include <vector>

#include "ItemTestSupport.h"
#include "game/items/BehaviorRegistry.h"
#include "game/items/Destructable.h"
#include "game/items/Stats.h"
#include "velmar/engine/math/Random.h"

namespace {

// The plain instance (structures) and the one over stats (characters).
class Crate : public Destructable<EventDispatcher> {};

// Writes down each hit before passing it on, so the log also holds hits that the base class then
// turns away. It shows which type and amount the timed effects hand to takeDamage.
class Fighter : public Destructable<Stats<EventDispatcher> > {
public:
    std::vector<std::string> damage;  // one line per hit: type and amount
    bool takeDamage(int32_t type, float amount, float piercing) override
    {
        // std::to_string prints a float with six decimals, so a hit of 4 reads "-999 4.000000".
        // The tests below compare and cut up this exact form.
        damage.push_back(std::to_string(type) + " " + std::to_string(amount));
        return Destructable<Stats<EventDispatcher> >::takeDamage(type, amount, piercing);
    }
};

// Keeps the values that property listeners are told, in order. The object holds a pointer to the
// log, so the tests unhook it with removeAllPropertyListenersOf before the log goes out of scope.
struct HpLog : public Object {
    std::vector<float> hp;
    std::vector<int> dead;
    void onHp(float v) { hp.push_back(v); }
    void onDead(int32_t v) { dead.push_back(v); }
};

class DestructableTest : public ItemTest {
protected:
    void TearDown() override
    {
        // Pausing reaches all behaviors, not just those of one object. Resuming here keeps a test
        // that stops while paused from freezing the timers of the next one.
        resumeAllBehaviors();
        ItemTest::TearDown();
    }
};

TEST_F(DestructableTest, ArmourCapsAndFloorShapeEachHit)
{
    struct Case {
        const char* what;
        float armor, armorPercent, typeArmor, typePercent, cap, typeCap, floor;
        float amount, piercing;
        bool dealt;
        float hpAfter;
    };
    // Each crate starts with 10 hit points. Piercing takes away its share of the flat armour: 2 at
    // half piercing leaves 1, so a hit of 5 costs 4. Flat armour comes off before the percentage:
    // 5 - 1 = 4, half of it is 2, and 8 remain, where the other order would give 8.5. The floor
    // works last: 3 against 5 armour would be stopped, but is lifted to 1.5 and counts as dealt.
    const Case cases[] = {
        {"bare", 0, 0, 0, 0, -1, -1, 0, 3, 0, true, 7},
        {"piercing ignores armour", 5, 0.5f, 0, 0, -1, -1, 0, 3, 1, true, 7},
        {"armour eats the hit", 5, 0, 0, 0, -1, -1, 0, 3, 0, false, 10},
        {"half pierced", 2, 0, 0, 0, -1, -1, 0, 5, 0.5f, true, 6},
        {"percent", 0, 0.25f, 0, 0, -1, -1, 0, 4, 0, true, 7},
        {"flat then percent", 1, 0.5f, 0, 0, -1, -1, 0, 5, 0, true, 8},
        {"by type", 0, 0, 1, 0.5f, -1, -1, 0, 5, 0, true, 8},
        {"capped", 0, 0, 0, 0, 4, -1, 0, 10, 0, true, 6},
        {"cap -1 leaves it", 0, 0, 0, 0, -1, -1, 0, 9, 0, true, 1},
        {"type cap", 0, 0, 0, 0, -1, 2, 0, 9, 0, true, 8},
        {"floor lifts a stopped hit", 5, 0, 0, 0, -1, -1, 1.5f, 3, 0, true, 8.5f},
        {"over the top kills", 0, 0, 0, 0, -1, -1, 0, 25, 0, true, 0},
        {"exactly to the minimum kills", 0, 0, 0, 0, -1, -1, 0, 10, 0, true, 0},
    };
    constexpr int32_t kType = 4104;
    for (const Case& c : cases) {
        Crate crate;
        crate.armor = c.armor;
        crate.armorPercent = c.armorPercent;
        if (c.typeArmor)
            crate.armorByType[kType] = c.typeArmor;
        if (c.typePercent)
            crate.armorPercentByType[kType] = c.typePercent;
        crate.maxHitDamage = c.cap;
        // The entry is made for each case, also with -1, which has to mean no cap here just as it
        // does for the general one.
        crate.maxHitDamageByType[kType] = c.typeCap;
        crate.minHitDamage = c.floor;
        HpLog log;
        crate.addPropertyListener("hp", FunctorWrapper(&log, &HpLog::onHp));
        EXPECT_EQ(crate.takeDamage(kType, c.amount, c.piercing), c.dealt) << c.what;
        EXPECT_FLOAT_EQ(crate.hp, c.hpAfter) << c.what;
        // deltaHp keeps the full hit even when hp stops at 0. For the hit of 25 the formula gives
        // 0 - 10 - 15 = -25, while a hit that leaves 7 gives -3.
        EXPECT_FLOAT_EQ(crate.deltaHp, c.dealt ? c.hpAfter - 10.0f - (c.hpAfter == 0 ? c.amount - 10.0f : 0) : 0)
            << c.what;
        EXPECT_EQ(crate.dead, c.hpAfter == 0 ? 1 : 0) << c.what;
        // A hit that deals nothing must not write hp at all, so the listener stays silent.
        EXPECT_EQ(log.hp.empty(), !c.dealt) << c.what;
        crate.removeAllPropertyListenersOf(&log);
    }
}

TEST_F(DestructableTest, DeathHealingAndRevival)
{
    Crate crate;
    HpLog log;
    crate.addPropertyListener("dead", FunctorWrapper(&log, &HpLog::onDead));
    crate.takeDamage(0, 3, 0);
    crate.heal(100);
    EXPECT_EQ(crate.hp, 10);
    // Healing reports what was really gained: from 7 to the maximum of 10 is 3, not the 100 asked
    // for.
    EXPECT_EQ(crate.deltaHp, 3);
    crate.invulnerable = true;
    EXPECT_FALSE(crate.takeDamage(0, 3, 0));
    crate.invulnerable = false;
    crate.kill();
    EXPECT_EQ(crate.hp, 0);
    EXPECT_EQ(log.dead, (std::vector<int>{1}));
    // Healing does not bring back the dead; that takes revive, which fills up to the maximum when
    // given 0.
    crate.heal(5);
    EXPECT_EQ(crate.hp, 0);
    EXPECT_FALSE(crate.takeDamage(0, 3, 0));
    crate.revive(0);
    EXPECT_EQ(crate.hp, 10);
    EXPECT_EQ(crate.dead, 0);
    crate.revive(0);  // alive: nothing
    EXPECT_EQ(log.dead, (std::vector<int>{1, 0}));
    crate.removeAllPropertyListenersOf(&log);
}

TEST_F(DestructableTest, HitPointsAreStatsOnCharacters)
{
    // Over the stat layer every write goes through its clamping setter.
    Fighter f;
    // The stat gets the range 0 to 8 although the fighter still holds 10, so the next write
    // through the setter shows whether the range is applied.
    f.addStat("hp", &f.hp, 0, 8, f.hp);
    f.heal(0);  // 10 is written back unforced: clamped to 8
    EXPECT_EQ(f.hp, 8);
}

TEST_F(DestructableTest, HealthColourRunsFromGreenThroughYellowToRed)
{
    struct Case {
        float hp, maxHp, red, green;
    };
    // Down to half health green stays full and red rises; below half red stays full and green
    // falls. At 7.5 of 10 a quarter is missing, and twice that share of 255 is 127.5.
    const Case cases[] = {
        {10, 10, 0, 255}, {5, 10, 255, 255}, {0, 10, 255, 0}, {7.5f, 10, 127.5f, 255}, {2.5f, 10, 255, 127.5f},
        // No maximum: no division, the empty colour.
        {0, 0, 255, 0}, {5, 0, 255, 0},
        // More than the maximum stays green.
        {15, 10, 0, 255},
    };
    for (const Case& c : cases) {
        Crate crate;
        crate.hp = c.hp;
        crate.maxHp = c.maxHp;
        HealthColor color = crate.getHealthColor();
        EXPECT_FLOAT_EQ(color.red, c.red) << c.hp << "/" << c.maxHp;
        EXPECT_FLOAT_EQ(color.green, c.green) << c.hp << "/" << c.maxHp;
        EXPECT_EQ(color.blue, 0) << c.hp << "/" << c.maxHp;
    }
}

TEST_F(DestructableTest, HealingOverTimeTicksInTurnsAndDrawsOncePerTick)
{
    Crate crate;
    crate.maxHp = 100;
    crate.hp = 10;
    // The lower amount, 2, is above the upper one, 1. The upper one is raised to it, so that each
    // tick heals exactly 2.
    crate.startHealing(2, 1, 0.5f, 3);
    EXPECT_EQ(crate.healingMax, 2);
    EXPECT_EQ(crate.healingMin, 2);
    EXPECT_EQ(crate.getHealingTimeLeft(), 3);
    EXPECT_FLOAT_EQ(crate.getHealingLeft(), 12);  // six ticks of 2
    std::vector<int> tickTurns;
    for (int turn = 1; turn <= 100; ++turn) {
        // Running one turn at a time and watching the counter gives the exact turn of each tick,
        // and would show two ticks falling into the same turn.
        int before = srands;
        turns(1);
        if (srands != before) {
            tickTurns.push_back(turn);
            EXPECT_EQ(srands - before, 1);
        }
    }
    ASSERT_EQ(tickTurns.size(), 6u);
    // Half a second is 15 turns, so six ticks fit into the 90 turns of the three seconds and heal
    // 10 + 6 x 2 = 22.
    EXPECT_EQ(tickTurns.front(), 15);  // the first tick after one interval
    EXPECT_LE(tickTurns.back(), 90);
    EXPECT_EQ(crate.hp, 22);
    EXPECT_EQ(crate.healing, 0);
    EXPECT_EQ(crate.getHealingLeft(), 0);
}

TEST_F(DestructableTest, HealingLeftAndTimeChanges)
{
    Crate crate;
    crate.maxHp = 100;
    crate.hp = 40;
    crate.startHealing(1, 3, 1, 0);  // no end: what is missing
    EXPECT_EQ(crate.getHealingLeft(), 60);
    EXPECT_EQ(crate.getHealingElapsed(), 0);
    // Zero interval: a tick every turn, never a division by zero, never a
    // tick that reschedules itself within its own turn.
    crate.startHealing(1, 1, 0, 1);
    // One second of ticks in each turn makes 30 ticks of 1; after one turn 29 are left.
    EXPECT_FLOAT_EQ(crate.getHealingLeft(), 30);
    int before = srands;
    turns(1);
    EXPECT_EQ(srands - before, 1);
    EXPECT_FLOAT_EQ(crate.getHealingLeft(), 29);
    // With the tick above, 29 of the 30 forecast ticks land, hence 40 + 29 = 69. The forecast
    // counts one more than really comes when the end falls together with a tick.
    turns(40);
    EXPECT_EQ(crate.healing, 0);
    EXPECT_EQ(crate.hp, 69);  // in the last turn the end, scheduled first, comes before the tick
    crate.hp = 40;
    crate.startHealing(1, 3, 1, 4);
    turns(30);
    // 30 turns are one second of the four. Three ticks remain, each worth the middle of 1 and 3.
    EXPECT_FLOAT_EQ(crate.getHealingElapsed(), 1);
    EXPECT_FLOAT_EQ(crate.getHealingLeft(), 6);  // three ticks of 2 on average
    // Shortening keeps it running; asking more than is left stops it.
    crate.setHealingTime(1.5f);
    EXPECT_FLOAT_EQ(crate.getHealingTimeLeft(), 1.5f);
    EXPECT_FLOAT_EQ(crate.healingDuration, 2.5f);
    crate.setHealingTime(2);
    EXPECT_EQ(crate.healing, 0);
    before = srands;
    turns(120);
    EXPECT_EQ(srands, before);
}

TEST_F(DestructableTest, DamageOverTimeIgnoresArmourAndOutlivesDeath)
{
    Fighter f;
    // Armour of 100 would stop a hit of 4 entirely; the loss of 4 below shows that the type -999
    // passes it by.
    f.armor = 100;
    f.startDamageOverTime(4, 4, 1, 0);
    turns(30);
    EXPECT_EQ(f.hp, 6);
    EXPECT_EQ(f.damage, (std::vector<std::string>{"-999 4.000000"}));
    EXPECT_EQ(f.getDamageOverTimeLeft(), 6);  // no end: everything left
    // Two more ticks take 6 to 2 and then to the minimum, which kills.
    turns(60);
    EXPECT_EQ(f.dead, 1);
    int before = srands;
    turns(60);
    EXPECT_EQ(srands - before, 2);  // the ticks go on drawing on a dead object
    f.stopDamageOverTime(nullptr);
    before = srands;
    turns(60);
    EXPECT_EQ(srands, before);
}

TEST_F(DestructableTest, RestartingTheEndOfDamageOverTime)
{
    Crate crate;
    crate.maxHp = crate.hp = 1000;
    crate.startDamageOverTime(1, 1, 1, 2);
    // 45 turns use up 1.5 of the 2 seconds. The restart gives the full 2 seconds again, counted
    // from now, so the effect lasts through 59 more turns and ends in the 60th.
    turns(45);
    crate.restartDamageOverTimeEnd();
    EXPECT_FLOAT_EQ(crate.getDamageOverTimeTimeLeft(), 2);
    turns(59);
    EXPECT_EQ(crate.damageOverTime, 1);
    turns(1);
    EXPECT_EQ(crate.damageOverTime, 0);
    // An endless effect stays endless.
    crate.startDamageOverTime(1, 1, 1, 0);
    crate.restartDamageOverTimeEnd();
    turns(90);
    EXPECT_EQ(crate.damageOverTime, 1);
}

TEST_F(DestructableTest, IncrementsDamageEveryIntervalAndEndAfterTheirDuration)
{
    Fighter f;
    f.maxHp = f.hp = 100;
    // Negative amounts do damage, between 1 and 3 here. The end at 5.5 seconds falls halfway
    // between the fifth and a sixth tick, so the result does not hang on which of two events in
    // the same turn runs first.
    HealthIncrement* burn = f.addHealthIncrement("burn", -3, -1, 1, 5.5f);
    EXPECT_EQ(burn->damageType, -999);
    for (int second = 1; second <= 5; ++second) {
        turns(30);
        EXPECT_EQ(static_cast<int>(f.damage.size()), second);
    }
    for (const std::string& hit : f.damage) {
        // The type and its blank take five characters, and the amount begins after them.
        float amount = std::stof(hit.substr(5));
        EXPECT_EQ(hit.substr(0, 4), "-999");
        EXPECT_GE(amount, 1);
        EXPECT_LE(amount, 3);
    }
    EXPECT_EQ(f.healthIncrements.count("burn"), 1u);
    turns(15);
    EXPECT_EQ(f.healthIncrements.count("burn"), 0u);
    turns(60);
    EXPECT_EQ(f.damage.size(), 5u);
}

TEST_F(DestructableTest, IncrementsWithoutEndAndWithADeadTarget)
{
    Crate crate;
    crate.addHealthIncrement("idle", 0, 0, 1, 0);
    int before = srands;
    turns(300);
    EXPECT_EQ(srands - before, 10);  // ticks on, drawing, changing nothing
    EXPECT_EQ(crate.hp, 10);
    EXPECT_EQ(crate.healthIncrements.count("idle"), 1u);

    Crate fallen;
    fallen.addHealthIncrement("regen", 1, 1, 1, 3);
    fallen.kill();
    // The idle increment of the first crate still runs and adds one draw a second. Over the 90
    // turns that makes three, so a single draw by the dead object would show.
    before = srands;
    turns(60);
    EXPECT_EQ(crate.hp, 10);
    EXPECT_EQ(fallen.healthIncrements.count("regen"), 1u);
    turns(30);
    // Only the idle one drew: the dead target stopped regen, whose end still came.
    EXPECT_EQ(srands - before, 3);
    EXPECT_EQ(fallen.healthIncrements.count("regen"), 0u);
}

TEST_F(DestructableTest, ZeroIntervalsTickOncePerTurn)
{
    // A tick that schedules itself again must wait for the next turn, or one
    // turn would never end.
    struct Case {
        const char* what;
        void (*start)(Crate&);
    };
    const Case cases[] = {
        {"healing", [](Crate& c) { c.startHealing(1, 1, 0, 0); }},
        {"damage over time", [](Crate& c) { c.startDamageOverTime(0, 0, 0, 0); }},
        {"increment", [](Crate& c) { c.addHealthIncrement("i", 0, 0, 0, 0); }},
    };
    for (const Case& c : cases) {
        Crate crate;
        // Raised above the hit points so that healing has room in all ten turns.
        crate.maxHp = 1000;
        c.start(crate);
        int before = srands;
        turns(10);
        EXPECT_EQ(srands - before, 10) << c.what;
    }
}

TEST_F(DestructableTest, IncrementsByNameAreReplacedAndRemoved)
{
    Crate crate;
    crate.maxHp = 100;
    crate.hp = 50;
    HealthIncrement* first = crate.addHealthIncrement("h", 1, 1, 1, 0);
    HealthIncrement* second = crate.addHealthIncrement("h", 2, 2, 0.5f, 0);
    // A second call with the same name reuses the object, so a pointer from the first call now
    // shows the new settings.
    EXPECT_EQ(first, second);
    EXPECT_EQ(crate.healthIncrements.size(), 1u);
    turns(30);
    // Two ticks of 2 in one second. Had the first timer lived on, its tick would have made this
    // 55.
    EXPECT_EQ(crate.hp, 54);  // the second call's settings only
    crate.removeHealthIncrement("never added");
    crate.removeHealthIncrement("h");
    EXPECT_TRUE(crate.healthIncrements.empty());
    turns(60);
    EXPECT_EQ(crate.hp, 54);

    // A paused increment keeps its time.
    crate.addHealthIncrement("p", 1, 1, 1, 0);
    // Half of the interval passes before the pause and half after it. The 100 paused turns must
    // not count, or the tick would come early.
    turns(15);
    pauseAllBehaviors();
    turns(100);
    EXPECT_EQ(crate.hp, 54);
    resumeAllBehaviors();
    turns(15);
    EXPECT_EQ(crate.hp, 55);
}

TEST_F(DestructableTest, ADestroyedObjectTakesItsTimersAndIncrementsWithIt)
{
    // Made on the heap so that it can go while three effects are still due. A timer left behind
    // would tick within the next 90 turns and move the counter.
    auto* crate = new Crate();
    crate->addHealthIncrement("h", 1, 1, 1, 0);
    crate->startHealing(1, 1, 1, 0);
    crate->startDamageOverTime(1, 1, 1, 0);
    delete crate;
    int before = srands;
    turns(90);
    EXPECT_EQ(srands, before);
}

} // namespace
