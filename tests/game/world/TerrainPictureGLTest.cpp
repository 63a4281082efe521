// A small generated world drawn headless through the game's chunk meshes and
// the engine's 3-D layer, as the world picture of cindervale-tool draws it:
// sky above, ground below, and a lamp lighting the ground around it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "game/blocks/Block.h"
#include "game/tools/WorldPicture.h"
#include "game/tools/WorldgenReport.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;

struct Rgb {
    int r, g, b;
};

class TerrainPictureGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(30);
        std::string error;
        ASSERT_TRUE(picture.start(CV_TEST_RESOURCE_DIR, kWidth, kHeight, error)) << error;
        WorldgenReport::Request request;
        request.type = 0;
        request.seed = 7;
        request.sizeX = 40;
        request.sizeY = 24;
        request.sizeZ = 40;
        terrain = WorldgenReport::build(request);
    }

    void TearDown() override
    {
        WorldgenReport::dispose(terrain);
        picture.stop();
    }

    void draw(WorldPicture::View view)
    {
        std::string error;
        ASSERT_TRUE(picture.draw(*terrain, view, rgba, error)) << error;
        ASSERT_EQ(rgba.size(), static_cast<size_t>(kWidth) * kHeight * 4);
    }

    // Top row first.
    Rgb at(int x, int y) const
    {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    static bool isSky(const Rgb& c)
    {
        return std::abs(c.r - WorldPicture::kSky[0]) <= 2 && std::abs(c.g - WorldPicture::kSky[1]) <= 2 &&
               std::abs(c.b - WorldPicture::kSky[2]) <= 2;
    }

    // The share of sky pixels and the number of distinct colours in a rectangle.
    void survey(int x0, int y0, int x1, int y1, double& skyShare, size_t& colours) const
    {
        int sky = 0, all = 0;
        std::set<int> seen;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb c = at(x, y);
                sky += isSky(c) ? 1 : 0;
                ++all;
                seen.insert(c.r << 16 | c.g << 8 | c.b);
            }
        skyShare = static_cast<double>(sky) / all;
        colours = seen.size();
    }

    // Mean brightness of the pixels within `radius` of a world point's place
    // in the picture.
    double brightnessAround(float wx, float wy, float wz, int radius) const
    {
        const Vec2 s = picture.getLayer()->getCamera()->worldToScreen(wx, wy, wz);
        const int cx = static_cast<int>(s.x / screenUnitsX());
        const int cy = kHeight - 1 - static_cast<int>(s.y / screenUnitsY());
        double sum = 0.0;
        int n = 0;
        for (int y = std::max(0, cy - radius); y <= std::min(kHeight - 1, cy + radius); ++y)
            for (int x = std::max(0, cx - radius); x <= std::min(kWidth - 1, cx + radius); ++x) {
                const Rgb c = at(x, y);
                sum += 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
                ++n;
            }
        return n > 0 ? sum / n : 0.0;
    }

    float screenUnitsX() const { return picture.getLayer()->getCamera()->getScreenWidth() / kWidth; }
    float screenUnitsY() const { return picture.getLayer()->getCamera()->getScreenHeight() / kHeight; }

    // The highest cell of the column holding a solid block, or -1.
    int surfaceY(int x, int z) const
    {
        for (int y = terrain->getSizeY() - 1; y >= 0; --y)
            if (const Block* block = terrain->getBlockAt(x, y, z))
                if (!block->transparent)
                    return y;
        return -1;
    }

    WorldPicture picture;
    Terrain* terrain = nullptr;
    std::vector<uint8_t> rgba;
};

TEST_F(TerrainPictureGL, SkyAboveTheWorldAndTexturedShadedGroundBelow)
{
    if (HasFatalFailure())
        return;
    draw(WorldPicture::View::oblique);
    if (HasFatalFailure())
        return;
    double skyShare = 0.0;
    size_t colours = 0;
    // Seen from above a corner, the world box fills the middle and the sky
    // the top edge.
    survey(0, 0, kWidth, kHeight / 20, skyShare, colours);
    EXPECT_GT(skyShare, 0.99) << "the top rows are not sky";
    survey(kWidth / 3, kHeight * 2 / 5, kWidth * 2 / 3, kHeight * 3 / 5, skyShare, colours);
    EXPECT_LT(skyShare, 0.01) << "the middle of the picture shows no world";
    // Block textures and corner shading, not one flat colour per face.
    EXPECT_GT(colours, 40u) << "the ground is not textured or shaded";

    draw(WorldPicture::View::top);
    if (HasFatalFailure())
        return;
    survey(kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4, skyShare, colours);
    EXPECT_LT(skyShare, 0.01) << "from above, the ground does not cover the middle";
    EXPECT_GT(colours, 40u);
}

// By day (brightness 0.9) and at night (0.3): the lamp's light lifts the
// ground under it above what the scene's colour gives it.
struct LampCase {
    const char* name;
    float brightness;
    double gain; // at least this many times as bright under the lamp
};

class TerrainPictureLampGL : public TerrainPictureGL, public ::testing::WithParamInterface<LampCase> {};

TEST_P(TerrainPictureLampGL, ALampBrightensTheGroundAroundItAndNothingFarAway)
{
    if (HasFatalFailure())
        return;
    terrain->setAmbientColor(255, 255, 255, GetParam().brightness);
    const int lx = 20, lz = 20;
    const int ground = surfaceY(lx, lz);
    ASSERT_GE(ground, 0);
    ASSERT_LT(ground + 1, terrain->getSizeY());
    const int fx = 4, fz = 4;
    const int far = surfaceY(fx, fz);
    ASSERT_GE(far, 0);
    const float half = Terrain::kBlockSize * 0.5f;
    const float top = (static_cast<float>(ground) + 1.0f) * Terrain::kBlockSize;
    const float farTop = (static_cast<float>(far) + 1.0f) * Terrain::kBlockSize;
    auto nearLamp = [&] { return brightnessAround(lx * 50.0f + half, top, lz * 50.0f + half, 3); };
    auto farAway = [&] { return brightnessAround(fx * 50.0f + half, farTop, fz * 50.0f + half, 3); };

    draw(WorldPicture::View::top);
    if (HasFatalFailure())
        return;
    const double nearBefore = nearLamp();
    const double farBefore = farAway();

    ASSERT_NE(terrain->addLightAt(16, lx, ground + 1, lz, 400.0f), nullptr);
    terrain->updateLights();
    draw(WorldPicture::View::top);
    if (HasFatalFailure())
        return;
    // Sixteen cells away the ground is beyond the lamp's reach of eight.
    EXPECT_GT(nearLamp(), nearBefore * GetParam().gain)
        << "the lamp does not light the ground under it (before " << nearBefore << ")";
    EXPECT_NEAR(farAway(), farBefore, 0.5) << "the lamp lights ground sixteen cells away";
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, TerrainPictureLampGL,
                         ::testing::Values(LampCase{"Day", 0.9f, 1.1}, LampCase{"Night", 0.3f, 2.5}),
                         [](const ::testing::TestParamInfo<LampCase>& info) { return std::string(info.param.name); });

} // namespace
