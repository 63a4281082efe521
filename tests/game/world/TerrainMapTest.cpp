// The generator's own rules: hashes, noise, the height field and the ground
// materials by type, height and depth. Golden values are worked from the
// rules by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

struct ReleasedObjects {
    ~ReleasedObjects() { flushReleasedObjects(); }
};

std::unique_ptr<TerrainMap> detachedMap(int32_t type, int32_t seed = 1000)
{
    return std::make_unique<TerrainMap>(nullptr, type, seed);
}

TEST(TerrainMapTest, HashFractionStepsOfAHundredthKeepTheSignOfTheArgument)
{
    auto map = detachedMap(0);
    struct Case {
        float v;
        float expected;
    };
    // (int)(v * 85279 + 10000) mod 100, times 0.01.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{1.0f, 0.79f}, Case{-1.0f, -0.79f}, Case{0.5f, 0.39f},
                          Case{2.0f, 0.58f}, Case{5.0f, 0.95f}}) {
        EXPECT_FLOAT_EQ(map->hashFraction(c.v), c.expected) << c.v;
    }
    // Far outside int32: saturates instead of being undefined.
    EXPECT_GE(map->hashFraction(1e30f), -1.0f);
    EXPECT_LE(map->hashFraction(1e30f), 1.0f);
    EXPECT_EQ(map->hashFraction(std::nanf("")), 0.0f);
}

TEST(TerrainMapTest, NoiseReturnsTheCornerHashAtCornersAndTheMeanHalfwayBetween)
{
    auto map = detachedMap(0);
    // The lattice hash worked with 32-bit wrap-around arithmetic.
    EXPECT_NEAR(TerrainMap::cornerHash(0, 0), -0.28179098, 1e-6);
    EXPECT_NEAR(TerrainMap::cornerHash(1, 0), -0.63644802, 1e-6);
    EXPECT_NEAR(TerrainMap::cornerHash(0, 1), -0.58438624, 1e-6);
    EXPECT_NEAR(TerrainMap::cornerHash(1, 1), -0.83656886, 1e-6);
    EXPECT_NEAR(TerrainMap::cornerHash(-1, 0), 0.27589950, 1e-6);
    EXPECT_NEAR(TerrainMap::cornerHash(5, 7), 0.45029253, 1e-6);

    EXPECT_FLOAT_EQ(map->noise2D(0.0f, 0.0f), TerrainMap::cornerHash(0, 0));
    EXPECT_FLOAT_EQ(map->noise2D(5.0f, 7.0f), TerrainMap::cornerHash(5, 7));
    EXPECT_NEAR(map->noise2D(0.5f, 0.0f), (TerrainMap::cornerHash(0, 0) + TerrainMap::cornerHash(1, 0)) / 2, 1e-6);
    EXPECT_NEAR(map->noise2D(0.0f, 0.5f), (TerrainMap::cornerHash(0, 0) + TerrainMap::cornerHash(0, 1)) / 2, 1e-6);
    EXPECT_NEAR(map->noise2D(0.5f, 0.5f),
                (TerrainMap::cornerHash(0, 0) + TerrainMap::cornerHash(1, 0) + TerrainMap::cornerHash(0, 1) +
                 TerrainMap::cornerHash(1, 1)) / 4,
                1e-6);
    for (float a = -20.0f; a < 20.0f; a += 0.37f)
        for (float b = -3.0f; b < 3.0f; b += 0.29f) {
            const float n = map->noise2D(a, b);
            ASSERT_GE(n, -1.0f);
            ASSERT_LE(n, 1.0f);
        }
}

