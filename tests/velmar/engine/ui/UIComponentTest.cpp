/*
 * Checks how a component finds its parts by key and passes styling, text, input and highlighting
 * on to them or handles it itself. Most checks read the state of a part after a call on its
 * parent, and a layout counter shows whether the call had an effect that asked for a new layout. A
 * handler result of 0 means the event was consumed, and 1 lets it travel on. Text styles live in a
 * shared registry, so the test that defines one clears it again.
 */
#include <gtest/gtest.h>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/TextStyle.h"
#include "velmar/engine/ui/UIComponent.h"

namespace {

// Counts its layouts; `asClass` makes it pass for another widget class in
// the part setters' class-name test.
class Panel : public UIComponent {
public:
    // The class name is overwritten after the base constructor has run, and the part setters go by
    // this string, not by the C++ type.
    explicit Panel(const char* asClass = "UIComponent") { className = asClass; }
    // Nothing is placed here, so the sizes the tests read come from the setters alone.
    void updateLayout() override { ++layouts; }
    int layouts = 0;
};

class UIComponentTest : public UITest {};

TEST_F(UIComponentTest, PartSettersSkipMissingKeysAndForwardToAButtonsBackground)
{
    auto* panel = new Panel();
    screen->addChild(panel);
    // No part has been added yet: each setter must return without an effect, and without a layout.
    panel->setPartColor(kPartBackground, 0xFF0000, 10.0f, 10.0f);
    panel->setPartTexture(kPartBackground, "x.png");
    panel->setPartSize(kPartBackground, 5.0f, 5.0f);
    EXPECT_EQ(panel->layouts, 0);

    // A part of the class "Button" is restyled through its own background.
    auto* inner = new Panel("Button");
    auto* innerBackground = new Sprite();
    inner->addPart(kPartBackground, innerBackground);
    panel->addPart(kPartLabel, inner);
    // The call takes two steps: the panel finds the inner button under its label key, then the
    // button's own background takes the colour, alpha and size. The button itself keeps alpha 1
    // and white.
    panel->setPartColorAlpha(kPartLabel, 0x00FF00, 0.5f, 30.0f, 20.0f);
    EXPECT_TRUE(innerBackground->isUntextured());
    EXPECT_EQ(innerBackground->getColor(), 0x00FF00);
    EXPECT_EQ(innerBackground->width, 30.0f);
    EXPECT_EQ(innerBackground->alpha, 0.5f);
    EXPECT_EQ(inner->alpha, 1.0f);
    EXPECT_EQ(inner->getColor(), 0xFFFFFF);
    // One layout each, from the setter: adding the parts counts none.
    EXPECT_EQ(panel->layouts, 1);
    EXPECT_EQ(inner->layouts, 1);

    // A class the setters do not know is left alone.
    auto* other = new Panel("GameSlot");
    panel->addPart(kPartIcon, other);
    panel->setPartColor(kPartIcon, 0x0000FF, 1.0f, 1.0f);
    EXPECT_EQ(panel->layouts, 1);
}

TEST_F(UIComponentTest, ASecondPartUnderAKeyStaysOnScreenButLeavesTheTable)
{
    auto* panel = new Panel();
    screen->addChild(panel);
    auto* first = new Sprite();
    auto* second = new Sprite();
    panel->addPart(kPartBackground, first);
    panel->addPart(kPartBackground, second);
    // The later part wins the key, while the earlier one remains a child that can no longer be
    // reached by key.
    EXPECT_EQ(panel->getPart(kPartBackground), second);
    EXPECT_TRUE(panel->containsChild(first));
    EXPECT_TRUE(panel->containsChild(second));
    EXPECT_EQ(panel->getPart(kPartContent), nullptr);
}

TEST_F(UIComponentTest, TextGoesToATextFieldPartWithStyleFontAndColourOnlyWhenGiven)
{
    defineTextStyle("quiet", "", 0, 0x808080, TextField::kAlignRight, false, 0, 3.0f, 0.0f, 0.6f, -1.0f, -1.0f);
    auto* panel = new Panel();
    screen->addChild(panel);
    auto* label = new TextField();
    label->setColor(0x112233, -1.0f);
    panel->addPart(kPartLabel, label);

    // An empty style, a 0 and a colour of -1 each mean "leave it", so the field keeps the 0x112233
    // set before.
    panel->setPartText(kPartLabel, "plain", "", 0, -1);
    EXPECT_EQ(label->getText(), "plain");
    EXPECT_EQ(label->getColor(), 0x112233);
    EXPECT_TRUE(label->getStyleName().empty());
    EXPECT_EQ(panel->layouts, 1);

    // With -1 as the colour, the style's own 0x808080 replaces the old one.
    panel->setPartText(kPartLabel, "styled", "quiet", 0, -1);
    EXPECT_EQ(label->getStyleName(), "quiet");
    EXPECT_EQ(label->getColor(), 0x808080);
    EXPECT_EQ(label->hAlignCode, TextField::kAlignRight);

    // The colour stands before the format's arguments. Being a real colour, it overrides the one
    // left by the style.
    panel->setPartTextFormat(kPartLabel, "%d of %s", "", 0, 0x00FF00, 3, "ten");
    EXPECT_EQ(label->getText(), "3 of ten");
    EXPECT_EQ(label->getColor(), 0x00FF00);

    // Through a label box (or label button) part to its own part 1001.
    auto* box = new Panel("LabelBox");
    auto* boxLabel = new TextField();
    box->addPart(kPartLabel, boxLabel);
    panel->addPart(kPartContent, box);
    const int layoutsBefore = panel->layouts;
    panel->setPartText(kPartContent, "inside");
    EXPECT_EQ(boxLabel->getText(), "inside");
    // The text went to the box's own label, so the outer panel has no layout to redo.
    EXPECT_EQ(panel->layouts, layoutsBefore);
    // The registry is shared, and without this the "quiet" style would still be defined in later
    // tests.
    textStyleRegistry().clear();
}

TEST_F(UIComponentTest, CapturedKeysAreConsumedAndTouchesAreNot)
{
    auto* panel = new Panel();
    screen->addChild(panel);
    const int32_t phases[] = {6, 7, 8, 9};
    for (int32_t phase : phases)
        EXPECT_EQ(send(panel, record(phase)), 1) << phase;
    // The same four phases are sent again with only this flag changed, so the flag alone explains
    // the different result.
    panel->capturesKeys = true;
    for (int32_t phase : phases)
        EXPECT_EQ(send(panel, record(phase)), 0) << phase;
    EXPECT_EQ(send(panel, record(InputEvent::kPress, 5, 5)), 1);
    EXPECT_EQ(send(panel, record(InputEvent::kStickMove)), 1);
}

TEST_F(UIComponentTest, TheSelectActionNeedsAVisibleEnabledOpaqueComponent)
{
    auto* panel = new Panel();
    screen->addChild(panel);
    EventLog log;
    log.listenTo(panel);
    // Passing through does not silence the component: it sends its focus event and still returns
    // 1.
    EXPECT_EQ(panel->activateFocused(), 1);  // passes through by default
    EXPECT_EQ(log.take(), std::vector<int32_t>{FocusEventCode});
    panel->passThroughSelect = false;
    EXPECT_EQ(panel->activateFocused(), 0);
    // Empties the log, so the final check covers only the three refused activations.
    log.take();

    panel->disable();
    // passThroughSelect is off by now, so this 1 can only come from the component refusing the
    // action. Each condition is restored before the next one is broken.
    EXPECT_EQ(panel->activateFocused(), 1);
    panel->enable();
    panel->alpha = 0.0f;
    EXPECT_EQ(panel->activateFocused(), 1);
    panel->alpha = 1.0f;
    panel->setVisible(0);
    EXPECT_EQ(panel->activateFocused(), 1);
    EXPECT_TRUE(log.take().empty());

    panel->setPassThrough(true);
    EXPECT_TRUE(panel->passThroughMove && panel->passThroughPress && panel->passThroughRelease &&
                panel->passThroughTap && panel->passThroughSelect);
}

TEST_F(UIComponentTest, AHighlightPulsesFromTheScaleItHadAndReturnsToIt)
{
    auto* panel = new Panel();
    screen->addChild(panel);
    panel->setScale(2.0f, 3.0f, 1.0f);
    panel->highlight(0, 1.5f, 0.5f, 0.0f);
    EXPECT_TRUE(panel->isHighlighted());
    frames(15);  // a quarter of the way at 60 frames per second
    // After 15 frames, or 0.25 s, the scale is midway between 2 and 2 * 1.5 = 3, so about 2.5;
    // vertically it is midway between 3 and 4.5, about 3.75.
    EXPECT_NEAR(panel->scaleX, 2.0f + 0.5f * 1.0f, 0.05f);
    EXPECT_NEAR(panel->scaleY, 3.0f + 0.5f * 1.5f, 0.05f);
    // A second call changes nothing: the pulse still starts from 2 and 3.
    panel->highlight(0, 4.0f, 1.0f, 0.0f);
    frames(30);  // one full pulse later it has started again
    EXPECT_NEAR(panel->scaleX, 2.0f + 0.5f * 1.0f, 0.05f);
    panel->unhighlight();
    EXPECT_FALSE(panel->isHighlighted());
    // The flag drops at once, but the scale is given ten frames to settle back.
    frames(10);
    EXPECT_FLOAT_EQ(panel->scaleX, 2.0f);
    EXPECT_FLOAT_EQ(panel->scaleY, 3.0f);
}

}  // namespace
