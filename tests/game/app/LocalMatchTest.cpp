// Co-op and arena from the main menu with no network that can play: the local player
// plays a match alone on a fresh in-process session, through the map vote,
// the options vote in arena and the equip screen into the game.
#include <gtest/gtest.h>

#include <string>

#include "game/app/EquipScreen.h"
#include "game/app/LoadGameScreen.h"
#include "game/app/LocalMatch.h"
#include "game/app/MainMenu.h"
#include "game/app/MapVoteScreen.h"
#include "game/app/PlayerVoteScreen.h"
#include "game/app/SelectGameModeScreen.h"
#include "game/multiplayer/GameMultiplayerWindow.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnEngine.h"
#include "tests/game/app/ApplicationTestSupport.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Plays matches alone through the real menu and checks the session behind them. Buttons are
// clicked by dispatched events, and frames run between steps because the screens change over time.
// The first test walks the whole way from the mode screen into the running game, the second opens
// matches straight from the menu to compare their sessions, and the last swaps in a network that
// can play online. The tests share global state such as currentMainMenu, currentGameNetwork and
// gameState, so each one starts the application before touching them.
class LocalMatchTest : public ApplicationTest {
protected:
    void SetUp() override { savedFrameRate = static_cast<int32_t>(framesPerSecond); }
    void TearDown() override
    {
        // The application ends first, so the frame rate and the player are reset after whatever
        // its shutdown does to them.
        ApplicationTest::TearDown();
        setFrameRate(savedFrameRate);
        resetCurrentPlayer();
    }

    // Waits for a sub-screen of the wanted type with no transition running. The result of the wait
    // is not checked here: a screen that never comes yields null, which callers have to assert on.
    template <typename Screen>
    Screen* shown()
    {
        Screen* screen = nullptr;
        runUntil([&] {
            // The menu can be absent while frames run, so it is tested anew on each try.
            screen = currentMainMenu ? dynamic_cast<Screen*>(currentMainMenu->getCurrentSubScreen()) : nullptr;
            return screen != nullptr && !isScreenTransitionRunning();
        });
        // Half a second more lets the screen settle. It is then looked up again, so a screen
        // replaced in the meantime gives null instead of an old pointer.
        runSeconds(0.5f);
        return currentMainMenu ? dynamic_cast<Screen*>(currentMainMenu->getCurrentSubScreen()) : nullptr;
    }

    // The mode screen's choice and its Play, then the saved games' first row
    // ("Start Game") and Play, as a player taps them.
    void startFromTheModeScreen(int32_t mode)
    {
        ASSERT_TRUE(currentMainMenu->setState(MainMenu::kGameMode));
        auto* modes = shown<SelectGameModeScreen>();
        ASSERT_NE(modes, nullptr);
        ASSERT_TRUE(modes->getToggleManager()->selectByValue(mode, true));
        modes->getPlayButton()->dispatchEvent(kButtonClick);
        auto* saved = shown<LoadGameScreen>();
        ASSERT_NE(saved, nullptr);
        ASSERT_NE(saved->getFirstRow(), nullptr);
        saved->getFirstRow()->dispatchEvent(kButtonClick);
        // Play acts on the selected row, so the click must have selected it first.
        ASSERT_EQ(saved->getSelectedRow(), saved->getFirstRow());
        saved->getPlayButton()->dispatchEvent(kButtonClick);
    }

    int32_t savedFrameRate = 30;
};

