/*
 * Covers stats, which are float variables bound by name to a minimum, a maximum and a starting
 * value, and the modifications stacked on them. Each modification remembers the amount it really
 * changed, so removing it restores the right value even after clamping. Modifications can end by
 * id, by tag, by time on the turn clock, or with the source object they are bound to. Most tests
 * start from the same object, with power at 8 between 0 and 10, and speed at 10 with bounds too
 * wide to matter.
 */
#include <string>
#include <vector>

#include "ItemTestSupport.h"
#include "game/items/Stats.h"
#include "game/items/Usable.h"
#include "velmar/engine/core/EventDispatcher.h"

namespace {

// The shape catalogue entries have: stats over a usable object.
class StatObject : public Stats<Usable<Object> > {
public:
    StatObject()
    {
        // The last argument is the starting value and replaces the zero set in the field. The two
        // before it are the bounds used by later sets.
        addStat("power", &power, 0.0f, 10.0f, 8.0f);
        addStat("speed", &speed, -999999.0f, 999999.0f, 10.0f);
    }
    float power = 0.0f;
    float speed = 0.0f;
};

class StatsTest : public ItemTest {};

TEST_F(StatsTest, SetsAreClampedAndModificationsRecordWhatReallyChanged)
{
    StatObject object;
    object.setStat("power", 13.0f);
    EXPECT_EQ(object.getStat("power"), 10.0f);
    object.setStat("power", 8.0f);

    // 8 + 5 would be 13, but the maximum of 10 leaves only 2 applied. Removal takes back those 2
    // and returns to 8; taking back the requested 5 would end at 5.
    int32_t id = object.addStatModification("boost", "power", false, 5.0f, 0.0f);
    ASSERT_GE(id, 0);
    EXPECT_EQ(object.getStat("power"), 10.0f);
    EXPECT_EQ(object.modifications.front()->appliedAmount, 2.0f);
    EXPECT_EQ(object.getBaseStat("power"), 8.0f);
    // The property is the stat: reads through the engine agree.
    EXPECT_EQ(object.getFloatProperty("power"), 10.0f);

    object.removeStatModification(id);
    EXPECT_EQ(object.getStat("power"), 8.0f);
    EXPECT_FALSE(object.hasStatModifications());
}

TEST_F(StatsTest, MultipliersBecomeFixedAddendsInTheOrderAdded)
{
    StatObject object;
    // The first multiplier turns 10 into 15 and is kept as an addend of 5. The second doubles that
    // 15 and is kept as 15, so removing the first leaves 10 + 15 = 25 and not 10 * 2 = 20.
    int32_t first = object.addStatModification("a", "speed", true, 1.5f, 0.0f);
    EXPECT_EQ(object.getStat("speed"), 15.0f);
    object.addStatModification("b", "speed", true, 2.0f, 0.0f);
    EXPECT_EQ(object.getStat("speed"), 30.0f);
    object.removeStatModification(first);
    EXPECT_EQ(object.getStat("speed"), 25.0f);
}

TEST_F(StatsTest, RemovingOneOfTwoLeavesTheOtherAsIfAlone)
{
    StatObject object;
    object.setStat("power", 4.0f);
    int32_t a = object.addStatModification("a", "power", false, 5.0f, 0.0f);  // 9
    object.addStatModification("b", "power", false, 3.0f, 0.0f);              // clamped to 10, applied 1
    EXPECT_EQ(object.getStat("power"), 10.0f);
    // With the first one gone, the second is applied afresh to the base: 4 + 3 = 7. Its applied
    // amount grows from the clamped 1 to the full 3.
    object.removeStatModification(a);
    EXPECT_EQ(object.getStat("power"), 7.0f);
    EXPECT_EQ(object.modifications.front()->appliedAmount, 3.0f);
}

TEST_F(StatsTest, NeutralAmountsCreateNothing)
{
    struct Case {
        bool multiplier;
        float amount;
    };
    // Times 1 and plus 0 change nothing, so both return -1 instead of an id and leave the list
    // empty.
    for (Case c : {Case{true, 1.0f}, Case{false, 0.0f}}) {
        StatObject object;
        EXPECT_EQ(object.addStatModification("t", "speed", c.multiplier, c.amount, 0.0f), -1);
        object.modifyAllStats("t", c.multiplier, c.amount, 0.0f);
        EXPECT_FALSE(object.hasStatModifications()) << c.multiplier;
    }
}

TEST_F(StatsTest, ModifyAllStatsAddsOnePerStatInNameOrder)
{
    StatObject object;
    object.setStat("power", 2.0f);
    // Each stat gets its own modification under the shared tag, so one removal by tag undoes them
    // all: power goes from 2 to 4 and back, speed from 10 to 20 and back.
    object.modifyAllStats("all", true, 2.0f, 0.0f);
    std::vector<std::string> stats;
    for (StatModification* m : object.modifications)
        stats.push_back(m->stat);
    EXPECT_EQ(stats, (std::vector<std::string>{"power", "speed"}));
    EXPECT_EQ(object.getStat("power"), 4.0f);
    EXPECT_EQ(object.getStat("speed"), 20.0f);
    object.removeStatModificationsByTag("all");
    EXPECT_EQ(object.getStat("power"), 2.0f);
    EXPECT_EQ(object.getStat("speed"), 10.0f);
}

TEST_F(StatsTest, TimedModificationsExpireOnTheTurnClockAndPauseWithTheObject)
{
    StatObject object;
    object.addStatModification("timed", "speed", false, 5.0f, 2.0f);
    // Two seconds are 60 turns, so the value still holds after 59 and falls back on the 60th.
    turns(59);
    EXPECT_EQ(object.getStat("speed"), 15.0f);
    turns(1);
    EXPECT_EQ(object.getStat("speed"), 10.0f);
    EXPECT_FALSE(object.hasStatModifications());

    // Removed by tag first: the pending expiry later finds nothing.
    object.addStatModification("timed", "speed", false, 5.0f, 2.0f);
    object.removeStatModificationsByTag("timed");
    int32_t kept = object.addStatModification("kept", "speed", false, 1.0f, 0.0f);
    // The removed modification would have expired on turn 60. Running past it shows that the stale
    // call does not touch the newer one, and speed stays at 10 + 1.
    turns(61);
    EXPECT_EQ(object.getStat("speed"), 11.0f);
    object.removeStatModification(kept);

    // Paused calls keep their time left.
    object.addStatModification("timed", "speed", false, 5.0f, 2.0f);
    turns(30);
    // Thirty of the 60 turns are used up here. The 100 paused turns count for nothing, so expiry
    // comes exactly 30 turns after the resume.
    turnCalls().pauseCallsOf(&object, -1);
    turns(100);
    EXPECT_EQ(object.getStat("speed"), 15.0f);
    turnCalls().resumeCallsOf(&object, -1);
    turns(29);
    EXPECT_EQ(object.getStat("speed"), 15.0f);
    turns(1);
    EXPECT_EQ(object.getStat("speed"), 10.0f);
}

TEST_F(StatsTest, TheFrameClockDoesNotAdvanceStatExpiry)
{
    StatObject object;
    object.addStatModification("timed", "speed", false, 5.0f, 0.1f);
    // Running the default call manager must not bring the expiry closer, because game state
    // follows turns and not frames. The 0.1 seconds then take 3 turns.
    for (int i = 0; i < 10; ++i)
        ScheduledCallManager::getDefault().run();
    EXPECT_EQ(object.getStat("speed"), 15.0f);
    turns(3);
    EXPECT_EQ(object.getStat("speed"), 10.0f);
}

TEST_F(StatsTest, BoundsAndDeclarations)
{
    StatObject object;
    // The initial value is not clamped; the next set is.
    float odd = 0.0f;
    object.addStat("odd", &odd, 0.0f, 1.0f, 5.0f);
    EXPECT_EQ(object.getStat("odd"), 5.0f);
    object.setStat("odd", object.getStat("odd"));
    EXPECT_EQ(odd, 1.0f);
    float wide = 0.0f;
    // With the bounds the wrong way round, 0 is raised to 10 and then cut to 2, so every set ends
    // at 2.
    object.addStat("inverted", &wide, 10.0f, 2.0f, 0.0f);
    object.setStat("inverted", 0.0f);
    EXPECT_EQ(wide, 2.0f);  // the maximum wins
    object.setStat("inverted", 50.0f);
    EXPECT_EQ(wide, 2.0f);

    EXPECT_EQ(object.getStat("missing"), 0.0f);
    EXPECT_EQ(object.getStatMin("missing"), 0.0f);
    // Setting an undeclared stat does not create it, and reading one gives 0.
    object.setStat("missing", 3.0f);
    EXPECT_EQ(object.getStat("missing"), 0.0f);
    // A modification of an undeclared stat is listed, found by tag, and changes nothing.
    object.addStatModification("ghost", "missing", false, 3.0f, 0.0f);
    EXPECT_TRUE(object.hasStatModificationTag("ghost"));
    EXPECT_FALSE(object.hasStatModificationTag("ghos"));
    EXPECT_EQ(object.modifications.back()->appliedAmount, 0.0f);
}

TEST_F(StatsTest, BoundModificationsFollowTheirSource)
{
    StatObject object;
    auto* source = new EventDispatcher();
    source->addFloatProperty("bonus", 3.0f, true);
    // The source's value is scaled by the last argument: 10 + 3 * 2 = 16, and 10 + 4 * 2 = 18 once
    // the source changes.
    int32_t id = object.addBoundStatModification("bound", "speed", source, "bonus", false, 2.0f);
    EXPECT_EQ(object.getStat("speed"), 16.0f);

    source->setFloatProperty("bonus", 4.0f);
    EXPECT_EQ(object.getStat("speed"), 18.0f);
    ASSERT_EQ(object.modifications.size(), 1u);
    // A change of the source replaces the modification with a new one, so the id returned at
    // binding no longer finds it. Use the tag to remove a bound modification later.
    EXPECT_NE(object.modifications.front()->id, id);

    // Deleting the source also takes its modification away, and speed returns to its own 10.
    delete source;
    EXPECT_EQ(object.getStat("speed"), 10.0f);
    EXPECT_FALSE(object.hasStatModifications());
    EXPECT_EQ(object.addBoundStatModification("bound", "speed", nullptr, "bonus", false, 1.0f), -1);
}

TEST_F(StatsTest, ASourceOutlivingItsStatObjectIsHarmless)
{
    auto* source = new EventDispatcher();
    source->addFloatProperty("bonus", 3.0f, true);
    {
        // The inner scope destroys the stat object while the source lives on. The later change and
        // deletion of the source must not call back into the dead object.
        StatObject object;
        object.addBoundStatModification("bound", "speed", source, "bonus", false, 1.0f);
    }
    source->setFloatProperty("bonus", 9.0f);
    delete source;
    flushReleasedObjects();
}

TEST_F(StatsTest, ChangesNotifyOnlyWhenTheValueMoves)
{
    StatObject object;
    std::vector<float> seen;
    struct Listener : public Object {
        std::vector<float>* seen = nullptr;
        void heard(float v) { seen->push_back(v); }
    } listener;
    listener.seen = &seen;
    object.addPropertyListener("power", FunctorWrapper(&listener, &Listener::heard));
    // Starting from 8, the set to 10 and the step down to 7 are the two moves that the listener
    // hears.
    object.setStat("power", 10.0f);
    object.setStat("power", 12.0f);  // clamped to the same 10: nothing
    object.addToStat("power", -3.0f);
    EXPECT_EQ(seen, (std::vector<float>{10.0f, 7.0f}));
    object.removeAllPropertyListenersOf(&listener);
}

TEST_F(StatsTest, CopyStatsTakesMatchingBoundValuesThroughTheClamp)
{
    StatObject from;
    from.setStat("power", 9.0f);
    from.setStat("speed", 100.0f);
    from.addFloatProperty("loose", 4.0f, true);  // not bound to a variable: ignored
    StatObject to;
    float loose = 0.0f;
    to.addStat("loose", &loose, 0.0f, 100.0f, 1.0f);
    // The target's own maximum applies to copied values, so the 9 from the source arrives as 5.
    to.statMaxima["power"] = 5.0f;
    to.copyStats(&from);
    EXPECT_EQ(to.getStat("power"), 5.0f);
    EXPECT_EQ(to.getStat("speed"), 100.0f);
    EXPECT_EQ(to.getFloatProperty("loose"), 1.0f);
    // An object without stats has nothing to match, so copying from it leaves the values as they
    // are.
    Object bare;
    to.copyStats(&bare);
    EXPECT_EQ(to.getStat("speed"), 100.0f);
}

TEST_F(StatsTest, RemoveAllEndsAtTheBaseValues)
{
    StatObject object;
    // Speed goes 10 * 3 = 30 and then 26, and power drops to 6. Removing everything must undo the
    // clamped, multiplied and timed ones alike, and the 200 turns at the end run past the 150 of
    // the timed one.
    object.addStatModification("a", "speed", true, 3.0f, 0.0f);
    object.addStatModification("b", "speed", false, -4.0f, 0.0f);
    object.addStatModification("c", "power", false, -2.0f, 5.0f);
    object.removeAllStatModifications();
    EXPECT_EQ(object.getStat("speed"), 10.0f);
    EXPECT_EQ(object.getStat("power"), 8.0f);
    EXPECT_FALSE(object.hasStatModifications());
    turns(200);  // the released expiry finds nothing
}

} // namespace
