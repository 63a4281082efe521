// The game's lobby drawn headless from the game's own interface atlas while
// it automatches for three with one player found, written as menu-pictures/lobby.png
// for a person to look at, and checked where its rows and buttons must show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/multiplayer/MultiplayerWindow.h"
#include "tests/game/multiplayer/ScriptedGameNetwork.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/Device.h"

namespace {

constexpr int32_t kBackdrop = 0x4a6a88;

class MultiplayerWindowGLTest : public GameContentGLTest {
protected:
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        if (HasFatalFailure())
            return;
        previousSystem = systemAtLeast6;
        systemAtLeast6 = true;
        setGameNetwork(&net);
    }
    void TearDown() override
    {
        GameContentGLTest::TearDown();
        setGameNetwork(nullptr);
        systemAtLeast6 = previousSystem;
    }

    ScriptedGameNetwork net;
    bool previousSystem = false;
};

TEST_F(MultiplayerWindowGLTest, TheLobbyShowsItsRowsWhileAutomatching)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    net.defaultServer = "eu";
    auto* window = new MultiplayerWindow();
    layer->addWindow(window);
    window->minPlayers = 2;
    window->maxPlayers = 3;
    window->playerGroup = 3;
    window->show(true, -1);
    frames(60);
    ASSERT_TRUE(window->isOpen());
    ASSERT_EQ(window->getState(), kLobbyOnlineChoice);
    window->startButton->dispatchEvent(kButtonClick);
    ASSERT_EQ(window->getState(), kLobbyAutomatching);
    net.inMatch = true;
    net.addOther("p2", "Bryn");
    net.queue(kGNPlayersChanged);
    frames(90);
    ASSERT_EQ(window->playerList->getItemCount(), 3);
    EXPECT_EQ(static_cast<LabelButton*>(window->playerList->getItem(1))->getLabel(), "Bryn");
    EXPECT_EQ(static_cast<LabelButton*>(window->playerList->getItem(2))->getLabel(), "Searching for player...");

    const Picture picture = drawAndSavePicture(CV_MENU_PICTURES_DIR, "lobby.png");
    // The rows are the list look's dark blue over the window's grid, their
    // text lighter; the cancel button is drawn from the interface atlas.
    DisplayObject* row = window->playerList->getItem(1);
    const std::vector<uint8_t> rowPixel = pixelUnder(picture, row, row->width - 4.0f, 3.0f);
    EXPECT_LT(rowPixel[0], 0x60);
    EXPECT_GT(rowPixel[2], rowPixel[0]) << "blue-grey";
    const std::vector<uint8_t> button = pixelUnder(picture, window->cancelButton, window->cancelButton->width * 0.5f,
                                                   window->cancelButton->height * 0.5f);
    const std::vector<uint8_t> frame = pixelUnder(picture, window, window->width * 0.5f, window->height * 0.5f);
    EXPECT_NE(button, frame) << "the cancel button shows";
    EXPECT_EQ(window->startButton->alpha, 0.0f) << "only Cancel while automatching";
    // No close mark at the top-right corner: closing is Cancel's business here.
    const std::vector<uint8_t> corner = pixelUnder(picture, window, window->width - 2.0f, window->height - 2.0f);
    EXPECT_LT(corner[0], corner[2] + 0x20) << "no red mark";
}

}  // namespace
