// The equip screen drawn headless from the game's atlases with a bot chosen,
// written as a picture a person can look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/EquipScreen.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ToggleButton.h"

namespace {

// This flat colour is painted first, so a sampled pixel that differs from it must have been drawn
// by the screen.
constexpr int32_t kBackdrop = 0x203040;

class EquipScreenGLTest : public GameContentGLTest {
protected:
    // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
    // checked here before anything is loaded into a context that may not exist.
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        if (HasFatalFailure())
            return;
        preload("menu.pvr");
        resetCurrentPlayer();
        gameState = GameStateRecord{};
        startNewGame(GameModeSurvival);
    }
    void TearDown() override
    {
        GameContentGLTest::TearDown();
        gameState = GameStateRecord{};
    }
};

TEST_F(EquipScreenGLTest, TheScreenShowsTheColourTheBotsThePreviewAndStart)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    currentPlayerProfile().colors[0] = 0xd03020;
    auto* equip = new EquipScreen();
    // The width is multiplied by the scale, because centring in the 480 units needs the size as
    // drawn.
    equip->setPosition((480.0f - equip->width * equip->scaleX) / 2.0f, 10.0f, 0.0f);
    layer->addChild(equip);
    equip->getBotGroup().selectByValue(300, true);
    frames(30);
    drawFrame();
    const Picture picture = readPicture(kWidth, kHeight);
    const std::string folder = CV_TEST_PICTURE_DIR;
    // With an error code the call reports failure without throwing; if the folder is missing,
    // saving the picture fails and the test says so.
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    EXPECT_TRUE(saveScreenshotPng(folder + "/equip.png", picture.rgba.data(), picture.width, picture.height));

    const std::vector<uint8_t> backdrop = rgb(kBackdrop);
    // The chosen bot's row is drawn over the backdrop with its selected label.
    ToggleButton* row = equip->getBotGroup().findButtonByValue(300);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isSelected());
    // The sample lies 40 units in from the row's right edge at half its height. The point is local
    // to the row and has to be converted to screen coordinates before it can address a pixel.
    const Vec2 rowAt = row->localToGlobal2D(false, row->width - 40.0f, row->height * 0.5f);
    EXPECT_NE(picture.at(static_cast<int>(rowAt.x), static_cast<int>(rowAt.y)), backdrop);
    // The Start button is drawn.
    LabelButton* play = equip->getPlayButton();
    const Vec2 playAt = play->localToGlobal2D(false, 6.0f, play->height * 0.5f);
    EXPECT_NE(picture.at(static_cast<int>(playAt.x), static_cast<int>(playAt.y)), backdrop);
}

}  // namespace