TEST_F(LocalMatchTest, CoOpAndArenaReachTheGameThroughTheVotesAndTheEquipScreen)
{
    struct Case {
        const char* name;
        int32_t mode;
        bool optionsVote;
    };
    // Co-op goes from the map vote straight to the equip screen; arena has the options vote in
    // between.
    const Case cases[] = {
        {"co-op", GameModeCoOp, false},
        {"arena", GameModeArena, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTopLayer* top = startAtMenu();
        // Start asks nothing about going without a bot.
        profileSettings().tutorials[EquipScreen::kBotTutorial] = true;
        startFromTheModeScreen(c.mode);
        // A failed ASSERT leaves only the helper it stands in, so the caller has to stop the test
        // itself.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(top->alerts.empty()) << "no 'not available' alert";

        auto* vote = shown<MapVoteScreen>();
        ASSERT_NE(vote, nullptr) << "the match start opened the map vote";
        LoopbackGameNetwork* session = getLocalMatchNetwork();
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(currentGameNetwork, session);
        EXPECT_TRUE(session->isInGame());
        // The local player is not among the joined players: this list is empty while the player
        // count is 1.
        EXPECT_TRUE(session->getJoinedPlayers().empty());
        EXPECT_EQ(getNetworkLocalPlayerNumber(), kLocalMatchPlayerNumber);
        EXPECT_EQ(getPlayerCount(), 1) << "the local player alone";
        EXPECT_EQ(gameState.gameMode, c.mode);

        vote->getReadyButton()->dispatchEvent(kButtonClick);
        if (c.optionsVote) {
            auto* options = shown<PlayerVoteScreen>();
            ASSERT_NE(options, nullptr) << "arena votes on its options";
            options->getReadyButton()->dispatchEvent(kButtonClick);
        }
        auto* equip = shown<EquipScreen>();
        ASSERT_NE(equip, nullptr);
        // Counted before Play, so messages sent during the votes cannot satisfy the check on the
        // game's own traffic.
        const int32_t sentBeforePlay = session->getSentMessageCount();
        equip->getPlayButton()->dispatchEvent(kButtonClick);

        ASSERT_TRUE(reach(ScreenGame));
        EXPECT_EQ(gameState.gameMode, c.mode);
        EXPECT_EQ(currentGameNetwork, session);
        EXPECT_TRUE(isMultiplayerGame());
        // Reaching the game screen does not yet mean that the character exists, so this waits for
        // it.
        EXPECT_TRUE(runUntil([] { return currentLocalCharacter != nullptr; })) << "the player is in the world";
        // Lockstep: the game's turns run and go out through the session.
        const int32_t turnAtStart = getPendingTurn();
        runSeconds(3.0f);
        // From turn 5, for example, the pending turn must reach at least 16 within the three
        // seconds.
        EXPECT_GT(getPendingTurn(), turnAtStart + 10);
        EXPECT_GT(session->getSentMessageCount(), sentBeforePlay + 10);
        EXPECT_LT(session->getOutgoingSize(), 1024) << "each frame's message is sent, none piles up";
        EXPECT_NE(gameState.gamePhase, GamePhaseGameOver) << "playing alone is no defeat";

        // Ends the application within each pass, so arena starts afresh. The fixture's TearDown
        // calls this again after the last pass, so a second call must be harmless.
        ApplicationTest::TearDown();
        EXPECT_EQ(getLocalMatchNetwork(), nullptr) << "the application's end drops the session";
        // Only the address is compared; the session must not be dereferenced any more.
        EXPECT_NE(dynamic_cast<LoopbackGameNetwork*>(currentGameNetwork), session);
    }
}

TEST_F(LocalMatchTest, EachMatchHasAFreshSessionAndTheMenuEndsIt)
{
    startAtMenu();
    // The minimum of two players does not hold the match back: it opens with the local player
    // alone.
    ASSERT_TRUE(currentMainMenu->openLobby(GameModeCoOp, 2, 4));
    LoopbackGameNetwork* first = getLocalMatchNetwork();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(currentMainMenu->getState(), MainMenu::kMapVote);
    // Back to the saved games ends the match.
    ASSERT_TRUE(currentMainMenu->setState(MainMenu::kSavedGames));
    runSeconds(1.0f);
    // The ended session is still read here, so it has to outlive its match.
    EXPECT_TRUE(first->hasSessionEnded());
    EXPECT_EQ(first->getEndReason(), GameApplication::kReasonMainMenu);

    ASSERT_TRUE(currentMainMenu->openLobby(GameModeArena, 2, 4));
    LoopbackGameNetwork* second = getLocalMatchNetwork();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isInGame());
    EXPECT_EQ(gameState.gameMode, GameModeArena);
    EXPECT_EQ(currentMainMenu->getState(), MainMenu::kMapVote) << "the application heard the new session";
}

// A network that can play online only: the menu then opens its lobby window.
class PlayableNetwork : public IGameNetwork {
public:
    bool isOnlineSupported() override { return true; }
};

TEST_F(LocalMatchTest, ALobbyWindowIsOpenedInsteadOfALocalMatch)
{
    RecordingTopLayer* top = startAtMenu();
    auto* lobby = dynamic_cast<GameMultiplayerWindow*>(currentMainMenu->multiplayerWindow);
    ASSERT_NE(lobby, nullptr) << "the menu makes its lobby";
    PlayableNetwork network;
    IGameNetwork* before = currentGameNetwork;
    // Swapped in before Play is tapped, since the network in place then decides between the lobby
    // and a local match.
    setGameNetwork(&network);
    startFromTheModeScreen(GameModeCoOp);
    ASSERT_FALSE(HasFatalFailure());
    runSeconds(0.5f);
    EXPECT_TRUE(lobby->isOpen() || lobby->isOpening());
    EXPECT_EQ(getLocalMatchNetwork(), nullptr);
    EXPECT_EQ(currentGameNetwork, &network);
    EXPECT_EQ(lobby->playerGroup, GameModeCoOp);
    EXPECT_EQ(lobby->minPlayers, 2);
    EXPECT_EQ(lobby->maxPlayers, 2) << "the network allows no more than two";
    EXPECT_EQ(lobby->getState(), kLobbyTabs);
    // The lobby is a window over the menu, so the menu's own state stays at the saved games.
    EXPECT_EQ(currentMainMenu->getState(), MainMenu::kSavedGames);
    EXPECT_TRUE(top->alerts.empty());
    lobby->hide(false);
    runSeconds(0.5f);
    EXPECT_EQ(lobby->getState(), kLobbyLeaving) << "closing the lobby leaves it";
    // The network lives on this test's stack, so the global pointer must leave it before the
    // function returns.
    setGameNetwork(before == getGameNetwork() ? nullptr : before);
}

}  // namespace
