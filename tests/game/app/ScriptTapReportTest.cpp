// The program's report of where a script's press lands, on a 480 x 320
// screen drawn 1:1 into a 480 x 320 viewport.
#include <gtest/gtest.h>

#include "game/app/ScriptTapReport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"

namespace {

class ScriptTapReportTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        saved = screenMetrics;
        screenMetrics.screenWidth = 480.0f;
        screenMetrics.screenHeight = 320.0f;
        screenMetrics.viewportX = 0;
        screenMetrics.viewportY = 0;
        screenMetrics.viewportWidth = 480;
        screenMetrics.viewportHeight = 320;
        // Play at (100..200, 200..240) in y-up units: its centre 150, 220 is
        // the surface point 150, 100.
        play = addButton(new LabelButton(), 100.0f, 200.0f);
        play->setLabel("Play");
        // Unlabelled: known by its name.
        gear = addButton(new Button(), 300.0f, 200.0f);
        gear->name = "gear";
        hidden = addButton(new LabelButton(), 100.0f, 20.0f);
        hidden->setLabel("Hidden");
        hidden->alpha = 0.0f;
        locked = addButton(new LabelButton(), 300.0f, 20.0f);
        locked->setLabel("Locked");
        locked->setTouchEnabled(false);
        // A toggle goes by the label of its state.
        mode = addButton(new LabelToggle(), 100.0f, 100.0f);
        mode->setLabel("Survival", "");
        mode->setSelectedLabel("Survival!");
        DisplayObject::validateInvalidatedObjects();
    }
    void TearDown() override
    {
        screenMetrics = saved;
        UITest::TearDown();
    }
    template <class T>
    T* addButton(T* button, float x, float y)
    {
        button->setSize(100.0f, 40.0f);
        button->setPosition(x, y, 0.0f);
        screen->addChild(button);
        return button;
    }

    ScreenMetrics saved;
    LabelButton* play = nullptr;
    Button* gear = nullptr;
    LabelButton* hidden = nullptr;
    LabelButton* locked = nullptr;
    LabelToggle* mode = nullptr;
};

TEST_F(ScriptTapReportTest, APressNamesTheButtonsUnderItElseListsTheTouchableOnesWithTheirCentres)
{
    struct Case {
        float x, y;  // y-up units
        const char* line;
    };
    const Case cases[] = {
        {150.0f, 220.0f, "script press 150 100: \"Play\""},
        {310.0f, 230.0f, "script press 310 90: \"gear\""},
        {150.0f, 120.0f, "script press 150 200: \"Survival\""},
        // Under the transparent and the untouchable buttons: neither counts.
        {150.0f, 40.0f, "script press 150 280: no button (buttons: \"Survival\" at 150 200; \"gear\" at 350 100; \"Play\" at 150 100;)"},
        {350.0f, 40.0f, "script press 350 280: no button (buttons: \"Survival\" at 150 200; \"gear\" at 350 100; \"Play\" at 150 100;)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(script_tap_report::describePress({screen}, c.x, c.y), c.line);
    }
    mode->setSelected(true);
    EXPECT_EQ(script_tap_report::describePress({screen}, 150.0f, 120.0f), "script press 150 200: \"Survival!\"");
    // A layer that takes no touches has no buttons to offer.
    screen->setTouchEnabled(false);
    EXPECT_EQ(script_tap_report::describePress({screen, nullptr}, 150.0f, 220.0f),
              "script press 150 100: no button (buttons:)");
}

TEST_F(ScriptTapReportTest, AViewportOffsetAndScaleGiveSurfacePoints)
{
    // A 960 x 640 surface drawn at twice the units, letterboxed 20 points in.
    screenMetrics.viewportX = 20;
    screenMetrics.viewportWidth = 960;
    screenMetrics.viewportHeight = 640;
    const std::vector<script_tap_report::ButtonSpot> spots = script_tap_report::buttonsOf(screen, 150.0f, 220.0f);
    ASSERT_EQ(spots.size(), 3u);
    EXPECT_EQ(spots[2].label, "Play");
    EXPECT_FLOAT_EQ(spots[2].x, 320.0f);
    EXPECT_FLOAT_EQ(spots[2].y, 200.0f);
    EXPECT_TRUE(spots[2].underPoint);
    EXPECT_FALSE(spots[0].underPoint);
    EXPECT_FALSE(spots[1].underPoint);
}

}  // namespace
