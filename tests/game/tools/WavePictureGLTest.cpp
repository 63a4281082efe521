// The replay tool's picture of a wave: characters in the world are drawn
// with their models, and the picture frames the region it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/blocks/Block.h"
#include "game/characters/Enemy.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/tools/WorldPicture.h"
#include "game/tools/WorldgenReport.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int32_t kWarrior = 5610;

class WavePictureGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(30);
        seedSyncedRandom(7);
        rebuildBuildableObjectTemplates();
        std::string error;
        ASSERT_TRUE(picture.start(CV_TEST_RESOURCE_DIR, kWidth, kHeight, error)) << error;
        // Flat plains: nothing stands between the camera and the ground.
        WorldgenReport::Request request;
        request.type = 6;
        request.seed = 7;
        request.sizeX = 24;
        request.sizeY = 12;
        request.sizeZ = 24;
        terrain = WorldgenReport::build(request);
    }

    void TearDown() override
    {
        WorldgenReport::dispose(terrain);
        picture.stop();
        BuildableObjectCatalogue::get().destroyAll();
        flushReleasedObjects();
    }

    std::vector<uint8_t> draw()
    {
        std::vector<uint8_t> rgba;
        std::string error;
        EXPECT_TRUE(picture.draw(*terrain, WorldPicture::View::oblique, rgba, error)) << error;
        EXPECT_EQ(rgba.size(), static_cast<size_t>(kWidth) * kHeight * 4);
        return rgba;
    }

    // The first empty cell above the ground of a column.
    int32_t groundTop(int32_t x, int32_t z) const
    {
        const Block* ground = terrain->findBlockBelow(x, terrain->getSizeY() - 1, z);
        return ground ? static_cast<int32_t>(ground->getCell().y) + 1 : 0;
    }

    // Where a world point lands in the picture, in pixels, top row first.
    void pixelOf(float wx, float wy, float wz, int& px, int& py) const
    {
        Camera* camera = picture.getLayer()->getCamera();
        const Vec2 s = camera->worldToScreen(wx, wy, wz);
        px = static_cast<int>(s.x / (camera->getScreenWidth() / kWidth));
        py = kHeight - 1 - static_cast<int>(s.y / (camera->getScreenHeight() / kHeight));
    }

    WorldPicture picture;
    Terrain* terrain = nullptr;
};

// The pixels that differ clearly between two pictures, and their bounding box.
struct Difference {
    int count = 0;
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    Difference d;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
            const int delta = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
            if (delta <= 24)
                continue;
            ++d.count;
            d.x0 = std::min(d.x0, x), d.y0 = std::min(d.y0, y);
            d.x1 = std::max(d.x1, x), d.y1 = std::max(d.y1, y);
        }
    return d;
}

TEST_F(WavePictureGL, AnEnemyInTheWorldIsDrawnWithItsModelWhereItStands)
{
    if (HasFatalFailure())
        return;
    picture.setRegion(9, 9, 15, 15);
    const std::vector<uint8_t> before = draw();
    if (HasFailure())
        return;

    const int32_t x = 12, z = 12, y = groundTop(x, z);
    Enemy* enemy = createEnemy(terrain, kWarrior);
    terrain->placeCharacterAt(enemy, x, y, z);
    terrain->addChild(enemy);
    const std::vector<uint8_t> after = draw();
    if (HasFailure())
        return;

    const Difference d = compare(before, after);
    // A body of about one block seen across 7 blocks: well over a
    // hundred pixels, all of them around the cell it stands in.
    EXPECT_GT(d.count, 100) << "the enemy left no mark on the picture";
    int px = 0, py = 0;
    pixelOf(enemy->x, enemy->y + 30.0f, enemy->z, px, py);
    const int reach = kWidth / 8;
    EXPECT_TRUE(d.x0 >= px - reach && d.x1 <= px + reach && d.y0 >= py - reach && d.y1 <= py + reach)
        << "changed pixels " << d.x0 << "," << d.y0 << " to " << d.x1 << "," << d.y1 << ", the enemy at " << px
        << "," << py;
}

TEST_F(WavePictureGL, ARegionFramesItsColumnsAndAnEmptyOneTheWholeWorldAgain)
{
    if (HasFatalFailure())
        return;
    const std::vector<uint8_t> whole = draw();
    picture.setRegion(10, 10, 13, 13);
    const std::vector<uint8_t> close = draw();
    Camera* camera = picture.getLayer()->getCamera();
    const Vec3 closeAt = camera->position;
    picture.setRegion(0, 0, -1, -1);
    const std::vector<uint8_t> again = draw();
    if (HasFailure())
        return;
    EXPECT_GT(compare(whole, close).count, kWidth * kHeight / 4) << "the region did not change the view";
    EXPECT_EQ(compare(whole, again).count, 0) << "an empty region does not frame the whole world";
    // Framing four columns brings the camera far nearer the middle of the world.
    const float middle = 12.0f * Terrain::kBlockSize;
    const auto far = [&](float cx, float cy, float cz) {
        return (cx - middle) * (cx - middle) + cy * cy + (cz - middle) * (cz - middle);
    };
    EXPECT_LT(far(closeAt.x, closeAt.y, closeAt.z) * 4.0f, far(camera->position.x, camera->position.y, camera->position.z));
}

} // namespace
