/*
 * Checks the box of six coloured panels that marks a cell, a structure or one face of it. The show
 * calls set colour and alpha by highlight type and lay the panels out around a box measured in
 * cells, with the top panel turned to suit the camera in the global layer3D. A panel counts as
 * hidden when its alpha is 0. The fixture swaps in a layer of its own, so that tests can turn the
 * camera and see from the top panel's rotation whether a layout ran.
 */
#include <gtest/gtest.h>

#include <array>

#include "game/blocks/BlockHighlight.h"
#include "game/blocks/BlockStructure.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

// A copy of one panel's values, so that a test can compare the state before and after a call.
struct PanelState {
    float alpha;
    int32_t color;
    float x, y, z;
    float width, height;
};

// A detached highlight with a 3-D layer whose camera yaw a test can turn.
class BlockHighlightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = layer3D;
        // Must be in place before the highlight is made, because its constructor already lays out
        // the panels and that reads the camera.
        layer3D = new Layer3D();
        box = new BlockHighlight(nullptr);
    }

    void TearDown() override
    {
        box->release(1);
        // Release only marks the highlight; the flush disposes of it while the test's layer still
        // exists. Only then can the layer go and the saved one come back.
        flushReleasedObjects();
        delete layer3D;
        layer3D = saved;
    }

    void setYaw(float degrees) { layer3D->getCamera()->rotationY = degrees; }

    std::array<PanelState, 6> snapshot() const
    {
        std::array<PanelState, 6> out{};
        for (int32_t face = 0; face < 6; ++face) {
            const Fill* p = box->panel(face);
            out[face] = {p->alpha, p->getColor(), p->x, p->y, p->z, p->width, p->height};
        }
        return out;
    }

    void expectPanel(int32_t face, int32_t color, float alpha) const
    {
        const Fill* p = box->panel(face);
        // Ends this helper only; the calling test carries on.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getColor(), color) << "face " << face;
        EXPECT_FLOAT_EQ(p->alpha, alpha) << "face " << face;
    }

    Layer3D* saved = nullptr;
    BlockHighlight* box = nullptr;
};

TEST_F(BlockHighlightTest, SixHiddenWhitePanelsAreItsChildrenFromTheStart)
{
    ASSERT_EQ(box->panels.size(), 6u);
    int32_t key = 0;
    for (const auto& [face, panel] : box->panels) {
        // The map runs in ascending key order, so counting along proves the keys are exactly 0 to
        // 5.
        EXPECT_EQ(face, key++);
        EXPECT_EQ(panel->getParent(), box);
        EXPECT_EQ(panel->getColor(), 0xFFFFFF);
        EXPECT_FLOAT_EQ(panel->alpha, 0.0f);
        EXPECT_EQ(panel->getCullingMode(), 1);
    }
    EXPECT_FALSE(box->anyPanelShown());
    // Laid out at construction for one cell, outside the box.
    EXPECT_FLOAT_EQ(box->panel(0)->y, 51.0f);
    // A cell is 50 units high, and the panels stand 1 unit off it: 50 + 1 = 51 above, 0 - 1 = -1
    // below.
    EXPECT_FLOAT_EQ(box->panel(1)->y, -1.0f);
}

TEST_F(BlockHighlightTest, HighlightTypesGiveTheirColourAndAlpha)
{
    struct Case {
        int32_t type;
        int32_t color;
        float alpha;
    };
    // Types 1 and 2 are solid red, 4 half red, 5 half green and 6 half white; other types fall
    // back to solid white.
    const Case cases[] = {
        {1, 0xFF0000, 1.0f}, {2, 0xFF0000, 1.0f}, {4, 0xFF0000, 0.5f}, {5, 0x00FF00, 0.5f},
        {6, 0xFFFFFF, 0.5f}, {0, 0xFFFFFF, 1.0f}, {3, 0xFFFFFF, 1.0f}, {7, 0xFFFFFF, 1.0f},
    };
    for (const Case& c : cases) {
        // From a half-alpha state, so that alpha 1 must be set again.
        box->showFaces(-1, 5, false);
        // Face -1 stands for all six.
        box->showFaces(-1, c.type, false);
        for (int32_t face = 0; face < 6; ++face)
            expectPanel(face, c.color, c.alpha);
    }
}