TEST(TerrainMapTest, ConstructionSetsTheTypeTablesAndTheSeededHeightParameters)
{
    ReleasedObjects flush;
    struct Case {
        int32_t type;
        int32_t climate;
        const char* name;
        const char* rare;
        const char* sound;
    };
    for (const Case& c : {Case{0, 11, "Green Hills", "rare_green", "ambient_breeze1.caf"},
                          Case{1, 11, "Jungle", "rare_green", "ambient_jungle1.caf"},
                          Case{2, 12, "Snowy Hills", "rare_white", "ambient_breeze2.caf"},
                          Case{3, 12, "Rocky Mountains", "rare_white", "ambient_wind1.caf"},
                          Case{4, 13, "Tropical Islands", "rare_blue", "ambient_beach2.caf"},
                          Case{5, 11, "Tidal Cliffs", "rare_blue", "ambient_beach1.caf"},
                          Case{6, 11, "Flat Plains", "rare_green", "ambient_breeze1.caf"},
                          Case{7, 11, "Swamp", "rare_blue", "ambient_jungle1.caf"},
                          Case{8, 12, "Frozen Tundra", "rare_white", "ambient_wind1.caf"},
                          Case{9, 11, "Ocean", "rare_blue", "ambient_water1.caf"},
                          Case{10, 11, "Random Location", "", ""}, Case{-3, 11, "Random Location", "", ""}}) {
        auto map = detachedMap(c.type);
        EXPECT_EQ(map->climateCode, c.climate) << c.type;
        EXPECT_EQ(map->rareMineral, c.rare) << c.type;
        EXPECT_EQ(getTerrainTypeName(c.type), c.name);
        EXPECT_EQ(getRareMineralForTerrainType(c.type), c.rare);
        EXPECT_EQ(getAmbientSoundForTerrainType(c.type), c.sound);
        EXPECT_EQ(map->getClassName(), "TerrainMap");
        EXPECT_EQ(map->generationLevel, 6);
        EXPECT_EQ(map->heightOctaves, 4);
        EXPECT_EQ(map->surfaceDepth, 3);
        EXPECT_EQ(map->treeSpacing, 8);
        EXPECT_EQ(map->plantSpacing, 1);
        EXPECT_FLOAT_EQ(map->depositDensity, 0.5f);
        EXPECT_FALSE(map->isGenerated());
    }

    // Seed 1000: 1000 x 0.123456 = 123.456 is at most 1000, so f = hashFraction(123.456) = 0.04.
    auto snowy = detachedMap(2, 1000);
    EXPECT_FLOAT_EQ(snowy->heightPersistence, 0.35f * 0.04f + 0.15f);
    EXPECT_FLOAT_EQ(snowy->minHeight, 0.96f);
    EXPECT_FLOAT_EQ(snowy->maxHeight, 17.0f);
    auto islands = detachedMap(4, 1000);
    EXPECT_FLOAT_EQ(islands->maxHeight, 5.0f * 1.04f);
    EXPECT_FLOAT_EQ(islands->minHeight, -1.5f * 1.04f);
    auto plains = detachedMap(6, 1000);
    EXPECT_FLOAT_EQ(plains->maxHeight, 2.5f);
    EXPECT_FLOAT_EQ(plains->minHeight, 2.95f);
    EXPECT_FLOAT_EQ(plains->heightScale, 8.0f);
    EXPECT_FLOAT_EQ(plains->seed, 1000.0f);
}

TEST(TerrainMapTest, ANegativeSeedIsOneSynchronisedDraw)
{
    seedSyncedRandom(99);
    auto map = detachedMap(0, -1);
    EXPECT_EQ(srands, 1);
    EXPECT_GE(map->seed, 0.0f);
    EXPECT_LE(map->seed, 100000.0f);
    seedSyncedRandom(99);
    EXPECT_EQ(static_cast<float>(syncedRandomInt(0, 100000)), map->seed);
    detachedMap(0, 5);
    EXPECT_EQ(srands, 1) << "a given seed draws nothing";
}

