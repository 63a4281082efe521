#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "tests/game/app/TurnLoopTestSupport.h"
#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/scene/FrameAnimationFreeze.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/ui/Window.h"

namespace {

using namespace turnlooptest;

// What one frame did, in order: "e<N>" a global event, "<layer>.update", "act<N>" an action.
std::vector<std::string> steps;

// Adds note-taking to whichever layer class is given as Base, so one template serves the top, 2D
// and 3D layers. Base's own update is not called.
template <class Base>
class StepLayer : public Base {
public:
    explicit StepLayer(std::string label) : label(std::move(label)) {}
    void update() override
    {
        // The note is written before the hook runs, so a hook that changes the screen still leaves
        // its layer's update in the list.
        steps.push_back(label + ".update");
        if (onUpdate)
            onUpdate();
    }
    // Screens change at once.
    int32_t transitionIn() override { return 0; }
    // With 0 from both calls there is no cover to wait for, which lets enter() check the new state
    // straight after setState.
    int32_t transitionOut() override { return 0; }
    std::string label;
    std::function<void()> onUpdate;
};

// Notes each action by its type and reports success; messages are ignored, since these tests look
// only at the order within a frame.
class StepController : public GameActionController {
public:
    bool executeAction(const TurnActionRecord& action) override
    {
        steps.push_back("act" + std::to_string(action.actionType));
        return true;
    }
    void receiveMessage(int32_t, int32_t, const uint8_t*, int32_t) override {}
};

// Notes the frame's global events; 17 and 18 with whether the graphics lock was held.
class EventNotes : public Object {
public:
    EventNotes()
    {
        for (int32_t type : kTypes)
            addGlobalEventListener(type, FunctorWrapper(this, &EventNotes::heard));
    }
    // Listeners are global and hold a pointer to this object, so they must be removed before it
    // dies. The wrapper is built again from the same object and method.
    ~EventNotes() override
    {
        for (int32_t type : kTypes)
            removeGlobalEventListener(type, FunctorWrapper(this, &EventNotes::heard));
    }
    void heard(Event* event)
    {
        std::string note = "e" + std::to_string(event->type);
        // Only these two notes carry the lock state; the others stay plain, such as "e11".
        if (event->type == 17 || event->type == 18)
            note += getGraphicsLock().getLockCount() > 0 ? "+lock" : "-lock";
        steps.push_back(note);
    }
    static constexpr int32_t kTypes[] = {11, 12, 13, 14, 15, 16, 17, 18};
};

class TurnLoopFrameTest : public TurnLoopTest {
protected:
    void SetUp() override
    {
        TurnLoopTest::SetUp();
        steps.clear();
        application = new VelmarApplication();
        application->setLoadingPause(false);
        application->setTopLayer(new StepLayer<TopLayer>("top"));
        layer2 = new StepLayer<Layer2D>("2d");
        layer3 = new StepLayer<Layer3D>("3d");
        application->setLayers(layer2, layer3);
        setActionController(new StepController());
    }
    // The application is deleted before the base class tears down the turn state beneath it. notes
    // is a member and still listens here, so the list is cleared after the deletion.
    void TearDown() override
    {
        delete application;
        flushReleasedObjects();
        freezeFrameAnimations = false;
        steps.clear();
        TurnLoopTest::TearDown();
    }
    // Changing the screen may leave notes of its own; clearing them last means a test sees just
    // the frames it runs. An ASSERT that fails here returns from this helper, not from the calling
    // test.
    void enter(int16_t screen)
    {
        ASSERT_TRUE(application->setState(screen));
        ASSERT_EQ(application->getState(), screen);
        steps.clear();
    }