TEST_F(BlockHighlightTest, OneFaceOrAllFacesAreShownWithOrWithoutTheOthers)
{
    box->showFaces(-1, 1, false);
    // True hides the faces not asked for, so the five red ones go.
    box->showFaces(2, 5, true);
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_EQ(box->panelShown(face), face == 2) << face;
    expectPanel(2, 0x00FF00, 0.5f);

    // Not hiding the others: the red face joins the green one.
    box->showFaces(4, 2, false);
    EXPECT_TRUE(box->panelShown(2));
    expectPanel(4, 0xFF0000, 1.0f);

    // Showing all faces recolours those already shown, the green one included.
    box->showFaces(-1, 1, false);
    for (int32_t face = 0; face < 6; ++face)
        expectPanel(face, 0xFF0000, 1.0f);

    box->hidePanels(3);
    EXPECT_FALSE(box->panelShown(3));
    EXPECT_TRUE(box->panelShown(0));
    box->hidePanels(-1);
    EXPECT_FALSE(box->anyPanelShown());
}

TEST_F(BlockHighlightTest, AFaceWithoutAPanelChangesNothingAtAll)
{
    box->showBox(-1, 4, true, 2.0f, 3.0f, 4.0f);
    // Taken while all panels show half red, so both a hidden and a recoloured panel would be
    // noticed.
    const auto before = snapshot();
    setYaw(135.0f); // a layout would turn the top panel

    // Each call names a face outside 0 to 5 and asks to hide the others. The face has to be
    // refused before anything is hidden, resized or laid out, even with no structure given.
    box->showCell(7, 1, true);
    box->showStructure(nullptr, 6, 1, true);
    box->showBox(9, 1, true, 1.0f, 1.0f, 1.0f);

    EXPECT_FLOAT_EQ(box->cellsWide, 2.0f);
    EXPECT_FLOAT_EQ(box->cellsHigh, 3.0f);
    EXPECT_FLOAT_EQ(box->cellsDeep, 4.0f);
    const auto after = snapshot();
    for (int32_t face = 0; face < 6; ++face) {
        EXPECT_FLOAT_EQ(after[face].alpha, before[face].alpha) << face;
        EXPECT_EQ(after[face].color, before[face].color) << face;
        EXPECT_FLOAT_EQ(after[face].y, before[face].y) << face;
        EXPECT_FLOAT_EQ(after[face].width, before[face].width) << face;
    }
    // A layout at yaw 135 would have left -90 here.
    EXPECT_FLOAT_EQ(box->panel(0)->rotationZ, 0.0f) << "no layout ran";
}

TEST_F(BlockHighlightTest, PanelsSitOutsideOrInsideTheBoxAtTheirSize)
{
    struct Case {
        bool inset;
        float near, far, size;
    };
    // One cell: outside 1 unit off each face at 50 x 50; inset 1 unit inside at 46 x 46.
    const Case cases[] = {{false, -1.0f, 51.0f, 50.0f}, {true, 1.0f, 49.0f, 46.0f}};
    for (const Case& c : cases) {
        // Inset is a lasting setting, so it is chosen before the panels are shown.
        c.inset ? box->setInset() : box->clearInset();
        box->showCell(-1, 0, true);
        const auto s = snapshot();
        EXPECT_FLOAT_EQ(s[0].y, c.far);
        EXPECT_FLOAT_EQ(s[1].y, c.near);
        EXPECT_FLOAT_EQ(s[2].x, c.near);
        EXPECT_FLOAT_EQ(s[3].x, c.far);
        EXPECT_FLOAT_EQ(s[4].z, c.near);
        EXPECT_FLOAT_EQ(s[5].z, c.far);
        for (int32_t face = 0; face < 6; ++face) {
            // Inset panels lose 2 units at each edge: 50 - 2 * 2 = 46.
            EXPECT_FLOAT_EQ(s[face].width, c.size) << face;
            EXPECT_FLOAT_EQ(s[face].height, c.size) << face;
            // Centred on its point in width and height.
            EXPECT_FLOAT_EQ(box->panel(face)->registrationX, c.size / 2) << face;
            EXPECT_FLOAT_EQ(box->panel(face)->registrationY, c.size / 2) << face;
        }
        // The side panels stand in the middle of their faces.
        EXPECT_FLOAT_EQ(s[3].y, 25.0f);
        EXPECT_FLOAT_EQ(s[0].x, 25.0f);
    }
    // Top and bottom tip a quarter turn about x in opposite directions, the two x sides turn about
    // y, and the -z side makes a half turn. These are read after the inset pass.
    EXPECT_FLOAT_EQ(box->panel(0)->rotationX, -90.0f);
    EXPECT_FLOAT_EQ(box->panel(1)->rotationX, 90.0f);
    EXPECT_FLOAT_EQ(box->panel(2)->rotationY, -90.0f);
    EXPECT_FLOAT_EQ(box->panel(3)->rotationY, 90.0f);
    EXPECT_FLOAT_EQ(box->panel(4)->rotationX, 180.0f);
}

