// The HUD through the course of a game: its prompts per phase and attack
// state, the player actions it executes, and the countdowns that run on turns.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Environment.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/windows/GameMoveStick.h"
#include "game/world/CVGameActionController.h"
#include "game/world/TurnActionRecord.h"
#include "tests/game/app/ControlsTestSupport.h"
#include "tests/game/app/HudTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// A running network game of three: this device is player 1 (team 1),
// player 2 "Bob" plays on team 1, player 3 "Cy" on team 2.
class ThreePlayerNetwork : public IGameNetwork {
public:
    // The local player's record is made by hand, while the two others are added through the
    // network's own call. resetPlayers() comes last, when all three are present.
    ThreePlayerNetwork()
    {
        localPlayer = createPlayerRecord();
        localPlayer->playerId = "1";
        localPlayer->name = "Me";
        addPlayer("2", "Bob", -1, false);
        addPlayer("3", "Cy", -1, false);
        resetPlayers();
    }
    // Both answers are fixed, so the HUD takes its multiplayer paths without a connection.
    bool isInGame() override { return true; }
    bool isInSession() override { return true; }
};

// Runs records through executeGameAction directly, without waiting for a turn to deliver them.
// Time passes in two separate ways: runTurn() advances the countdowns by one turn, while
// controls->update() is only a frame of the HUD.
class ControlsPhasesTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        // The icon of a running sandbox attack, besides the HUD's frames.
        addTextureFrame("ui_icon_hand", "hud_layout_atlas.png", 20.0f, 20.0f, 100.0f, 0.0f, 1.0f);
        previousTop = topLayer;
        // Installed before build(), so that whatever the HUD shows or asks from then on lands in
        // the recorder.
        topLayer = &top;
        // An attack needs this global enemy player; without it a start-wave action has no effect.
        opponent = new EnemyPlayer();
        opponent->idle = true;
        // Both lists are global. Votes or ready marks left by another test would be counted in
        // this one's prompts.
        playersList.clear();
        playerValues.clear();
        build();
    }
    void TearDown() override
    {
        HudTest::TearDown();
        // The recorder and the network are members of the fixture, so the globals must stop
        // pointing at them before it is destroyed.
        topLayer = previousTop;
        opponent->release(1);
        opponent = nullptr;
        flushReleasedObjects();
        setGameNetwork(nullptr);
        playersList.clear();
        playerValues.clear();
        gameScreenShown = false;
    }
    void joinThreePlayerGame()
    {
        // The network has to be in place first, because the list is built from its players. The
        // teams are then set by player number: 3 goes to team 2, the others to team 1.
        setGameNetwork(&network);
        buildPlayersList();
        for (PlayerRecord& record : playersList)
            record.team = record.playerNumber == 3 ? 2 : 1;
    }
    // Owner and player number both name the sender, as the action controller demands of a player's
    // action. The single-player tests mostly use sender 0.
    static TurnActionRecord playerAction(int type, int sender, float p0 = 0.0f, float p1 = 0.0f)
    {
        TurnActionRecord r;
        r.actionType = static_cast<uint8_t>(type);
        r.ownerKind = ActionObjectPlayer;
        r.ownerId = sender;
        r.playerNumber = static_cast<uint8_t>(sender);
        r.params[0] = p0;
        r.params[1] = p1;
        return r;
    }
    void enterPhase(int32_t phase)
    {
        // The phase is stored before the event goes out, so listeners already read the new one.
        // Writing the field alone tells the HUD nothing.
        gameState.gamePhase = phase;
        gameDispatcher.dispatchEvent(GameEventPhaseChanged);
    }
    // Once per turn, as the game update does it.
    void runTurn() { controls->updateCountdowns(frameSeconds); }

    RecordingTopLayer top;
    TopLayer* previousTop = nullptr;
    ThreePlayerNetwork network;
};

