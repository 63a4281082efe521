// The object menu over a crate, drawn headless from the game's own interface
// atlas and fonts, written as a picture a person can look at and checked
// where its parts must show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "game/blocks/Block.h"
#include "game/blocks/StorageBlock.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/windows/GameObjectMenuWindow.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "tests/game/world/HandBuiltWorld.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"

namespace {

constexpr int32_t kBackdrop = 0x506070;

class GameObjectMenuWindowGLTest : public GameContentGLTest {
protected:
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        if (HasFatalFailure())
            return;
        gameState = GameStateRecord{};
        gameState.gameMode = GameModeSurvival;
        gameState.gamePhase = GamePhaseBattle;
        gameState.localTeam = 1;
        terrain = new Terrain(6, 6, 6);
        handbuilt::fillGround(*terrain, 0, 0, 5, 5, 1);
        terrain->notBuilt = 0;
    }

    void TearDown() override
    {
        delete terrain;
        deleteQueuedBlocks();
        clearCurrencies();
        GameContentGLTest::TearDown();
        gameState = GameStateRecord{};
    }

    Terrain* terrain = nullptr;
};

TEST_F(GameObjectMenuWindowGLTest, ACrateShowsItsNameHealthContentAndButtons)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    Block* crate = terrain->createBlockAt(StorageBlock::kWoodenCrateType, 2, 2, 2, 1, 0);
    ASSERT_NE(crate, nullptr);
    crate->hp = crate->maxHp * 0.5f;
    auto* content = new GameCurrencyAmount();
    content->add("gold", 40);
    crate->setProducedItem(content);

    auto* menu = new GameObjectMenuWindow();
    layer->addWindow(menu);
    menu->setBlock(crate);
    layer->openWindow(menu, Window::kPlainType, true);
    frames(20);
    ASSERT_TRUE(menu->isOpen());
    ASSERT_GT(menu->getButtonCount(), 0);
    drawFrame();
    const Picture picture = readPicture(kWidth, kHeight);

    std::error_code folderError;
    std::filesystem::create_directories(CV_WINDOW_PICTURE_DIR, folderError);
    EXPECT_TRUE(saveScreenshotPng(std::string(CV_WINDOW_PICTURE_DIR) + "object-menu.png", picture.rgba.data(),
                                  picture.width, picture.height));

    const std::vector<uint8_t> backdrop = rgb(kBackdrop);
    // The menu hangs in the top-right corner: its background covers the
    // backdrop there, and the backdrop shows left of it.
    const int left = static_cast<int>(menu->x);
    const int bottom = static_cast<int>(menu->y);
    EXPECT_NEAR(menu->x + menu->width * menu->scaleX, 475.0f, 0.5f);
    EXPECT_NE(picture.at(left + 4, bottom + 4), backdrop) << "the corner window's frame";
    EXPECT_EQ(picture.at(left - 4, bottom + 4), backdrop);
    // Some text pixels in the text's first line are lighter than the window.
    int lit = 0;
    TextField* text = menu->getText();
    const int tx = left + static_cast<int>(text->x * menu->scaleX);
    const int ty = bottom + static_cast<int>((text->y + text->getTextHeight() - 6.0f) * menu->scaleY);
    for (int dx = 0; dx < 60; ++dx)
        for (int dy = -3; dy <= 3; ++dy)
            if (picture.at(tx + dx, ty + dy)[0] > 150)
                ++lit;
    EXPECT_GT(lit, 5) << "the name line";
    // The button column hangs below the window's bottom edge.
    Layout* column = menu->getColumn();
    const int cx = left + static_cast<int>((column->x + column->width / 2.0f) * menu->scaleX);
    const int cy = bottom - 6;
    EXPECT_NE(picture.at(cx, cy), backdrop) << "the action buttons";
}

} // namespace
