#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/app/ApplicationTestSupport.h"
#include "tests/game/app/TurnLoopTestSupport.h"

namespace {

using namespace turnlooptest;

constexpr char kTimedOut[] = "The connection timed out. If the problem persists, try restarting this app.";

// A match network that the menu's entry cannot end before the match begins.
class MatchNetwork : public LoopbackGameNetwork {
public:
    using LoopbackGameNetwork::LoopbackGameNetwork;
    void endSession(int32_t reason) override
    {
        if (isInGame())
            LoopbackGameNetwork::endSession(reason);
    }
};

// The application on the game screen plays player 1; player 2 has an engine,
// a controller and a loop of its own in this process.
class TurnLoopApplicationTest : public ApplicationTest {
protected:
    void SetUp() override { setGameNetwork(&local); }
    void TearDown() override
    {
        {
            TurnEngineScope scope(&peerEngine, &peer);
            setActionController(nullptr);
        }
        peerLoop.detachNetwork();
        ApplicationTest::TearDown();
    }

    void startMatch()
    {
        hub.join(&local);
        hub.join(&peer);
        hub.startGame();
        // As the match start does: the turn engine learns the players.
        resetTurnEngine();
        peerLoop.setEngine(&peerEngine);
        peerLoop.attachNetwork(&peer);
        peerLoop.sendOutgoing = [this] { peer.sendOutgoing(); };
        TurnEngineScope scope(&peerEngine, &peer);
        setActionController(new NotingController());
    }

    LoopbackHub hub;
    MatchNetwork local{1, "host"};
    LoopbackGameNetwork peer{2, "peer"};
    TurnEngineState peerEngine;
    TurnLoop peerLoop;
};

TEST_F(TurnLoopApplicationTest, APeerThatFallsSilentTimesTheGameOutWithTheAlert)
{
    startAtMenu();
    ASSERT_TRUE(application->setState(ScreenGame));
    ASSERT_TRUE(reach(ScreenGame));
    RecordingTopLayer* top = recordAlerts();
    startMatch();
    for (int f = 0; f < 10; ++f) {
        frame();
        peerLoop.runFrame();
        hub.pump();
    }
    ASSERT_FALSE(local.hasSessionEnded());
    EXPECT_TRUE(top->alerts.empty());

    int32_t frames = 0;
    while (!local.hasSessionEnded() && frames < 400) {
        frame();
        hub.pump();
        ++frames;
    }
    ASSERT_TRUE(local.hasSessionEnded()) << "the stall never timed out";
    // The turns the peer had sent ahead, then eight seconds of stalled frames.
    EXPECT_GE(static_cast<float>(frames), 8.0f * framesPerSecond);
    EXPECT_LE(static_cast<float>(frames), 8.0f * framesPerSecond + 12.0f);
    EXPECT_EQ(local.getEndReason(), TurnLoop::kTimedOutReason);
    local.update(); // the end is queued: the next frame's update hands it out
    EXPECT_EQ(top->alerts, (std::vector<std::string>{kTimedOut}));
    EXPECT_EQ(application->getTurnTimeBudget(), Application::kTurnTimeBudgetMax) << "refilled on the disconnect";
}

// Single play through the real screens: a turn every frame of the game screen.
TEST_F(TurnLoopApplicationTest, ThreeHundredFramesOfSinglePlayOnTheGameScreenRunThreeHundredTurns)
{
    setGameNetwork(nullptr);
    startAtMenu();
    ASSERT_TRUE(application->setState(ScreenGame));
    ASSERT_TRUE(reach(ScreenGame));
    const int32_t first = getPendingTurn();
    for (int f = 0; f < 300; ++f) {
        frame();
        ASSERT_EQ(getPendingTurn(), first + f + 1) << "frame " << f;
        ASSERT_LE(getLocalTurn() - getPendingTurn(), 1);
    }
    EXPECT_EQ(application->getTurnTimeBudget(), Application::kTurnTimeBudgetMax);
}

} // namespace
