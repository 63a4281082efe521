/*
 * Takes the application from start-up to the menu, into a game, through the reload screen and
 * back, checking the layers, music, turn counters and seed found on each screen. A change is asked
 * for with setState, happens over later frames and is awaited with reach or runUntil, while the
 * fixture notes the states in order. Requests that must outlast a change travel in globals, such
 * as the pending sub-screen, mode and game name or the start option, which are set beforehand and
 * checked as used up. The last test feeds key events and reads the actions they queue in the turn
 * engine.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/app/GameLaunch.h"
#include "game/app/MainMenu.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnEngine.h"
#include "tests/game/app/ApplicationTestSupport.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

using Screens = std::vector<int16_t>;

TEST_F(ApplicationTest, StartUpLoadsBehindTheStartUpScreenThenOpensTheMenu)
{
    create();
    // The state left by the constructor is read instead of being spelled out, and serves as the
    // first entry of the expected screen list.
    const int16_t constructed = application->getState();
    EXPECT_EQ(getApplication(), application);
    EXPECT_EQ(application->getNextScreen(), ScreenStartup);
    EXPECT_FALSE(application->isContentLoaded());
    // What the engine asks for right after construction waits for nobody.
    EXPECT_FALSE(application->setState(ScreenMainMenu));
    // The refused request must not push out the start-up screen that is already waiting.
    EXPECT_EQ(application->getNextScreen(), ScreenStartup);

    // Only the state is awaited, not the end of the transition, because the application moves on
    // from this screen by itself. Content is loaded by now, but neither layer exists yet.
    ASSERT_TRUE(runUntil([&] { return application->getState() == ScreenStartup; }));
    EXPECT_TRUE(application->isContentLoaded());
    EXPECT_NE(getActionController(), nullptr);
    EXPECT_EQ(layer2D, nullptr);
    EXPECT_EQ(layer3D, nullptr);

    ASSERT_TRUE(reach(ScreenMainMenu));
    EXPECT_EQ(screens, (Screens{constructed, ScreenStartup, ScreenMainMenu}));
    ASSERT_NE(currentMainMenu, nullptr);
    EXPECT_EQ(layer2D, currentMainMenu);
    EXPECT_EQ(layer3D, nullptr);
    EXPECT_EQ(currentMainMenu->getState(), MainMenu::kTitle);
    EXPECT_EQ(application->getMusic(), "main_menu.caf");
    EXPECT_EQ(getTopLayer(), topLayer);
}

TEST_F(ApplicationTest, TheMenuLeadsIntoTheGameWithItsHudAndNoMusic)
{
    startAtMenu();
    EXPECT_FALSE(gameScreenShown);
    startNewGame(GameModeSurvival);
    ASSERT_TRUE(application->setState(ScreenGame));
    ASSERT_TRUE(reach(ScreenGame));
    // The checks are made after a further second of frames, so they describe a settled screen.
    runSeconds(1.0f);
    EXPECT_TRUE(gameScreenShown) << "the game's turn update runs only while this is set";
    EXPECT_EQ(currentMainMenu, nullptr) << "the menu went with its screen";
    ASSERT_NE(currentControls, nullptr);
    EXPECT_EQ(layer2D, static_cast<Layer2D*>(currentControls));
    ASSERT_NE(currentEnvironment, nullptr);
    EXPECT_EQ(layer3D, static_cast<Layer3D*>(currentEnvironment));
    EXPECT_EQ(application->getMusic(), "");
    EXPECT_EQ(gameState.gameMode, GameModeSurvival);

    // The way back has to undo the entry: the HUD and world pointers are null again, the flag is
    // off and the menu music returns.
    ASSERT_TRUE(application->setState(ScreenMainMenu));
    ASSERT_TRUE(reach(ScreenMainMenu));
    runSeconds(1.0f);
    EXPECT_EQ(currentControls, nullptr);
    EXPECT_EQ(currentEnvironment, nullptr);
    EXPECT_EQ(layer3D, nullptr);
    EXPECT_FALSE(gameScreenShown);
    EXPECT_EQ(application->getMusic(), "main_menu.caf");
}

TEST_F(ApplicationTest, EveryScreenChangeResetsTheTurnEngine)
{
    startAtMenu();
    // Two turns are advanced by hand so that the counter stands above 0 and a reset can be seen.
    advanceTurn();
    advanceTurn();
    ASSERT_GT(getLocalTurn(), 0);
    // Asking for the screen already shown still counts as a change, and that is enough to bring
    // both turn counters back to 0.
    ASSERT_TRUE(application->setState(ScreenMainMenu));
    ASSERT_TRUE(reach(ScreenMainMenu));
    EXPECT_EQ(getLocalTurn(), 0);
    EXPECT_EQ(getPendingTurn(), 0);
}

TEST_F(ApplicationTest, TheMenuOpensOnThePendingSubScreenWithThePendingGame)
{
    startAtMenu();
    // Both values are read when the menu is entered anew and go back to -1, so they hold for one
    // opening only.
    pendingMainMenuScreen = MainMenu::kSavedGames;
    pendingGameMode = GameModeCoOp;
    ASSERT_TRUE(application->setState(ScreenMainMenu));
    ASSERT_TRUE(reach(ScreenMainMenu));
    ASSERT_NE(currentMainMenu, nullptr);
    EXPECT_EQ(currentMainMenu->getState(), MainMenu::kSavedGames);
    EXPECT_EQ(gameState.gameMode, GameModeCoOp);
    EXPECT_EQ(pendingMainMenuScreen, -1);
    EXPECT_EQ(pendingGameMode, -1);
}

// Regenerate, retry and another saved game go through the reload screen.
TEST_F(ApplicationTest, TheReloadScreenLoadsThePendingGameOrFallsBackToTheMenu)
{
    struct Case {
        int32_t mode;
        const char* pending;
        int16_t lands;
        const char* saveId;
    };
    // A set mode leads to the game even with an empty name, which leaves the save id empty. With
    // no mode the menu opens, and the pending "1234567" does not become the save id.
    const Case cases[] = {
        {GameModeSurvival, "1234567", ScreenGame, "1234567"},
        {GameModeSandbox, "", ScreenGame, ""},
        {GameModeNone, "1234567", ScreenMainMenu, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pending \"" << c.pending << "\"");
        startAtMenu();
        ASSERT_TRUE(application->setState(ScreenGame));
        ASSERT_TRUE(reach(ScreenGame));
        // Whatever plays in the game goes on through the reload.
        application->playMusic("ambient.caf", false, 1.0f);
        gameState.gameMode = c.mode;
        pendingGameName = c.pending;
        // Clearing the list and noting the current state at once makes the expected order begin
        // with the game instead of the whole way from start-up.
        screens.clear();
        note();
        ASSERT_TRUE(application->setState(ScreenReload));
        // The reload screen goes on without being asked, so the empty layers are checked on the
        // first frame that has it as the state.
        ASSERT_TRUE(runUntil([&] { return application->getState() == ScreenReload; }));
        EXPECT_EQ(layer2D, nullptr);
        EXPECT_EQ(layer3D, nullptr);
        EXPECT_EQ(application->getMusic(), "ambient.caf");
        ASSERT_TRUE(reach(c.lands));
        EXPECT_EQ(screens, (Screens{ScreenGame, ScreenReload, c.lands}));
        EXPECT_EQ(currentSaveId, c.saveId);
        // Leaving the reload screen does not touch the music either.
        EXPECT_EQ(application->getMusic(), "ambient.caf");
        if (c.lands == ScreenGame) {
            // The name is used up by the load, so that a later reload does not pick it up again.
            EXPECT_EQ(pendingGameName, "");
            EXPECT_NE(currentControls, nullptr);
        } else {
            EXPECT_NE(currentMainMenu, nullptr);
        }
        destroy();
    }
}

TEST_F(ApplicationTest, TheStartOptionSkipsTheMenuAndStartsThatGame)
{
    // The option is filled in before the application is made, so it is there when the start-up
    // screen decides where to go. The screen list below then has no menu in it.
    gameLaunch.startMode = GameModeSandbox;
    gameLaunch.seed = 4242;
    gameLaunch.terrainType = 2;
    create();
    const int16_t constructed = application->getState();
    ASSERT_TRUE(reach(ScreenGame));
    EXPECT_EQ(screens, (Screens{constructed, ScreenStartup, ScreenGame}));
    EXPECT_EQ(gameState.gameMode, GameModeSandbox);
    EXPECT_EQ(gameState.chosenTerrainType, 2);
    EXPECT_EQ(getSyncedRandomSeed(), 4242);
    EXPECT_NE(currentControls, nullptr);
    // If the option stayed set, it could start a game again; the return to the menu at the end
    // relies on its being cleared.
    EXPECT_FALSE(gameLaunch.isSet()) << "it starts one game only";
    // The world is generated for it and the player's character stands in it.
    ASSERT_NE(currentEnvironment, nullptr);
    // The character may appear some frames after the screen itself, so it is waited for.
    EXPECT_TRUE(runUntil([] { return currentLocalCharacter != nullptr; }));
    EXPECT_NE(currentEnvironment->terrain, nullptr);

    // Leaving that game shows the menu as usual.
    ASSERT_TRUE(application->setState(ScreenMainMenu));
    ASSERT_TRUE(reach(ScreenMainMenu));
    EXPECT_NE(currentMainMenu, nullptr);
}

TEST_F(ApplicationTest, WithoutTheStartOptionASingleGameIsSeededFromTheClock)
{
    startAtMenu();
    // Clock readings before and after the screen change enclose the seed. Both limits are
    // inclusive: if the change starts in second 1000 and ends in second 1001, either value passes.
    const int before = static_cast<int>(std::time(nullptr));
    ASSERT_TRUE(application->setState(ScreenGame));
    ASSERT_TRUE(reach(ScreenGame));
    const int after = static_cast<int>(std::time(nullptr));
    EXPECT_GE(getSyncedRandomSeed(), before);
    EXPECT_LE(getSyncedRandomSeed(), after);
}

// Records of the player's own kind in the turn being filled.
std::vector<int32_t> queuedPlayerActions()
{
    std::vector<int32_t> types;
    if (TurnEntry* entry = findTurnEntry(getTurnEngine(), getLocalTurn()))
        for (const TurnActionRecord& record : entry->records)
            if (record.ownerKind == ActionObjectPlayer)
                types.push_back(record.actionType);
    return types;
}

// Writes a key-down and a key-up, each into an input slot of its own. The slot is reset first so
// that nothing from an earlier event remains, and no action is queued until the application
// processes its input.
void pressKey(int32_t code)
{
    for (InputEventPhase phase : {InputEvent::kKeyDown, InputEvent::kKeyUp}) {
        InputEvent* slot = getInputEventSlot();
        ASSERT_NE(slot, nullptr);
        slot->reset();
        slot->phase = phase;
        slot->code = code;
    }
}

TEST_F(ApplicationTest, EnterGivesStartOnlyWhileTheBarracksIsPlaced)
{
    gameLaunch.startMode = GameModeSurvival;
    gameLaunch.seed = 7;
    create();
    ASSERT_TRUE(reach(ScreenGame));
    ASSERT_TRUE(runUntil([] { return gameState.gamePhase == GamePhaseBuild; }));
    // Enter queues the HUD button in the build phase alone. The neighbouring key code in that
    // phase, and Enter in the battle and world-ready phases, must queue nothing.
    const struct {
        int32_t phase;
        int32_t key;
        std::vector<int32_t> queued;
    } cases[] = {
        {GamePhaseBuild, kKeyEnter, {ActionHudButton}},
        {GamePhaseBuild, kKeyEnter + 1, {}},
        {GamePhaseBattle, kKeyEnter, {}},
        {GamePhaseWorldReady, kKeyEnter, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " key " << c.key);
        // The phase is written directly, so the game does not have to be played through to reach
        // it.
        gameState.gamePhase = c.phase;
        pressKey(c.key);
        // Input is processed outside a frame, which leaves the action in the turn being filled,
        // where it can be read before that turn runs.
        application->processInput();
        EXPECT_EQ(queuedPlayerActions(), c.queued);
        // The frame moves on to a new turn; otherwise the first case's button would still be in
        // the second case's list.
        frame();
    }
}

}  // namespace
