/*
 * Follows a slider's value in both directions: setValue places the knob, while dragging or moving
 * the knob yields a value. The labels, the focus manager and the colour slider's swatch are
 * checked against that same value. The expected numbers come from one relation, knob position =
 * track length x (value - minimum) / (maximum - minimum), or the track length minus that when
 * inverted. Touch records use screen coordinates, so the slider's position of 100 has to be
 * subtracted to get a place on the track.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ColorSlider.h"
#include "velmar/engine/ui/Slider.h"
#include "velmar/engine/ui/TextField.h"

namespace {

// A slider at (100, 100) on a track 200 x 20: its knob's centre runs along y = 10.
class SliderTest : public UITest {
protected:
    // Templated so that a ColorSlider comes back with its own type. The background part sets the
    // track's size, and the change log is attached last so that setting up is not counted.
    template <class S = Slider>
    S* make(S* slider)
    {
        slider->setPosition(100.0f, 100.0f, 0.0f);
        screen->addChild(slider);
        slider->setPartColor(kPartBackground, 0x808080, 200.0f, 20.0f);
        DisplayObject::validateInvalidatedObjects();
        changes.listenTo(slider);
        return slider;
    }
    // Counts the changes since the previous call. The log is emptied each time, including events
    // of other types, so a test cannot ask for the same change twice.
    int changeCount()
    {
        const int n = static_cast<int>(std::count(changes.types.begin(), changes.types.end(), kSliderChangedEvent));
        changes.types.clear();
        return n;
    }
    EventLog changes;
};

TEST_F(SliderTest, TheKnobSitsAtTheValuesShareOfTheTrack)
{
    Slider* slider = make(new Slider(0.0f, 10.0f, 0.0f));
    EXPECT_FLOAT_EQ(slider->width, 200.0f) << "the slider takes the track's size";
    EXPECT_FLOAT_EQ(slider->getKnob()->y, 10.0f);
    EXPECT_FLOAT_EQ(slider->getKnob()->width, 15.0f);
    EXPECT_EQ(slider->getKnob()->getBackground()->getColor(), 0x0000FF);
    // 2.5 of 10 on a track of 200 puts the knob at 50.
    slider->setValue(false, 2.5f);
    EXPECT_FLOAT_EQ(slider->getKnob()->x, 50.0f);
    EXPECT_EQ(changeCount(), 1);
    slider->setValue(false, 2.5f);
    EXPECT_EQ(changeCount(), 0) << "an unchanged value is no change";
    slider->inverted = true;
    // The value is the same as before, so true is passed to make the knob move for the new
    // direction: 200 - 50 = 150.
    slider->setValue(true, 2.5f);
    EXPECT_FLOAT_EQ(slider->getKnob()->x, 150.0f);
    // 20 is clamped to the maximum of 10, which an inverted slider shows at the near end: 200 -
    // 200 = 0.
    slider->setValue(false, 20.0f);
    EXPECT_FLOAT_EQ(slider->getValue(), 10.0f);
    EXPECT_FLOAT_EQ(slider->getKnob()->x, 0.0f);
}

TEST_F(SliderTest, AVerticalSliderRunsItsKnobUpTheTrackAndReadsItBack)
{
    // Each row is used twice: value and knobY check placing the knob, readY and readBack check
    // reading it.
    struct Case {
        bool inverted;
        float value, knobY;   // placing
        float readY, readBack;  // reading
    };
    // Track 20 x 200 on [0, 10]: y = 200 x f, or 200 - 200 x f inverted.
    const Case cases[] = {
        {false, 2.5f, 50.0f, 120.0f, 6.0f},
        {true, 2.5f, 150.0f, 120.0f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inverted);
        // Built by hand because make() lays a track of 200 x 20, and this one has to be 20 x 200.
        auto* slider = new Slider(0.0f, 10.0f, 0.0f);
        slider->setPosition(100.0f, 100.0f, 0.0f);
        screen->addChild(slider);
        slider->setPartColor(kPartBackground, 0x808080, 20.0f, 200.0f);
        slider->inverted = c.inverted;
        slider->setOrientation(0);
        EXPECT_FLOAT_EQ(slider->getKnob()->x, 10.0f) << "centred on the track";
        slider->setValue(true, c.value);
        EXPECT_FLOAT_EQ(slider->getKnob()->y, c.knobY);
        EXPECT_FLOAT_EQ(slider->getKnob()->x, 10.0f);
        EXPECT_FLOAT_EQ(slider->getFocusManager().scrollY, c.value) << "the manager scrolls along y";
        // The knob is moved directly and update turns its place into a value: 120 / 200 x 10 = 6,
        // or (200 - 120) / 200 x 10 = 4 when inverted.
        slider->getKnob()->setPosition(10.0f, c.readY, 0.0f);
        slider->update(nullptr);
        EXPECT_FLOAT_EQ(slider->getValue(), c.readBack);
        // Each pass takes its slider off the screen before releasing it, so the next one starts
        // with a clear screen.
        screen->removeChild(slider);
        slider->release(1);
    }
}

TEST_F(SliderTest, ALayoutPutsTheKnobAtTheValueItWasMadeWith)
{
    Slider* slider = make(new Slider(0.0f, 10.0f, 2.5f));
    EXPECT_FLOAT_EQ(slider->getKnob()->x, 50.0f);
    // Doubling the track keeps the value of 2.5 and moves the knob to its share of the new length,
    // 400 x 0.25 = 100.
    slider->setPartColor(kPartBackground, 0x808080, 400.0f, 20.0f);
    EXPECT_FLOAT_EQ(slider->getKnob()->x, 100.0f);
}

TEST_F(SliderTest, DraggingTheKnobReadsAndSnapsTheValueAndTheReleasePlacesIt)
{
    Slider* slider = make(new Slider(0.0f, 10.0f, 0.0f));
    slider->integerValues = true;
    // The press lands on the knob's centre, (0, 10) in the slider's own coordinates.
    EXPECT_EQ(send(slider, record(InputEvent::kPress, 100.0f, 110.0f)), 0);
    // -1 asks whether any finger is tracked, while the other numbers ask about one particular
    // finger.
    EXPECT_TRUE(slider->isTracking(-1));
    EXPECT_TRUE(slider->isTracking(0));
    EXPECT_FALSE(slider->isTracking(1));
    // 157 - 100 = 57 on the track, which is 57 / 200 x 10 = 2.85. A frame is run before the value
    // is read.
    send(slider, record(InputEvent::kMove, 157.0f, 110.0f));
    frames(1);
    EXPECT_FLOAT_EQ(slider->getKnob()->x, 57.0f) << "the knob follows the finger while tracking";
    EXPECT_FLOAT_EQ(slider->getValue(), 3.0f) << "2.85 snaps to 3";
    EXPECT_EQ(changeCount(), 1);
    // Along the track the knob is clamped to 200, and across it the finger's y is ignored, so the
    // knob stays on the centre line.
    send(slider, record(InputEvent::kMove, 400.0f, 130.0f));
    EXPECT_FLOAT_EQ(slider->getKnob()->x, 200.0f) << "held on the track";
    EXPECT_FLOAT_EQ(slider->getKnob()->y, 10.0f);
    send(slider, record(InputEvent::kMove, 157.0f, 110.0f));
    // The release moves the knob from the finger's place to that of the snapped value: 3 / 10 x
    // 200 = 60.
    send(slider, record(InputEvent::kTapRelease, 157.0f, 110.0f));
    EXPECT_FALSE(slider->isTracking(-1));
    EXPECT_FLOAT_EQ(slider->getKnob()->x, 60.0f);
    EXPECT_FLOAT_EQ(slider->getValue(), 3.0f);
}

TEST_F(SliderTest, PressingTheTrackJumpsTheKnobThereUnlessOnlyTheKnobDrags)
{
    Slider* slider = make(new Slider(0.0f, 10.0f, 0.0f));
    slider->dragKnobOnly = true;
    // 250 is 150 along the track, well away from the knob at 0, so with dragKnobOnly the press
    // does nothing.
    send(slider, record(InputEvent::kPress, 250.0f, 105.0f));
    EXPECT_FALSE(slider->isTracking(-1));
    EXPECT_FLOAT_EQ(slider->getKnob()->x, 0.0f);
    send(slider, record(InputEvent::kTapRelease, 250.0f, 105.0f));

    slider->dragKnobOnly = false;
    // The same press now moves the knob to 150 and sets the value at once, without a frame: 150 /
    // 200 x 10 = 7.5.
    send(slider, record(InputEvent::kPress, 250.0f, 105.0f));
    EXPECT_TRUE(slider->isTracking(0));
    EXPECT_FLOAT_EQ(slider->getKnob()->x, 150.0f);
    EXPECT_FLOAT_EQ(slider->getValue(), 7.5f);
    send(slider, record(InputEvent::kMove, 200.0f, 105.0f));
    frames(1);
    EXPECT_FLOAT_EQ(slider->getValue(), 5.0f);
    send(slider, record(InputEvent::kRelease, 200.0f, 105.0f));
    EXPECT_FALSE(slider->isTracking(-1));
}

TEST_F(SliderTest, BoundLabelsPrintWholeNumbersAboveOneAndTwoDecimalsOtherwise)
{
    Slider* slider = make(new Slider());
    // The prefix is set before the range, so it is in place when the label's text is made.
    slider->maxLabelPrefix = "max ";
    slider->setRange(0.0f, 1.0f);
    slider->setValue(false, 0.5f);
    // A maximum of exactly 1 is not above one, so it gets two decimals. The minimum prints as a
    // whole number here, both for 0 and for -5 below.
    EXPECT_EQ(slider->getMaxLabel()->getText(), "max 1.00");
    EXPECT_EQ(slider->getMinLabel()->getText(), "0");
    EXPECT_EQ(slider->getValueLabel()->getText(), "0.50");
    slider->setRange(0.0f, 100.0f);
    slider->setValue(false, 42.7f);
    EXPECT_EQ(slider->getMaxLabel()->getText(), "max 100");
    // Whole numbers are cut off and not rounded, so 42.7 reads 42.
    EXPECT_EQ(slider->getValueLabel()->getText(), "42");
    slider->setMin(-5.0f);
    EXPECT_EQ(slider->getMinLabel()->getText(), "-5");
}

TEST_F(SliderTest, CounterLabelsShowWhatIsLeftAndWhatIsTaken)
{
    Slider* slider = make(new Slider());
    slider->counterLabels = true;
    // The minimum label shows the total less the value, 10 - 3 = 7, and the maximum label shows
    // the 3 itself. The offset is set to 0 so that it does not enter into either.
    slider->counterTotal = 10.0f;
    slider->counterOffset = 0.0f;
    slider->minLabelPrefix = "left ";
    slider->maxLabelPrefix = "taken ";
    slider->setRange(0.0f, 10.0f);
    slider->setValue(false, 3.0f);
    EXPECT_EQ(slider->getMinLabel()->getText(), "left 7");
    EXPECT_EQ(slider->getMaxLabel()->getText(), "taken 3");
}

TEST_F(SliderTest, TheEndLabelsFlankTheTrackAndSwapWhenInverted)
{
    Slider* slider = make(new Slider(0.0f, 10.0f, 0.0f));
    // The label starts 10 beyond the track's end at 200 and is aligned left there, so a longer
    // text grows away from the track.
    EXPECT_FLOAT_EQ(slider->getMaxLabel()->x, 210.0f);
    EXPECT_EQ(slider->getMaxLabel()->hAlignCode, TextField::kAlignLeft);
    EXPECT_EQ(slider->getMinLabel()->hAlignCode, TextField::kAlignRight);
    slider->inverted = true;
    // The labels change sides during layout, so it is run again after the flag is set.
    slider->updateLayout();
    EXPECT_FLOAT_EQ(slider->getMinLabel()->x, 210.0f);
    EXPECT_EQ(slider->getMinLabel()->hAlignCode, TextField::kAlignLeft);
    EXPECT_EQ(slider->getMaxLabel()->hAlignCode, TextField::kAlignRight);
}

TEST_F(SliderTest, TheFocusManagersScrollIsTheValue)
{
    Slider* slider = make(new Slider(0.0f, 1000.0f, 0.0f));
    // A value beyond the track's length in units is not pulled back by the manager.
    slider->setValue(false, 500.0f);
    EXPECT_FLOAT_EQ(slider->getValue(), 500.0f);
    EXPECT_FLOAT_EQ(slider->getKnob()->x, 100.0f);

    Slider* small = make(new Slider(0.0f, 100.0f, 0.0f));
    // The link works both ways: scrolling the manager to 30 sets the value and puts the knob at 30
    // / 100 x 200 = 60, and setting the value to 40 moves the manager.
    small->getFocusManager().scrollTo(true, 30.0f, 0.0f);
    EXPECT_FLOAT_EQ(small->getValue(), 30.0f);
    EXPECT_FLOAT_EQ(small->getKnob()->x, 60.0f);
    small->setValue(false, 40.0f);
    EXPECT_FLOAT_EQ(small->getFocusManager().scrollX, 40.0f);

    // Select toggles the slider's own navigation.
    EXPECT_EQ(small->activateFocused(), 1);
    EXPECT_TRUE(small->getFocusManager().isActive());
    small->activateFocused();
    EXPECT_FALSE(small->getFocusManager().isActive());
    // Switches the navigation on once more, so that the loss of focus below has something to end.
    small->activateFocused();
    small->setFocused(true);
    small->setFocused(false);
    EXPECT_FALSE(small->getFocusManager().isActive()) << "losing the focus ends it";
}

TEST(HueToColor, HuesMapToSaturatedColoursDarkenedLightenedOrGrey)
{
    struct Case {
        float hue, brightness;
        int r, g, b;
    };
    // A hue of 0.5 is full red with half green, 255 x 0.5 cut to 127. Brightness below 1 scales
    // that down; above 1 it mixes in white, so at 1.5 green is halfway from 127 to 255, which is
    // 191. At 2 the hue picks a grey instead: 3 / 6 x 255 gives 127. Hues wrap every 6, so 6.5
    // equals 0.5 and -0.5 equals 5.5.
    const Case cases[] = {
        {0.5f, 1.0f, 255, 127, 0},   {0.5f, 0.5f, 127, 63, 0},   {0.5f, 1.5f, 255, 191, 127},
        {3.0f, 2.0f, 127, 127, 127}, {1.5f, 1.0f, 127, 255, 0},  {2.5f, 1.0f, 0, 255, 127},
        {3.5f, 1.0f, 0, 127, 255},   {4.5f, 1.0f, 127, 0, 255},  {5.5f, 1.0f, 255, 0, 127},
        {6.5f, 1.0f, 255, 127, 0},   {-0.5f, 1.0f, 255, 0, 127}, {0.0f, 0.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int r, g, b;
        colorToRGB(hueToColor(c.hue, c.brightness), r, g, b);
        EXPECT_EQ(r, c.r) << c.hue << " at " << c.brightness;
        EXPECT_EQ(g, c.g) << c.hue << " at " << c.brightness;
        EXPECT_EQ(b, c.b) << c.hue << " at " << c.brightness;
    }
}

TEST_F(SliderTest, AColourSliderFindsTheHueAndBrightnessOfAColour)
{
    ColorSlider* slider = make(new ColorSlider());
    EXPECT_FLOAT_EQ(slider->getMax(), 6.0f);
    EXPECT_FLOAT_EQ(slider->getMinLabel()->alpha, 0.0f);
    struct Case {
        int32_t rgb;
        float brightness;
        float hue;
    };
    // These rows run the conversion backwards. Grey has no hue, so its level is stored as one: 6 x
    // 128 / 255. For (63, 127, 0) the brightness is 127 / 255, and undoing it turns 63 into 126,
    // hence 2 - 126 / 255. For (191, 127, 255) the white share of 127 is removed first, leaving
    // red at 64 / 128 = 0.5, so the hue is 4.5.
    const Case cases[] = {
        {rgbToColor(128, 128, 128), 2.0f, 6.0f * 128.0f / 255.0f},
        {rgbToColor(255, 0, 0), 1.0f, 0.0f},
        {rgbToColor(63, 127, 0), 127.0f / 255.0f, 2.0f - 126.0f / 255.0f},
        {rgbToColor(191, 127, 255), 1.0f + 127.0f / 255.0f, 4.5f},
        {rgbToColor(255, 0, 51), 1.0f, 6.0f - 0.2f},
    };
    for (const Case& c : cases) {
        slider->setColor(c.rgb);
        EXPECT_NEAR(slider->brightness, c.brightness, 1e-5f) << std::hex << c.rgb;
        EXPECT_NEAR(slider->getValue(), c.hue, 1e-5f) << std::hex << c.rgb;
    }
    // Brightness is set explicitly so that the colours below do not depend on the last row of the
    // loop.
    slider->brightness = 1.0f;
    slider->setValue(false, 0.5f);
    EXPECT_EQ(slider->getRed(), 255);
    EXPECT_EQ(slider->getGreen(), 127);
    EXPECT_EQ(slider->getBlue(), 0);
    EXPECT_EQ(slider->getSwatch()->getColor(), rgbToColor(255, 127, 0));
    // The swatch rides 20 above the knob.
    EXPECT_FLOAT_EQ(slider->getSwatch()->x, slider->getKnob()->x);
    EXPECT_FLOAT_EQ(slider->getSwatch()->y, slider->getKnob()->y + 20.0f);
    EXPECT_FLOAT_EQ(slider->getBrightnessButton()->x, 205.0f);
}

TEST_F(SliderTest, TheBrightnessButtonStepsThroughSevenLevels)
{
    ColorSlider* slider = make(new ColorSlider());
    // Without this flag the test could not expect the knob to take on the swatch's colour.
    slider->tintKnob = true;
    slider->setValue(false, 0.5f);
    // The slider starts at brightness 1, so the first click goes to 1.35. After 2.0 the levels
    // start again at 0.25, and the eighth click shows that the cycle closes.
    const float expected[] = {1.35f, 1.65f, 2.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.35f};
    for (float level : expected) {
        // The click event is sent straight to the button, so no pointer input is involved.
        slider->getBrightnessButton()->dispatchEvent(kButtonClick);
        EXPECT_FLOAT_EQ(slider->brightness, level);
        // The hue stays at 0.5 through all the clicks. At level 2.0 the result is a grey, since
        // hueToColor treats that brightness differently.
        EXPECT_EQ(slider->getSwatch()->getColor(), hueToColor(0.5f, level));
        EXPECT_EQ(slider->getKnob()->getBackground()->getColor(), hueToColor(0.5f, level));
    }
}

}  // namespace
