#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/world/LightSearchPool.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainIconSystem.h"
#include "game/world/TerrainLight.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"

namespace {

constexpr int32_t kLeaf = 102; // lets light through at one extra step

int32_t manhattan(int32_t dx, int32_t dy, int32_t dz)
{
    return std::abs(dx) + std::abs(dy) + std::abs(dz);
}

class LightTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        terrain = new Terrain(20, 20, 20);
        terrain->notBuilt = 0;
    }

    void TearDown() override
    {
        delete terrain;
        WorldTest::TearDown();
    }

    int32_t level(int32_t x, int32_t y, int32_t z) { return terrain->getCellData(x, y, z)->lightLevel; }

    // A light placed at once, the way the turn update places a pending one.
    TerrainLight* placed(int32_t intensity, int32_t x, int32_t y, int32_t z, float radius)
    {
        TerrainLight* light = terrain->addLightAt(intensity, x, y, z, radius);
        terrain->setLightCell(light, x, y, z, true);
        return light;
    }

    std::vector<int32_t> allLevels()
    {
        std::vector<int32_t> out;
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t y = 0; y < 20; ++y)
                for (int32_t z = 0; z < 20; ++z)
                    out.push_back(level(x, y, z));
        return out;
    }

    Terrain* terrain = nullptr;
};

TEST_F(LightTest, OpenAirFallsOffByStepsAndStopsAtTheRange)
{
    // Intensity 16, radius 400: eight steps, int((1 - d / 8) x 16) at step d.
    placed(16, 10, 10, 10, 400.0f);
    const int32_t expected[] = {16, 14, 12, 10, 8, 6, 4, 2, 0, 0};
    for (int32_t d = 0; d <= 9; ++d) {
        EXPECT_EQ(level(10 + d, 10, 10), expected[d]) << "step " << d;
        EXPECT_EQ(level(10, 10 - d, 10), expected[d]) << "down " << d;
    }
    EXPECT_EQ(level(12, 13, 8), 2); // seven steps on a diagonal path
    EXPECT_EQ(level(13, 13, 12), 0);

    // Every cell within eight steps is recorded (the eighth with 0); none beyond.
    TerrainLight* light = terrain->lights.back();
    int32_t withinRange = 0;
    for (int32_t dx = -9; dx <= 9; ++dx)
        for (int32_t dy = -9; dy <= 9; ++dy)
            for (int32_t dz = -9; dz <= 9; ++dz)
                withinRange += manhattan(dx, dy, dz) <= 8;
    ASSERT_EQ(static_cast<int32_t>(light->litCells.size()), withinRange);
    for (const LitCell& lit : light->litCells) {
        const int32_t d = manhattan(lit.x - 10, lit.y - 10, lit.z - 10);
        EXPECT_LE(d, 8);
        EXPECT_EQ(lit.amount, expected[d]);
    }
    EXPECT_EQ(static_cast<int32_t>(terrain->dirtyCells.size()), withinRange);
    EXPECT_EQ(light->position.x, 525.0f);
    EXPECT_FALSE(light->pending);
}

TEST_F(LightTest, ALeafCountsOneStepMore)
{
    handbuilt::put(*terrain, kLeaf, 11, 10, 10);
    placed(16, 10, 10, 10, 400.0f);
    EXPECT_EQ(level(11, 10, 10), 12); // the leaf's own cell: cost 2
    EXPECT_EQ(level(12, 10, 10), 10); // behind it: cost 3, not 2
    EXPECT_EQ(level(9, 10, 10), 14);

    // A solid block is never lit and shadows what only it reaches.
    handbuilt::put(*terrain, handbuilt::kBuilding, 10, 11, 10);
    terrain->setLightCell(terrain->lights.back(), 10, 10, 10, true);
    EXPECT_EQ(level(10, 11, 10), 0);
    EXPECT_EQ(level(10, 12, 10), 8); // around the block: four steps
}