TEST_F(ControlsPhasesTest, ThePlacementPhasePromptsAndShowsQuitReloadAndAHiddenStart)
{
    enterPhase(GamePhaseBuild);
    EXPECT_EQ(controls->message, "Tap to position your barracks...");
    ASSERT_NE(controls->quitButton, nullptr);
    ASSERT_NE(controls->restartButton, nullptr);
    ASSERT_NE(controls->startButton, nullptr);
    LabelButton* quit = controls->quitButton;
    LabelButton* reload = controls->restartButton;
    LabelButton* start = controls->startButton;
    EXPECT_EQ(quit->getLabel(), "QUIT");
    EXPECT_EQ(reload->getLabel(), "RELOAD");
    EXPECT_EQ(start->getLabel(), "START");
    // One row under the top right corner, right to left.
    EXPECT_EQ(quit->getParent(), controls->topRight);
    // Positions count from the right edge, so they are negative. With widths of 80, 90 and 70 for
    // QUIT, RELOAD and START, the x values are -100, -195 and -270.
    EXPECT_FLOAT_EQ(quit->x, -20.0f - quit->width);
    EXPECT_FLOAT_EQ(quit->y, -10.0f - quit->height);
    EXPECT_FLOAT_EQ(reload->x, quit->x - reload->width - 5.0f);
    EXPECT_FLOAT_EQ(start->x, reload->x - start->width - 5.0f);
    EXPECT_FLOAT_EQ(start->y, quit->y);
    EXPECT_EQ(start->alpha, 0.0f);

    // A chosen position shows START.
    controls->executeGameAction(playerAction(ActionTapWorld, 0));
    // Long enough for START to have faded in completely.
    seconds(0.3f);
    EXPECT_FLOAT_EQ(start->alpha, 1.0f);

    // START still queues the ready action.
    start->dispatchEvent(kButtonClick);
    TurnEntry* entry = findTurnEntry(getTurnEngine(), getLocalTurn());
    ASSERT_NE(entry, nullptr);
    int ready = 0;
    // Counts the records instead of looking for one, so that a click queuing the action twice
    // would fail.
    for (const TurnActionRecord& r : entry->records)
        ready += r.actionType == ActionHudButton ? 1 : 0;
    EXPECT_EQ(ready, 1);

    // The next phase takes them away and the prompt with them.
    enterPhase(GamePhaseBattle);
    // From here on the local pointers quit, reload and start must not be used, since the HUD has
    // dropped its buttons.
    EXPECT_EQ(controls->startButton, nullptr);
    EXPECT_EQ(controls->restartButton, nullptr);
    EXPECT_EQ(controls->quitButton, nullptr);
    EXPECT_EQ(controls->message, "");
}

TEST_F(ControlsPhasesTest, AMultiplayerPlacementHasNoReloadAndStartSitsLeftOfQuit)
{
    joinThreePlayerGame();
    enterPhase(GamePhaseBuild);
    ASSERT_NE(controls->startButton, nullptr);
    EXPECT_EQ(controls->restartButton, nullptr);
    // START takes the place RELOAD would have had: the same gap of 5, measured from QUIT.
    EXPECT_FLOAT_EQ(controls->startButton->x, controls->quitButton->x - controls->startButton->width - 5.0f);
}

TEST_F(ControlsPhasesTest, PhaseThreeBuildsAndTheAttackStateSwitchesBetweenFightAndBuild)
{
    enterPhase(GamePhaseWorldReady);
    EXPECT_EQ(controls->getState(), Controls::kStateBuilding);
    // Set without the phase event, so the switch to fighting can only come from the attack state.
    gameState.gamePhase = GamePhaseBattle;
    setAttackState(1);
    EXPECT_EQ(controls->getState(), Controls::kStateFighting);
    setAttackState(0);
    EXPECT_EQ(controls->getState(), Controls::kStateBuilding);
}

