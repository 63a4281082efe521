/*
 * Grows TreeStructure trees from fixed seeds and checks their cells, block types, colours and the
 * number of synced random draws. The fixture seeds the generator, constructs and generates, and
 * notes the draw count, so the tests can work out which draws a tree must have used. Blocks come
 * as leaves first and then the trunk from top to root, in cells relative to a trunk at x = 0, z =
 * 0. A changed number or order of draws shifts the later values, which is why the counts are
 * pinned along with the shape.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/TreeStructure.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/math/Random.h"

namespace {

using Cell = std::array<int32_t, 3>;

Cell cellOf(const Block* block)
{
    return {block->cellX, block->cellY, block->cellZ};
}

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override { terrain = new Terrain(16, 16, 16); }

    void TearDown() override
    {
        for (TreeStructure* tree : trees) {
            // Loops over a copy, so the tree's own list may change while its blocks are being
            // marked.
            for (Block* block : std::vector<Block*>(tree->blocks))
                block->markForDeletion(true);
            tree->releaseBlocks();
        }
        delete terrain;
        deleteQueuedBlocks();
        flushReleasedObjects();
    }

    // A tree of the kind grown from a seed; srandsUsed counts every draw of
    // construction and generation.
    TreeStructure* grow(int32_t kind, int32_t seed)
    {
        // Seeding also puts srands back to 0, so the count read after generate belongs to this
        // tree alone.
        seedSyncedRandom(seed);
        auto* tree = new TreeStructure(terrain, kind);
        tree->generate();
        srandsUsed = srands;
        trees.push_back(tree);
        return tree;
    }

    // The first seed from 1 whose tree of that kind has the trunk height.
    TreeStructure* growWithTrunk(int32_t kind, int32_t trunkHeight)
    {
        // The height is random, so seeds are tried in turn. Rejected trees stay in trees for
        // TearDown, and srandsUsed ends up describing the returned one.
        for (int32_t seed = 1; seed < 200; ++seed) {
            TreeStructure* tree = grow(kind, seed);
            if (tree->trunkHeight == trunkHeight)
                return tree;
        }
        ADD_FAILURE() << "no seed gave trunk height " << trunkHeight;
        return nullptr;
    }

    static std::vector<Block*> leaves(const TreeStructure* tree)
    {
        std::vector<Block*> result;
        // Types from 21 up are leaves and lower ones are trunk. Member order is kept, which lets a
        // test compare the cells as a list.
        for (Block* block : tree->blocks)
            if (block->getTypeId() >= 21)
                result.push_back(block);
        return result;
    }

    static std::map<int32_t, int32_t> leavesPerLayer(const TreeStructure* tree)
    {
        std::map<int32_t, int32_t> layers;
        for (Block* block : leaves(tree))
            ++layers[block->cellY];
        return layers;
    }

    // The trunk, in member order, as (type, height) pairs.
    static std::vector<std::array<int32_t, 2>> trunk(const TreeStructure* tree)
    {
        std::vector<std::array<int32_t, 2>> result;
        for (Block* block : tree->blocks)
            if (block->getTypeId() < 21) {
                EXPECT_EQ(block->cellX, 0);
                EXPECT_EQ(block->cellZ, 0);
                result.push_back({block->getTypeId(), block->cellY});
            }
        return result;
    }

    Terrain* terrain = nullptr;
    std::vector<TreeStructure*> trees;
    int32_t srandsUsed = 0;
};

TEST_F(TreeTest, ConstructionDrawsTheTrunkHeightOnce)
{
    for (int32_t seed = 1; seed <= 20; ++seed) {
        seedSyncedRandom(seed);
        auto* tree = new TreeStructure(terrain, -1);
        trees.push_back(tree);
        // The one draw here is the height; the rest of the shape is fixed or derived from it. The
        // crown runs from trunkHeight to trunkHeight + 2 with radius 1, until generate changes
        // that for some kinds.
        EXPECT_EQ(srands, 1);
        EXPECT_TRUE(tree->trunkHeight == 2 || tree->trunkHeight == 3) << tree->trunkHeight;
        EXPECT_EQ(tree->crownTop, tree->trunkHeight + 2);
        EXPECT_EQ(tree->crownBottom, tree->trunkHeight);
        EXPECT_EQ(tree->crownRadius, 1);
        EXPECT_EQ(tree->trunkWidth, 12.0f);
        EXPECT_EQ(tree->kind, kStructureTree);
        EXPECT_FALSE(tree->sharesHitPoints);
        EXPECT_TRUE(tree->rigid);
    }
}

TEST_F(TreeTest, SmallTopHasFiveLeavesOverItsTrunk)
{
    TreeStructure* tree = growWithTrunk(2, 1);
    ASSERT_NE(tree, nullptr);
    std::vector<Cell> cells;
    for (Block* leaf : leaves(tree))
        cells.push_back(cellOf(leaf));
    // Order counts in this comparison: the leaf on top of the trunk first, then the four around
    // the trunk's upper block at height 1.
    const std::vector<Cell> expected = {{0, 2, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 1, 1}, {0, 1, -1}};
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(trunk(tree), (std::vector<std::array<int32_t, 2>>{{17, 1}, {18, 0}}));
    // Construction, three colour draws, the trunk height again, one grey per leaf.
    EXPECT_EQ(srandsUsed, 1 + 3 + 1 + 5);
    for (Block* leaf : leaves(tree)) {
        EXPECT_EQ(leaf->getTypeId(), 21);
        EXPECT_EQ(leaf->paintColor[0], leaf->paintColor[1]);
        EXPECT_EQ(leaf->paintColor[1], leaf->paintColor[2]);
        EXPECT_GE(leaf->paintColor[0], 214);
        EXPECT_LE(leaf->paintColor[0], 238);
    }
}

TEST_F(TreeTest, BroadCrownOfKindZero)
{
    TreeStructure* tree = growWithTrunk(0, 2);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->crownRadius, 2);
    EXPECT_EQ(tree->crownTop, 5);
    std::map<int32_t, int32_t> layers = leavesPerLayer(tree);
    // The top layer is a full 3 by 3. The bottom one at height 2 has the trunk in its centre and
    // so 8 leaves.
    EXPECT_EQ(layers[5], 9);
    EXPECT_EQ(layers[2], 8);
    for (int32_t y : {3, 4}) {
        // A middle layer has the inner 9 for certain. Its 5 by 5 outline without corners adds 12
        // cells that are each left to chance, giving at most 21.
        EXPECT_GE(layers[y], 9);
        EXPECT_LE(layers[y], 21);
    }
    EXPECT_EQ(layers.size(), 4u);
    std::set<Cell> seen;
    for (Block* leaf : leaves(tree)) {
        Cell c = cellOf(leaf);
        EXPECT_TRUE(seen.insert(c).second) << "two leaves in one cell";
        EXPECT_FALSE(std::abs(c[0]) == 2 && std::abs(c[2]) == 2) << "a corner has a leaf";
        if (c[1] == 2 || c[1] == 5) {
            EXPECT_TRUE(std::abs(c[0]) < 2 && std::abs(c[2]) < 2) << "outer layers keep to the inner square";
        }
    }
    EXPECT_EQ(trunk(tree), (std::vector<std::array<int32_t, 2>>{{19, 2}, {19, 1}, {20, 0}}));
    // Construction, three colour draws, one chance per edge cell of the two
    // middle layers, two tints per leaf.
    EXPECT_EQ(srandsUsed, 1 + 3 + 2 * 12 + 2 * static_cast<int32_t>(leaves(tree).size()));
}

TEST_F(TreeTest, KindOneIsKindZeroWithAWiderTrunk)
{
    TreeStructure* tree = grow(1, 7);
    EXPECT_EQ(tree->trunkWidth, 14.0f);
    EXPECT_EQ(tree->crownRadius, 2);
    EXPECT_EQ(tree->crownTop, tree->trunkHeight + 3);
    ASSERT_FALSE(trunk(tree).empty());
    EXPECT_EQ(trunk(tree).front()[0], 17);
    EXPECT_EQ(trunk(tree).back(), (std::array<int32_t, 2>{18, 0}));
}

TEST_F(TreeTest, KindThreeIsShortWithTheSecondColourScheme)
{
    for (int32_t seed : {3, 11, 29}) {
        SCOPED_TRACE(seed);
        TreeStructure* tree = grow(3, seed);
        // The height is 1 for each seed here, although construction draws 2 or 3, so generate has
        // to replace it.
        EXPECT_EQ(tree->trunkHeight, 1);
        EXPECT_EQ(tree->crownTop, 3);
        EXPECT_EQ(tree->crownBottom, 1);
        std::map<int32_t, int32_t> layers = leavesPerLayer(tree);
        EXPECT_EQ(layers[3], 9);
        EXPECT_EQ(layers[1], 8);
        EXPECT_EQ(trunk(tree), (std::vector<std::array<int32_t, 2>>{{17, 1}, {18, 0}}));
        for (Block* leaf : leaves(tree)) {
            EXPECT_EQ(leaf->paintColor[0], leaf->paintColor[2]);
            // Red and blue are the 0 to 51 draw, scaled down or not, plus 102, hence 102 to 153.
            // Green is the 187 to 255 draw scaled by at least 0.8, and 187 * 0.8 = 149.6 gives the
            // floor of 149.
            EXPECT_GE(leaf->paintColor[0], 102);
            EXPECT_LE(leaf->paintColor[0], 153);
            EXPECT_GE(leaf->paintColor[1], 149);
        }
    }
}

TEST_F(TreeTest, LeafColoursFollowTheDrawnScheme)
{
    // The three colour draws follow the trunk height drawn at construction.
    std::set<int32_t> schemes;
    for (int32_t seed = 1; seed <= 60 && schemes.size() < 4; ++seed) {
        seedSyncedRandom(seed);
        // Repeats the draws the tree will make, in the same order, to learn its scheme beforehand.
        // The height draw is thrown away but must happen, or the next three would be shifted by
        // one. grow seeds again, so this leaves no trace in the tree.
        syncedRandomFloat(2.0f, 3.5f);
        const int32_t r1 = syncedRandomInt(187, 255);
        const int32_t r2 = syncedRandomInt(0, 51);
        const int32_t scheme = syncedRandomInt(0, 3);
        schemes.insert(scheme);

        TreeStructure* tree = grow(-1, seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " scheme " << scheme);
        // Within [lo, hi]: the channel is a draw scaled by 0.8 to 1.
        auto scaled = [](int32_t value, int32_t channel, int32_t add) {
            // For a draw of 50 with 136 added, the channel may lie between 40 + 136 = 176 and 186.
            return channel >= static_cast<int32_t>(value * 0.8f) + add && channel <= value + add;
        };
        for (Block* leaf : leaves(tree)) {
            const int32_t r = leaf->paintColor[0], g = leaf->paintColor[1], b = leaf->paintColor[2];
            switch (scheme) {
            case 0:
                EXPECT_EQ(r, g);
                EXPECT_TRUE(scaled(r1, r, 0) && scaled(r2, b, 0)) << r << " " << g << " " << b;
                break;
            case 1:
                EXPECT_EQ(g, b);
                EXPECT_TRUE(scaled(r1, r, 0) && scaled(r2, g, 136)) << r << " " << g << " " << b;
                break;
            case 2:
                EXPECT_EQ(r, b);
                EXPECT_TRUE(scaled(r1, g, 0) && scaled(r2, r, 102)) << r << " " << g << " " << b;
                break;
            default:
                // This scheme uses the first draw unscaled in all three channels, so the match is
                // exact.
                EXPECT_TRUE(r == r1 && g == r1 && b == r1) << r << " " << g << " " << b;
                break;
            }
        }
    }
    EXPECT_EQ(schemes.size(), 4u);
}

TEST_F(TreeTest, DefaultShapeIsANarrowCrownOverTheTrunk)
{
    for (int32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        // Kind 9 matches none of the special shapes and gets the default one.
        TreeStructure* tree = grow(9, seed);
        const int32_t h = tree->trunkHeight;
        std::map<int32_t, int32_t> layers = leavesPerLayer(tree);
        EXPECT_EQ(layers[h + 2], 1) << "the top layer holds its centre only";
        EXPECT_EQ(layers.count(h), 0u) << "the bottom layer's only inner cell is the trunk";
        EXPECT_GE(layers[h + 1], 1);
        EXPECT_LE(layers[h + 1], 5);
        ASSERT_EQ(static_cast<int32_t>(trunk(tree).size()), h + 1);
        // Leaves first, then the trunk from the top down to the root.
        EXPECT_EQ(cellOf(tree->blocks.back()), (Cell{0, 0, 0}));
        EXPECT_EQ(tree->blocks.back()->getTypeId(), 18);
    }
}

TEST_F(TreeTest, SnowClimateTopsTheCrownWithSnowyLeaves)
{
    terrain->generator = new TerrainMap(terrain, 2, 5);  // snowy hills
    // Fatal, because the snow checks below depend on this climate; another one would give plain
    // leaves.
    ASSERT_EQ(terrain->generator->climateCode, 12);
    TreeStructure* tree = growWithTrunk(0, 2);
    ASSERT_NE(tree, nullptr);
    std::set<Cell> cells;
    for (Block* leaf : leaves(tree))
        cells.insert(cellOf(leaf));
    for (Block* leaf : leaves(tree)) {
        Cell c = cellOf(leaf);
        const bool covered = c[1] < tree->crownTop && cells.count({c[0], c[1] + 1, c[2]}) > 0;
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << "," << c[2]);
        // Snow lies on a leaf with no leaf directly over it, at whatever height, so lower edges of
        // the crown can be snowy as well as the top layer.
        EXPECT_EQ(leaf->getTypeId(), covered ? 21 : 22);
        const uint8_t* p = leaf->paintColor;
        if (covered) {
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], p[2]);
            // A covered leaf keeps full red and has the other two at 0.9 of a grey: 0.9 * 214 =
            // 192.6 and 0.9 * 238 = 214.2, cut to 192 and 214.
            EXPECT_GE(p[1], static_cast<int>(0.9 * 214));
            EXPECT_LE(p[1], static_cast<int>(0.9 * 238));
        } else {
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2] && p[0] >= 214 && p[0] <= 238);
        }
    }
    // A grey drawn after each leaf is made, besides its two tints.
    EXPECT_EQ(srandsUsed, 1 + 3 + 2 * 12 + 3 * static_cast<int32_t>(leaves(tree).size()));
}

TEST_F(TreeTest, SmallTopInTheSnowIsSnowy)
{
    terrain->generator = new TerrainMap(terrain, 8, 5);  // frozen tundra
    TreeStructure* tree = grow(2, 3);
    ASSERT_EQ(leaves(tree).size(), 5u);
    // None of the five has another leaf straight above it, so all are snowy.
    for (Block* leaf : leaves(tree))
        EXPECT_EQ(leaf->getTypeId(), 22);
}

TEST_F(TreeTest, OtherClimatesGrowPlainLeaves)
{
    terrain->generator = new TerrainMap(terrain, 4, 5);  // tropical islands
    ASSERT_NE(terrain->generator->climateCode, 12);
    TreeStructure* tree = grow(0, 3);
    for (Block* leaf : leaves(tree))
        EXPECT_EQ(leaf->getTypeId(), 21);
}

TEST_F(TreeTest, GrowingIsTheSameForTheSameSeed)
{
    for (int32_t kind : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(kind);
        TreeStructure* a = grow(kind, 1234);
        int32_t drawsA = srandsUsed;
        // The second tree is grown while the first still exists, and its presence must not change
        // the result.
        TreeStructure* b = grow(kind, 1234);
        EXPECT_EQ(srandsUsed, drawsA);
        ASSERT_EQ(a->blocks.size(), b->blocks.size());
        for (size_t i = 0; i < a->blocks.size(); ++i) {
            EXPECT_EQ(cellOf(a->blocks[i]), cellOf(b->blocks[i]));
            EXPECT_EQ(a->blocks[i]->getTypeId(), b->blocks[i]->getTypeId());
            EXPECT_EQ(std::vector<uint8_t>(a->blocks[i]->paintColor, a->blocks[i]->paintColor + 3),
                      std::vector<uint8_t>(b->blocks[i]->paintColor, b->blocks[i]->paintColor + 3));
        }
    }
}

}  // namespace
