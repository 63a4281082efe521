// The main menu drawn headless at 1280 x 720 on a phone: the title screen and
// the game-mode choice land in <build>/menu-pictures/ for a person to look
// at, and each screen's buttons are checked to be drawn where taps find them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "game/app/FocusCursor.h"
#include "game/app/MainMenu.h"
#include "game/app/MainMenuScreen.h"
#include "game/app/SelectGameModeScreen.h"
#include "game/tools/WorldPicture.h"
#include "tests/game/app/MenuGLTest.h"
#include "tests/game/windows/FocusKeysSupport.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/profile/Profile.h"

namespace {

class MainMenuGLTest : public MenuGLTest {
protected:
    void SetUp() override
    {
        MenuGLTest::SetUp();
        if (HasFatalFailure())
            return;
        // As the application does at start; without any profile the menu
        // would offer the profile chooser over the title.
        ASSERT_TRUE(selectPlayer("player"));
        buildMenu(-1, {"ui.pvr"});
    }
    static std::pair<int, int> centreOf(DisplayObject* node)
    {
        const Vec3 c = node->localToGlobal(Vec3{node->width * 0.5f, node->height * 0.5f, 0.0f}, true);
        const float s = static_cast<float>(kWidth) / screenMetrics.screenWidth;
        return {static_cast<int>(c.x * s), static_cast<int>(c.y * s)};
    }
    // Each node's centre lies on the screen and is drawn differently in the
    // two pictures (the other one shows another sub-screen there).
    static void expectDrawn(const std::vector<DisplayObject*>& nodes, const Picture& shown, const Picture& other)
    {
        for (DisplayObject* node : nodes) {
            ASSERT_NE(node, nullptr);
            auto [x, y] = centreOf(node);
            SCOPED_TRACE(testing::Message() << "at " << x << ", " << y);
            ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << "off the screen";
            EXPECT_NE(shown.at(x, y), other.at(x, y)) << "not drawn";
        }
    }
    static void write(const Picture& picture, const char* file)
    {
        std::string error;
        EXPECT_TRUE(WorldPicture::writePng(std::string(CV_TEST_PICTURE_DIR "/") + file, picture.rgba, kWidth, kHeight,
                                           error))
            << error;
    }
};

TEST_F(MainMenuGLTest, TheTitleAndTheModeChoiceAreDrawnWithTheirButtons)
{
    if (HasFatalFailure())
        return;
    const Picture title = settle();
    write(title, "main-menu.png");
    auto* titleScreen = dynamic_cast<MainMenuScreen*>(menu->getCurrentSubScreen());
    ASSERT_NE(titleScreen, nullptr);
    std::vector<DisplayObject*> titleButtons;
    for (DisplayObject* child : titleScreen->getLeftColumn()->getChildList())
        titleButtons.push_back(child);
    ASSERT_EQ(titleButtons.size(), 6u);

    ASSERT_TRUE(menu->setState(MainMenu::kGameMode));
    const Picture modes = settle();
    write(modes, "mode-choice.png");

    auto* modeScreen = dynamic_cast<SelectGameModeScreen*>(menu->getCurrentSubScreen());
    ASSERT_NE(modeScreen, nullptr);
    std::vector<DisplayObject*> modeParts{modeScreen->getPlayButton(), menu->getBackButton()};
    for (int32_t mode = 0; mode < SelectGameModeScreen::kModeCount; ++mode)
        modeParts.push_back(modeScreen->getModeToggle(mode));

    // The title's buttons were released with it; their places came from the layout.
    ASSERT_TRUE(menu->setState(MainMenu::kTitle));
    const Picture titleAgain = settle();
    titleScreen = dynamic_cast<MainMenuScreen*>(menu->getCurrentSubScreen());
    ASSERT_NE(titleScreen, nullptr);
    titleButtons.clear();
    for (DisplayObject* child : titleScreen->getLeftColumn()->getChildList())
        titleButtons.push_back(child);
    expectDrawn(titleButtons, titleAgain, modes);
    ASSERT_TRUE(menu->setState(MainMenu::kGameMode));
    const Picture modesAgain = settle();
    modeScreen = dynamic_cast<SelectGameModeScreen*>(menu->getCurrentSubScreen());
    modeParts = {modeScreen->getPlayButton()};
    for (int32_t mode = 0; mode < SelectGameModeScreen::kModeCount; ++mode)
        modeParts.push_back(modeScreen->getModeToggle(mode));
    expectDrawn(modeParts, modesAgain, titleAgain);
}

// The wall keeps covering the screen while it scrolls: its rows are drawn
// where they are and new ones come in above.
TEST_F(MainMenuGLTest, TheScrollingWallStillCoversTheScreenAfterHalfAMinute)
{
    if (HasFatalFailure())
        return;
    settle();
    run(30 * 60);
    const Picture later = settle();
    write(later, "main-menu-later.png");
    int black = 0;
    int samples = 0;
    // The left margin beside the panel, bottom to top.
    for (int y = 0; y < kHeight; y += 8, ++samples)
        if (later.at(4, y) == std::vector<uint8_t>{0, 0, 0, 255})
            ++black;
    EXPECT_LT(black, samples / 10) << black << " of " << samples << " samples show the black background";
}

// Keys stand in for a controller while none is connected: DOWN on the title
// moves the focus, and the cursor's frame is drawn around the focused button
// and follows it; a press of the pointer hides it again.
class MainMenuFocusGLTest : public MainMenuGLTest {
protected:
    void SetUp() override
    {
        MainMenuGLTest::SetUp();
        previousPad = currentGamePad;
        currentGamePad = nullptr;
        FocusManager::keyNavigation = false;
        FocusManager::cursorCounter = 1;
    }
    void TearDown() override
    {
        FocusManager::keyNavigation = false;
        currentGamePad = previousPad;
        MainMenuGLTest::TearDown();
    }
    Picture drawWithCursor()
    {
        run(2);
        cursor->follow();
        return draw();
    }
    // How many of the four strips around the node (the middle of each side,
    // half the frame's reach outside the node) show the cursor's colour.
    static int framedSides(const Picture& picture, DisplayObject* node)
    {
        const Vec3 a = node->localToGlobal(Vec3{0.0f, 0.0f, 0.0f}, true);
        const Vec3 b = node->localToGlobal(Vec3{node->width, node->height, 0.0f}, true);
        const float s = static_cast<float>(kWidth) / screenMetrics.screenWidth;
        const float reach = (FocusCursor::kMargin + 0.5f * FocusCursor::kThickness) * s;
        const float left = std::min(a.x, b.x) * s;
        const float right = std::max(a.x, b.x) * s;
        const float bottom = std::min(a.y, b.y) * s;
        const float top = std::max(a.y, b.y) * s;
        const float cx = (left + right) * 0.5f;
        const float cy = (bottom + top) * 0.5f;
        const std::pair<float, float> points[4] = {
            {left - reach, cy}, {right + reach, cy}, {cx, bottom - reach}, {cx, top + reach}};
        int sides = 0;
        for (const auto& [x, y] : points)
            if (isCursorColour(picture.at(static_cast<int>(x), static_cast<int>(y))))
                ++sides;
        return sides;
    }
    static bool isCursorColour(const std::vector<uint8_t>& pixel)
    {
        const int want[3] = {(FocusCursor::kColour >> 16) & 0xFF, (FocusCursor::kColour >> 8) & 0xFF,
                             FocusCursor::kColour & 0xFF};
        for (int c = 0; c < 3; ++c)
            if (std::abs(static_cast<int>(pixel[c]) - want[c]) > 8)
                return false;
        return true;
    }

