// A confirmation window over the modal backdrop, drawn headless at 480 x 320
// as the application shows one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/engine/ui/gl/ScreenLayerGLTest.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/TextField.h"

namespace {

using Pixel = std::vector<uint8_t>;

constexpr int32_t kSky = 0x3A6EA5;
constexpr int32_t kGround = 0x4E8A3A;
constexpr int32_t kWall = 0xB07A45;
constexpr int32_t kPanel = 0x27303C;
constexpr int32_t kCloseColour = 0xC03A30;
// A confirmation's buttons, as its constructor colours them.
constexpr int32_t kButtonColour = 0x999999;

// Each channel within one step, as blending rounds.
bool near(const Pixel& a, const Pixel& b)
{
    for (size_t c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > 1)
            return false;
    return true;
}

// The screen layer with the confirmation's texts in a font the build has.
class ConfirmWindowGLTest : public ScreenLayerGLTest {
protected:
    void SetUp() override
    {
        savedFonts = {defaultFont, secondaryFont};
        defaultFont = secondaryFont = "DejaVuSans.ttf";
        ScreenLayerGLTest::SetUp();
    }

    void TearDown() override
    {
        ScreenLayerGLTest::TearDown();
        defaultFont = savedFonts[0];
        secondaryFont = savedFonts[1];
    }

    // A screen behind the window: sky, ground, two towers, one with a gate.
    void buildScreen()
    {
        fill(kSky, 0.0f, 0.0f, 480.0f, 320.0f);
        fill(kGround, 0.0f, 0.0f, 480.0f, 70.0f);
        fill(kWall, 20.0f, 70.0f, 60.0f, 120.0f);
        fill(kWall, 400.0f, 70.0f, 60.0f, 120.0f);
        fill(0x000000, 35.0f, 70.0f, 30.0f, 45.0f);
    }

    // Opened as the application opens it: animated, with its own modal type,
    // until the transition and the backdrop's fade (0.2 s) are over.
    ConfirmWindow* openConfirmation(const std::string& title, const std::string& message)
    {
        auto* confirm = new ConfirmWindow();
        confirm->setPartColor(kPartBackground, kPanel, 300.0f, 160.0f);
        confirm->setPartText(kPartLabel, title);
        confirm->getCloseButton()->setPartColor(kPartBackground, kCloseColour, 20.0f, 20.0f);
        confirm->setMessage(message);
        layer->addWindow(confirm);
        confirm->show(true, -1);
        frames(30);
        EXPECT_TRUE(confirm->isOpen());
        EXPECT_FALSE(confirm->isOpening());
        return confirm;
    }

    std::vector<std::string> savedFonts;
};

TEST_F(ConfirmWindowGLTest, AConfirmationOverTheBackdropMatchesItsGoldenImage)
{
    buildScreen();
    ConfirmWindow* confirm = openConfirmation("Leave the game?", "Your fortress is saved.");
    ASSERT_EQ(layer->getBackdrop()->alpha, 1.0f);
    ASSERT_EQ(confirm->alpha, 1.0f);
    drawFrame();

    const Picture picture = readPicture(kWidth, kHeight);
    EXPECT_TRUE(matchesGoldenImage(picture, CV_UI_GOLDEN_DIR "confirm_window.png", "confirm_window_actual.png"));

    // The points the rules fix. Black at alpha 0.5 over the screen outside
    // the window.
    auto halved = [](int32_t colour) {
        Pixel p = rgb(colour);
        for (size_t c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>(p[c] / 2);
        return p;
    };
    EXPECT_TRUE(near(picture.at(240, 290), halved(kSky))) << "sky under the backdrop";
    EXPECT_TRUE(near(picture.at(240, 30), halved(kGround))) << "ground under the backdrop";
    EXPECT_TRUE(near(picture.at(50, 150), halved(kWall))) << "tower under the backdrop";
    // The 300 x 160 window is centred: x 90 to 390, y 80 to 240 (y up), undimmed.
    EXPECT_EQ(picture.at(95, 85), rgb(kPanel));
    EXPECT_EQ(picture.at(385, 150), rgb(kPanel));
    EXPECT_TRUE(near(picture.at(85, 85), halved(kSky))) << "just left of the window";
    // Buttons of 100 x 30 at y = marginY: OK on the right, marginX in from the
    // edge (x 280 to 380), Cancel buttonGap to its left (x 170 to 270).
    EXPECT_EQ(picture.at(283, 93), rgb(kButtonColour)) << "OK";
    EXPECT_EQ(picture.at(377, 117), rgb(kButtonColour)) << "OK";
    EXPECT_EQ(picture.at(173, 117), rgb(kButtonColour)) << "Cancel";
    EXPECT_EQ(picture.at(275, 105), rgb(kPanel)) << "the gap between the buttons";
    EXPECT_EQ(picture.at(165, 105), rgb(kPanel)) << "left of Cancel";
    // The close button inside the top right corner, margins 10: x 360 to 380, y 210 to 230.
    EXPECT_EQ(picture.at(370, 220), rgb(kCloseColour));
    EXPECT_EQ(picture.at(385, 235), rgb(kPanel));
}

// A text of more than six glyphs no longer fits the size drawn straight from
// client memory and goes through the render data's streaming ring.
TEST_F(ConfirmWindowGLTest, TitlesOfAnyLengthAreDrawnToTheirLastGlyph)
{
    const char* const titles[] = {"Ok", "Leave?", "Leave!?", "Leave the game and go back to the menu?"};
    for (const char* title : titles) {
        SCOPED_TRACE(title);
        ConfirmWindow* confirm = openConfirmation(title, "");
        drawFrame();
        const Picture picture = readPicture(kWidth, kHeight);
        // The last glyph's quad in the layer, from the field's own vertices.
        TextField* field = confirm->getTitle();
        ASSERT_GE(field->getQuadSlots(), 1);
        const float* quad = reinterpret_cast<const float*>(field->getPositionStream()->getData()) +
                            (field->getQuadSlots() - 1) * 12;
        const int x0 = static_cast<int>(field->world.m[12] + quad[0]);
        const int y0 = static_cast<int>(field->world.m[13] + quad[1]);
        const int x1 = static_cast<int>(field->world.m[12] + quad[6]);
        const int y1 = static_cast<int>(field->world.m[13] + quad[7]);
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);
        int lit = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x)
                lit += picture.at(x, y)[0] > 160 ? 1 : 0;
        EXPECT_GT(lit, 0) << "white glyph pixels on the dark panel at " << x0 << "," << y0;
        layer->removeAndReleaseWindow(confirm);
        flushReleasedObjects();
    }
}

}  // namespace