TEST_F(ControlsPhasesTest, InSandboxTheStartWaveIconAlternatesAndTheStateStays)
{
    // The HUD from SetUp was built before the mode changed, so it is replaced by one built in
    // sandbox mode.
    delete controls;
    gameState.gameMode = GameModeSandbox;
    build();
    const int16_t before = controls->getState();
    setAttackState(1);
    // The hand stands for a running attack that can be stopped, the sword for one that can be
    // started.
    EXPECT_EQ(controls->startWaveButton->getIcon()->getTextureName(), "ui_icon_hand");
    setAttackState(0);
    EXPECT_EQ(controls->startWaveButton->getIcon()->getTextureName(), "ui_icon_sword");
    EXPECT_EQ(controls->getState(), before);
    // The stop: action 3 during an attack ends it.
    setAttackState(1);
    // Sent without a wave in its parameters; during a sandbox attack the action works as a stop.
    controls->executeGameAction(playerAction(ActionStartWave, 0));
    EXPECT_EQ(gameState.attackState, 0);
}

// The attack window queues its wave with action 3; the attack starts when the
// action runs, and only at one of the window's waves.
TEST_F(ControlsPhasesTest, InSandboxTheAttackWindowsWaveStartsTheAttackWhenTheActionRuns)
{
    delete controls;
    gameState.gameMode = GameModeSandbox;
    build();
    gameState.attackState = 0;
    setCurrentLevel(3);
    // The wave travels in parameter 1. A number the window doesn't offer is refused as a whole:
    // neither the attack nor the level changes.
    controls->executeGameAction(playerAction(ActionStartWave, 0, 0.0f, 13.0f));
    EXPECT_EQ(gameState.attackState, 0) << "13 is no wave of the window";
    EXPECT_EQ(currentLevel, 3);
    controls->executeGameAction(playerAction(ActionStartWave, 0, 0.0f, 20.0f));
    EXPECT_EQ(gameState.attackState, 1);
    // An accepted wave becomes the current level as well, here going from 3 to 20.
    EXPECT_EQ(currentLevel, 20);
}

TEST_F(ControlsPhasesTest, TheMultiplayerPlacementPromptCountsReadyPlayersUnderItsClock)
{
    joinThreePlayerGame();
    enterPhase(GamePhaseBuild);

    controls->executeGameAction(playerAction(ActionTapWorld, 2));
    // The first position chosen starts the clock, whichever player chose it; here it is player 2,
    // not this device.
    EXPECT_EQ(controls->placementCountdown, 60.0f);
    EXPECT_EQ(controls->message, "Tap to position your barracks (01:00)...\n0 of 3 players ready to start.");

    controls->executeGameAction(playerAction(ActionHudButton, 1));
    controls->executeGameAction(playerAction(ActionHudButton, 3));
    EXPECT_EQ(controls->message, "Tap to position your barracks (01:00)...\n2 of 3 players ready to start.");

    // A new position: everybody presses START again; the clock runs on.
    controls->placementCountdown = 42.0f;
    controls->executeGameAction(playerAction(ActionTapWorld, 3));
    EXPECT_EQ(controls->placementCountdown, 42.0f);
    // The ready marks are kept per player under this key. The new position wipes both earlier
    // ones, so the prompt falls from 2 back to 0.
    EXPECT_EQ(countPlayersWithValue("barracks"), 0);
    EXPECT_EQ(controls->message, "Tap to position your barracks (0:42)...\n0 of 3 players ready to start.");

    // Outside the placement the actions change nothing.
    enterPhase(GamePhaseBattle);
    // START during the battle must leave no ready mark behind.
    controls->executeGameAction(playerAction(ActionHudButton, 2));
    EXPECT_EQ(countPlayersWithValue("barracks"), 0);
}