TEST(TerrainMapTest, SmoothingGivesHalfTheLargestDropToTheFirstLowestNeighbour)
{
    auto map = detachedMap(0); // max height 9: drops up to 20 / 9 are smoothed
    map->heightGrid = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    map->smoothHeights(20.0f);
    // The centre's eight neighbours tie; the first scanned (-1, -1) takes half.
    const std::vector<std::vector<float>> once = {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0}};
    EXPECT_EQ(map->heightGrid, once);

    // A drop beyond the limit stays a cliff.
    map->heightGrid = {{0, 0, 0}, {0, 3, 0}, {0, 0, 0}};
    map->smoothHeights(20.0f);
    const std::vector<std::vector<float>> cliff = {{0, 0, 0}, {0, 3, 0}, {0, 0, 0}};
    EXPECT_EQ(map->heightGrid, cliff);

    // The largest drop wins over an earlier smaller one, and the sweep works in
    // place: (1, 0) gets its share before its own turn comes.
    map->heightGrid = {{2, 1.5f}, {1, 2}};
    map->smoothHeights(20.0f);
    // (0,0)=2: drops 0.5 to (0,1), 1 to (1,0), 0 to (1,1) -> gives 0.5 to (1,0): {{1.5,1.5},{1.5,2}}
    // (0,1)=1.5: drops 0, 0, -0.5 -> nothing. (1,0)=1.5: nothing. (1,1)=2: drops 0.5, 0.5, 0.5 -> first, (0,0).
    const std::vector<std::vector<float>> swept = {{1.75f, 1.5f}, {1.5f, 1.75f}};
    EXPECT_EQ(map->heightGrid, swept);
    EXPECT_EQ(map->getHeight(1, 1), 1.75f);
    EXPECT_EQ(map->getHeight(2, 0), 0.0f);
    EXPECT_EQ(map->getHeight(0, -1), 0.0f);
}

struct ColumnCase {
    int32_t type;
    int32_t level;
    int32_t y;
    float height;
    int32_t expected;
};

TEST(TerrainMapTest, GroundMaterialsFollowTypeHeightAndDepth)
{
    // hashFraction of the heights used: 3.2 -> 0.92, 10 -> 0.9, 6.5 -> 0.13,
    // 5 -> 0.95, 3.5 -> 0.76, 7 -> 0.53, 2.7 -> 0.53, 2.67 -> 0.94, 2.8 ->
    // 0.81, 2.75 -> 0.17, 6 -> 0.74, 9 -> 0.11, 8.5 -> 0.71, 4.2 -> 0.71.
    // Granite reaches up to y = int(h) - 3 - int(3 hashFraction(h)).
    const ColumnCase cases[] = {
        // Green Hills: grass on top, dirt below, granite deep, water in hollows.
        {0, 6, 3, 3.2f, 0}, {0, 6, 2, 3.2f, 9}, {0, 6, 1, 3.2f, 11}, {0, 6, 0, 3.2f, 11},
        {0, 6, 5, 10.0f, 15}, {0, 6, 6, 10.0f, 11}, {0, 6, 9, 10.0f, 9}, {0, 6, 10, 10.0f, 0},
        {0, 6, 3, 6.5f, 15}, {0, 6, 4, 6.5f, 11}, {0, 6, 1, 1.5f, 5}, {0, 6, 0, 1.5f, 11},
        {0, 6, 2, 0.5f, 0},
        // Jungle: sand and dark sand on low ground; granite even at y = 0.
        {1, 6, 1, 3.2f, 12}, {1, 6, 1, 3.8f, 13}, {1, 6, 4, 5.0f, 9}, {1, 6, 3, 5.0f, 11},
        {1, 6, 0, 5.0f, 15}, {1, 6, 0, 1.5f, 12}, {1, 6, 1, 1.5f, 5},
        // Snowy Hills: water below 1.4, ice to 2, snow on top.
        {2, 6, 1, 1.2f, 5}, {2, 6, 1, 1.6f, 8}, {2, 6, 2, 3.2f, 10}, {2, 6, 1, 3.2f, 11},
        // Rocky Mountains: rock below 5.5, snowy granite tops from 9.5.
        {3, 6, 9, 10.0f, 16}, {3, 6, 8, 10.0f, 15}, {3, 6, 6, 7.0f, 15}, {3, 6, 1, 5.0f, 14},
        {3, 6, 0, 5.0f, 15}, {3, 6, 2, 3.5f, 14}, {3, 6, 0, 3.5f, 14}, {3, 6, 1, 1.5f, 5},
        // Tropical Islands: shades of water 7, sand, dark sand, then grass.
        {4, 6, 1, 1.5f, 7}, {4, 6, 1, 2.7f, 12}, {4, 6, 1, 3.5f, 13}, {4, 6, 3, 4.2f, 9},
        {4, 6, 2, 4.2f, 11},
        // Tidal Cliffs: water 6 and a granite floor.
        {5, 6, 1, 1.5f, 6}, {5, 6, 0, 1.5f, 15}, {5, 6, 2, 3.2f, 9},
        // Flat Plains.
        {6, 6, 1, 2.7f, 9}, {6, 6, 0, 2.7f, 11},
        // Swamp: water below 2.25, grass only from 2.6.
        {7, 6, 1, 2.1f, 5}, {7, 6, 1, 2.7f, 9}, {7, 6, 1, 2.5f, 11}, {7, 6, 0, 2.7f, 11},
        // Frozen Tundra: the top layer alone changes by height.
        {8, 6, 1, 2.0f, 5}, {8, 6, 1, 2.1f, 8}, {8, 6, 1, 2.5f, 10}, {8, 6, 1, 2.7f, 10},
        {8, 6, 1, 2.75f, 10}, {8, 6, 1, 2.67f, 13}, {8, 6, 1, 2.8f, 9}, {8, 6, 0, 2.8f, 11},
        // Ocean: sand, dark sand, rock, granite by height.
        {9, 6, 1, 3.0f, 12}, {9, 6, 2, 6.0f, 13}, {9, 6, 1, 6.0f, 15}, {9, 6, 7, 9.0f, 15},
        {9, 6, 5, 8.5f, 14}, {9, 6, 0, 3.0f, 12},
        // Older saved games (level 5 and below): the bottom row is granite
        // under land and the type's floor under water.
        {0, 5, 0, 1.5f, 11}, {1, 5, 0, 1.5f, 12}, {3, 5, 0, 1.5f, 14}, {4, 5, 0, 1.5f, 12},
        {6, 5, 0, 1.5f, 15}, {9, 5, 0, 1.5f, 15}, {8, 5, 0, 1.5f, 11}, {0, 5, 0, 2.5f, 15},
        {0, 3, 1, 3.2f, 11},
    };
    for (const ColumnCase& c : cases) {
        auto map = detachedMap(c.type);
        map->generationLevel = c.level;
        EXPECT_EQ(map->columnType(c.y, c.height), c.expected)
            << "type " << c.type << " level " << c.level << " y " << c.y << " h " << c.height;
    }
}

