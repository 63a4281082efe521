// Whole worlds from the generator: the same type and seed give the same world
// whatever the synchronised generator held before, the game's sequence is set
// back afterwards, and each terrain type shows its documented features.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockStructure.h"
#include "game/tools/WorldgenReport.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

// A terrain for one test; the blocks it queues are deleted with it.
class World {
public:
    World(int32_t sx, int32_t sy, int32_t sz)
    {
        gameState = GameStateRecord{};
        terrain = new Terrain(sx, sy, sz);
    }
    ~World()
    {
        delete terrain;
        deleteQueuedBlocks();
        flushReleasedObjects();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    TerrainMap& map() const { return *terrain->generator; }

    // Every block in the grid, x outermost, then y, then z.
    template <typename F>
    void forEachBlock(F visit) const
    {
        for (int32_t x = 0; x < terrain->getSizeX(); ++x)
            for (int32_t y = 0; y < terrain->getSizeY(); ++y)
                for (int32_t z = 0; z < terrain->getSizeZ(); ++z)
                    if (Block* block = terrain->getBlockAt(x, y, z))
                        visit(block, x, y, z);
    }

    std::set<int32_t> typesOfKind(int32_t kind) const
    {
        std::set<int32_t> types;
        forEachBlock([&](Block* block, int32_t, int32_t, int32_t) {
            if (block->getKind() == kind)
                types.insert(block->getTypeId());
        });
        return types;
    }

    Terrain* terrain;
};

std::string report(int32_t type, int32_t seed, int32_t size = 40)
{
    WorldgenReport::Request request;
    request.type = type;
    request.seed = seed;
    request.sizeX = size;
    request.sizeY = 30;
    request.sizeZ = size;
    return WorldgenReport::generate(request);
}

std::string lineOf(const std::string& report, const std::string& key)
{
    const std::string text = "\n" + report;
    const size_t at = text.find("\n" + key + " ");
    if (at == std::string::npos)
        return "";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// A new deposit draws its mineral amount, and its crystal's turn when it is
// placed (every terrain type has a rare mineral, so every deposit a crystal).
constexpr int32_t kDrawsPerDeposit = 2;

bool isTreeType(int32_t type)
{
    return type >= 17 && type <= 23;
}

TEST(WorldGenerationTest, TheSameTypeAndSeedGiveTheSameWorldWhateverTheGeneratorHeld)
{
    for (int32_t type = 0; type <= 9; ++type) {
        seedSyncedRandom(1);
        const std::string first = report(type, 4242);
        seedSyncedRandom(987654);
        for (int i = 0; i < 7; ++i)
            syncedRandomFloat(0.0f, 1.0f);
        const std::string second = report(type, 4242);
        EXPECT_EQ(first, second) << "type " << type;
        const std::string other = report(type, 4243);
        EXPECT_NE(lineOf(first, "digest"), lineOf(other, "digest")) << "type " << type;
        EXPECT_EQ(lineOf(first, "type"), "type " + std::to_string(type));
    }
}

TEST(WorldGenerationTest, GenerateWorldSetsTheGameSequenceBackAndRunsOnce)
{
    seedSyncedRandom(31);
    syncedRandomInt(0, 10);
    World a(30, 30, 30);
    a.terrain->generateWorld(-1, 1234, -1);
    EXPECT_TRUE(a.terrain->isBuilt());
    EXPECT_EQ(srands, 0);
    EXPECT_EQ(getSyncedRandomSeed(), 31);
    const int32_t chosenType = a.map().mapType;
    EXPECT_GE(chosenType, 0);
    EXPECT_LE(chosenType, 9);
    EXPECT_EQ(a.map().generationLevel, 6);

    // A given seed picks the same random map type and the same world.
    seedSyncedRandom(5);
    World b(30, 30, 30);
    b.terrain->generateWorld(-1, 1234, -1);
    EXPECT_EQ(b.map().mapType, chosenType);
    EXPECT_EQ(b.map().typeGrid, a.map().typeGrid);

    // A built world neither draws nor generates again.
    syncedRandomInt(0, 10);
    syncedRandomInt(0, 10);
    TerrainMap* generator = b.terrain->generator;
    const std::vector<uint8_t> grid = generator->typeGrid;
    b.terrain->generateWorld(3, 99, 6);
    EXPECT_EQ(srands, 2);
    EXPECT_EQ(getSyncedRandomSeed(), 5);
    EXPECT_EQ(b.terrain->generator, generator);
    generator->generate(6);
    EXPECT_EQ(srands, 2);
    EXPECT_EQ(generator->typeGrid, grid);
}

TEST(WorldGenerationTest, TheTypeGridMatchesTheWorldAndIsZeroOutside)
{
    World world(36, 30, 28);
    world.terrain->generateWorld(0, 77, 6);
    TerrainMap& map = world.map();
    ASSERT_EQ(map.typeGrid.size(), size_t{36} * 30 * 28);
    for (int32_t x = 0; x < 36; ++x)
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t z = 0; z < 28; ++z) {
                const Block* block = world.terrain->getBlockAt(x, y, z);
                ASSERT_EQ(map.getBlockType(x, y, z), block != nullptr ? block->getTypeId() : 0) << x << " " << y << " " << z;
            }
    EXPECT_EQ(map.getBlockType(0, 30, 0), 0);
    EXPECT_EQ(map.getBlockType(-1, 0, 0), 0);
    EXPECT_EQ(map.getBlockType(0, -1, 0), 0);
    EXPECT_EQ(map.getBlockType(0, 0, 28), 0);
    EXPECT_EQ(map.getBlockType(36, 0, 0), 0);
    EXPECT_NE(map.getBlockType(0, 0, 0), 0);
}

// Natural ground (kind 1) each type may lay down, and what it must show.
struct TypeFeatures {
    int32_t type;
    std::set<int32_t> allowedGround;
    std::set<int32_t> requiredGround;
    bool trees;
};

TEST(WorldGenerationTest, EachTerrainTypeLaysItsOwnGroundWaterTreesAndPlants)
{
    const TypeFeatures table[] = {
        {0, {5, 9, 11, 15, 80}, {9, 11, 15}, true},
        {1, {5, 9, 11, 12, 13, 15, 80}, {9, 11}, true},
        {2, {5, 8, 10, 11, 15, 80}, {10, 11}, true},
        {3, {5, 14, 15, 16, 80}, {14, 15}, true},
        {4, {7, 9, 11, 12, 13, 15, 80}, {7, 12}, true},
        {5, {6, 9, 11, 15, 80}, {9, 15}, true},
        {6, {9, 11, 80}, {9, 11}, true},
        {7, {5, 9, 11, 80}, {11}, true},
        {8, {5, 8, 9, 10, 11, 13, 80}, {11}, true},
        {9, {12, 13, 14, 15, 80}, {12, 15}, false},
    };
    for (const TypeFeatures& features : table) {
        bool anyTree = false;
        for (int32_t seed : {11, 2024, 60001}) {
            World world(64, 30, 64);
            world.terrain->generateWorld(features.type, seed, 6);
            TerrainMap& map = world.map();
            SCOPED_TRACE("type " + std::to_string(features.type) + " seed " + std::to_string(seed));

            EXPECT_EQ(world.terrain->waterLevel, features.type == 9 ? 30 - 10 : 0);
            EXPECT_EQ(map.waterSurfaceLevel, world.terrain->waterLevel);

            const std::set<int32_t> ground = world.typesOfKind(BlockKindNatural);
            for (int32_t type : ground)
                EXPECT_TRUE(features.allowedGround.count(type)) << "ground type " << type;
            for (int32_t type : features.requiredGround)
                EXPECT_TRUE(ground.count(type)) << "no ground of type " << type;

            world.forEachBlock([&](Block* block, int32_t x, int32_t y, int32_t z) {
                const int32_t type = block->getTypeId();
                if (isTreeType(type)) {
                    anyTree = true;
                    ASSERT_NE(block->structure, nullptr);
                    EXPECT_EQ(block->structure->kind, 2);
                    // Snowy leaves only grow in the cold climate.
                    if (type == 22) {
                        EXPECT_EQ(map.climateCode, 12);
                    }
                    return;
                }
                if (block->getKind() == BlockKindPlant) {
                    // Plants stand on natural ground other than deposits, kelp on kelp.
                    Block* below = world.terrain->getBlockAt(x, y - 1, z);
                    ASSERT_NE(below, nullptr);
                    if (type == 102 && below->getTypeId() == 102)
                        return;
                    EXPECT_EQ(below->getKind(), BlockKindNatural) << "plant " << type;
                    EXPECT_NE(below->getTypeId(), 80);
                    EXPECT_FALSE(below->liquid);
                    return;
                }
                if (type == 80) {
                    // A deposit replaced the top block of one of the deposit positions.
                    const Block* above = world.terrain->getBlockAt(x, y + 1, z);
                    EXPECT_TRUE(above == nullptr || isTreeType(above->getTypeId())) << "nothing grows on a deposit";
                    const std::pair<float, float> cell(static_cast<float>(x), static_cast<float>(z));
                    EXPECT_NE(std::find(map.depositPositions.begin(), map.depositPositions.end(), cell),
                              map.depositPositions.end());
                }
            });
            // Every deposit position whose top is solid ground carries a deposit.
            for (const auto& [px, pz] : map.depositPositions) {
                Block* top = nullptr;
                for (int32_t y = 29; y >= 0 && top == nullptr; --y)
                    top = world.terrain->getBlockAt(static_cast<int32_t>(px), y, static_cast<int32_t>(pz));
                ASSERT_NE(top, nullptr);
                if (!top->liquid && top->getKind() != BlockKindPlant && !isTreeType(top->getTypeId())) {
                    EXPECT_EQ(top->getTypeId(), 80) << px << " " << pz;
                }
            }
        }
        EXPECT_EQ(anyTree, features.trees) << "type " << features.type;
    }
}

TEST(WorldGenerationTest, BuriedGroundSharesOnePlaceholderPerType)
{
    World world(40, 30, 40);
    world.terrain->generateWorld(0, 31337, 6);
    int32_t shared = 0;
    world.forEachBlock([&](Block* block, int32_t x, int32_t y, int32_t z) {
        if (!block->placeholder)
            return;
        ++shared;
        EXPECT_EQ(world.terrain->placeholderBlocks.at(block->getTypeId()), block);
        // Buried: every neighbour inside the world is a solid, full block.
        const int32_t offsets[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const auto& d : offsets) {
            if (!world.terrain->isInside(x + d[0], y + d[1], z + d[2]))
                continue;
            const Block* neighbour = world.terrain->getBlockAt(x + d[0], y + d[1], z + d[2]);
            ASSERT_NE(neighbour, nullptr) << x << " " << y << " " << z;
            EXPECT_FALSE(neighbour->passable);
            EXPECT_EQ(neighbour->height, 50);
        }
    });
    EXPECT_GT(shared, 0);
    // The shared blocks are never the only copy of a surface cell: the world
    // edges and the top stay real blocks.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t z = 0; z < 40; ++z) {
            const Block* edge = world.terrain->getBlockAt(39, y, z);
            if (edge != nullptr) {
                EXPECT_FALSE(edge->placeholder);
            }
        }
}

