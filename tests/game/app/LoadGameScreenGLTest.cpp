// The saved-games sub-screen drawn headless from the game's own atlases with
// survival games listed and one selected, written as a picture a person can
// look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/app/LoadGameScreen.h"
#include "game/progress/SavedGameInfo.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"

namespace {

constexpr int32_t kBackdrop = 0x203040;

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
        }
    }

    void TearDown() override
    {
        GameContentGLTest::TearDown();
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
    ListLabelButton* chosen = nullptr;
    for (DisplayObject* item : screen->getList()->getItems())
        if (auto* row = dynamic_cast<ListLabelButton*>(item); row != nullptr && row->getLabel() == "North Wall")
            chosen = row;
    ASSERT_NE(chosen, nullptr);
    chosen->dispatchEvent(kButtonClick);
    frames(10);
    ASSERT_EQ(screen->getPlayButton()->getLabel(), "Load");
    drawFrame();
    const Picture picture = readPicture(kWidth, kHeight);
    const std::string folder = CV_MENU_PICTURES_DIR;
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    EXPECT_TRUE(saveScreenshotPng(folder + "load-game.png", picture.rgba.data(), picture.width, picture.height));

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

}  // namespace
