// The HUD drawn headless over a running game's world at 1280 x 720 on a
// phone: the pictures land in <build>/hud-pictures/ (hud-building.png, and
// hud-message-window.png with a network game's quick-message panel open) for
// a person, and the pixels under the controls are checked against the same
// frame drawn without the HUD.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/multiplayer/GameMessageWindow.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/BuildableActionToggle.h"
#include "game/tools/WorldPicture.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "tests/game/app/HudGLTest.h"
#include "tests/game/app/NetworkGameSupport.h"
#include "tests/game/app/WorldLayerTestSupport.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/ToggleButton.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/services/Device.h"

namespace {

class HudScreenshotGLTest : public HudGLTest {
protected:
    void SetUp() override
    {
        HudGLTest::SetUp();
        if (HasFatalFailure())
            return;
        gameState.barracksGame = false;
        gameState.chosenTerrainType = 6; // flat plains
        seedSyncedRandom(5);
        gameState.gamePhase = GamePhaseReset;

        world = std::make_unique<Environment>();
        world->buildContent();
        ASSERT_NE(world->terrain, nullptr);
        ASSERT_TRUE(world->applyLoadedState());
        world->setSky(1);
        layer3D = world.get();
        world->attachQueuesToPasses();
        world->getCamera()->setScreenSize(screenMetrics.screenWidth, screenMetrics.screenHeight);
        aim();

        gameState.gamePhase = GamePhaseBattle;
        hud = std::make_unique<Controls>();
        hud->buildContent();
        hud->attachQueuesToPasses();
    }
    void TearDown() override
    {
        if (hud) {
            hud->detachQueuesFromPasses();
            hud.reset();
        }
        if (world) {
            if (layer3D == world.get())
                layer3D = nullptr;
            world->detachQueuesFromPasses();
            world.reset();
        }
        releaseGameWorld();
        HudGLTest::TearDown();
    }
    void aim()
    {
        Camera* camera = world->getCamera();
        Terrain* t = world->terrain;
        const float cx = t->getSizeX() * Terrain::kBlockSize * 0.5f;
        const float cz = t->getSizeZ() * Terrain::kBlockSize * 0.5f;
        int32_t top = 0;
        for (int32_t y = t->getSizeY() - 1; y >= 0 && top == 0; --y)
            if (t->getBlockAt(t->getSizeX() / 2, y, t->getSizeZ() / 2))
                top = y + 1;
        camera->setPosition(cx, top * Terrain::kBlockSize + 250.0f, cz + 1000.0f);
        camera->rotationX = 10.0f;
        camera->rotationDirty = true;
        camera->updateMatrices();
        world->currentHour = 12.0f;
        world->updateDayNight();
    }
    Picture draw(bool withHud)
    {
        world->terrain->cullChunks(world->getCamera());
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        world->prepareDraw();
        const float alpha = hud->alpha;
        if (!withHud)
            hud->alpha = 0.0f;
        hud->prepareDraw();
        hud->alpha = alpha;
        graphics->renderPasses();
        world->clearRenderQueues();
        hud->clearRenderQueues();
        graphics->clearShadowQueues();
        view->bind(false);
        return readPicture(kWidth, kHeight);
    }
    // A HUD point (units, y up) in surface pixels.
    static std::pair<int, int> pixel(const Vec2& p)
    {
        const float s = static_cast<float>(kWidth) / screenMetrics.screenWidth;
        return {static_cast<int>(p.x * s), static_cast<int>(p.y * s)};
    }
    // The centre of a control on the screen, in surface pixels.
    std::pair<int, int> centreOf(DisplayObject* node)
    {
        Vec3 c = node->localToGlobal(Vec3{node->width * 0.5f, node->height * 0.5f, 0.0f}, true);
        return pixel(Vec2{c.x, c.y});
    }

    // A point of a node (its units) in surface pixels.
    Vec2 pixelOf(DisplayObject* node, float localX, float localY)
    {
        Vec3 c = node->localToGlobal(Vec3{localX, localY, 0.0f}, true);
        auto [x, y] = pixel(Vec2{c.x, c.y});
        return Vec2{static_cast<float>(x), static_cast<float>(y)};
    }

