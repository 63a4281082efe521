/*
 * Checks how a usable item counts its uses, empties and refills its clip, and refuses use while a
 * cool-down or reload runs. UsableObject puts the behaviour on a bare Object, and arm() gives it
 * limits and a first supply. A test then acts on the item, moves time on with turns() and reads
 * counts and flags. Thirty turns make a second, so a 2 s reload takes 60 turns. The calls that end
 * a cool-down or reload wait on the turn clock under their object, so they can be paused or
 * dropped with it.
 */
#include <vector>

#include "ItemTestSupport.h"
#include "game/items/Usable.h"

namespace {

class UsableObject : public Usable<Object> {
public:
    // A clip weapon: 30 uses, 10 a clip, 0.5 s cool-down, 2 s reload.
    void arm(float max, float group, int32_t start, float coolDown, float reloadTime)
    {
        // The limits go in before addUses() because they cap what it adds: with a maximum of 0, a
        // start of 5 leaves the count at 0.
        maxUses = max;
        groupSize = group;
        coolDownDuration = coolDown;
        reloadDuration = reloadTime;
        addUses(start, true);
    }
};

// Counts the forced notifications of the two flags.
struct FlagLog : public Object {
    // The values as they arrived, oldest first: 1 when the flag goes on, 0 when it goes off.
    std::vector<int> coolDown;
    std::vector<int> reload;
    void onCoolDown(int32_t v) { coolDown.push_back(v); }
    void onReload(int32_t v) { reload.push_back(v); }
};

class UsableTest : public ItemTest {};

TEST_F(UsableTest, ClipsEmptyAndReloadOnTheTurnClock)
{
    UsableObject gun;
    gun.arm(30, 10, 30, 0.5f, 2.0f);
    ASSERT_EQ(gun.uses, 30);
    ASSERT_EQ(gun.groupUses, 10);
    // Each of the first nine shots starts a cool-down that would refuse the next one, so it is
    // cancelled rather than waited out; no turn passes in this loop.
    for (int shot = 1; shot <= 10; ++shot) {
        ASSERT_TRUE(gun.use()) << shot;
        if (shot < 10) {
            EXPECT_TRUE(gun.isCoolingDown());
            gun.cancelCoolDown();
        }
    }
    EXPECT_EQ(gun.uses, 20);
    EXPECT_EQ(gun.groupUses, 0);
    // The shot that empties the clip starts a reload instead of a cool-down.
    EXPECT_FALSE(gun.isCoolingDown());
    EXPECT_TRUE(gun.isReloading());
    EXPECT_FALSE(gun.canUse());

    // Half of the 60 turns pass here. The 29 below reach turn 59, still reloading, and the reload
    // ends on turn 60.
    turns(30);
    EXPECT_FLOAT_EQ(gun.getReloadRemaining(), 1.0f);
    EXPECT_FLOAT_EQ(gun.getReloadElapsed() + gun.getReloadRemaining(), 2.0f);
    EXPECT_FLOAT_EQ(gun.getReloadProgress(), 0.5f);
    turns(29);
    EXPECT_TRUE(gun.isReloading());
    turns(1);
    EXPECT_FALSE(gun.isReloading());
    EXPECT_EQ(gun.groupUses, 10);
    EXPECT_TRUE(gun.canUse());
}

TEST_F(UsableTest, CoolDownBlocksUseUntilItsTurnComes)
{
    UsableObject gun;
    gun.arm(0, 0, 0, 0.2f, 0.0f);  // unlimited, no clips
    ASSERT_TRUE(gun.use());
    EXPECT_FALSE(gun.use());
    float previous = gun.getCoolDownRemaining();
    EXPECT_FLOAT_EQ(previous, 0.2f);
    // 0.2 s is 6 turns of 1/30 s. The last of them ends the cool-down, so the step is compared
    // just while the flag is still on.
    for (int t = 0; t < 6; ++t) {
        EXPECT_FLOAT_EQ(gun.getCoolDownElapsed() + gun.getCoolDownRemaining(), 0.2f);
        turns(1);
        if (gun.isCoolingDown()) {
            EXPECT_FLOAT_EQ(previous - gun.getCoolDownRemaining(), 1.0f / 30.0f);
            previous = gun.getCoolDownRemaining();
        }
    }
    EXPECT_FALSE(gun.isCoolingDown());
    turns(1);
    EXPECT_FALSE(gun.isCoolingDown());
    EXPECT_TRUE(gun.use());
    gun.cancelCoolDown();
    EXPECT_TRUE(gun.use());
    EXPECT_EQ(gun.getCoolDownRemaining() > 0.0f, true);
}

TEST_F(UsableTest, CountsAndTheirCaps)
{
    struct Case {
        const char* what;
        float maxUses, groupSize;
        int32_t start;
        int32_t removeThenFinish;  // uses removed without the group, then a finished reload
        int32_t uses, groupUses;
    };
    const Case cases[] = {
        // The last four uses fill the clip only to four.
        {"short clip", 30, 10, 30, 26, 4, 4},
        // Without groups the group count stays 0.
        {"no groups", 30, 0, 12, 2, 10, 0},
        // Unlimited items keep no count at all: the cap is maxUses whatever it is.
        {"unlimited", 0, 0, 5, 0, 0, 0},
        // Unlimited with clips: a reload fills the whole clip.
        {"unlimited clips", 0, 6, 5, 0, 0, 6},
    };
    for (const Case& c : cases) {
        UsableObject item;
        item.autoReload = 0;
        item.arm(c.maxUses, c.groupSize, c.start, 0.0f, 0.0f);
        // For the short clip, 30 uses less 26 leave 4, and finishReload() gives the clip the
        // smaller of 4 and 10.
        item.removeUses(c.removeThenFinish, false);
        item.finishReload();
        EXPECT_EQ(item.uses, c.uses) << c.what;
        EXPECT_EQ(item.getGroupUses(), c.groupUses) << c.what;
    }
}

TEST_F(UsableTest, WithoutGroupsUseDependsOnlyOnUsesAndCoolDown)
{
    UsableObject item;
    item.arm(0, 0, 0, 0.0f, 0.0f);
    EXPECT_EQ(item.getGroupUses(), 0);
    EXPECT_FALSE(item.isGroupEmpty());
    EXPECT_FALSE(item.isOutOfUses());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(item.use());
    item.reload(false);
    EXPECT_FALSE(item.isReloading());

    UsableObject limited;
    limited.arm(2, 0, 2, 0.0f, 0.0f);
    EXPECT_TRUE(limited.use());
    EXPECT_TRUE(limited.use());
    EXPECT_TRUE(limited.isOutOfUses());
    EXPECT_TRUE(limited.isEmpty());
    EXPECT_FALSE(limited.use());
    EXPECT_EQ(limited.uses, 0);
}

TEST_F(UsableTest, ReloadShortcutsAndTheirNotifications)
{
    UsableObject gun;
    gun.arm(30, 10, 30, 0.0f, 1.0f);
    FlagLog log;
    gun.addPropertyListener("coolingDown", FunctorWrapper(&log, &FlagLog::onCoolDown));
    gun.addPropertyListener("reloading", FunctorWrapper(&log, &FlagLog::onReload));

    // A full clip finishes at once, still announcing the end of a reload.
    gun.reload(false);
    EXPECT_FALSE(gun.isReloading());
    EXPECT_EQ(log.reload, (std::vector<int>{0}));

    gun.removeUses(3, true);  // 27 / 7
    gun.reload(false);
    EXPECT_TRUE(gun.isReloading());
    EXPECT_EQ(gun.groupUses, 0);  // a reload empties the clip
    EXPECT_EQ(gun.uses, 27);
    // Instant: refilled now; the pending end still fires later and refills again.
    gun.reload(true);
    EXPECT_FALSE(gun.isReloading());
    EXPECT_EQ(gun.groupUses, 10);
    gun.removeUses(2, true);  // 25 / 8
    // The end scheduled by reload(false) is due 30 turns after it. It finds 8 in the clip and
    // fills it back to 10.
    turns(30);
    EXPECT_EQ(gun.groupUses, 10);
    // In order: the full clip's immediate end, the start, the instant end, and the pending end
    // that came 30 turns later.
    EXPECT_EQ(log.reload, (std::vector<int>{0, 1, 0, 0}));

    gun.removeUses(1, true);
    gun.reload(false);
    // Cancelling a reload leaves the clip full, although reload() had emptied it.
    gun.cancelReload();
    EXPECT_FALSE(gun.isReloading());
    EXPECT_EQ(gun.groupUses, 10);
    EXPECT_TRUE(log.coolDown.empty());
    // log is destroyed before gun, being declared after it, so its listeners must come off here.
    gun.removeAllPropertyListenersOf(&log);
}

TEST_F(UsableTest, EmptyingAndGroupArithmetic)
{
    UsableObject gun;
    gun.autoReload = 0;
    gun.arm(40, 10, 25, 0.0f, 0.0f);
    EXPECT_EQ(gun.groupUses, 10);
    gun.emptyGroup(false);  // the clip's uses stay in the total
    EXPECT_EQ(gun.uses, 25);
    EXPECT_EQ(gun.groupUses, 0);
    EXPECT_FALSE(gun.canUse());
    gun.finishReload();
    gun.emptyGroup(true);  // they leave it
    EXPECT_EQ(gun.uses, 15);
    // From 15 uses and an empty clip, two groups add 20 and fill the clip to its limit of 10;
    // taking three away removes 30 and empties it.
    gun.addGroups(2);
    EXPECT_EQ(gun.uses, 35);
    EXPECT_EQ(gun.groupUses, 10);
    gun.removeGroups(3);
    EXPECT_EQ(gun.uses, 5);
    EXPECT_EQ(gun.groupUses, 0);
    gun.setUses(9, true);  // the four added go into the clip too
    EXPECT_EQ(gun.uses, 9);
    EXPECT_EQ(gun.groupUses, 4);
    gun.removeAllUses();
    EXPECT_EQ(gun.uses, 0);
    EXPECT_EQ(gun.groupUses, 0);
}

TEST_F(UsableTest, AutoReloadStartsWhenAClipRunsDryAndSettingTheSameCountTriggersIt)
{
    UsableObject gun;
    gun.arm(20, 5, 20, 0.0f, 1.0f);
    gun.emptyGroup(false);
    EXPECT_TRUE(gun.isReloading());
    turns(30);
    EXPECT_EQ(gun.groupUses, 5);

    gun.autoReload = 0;
    gun.emptyGroup(false);
    gun.autoReload = 1;
    EXPECT_FALSE(gun.isReloading());
    // Switching autoReload on does not look at the clip. Setting the count does, even when it
    // stays the same, and so starts the reload.
    gun.setUses(gun.uses, true);
    EXPECT_TRUE(gun.isReloading());
}

TEST_F(UsableTest, PausedCallsFreezeTheReload)
{
    UsableObject gun;
    gun.arm(20, 5, 20, 0.0f, 1.0f);
    gun.emptyGroup(false);
    turns(10);
    turnCalls().pauseCallsOf(&gun, -1);
    turns(100);
    EXPECT_TRUE(gun.isReloading());
    // 10 of the 30 turns ran before the pause, and the 100 paused ones count for nothing, so 20
    // are left.
    EXPECT_FLOAT_EQ(gun.getReloadRemaining(), 20.0f / 30.0f);
    turnCalls().resumeCallsOf(&gun, -1);
    turns(20);
    EXPECT_FALSE(gun.isReloading());
}

TEST_F(UsableTest, AReloadEndsACoolDownFirst)
{
    UsableObject gun;
    gun.arm(20, 5, 20, 1.0f, 1.0f);
    ASSERT_TRUE(gun.use());
    ASSERT_TRUE(gun.isCoolingDown());
    gun.reload(false);
    EXPECT_FALSE(gun.isCoolingDown());
    EXPECT_TRUE(gun.isReloading());
    EXPECT_EQ(gun.getCoolDownRemaining(), 0.0f);
    EXPECT_EQ(gun.getCoolDownProgress(), 0.0f);
}

TEST_F(UsableTest, DeletingTheObjectDropsItsPendingCalls)
{
    auto* gun = new UsableObject();
    gun->arm(20, 5, 20, 1.0f, 1.0f);
    gun->use();
    EXPECT_GT(turnCalls().getCount(), 0u);
    delete gun;
    // 60 turns go past the 30 at which the cool-down's end was due.
    turns(60);  // nothing fires on the dead object
}

} // namespace