TEST(WorldGenerationTest, TidalCliffsPaintTheirLowRowsGreyByHeight)
{
    World world(48, 30, 48);
    world.terrain->generateWorld(5, 808, 6);
    const int32_t greyByRow[] = {136, 136, 136, 153, 187, 221};
    int32_t painted = 0;
    world.forEachBlock([&](Block* block, int32_t, int32_t y, int32_t) {
        if (y >= 6 || block->placeholder || block->getKind() != BlockKindNatural || block->getTypeId() == 6 ||
            block->getTypeId() == 80)
            return;
        ++painted;
        EXPECT_EQ(block->paintColor[0], greyByRow[y]) << "row " << y;
        EXPECT_EQ(block->paintColor[1], greyByRow[y]);
        EXPECT_EQ(block->paintColor[2], greyByRow[y]);
    });
    EXPECT_GT(painted, 0);
}

TEST(WorldGenerationTest, OlderLevelsListTreesAndPlantsWithoutKeepingThem)
{
    for (int32_t level : {4, 5}) {
        World old(48, 30, 48);
        old.terrain->generateWorld(0, 5150, level);
        World current(48, 30, 48);
        current.terrain->generateWorld(0, 5150, 6);
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_EQ(old.map().generationDraws, current.map().generationDraws) << "the same draws in the same order";
        EXPECT_TRUE(old.typesOfKind(BlockKindPlant).empty());
        std::set<int32_t> listed;
        for (uint8_t type : old.map().typeGrid)
            listed.insert(type);
        EXPECT_TRUE(listed.count(20) || listed.count(18)) << "a tree trunk root is listed";
        EXPECT_TRUE(listed.count(98) || listed.count(89) || listed.count(88) || listed.count(99)) << "plants are listed";
    }
    // Below level 4 only the type grid is made: no blocks and no draws.
    World bare(32, 30, 32);
    bare.terrain->generateWorld(0, 5150, 3);
    EXPECT_EQ(bare.map().generationDraws, 0);
    int32_t blocks = 0;
    bare.forEachBlock([&](Block*, int32_t, int32_t, int32_t) { ++blocks; });
    EXPECT_EQ(blocks, 0);
    EXPECT_NE(bare.map().getBlockType(5, 0, 5), 0);
}

