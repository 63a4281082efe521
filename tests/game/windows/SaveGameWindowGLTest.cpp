// The save game window drawn headless from the game's own interface atlas
// with three saved games listed, written as a picture a person can look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/progress/SavedGameInfo.h"
#include "game/windows/SaveGameWindow.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/services/Device.h"

namespace {

constexpr int32_t kBackdrop = 0x203040;

class SaveGameWindowGLTest : public GameContentGLTest {
protected:
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        if (HasFatalFailure())
            return;
        previousDeviceClass = deviceClass;
        // The phone's look: the name label shows, the native field is not drawn.
        deviceClass = 0;
        gameState = GameStateRecord{};
        gameState.gameMode = 0;
        currentSaveInfo = SavedGameInfo{};
        currentSaveInfo.name = "Ember Keep";
        std::vector<SavedGameInfo> games;
        for (const char* name : {"Ember Keep", "North Wall", "Sandbox Tower"}) {
            SavedGameInfo info;
            info.id = std::to_string(games.size() + 1);
            info.name = name;
            info.mode = std::string(name) == "Sandbox Tower" ? 2 : 0;
            games.push_back(info);
        }
        setSavedGameList(games);
    }

    void TearDown() override
    {
        GameContentGLTest::TearDown();
        setSavedGameList({});
        currentSaveInfo = SavedGameInfo{};
        gameState = GameStateRecord{};
        deviceClass = previousDeviceClass;
    }

    int32_t previousDeviceClass = 0;
};

TEST_F(SaveGameWindowGLTest, TheWindowShowsTheNameTheSavedGamesOfTheModeAndItsButtons)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    auto* window = new SaveGameWindow();
    layer->addWindow(window);
    window->show(true, -1);
    frames(60);
    ASSERT_TRUE(window->isOpen());
    ASSERT_EQ(window->getGameList()->getItemCount(), 2);
    drawFrame();
    const Picture picture = readPicture(kWidth, kHeight);
    const std::string folder = CV_WINDOW_PICTURES_DIR;
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    EXPECT_TRUE(saveScreenshotPng(folder + "save-window.png", picture.rgba.data(), picture.width, picture.height));

    const std::vector<uint8_t> backdrop = rgb(kBackdrop);
    // Outside the window the modal backdrop dims the screen; inside it the window's own grid.
    const std::vector<uint8_t> outside = picture.at(4, 4);
    EXPECT_LT(outside[2], backdrop[2]);
    EXPECT_NE(picture.at(static_cast<int>(window->x + 20.0f), static_cast<int>(window->y + 120.0f)), backdrop);
    // The first row's background is the list rows' dark blue over the window.
    auto* row = static_cast<ListLabelButton*>(window->getGameList()->getItem(0));
    const Vec2 rowAt = row->localToGlobal2D(false, row->width - 10.0f, row->height * 0.5f);
    const std::vector<uint8_t> rowPixel = picture.at(static_cast<int>(rowAt.x), static_cast<int>(rowAt.y));
    EXPECT_GT(rowPixel[2], rowPixel[0]) << "blue over red in the row";
    // The SAVE button sits on the dark panel at the bottom right.
    LabelButton* save = window->getSaveButton();
    const Vec2 saveAt = save->localToGlobal2D(false, 4.0f, save->height * 0.5f);
    EXPECT_NE(picture.at(static_cast<int>(saveAt.x), static_cast<int>(saveAt.y)), backdrop);
}

}  // namespace