TEST_F(LightTest, TwoLightsAddAndRemovingOneSubtractsExactly)
{
    TerrainLight* b = placed(16, 12, 10, 10, 400.0f);
    const std::vector<int32_t> bAlone = allLevels();
    TerrainLight* a = placed(16, 8, 10, 10, 400.0f);
    EXPECT_EQ(level(10, 10, 10), 24);
    EXPECT_EQ(level(8, 10, 10), 16 + 8);

    terrain->removeLight(a);
    EXPECT_EQ(allLevels(), bAlone);
    EXPECT_EQ(terrain->lights.size(), 1u);
    EXPECT_EQ(a->terrain, nullptr);
    a->release(1);

    // The level never goes below 0, even when something lowered it meanwhile.
    terrain->getCellData(12, 10, 10)->lightLevel = 3;
    b->release(1); // leaves the terrain first
    EXPECT_TRUE(terrain->lights.empty());
    EXPECT_EQ(allLevels(), std::vector<int32_t>(20 * 20 * 20, 0));
}

TEST_F(LightTest, PlacingWithoutForceOnlyMarksTheLightPending)
{
    TerrainLight* light = terrain->addLightAt(16, 10, 10, 10, 400.0f);
    EXPECT_TRUE(light->pending);
    EXPECT_EQ(level(10, 10, 10), 0);
    EXPECT_EQ(light->cell.x, 10.0f);

    terrain->updateLights();
    EXPECT_FALSE(light->pending);
    EXPECT_EQ(level(10, 10, 10), 16);
    EXPECT_TRUE(terrain->dirtyCells.empty());

    // The same cell again without force: nothing.
    terrain->setLightCell(light, 10, 10, 10, false);
    EXPECT_FALSE(light->pending);
    EXPECT_TRUE(terrain->dirtyCells.empty());

    // With force it is recomputed, not added twice.
    terrain->setLightCell(light, 10, 10, 10, true);
    EXPECT_EQ(level(10, 10, 10), 16);
    EXPECT_EQ(level(11, 10, 10), 14);
    EXPECT_FALSE(terrain->dirtyCells.empty());

    // Another cell without force keeps the old light until the turn update.
    terrain->setLightPosition(light, false, 275.0f, 525.0f, 525.0f);
    EXPECT_TRUE(light->pending);
    EXPECT_EQ(light->cell.x, 5.0f);
    EXPECT_EQ(level(10, 10, 10), 16);
    terrain->updateLights();
    EXPECT_EQ(level(10, 10, 10), 6);
    EXPECT_EQ(level(5, 10, 10), 16);
}

TEST_F(LightTest, OutsideTheWorldOrWithoutIntensityTheOldLightGoesAndNoneComes)
{
    TerrainLight* light = placed(16, 10, 10, 10, 400.0f);
    terrain->setLightCell(light, -5, 10, 10, true);
    EXPECT_EQ(allLevels(), std::vector<int32_t>(20 * 20 * 20, 0));
    for (const LitCell& lit : light->litCells)
        EXPECT_EQ(lit.amount, 0);

    terrain->setLightCell(light, 10, 10, 10, true);
    light->intensity = 0;
    terrain->setLightCell(light, 10, 10, 10, true);
    EXPECT_EQ(allLevels(), std::vector<int32_t>(20 * 20 * 20, 0));

    // Below one cell of range only the light's own cell is recorded, unlit.
    TerrainLight* tiny = placed(16, 10, 10, 10, 20.0f);
    ASSERT_EQ(tiny->litCells.size(), 1u);
    EXPECT_EQ(level(10, 10, 10), 0);
}

TEST_F(LightTest, TheSpreadStopsWhenThePoolIsUsedUp)
{
    delete terrain;
    terrain = new Terrain(40, 40, 40);
    // Range 100 would reach far more open cells than the pool holds.
    TerrainLight* light = placed(200, 20, 20, 20, 5000.0f);
    ASSERT_EQ(static_cast<int32_t>(light->litCells.size()), kLightSearchPoolSize);
    // The nearest cells are all lit: the 4991 within 15 steps fit in the pool.
    for (int32_t dx = -15; dx <= 15; ++dx)
        for (int32_t dy = -15; dy <= 15; ++dy)
            for (int32_t dz = -15; dz <= 15; ++dz)
                if (manhattan(dx, dy, dz) <= 15) {
                    ASSERT_EQ(terrain->getCellData(20 + dx, 20 + dy, 20 + dz)->lightLevel,
                              static_cast<int32_t>((1.0 - manhattan(dx, dy, dz) / 100.0) * 200));
                }
    EXPECT_EQ(terrain->getCellData(20, 20, 37)->lightLevel, 0);
    terrain->removeLight(light);
    for (const LitCell& lit : light->litCells)
        EXPECT_EQ(terrain->getCellData(lit.x, lit.y, lit.z)->lightLevel, 0);
    light->release(1);
}