TEST_F(BlockHighlightTest, AStructureGivesABoxOfItsSize)
{
    // Sizes are in cells: 3 * 50 = 150 wide and deep, 2 * 50 = 100 high.
    auto* barracks = new BlockStructure(nullptr, 3, 2, 3);
    box->showStructure(barracks, -1, 5, true);
    const auto s = snapshot();
    // 150 x 100 x 150: top and bottom W x D, the x sides D x H, the z sides W x H.
    EXPECT_FLOAT_EQ(s[0].y, 101.0f);
    EXPECT_FLOAT_EQ(s[0].x, 75.0f);
    EXPECT_FLOAT_EQ(s[0].width, 150.0f);
    EXPECT_FLOAT_EQ(s[0].height, 150.0f);
    // The far x side again stands 1 unit off: 150 + 1.
    EXPECT_FLOAT_EQ(s[3].x, 151.0f);
    EXPECT_FLOAT_EQ(s[3].y, 50.0f);
    EXPECT_FLOAT_EQ(s[3].width, 150.0f);
    EXPECT_FLOAT_EQ(s[3].height, 100.0f);
    EXPECT_FLOAT_EQ(s[5].z, 151.0f);
    EXPECT_FLOAT_EQ(s[5].width, 150.0f);
    EXPECT_FLOAT_EQ(s[5].height, 100.0f);
    expectPanel(0, 0x00FF00, 0.5f);
    // The test made the structure and has to release it itself.
    barracks->release(1);
}

TEST_F(BlockHighlightTest, TheTopPanelTurnsWithTheCameraInQuarterTurns)
{
    struct Case {
        float yaw;
        float turn;
    };
    // The turn is the yaw cut toward zero to whole quarters, with its sign flipped: 135 / 90 = 1.5
    // becomes 1 and gives -90. Rounding down instead would turn -135 into two quarters, and 89.9
    // shows that nothing is rounded up.
    const Case cases[] = {{135.0f, -90.0f}, {-135.0f, 90.0f}, {89.9f, 0.0f}, {270.0f, -270.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        setYaw(c.yaw);
        box->showCell(-1, 0, true);
        EXPECT_FLOAT_EQ(box->panel(0)->rotationZ, c.turn) << c.yaw;
        EXPECT_FLOAT_EQ(box->panel(0)->rotationX, -90.0f);
        EXPECT_FLOAT_EQ(box->panel(5)->rotationZ, 0.0f) << "only the top turns";
    }
}

TEST_F(BlockHighlightTest, SettingTheInsetTwiceLaysThePanelsOutOnce)
{
    box->setInset();
    EXPECT_FLOAT_EQ(box->panel(0)->y, 49.0f);
    // A second layout would read the turned camera.
    setYaw(135.0f);
    box->setInset();
    // Still 0, so the repeated call returned without a layout.
    EXPECT_FLOAT_EQ(box->panel(0)->rotationZ, 0.0f);
    box->clearInset();
    // Leaving the inset does lay the panels out, and the camera's 135 degrees now show as -90.
    EXPECT_FLOAT_EQ(box->panel(0)->rotationZ, -90.0f);
    EXPECT_FLOAT_EQ(box->panel(0)->y, 51.0f);
    setYaw(0.0f);
    box->clearInset();
    // The camera is back at 0, yet the old turn stays: clearing twice does no second layout
    // either.
    EXPECT_FLOAT_EQ(box->panel(0)->rotationZ, -90.0f);
}

} // namespace