struct GroundCase {
    int32_t type;
    int32_t ground;
    float height;
    int32_t expected;
};

TEST(TerrainMapTest, TreeKindsByTypeGroundAndHeight)
{
    ReleasedObjects flush;
    // f = hashFraction(h): 3.2 -> 0.92, 3.5 -> 0.76, 7 -> 0.53, 2.75 -> 0.17,
    // 4.2 -> 0.71, 10 -> 0.9, 6.5 -> 0.13, 3 -> 0.37.
    const GroundCase cases[] = {
        {0, 9, 3.2f, 1}, {0, 9, 3.5f, 0}, {0, 9, 7.0f, -1}, {0, 11, 3.2f, -1}, {6, 9, 3.5f, 0},
        {1, 9, 3.5f, 1}, {1, 9, 3.2f, 2}, {1, 9, 6.5f, -1}, {1, 11, 3.5f, -1},
        // Snowy Hills, max height 17: the bar is min(1 - h / 17 - 0.2, 0.4);
        // int(100 f) odd gives kind 1.
        {2, 10, 3.2f, 1}, {2, 10, 3.5f, 0}, {2, 10, 10.0f, 0}, {2, 10, 6.5f, -1}, {2, 9, 3.2f, -1},
        {3, 14, 4.2f, 1}, {3, 14, 3.2f, 0}, {3, 9, 3.2f, -1},
        {4, 9, 2.75f, -1}, {4, 13, 3.5f, 2}, {4, 9, 7.0f, 2}, {4, 11, 7.0f, -1},
        {5, 9, 3.5f, 1}, {5, 9, 7.0f, 0}, {5, 9, 6.5f, -1},
        {7, 11, 3.5f, 1}, {7, 9, 7.0f, 0}, {7, 12, 3.5f, -1},
        {8, 13, 3.2f, 1}, {8, 10, 4.2f, 0}, {8, 9, 3.0f, -1}, {8, 14, 3.2f, -1},
        {9, 12, 3.2f, -1}, {9, 15, 3.2f, -1},
    };
    for (const GroundCase& c : cases) {
        auto map = detachedMap(c.type, 1000);
        Block* ground = createBlock(nullptr, c.ground, 0, 255);
        ASSERT_NE(ground, nullptr);
        EXPECT_EQ(map->chooseTreeType(ground, c.height), c.expected)
            << "type " << c.type << " ground " << c.ground << " h " << c.height;
        ground->markForDeletion(false);
    }
    EXPECT_EQ(detachedMap(0)->chooseTreeType(nullptr, 3.2f), -1);
}