    std::unique_ptr<Environment> world;
    std::unique_ptr<Controls> hud;
};

// One context for both pictures: the texture cache outlives a test's context.
TEST_F(HudScreenshotGLTest, TheBuildingAndFightingHudShowTheirControlsOverTheWorld)
{
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(hud->setState(Controls::kStateBuilding));
    stepUpdateFrames(60);
    // The world's textures come in with the first frames.
    for (int i = 0; i < 3; ++i)
        draw(true);
    Picture plain = draw(false);
    Picture shown = draw(true);
    std::string error;
    EXPECT_TRUE(WorldPicture::writePng(CV_TEST_PICTURE_DIR "/hud-building.png", shown.rgba, kWidth, kHeight, error))
        << error;
    EXPECT_TRUE(WorldPicture::writePng(CV_TEST_PICTURE_DIR "/hud-world-only.png", plain.rgba, kWidth, kHeight, error))
        << error;

    struct Spot {
        const char* name;
        DisplayObject* node;
    };
    const Spot controls[] = {
        {"pause button", hud->pauseButton},
        {"remove toggle", hud->removeToggle},   {"select toggle", hud->selectToggle},
        {"first slot", hud->slotToggles[0]},    {"fourth slot", hud->slotToggles[3]},
    };
    for (const Spot& s : controls) {
        auto [x, y] = centreOf(s.node);
        ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << s.name << " lies off the screen";
        EXPECT_NE(shown.at(x, y), plain.at(x, y)) << s.name << " at " << x << ", " << y << " is not drawn";
    }
    // The middle of the screen is the world's (the crosshair waits for a
    // weapon in the fight), and the view button belongs to the fight too.
    auto [mx, my] = pixel(Vec2{screenMetrics.screenWidth * 0.5f, screenMetrics.screenHeight * 0.5f});
    EXPECT_EQ(shown.at(mx, my), plain.at(mx, my));
    auto [vx, vy] = centreOf(hud->viewButton);
    EXPECT_EQ(shown.at(vx, vy), plain.at(vx, vy));

    // Fighting: the view and jump buttons come in, the bar shows the second page.
    ASSERT_TRUE(hud->setState(Controls::kStateFighting));
    stepUpdateFrames(60);
    ASSERT_EQ(hud->slotToggles[0]->value, 4);
    plain = draw(false);
    shown = draw(true);
    EXPECT_TRUE(WorldPicture::writePng(CV_TEST_PICTURE_DIR "/hud-fighting.png", shown.rgba, kWidth, kHeight, error))
        << error;
    for (DisplayObject* node : {static_cast<DisplayObject*>(hud->viewButton),
                                static_cast<DisplayObject*>(hud->pauseButton),
                                static_cast<DisplayObject*>(hud->slotToggles[0])}) {
        auto [x, y] = centreOf(node);
        EXPECT_NE(shown.at(x, y), plain.at(x, y)) << x << ", " << y;
    }
    // The jump button's registration is its centre.
    const Vec3 jump = hud->jumpButton->getParent()->localToGlobal(Vec3{hud->jumpButton->x, hud->jumpButton->y, 0.0f});
    auto [jx, jy] = pixel(Vec2{jump.x, jump.y});
    EXPECT_NE(shown.at(jx, jy), plain.at(jx, jy)) << "the jump button";
}

// A two-player game: the HUD has the message button, and its panel slides in at the right edge.
TEST_F(HudScreenshotGLTest, TheQuickMessagePanelOfANetworkGameShowsItsRowsAtTheRightEdge)
{
    if (HasFatalFailure())
        return;
    TwoPlayerNetworkGame game;
    gameState.gameMode = GameModeCoOp;
    buildPlayersList();
    hud->detachQueuesFromPasses();
    hud.reset();
    hud = std::make_unique<Controls>();
    hud->buildContent();
    hud->attachQueuesToPasses();
    // As on the game screen: the list clips its rows to itself inside the screen's 2D layer.
    layer2D = hud.get();
    ASSERT_TRUE(hud->setState(Controls::kStateFighting));
    auto* panel = dynamic_cast<GameMessageWindow*>(hud->messageWindow);
    ASSERT_NE(panel, nullptr);
    hud->onMessagePressed();
    stepUpdateFrames(60);
    ASSERT_TRUE(panel->isOpen());

    for (int i = 0; i < 3; ++i)
        draw(true);
    Picture plain = draw(false);
    Picture shown = draw(true);
    std::string error;
    EXPECT_TRUE(
        WorldPicture::writePng(CV_TEST_PICTURE_DIR "/hud-message-window.png", shown.rgba, kWidth, kHeight, error))
        << error;

    // The panel's dark red between the rows, the rows' grey and the toggle's orange.
    const auto near = [](const std::vector<uint8_t>& px, int32_t rgb) {
        const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        return std::abs(px[0] - r) <= 8 && std::abs(px[1] - g) <= 8 && std::abs(px[2] - b) <= 8;
    };
    const Vec2 corner = pixelOf(panel, 3.0f, panel->height * 0.5f);
    EXPECT_TRUE(near(shown.at(static_cast<int>(corner.x), static_cast<int>(corner.y)), 0x440000));
    LabelButton* hello = nullptr;
    for (DisplayObject* item : panel->getMessageList()->getItems())
        if (auto* row = dynamic_cast<LabelButton*>(item); row && row->value == 0)
            hello = row;
    ASSERT_NE(hello, nullptr);
    const Vec2 rowEdge = pixelOf(hello, 2.0f, 2.0f);
    EXPECT_TRUE(near(shown.at(static_cast<int>(rowEdge.x), static_cast<int>(rowEdge.y)), 0x222222));
    auto [tx, ty] = centreOf(panel->getAudienceToggle());
    EXPECT_NE(shown.at(tx, ty), plain.at(tx, ty)) << "the audience toggle";
    // Left of the panel the world shows through.
    const Vec2 outside = pixelOf(panel, -20.0f, panel->height * 0.5f);
    EXPECT_EQ(shown.at(static_cast<int>(outside.x), static_cast<int>(outside.y)),
              plain.at(static_cast<int>(outside.x), static_cast<int>(outside.y)));

    // Below the list's end the rows are clipped: the panel's own colour shows.
    const Vec2 belowList = pixelOf(panel, panel->width * 0.5f, 3.0f);
    EXPECT_TRUE(near(shown.at(static_cast<int>(belowList.x), static_cast<int>(belowList.y)), 0x440000));

    layer2D = nullptr;
    hud->detachQueuesFromPasses();
    hud.reset();
    playersList.clear();
}

} // namespace