TEST(WorldGenerationTest, OceanDrawsTwoJittersPerTreeSpotAndItsDeposits)
{
    // Ocean grows no trees, so its draws are the jitter of every tree spot
    // (8, 16, ... below the size, on both axes) and those of its deposits.
    for (int32_t size : {48, 64, 81}) {
        World world(size, 30, size);
        world.terrain->generateWorld(9, 1999, 6);
        const int32_t spots = (size - 1) / 8;
        int32_t deposits = 0;
        world.forEachBlock([&](Block* block, int32_t, int32_t, int32_t) { deposits += block->getTypeId() == 80; });
        EXPECT_EQ(world.map().generationDraws, 2 * spots * spots + kDrawsPerDeposit * deposits) << size;
    }
}

TEST(WorldGenerationTest, ArenaSpawnSpotsDrawOnlyInANewMultiplayerArenaGame)
{
    // Spots at 12, 24 and 36 on both axes of a 48-cell world, each moved by
    // up to 2 cells (always inside): two jitters and the spawn kind, 27 draws.
    struct Case {
        int32_t mode;
        int32_t players;
        bool loading;
        int32_t extraDraws;
    };
    int32_t plain = -1;
    for (const Case& c : {Case{GameModeArena, 1, false, 0}, Case{GameModeArena, 2, false, 27},
                          Case{GameModeArena, 2, true, 0}, Case{GameModeCoOp, 2, false, 0},
                          Case{GameModeSurvival, 1, false, 0}}) {
        World world(48, 30, 48);
        gameState.gameMode = c.mode;
        playersList.assign(static_cast<size_t>(c.players), PlayerRecord{});
        savedGamePending = c.loading;
        world.terrain->generateWorld(0, 4321, 6);
        playersList.clear();
        savedGamePending = false;
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " players " + std::to_string(c.players));
        EXPECT_EQ(world.terrain->isBuilt(), !c.loading) << "a pending saved game finishes the build";
        if (plain < 0)
            plain = world.map().generationDraws;
        EXPECT_EQ(world.map().generationDraws, plain + c.extraDraws);
        if (c.extraDraws == 0) {
            EXPECT_TRUE(world.typesOfKind(BlockKindSpawn).empty());
        }
    }
}

