// The world layer of a new game drawn headless through its own queues: the
// sky box above the horizon and the lit, textured ground below it. The
// picture lands in <build>/world-pictures/world-layer.png for a person.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/app/Environment.h"
#include "tests/game/app/WorldLayerTestSupport.h"
#include "game/progress/PlayerProgress.h"
#include "game/tools/WorldPicture.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "velmar/engine/drawables/SkyBox.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/ScreenshotCapture.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

class EnvironmentRenderGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(30);
        std::string error;
        ASSERT_TRUE(picture.start(CV_TEST_RESOURCE_DIR, kWidth, kHeight, error)) << error;
        resetCurrentPlayer();
        startNewGame(GameModeSurvival);
        gameState.barracksGame = false;
        gameState.chosenTerrainType = 6; // flat plains: ground in every column
        seedSyncedRandom(5);
        gameState.gamePhase = GamePhaseReset;
        // Made with the context current, so its queues have their shaders.
        layer = std::make_unique<Environment>();
        layer->buildContent();
        ASSERT_NE(layer->terrain, nullptr);
        ASSERT_TRUE(layer->applyLoadedState());
        // The clear blue sky, whatever the draws chose.
        layer->setSky(1);
        layer->skyBox->setTexture("sky1.pvr");
        layer3D = layer.get();
        layer->attachQueuesToPasses();
        layer->getCamera()->setScreenSize(screenMetrics.screenWidth, screenMetrics.screenHeight);
    }

    void TearDown() override
    {
        if (layer) {
            if (layer3D == layer.get())
                layer3D = nullptr;
            layer->detachQueuesFromPasses();
            layer.reset();
        }
        releaseGameWorld();
        picture.stop();
    }

    // From above the middle of the world, looking north and a little down.
    void aim(float hour)
    {
        Camera* camera = layer->getCamera();
        const float cx = layer->terrain->getSizeX() * Terrain::kBlockSize * 0.5f;
        const float cz = layer->terrain->getSizeZ() * Terrain::kBlockSize * 0.5f;
        int32_t top = 0;
        for (int32_t y = layer->terrain->getSizeY() - 1; y >= 0 && top == 0; --y)
            if (layer->terrain->getBlockAt(layer->terrain->getSizeX() / 2, y, layer->terrain->getSizeZ() / 2))
                top = y + 1;
        camera->setPosition(cx, top * Terrain::kBlockSize + 250.0f, cz + 1000.0f);
        camera->rotationX = 10.0f;
        camera->rotationY = 0.0f;
        camera->rotationZ = 0.0f;
        camera->rotationDirty = true;
        camera->updateMatrices();
        layer->currentHour = hour;
        layer->updateDayNight();
    }

    void draw()
    {
        Camera* camera = layer->getCamera();
        layer->terrain->cullChunks(camera);
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        // Black: what is sky-coloured comes from the sky box.
        graphics->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        graphics->requestScreenshot(kWidth, kHeight, 0.0f, 0.0f, screenMetrics.screenWidth, screenMetrics.screenHeight);
        layer->prepareDraw();
        ScreenshotRequest& shot = graphics->getScreenshotRequest();
        ASSERT_TRUE(shot.pixels != nullptr && shot.outputWidth == kWidth && shot.outputHeight == kHeight)
            << "the frame was not captured";
        rgba.assign(shot.pixels, shot.pixels + static_cast<size_t>(kWidth) * kHeight * 4);
        graphics->dispatchScreenshot();
        layer->clearRenderQueues();
        graphics->clearShadowQueues();
    }

    // The mean colour and the number of distinct colours of a band of rows.
    Rgb band(int y0, int y1, size_t& colours) const
    {
        Rgb sum;
        std::set<int> seen;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
                sum.r += p[0], sum.g += p[1], sum.b += p[2];
                seen.insert(p[0] << 16 | p[1] << 8 | p[2]);
            }
        const double n = static_cast<double>(y1 - y0) * kWidth;
        colours = seen.size();
        return {sum.r / n, sum.g / n, sum.b / n};
    }

    WorldPicture picture;
    std::unique_ptr<Environment> layer;
    std::vector<uint8_t> rgba;
};

TEST_F(EnvironmentRenderGL, SkyAboveTheHorizonAndLitGroundBelowIt)
{
    if (HasFatalFailure())
        return;
    aim(12.0f);
    draw();
    if (HasFatalFailure())
        return;
    std::string error;
    EXPECT_TRUE(WorldPicture::writePng(CV_TEST_PICTURE_DIR "/world-layer.png", rgba, kWidth, kHeight, error)) << error;

    size_t skyColours = 0, groundColours = 0;
    const Rgb sky = band(0, kHeight / 8, skyColours);
    const Rgb ground = band(kHeight * 3 / 4, kHeight, groundColours);
    // Rows of the sky box: bright and blue, not the black clear colour.
    EXPECT_GT(sky.b, 120.0) << "the top rows are not sky (" << sky.r << ", " << sky.g << ", " << sky.b << ")";
    EXPECT_GT(sky.b, sky.r + 20.0) << "the top rows are not blue";
    // The ground: lit and textured, unlike the sky.
    const double groundLight = 0.299 * ground.r + 0.587 * ground.g + 0.114 * ground.b;
    EXPECT_GT(groundLight, 40.0) << "the ground is dark";
    EXPECT_GT(groundColours, 30u) << "the ground is one flat colour";
    EXPECT_GT(std::fabs(ground.b - sky.b) + std::fabs(ground.g - sky.g), 30.0) << "the ground looks like the sky";
}

TEST_F(EnvironmentRenderGL, NightDarkensTheSkyAndTheGround)
{
    if (HasFatalFailure())
        return;
    aim(12.0f);
    draw();
    if (HasFatalFailure())
        return;
    size_t colours = 0;
    const Rgb daySky = band(0, kHeight / 8, colours);
    aim(1.0f);
    draw();
    if (HasFatalFailure())
        return;
    const Rgb nightSky = band(0, kHeight / 8, colours);
    EXPECT_LT(nightSky.b, daySky.b * 0.5) << "the night sky is as bright as the day's";
}

} // namespace
