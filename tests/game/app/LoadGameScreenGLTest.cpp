// The saved-games sub-screen drawn headless from the game's own atlases with
// survival games listed and one selected: alone on a 480 x 320 surface, and
// inside the main menu at 1280 x 720, written as pictures a person can look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/app/LoadGameScreen.h"
#include "game/app/MainMenu.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/SavedGameInfo.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/tools/WorldPicture.h"
#include "tests/game/app/MenuGLTest.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"

namespace {

constexpr int32_t kBackdrop = 0x203040;

// Three survival games a player might have saved, the middle one newest.
void writeSurvivalGames()
{
    // The games are the selected player's, kept in its section.
    resetCurrentPlayer();
    selectPlayer("player");
    int32_t date = 10;
    for (const char* name : {"Ember Keep", "North Wall", "The Long Siege of the Hill"}) {
        SavedGameInfo info = newSavedGameInfo();
        info.id = std::to_string(100 + date);
        info.mode = GameModeSurvival;
        info.name = name;
        info.date = date++;
        info.level = 4 + date;
        info.terrainMapType = 1;
        writeGameMetadata(info);
        // The Player lists only games whose data file is there.
        std::ofstream(documentsDirectory + "game" + info.id + ".dat") << "x";
    }
}

ListLabelButton* rowNamed(LoadGameScreen* screen, const std::string& label)
{
    for (DisplayObject* item : screen->getList()->getItems())
        if (auto* row = dynamic_cast<ListLabelButton*>(item); row != nullptr && row->getLabel() == label)
            return row;
    return nullptr;
}

class LoadGameScreenGLTest : public GameContentGLTest {
protected:
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        if (HasFatalFailure())
            return;
        preload("menu.pvr");
        previousDocuments = documentsDirectory;
        documentsDirectory = documents.path;
        clearAllData();
        startNewGame(GameModeSurvival);
        writeSurvivalGames();
    }

    void TearDown() override
    {
        GameContentGLTest::TearDown();
        selectPlayer(std::string());
        clearAllData();
        setSavedGameList({});
        documentsDirectory = previousDocuments;
        gameState = GameStateRecord{};
    }

    TemporaryDirectory documents;
    std::string previousDocuments;
};

TEST_F(LoadGameScreenGLTest, TheListTheSelectedGamesDetailsAndLoadAreDrawn)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    auto* screen = new LoadGameScreen();
    screen->setPosition(10.0f, 20.0f, 0.0f);
    layer->addChild(screen);
    ListLabelButton* chosen = rowNamed(screen, "North Wall");
    ASSERT_NE(chosen, nullptr);
    chosen->dispatchEvent(kButtonClick);
    frames(10);
    ASSERT_EQ(screen->getPlayButton()->getLabel(), "Load");
    const Picture picture = drawAndSavePicture(CV_MENU_PICTURES_DIR, "load-game-panel.png");

    const std::vector<uint8_t> backdrop = rgb(kBackdrop);
    auto pixelAt = [&](DisplayObject* node, float x, float y) {
        const Vec2 at = node->localToGlobal2D(false, x, y);
        return picture.at(static_cast<int>(at.x), static_cast<int>(at.y));
    };
    // The rows darken the backdrop with their half-transparent black.
    const std::vector<uint8_t> row = pixelAt(chosen, chosen->width - 40.0f, 3.0f);
    EXPECT_LT(row[2], backdrop[2]);
    // The Load button's texture stands in the right column, right of the centre.
    LabelButton* load = screen->getPlayButton();
    const Vec2 loadAt = load->localToGlobal2D(false, load->width * 0.5f, load->height * 0.5f);
    EXPECT_GT(loadAt.x, screen->x + screen->getPanelWidth() * 0.5f);
    EXPECT_NE(pixelAt(load, 6.0f, load->height * 0.5f), backdrop);
    // The list stands left of the centre.
    EXPECT_LT(chosen->localToGlobal2D(false, chosen->width, 0.0f).x, screen->x + screen->getPanelWidth() * 0.5f);
}