TEST(WorldGenerationTest, ALoadErrorBuildsARandomWorldFromTheGameSequence)
{
    // Without a top layer (headless) the alert has nowhere to go; the world
    // is still built, its type and seed drawn from the game's sequence.
    seedSyncedRandom(2718);
    const int32_t seed = syncedRandomInt(0, 100000);
    seedSyncedRandom(seed);
    const int32_t type = syncedRandomInt(0, 9);
    seedSyncedRandom(2718);
    World world(24, 30, 24);
    world.terrain->handleLoadError();
    EXPECT_TRUE(world.terrain->isBuilt());
    EXPECT_EQ(world.map().mapType, type);
    EXPECT_EQ(world.map().seed, static_cast<float>(seed));
    EXPECT_EQ(getSyncedRandomSeed(), 2718);
}

TEST(WorldGenerationTest, EveryDepositPositionOnSolidGroundGetsItsDepositEvenOnIce)
{
    // The ground a deposit replaces is the top of its column before any block
    // was made: the type grid of level 3 (heights and materials only).
    for (int32_t type : {8, 2}) {
        for (int32_t seed : {1, 99999}) {
            World bare(80, 30, 80);
            bare.terrain->generateWorld(type, seed, 3);
            World world(80, 30, 80);
            world.terrain->generateWorld(type, seed, 6);
            SCOPED_TRACE("type " + std::to_string(type) + " seed " + std::to_string(seed));
            ASSERT_FALSE(world.map().depositPositions.empty());
            for (const auto& [fx, fz] : world.map().depositPositions) {
                const int32_t x = static_cast<int32_t>(fx);
                const int32_t z = static_cast<int32_t>(fz);
                int32_t y = 29;
                while (y > 0 && bare.map().getBlockType(x, y, z) == 0)
                    --y;
                const int32_t ground = bare.map().getBlockType(x, y, z);
                const bool liquid = ground >= 5 && ground <= 7;
                const Block* cell = world.terrain->getBlockAt(x, y, z);
                ASSERT_NE(cell, nullptr) << x << " " << y << " " << z;
                EXPECT_EQ(cell->getTypeId() == 80, !liquid) << x << " " << z << " on ground " << ground;
            }
        }
    }
}

} // namespace
