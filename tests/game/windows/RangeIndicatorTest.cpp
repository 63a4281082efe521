/*
 * Checks the figures that show a block's reach and the menu object that displays them. The first
 * half describes a block by hand in a RangeIndicatorSource, passes it to createRangeIndicator and
 * inspects the child parts of the result, so tests that read a child by index depend on the build
 * order. Later tests hand figures to an ObjectMenuRangeIndicator under a terrain node and step
 * frames to watch the fade, growth and release. The last fixture fills the source from factory
 * blocks instead, which needs the game state, templates and catalogue set up first and taken down
 * in reverse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockTypeWord.h"
#include "game/blocks/LookoutBlock.h"
#include "game/blocks/MiningBlock.h"
#include "game/blocks/PowerGridBlock.h"
#include "game/blocks/TurretBlock.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameSession.h"
#include "game/windows/RangeIndicator.h"
#include "tests/game/windows/HudWidgetFrames.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/drawables/Quad.h"
#include "velmar/engine/drawables/Sphere.h"
#include "velmar/engine/drawables/Tube.h"
#include "velmar/engine/scene/Sprite.h"

namespace {

// Fills the weapon fields only and leaves range and areaRadius at their defaults, so a figure
// built from this source takes its size from weaponRange.
RangeIndicatorSource turret(float range, float arc, int32_t face = 1, bool weapon = true)
{
    RangeIndicatorSource s;
    s.kind = BlockKindTurret;
    s.typeId = 30;
    s.hasWeapon = weapon;
    s.weaponRange = range;
    s.arcHalfAngle = arc;
    s.mountFace = face;
    return s;
}

// Counterpart of turret() for blocks without a weapon: the reach goes into range or areaRadius,
// and the weapon fields keep their defaults.
RangeIndicatorSource ofType(int32_t kind, int32_t typeId, float range, float areaRadius = 0.0f)
{
    RangeIndicatorSource s;
    s.kind = kind;
    s.typeId = typeId;
    s.range = range;
    s.areaRadius = areaRadius;
    return s;
}

// The kinds of the figure's parts in order: T tube, S sphere, L line
// sprite, Q quad, B box.
std::string partKinds(DisplayObject* figure)
{
    // One letter is added per child, in child order, so a comparison with a string such as TTLLQ
    // checks the number, type and order of the parts at once. An unexpected type adds a question
    // mark and makes the comparison fail.
    std::string kinds;
    for (DisplayObject* part : figure->getChildList()) {
        if (dynamic_cast<Tube*>(part))
            kinds += 'T';
        else if (dynamic_cast<Sphere*>(part))
            kinds += 'S';
        else if (dynamic_cast<Sprite*>(part))
            kinds += 'L';
        else if (dynamic_cast<Quad*>(part))
            kinds += 'Q';
        else if (dynamic_cast<Box*>(part))
            kinds += 'B';
        else
            kinds += '?';
    }
    return kinds;
}

// Owns the figures obtained through make(), which stay detached from the scene. A figure given to
// an ObjectMenuRangeIndicator must come straight from createRangeIndicator instead: it is released
// with its parent or after its fade, and listing it in made would delete it twice.
class RangeIndicatorTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerHudWidgetFrames();
    }
    void TearDown() override
    {
        // The figures are deleted while the UI set up by UITest still exists, so the base TearDown
        // comes last.
        for (DisplayObject* figure : made)
            delete figure;
        UITest::TearDown();
    }
    // Returns null when the source earns no figure, and callers test for that; only real figures
    // are recorded for deletion.
    DisplayObject* make(const RangeIndicatorSource& source)
    {
        DisplayObject* figure = createRangeIndicator(source);
        if (figure != nullptr)
            made.push_back(figure);
        return figure;
    }
    std::vector<DisplayObject*> made;
};

TEST_F(RangeIndicatorTest, EachBlockKindGetsItsFigureOrNone)
{
    // The ring of a limited turret lies where the edge of the arc reaches full range, so its
    // radius is the range times the cosine of the angle: 300 * cos(45 degrees) is about 212.13.
    const float r45 = 300.0f * std::cos(45.0f * 0.01745329f);
    // ringRadius and bandHeight are compared only when the first part is a tube, so the box
    // figures and the rows without a figure leave them at 0.
    struct Case {
        const char* what;
        RangeIndicatorSource source;
        const char* parts;   // empty: no figure
        float ringRadius;    // the first tube's radii
        float bandHeight;
    };
    // The rows pin the limits. Range must be above 0 and below 5000, both ends excluded. An angle
    // of -1 still gives the sphere figure, but its ring radius goes through the cosine and comes
    // to about 299.954, which the 1e-3 tolerance tells apart from 300. The wall has the lookout's
    // kind and a positive range and area, yet gets nothing, so the type id decides there.
    const std::vector<Case> cases = {
        {"turret without arc", turret(300.0f, 0.0f), "TTS", 300.0f, 1.0f},
        {"turret, no limit", turret(300.0f, -1.0f), "TTS", 300.0f * std::cos(-0.01745329f), 1.0f},
        {"turret, 45 degrees", turret(300.0f, 45.0f), "TTLLQ", r45, 1.0f},
        {"turret, range 0", turret(0.0f, 45.0f), "", 0.0f, 0.0f},
        {"turret, negative range", turret(-10.0f, 45.0f), "", 0.0f, 0.0f},
        {"turret, range 5000", turret(5000.0f, 45.0f), "", 0.0f, 0.0f},
        {"turret, just under 5000", turret(4999.0f, 0.0f), "TTS", 4999.0f, 1.0f},
        {"turret without weapon", turret(300.0f, 45.0f, 1, false), "", 0.0f, 0.0f},
        {"lookout", ofType(BlockKindBuilding, 81, 100.0f), "BBBBBBBBBBBBB", 0.0f, 0.0f},
        {"power grid", ofType(BlockKindPower, 70, 400.0f), "BBBBBBBBBBBBB", 0.0f, 0.0f},
        {"mine", ofType(BlockKindMining, 72, 0.0f, 60.0f), "TT", 60.0f, 2.0f},
        {"mine without area", ofType(BlockKindMining, 72, 0.0f, 0.0f), "", 0.0f, 0.0f},
        {"wall", ofType(BlockKindBuilding, 5, 100.0f, 60.0f), "", 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        DisplayObject* figure = make(c.source);
        // An empty parts string means createRangeIndicator must return null, not a figure without
        // children.
        if (std::string(c.parts).empty()) {
            EXPECT_EQ(figure, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(figure, nullptr) << c.what;
        EXPECT_EQ(partKinds(figure), c.parts) << c.what;
        for (DisplayObject* part : figure->getChildList()) {
            EXPECT_EQ(part->color, 0xFFFFFF) << c.what;
            EXPECT_TRUE(part->isUnlit()) << c.what;
        }
        // Figures made of boxes have no tube as first child and skip the ring checks.
        auto* band = dynamic_cast<Tube*>(figure->getChildAt(0));
        if (band == nullptr)
            continue;
        EXPECT_NEAR(band->topRadius, c.ringRadius, 1e-3f) << c.what;
        EXPECT_NEAR(band->bottomRadius, c.ringRadius, 1e-3f) << c.what;
        EXPECT_FLOAT_EQ(band->tubeHeight, c.bandHeight) << c.what;
        // A band 1 high sits at y -0.5 and one 2 high at -1, which puts its middle on the figure's
        // origin.
        EXPECT_FLOAT_EQ(band->y, -c.bandHeight * 0.5f) << c.what << ": centred vertically";
        EXPECT_EQ(band->segments, 40);
        auto* ring = dynamic_cast<Tube*>(figure->getChildAt(1));
        ASSERT_NE(ring, nullptr);
        // The flat ring is a tube with almost no height whose two radii differ by the band height.
        // For a mine of radius 60 they are 61 and 59; for a turret of range 300 they are 300.5 and
        // 299.5.
        const float half = c.bandHeight * 0.5f;  // 0.5 for turrets, 1 for mines
        EXPECT_NEAR(ring->topRadius, c.ringRadius + half, 1e-3f) << c.what;
        EXPECT_NEAR(ring->bottomRadius, c.ringRadius - half, 1e-3f) << c.what;
        EXPECT_LT(ring->tubeHeight, 0.1f) << c.what << ": a flat ring";
        EXPECT_FLOAT_EQ(ring->y, 0.0f);
    }
}

TEST_F(RangeIndicatorTest, WithoutAnArcTheTurretShowsAFaintSphereAndStaysUpright)
{
    // Face 4 tilts a figure that has an arc by 90 degrees about X, so using it here shows that the
    // mount face is ignored when there is no arc.
    DisplayObject* figure = make(turret(300.0f, 0.0f, 4));
    ASSERT_NE(figure, nullptr);
    // Child 2 follows the band and the flat ring. The sphere uses the full range as its radius.
    auto* sphere = dynamic_cast<Sphere*>(figure->getChildAt(2));
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(sphere->radius, 300.0f);
    EXPECT_EQ(sphere->segments, 40);
    EXPECT_EQ(sphere->rings, 40);
    EXPECT_FLOAT_EQ(sphere->alpha, 0.1f);
    EXPECT_EQ(figure->rotationOrder, 7);
    EXPECT_FLOAT_EQ(figure->rotationX, 0.0f);
}

TEST_F(RangeIndicatorTest, AFiringArcIsTiltedByTheMountFaceAndShadedBetweenItsEdges)
{
    struct Case {
        int32_t face;
        float rotationX, rotationZ;
    };
    // Opposite faces share a tilt: 0 and 1 stay upright, 2 and 3 turn about Z, 4 and 5 turn about
    // X. One tilt serves both faces of a pair because the arc extends equally to either side of
    // the ring's plane.
    for (Case c : {Case{0, 0.0f, 0.0f}, Case{1, 0.0f, 0.0f}, Case{2, 0.0f, 90.0f}, Case{3, 0.0f, 90.0f},
                   Case{4, 90.0f, 0.0f}, Case{5, 90.0f, 0.0f}}) {
        DisplayObject* figure = make(turret(300.0f, 30.0f, c.face));
        ASSERT_NE(figure, nullptr);
        EXPECT_EQ(figure->rotationOrder, 8) << c.face;
        EXPECT_FLOAT_EQ(figure->rotationX, c.rotationX) << c.face;
        EXPECT_FLOAT_EQ(figure->rotationZ, c.rotationZ) << c.face;
    }
    DisplayObject* figure = make(turret(300.0f, 30.0f));
    const float r = 300.0f * std::cos(30.0f * 0.01745329f);
    // Children 2 and 3 are the two edge lines in the TTLLQ order, and child 4 is the shading quad
    // between them.
    auto* upper = dynamic_cast<Sprite*>(figure->getChildAt(2));
    auto* lower = dynamic_cast<Sprite*>(figure->getChildAt(3));
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    for (Sprite* edge : {upper, lower}) {
        EXPECT_FLOAT_EQ(edge->width, 2.0f);
        EXPECT_NEAR(edge->height, r, 1e-3f);
        EXPECT_FLOAT_EQ(edge->x, -1.0f);
    }
    // The edges lie 30 degrees to either side of -90: -90 + 30 gives -60 and -90 - 30 gives -120.
    EXPECT_FLOAT_EQ(upper->rotationX, -60.0f);
    EXPECT_FLOAT_EQ(lower->rotationX, -120.0f);
    EXPECT_FALSE(figure->getChildAt(4)->cullBackFaces) << "the shade shows from both sides";
}

TEST_F(RangeIndicatorTest, ALookoutsCubeIsTwiceItsRangePlus54WithTwelveEdges)
{
    DisplayObject* figure = make(ofType(BlockKindBuilding, 81, 100.0f));
    ASSERT_NE(figure, nullptr);
    auto* cube = dynamic_cast<Box*>(figure->getChildAt(0));
    ASSERT_NE(cube, nullptr);
    // With a range of 100 the side is 2 * 100 + 54 = 254, and half of that, 127, is the offset
    // that centres the cube.
    EXPECT_FLOAT_EQ(cube->width, 254.0f);
    EXPECT_FLOAT_EQ(cube->height, 254.0f);
    EXPECT_FLOAT_EQ(cube->depth, 254.0f);
    EXPECT_FLOAT_EQ(cube->x, -127.0f) << "centred on the node";
    EXPECT_FLOAT_EQ(cube->y, -127.0f);
    EXPECT_FLOAT_EQ(cube->z, -127.0f);
    EXPECT_FLOAT_EQ(cube->alpha, 0.075f);
    int upright = 0, alongZ = 0, alongX = 0;
    // Child 0 is the faint cube and children 1 to 12 are its opaque edges. Each edge is built as
    // an upright bar 254 high; a turn of 90 degrees about X lays it along Z and one about Z lays
    // it along X. A cube needs four in each direction.
    for (int32_t i = 1; i < 13; ++i) {
        auto* edge = dynamic_cast<Box*>(figure->getChildAt(i));
        ASSERT_NE(edge, nullptr);
        EXPECT_FLOAT_EQ(edge->width, 1.0f);
        EXPECT_FLOAT_EQ(edge->height, 254.0f);
        EXPECT_FLOAT_EQ(edge->depth, 1.0f);
        EXPECT_FLOAT_EQ(edge->alpha, 1.0f);
        if (edge->rotationX == 90.0f)
            ++alongZ;
        else if (edge->rotationZ == 90.0f)
            ++alongX;
        else
            ++upright;
    }
    EXPECT_EQ(upright, 4);
    EXPECT_EQ(alongZ, 4);
    EXPECT_EQ(alongX, 4);
}

TEST_F(RangeIndicatorTest, TheMenusFigureFadesInGrowsAndFadesOutWhenReplaced)
{
    auto* terrainNode = new DisplayObject();
    screen->addChild(terrainNode);
    ObjectMenuRangeIndicator indicator;
    // Created without make(), because the figure is released when its fade-out ends and the
    // fixture must not delete it again.
    DisplayObject* first = createRangeIndicator(turret(300.0f, 45.0f));
    indicator.setRangeIndicator(first, terrainNode);
    indicator.growIn();
    EXPECT_EQ(first->getParent(), terrainNode);
    EXPECT_FLOAT_EQ(first->alpha, 0.0f);
    EXPECT_FLOAT_EQ(first->scaleX, 0.1f);
    // The fade-in and the growth run at different speeds: after 12 frames at 60 a second the
    // figure is opaque but still growing, and it reaches full size 6 frames later.
    frames(12);  // 0.2 s
    EXPECT_FLOAT_EQ(first->alpha, 1.0f);
    EXPECT_LT(first->scaleX, 1.0f);
    frames(6);  // 0.3 s
    EXPECT_FLOAT_EQ(first->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(first->scaleY, 1.0f);
    EXPECT_FLOAT_EQ(first->scaleZ, 1.0f);

    indicator.moveTo(Vec3{10.0f, 20.0f, 30.0f});
    EXPECT_FLOAT_EQ(first->x, 10.0f);
    EXPECT_FLOAT_EQ(first->z, 30.0f);

    // The reference registered with watch becomes null once the figure is destroyed, so the test
    // can tell whether first may still be read.
    Object watch;
    DisplayObject* seen = nullptr;
    watch.setObjectReference(&seen, first);
    DisplayObject* second = createRangeIndicator(ofType(BlockKindMining, 72, 0.0f, 60.0f));
    indicator.setRangeIndicator(second, terrainNode);
    // The indicator switches to the new figure at once, while the old one stays under the terrain
    // node until its fade ends.
    EXPECT_EQ(indicator.getNode(), second);
    // Three frames are 0.05 s, half of the 0.1 s fade. The flush comes before the check so that a
    // figure released too early would already be gone and seen would be null.
    frames(3);
    flushReleasedObjects();
    ASSERT_NE(seen, nullptr) << "still fading out";
    EXPECT_LT(first->alpha, 1.0f);
    frames(4);  // past 0.1 s
    flushReleasedObjects();
    EXPECT_EQ(seen, nullptr) << "released when its fade ended";

    // Passing null clears the indicator immediately but still fades the last figure; after 7
    // frames, about 0.117 s, the terrain node must have no children left.
    indicator.setRangeIndicator(nullptr, nullptr);
    EXPECT_EQ(indicator.getNode(), nullptr);
    frames(7);
    flushReleasedObjects();
    EXPECT_TRUE(terrainNode->getChildList().empty());
}

// Covers two moments after the terrain goes: first the indicator is cleared while the figure is
// released but not yet flushed, then the flush runs with no call to the indicator, which must drop
// its pointer by itself.
TEST_F(RangeIndicatorTest, AFigureDeletedWithTheTerrainIsForgotten)
{
    auto* terrainNode = new DisplayObject();
    screen->addChild(terrainNode);
    ObjectMenuRangeIndicator indicator;
    indicator.setRangeIndicator(createRangeIndicator(turret(300.0f, 0.0f)), terrainNode);
    ASSERT_NE(indicator.getNode(), nullptr);
    delete terrainNode;  // releases its children
    indicator.setRangeIndicator(nullptr, nullptr);  // a released figure is not faded
    frames(7);
    flushReleasedObjects();
    EXPECT_EQ(indicator.getNode(), nullptr);

    terrainNode = new DisplayObject();
    screen->addChild(terrainNode);
    indicator.setRangeIndicator(createRangeIndicator(turret(300.0f, 0.0f)), terrainNode);
    delete terrainNode;
    flushReleasedObjects();
    EXPECT_EQ(indicator.getNode(), nullptr) << "deleted with the terrain: forgotten";
}

}  // namespace

namespace {

// Detached blocks from the factory, with the catalogue built, so that the
// figure reads what the game's blocks hold.
class RangeIndicatorBlocksTest : public RangeIndicatorTest {
protected:
    // The game state is global, so it is reset here and again in TearDown to keep one test's
    // values out of the next.
    void SetUp() override
    {
        RangeIndicatorTest::SetUp();
        gameState = GameStateRecord{};
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
    }
    void TearDown() override
    {
        // Blocks go first, then whatever their deletion queued, and the catalogue they were
        // created with only after that.
        for (Block* block : blocks)
            delete block;
        deleteQueuedBlocks();
        BuildableObjectCatalogue::get().destroyAll();
        gameState = GameStateRecord{};
        RangeIndicatorTest::TearDown();
    }
    // The fixture owns the block it returns, so tests must not delete it. The result can be null,
    // and callers assert on it before use.
    Block* block(int32_t typeId)
    {
        Block* b = createBlock(nullptr, typeId, 1, 0);
        if (b != nullptr)
            blocks.push_back(b);
        return b;
    }
    std::vector<Block*> blocks;
};

TEST_F(RangeIndicatorBlocksTest, TheFiguresReadTheBlocksOwnReach)
{
    auto* turretBlock = dynamic_cast<TurretBlock*>(block(56));
    ASSERT_NE(turretBlock, nullptr);
    ASSERT_NE(turretBlock->weapon, nullptr);
    // The values are set by hand so that each one can be traced: weaponRange comes from the
    // weapon, arcHalfAngle from xAngleLimit and mountFace from the block.
    turretBlock->weapon->range = 400.0f;
    turretBlock->xAngleLimit = 30.0f;
    turretBlock->setMountFace(4);
    RangeIndicatorSource s = rangeIndicatorSourceOf(*turretBlock);
    EXPECT_EQ(s.kind, BlockKindTurret);
    EXPECT_TRUE(s.hasWeapon);
    EXPECT_FLOAT_EQ(s.weaponRange, 400.0f);
    EXPECT_FLOAT_EQ(s.arcHalfAngle, 30.0f);
    EXPECT_EQ(s.mountFace, 4);

    auto* lookout = dynamic_cast<LookoutBlock*>(block(LookoutBlock::kType));
    ASSERT_NE(lookout, nullptr);
    lookout->sensorRange = 100.0f;
    DisplayObject* cube = make(rangeIndicatorSourceOf(*lookout));
    ASSERT_NE(cube, nullptr);
    EXPECT_FLOAT_EQ(cube->getChildAt(0)->width, 254.0f);

    auto* grid = dynamic_cast<PowerGridBlock*>(block(70));
    ASSERT_NE(grid, nullptr);
    // Compared with the block's own powerRange instead of a fixed number, so the check holds
    // whatever range the block was created with.
    EXPECT_FLOAT_EQ(rangeIndicatorSourceOf(*grid).range, grid->powerRange);

    auto* mine = dynamic_cast<MiningBlock*>(block(MiningBlock::kShaftType));
    ASSERT_NE(mine, nullptr);
    // A newly created mine has no area radius; setting it to 80 is enough to make the same block
    // yield a figure.
    EXPECT_EQ(make(rangeIndicatorSourceOf(*mine)), nullptr) << "no area radius: no figure";
    mine->areaRadius = 80.0f;
    EXPECT_NE(make(rangeIndicatorSourceOf(*mine)), nullptr);
}

TEST_F(RangeIndicatorBlocksTest, FollowingABlockPlacesItsFigureAtTheBlockAndSpinsATurretsFigure)
{
    auto* terrainNode = new DisplayObject();
    screen->addChild(terrainNode);
    auto* turretBlock = dynamic_cast<TurretBlock*>(block(56));
    ASSERT_NE(turretBlock, nullptr);
    turretBlock->weapon->range = 300.0f;
    turretBlock->center = Vec3{125.0f, 75.0f, 25.0f};
    // The indicator is local to the test and is destroyed before TearDown deletes the block it
    // follows.
    ObjectMenuRangeIndicator indicator;
    // showFor does in one call what the earlier tests do in steps: it builds the figure, attaches
    // it, moves it to the block's center and starts the growth at scale 0.1.
    ASSERT_TRUE(indicator.showFor(*turretBlock, terrainNode));
    DisplayObject* figure = indicator.getNode();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->getParent(), terrainNode);
    EXPECT_FLOAT_EQ(figure->x, 125.0f);
    EXPECT_FLOAT_EQ(figure->y, 75.0f);
    EXPECT_FLOAT_EQ(figure->scaleX, 0.1f);
    // The figure turns 30 degrees in 60 frames, half a degree a frame; the tolerance allows for
    // rounding when the steps are added up.
    frames(60);  // one second at 60 frames a second
    EXPECT_NEAR(figure->rotationY, 30.0f, 1e-3f);

    auto* wall = block(24);
    ASSERT_NE(wall, nullptr);
    // A block without a reach makes showFor return false and also drops the turret's figure, so
    // the menu does not keep showing the previous block's range.
    EXPECT_FALSE(indicator.showFor(*wall, terrainNode));
    EXPECT_EQ(indicator.getNode(), nullptr);
}

}  // namespace