TEST_F(LightTest, SumsSaturateAndRemovalsTakeBackWhatWasAdded)
{
    TerrainLight* a = placed(200, 10, 10, 10, 400.0f);
    TerrainLight* b = placed(200, 10, 10, 10, 400.0f);
    EXPECT_EQ(level(10, 10, 10), 255); // not 400 - 256
    EXPECT_EQ(level(11, 10, 10), 255);
    EXPECT_EQ(level(10, 10, 16), 50 + 50);
    terrain->removeLight(b);
    EXPECT_EQ(level(10, 10, 10), 200);
    EXPECT_EQ(level(11, 10, 10), 175);
    terrain->removeLight(a);
    EXPECT_EQ(allLevels(), std::vector<int32_t>(20 * 20 * 20, 0));

    // An intensity beyond a byte is held at 255.
    EXPECT_EQ(terrain->addLightAt(300, 1, 1, 1, 100.0f)->intensity, 255);
    a->release(1);
    b->release(1);
}

TEST_F(LightTest, MarkLightsNearReachesBelowTheSquaredRange)
{
    TerrainLight* light = placed(16, 10, 10, 10, 400.0f);
    struct Case {
        int32_t x, y, z;
        bool marked;
    };
    const Case cases[] = {
        {10, 10, 10, true}, {17, 13, 10, true}, // 49 + 9 = 58
        {18, 10, 10, false},                    // 64 is not below 64
        {2, 10, 10, false},  {15, 15, 15, false}, {14, 14, 13, true}, // 16 + 16 + 9 = 41
    };
    for (const Case& c : cases) {
        light->pending = false;
        terrain->markLightsNear(c.x, c.y, c.z);
        EXPECT_EQ(light->pending, c.marked) << c.x << "," << c.y << "," << c.z;
    }
    // A part of a cell of range counts as a whole one: ceil(7.5) = 8.
    light->radius = 375.0f;
    light->pending = false;
    terrain->markLightsNear(17, 13, 10);
    EXPECT_TRUE(light->pending);
}

TEST_F(LightTest, LightLevelHasTheBrightnessAsItsFloor)
{
    placed(16, 10, 10, 10, 400.0f);
    EXPECT_EQ(terrain->getLightLevel(0, 0, 0), 14); // int(0.9 x 16)
    EXPECT_EQ(terrain->getLightLevel(10, 10, 10), 16);
    EXPECT_EQ(terrain->getLightLevel(-1, 10, 10), 14);
    EXPECT_EQ(terrain->getLightLevelWorld(549.0f, 525.0f, 501.0f), 16);
    EXPECT_EQ(terrain->getLightLevelWorld(575.0f, 525.0f, 525.0f), 14);
    terrain->setBrightness(0.5f);
    EXPECT_EQ(terrain->getLightLevel(0, 0, 0), 8);
    EXPECT_EQ(terrain->getLightLevel(13, 10, 10), 10);
}

TEST_F(LightTest, AmbientColourIsScaledByTheBrightness)
{
    Light* ambient = terrain->ambientLight;
    ASSERT_NE(ambient, nullptr);
    terrain->setAmbientColor(255, 0, 0, 0.9f);
    EXPECT_EQ(ambient->colorR, 229);
    EXPECT_EQ(ambient->colorG, 0);
    EXPECT_EQ(ambient->colorB, 0);
    // An unchanged brightness leaves the colour.
    ambient->setColor(1, 2, 3);
    terrain->setBrightness(0.9f);
    EXPECT_EQ(ambient->colorR, 1);
    terrain->setBrightness(0.5f);
    EXPECT_EQ(ambient->colorR, 127);
    EXPECT_EQ(terrain->brightness, 0.5f);
}

