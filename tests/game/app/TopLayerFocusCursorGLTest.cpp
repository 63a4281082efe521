// The focus cursor drawn headless: a gamepad user sees a bright frame
// around the focused widget and nowhere else.
#include <gtest/gtest.h>

#include <vector>

#include "game/app/FocusCursor.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/engine/ui/gl/ScreenLayerGLTest.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/IGamePad.h"

namespace {

constexpr int32_t kBackdrop = 0x203040;
constexpr int32_t kWidget = 0x3050A0;

// Stands in for a real gamepad: supported, with only controller 0 connected.
class ConnectedPad : public IGamePad {
public:
    ConnectedPad() { supported = true; }
    bool isConnected(int32_t controller) override { return controller == 0; }
};

class TopLayerFocusCursorGLTest : public ScreenLayerGLTest {
protected:
    void SetUp() override
    {
        ScreenLayerGLTest::SetUp();
        // The current pad is a global, so the old one is kept to be put back.
        previousPad = currentGamePad;
        currentGamePad = &pad;
        FocusManager::cursorCounter = 1;
    }
    void TearDown() override
    {
        // The fixture's pad dies with it, so the global must stop pointing there first.
        currentGamePad = previousPad;
        ScreenLayerGLTest::TearDown();
    }

    ConnectedPad pad;
    IGamePad* previousPad = nullptr;
};

TEST_F(TopLayerFocusCursorGLTest, FrameIsDrawnAroundTheFocusedWidgetAndMovesWithTheFocus)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    Fill* first = fill(kWidget, 100.0f, 60.0f, 120.0f, 40.0f);
    Fill* second = fill(kWidget, 300.0f, 200.0f, 100.0f, 40.0f);
    auto* cursor = new FocusCursor();
    layer->addChild(cursor);
    FocusManager manager;
    manager.addComponent(first, 0, 0);
    manager.addComponent(second, 0, 1);
    manager.activate(false, false);
    manager.setFocus(first);
    // The cursor is placed by follow(), so it has to run after each change of focus or pad and
    // before the frame is drawn.
    cursor->follow();
    drawFrame();
    Picture picture = readPicture(kWidth, kHeight);
    // The first widget spans x 100 to 220 and y 60 to 100. The sample at y 55 is therefore 5 units
    // below it, y 104 is 4 above, and x 95 and 225 are 5 to either side, all inside the strips; y
    // 50 is 10 below and past them.
    const std::vector<uint8_t> gold = rgb(FocusCursor::kColour);
    // The strips lie 3 to 6 units outside the widget's edges.
    EXPECT_EQ(picture.at(160, 55), gold) << "below the first widget";
    EXPECT_EQ(picture.at(160, 104), gold) << "above it";
    EXPECT_EQ(picture.at(95, 80), gold) << "left of it";
    EXPECT_EQ(picture.at(225, 80), gold) << "right of it";
    EXPECT_EQ(picture.at(160, 80), rgb(kWidget)) << "the widget itself stays visible";
    EXPECT_EQ(picture.at(160, 50), rgb(kBackdrop)) << "outside the frame";
    EXPECT_EQ(picture.at(350, 196), rgb(kBackdrop)) << "the other widget is not framed";

    manager.setFocus(second);
    cursor->follow();
    drawFrame();
    picture = readPicture(kWidth, kHeight);
    // 4 units below the second widget's edge at y 200, the point that showed backdrop before.
    EXPECT_EQ(picture.at(350, 196), gold);
    EXPECT_EQ(picture.at(160, 55), rgb(kBackdrop)) << "the old frame is gone";

    // Without a gamepad there is no cursor.
    currentGamePad = previousPad;
    cursor->follow();
    drawFrame();
    picture = readPicture(kWidth, kHeight);
    EXPECT_EQ(picture.at(350, 196), rgb(kBackdrop));
    // The manager is a local, so it lets go of the widget and is deactivated before it goes out of
    // scope.
    manager.setFocus(nullptr);
    manager.deactivate();
}

}  // namespace
