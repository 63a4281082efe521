// The HUD's pause window drawn headless at 1280 x 720 over a survival game in
// its build phase: the picture lands in <build>/window-pictures/pause-window.png
// for a person, and the panel, its buttons and its catalogue tiles are checked
// against the same HUD drawn with the window closed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "game/app/Controls.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "game/progress/PlayerProgress.h"
#include "game/tools/WorldPicture.h"
#include "game/windows/BuildableActionToggle.h"
#include "game/windows/PauseWindow.h"
#include "game/world/GameSession.h"
#include "tests/game/app/HudGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/services/Device.h"

namespace {

// Compares two pictures of one HUD, the first with the pause window closed and the second with it
// open, at the centres of the window's parts. The fixture builds the catalogue and the HUD over a
// game in its build phase and takes them down again in reverse dependence. A picture comes from
// draw(), which runs a whole frame by hand and reads the surface, while centreOf() turns a node's
// layout position into the pixel to look at. Updates have to be stepped before drawing, because
// draw() itself does not advance the window's opening.
class PauseWindowGLTest : public HudGLTest {
protected:
    void SetUp() override
    {
        HudGLTest::SetUp();
        if (HasFatalFailure())
            return;
        // The catalogue is emptied, its templates are rebuilt and then its objects are created, so
        // entries left by an earlier test cannot show up as tiles.
        BuildableObjectCatalogue::get().destroyAll();
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        preloadTexture("ui.pvr");
        gameState.gamePhase = GamePhaseBuild;
        hud = new Controls();
        // The global is set before the content is built, so code that looks up the current HUD
        // during building finds this one.
        currentControls = hud;
        hud->buildContent();
        hud->attachQueuesToPasses();
    }
    void TearDown() override
    {
        endPlacingObject();
        // The HUD is still null when SetUp stopped early. Otherwise its queues leave the render
        // passes before it is deleted, so that no pass keeps a queue of a dead HUD.
        if (hud) {
            hud->detachQueuesFromPasses();
            currentControls = nullptr;
            delete hud;
        }
        // Objects waiting for release go before the texture they may draw with is unloaded; the
        // second flush below takes those the catalogue gave up.
        flushReleasedObjects();
        unpreloadTexture("ui.pvr");
        BuildableObjectCatalogue::get().destroyAll();
        clearCurrencies();
        flushReleasedObjects();
        gameState = GameStateRecord{};
        HudGLTest::TearDown();
    }
    Picture draw()
    {
        // The order matters: pending layout is settled before the HUD fills its queues, the passes
        // then draw those queues, and they are cleared so the next frame does not draw the same
        // items again. The view is bound last so the read takes its pixels.
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        hud->prepareDraw();
        graphics->renderPasses();
        hud->clearRenderQueues();
        view->bind(false);
        return readPicture(kWidth, kHeight);
    }
    // The centre of a node on the screen, in surface pixels.
    static std::pair<int, int> centreOf(DisplayObject* node)
    {
        const Vec3 c = node->localToGlobal(Vec3{node->width * 0.5f, node->height * 0.5f, 0.0f}, true);
        // Layout units and surface pixels can differ in size. On a layout 640 units wide and a
        // surface of 1280 pixels the factor is 2, so a centre at x 100 is read at pixel 200.
        const float s = static_cast<float>(kWidth) / screenMetrics.screenWidth;
        return {static_cast<int>(c.x * s), static_cast<int>(c.y * s)};
    }

    Controls* hud = nullptr;
};

TEST_F(PauseWindowGLTest, ThePauseWindowShowsItsPanelButtonsAndCatalogueTiles)
{
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(hud->setState(Controls::kStateBuilding));
    // The state change gets 60 updates to settle and three frames are thrown away, so that the
    // later differences come from the window and not from a HUD still moving.
    stepUpdateFrames(60);
    for (int i = 0; i < 3; ++i)
        draw();
    const Picture closed = draw();

    auto* window = dynamic_cast<PauseWindow*>(hud->pauseWindow);
    ASSERT_NE(window, nullptr);
    hud->openWindow(window, 5503, true);
    stepUpdateFrames(90);
    ASSERT_TRUE(window->isOpen());
    // More than two items are required, so the tiles at 0 and 1 used below exist.
    ASSERT_GT(window->itemList->getItemCount(), 2);
    for (int i = 0; i < 3; ++i)
        draw();
    const Picture shown = draw();
    std::string error;
    EXPECT_TRUE(WorldPicture::writePng(CV_TEST_PICTURE_DIR "/pause-window.png", shown.rgba, kWidth, kHeight, error))
        << error;

    // Pairs a node with a readable name, so a failure says which part of the window is missing.
    struct Spot {
        const char* name;
        DisplayObject* node;
    };
    const Spot spots[] = {
        {"info line", window->infoLine},
        {"QUIT", window->quitButton},
        {"RELOAD", window->retryButton},
        {"first tile", window->itemList->getItem(0)},
        {"second tile", window->itemList->getItem(1)},
        {"walls", static_cast<DisplayObject*>(window->categoryButtons[PauseWindow::kCategoryWalls])},
        {"help", static_cast<DisplayObject*>(window->helpButton)},
    };
    for (const Spot& s : spots) {
        ASSERT_NE(s.node, nullptr) << s.name;
        auto [x, y] = centreOf(s.node);
        // The bounds are asserted before the pixel is read, since a centre off the surface has no
        // pixel to compare.
        ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << s.name << " lies off the screen at " << x << ", " << y;
        EXPECT_NE(shown.at(x, y), closed.at(x, y)) << s.name << " at " << x << ", " << y << " is not drawn";
    }
    // The red close mark is drawn where taps find it (its centre by the
    // hit-test coordinates).
    auto [cx, cy] = centreOf(window->getCloseButton());
    // The first byte is red and the second green. With green at 40, red has to be at least 101,
    // which a grey or white pixel cannot meet.
    const std::vector<uint8_t> mark = shown.at(cx, cy);
    EXPECT_GT(int(mark[0]), int(mark[1]) + 60) << "the close mark at " << cx << ", " << cy;
    // Two tiles of different entries do not draw the same.
    auto [ax, ay] = centreOf(window->itemList->getItem(0));
    auto [bx, by] = centreOf(window->categoryButtons[PauseWindow::kCategoryWalls]);
    EXPECT_NE(shown.at(ax, ay), shown.at(bx, by));
}

}  // namespace
