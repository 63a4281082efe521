// The HUD drawn headless over a running game's world at 1280 x 720 on a
// phone: the picture lands in <build>/hud-pictures/hud-building.png for a
// person, and the pixels under the controls are checked against the same
// frame drawn without the HUD.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/BuildableActionToggle.h"
#include "game/tools/WorldPicture.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "tests/game/app/HudGLTest.h"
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

} // namespace

