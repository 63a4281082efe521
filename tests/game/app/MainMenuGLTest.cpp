// The main menu drawn headless at 1280 x 720 on a phone: the title screen and
// the game-mode choice land in <build>/menu-pictures/ for a person to look
// at, and each screen's buttons are checked to be drawn where taps find them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/app/MainMenu.h"
#include "game/app/MainMenuScreen.h"
#include "game/app/SelectGameModeScreen.h"
#include "game/tools/WorldPicture.h"
#include "tests/game/app/HudGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/io/images/TextureCache.h"

namespace {

class MainMenuGLTest : public HudGLTest {
protected:
    void SetUp() override
    {
        HudGLTest::SetUp();
        if (HasFatalFailure())
            return;
        preloadTexture("ui.pvr");
        menu = new MainMenu(-1);
        menu->buildContent();
        menu->attachQueuesToPasses();
    }
    void TearDown() override
    {
        if (menu != nullptr) {
            menu->detachQueuesFromPasses();
            delete menu;
        }
        flushReleasedObjects();
        unpreloadTexture("ui.pvr");
        HudGLTest::TearDown();
    }
    void run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            menu->update();
            stepUpdateFrames(1);
        }
    }
    Picture draw()
    {
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        menu->prepareDraw();
        graphics->renderPasses();
        menu->clearRenderQueues();
        view->bind(false);
        return readPicture(kWidth, kHeight);
    }
    // A slide drawn as the program draws it, so fonts and textures come in on the way.
    Picture settle()
    {
        for (int i = 0; i < 12; ++i) {
            draw();
            run(5);
        }
        return draw();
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

    MainMenu* menu = nullptr;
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

}  // namespace