TEST_F(ControlsPhasesTest, StartTheWaveByMode)
{
    struct Case {
        const char* name;
        int32_t mode;
        // Only the sandbox case begins with an attack running, and there the same action ends it:
        // 1 becomes 0.
        int32_t attackBefore;
        bool network;
        int32_t attackAfter;
    };
    const Case cases[] = {
        {"survival starts it", GameModeSurvival, 0, false, 1},
        {"single-player co-op starts it at once", GameModeCoOp, 0, false, 1},
        {"network co-op waits for every vote", GameModeCoOp, 0, true, 0},
        {"quickstart asks first", GameModeQuickstart, 0, false, 0},
        {"sandbox stops a running attack", GameModeSandbox, 1, false, 0},
        {"arena has none", GameModeArena, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for every case, so that neither the network nor the vote of the co-op case
        // reaches the ones after it.
        setGameNetwork(nullptr);
        playersList.clear();
        playerValues.clear();
        if (c.network)
            joinThreePlayerGame();
        gameState.gameMode = c.mode;
        gameState.attackState = c.attackBefore;
        // Quickstart asks its question only while no attack has run yet, which a time of zero
        // stands for.
        attackTime = 0.0f;
        opponent->idle = true;
        // True means that the HUD has dealt with the action, even in the modes where no attack
        // follows.
        EXPECT_TRUE(controls->executeGameAction(playerAction(ActionStartWave, 1)));
        EXPECT_EQ(gameState.attackState, c.attackAfter);
    }
    // Without the enemy player nothing starts.
    Object* enemy = opponent;
    opponent = nullptr;
    gameState.gameMode = GameModeSurvival;
    gameState.attackState = 0;
    controls->executeGameAction(playerAction(ActionStartWave, 0));
    EXPECT_EQ(gameState.attackState, 0);
    opponent = static_cast<EnemyPlayer*>(enemy);
}

TEST_F(ControlsPhasesTest, TheCoOpVoteStartsTheAttackWithTheLastVote)
{
    joinThreePlayerGame();
    gameState.gameMode = GameModeCoOp;
    gameState.attackState = 0;

    controls->executeGameAction(playerAction(ActionStartWave, 2));
    // The first vote starts the clock; the later ones don't extend it.
    EXPECT_EQ(controls->attackCountdown, 120.0f);
    EXPECT_EQ(controls->message, "1 of 3 players ready to\nstart the attack (02:00)...");
    controls->executeGameAction(playerAction(ActionStartWave, 3));
    EXPECT_EQ(gameState.attackState, 0);
    EXPECT_EQ(controls->message, "2 of 3 players ready to\nstart the attack (02:00)...");
    // The third of three votes starts the attack at once, with the clock still at its full 120
    // seconds.
    controls->executeGameAction(playerAction(ActionStartWave, 1));
    EXPECT_EQ(gameState.attackState, 1);
    // The next attack is voted for afresh.
    EXPECT_EQ(controls->attackCountdown, 0.0f);
    EXPECT_EQ(countPlayersWithValue("start_attack"), 0);
}

// The countdowns change the game, so only turns run them: frames of the HUD
// in between (which a popup may skip on one device) change nothing.
TEST_F(ControlsPhasesTest, TheAttackVoteCountdownRunsOutOnTheSameTurnWithOrWithoutHudFrames)
{
    // Rounds up to whole turns, since the countdown ends within a turn. The small subtraction
    // absorbs float error: with turns of 0.05 s the quotient should be 2400, but 2400.0002 would
    // otherwise round up to 2401.
    const int expectedTurns = static_cast<int>(std::ceil(120.0f / frameSeconds - 1e-3f));
    // With no, one or three frames between turns the number of turns has to be the same, or
    // devices drawing at different rates would start the attack on different turns.
    for (int framesPerTurn : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << framesPerTurn << " HUD frames per turn");
        setGameNetwork(nullptr);
        playerValues.clear();
        joinThreePlayerGame();
        gameState.gameMode = GameModeCoOp;
        gameState.attackState = 0;
        // Back to zero, so that the vote below starts a full 120 seconds instead of going on with
        // an old clock.
        controls->attackCountdown = 0.0f;
        controls->executeGameAction(playerAction(ActionStartWave, 2));

        int turns = 0;
        // The limit keeps a countdown that never ends from hanging the test; it would stop 10
        // turns late and fail the comparison below.
        while (gameState.attackState == 0 && turns < expectedTurns + 10) {
            for (int f = 0; f < framesPerTurn; ++f)
                controls->update();
            runTurn();
            ++turns;
        }
        EXPECT_EQ(turns, expectedTurns);
        EXPECT_EQ(gameState.attackState, 1);
    }
    // Frames alone never start it.
    setAttackState(0);
    controls->executeGameAction(playerAction(ActionStartWave, 2));
    // Twice as many frames as the countdown has turns, so a clock that ran on frames would surely
    // have ended.
    for (int f = 0; f < expectedTurns * 2; ++f)
        controls->update();
    EXPECT_EQ(gameState.attackState, 0);
    // Compared exactly: not even one frame may take anything off.
    EXPECT_EQ(controls->attackCountdown, 120.0f);
}

