/*
 * Exercises pausing, registration and priority of behaviours through a small ticker whose call
 * falls due after one second, which is 30 turns at the fixture's rate. The pause state belongs to
 * no single behaviour, so the fixture resumes everything before the base teardown, even when a
 * test stops halfway.
 */
#include "ItemTestSupport.h"
#include "game/items/BehaviorRegistry.h"
#include "game/items/GameBehavior.h"
#include "velmar/engine/core/DataCollection.h"

namespace {

class Ticker : public GameBehavior<EventDispatcher> {
public:
    explicit Ticker(bool canPause)
    {
        if (canPause)
            setPausable();
        turnCalls().schedule(FunctorWrapper(this, &Ticker::fire), nullptr, 1.0f);
    }
    void fire() { ++fired; }
    int fired = 0;
};

class GameBehaviorTest : public ItemTest {
protected:
    void TearDown() override
    {
        resumeAllBehaviors();
        ItemTest::TearDown();
    }
};

TEST_F(GameBehaviorTest, PausesAreNotCountedAndOnlyPausableBehavioursFreeze)
{
    Ticker frozen(true), free(false);
    pauseAllBehaviors();
    pauseAllBehaviors();
    EXPECT_TRUE(areBehaviorsPaused());
    EXPECT_TRUE(frozen.paused);
    EXPECT_FALSE(free.paused);
    // Forty turns pass the 30-turn delay, so the free ticker fires. The frozen one uses up none of
    // its delay and still needs the full 30 turns after the resume.
    turns(40);
    EXPECT_EQ(frozen.fired, 0);
    EXPECT_EQ(free.fired, 1);
    resumeAllBehaviors();
    EXPECT_FALSE(frozen.paused);
    turns(30);
    EXPECT_EQ(frozen.fired, 1);
    resumeAllBehaviors();  // without a pause: nothing
    EXPECT_FALSE(areBehaviorsPaused());
}

TEST_F(GameBehaviorTest, BehavioursMadeDuringAPauseRunAndTheRegistryForgetsTheDead)
{
    pauseAllBehaviors();
    Ticker late(true);
    // The pause reaches just the behaviours that exist when it is called, so a pausable one made
    // afterwards keeps running.
    turns(30);
    EXPECT_EQ(late.fired, 1);
    resumeAllBehaviors();

    auto* gone = new Ticker(true);
    EXPECT_TRUE(getBehaviorRegistry().contains(gone));
    int before = static_cast<int>(getBehaviorRegistry().getVector().size());
    delete gone;
    EXPECT_EQ(static_cast<int>(getBehaviorRegistry().getVector().size()), before - 1);
    pauseAllBehaviors();  // must not reach the deleted one
    resumeAllBehaviors();
}

TEST_F(GameBehaviorTest, PriorityIsNeverNegative)
{
    Ticker t(false);
    t.setUpdatePriority(-5);
    EXPECT_EQ(t.updatePriority, 0);
    t.setUpdatePriority(3);
    EXPECT_EQ(t.updatePriority, 3);
}

} // namespace