    FocusCursor* cursor = nullptr;
    IGamePad* previousPad = nullptr;
};

TEST_F(MainMenuFocusGLTest, DownOnTheTitleFramesTheFocusedButtonAndTheFrameFollowsTheFocus)
{
    if (HasFatalFailure())
        return;
    cursor = new FocusCursor();
    menu->addChild(cursor);
    settle();
    auto* title = dynamic_cast<MainMenuScreen*>(menu->getCurrentSubScreen());
    ASSERT_NE(title, nullptr);
    const std::vector<DisplayObject*>& column = title->getLeftColumn()->getChildList();
    ASSERT_GE(column.size(), 3u);
    FocusManager& grid = title->getFocusManager();
    ASSERT_TRUE(grid.isActive());
    ASSERT_EQ(grid.getFocused(), column[0]);

    // Before any key there is no frame: a mouse player sees the plain menu.
    Picture picture = drawWithCursor();
    EXPECT_EQ(framedSides(picture, column[0]), 0);

    FocusKeys::down();
    ASSERT_EQ(grid.getFocused(), column[1]);
    picture = drawWithCursor();
    write(picture, "main-menu-focus.png");
    EXPECT_EQ(cursor->getTarget(), column[1]);
    EXPECT_EQ(framedSides(picture, column[1]), 4) << "the frame surrounds the focused button";
    EXPECT_EQ(framedSides(picture, column[0]), 0);

    FocusKeys::down();
    ASSERT_EQ(grid.getFocused(), column[2]);
    picture = drawWithCursor();
    EXPECT_EQ(framedSides(picture, column[2]), 4) << "the frame moved with the focus";
    EXPECT_EQ(framedSides(picture, column[1]), 0) << "the old frame is gone";

    // A pointer press: the player went back to the mouse.
    FocusKeys::route(InputEvent::kPress, 0, 100.0f, 100.0f);
    picture = drawWithCursor();
    EXPECT_EQ(framedSides(picture, column[2]), 0);
    EXPECT_EQ(cursor->getTarget(), nullptr);
}

}  // namespace