TEST_F(ControlsPhasesTest, TheGameUpdateRunsThePlacementCountdownAndRewritesItsClock)
{
    joinThreePlayerGame();
    gameScreenShown = true;
    enterPhase(GamePhaseBuild);
    controls->executeGameAction(playerAction(ActionTapWorld, 1));
    ASSERT_EQ(controls->placementCountdown, 60.0f);

    // Rounded rather than cut: a quotient of 19.9999 must give 20 turns, not 19.
    const int turnsPerSecond = static_cast<int>(std::lround(1.0f / frameSeconds));
    // Goes through the whole game update instead of runTurn(), which proves that the update itself
    // drives the countdown and rewrites the prompt.
    for (int i = 0; i < turnsPerSecond; ++i)
        updateGame();
    // Taking off a small float once per turn gathers rounding error, hence the tolerance.
    EXPECT_NEAR(controls->placementCountdown, 59.0f, 1e-3f);
    EXPECT_EQ(controls->message, "Tap to position your barracks (0:59)...\n0 of 3 players ready to start.");
    // HUD frames leave it where the turns put it.
    for (int i = 0; i < 30; ++i)
        controls->update();
    EXPECT_NEAR(controls->placementCountdown, 59.0f, 1e-3f);
}

TEST_F(ControlsPhasesTest, QuickMessagesReachTheirAudience)
{
    joinThreePlayerGame();
    struct Case {
        const char* name;
        int sender;
        // Both are floats because action parameters are. Team 0 addresses everybody, another
        // number only that team.
        float code, team;
        const char* shown; // null: nothing shown
    };
    // Code and team must be checked as floats before they become integers. Cutting would turn code
    // 2.5 into 2 and team 1.5 into this player's team 1, and converting 3.0e9 or a NaN to int is
    // undefined in C++. A code also needs a text in the table, and the sender must be a known
    // player. This device's own messages begin with "You".
    const Case cases[] = {
        {"mine", 1, 0, 0, "You: Hello"},
        {"mine to my team", 1, 16, 1, "You: Help"},
        {"a team mate's to everybody", 2, 10, 0, "Bob: Attack"},
        {"a team mate's to my team", 2, 24, 1, "Bob: Build walls"},
        {"the other team's to everybody", 3, 36, 0, "Cy: Good game"},
        {"the other team's to its own team", 3, 11, 2, nullptr},
        {"a team mate's to a team no int holds", 2, 10, 3.0e9f, nullptr},
        {"a team mate's to a team that is not a number", 2, 10, std::nanf(""), nullptr},
        {"a team mate's to a fraction of my team", 2, 10, 1.5f, nullptr},
        {"a code without a text", 2, 29, 0, nullptr},
        {"a code past the table", 2, 42, 0, nullptr},
        {"the ping entry is no message", 2, -1, 0, nullptr},
        {"a fractional code", 2, 2.5f, 0, nullptr},
        {"a huge code", 2, 3.0e9f, 0, nullptr},
        {"an unknown sender", 7, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        top.shown.clear();
        // A message that isn't shown still counts as handled, so the result is true in all the
        // cases.
        EXPECT_TRUE(controls->executeGameAction(playerAction(ActionQuickMessage, c.sender, c.code, c.team)));
        if (!c.shown) {
            EXPECT_TRUE(top.shown.empty());
            continue;
        }
        ASSERT_EQ(top.shown.size(), 1u);
        EXPECT_EQ(top.shown[0].text, c.shown);
        EXPECT_EQ(top.shown[0].seconds, 6.0f);
        EXPECT_EQ(top.shown[0].mode, 0);
    }
}

TEST_F(ControlsPhasesTest, ARecordNotOwnedByItsSenderNeverReachesTheHud)
{
    joinThreePlayerGame();
    Environment world;
    currentEnvironment = &world;
    // Unlike the other tests, this one sends the record through the controller, which compares
    // owner and sender before the HUD gets it.
    CVGameActionController controller;

    TurnActionRecord impostor = playerAction(ActionQuickMessage, 2, 10, 0);
    impostor.ownerId = 3; // player 2 speaking as player 3
    EXPECT_FALSE(controller.executeAction(impostor));
    EXPECT_TRUE(top.shown.empty());

    // The same message with a matching owner gets through, so the refusal above came from the
    // owner id alone.
    EXPECT_TRUE(controller.executeAction(playerAction(ActionQuickMessage, 2, 10, 0)));
    ASSERT_EQ(top.shown.size(), 1u);
    EXPECT_EQ(top.shown[0].text, "Bob: Attack");
    currentEnvironment = nullptr;
}

TEST_F(ControlsPhasesTest, QuickstartAsksToSaveAndTheAnswerStartsTheAttackInATurn)
{
    gameState.gameMode = GameModeQuickstart;
    controls->executeGameAction(playerAction(ActionStartWave, 0));
    ASSERT_EQ(top.questions.size(), 1u);
    EXPECT_EQ(top.questions[0], "Would you like to save this fortress in its current state to use again later? You "
                                "won't be able to save it once the attack starts.");
    // The action has run, but the attack is put off until the question is answered.
    EXPECT_EQ(gameState.attackState, 0);

    // START (the question closing) queues the start; the attack begins when the turn executes it.
    controls->onSaveWindowClosed(nullptr);
    EXPECT_EQ(gameState.attackState, 0);
    TurnEntry* entry = findTurnEntry(getTurnEngine(), getLocalTurn());
    ASSERT_NE(entry, nullptr);
    const TurnActionRecord* start = nullptr;
    for (const TurnActionRecord& r : entry->records)
        if (r.actionType == ActionStartWave)
            start = &r;
    ASSERT_NE(start, nullptr);
    // Runs the very record that the HUD queued, not one made by hand. It must start the attack
    // without raising the question again, or the player could never get past it.
    controls->executeGameAction(*start);
    EXPECT_EQ(gameState.attackState, 1);
    EXPECT_EQ(top.questions.size(), 1u) << "answered once";

    // Once an attack has run, the start-wave control asks nothing.
    setAttackState(0);
    opponent->idle = true;
    // A time above zero marks that an attack has already run, which is what silences the question.
    attackTime = 12.0f;
    controls->executeGameAction(playerAction(ActionStartWave, 0));
    EXPECT_EQ(top.questions.size(), 1u);
    attackTime = 0.0f;
}

TEST_F(ControlsPhasesTest, GameOverLetsGoOfTheStickAndDarkensTheScreenForADeadCharacter)
{
    TerrainPlayerCharacter player(nullptr, 0);
    player.isLocal = true;
    player.dead = true;
    currentLocalCharacter = &player;
    // Taken before the phase change, to show that exactly one child is added.
    const int before = controls->getNumChildren();
    enterPhase(GamePhaseGameOver);
    EXPECT_FALSE(controls->moveStick->isTouchEnabled());
    ASSERT_EQ(controls->getNumChildren(), before + 1);
    // The newest child is the last one, which makes it the darkening fill.
    DisplayObject* fill = controls->getChildAt(controls->getNumChildren() - 1);
    EXPECT_EQ(fill->alpha, 0.0f);
    // The fill starts transparent and must be fully opaque by this time.
    seconds(0.8f);
    EXPECT_FLOAT_EQ(fill->alpha, 1.0f);
    // The character lives on this test's stack, and TearDown runs after it is gone.
    currentLocalCharacter = nullptr;
}

TEST_F(ControlsPhasesTest, OtherActionsAreLeftToTheWorldLayer)
{
    // False tells the caller that the HUD did not take the action, in contrast to the start-wave
    // and quick-message actions, which return true even when nothing comes of them.
    for (int type : {ActionChosenBot, ActionPing, ActionUnlockObject, ActionPlayerLeft})
        EXPECT_FALSE(controls->executeGameAction(playerAction(type, 0))) << type;
}

} // namespace
