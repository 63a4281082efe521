// The whole application: a survival game saved in play, then loaded again
// from the main menu's saved-games sub-screen through the reload screen.
#include <gtest/gtest.h>

#include "tests/game/world/SavedGameFixtures.h"

#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Environment.h"
#include "game/app/LoadGameScreen.h"
#include "game/app/MainMenu.h"
#include "game/progress/SavedGameInfo.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/LoadGame.h"
#include "game/world/SavedGame.h"
#include "tests/game/app/ApplicationTestSupport.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"

namespace {

class LoadGameApplicationTest : public ApplicationTest {
protected:
    void SetUp() override
    {
        previousDocuments = documentsDirectory;
        documentsDirectory = documents.path;
        clearAllData();
    }
    void TearDown() override
    {
        ApplicationTest::TearDown();
        clearAllData();
        setSavedGameList({});
        currentSaveId.clear();
        documentsDirectory = previousDocuments;
    }

    // The menu as the mode screen leaves it: the mode set, then sub-screen 7.
    LoadGameScreen* openSavedGames(int32_t mode)
    {
        startNewGame(mode);
        EXPECT_TRUE(currentMainMenu->setState(MainMenu::kSavedGames));
        runSeconds(1.0f);
        return dynamic_cast<LoadGameScreen*>(currentMainMenu->getCurrentSubScreen());
    }

    static void pressRow(LoadGameScreen* screen, const std::string& label)
    {
        for (DisplayObject* item : screen->getList()->getItems())
            if (auto* row = dynamic_cast<ListLabelButton*>(item); row != nullptr && row->getLabel() == label) {
                row->dispatchEvent(kButtonClick);
                return;
            }
        ADD_FAILURE() << "no row " << label;
    }

    // Frames until the reload screen is entered; the id it is to load, as it was then.
    std::string reloadRequest()
    {
        std::string asked = "(never)";
        runUntil([&] {
            if (application->getState() != ScreenReload)
                return false;
            asked = pendingGameName;
            return true;
        });
        return asked;
    }

    bool reachTheWorld()
    {
        return runUntil([] {
            return currentEnvironment != nullptr && currentEnvironment->terrain != nullptr &&
                   gameState.gamePhase >= GamePhaseBuild;
        });
    }

    TemporaryDirectory documents;
    std::string previousDocuments;
};

TEST_F(LoadGameApplicationTest, LoadingASavedGameAsksTheReloadScreenForItsIdAndPlaysIt)
{
    startAtMenu();
    // A survival game played up to its build phase and saved.
    startNewGame(GameModeSurvival);
    ASSERT_TRUE(application->setState(ScreenGame));
    ASSERT_TRUE(reach(ScreenGame));
    ASSERT_TRUE(reachTheWorld());
    ASSERT_TRUE(saveGame("Hill Keep"));
    const std::string saved = currentSaveId;
    ASSERT_FALSE(saved.empty());

    ASSERT_TRUE(application->setState(ScreenMainMenu));
    ASSERT_TRUE(reach(ScreenMainMenu));
    ASSERT_NE(currentMainMenu, nullptr);
    LoadGameScreen* screen = openSavedGames(GameModeSurvival);
    ASSERT_NE(screen, nullptr);
    // BACK leads to the mode choice, without asking.
    EXPECT_EQ(currentMainMenu->getBackTarget(), MainMenu::kGameMode);
    EXPECT_EQ(currentMainMenu->getBackConfirmation(), "");
    pressRow(screen, "Hill Keep");
    EXPECT_EQ(screen->getSelectedId(), saved);
    screen->getPlayButton()->dispatchEvent(kButtonClick);
    // Single player: the equip screen comes first, the game it starts is the saved one.
    EXPECT_EQ(currentMainMenu->getState(), MainMenu::kEquip);
    EXPECT_EQ(currentSaveId, saved);

    screens.clear();
    note();
    ASSERT_TRUE(startMenuGame());
    EXPECT_EQ(reloadRequest(), saved);
    ASSERT_TRUE(reach(ScreenGame));
    ASSERT_TRUE(reachTheWorld());
    EXPECT_EQ(screens, (std::vector<int16_t>{ScreenMainMenu, ScreenReload, ScreenGame}));
    EXPECT_EQ(currentSaveId, saved);
    EXPECT_EQ(loadedGameError, "");
    EXPECT_EQ(currentSaveInfo.name, "Hill Keep");
    EXPECT_EQ(gameState.gameMode, GameModeSurvival);
}

TEST_F(LoadGameApplicationTest, AnArenaBaseLoadsStraightIntoTheGameAsAMapBuildingGame)
{
    startAtMenu();
    SavedGameInfo info = newSavedGameInfo();
    info.id = "4242";
    info.mode = GameModeArena;
    info.name = "Arena Base";
    writeGameMetadata(info);
    // Listed only with its data file: a small world of its own.
    const savedgamefixture::Bytes file = savedgamefixture::header(savedgamefixture::WorldSpec{}, 0);
    ASSERT_TRUE(writeDocument("game4242.dat", file.data(), static_cast<int>(file.size()), false));
    LoadGameScreen* screen = openSavedGames(GameModeArena);
    ASSERT_NE(screen, nullptr);
    pressRow(screen, "Arena Base");
    screens.clear();
    note();
    screen->getPlayButton()->dispatchEvent(kButtonClick);
    EXPECT_EQ(reloadRequest(), "4242");
    EXPECT_EQ(gameState.startType, StartTypeMapBuilding);
    ASSERT_TRUE(reach(ScreenGame));
    EXPECT_EQ(screens, (std::vector<int16_t>{ScreenMainMenu, ScreenReload, ScreenGame}));
    EXPECT_EQ(gameState.gameMode, GameModeArena);
}

}  // namespace