TEST_F(LightTest, SceneLightsOfTheTerrain)
{
    Light* ambient = terrain->ambientLight;
    EXPECT_EQ(ambient->lightType, kLightDirectional);
    EXPECT_EQ(ambient->categories & 1u, 1u);
    EXPECT_EQ(ambient->ambientFraction, 0.75f);
    EXPECT_EQ(ambient->directionX, 0.2f);
    ASSERT_EQ(terrain->levelLights.size(), 16u);
    for (int32_t i = 1; i <= 16; ++i) {
        const Light* light = terrain->levelLights[i - 1];
        EXPECT_EQ(light->categories, 1u << i);
        EXPECT_EQ(light->intensity, i / 16.0f);
        EXPECT_EQ(light->directionY, 1.0f);
    }
    EXPECT_NE(terrain->shadowSystem, nullptr);
    ASSERT_NE(terrain->iconSystem, nullptr);
    EXPECT_EQ(terrain->iconSystem->getParent(), terrain);
}

// The scene lights go into the 3-D root layer and leave it with the
// terrain; a layer that goes first takes them along safely.
TEST_F(LightTest, SceneLightsLiveInTheRootLayerAndLeaveWithTheTerrain)
{
    Layer3D* saved = layer3D;
    layer3D = new Layer3D();
    const size_t before = layer3D->getLightList().size();
    auto* lit = new Terrain(4, 4, 4);
    EXPECT_EQ(layer3D->getLightList().size(), before + 17);
    EXPECT_EQ(lit->ambientLight->getLayer(), layer3D);
    EXPECT_EQ(lit->getLevelLight(3), lit->levelLights[3]);
    EXPECT_EQ(lit->getLevelLight(16), nullptr);
    TerrainLight* light = lit->addLightAt(16, 1, 1, 1, 100.0f);
    delete lit;
    EXPECT_EQ(layer3D->getLightList().size(), before);
    EXPECT_EQ(light->terrain, nullptr); // released with the terrain
    flushReleasedObjects();

    auto* orphaned = new Terrain(4, 4, 4);
    delete layer3D; // deletes its lights; the terrain hears of it
    EXPECT_EQ(orphaned->ambientLight, nullptr);
    EXPECT_EQ(orphaned->getLevelLight(15), nullptr);
    orphaned->setAmbientColor(10, 10, 10, 0.5f);
    delete orphaned;
    layer3D = saved;
}

// Corner values: the mean of the cell and its open neighbours at each corner.
TEST_F(LightTest, SmoothCornersAverageTheOpenCellsAndReachTheNeighbours)
{
    delete terrain;
    terrain = new Terrain(4, 4, 4);
    handbuilt::put(*terrain, handbuilt::kBuilding, 2, 1, 1); // solid, +x of the cell
    auto setLevel = [&](int32_t x, int32_t y, int32_t z, uint8_t value) {
        terrain->getCellData(x, y, z)->lightLevel = value;
    };
    setLevel(1, 1, 1, 40);
    setLevel(0, 1, 1, 20);
    setLevel(1, 2, 1, 8);
    setLevel(2, 1, 1, 100); // under the solid block: left out
    setLevel(0, 2, 0, 4);
    terrain->updateCellLight(1, 1, 1);
    const uint8_t* corners = terrain->getCellData(1, 1, 1)->cornerLight;
    // Top (-x,-z): itself 40, -x 20, +y 8, and five unlit open cells.
    EXPECT_EQ(corners[0], (40 + 20 + 8 + 4) / 8);
    // Top (+x,+z): the solid block at +x is left out.
    EXPECT_EQ(corners[3], (40 + 8) / 7);
    // Bottom (-x,-z): itself, -x and six dark.
    EXPECT_EQ(corners[4], (40 + 20) / 8);
    EXPECT_EQ(corners[5], 40 / 7);
    // The -x neighbour takes the shared corners on its +x side.
    const uint8_t* west = terrain->getCellData(0, 1, 1)->cornerLight;
    EXPECT_EQ(west[1], corners[0]);
    EXPECT_EQ(west[5], corners[4]);
    EXPECT_EQ(west[0], 0);
    // A corner neighbour takes one value; the solid one keeps its own.
    EXPECT_EQ(terrain->getCellData(0, 2, 0)->cornerLight[7], corners[0]);
    for (uint8_t value : terrain->getCellData(2, 1, 1)->cornerLight)
        EXPECT_EQ(value, 0);
}

