/*
 * Raises the events that the network, the store and the system would send, and checks the
 * application's answer on the screen it is on: alerts, timed messages, menu sub-screens, turn-time
 * budget, frame rate and random seed. Each test brings a fresh application to the menu or the
 * game, swaps in a recording top layer, dispatches events or calls the application directly, and
 * runs frames where an effect comes later. The network is a member of the fixture and must be
 * current before the application is made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Controls.h"
#include "game/app/MainMenu.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "tests/game/app/ApplicationTestSupport.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/services/IStore.h"

namespace {

// These are compared as whole strings with what the top layer was asked to show, so a change of
// wording in the application has to be made here too.
constexpr char kTimedOut[] = "The connection timed out. If the problem persists, try restarting this app.";
constexpr char kOutOfSync[] = "The game is out of sync with the other players and had to be disconnected.";
constexpr char kAllLeft[] = "All of the players you were matched up with have been disconnected.";

// A session that only notes being ended, so that one match runs across the
// menu's entry (which ends whatever session there is).
class KeptNetwork : public LoopbackGameNetwork {
public:
    using LoopbackGameNetwork::LoopbackGameNetwork;
    // The base is deliberately not called, so joined players and a started match stay as they are;
    // the reasons are kept in order for the tests to compare.
    void endSession(int32_t reason) override { endReasons.push_back(reason); }
    // Counting, rather than setting a flag, lets a test tell one acceptance from a repeated one.
    void acceptInvite() override { acceptedInvites += 1; }
    std::vector<int32_t> endReasons;
    int32_t acceptedInvites = 0;
};

// The handlers hear the network that is current when the application is made.
class ApplicationHandlersTest : public ApplicationTest {
protected:
    void SetUp() override
    {
        // The rate is shared by the whole program, and a test here sets it to 60 while a match
        // start sets it to 30, so it is put back afterwards.
        savedFrameRate = static_cast<int32_t>(framesPerSecond);
        setGameNetwork(&network);
    }
    void TearDown() override
    {
        // The base deletes the application while the network member still exists, since members of
        // the fixture are destroyed only after TearDown.
        ApplicationTest::TearDown();
        setFrameRate(savedFrameRate);
    }

    // The event lives on the stack and is dispatched before the method returns, so the tests can
    // check immediate effects on the next line. Without a key it carries no values.
    void send(int32_t type, const char* intKey = nullptr, int32_t value = 0)
    {
        DataEvent event(type, &network);
        if (intKey != nullptr)
            event.intValues[intKey] = value;
        network.dispatchEventObject(&event);
    }

    RecordingTopLayer* startInGame()
    {
        startAtMenu();
        EXPECT_TRUE(application->setState(ScreenGame));
        EXPECT_TRUE(reach(ScreenGame));
        // This replaces the recorder that startAtMenu installed, so the one returned holds only
        // what is shown after the game screen has been reached.
        return recordAlerts();
    }

    KeptNetwork network{1, "host"};
    int32_t savedFrameRate = 30;
};

TEST_F(ApplicationHandlersTest, ADisconnectOnTheGameScreenTellsWhyAndKeepsTheGame)
{
    struct Case {
        int32_t reason;
        std::vector<std::string> alerts;
    };
    // Three reasons raise one alert each. 47 and 51 raise none; 51 is also the reason the menu
    // gives when it ends a session. The budget and the screen must come out the same for all five.
    const Case cases[] = {
        {2250, {kOutOfSync}},
        {45, {kTimedOut}},
        {44, {kAllLeft}},
        {51, {}},
        {47, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reason " << c.reason);
        RecordingTopLayer* top = startInGame();
        // The budget is lowered first because a full one would read 8 whether or not the handler
        // had refilled it.
        application->setTurnTimeBudget(0.5f);
        send(GameApplication::kMatchDisconnectEvent, "reason", c.reason);
        EXPECT_EQ(top->alerts, c.alerts);
        EXPECT_EQ(application->getTurnTimeBudget(), 8.0f);
        // Half a second of frames gives a screen change time to show itself; the next screen is
        // checked as well, to catch one that is still waiting.
        runSeconds(0.5f);
        EXPECT_EQ(application->getState(), ScreenGame);
        EXPECT_EQ(application->getNextScreen(), ScreenNone);
        destroy();
    }
}

TEST_F(ApplicationHandlersTest, ADisconnectDuringThePreGameScreensReturnsToTheSavedGames)
{
    struct Case {
        int16_t subScreen;
        int16_t after;
    };
    // The two votes and the equip screen lead back to the saved games, while the game mode and
    // title screens stay where they are. Reason 2250 raises its alert in all five cases.
    const Case cases[] = {
        {MainMenu::kMapVote, MainMenu::kSavedGames},
        {MainMenu::kOptionsVote, MainMenu::kSavedGames},
        {MainMenu::kEquip, MainMenu::kSavedGames},
        {MainMenu::kGameMode, MainMenu::kGameMode},
        {MainMenu::kTitle, MainMenu::kTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-screen " << c.subScreen);
        RecordingTopLayer* top = startAtMenu();
        ASSERT_NE(currentMainMenu, nullptr);
        // The sub-screen is set directly, with no match behind it, so the outcome follows from the
        // menu's state alone.
        currentMainMenu->setState(c.subScreen);
        send(GameApplication::kMatchDisconnectEvent, "reason", 2250);
        EXPECT_EQ(currentMainMenu->getState(), c.after);
        EXPECT_EQ(top->alerts, std::vector<std::string>{kOutOfSync});
        destroy();
    }
}

TEST_F(ApplicationHandlersTest, ADepartingPlayerIsNamedForTwoSecondsAndTheBudgetRefills)
{
    RecordingTopLayer* top = startInGame();
    application->setTurnTimeBudget(1.0f);
    DataEvent left(GameApplication::kPlayerLeftEvent, &network);
    left.stringValues["name"] = "Rhoswen";
    network.dispatchEventObject(&left);
    // A departure is a message with a duration, not an alert, so the text and its 2 seconds are
    // kept as a pair and the alert list must stay empty.
    ASSERT_EQ(top->messages.size(), 1u);
    EXPECT_EQ(top->messages[0].first, "Rhoswen has been disconnected.");
    EXPECT_EQ(top->messages[0].second, 2.0f);
    EXPECT_EQ(application->getTurnTimeBudget(), 8.0f);
    EXPECT_TRUE(top->alerts.empty());
}

TEST_F(ApplicationHandlersTest, AnInvitationIsAcceptedSixTenthsOfASecondLater)
{
    startAtMenu();
    send(GameApplication::kInviteReceivedEvent);
    EXPECT_EQ(network.acceptedInvites, 0) << "never inside the handler";
    // About 0.5 seconds of frames falls short of the 0.6 second delay, and 0.2 more goes past it.
    // The last full second shows that the call is made once and not repeated.
    runSeconds(0.5f);
    EXPECT_EQ(network.acceptedInvites, 0);
    runSeconds(0.2f);
    EXPECT_EQ(network.acceptedInvites, 1);
    runSeconds(1.0f);
    EXPECT_EQ(network.acceptedInvites, 1);
}

TEST_F(ApplicationHandlersTest, APlayerGroupOnTheMenuPreparesThatGameOnTheSavedGames)
{
    // Only groups 3 and 4 are taken up, and the group's number itself becomes the game mode: group
    // 3 gives mode 3. The others leave both the title screen and the mode alone.
    const struct {
        int32_t group;
        bool handled;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}, {5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group);
        startAtMenu();
        ASSERT_NE(currentMainMenu, nullptr);
        gameState.gameMode = GameModeSurvival;
        send(GameApplication::kPlayerGroupEvent, "playerGroup", c.group);
        EXPECT_EQ(currentMainMenu->getState(), c.handled ? MainMenu::kSavedGames : MainMenu::kTitle);
        EXPECT_EQ(gameState.gameMode, c.handled ? c.group : GameModeSurvival);
        // Showing the saved games accepts the invitation at once.
        EXPECT_EQ(network.acceptedInvites, c.handled ? 1 : 0);
        EXPECT_FALSE(acceptInvitationPending);
        // The network outlives each application in this loop, so without the reset group 4 would
        // find a count of 2 after group 3.
        network.acceptedInvites = 0;
        destroy();
    }
}

TEST_F(ApplicationHandlersTest, APlayerGroupDuringAGameOpensTheMenuOnTheSavedGames)
{
    startInGame();
    send(GameApplication::kPlayerGroupEvent, "playerGroup", GameModeArena);
    // No menu exists during a game, so the wish is carried across the screen change in the pending
    // globals. The new menu applies them and sets them back to -1, which keeps them from steering
    // a later visit.
    ASSERT_TRUE(reach(ScreenMainMenu));
    ASSERT_NE(currentMainMenu, nullptr);
    EXPECT_EQ(currentMainMenu->getState(), MainMenu::kSavedGames);
    EXPECT_EQ(gameState.gameMode, GameModeArena);
    EXPECT_EQ(pendingMainMenuScreen, -1);
    EXPECT_EQ(pendingGameMode, -1);
    EXPECT_FALSE(acceptInvitationPending);
    EXPECT_EQ(network.acceptedInvites, 1);
}

TEST_F(ApplicationHandlersTest, AMatchStartFillsTheBudgetStartsTheGameAndOpensTheMapVote)
{
    startAtMenu();
    EXPECT_EQ(network.endReasons, std::vector<int32_t>{51}) << "the menu ends any session";
    gameState.gameMode = GameModeCoOp;
    // The budget and, below, the frame rate are moved away from the values expected later, so that
    // the checks prove a change.
    application->setTurnTimeBudget(2.0f);
    network.addJoinedPlayer(2, "guest");
    setFrameRate(60);
    // The network announces the match (19) before it starts it (20).
    network.startGame();
    EXPECT_EQ(framesPerSecond, 30.0f) << "a multiplayer game runs at 30";
    // The rate of 30 is checked before this event goes out, so it comes from what startGame did,
    // not from the event sent here.
    send(GameApplication::kMatchStartEvent);
    EXPECT_EQ(application->getTurnTimeBudget(), 8.0f);
    EXPECT_EQ(gameState.gameMode, GameModeCoOp);
    ASSERT_NE(currentMainMenu, nullptr);
    EXPECT_EQ(currentMainMenu->getState(), MainMenu::kMapVote);
    EXPECT_GT(network.getOutgoingSize(), 0) << "the pre-game message went out";
}

TEST_F(ApplicationHandlersTest, AMatchKeepsItsSharedSeedIntoTheGame)
{
    startAtMenu();
    network.addJoinedPlayer(2, "guest");
    network.startGame();
    // Entering a single game seeds the generator from the clock. With a match running, the seed
    // set here must survive that same step.
    seedSyncedRandom(31337);
    ASSERT_TRUE(application->setState(ScreenGame));
    // This stops on the first frame whose state is the game, without waiting for the transition to
    // end as reach does.
    ASSERT_TRUE(runUntil([&] { return application->getState() == ScreenGame; }));
    EXPECT_EQ(getSyncedRandomSeed(), 31337);
}

TEST_F(ApplicationHandlersTest, TheStoreTellsHowARestoreEnded)
{
    RecordingTopLayer* top = startAtMenu();
    DataEvent restored(IStore::kRestoreFinishedEvent, currentStore);
    currentStore->dispatchEventObject(&restored);
    DataEvent failed(IStore::kRestoreFailedEvent, currentStore);
    failed.stringValues["error"] = "no account";
    currentStore->dispatchEventObject(&failed);
    // With no error text in the event, the alert falls back to the general wording; with one, the
    // text follows "Error: ".
    DataEvent silent(IStore::kRestoreFailedEvent, currentStore);
    currentStore->dispatchEventObject(&silent);
    // A completed purchase adds no alert, so the list below has three entries for four events.
    DataEvent bought(IStore::kPurchaseCompleteEvent, currentStore);
    currentStore->dispatchEventObject(&bought);
    EXPECT_EQ(top->alerts, (std::vector<std::string>{
                               "Purchases restored!",
                               "Error: no account",
                               "Purchases failed to restore! Make sure you are on the correct iTunes account and "
                               "have an internet connection.",
                           }));
    // Gone with the application: a later store event reaches nobody.
    destroy();
    // The store outlives the application, so a handler left registered would be called here on a
    // deleted object.
    currentStore->dispatchEventObject(&restored);
}

TEST_F(ApplicationHandlersTest, AnInterruptDuringAGameAsksForThePauseWindow)
{
    startInGame();
    ASSERT_NE(currentControls, nullptr);
    // The paused case has to come first: once an interrupt has set the flag, it could no longer
    // show that a paused game leaves it alone.
    pauseGame();
    application->onInterrupt();
    EXPECT_FALSE(currentControls->pauseWindowAsked) << "already paused";
    unpauseGame();
    application->onInterrupt();
    EXPECT_TRUE(currentControls->pauseWindowAsked);
}

TEST_F(ApplicationHandlersTest, AnInterruptOnTheMenuChangesNothing)
{
    startAtMenu();
    application->onInterrupt();
    EXPECT_EQ(application->getState(), ScreenMainMenu);
    EXPECT_EQ(application->getNextScreen(), ScreenNone);
}

}  // namespace