    VelmarApplication* application = nullptr;
    StepLayer<Layer2D>* layer2 = nullptr;
    StepLayer<Layer3D>* layer3 = nullptr;
    EventNotes notes;
    TurnLoop loop;
    float budget = TurnLoop::kMaxTurnTimeBudget;
};

TEST_F(TurnLoopFrameTest, OnTheGameScreenTheFrameRunsInsideTheTurnInItsOrder)
{
    enter(TurnLoop::kGameScreen);
    queueTurnAction(4, false);
    const int32_t frames = frameCount;
    const float time = gameTime;
    const float clock = frameClock;
    // Set to true beforehand so that the check after the frame shows the turn clearing it, not
    // merely leaving it false.
    freezeFrameAnimations = true;
    loop.update(*application, budget, TurnLoop::kMaxTurnTimeBudget);
    // The layers run between event 14 and the actions, and the actions before events 15 and 16, so
    // an action sees the state the layers left in the same frame.
    EXPECT_EQ(steps, (std::vector<std::string>{"e11", "e12", "e13", "top.update", "e14", "2d.update", "3d.update",
                                               "act4", "e15", "e16"}));
    EXPECT_EQ(getPendingTurn(), 1);
    EXPECT_EQ(frameCount, frames + 1);
    EXPECT_FLOAT_EQ(gameTime, time + frameSeconds);
    EXPECT_FLOAT_EQ(frameClock, clock + frameSeconds);
    EXPECT_FALSE(freezeFrameAnimations);

    int32_t turns = 0;
    loop.onTurnDone = [&turns](int32_t) { ++turns; };
    for (int f = 0; f < 300; ++f)
        loop.update(*application, budget, TurnLoop::kMaxTurnTimeBudget);
    EXPECT_EQ(turns, 300) << "one turn per frame in single play";
    // One frame from the first part plus the 300 of the loop.
    EXPECT_EQ(frameCount, frames + 301);
}

TEST_F(TurnLoopFrameTest, WhilePausedTheLayersWaitButTheTurnRuns)
{
    enter(TurnLoop::kGameScreen);
    // A popup is what pauses the application. The frame then loses event 14 and both layer
    // updates, while the top layer and the turn's actions go on.
    application->setPopup(new Window());
    ASSERT_TRUE(application->isPaused());
    queueTurnAction(6, false);
    loop.update(*application, budget, TurnLoop::kMaxTurnTimeBudget);
    EXPECT_EQ(steps, (std::vector<std::string>{"e11", "e12", "e13", "top.update", "act6", "e15", "e16"}));
    EXPECT_EQ(getPendingTurn(), 1);
    // The popup is taken off here so that TearDown does not delete an application that still shows
    // it.
    application->setPopup(nullptr);
}

TEST_F(TurnLoopFrameTest, LeavingTheScreenDuringTheLayersEndsTheFrameBeforeTheActions)
{
    enter(TurnLoop::kGameScreen);
    queueTurnAction(3, false);
    bool deleted = false;
    // Reports its own deletion through the flag, which shows when the released objects are really
    // destroyed.
    struct Watch : Object {
        bool* flag;
        explicit Watch(bool* f) : flag(f) {}
        ~Watch() override { *flag = true; }
    };
    // Releases an object and leaves the game screen from within the 2D layer's update, halfway
    // through the frame.
    layer2->onUpdate = [this, &deleted] {
        releaseLater(new Watch(&deleted));
        application->setState(-100);
    };
    loop.update(*application, budget, TurnLoop::kMaxTurnTimeBudget);
    EXPECT_EQ(application->getState(), -100);
    ASSERT_GE(steps.size(), 3u);
    // Only the tail is compared, so it stays open whether the 3D layer still updates. The size
    // check above keeps end() - 2 inside the vector.
    EXPECT_EQ(std::vector<std::string>(steps.end() - 2, steps.end()), (std::vector<std::string>{"e15", "e16"}));
    for (const std::string& step : steps)
        EXPECT_NE(step, "act3");
    EXPECT_TRUE(deleted) << "released objects are deleted before the frame ends";
    // The turn is abandoned, not finished: the pending number does not move.
    EXPECT_EQ(getPendingTurn(), 0);
}

TEST_F(TurnLoopFrameTest, OffTheGameScreenTheEngineStepRunsAndNoTurn)
{
    enter(-100);
    queueTurnAction(2, false);
    freezeFrameAnimations = true;
    const float clock = frameClock;
    const int32_t frames = frameCount;
    // The same steps as on the game screen, minus the action: the queued one stays unexecuted
    // because only a turn runs actions.
    loop.update(*application, budget, TurnLoop::kMaxTurnTimeBudget);
    EXPECT_EQ(steps, (std::vector<std::string>{"e11", "e12", "e13", "top.update", "e14", "2d.update", "3d.update",
                                               "e15", "e16"}));
    EXPECT_FALSE(freezeFrameAnimations);
    EXPECT_EQ(getPendingTurn(), 0);
    EXPECT_EQ(frameCount, frames + 1);
    EXPECT_FLOAT_EQ(frameClock, clock + frameSeconds);
}

// A connected peer that has sent nothing: the first turn cannot run.
TEST_F(TurnLoopFrameTest, AStalledFrameRunsNothingOfTheFrameAndFreezesAnimations)
{
    // Player 1 is joined by hand and has no loop behind it, so its turn message can never arrive.
    LoopbackGameNetwork network(0);
    network.addJoinedPlayer(1);
    setGameNetwork(&network);
    network.startGame();
    setActionController(new StepController());
    enter(TurnLoop::kGameScreen);
    const float clock = frameClock;
    loop.update(*application, budget, TurnLoop::kMaxTurnTimeBudget);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(steps.empty()) << steps.front();
    EXPECT_TRUE(freezeFrameAnimations);
    EXPECT_FLOAT_EQ(frameClock, clock + frameSeconds) << "the frame clock runs on";
    EXPECT_EQ(network.getSentMessageCount(), 1) << "the turn message goes out while waiting";
    // The network is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    setActionController(nullptr);
    setGameNetwork(nullptr);
}

// Uses the base class's two players with a real application. No StepLayer is installed, so the
// list holds events only.
class TwoPlayerFrameTest : public TwoPlayerTurnLoopTest {
protected:
    void SetUp() override
    {
        TwoPlayerTurnLoopTest::SetUp();
        steps.clear();
        application = new VelmarApplication();
        application->setLoadingPause(false);
        ASSERT_TRUE(application->setState(TurnLoop::kGameScreen));
    }
    void TearDown() override
    {
        delete application;
        flushReleasedObjects();
        freezeFrameAnimations = false;
        steps.clear();
        TwoPlayerTurnLoopTest::TearDown();
    }
    VelmarApplication* application = nullptr;
    EventNotes notes;
    float budget = TurnLoop::kMaxTurnTimeBudget;
};

TEST_F(TwoPlayerFrameTest, TheCatchUpPassPostsTheDrawEventsUnderTheGraphicsLock)
{
    for (int f = 0; f < 10; ++f)
        frame();
    leavePlayer0Behind();
    bool seen = false;
    // Which frame catches up depends on when messages arrive, so up to 20 frames are tried and the
    // list restarts for each.
    for (int f = 0; f < 20 && !seen; ++f) {
        steps.clear();
        int32_t ran = 0;
        players[0]->loop.onTurnDone = [&ran](int32_t) { ++ran; };
        // Player 0 is updated by hand with the application; the frame() call after it then runs
        // player 1 alone.
        players[0]->loop.update(*application, budget, TurnLoop::kMaxTurnTimeBudget);
        frame(false, true);
        if (ran != 2)
            continue;
        seen = true;
        const std::vector<std::string> pass = {"e11", "e12", "e13", "e14", "e15", "e16"};
        std::vector<std::string> want = pass;
        want.push_back("e17+lock");
        want.push_back("e18+lock");
        // Expected is one full pass, the two draw events under the lock, then a second full pass:
        // 6 + 2 + 6 = 14 notes.
        want.insert(want.end(), pass.begin(), pass.end());
        EXPECT_EQ(steps, want);
    }
    EXPECT_TRUE(seen) << "no frame ran two turns";
    // The lock taken for the draw events must be released again by the end of the frame.
    EXPECT_EQ(getGraphicsLock().getLockCount(), 0);
}

} // namespace