TEST(TerrainMapTest, PlantTypesByTypeGroundAndTheGroundBlocksId)
{
    ReleasedObjects flush;
    // A detached block has object id -1, so f = hashFraction(h - 0.01); each
    // height lands f on one rule.
    constexpr float f00 = 0.00062f, f01 = 0.00064f, f05 = 0.00068f, f09 = 0.00073f, f18 = 0.00084f,
                    f27 = 0.00094f, f33 = 0.00101f, f36 = 0.00105f, f37 = 0.00106f, f39 = 0.00108f,
                    f41 = 0.0011f, f43 = 0.00113f, f44 = 0.00114f, f47 = 0.00118f, f50 = 0.00004f;
    auto fraction = [](float h) { return detachedMap(0)->hashFraction(h - 0.01f); };
    ASSERT_NEAR(fraction(f00), 0.0f, 1e-6);
    ASSERT_NEAR(fraction(f27), 0.27f, 1e-6);
    ASSERT_NEAR(fraction(f50), 0.5f, 1e-6);
    const GroundCase cases[] = {
        {0, 9, f01, 98}, {0, 9, f37, 89}, {0, 9, f41, 88}, {0, 9, f44, 99}, {0, 9, f50, -1}, {0, 11, f01, -1},
        {6, 9, f39, 89},
        {1, 13, f01, 89}, {1, 13, f18, 98}, {1, 13, f33, -1},
        {1, 9, f05, 101}, {1, 9, f18, 89}, {1, 9, f36, 98}, {1, 9, f41, 88}, {1, 9, f43, -1},
        {2, 10, f05, 89}, {2, 10, f09, 98}, {2, 10, f18, -1}, {2, 9, f01, -1},
        {3, 14, f27, 100}, {3, 14, f18, 98}, {3, 14, f01, 89},
        {4, 9, f43, 101}, {4, 9, f37, 88}, {4, 9, f33, 98}, {4, 13, f27, 98}, {4, 13, f18, 89},
        {5, 9, f47, 99}, {5, 9, f44, 88}, {5, 9, f37, 89}, {5, 9, f01, 98},
        {7, 11, f01, 89}, {7, 11, f05, -1}, {7, 9, f33, 89}, {7, 9, f39, 99}, {7, 9, f41, 88}, {7, 9, f01, 98},
        {8, 13, f27, 89}, {8, 9, f27, 89}, {8, 10, f27, -1}, {8, 10, f00, 100}, {8, 9, f33, -1},
        {9, 14, f01, 102}, {9, 15, f18, 103}, {9, 14, f18, 89}, {9, 14, f41, -1}, {9, 12, f01, -1},
    };
    for (const GroundCase& c : cases) {
        auto map = detachedMap(c.type, 1000);
        Block* ground = createBlock(nullptr, c.ground, 0, 255);
        ASSERT_NE(ground, nullptr);
        EXPECT_EQ(map->choosePlantType(ground, c.height), c.expected)
            << "type " << c.type << " ground " << c.ground << " f " << fraction(c.height);
        ground->markForDeletion(false);
    }
}

TEST(TerrainMapTest, DepositsSitOnAJitteredLatticeInsideTheBorder)
{
    auto map = detachedMap(0);
    map->sizeX = 100;
    map->sizeZ = 61;
    // Height 0 everywhere: hashFraction(0) = 0, so every position moves by
    // int(24 x 0 - 12) = -12 on both axes and only those at least 15 in stay.
    map->heightGrid.assign(100, std::vector<float>(61, 0.0f));
    map->computeDepositPositions();
    // Lattice 15, 30, 45, 60, 75 (x <= 85) by 15, 30, 45 (z <= 46): moved to
    // 3.. and only x, z >= 15 (from 30 and 30 up) are kept.
    std::vector<std::pair<float, float>> expected;
    for (float x : {18.0f, 33.0f, 48.0f, 63.0f})
        for (float z : {18.0f, 33.0f})
            expected.emplace_back(x, z);
    EXPECT_EQ(map->depositPositions, expected);
}

} // namespace