// The menu as the program shows it on a 1280 x 720 phone screen.
class LoadGameMenuGLTest : public MenuGLTest {
protected:
    void SetUp() override
    {
        MenuGLTest::SetUp();
        if (HasFatalFailure())
            return;
        previousDocuments = documentsDirectory;
        documentsDirectory = documents.path;
        clearAllData();
        writeSurvivalGames();
        buildMenu(MainMenu::kGameMode, {"ui.pvr", "menu.pvr"});
    }
    void TearDown() override
    {
        releaseMenu();
        selectPlayer(std::string());
        clearAllData();
        setSavedGameList({});
        documentsDirectory = previousDocuments;
        MenuGLTest::TearDown();
    }
    // The share of the node's screen box whose pixels pass the test.
    template <class Test>
    static float shareOf(DisplayObject* node, const Picture& picture, Test test)
    {
        const float s = static_cast<float>(kWidth) / screenMetrics.screenWidth;
        const Vec3 low = node->localToGlobal(Vec3{0.0f, 0.0f, 0.0f}, true);
        const Vec3 high = node->localToGlobal(Vec3{node->width, node->height, 0.0f}, true);
        const int left = std::max(0, static_cast<int>(std::min(low.x, high.x) * s));
        const int right = std::min(kWidth, static_cast<int>(std::max(low.x, high.x) * s));
        const int bottom = std::max(0, static_cast<int>(std::min(low.y, high.y) * s));
        const int top = std::min(kHeight, static_cast<int>(std::max(low.y, high.y) * s));
        int passed = 0;
        int all = 0;
        for (int y = bottom; y < top; ++y)
            for (int x = left; x < right; ++x) {
                ++all;
                passed += test(picture.at(x, y)) ? 1 : 0;
            }
        return all > 0 ? static_cast<float>(passed) / static_cast<float>(all) : 0.0f;
    }

    TemporaryDirectory documents;
    std::string previousDocuments;
};

TEST_F(LoadGameMenuGLTest, TheSavedGamesScreenIsDrawnInTheMenuWhereTapsFindItsRowsAndLoad)
{
    if (HasFatalFailure())
        return;
    const Picture modes = settle();
    ASSERT_TRUE(menu->setState(MainMenu::kSavedGames));
    settle();
    auto* screen = dynamic_cast<LoadGameScreen*>(menu->getCurrentSubScreen());
    ASSERT_NE(screen, nullptr);
    ListLabelButton* chosen = rowNamed(screen, "North Wall");
    ASSERT_NE(chosen, nullptr);
    chosen->dispatchEvent(kButtonClick);
    const Picture shown = settle();
    std::string error;
    EXPECT_TRUE(WorldPicture::writePng(std::string(CV_MENU_PICTURES_DIR) + "load-game.png", shown.rgba, kWidth,
                                       kHeight, error))
        << error;
    ASSERT_EQ(screen->getPlayButton()->getLabel(), "Load");
    EXPECT_EQ(screen->getMapButton()->alpha, 0.0f);
    // The chosen row's label is drawn in the selection's yellow, the first
    // row's no longer; Load is drawn with the menu button's orange.
    const auto yellow = [](const std::vector<uint8_t>& p) { return p[0] > 200 && p[1] > 160 && p[2] < 110; };
    const auto orange = [](const std::vector<uint8_t>& p) { return p[0] > 150 && p[1] > 50 && p[1] < 150 && p[2] < 70; };
    EXPECT_GT(shareOf(chosen, shown, yellow), 0.03f);
    EXPECT_EQ(shareOf(rowNamed(screen, "New Game"), shown, yellow), 0.0f);
    EXPECT_GT(shareOf(screen->getPlayButton(), shown, orange), 0.3f);
    EXPECT_EQ(shareOf(screen->getPlayButton(), modes, orange), 0.0f) << "the mode choice has no button there";
}

}  // namespace