// A closed room of building blocks, walls from 2 to 6 on every axis.
class RoomTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        terrain = new Terrain(9, 9, 9);
        for (int32_t x = 2; x <= 6; ++x)
            for (int32_t y = 2; y <= 6; ++y)
                for (int32_t z = 2; z <= 6; ++z)
                    if (x == 2 || x == 6 || y == 2 || y == 6 || z == 2 || z == 6) {
                        Block* wall = handbuilt::put(*terrain, handbuilt::kBuilding, x, y, z);
                        wall->setChunk(terrain->getChunkForBlock(0, x, y, z));
                        wall->buildGeometry();
                    }
        terrain->notBuilt = 0;
    }

    // The four light values of a face's quad.
    std::vector<float> faceLight(int32_t x, int32_t y, int32_t z, int32_t direction)
    {
        const BlockFace* face = terrain->getBlockAt(x, y, z)->getFace(direction);
        const TerrainShape* mesh = terrain->getBlockAt(x, y, z)->chunk;
        const float* values = mesh->lightValues.data() + face->geometryIndex * 4;
        return {values, values + 4};
    }

    void TearDown() override
    {
        delete terrain;
        WorldTest::TearDown();
    }

    bool inside(int32_t x, int32_t y, int32_t z) const
    {
        return x >= 3 && x <= 5 && y >= 3 && y <= 5 && z >= 3 && z <= 5;
    }

    template <class F>
    void forEachCell(F&& f)
    {
        for (int32_t x = 0; x < 9; ++x)
            for (int32_t y = 0; y < 9; ++y)
                for (int32_t z = 0; z < 9; ++z)
                    f(x, y, z, *terrain->getCellData(x, y, z));
    }

    Terrain* terrain = nullptr;
};

TEST_F(RoomTest, ALampLightsTheRoomOnlyAndItsRemovalRestoresDarkness)
{
    TerrainLight* lamp = terrain->addLightAt(16, 4, 4, 4, 400.0f);
    terrain->updateLights();
    EXPECT_FALSE(lamp->pending);
    EXPECT_TRUE(terrain->dirtyCells.empty());
    forEachCell([&](int32_t x, int32_t y, int32_t z, const TerrainCell& cell) {
        const int32_t d = manhattan(x - 4, y - 4, z - 4);
        EXPECT_EQ(cell.lightLevel, inside(x, y, z) ? 16 - 2 * d : 0) << x << "," << y << "," << z;
        EXPECT_EQ(cell.lightQueued, 0);
    });
    // The walls' faces toward the room are lit; those outside stay dark.
    EXPECT_GT(faceLight(2, 4, 4, FacePlusX)[0], 0.4f);
    EXPECT_GT(faceLight(4, 6, 4, FaceBottom)[2], 0.4f);
    EXPECT_GT(faceLight(5, 5, 2, FacePlusZ)[1], 0.4f);
    EXPECT_EQ(faceLight(2, 4, 4, FaceMinusX), std::vector<float>(4, 0.0f));
    EXPECT_EQ(faceLight(4, 6, 4, FaceTop), std::vector<float>(4, 0.0f));
    // Smooth: the vertices of one face differ with the corners they sit at.
    const std::vector<float> wall = faceLight(2, 3, 4, FacePlusX);
    EXPECT_NE(*std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()));

    const TerrainCell& centre = *terrain->getCellData(4, 4, 4);
    // Itself 16, three face neighbours 14, three edge ones 12, the corner one 10.
    for (uint8_t value : centre.cornerLight)
        EXPECT_EQ(value, (16 + 3 * 14 + 3 * 12 + 10) / 8);
    // Against the -x wall the wall's cells are left out of the mean.
    EXPECT_EQ(terrain->getCellData(3, 4, 4)->cornerLight[0], (14 + 12 + 12 + 10) / 4);
    // The room's corner cell: only itself and the open cells inside.
    EXPECT_EQ(terrain->getCellData(3, 3, 3)->cornerLight[4], 10);

    terrain->removeLight(lamp);
    lamp->release(1);
    terrain->updateLights();
    forEachCell([&](int32_t, int32_t, int32_t, const TerrainCell& cell) {
        EXPECT_EQ(cell.lightLevel, 0);
        for (uint8_t value : cell.cornerLight)
            EXPECT_EQ(value, 0);
    });
    EXPECT_TRUE(terrain->lights.empty());
    EXPECT_EQ(faceLight(2, 4, 4, FacePlusX), std::vector<float>(4, 0.0f));
    EXPECT_EQ(faceLight(4, 6, 4, FaceBottom), std::vector<float>(4, 0.0f));
}

