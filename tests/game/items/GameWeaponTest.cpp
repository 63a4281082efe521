/*
 * Runs weapons through attacks, cool-downs, damage rolls, copying, targets, bonuses and use counts
 * on the turn clock. A traced weapon writes the use hook and the three attack events into one
 * list, so a test can compare their order directly. Delays are given in seconds and turn into 30
 * turns each, and the checks sit one turn before and on the due turn. Damage rolls draw from the
 * seeded shared generator, so both their results and their number of draws can be compared.
 */
#include <limits>
#include <string>
#include <vector>

#include "ItemTestSupport.h"
#include "game/items/BehaviorRegistry.h"
#include "game/items/GameWeapon.h"
#include "velmar/engine/math/Random.h"

namespace {

// Records the attack events and the hook calls in order.
class TracedWeapon : public GameWeapon {
public:
    TracedWeapon()
    {
        // The event types arrive in the trace as 9127 for begin, 9128 for fire and 9129 for end.
        // The 1 pushed by the use hook comes ahead of them.
        for (int32_t type : {kAttackBeginEvent, kAttackFireEvent, kAttackEndEvent})
            addEventListener(type, FunctorWrapper(this, &TracedWeapon::heard));
    }
    void onUse() override { trace.push_back(1); }
    void heard(Event* e) { trace.push_back(e->type); }
    std::vector<int32_t> trace;
};

class GameWeaponTest : public ItemTest {
protected:
    void TearDown() override
    {
        // Behaviours must be resumed before the base teardown so that a pause left by a failed
        // assertion cannot carry over into the next test.
        resumeAllBehaviors();
        ItemTest::TearDown();
    }
};

TEST_F(GameWeaponTest, AnAttackWithoutDelayRunsWithinTheUse)
{
    TracedWeapon w;
    ASSERT_TRUE(w.use());
    EXPECT_EQ(w.trace, (std::vector<int32_t>{1, 9127, 9128, 9129}));
}

TEST_F(GameWeaponTest, DelayedStepsComeOnTheSameLaterTurnAndCanBeCancelled)
{
    TracedWeapon w;
    w.fireDelay = 0.5f;
    ASSERT_TRUE(w.use());
    EXPECT_EQ(w.trace, (std::vector<int32_t>{1, 9127}));
    // Half a second is 15 turns. After 14 the trace still holds the hook and the begin event, and
    // the 15th turn brings fire and end together.
    turns(14);
    EXPECT_EQ(w.trace.size(), 2u);
    turns(1);
    EXPECT_EQ(w.trace, (std::vector<int32_t>{1, 9127, 9128, 9129}));

    w.trace.clear();
    ASSERT_TRUE(w.use());
    // The cancel comes at turn 10 of 15. The 30 turns that follow run well past the due turn, so
    // neither fire nor end may appear.
    turns(10);
    w.cancelAttack();
    turns(30);
    EXPECT_EQ(w.trace, (std::vector<int32_t>{1, 9127}));
}

TEST_F(GameWeaponTest, UseDuringACoolDownStartsNothing)
{
    TracedWeapon w;
    w.coolDownDuration = 0.3f;
    ASSERT_TRUE(w.use());
    w.trace.clear();
    // A refused use does not even reach the hook, which is why the trace stays empty.
    EXPECT_FALSE(w.use());
    EXPECT_TRUE(w.trace.empty());
    // 0.3 seconds at 30 turns a second is 9 turns, after which the weapon accepts a use again.
    turns(9);
    EXPECT_TRUE(w.use());
    // Reloading now also ends the cool-down.
    w.reloadNow();
    EXPECT_FALSE(w.isCoolingDown());
}

TEST_F(GameWeaponTest, APausedWeaponHoldsItsAttackAndCoolDown)
{
    TracedWeapon w;
    w.fireDelay = 0.5f;
    w.coolDownDuration = 1.0f;
    ASSERT_TRUE(w.use());
    // Five turns leave 10 of the 15 for the shot and 25 of the 30 for the cool-down. The 100
    // paused turns take nothing from either, so after the resume the shot comes 10 turns later and
    // the cool-down ends 15 turns after that.
    turns(5);
    pauseAllBehaviors();
    turns(100);
    EXPECT_EQ(w.trace.size(), 2u);
    EXPECT_TRUE(w.isCoolingDown());
    resumeAllBehaviors();
    turns(10);
    EXPECT_EQ(w.trace.size(), 4u);
    turns(14);
    EXPECT_TRUE(w.isCoolingDown());
    turns(1);
    EXPECT_FALSE(w.isCoolingDown());
}

TEST_F(GameWeaponTest, DamageRollsDrawFromTheSynchronisedGenerator)
{
    struct Case {
        const char* what;
        float minDamage, maxDamage, criticalChance, factorMin, factorMax, damageFactor;
        float expected;  // NaN: only the range is known
        int draws;
    };
    const float any = std::numeric_limits<float>::quiet_NaN();
    // A roll costs one draw even when minimum and maximum are equal. With a critical chance of 1
    // it costs three and gives 10 * 2 = 20. A negative damage factor ends at 0 instead of a
    // negative damage.
    const Case cases[] = {
        {"fixed", 10, 10, 0, 2, 2, 1, 10, 1},
        {"always critical", 10, 10, 1, 2, 2, 1, 20, 3},
        {"negative factor", 10, 10, 0, 2, 2, -1, 0, 1},
        {"negative chance draws no chance", 10, 10, -0.5f, 2, 2, 1, 10, 1},
        {"halved", 4, 4, 0, 2, 2, 0.5f, 2, 1},
        {"a range", 5, 15, 0, 2, 2, 1, any, 1},
    };
    for (const Case& c : cases) {
        GameWeapon w;
        w.minDamage = c.minDamage;
        w.maxDamage = c.maxDamage;
        w.criticalChance = c.criticalChance;
        w.criticalFactorMin = c.factorMin;
        w.criticalFactorMax = c.factorMax;
        w.damageFactor = c.damageFactor;
        seedSyncedRandom(99);
        float first = w.rollDamage();
        // Seeding sets the draw count back to zero, so the count here belongs to this one roll.
        // Peers stay in step only if they make the same number of draws.
        EXPECT_EQ(srands, c.draws) << c.what;
        // NaN never equals itself, so this test is false just for the rows that have no fixed
        // expected value.
        if (c.expected == c.expected) {
            EXPECT_FLOAT_EQ(first, c.expected) << c.what;
        } else {
            EXPECT_GE(first, c.minDamage) << c.what;
            EXPECT_LT(first, c.maxDamage) << c.what;
        }
        // Peers with the same seed roll the same damage.
        seedSyncedRandom(99);
        EXPECT_EQ(w.rollDamage(), first) << c.what;
    }
}

TEST_F(GameWeaponTest, DistanceFactorGrowsFromItsStartToTheRange)
{
    struct Case {
        float start, range, amount, distance, expected;
    };
    // Between start and range the bonus grows linearly: at 200, halfway from 100 to 300, the
    // factor is 1 + 0.5 * 100 / 200 = 1.25. Below the start it is 1, and beyond the range it stays
    // at 1 + amount.
    const Case cases[] = {
        {100, 300, 0.5f, 50, 1.0f},   {100, 300, 0.5f, 200, 1.25f}, {100, 300, 0.5f, 300, 1.5f},
        {100, 300, 0.5f, 1000, 1.5f}, {100, 300, 0.5f, 100, 1.0f},
        // A start at the range: full factor from the start on, never a division by zero.
        {300, 300, 0.5f, 300, 1.5f},  {300, 300, 0.5f, 299, 1.0f},
        // A start beyond the range.
        {400, 300, 0.5f, 450, 1.5f},
    };
    for (const Case& c : cases) {
        GameWeapon w;
        w.distanceDamageStart = c.start;
        w.range = c.range;
        w.distanceDamageAmount = c.amount;
        EXPECT_FLOAT_EQ(w.getDistanceFactor(c.distance), c.expected)
            << c.start << " " << c.range << " " << c.distance;
    }
}

TEST_F(GameWeaponTest, ACopyTakesTheAttackButNotTheAimModelOrCriticals)
{
    GameWeapon catalogue;
    EventDispatcher target;
    catalogue.range = 400;
    catalogue.minDamage = 3;
    catalogue.maxDamage = 7;
    catalogue.coolDownDuration = 0.25f;
    catalogue.maxUses = 30;
    catalogue.groupSize = 10;
    catalogue.attackKind = 2;
    catalogue.maxAimAngle = 30;
    catalogue.modelName = "gun.vqb2";
    catalogue.criticalChance = 0.5f;
    catalogue.criticalFactorMax = 4;
    catalogue.fireSounds = {"a.wav", "b.wav"};
    catalogue.loopSoundName = "loop.wav";
    catalogue.windUpSoundName = "windup.wav";
    catalogue.objectId = 201;
    catalogue.upgradeCost->add("gold", 5);
    catalogue.setTarget(&target);
    catalogue.addStatModification("mod", "range", false, 100, 0);

    GameWeapon copy(&catalogue);
    // The copy gets 400 + 100 as a plain value with no modification behind it, so nothing on the
    // copy can take the 100 off again.
    EXPECT_EQ(copy.range, 500);  // the modified value, as it stands
    EXPECT_FALSE(copy.hasStatModifications());
    EXPECT_EQ(copy.minDamage, 3);
    EXPECT_EQ(copy.maxDamage, 7);
    EXPECT_EQ(copy.coolDownDuration, 0.25f);
    EXPECT_EQ(copy.getStat("coolDownDuration"), 0.25f);
    EXPECT_EQ(copy.getStat("groupSize"), 10);
    EXPECT_EQ(copy.attackKind, 2);
    EXPECT_EQ(copy.fireSounds, catalogue.fireSounds);
    EXPECT_EQ(copy.loopSoundName, "loop.wav");
    EXPECT_EQ(copy.windUpSoundName, "windup.wav");
    EXPECT_EQ(copy.objectId, 201);
    EXPECT_EQ(copy.upgradeCost->get("gold"), 5);
    EXPECT_EQ(copy.target, &target);
    EXPECT_EQ(copy.maxAimAngle, 0);
    EXPECT_TRUE(copy.modelName.empty());
    EXPECT_EQ(copy.criticalChance, 0);
    EXPECT_EQ(copy.criticalFactorMax, 2);

    // Without a source the attack data return to their defaults.
    copy.copySettingsFrom(nullptr);
    EXPECT_EQ(copy.range, 999999);
    EXPECT_EQ(copy.attackKind, -1);
    EXPECT_TRUE(copy.fireSounds.empty());
    EXPECT_TRUE(copy.windUpSoundName.empty());
    EXPECT_EQ(copy.target, nullptr);
    EXPECT_EQ(copy.upgradeCost->get("gold"), 0);
    EXPECT_EQ(copy.maxUses, 30);  // the usable settings stay
}

TEST_F(GameWeaponTest, StatSettersClampAndTheGroupSizeSetterDoesNot)
{
    GameWeapon w;
    w.setStat("stunChance", 1.5f);
    w.setStat("spread", -3);
    w.setStat("range", -10);
    EXPECT_EQ(w.stunChance, 1);
    EXPECT_EQ(w.spread, 0);
    EXPECT_EQ(w.range, 0);
    struct L : public Object {
        int heard = 0;
        void on(float) { ++heard; }
    } listener;
    w.addPropertyListener("groupSize", FunctorWrapper(&listener, &L::on));
    // The direct setter stores the value beyond the stat's maximum of 999999 and tells no
    // listener. Setting the same number through the stat cuts it to 999999, and since that moves
    // the value, the listener hears it once.
    w.setGroupSize(2000000);
    EXPECT_EQ(w.getGroupSize(), 2000000);
    EXPECT_EQ(listener.heard, 0);
    w.setStat("groupSize", 2000000);
    EXPECT_EQ(w.getGroupSize(), 999999);
    EXPECT_EQ(listener.heard, 1);
    // The listener is declared after the weapon and is destroyed first, so its registration is
    // removed while both still exist.
    w.removeAllPropertyListenersOf(&listener);
}

TEST_F(GameWeaponTest, ADeletedTargetIsForgotten)
{
    GameWeapon w;
    auto* target = new EventDispatcher();
    w.setTarget(target);
    delete target;
    // The weapon listens to the target's "deleted" property and clears its pointer from there.
    // Without that it would keep a dangling pointer.
    EXPECT_EQ(w.target, nullptr);
    // Retargeting drops the listener on the old target.
    EventDispatcher a, b;
    w.setTarget(&a);
    w.setTarget(&b);
    EXPECT_FALSE(a.hasPropertyListenerOf("deleted", &w));
    EXPECT_TRUE(b.hasPropertyListenerOf("deleted", &w));
}

TEST_F(GameWeaponTest, DamageBonusesFollowTheirSource)
{
    GameWeapon w;
    EventDispatcher wielder;
    wielder.addFloatProperty("level", 3, true);
    // The two numbers act as a factor and a spread around it: level 3 gives 3 * (2 - 1) = 3 for
    // the minimum and 3 * (2 + 1) = 9 for the maximum.
    w.bindDamageBonus("level", &wielder, "level", 2, 1);
    EXPECT_EQ(w.minDamageBonus, 3);
    EXPECT_EQ(w.maxDamageBonus, 9);
    wielder.setFloatProperty("level", 4);
    EXPECT_EQ(w.minDamageBonus, 4);
    EXPECT_EQ(w.maxDamageBonus, 12);
    // Binding again under the tag replaces the pair.
    w.bindDamageBonus("level", &wielder, "level", 1, 0);
    EXPECT_EQ(w.minDamageBonus, 4);
    EXPECT_EQ(w.maxDamageBonus, 4);
    // One binding makes two modifications, one for each bonus. A count of 2 instead of 4 shows
    // that the earlier pair is gone.
    EXPECT_EQ(w.modifications.size(), 2u);
}

TEST_F(GameWeaponTest, UseCountsSeenAsIntegers)
{
    GameWeapon w;
    w.maxUses = 30;
    w.setGroupSize(10);
    // Of 25 uses the current group takes its full size of 10, and the other 15 are the reserve.
    w.setUsesWithGroup(25);
    EXPECT_EQ(w.getUses(), 25);
    EXPECT_EQ(w.getGroupUses(), 10);
    EXPECT_EQ(w.getReserveUses(), 15);
    w.removeUsesWithGroup(4);
    EXPECT_EQ(w.getGroupUses(), 6);
    // Adding 10 would carry both counts past their limits, so the total stops at the maximum of 30
    // and the group at its size of 10.
    w.addUsesWithGroup(10);
    EXPECT_EQ(w.getUses(), 30);
    EXPECT_EQ(w.getGroupUses(), 10);
}

} // namespace
