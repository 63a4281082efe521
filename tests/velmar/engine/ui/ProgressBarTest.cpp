/*
 * Checks how a number kept inside a range becomes something drawn: first the clamping and wrapping
 * of Progress alone, then the fill, segments, markers, colours and label that ProgressBar derives
 * from its value. The bar tests put a bar on the fixture's screen, change its plain fields, and
 * call setValue or one of the build methods before reading the resulting geometry. Where the value
 * stays the same and just a field has changed, setValue gets true as its first argument. Expected
 * positions are worked out from the bar's length, the gap and the fraction (value - minimum) /
 * (maximum - minimum).
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Progress.h"
#include "velmar/engine/ui/ProgressBar.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/images/TextureCache.h"

namespace {

class ProgressBarTest : public UITest {
protected:
    // The screen holds the new bar from here on, and the tests use the returned pointer without
    // deleting it.
    ProgressBar* make(float w, float h, float minimum, float maximum, float initial)
    {
        auto* bar = new ProgressBar(0x00FF00, w, h, minimum, maximum, initial);
        screen->addChild(bar);
        return bar;
    }
};

TEST(Progress, ValuesAreClampedOrWrappedIntoTheRange)
{
    struct Case {
        float minimum, maximum;
        bool wraps, excludeMax;
        float in, out;
    };
    // Wrapping adds or subtracts whole ranges: -30 + 360 = 330, and 750 - 2 x 360 = 30. excludeMax
    // decides what an exact multiple becomes: 360 turns into 0 when the maximum is excluded and
    // stays 360 when it is included, as does 720. Infinity has no remainder to keep, so it ends at
    // the minimum.
    const Case cases[] = {
        {0.0f, 1.0f, false, false, 2.0f, 1.0f},
        {0.0f, 1.0f, false, false, -1.0f, 0.0f},
        {0.0f, 360.0f, true, true, 360.0f, 0.0f},
        {0.0f, 360.0f, true, true, -30.0f, 330.0f},
        {0.0f, 360.0f, true, true, 750.0f, 30.0f},
        {0.0f, 360.0f, true, false, 360.0f, 360.0f},
        {0.0f, 360.0f, true, false, 720.0f, 360.0f},
        {5.0f, 5.0f, true, false, 9.0f, 5.0f},    // an empty wrapping range pins the minimum
        {10.0f, 0.0f, false, false, 5.0f, 10.0f},  // an inverted range yields the minimum
        {10.0f, 0.0f, true, false, 5.0f, 10.0f},   // ... also when it wraps, instead of looping forever
        {0.0f, 1.0f, true, false, INFINITY, 0.0f},
    };
    for (const Case& c : cases) {
        Progress p(c.minimum, c.maximum, 0.0f);
        // Both flags are set before setValue, since that is the call whose result they decide.
        p.wraps = c.wraps;
        p.excludeMax = c.excludeMax;
        p.setValue(true, c.in);
        EXPECT_FLOAT_EQ(p.getValue(), c.out) << c.minimum << ".." << c.maximum << " wraps " << c.wraps << " in " << c.in;
    }
    // Far outside the range it still ends inside it, and quickly.
    Progress far(0.0f, 1.0f, 0.0f);
    far.wraps = true;
    // Near 1e9 neighbouring floats lie 64 apart, so the quarter is lost in the sum. That is why
    // the test asks for a value within the bounds and not for 0.25.
    far.setValue(true, 1.0e9f + 0.25f);
    EXPECT_GE(far.getValue(), 0.0f);
    EXPECT_LE(far.getValue(), 1.0f);

    // 4 of 10 is the fraction 0.4, and the fraction 0.25 set next gives 0.25 x 10 = 2.5. Lowering
    // the maximum to 2 then leaves that value outside the range, so it is pulled down to 2.
    Progress range(0.0f, 10.0f, 4.0f);
    EXPECT_FLOAT_EQ(range.getFraction(), 0.4f);
    range.setFraction(0.25f);
    EXPECT_FLOAT_EQ(range.getValue(), 2.5f);
    range.setMax(2.0f);
    EXPECT_FLOAT_EQ(range.getValue(), 2.0f) << "a new bound re-clamps";
    EXPECT_FLOAT_EQ(range.getRangeSize(), 2.0f);
}

TEST_F(ProgressBarTest, TheContinuousFillScalesFromItsNearOrFarEnd)
{
    // The initial value of 0.5 has to show without a call to setValue, so the checks up to the
    // colour read the bar just as it was constructed.
    ProgressBar* bar = make(60.0f, 8.0f, 0.0f, 1.0f, 0.5f);
    Sprite* fill = bar->getFillSprite();
    ASSERT_NE(fill, nullptr);
    // A continuous fill counts as a single segment. Its width stays the full 60 and the share is
    // carried by scaleX, so code that needs the visible length must multiply the two.
    EXPECT_EQ(bar->getSegments().size(), 1u);
    EXPECT_FLOAT_EQ(fill->width, 60.0f);
    EXPECT_FLOAT_EQ(fill->height, 8.0f);
    EXPECT_FLOAT_EQ(fill->scaleX, 0.5f);
    EXPECT_FLOAT_EQ(fill->x, 0.0f);
    EXPECT_EQ(fill->getColor(), 0x00FF00);
    // The end marker sits at the fill's end, the start marker just before its start.
    bar->getStartMarker()->width = 4.0f;
    bar->endMarkerOffsetX = 1.0f;
    // The marker's width and offset are set first because setValue places the markers. The fill
    // ends at 60 x 0.25 = 15, plus the offset of 1, and the start marker lies its own width of 4
    // before 0.
    bar->setValue(false, 0.25f);
    EXPECT_FLOAT_EQ(bar->getEndMarker()->x, 15.0f + 1.0f);
    EXPECT_FLOAT_EQ(bar->getStartMarker()->x, -4.0f);

    // A reversed fill keeps its far end fixed: at 0.5 it is 60 x 0.5 = 30 long and therefore
    // starts at 60 - 30 = 30.
    bar->reverse = true;
    bar->setValue(false, 0.5f);
    EXPECT_FLOAT_EQ(fill->x, 30.0f);
    EXPECT_FLOAT_EQ(fill->scaleX, 0.5f);

    // A vertical bar fills upwards.
    auto* column = new ProgressBar(0xFFFFFF, 10.0f, 80.0f, 0.0f, 4.0f, 0.0f);
    // The orientation is changed before build so that the fill is laid out along the height. The
    // step of 0 passed to build asks for one continuous fill.
    column->orientation = 0;
    column->build("", 1, false, 0.0f, 2.0f, 0.0f, 0.0f);
    screen->addChild(column);
    // 1 of 4 is 0.25, which now goes into scaleY while scaleX stays 1. The end marker moves along
    // y to 80 x 0.25 = 20.
    column->setValue(false, 1.0f);
    EXPECT_FLOAT_EQ(column->getFillSprite()->height, 80.0f);
    EXPECT_FLOAT_EQ(column->getFillSprite()->scaleY, 0.25f);
    EXPECT_FLOAT_EQ(column->getFillSprite()->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(column->getEndMarker()->y, 20.0f);
}

TEST_F(ProgressBarTest, AnEmptyRangeShowsAnEmptyBar)
{
    // With minimum equal to maximum the fraction would be 0 / 0, so the bar has to settle on a
    // fraction of 0 instead.
    ProgressBar* bar = make(60.0f, 8.0f, 5.0f, 5.0f, 5.0f);
    // The marker is moved away by hand first. Otherwise an end position of 0 could simply be left
    // over from construction and would prove nothing about setValue.
    bar->getEndMarker()->x = 30.0f;
    bar->setValue(true, 7.0f);
    EXPECT_FLOAT_EQ(bar->getValue(), 5.0f);
    EXPECT_FLOAT_EQ(bar->getFillSprite()->scaleX, 0.0f);
    EXPECT_FLOAT_EQ(bar->getEndMarker()->x, 0.0f);
}

TEST_F(ProgressBarTest, AnAnimatedFillTweensToTheNewFraction)
{
    ProgressBar* bar = make(100.0f, 10.0f, 0.0f, 1.0f, 0.0f);
    bar->animated = true;
    // The value changes at once but the fill does not: scaleX is still 0 straight after the call,
    // and it takes frames to move it.
    bar->setValue(false, 1.0f);
    Sprite* fill = bar->getFillSprite();
    EXPECT_FLOAT_EQ(fill->scaleX, 0.0f);
    // Six frames are half of the tween's 0.2 s, so the fill must be strictly between its two ends.
    frames(6);
    EXPECT_GT(fill->scaleX, 0.0f);
    EXPECT_LT(fill->scaleX, 1.0f);
    frames(6);  // 0.2 s
    EXPECT_FLOAT_EQ(fill->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(bar->getEndMarker()->x, 100.0f);
}

TEST_F(ProgressBarTest, SegmentsShareTheBarWithTheirGapsAndLightByTheFraction)
{
    ProgressBar* bar = make(100.0f, 10.0f, 0.0f, 10.0f, 5.0f);
    // A step of 2 on [0, 10] gives 10 / 2 = 5 segments. The four gaps of 2 take 8 of the 100,
    // which leaves 92 / 5 = 18.4 for each segment and a start every 20.4.
    bar->build("", 1, false, 2.0f, 2.0f, 0.0f, 0.0f);
    // This copies the list of pointers, so it describes the segments of this build. The setValue
    // calls below restyle these same sprites; another build would need a fresh list.
    const std::vector<Sprite*> segments = bar->getSegments();
    ASSERT_EQ(segments.size(), 5u);
    // There is no single fill sprite once the bar is segmented, so callers must be ready for null.
    EXPECT_EQ(bar->getFillSprite(), nullptr);
    const float positions[5] = {0.0f, 20.4f, 40.8f, 61.2f, 81.6f};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(segments[i]->width, 18.4f, 1e-4f) << i;
        EXPECT_NEAR(segments[i]->x, positions[i], 1e-4f) << i;
    }
    // Half of five segments is 2.5, which rounds up to three lit ones by default.
    const float lit[5] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(segments[i]->alpha, lit[i]) << i;
    EXPECT_NEAR(bar->getEndMarker()->x, 40.8f + 18.4f, 1e-4f) << "at the last lit segment";

    // Rounding down turns 2.5 into two lit segments, so the one at index 2 goes dark while index 1
    // stays lit.
    bar->roundDown = true;
    bar->setValue(true, 5.0f);
    EXPECT_FLOAT_EQ(segments[2]->alpha, 0.0f);
    EXPECT_FLOAT_EQ(segments[1]->alpha, 1.0f);

    // With dimInactive the unlit segments stay faintly visible in inactiveColor instead of
    // vanishing. Their alpha is 0.1 until inactiveAlpha is changed.
    bar->dimInactive = true;
    bar->inactiveColor = 0x333333;
    bar->setValue(true, 5.0f);
    EXPECT_FLOAT_EQ(segments[4]->alpha, 0.1f);
    EXPECT_EQ(segments[4]->getColor(), 0x333333);
    bar->inactiveAlpha = 0.3f;
    bar->setValue(true, 5.0f);
    EXPECT_FLOAT_EQ(segments[4]->alpha, 0.3f);

    // The label and markers stay above the rebuilt segments.
    EXPECT_EQ(bar->getChildAt(0), bar->getBackground());
    // The upper children are counted from the end because the number of segments below them varies
    // with the build.
    const int32_t n = bar->getNumChildren();
    EXPECT_EQ(bar->getChildAt(n - 1), bar->getLabel());
    EXPECT_EQ(bar->getChildAt(n - 2), bar->getEndMarker());
    EXPECT_EQ(bar->getChildAt(n - 3), bar->getStartMarker());
    EXPECT_EQ(bar->getChildAt(n - 4), bar->getOverlay());
}

TEST_F(ProgressBarTest, SegmentsLieAlongEitherAxisAndTooManyBecomeOnePixelEach)
{
    // One row gives the bar's shape and range, and then the start, length and lit count expected
    // of its segments. Orientation 1 runs along x and 0 along y.
    struct Case {
        int32_t orientation;
        float barWidth, barHeight, maximum, step, value;
        std::vector<float> starts;
        float length;  // of each segment along the bar
        size_t lit;
    };
    // 100 long, [0, 10] in steps of 2: five of 100 / 5 - (2 - 2 / 5) = 18.4, every 20.4.
    // 10 long, [0, 100] in steps of 1: a hundred would be 0.1 long, so (10 + 2) / (2 + 1) = 4 of 1 px, every 3.
    const Case cases[] = {
        {1, 100.0f, 6.0f, 10.0f, 2.0f, 5.0f, {0.0f, 20.4f, 40.8f, 61.2f, 81.6f}, 18.4f, 3},
        {0, 6.0f, 100.0f, 10.0f, 2.0f, 5.0f, {0.0f, 20.4f, 40.8f, 61.2f, 81.6f}, 18.4f, 3},
        {1, 10.0f, 6.0f, 100.0f, 1.0f, 50.0f, {0.0f, 3.0f, 6.0f, 9.0f}, 1.0f, 2},
    };
    for (const Case& c : cases) {
        // The sum differs for every row (1010, 10 and 1100), so a failure names its case.
        SCOPED_TRACE(c.orientation * 1000 + c.maximum);
        auto* bar = new ProgressBar(0xFFFFFF, c.barWidth, c.barHeight, 0.0f, c.maximum, c.value);
        // The constructor takes no orientation, so it is set here and build is called afterwards
        // to lay the segments out along the chosen axis.
        bar->orientation = c.orientation;
        bar->build("", 1, false, c.step, 2.0f, 0.0f, 0.0f);
        screen->addChild(bar);
        const std::vector<Sprite*> segments = bar->getSegments();
        // This must stop the test on a mismatch, because the loop below indexes c.starts by
        // segment number.
        ASSERT_EQ(segments.size(), c.starts.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            const Sprite* segment = segments[i];
            // Swapping the roles of x and y here lets one set of checks serve both orientations.
            const float along = c.orientation == 1 ? segment->x : segment->y;
            const float across = c.orientation == 1 ? segment->y : segment->x;
            const float length = c.orientation == 1 ? segment->width : segment->height;
            const float thickness = c.orientation == 1 ? segment->height : segment->width;
            EXPECT_NEAR(along, c.starts[i], 1e-4f) << i;
            EXPECT_FLOAT_EQ(across, 0.0f) << i;
            EXPECT_NEAR(length, c.length, 1e-4f) << i;
            EXPECT_FLOAT_EQ(thickness, 6.0f) << i;
            EXPECT_FLOAT_EQ(segment->alpha, i < c.lit ? 1.0f : 0.0f) << i;
        }
    }
}

TEST_F(ProgressBarTest, ASegmentLengthDecidesTheNumberOfSegments)
{
    ProgressBar* bar = make(100.0f, 10.0f, 0.0f, 1.0f, 1.0f);
    // (100 + 2) / (18 + 2) = 5.1: five segments.
    bar->buildSegments(18.0f, "", 1, false, 2.0f, 0.0f, 0.0f);
    EXPECT_EQ(bar->getSegments().size(), 5u);
    // The step follows from the count, 1 / 5 = 0.2, the reverse of build, where the step decides
    // the count.
    EXPECT_FLOAT_EQ(bar->segmentStep, 0.2f);
    EXPECT_NEAR(bar->getSegments()[1]->x, 20.4f, 1e-4f);
    // A new range rebuilds with the same length.
    bar->setRange(0.0f, 3.0f);
    EXPECT_EQ(bar->getSegments().size(), 5u);
    EXPECT_FLOAT_EQ(bar->segmentStep, 0.6f);
}

TEST_F(ProgressBarTest, ATextureFillShowsTheShareOfItsFrameFromTheNearOrFarEnd)
{
    // A 100 x 8 frame at (10, 20) of an atlas; nothing needs to load for the arithmetic.
    ASSERT_NE(addTextureFrame("progress_fill", "progress_atlas.png", 100.0f, 8.0f, 10.0f, 20.0f, 1.0f), nullptr);
    // fillX, endX and startX are the expected places of the fill, of the end marker and label, and
    // of the start marker.
    struct Case {
        bool reverse;
        float value;
        float fillX, endX, startX;
        int32_t visible;
        float alpha;
    };
    // shown = int(f x 100); cut = int(100 - shown); the reversed fill moves to cut.
    const Case cases[] = {
        {false, 50.0f, 0.0f, 50.0f, -4.0f, 1, 1.0f},
        {true, 50.0f, 50.0f, 100.0f, 46.0f, 1, 1.0f},
        {false, 75.9f, 0.0f, 75.0f, -4.0f, 1, 1.0f},
        {true, 75.9f, 25.0f, 100.0f, 21.0f, 1, 1.0f},
        {false, 0.5f, 0.0f, 0.0f, -4.0f, 0, 1.0f},  // less than a pixel would remain: hidden
        {false, 0.0f, 0.0f, 0.0f, -4.0f, 0, 0.0f},  // an empty fill is also transparent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value + (c.reverse ? 1000.0f : 0.0f));
        // The bar is made 50 x 4 on purpose, so that taking the frame's 100 x 8 is a visible
        // change.
        ProgressBar* bar = make(50.0f, 4.0f, 0.0f, 100.0f, 0.0f);
        bar->reverse = c.reverse;
        bar->getStartMarker()->width = 4.0f;
        bar->setTexture("progress_fill", 1, false, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ(bar->width, 100.0f) << "the bar takes the frame's size";
        EXPECT_FLOAT_EQ(bar->height, 8.0f);
        EXPECT_TRUE(bar->textureFill);
        ASSERT_EQ(bar->getSegments().size(), 1u);
        Sprite* fill = bar->getFillSprite();
        ASSERT_NE(fill, nullptr);
        bar->setValue(true, c.value);
        EXPECT_EQ(fill->getVisibleCount(), c.visible);
        EXPECT_FLOAT_EQ(fill->alpha, c.alpha);
        // For a hidden fill just the count and the alpha are checked; the positions in those rows
        // are not compared.
        if (c.visible == 0)
            continue;
        EXPECT_FLOAT_EQ(fill->x, c.fillX);
        EXPECT_FLOAT_EQ(bar->getEndMarker()->x, c.endX);
        EXPECT_FLOAT_EQ(bar->getLabel()->x, c.endX);
        EXPECT_FLOAT_EQ(bar->getStartMarker()->x, c.startX);
    }
}

TEST_F(ProgressBarTest, ThresholdColoursGoByFraction)
{
    ProgressBar* bar = make(100.0f, 10.0f, 0.0f, 1.0f, 0.0f);
    // The thresholds are added in falling order to show that the list is kept sorted by fraction,
    // with the colours moved along in step.
    EXPECT_TRUE(bar->addColorThreshold(0xFFFF00, 0.5f));
    EXPECT_TRUE(bar->addColorThreshold(0xFF0000, 0.25f));
    // A fraction that is already present is refused, and the colour stored for it stays as it was.
    EXPECT_FALSE(bar->addColorThreshold(0x0000FF, 0.5f));
    EXPECT_EQ(bar->thresholds, (std::vector<float>{0.25f, 0.5f}));
    EXPECT_EQ(bar->thresholdColors, (std::vector<int32_t>{0xFF0000, 0xFFFF00}));
    // The lowest threshold above the fraction wins: 0.2 lies under 0.25 and turns red, 0.4 lies
    // under 0.5 and turns yellow, and 0.6 has none above it, so the bar's own colour shows.
    const std::pair<float, int32_t> cases[] = {{0.2f, 0xFF0000}, {0.4f, 0xFFFF00}, {0.6f, 0x00FF00}};
    for (const auto& [fraction, colour] : cases) {
        bar->setValue(false, fraction);
        EXPECT_EQ(bar->getFillSprite()->getColor(), colour) << fraction;
    }
    EXPECT_TRUE(bar->removeColorThreshold(0.5f));
    EXPECT_FALSE(bar->removeColorThreshold(0.5f));
    // The value is still 0.6, above the remaining threshold of 0.25, so the new base colour
    // reaches the fill immediately.
    bar->setColor(0x0000FF);
    EXPECT_EQ(bar->getColor(), 0x0000FF);
    EXPECT_EQ(bar->getFillSprite()->getColor(), 0x0000FF);
    bar->setAlpha(0.5f);
    EXPECT_FLOAT_EQ(bar->getFillSprite()->alpha, 0.5f);
}

TEST_F(ProgressBarTest, TheLabelShowsTheValueRoundedUpWithItsSuffix)
{
    ProgressBar* bar = make(100.0f, 10.0f, 0.0f, 100.0f, 0.0f);
    bar->showLabel = true;
    bar->labelSuffix = "%";
    // 41.2 is rounded up to 42 before the suffix is appended; with roundDown it becomes 41.
    bar->setValue(false, 41.2f);
    EXPECT_EQ(bar->getLabel()->getText(), "42%");
    bar->roundDown = true;
    bar->setValue(true, 41.2f);
    EXPECT_EQ(bar->getLabel()->getText(), "41%");
    // Switching the label off empties its text on the next setValue.
    bar->showLabel = false;
    bar->setValue(true, 41.2f);
    EXPECT_EQ(bar->getLabel()->getText(), "");
}

}  // namespace