// Which wall faces one cell's update refreshes, with and without smoothing:
// (3,5,4) is lit but not updated itself, so only a face refreshed by the
// update of (3,4,4) shows its light.
TEST_F(RoomTest, WithoutSmoothingOnlyTheSixFacesTouchingTheCellAreRefreshed)
{
    struct Case {
        int32_t x, y, z, direction;
        bool smoothRefreshes, flatRefreshes;
    };
    const Case cases[] = {
        {2, 4, 4, FacePlusX, true, true},   // touches the cell
        {2, 5, 4, FacePlusX, true, false},  // edge neighbour, faces (3,5,4)
        {2, 5, 4, FaceMinusX, false, false}, // points away along x
        {2, 4, 5, FacePlusX, true, false},  // edge neighbour on z
    };
    for (bool smooth : {true, false}) {
        terrain->smoothLighting = smooth;
        for (const Case& c : cases)
            for (int32_t d = 0; d < 6; ++d)
                if (BlockFace* face = terrain->getBlockAt(c.x, c.y, c.z)->getFace(d); face->hasGeometry())
                    std::fill_n(terrain->getBlockAt(c.x, c.y, c.z)->chunk->lightValues.begin() +
                                    face->geometryIndex * 4,
                                4, 0.0f);
        for (int32_t x = 0; x < 9; ++x)
            for (int32_t y = 0; y < 9; ++y)
                for (int32_t z = 0; z < 9; ++z)
                    terrain->getCellData(x, y, z)->lightLevel = inside(x, y, z) ? 16 : 0;
        for (uint8_t& corner : terrain->getCellData(3, 5, 4)->cornerLight)
            corner = 16;
        terrain->getCellData(1, 5, 4)->lightLevel = 16; // outside: the -x face
        for (uint8_t& corner : terrain->getCellData(1, 5, 4)->cornerLight)
            corner = 16;
        terrain->updateCellLight(3, 4, 4);
        for (const Case& c : cases) {
            const std::vector<float> values = faceLight(c.x, c.y, c.z, c.direction);
            const bool refreshed = *std::max_element(values.begin(), values.end()) > 0.0f;
            EXPECT_EQ(refreshed, smooth ? c.smoothRefreshes : c.flatRefreshes)
                << (smooth ? "smooth " : "flat ") << c.x << "," << c.y << "," << c.z << " face " << c.direction;
        }
    }
}

TEST_F(RoomTest, PendingLightsAreRecomputedInListOrderAtTheirCells)
{
    TerrainLight* first = terrain->addLightAt(16, 4, 4, 4, 400.0f);
    TerrainLight* second = terrain->addLightAt(8, 3, 3, 3, 200.0f);
    terrain->updateLights();
    EXPECT_EQ(terrain->getCellData(3, 3, 3)->lightLevel, 10 + 8);
    // An owner changes the intensity and marks it; the next step recomputes it.
    first->intensity = 8;
    first->pending = true;
    terrain->updateLights();
    EXPECT_EQ(terrain->getCellData(4, 4, 4)->lightLevel, 8 + 2);
    EXPECT_EQ(terrain->getCellData(3, 3, 3)->lightLevel, 5 + 8);
    EXPECT_FALSE(first->pending);
    EXPECT_FALSE(second->pending);
}

} // namespace
