/*
 * Drives toggle buttons alone, in groups and with labels through synthetic touches, and compares
 * their state and the order of their events. A click goes through the toggle's own touch handling,
 * and a group learns of it through the listener it keeps on its member. Logs attached to a toggle
 * or a group collect the event types, and taking them empties the log, so a comparison covers what
 * happened since the previous one. The screen holds the toggles until tear-down, so they outlive
 * the groups, which are locals of the tests.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleButton.h"
#include "velmar/engine/ui/ToggleManager.h"

namespace {

using Events = std::vector<int32_t>;

// The toggle and group events only, leaving out the press machine's.
class ToggleLog : public Object {
public:
    void listenTo(EventDispatcher* dispatcher)
    {
        dispatcher->addAnyEventListener(FunctorWrapper(this, &ToggleLog::onEvent));
    }
    void onEvent(Event* event)
    {
        // Codes from kButtonPress upwards are dropped, so this filter works only while the toggle
        // and group codes stay below that value.
        if (event->type >= kButtonPress)
            return;
        types.push_back(event->type);
        // Only data events add an index, so the two vectors need not have the same length or line
        // up by position.
        if (event->isDataEvent())
            indices.push_back(static_cast<DataEvent*>(event)->intValues["index"]);
    }
    // Swapping with an empty vector hands over the types and resets them in one step. The indices
    // stay and keep growing, so a later check on them still sees the earlier clicks.
    Events take()
    {
        Events out;
        out.swap(types);
        return out;
    }
    Events types;
    std::vector<int32_t> indices;
};

class ToggleTest : public UITest {
protected:
    // The toggles are 40 x 20 at y 100, and the tests place them 100 apart, so a touch meant for
    // one never lies on its neighbour. The screen takes the new toggle as its child; tests do not
    // delete it.
    template <class T = ToggleButton>
    T* makeToggle(float x)
    {
        auto* toggle = new T();
        toggle->setSize(40.0f, 20.0f);
        toggle->setPosition(x, 100.0f, 0.0f);
        screen->addChild(toggle);
        return toggle;
    }
    void click(ToggleButton* toggle)
    {
        // Pending layout is settled first, so the press meets the toggle at its final size.
        DisplayObject::validateInvalidatedObjects();
        // Half of the 40 x 20 size gives the centre: a toggle at x 100 is pressed at (120, 110).
        // The release carries a tap count of 1, which makes the pair a click.
        const float cx = toggle->x + 20.0f;
        send(toggle, record(InputEvent::kPress, cx, 110.0f));
        send(toggle, record(InputEvent::kTapRelease, cx, 110.0f, 0, 1));
    }
};

TEST_F(ToggleTest, ARadioGroupSelectsItsFirstMemberSilentlyAndMovesTheSelectionOnAClick)
{
    // One selection at most, and the flag asks the group to keep a member selected.
    ToggleManager group(1, true);
    ToggleLog groupLog;
    groupLog.listenTo(&group);
    ToggleButton* toggles[3] = {makeToggle(0.0f), makeToggle(100.0f), makeToggle(200.0f)};
    ToggleLog logs[3];
    for (int i = 0; i < 3; ++i) {
        // The log is attached before the toggle joins the group, so an event sent by the automatic
        // selection would be caught.
        logs[i].listenTo(toggles[i]);
        group.addButton(toggles[i]);
    }
    EXPECT_TRUE(toggles[0]->isSelected());
    EXPECT_TRUE(toggles[0]->locked);
    EXPECT_FALSE(toggles[1]->isSelected());
    EXPECT_FALSE(toggles[2]->isSelected());
    EXPECT_TRUE(groupLog.take().empty());
    EXPECT_TRUE(logs[0].take().empty());

    click(toggles[1]);
    // The general change event comes before the one naming the new state.
    EXPECT_EQ(logs[1].take(), (Events{kToggleChangedEvent, kToggleSelectedEvent}));
    EXPECT_TRUE(logs[0].take().empty()) << "the group deselects without events";
    EXPECT_EQ(groupLog.take(), Events{ToggleManager::kChangedEvent});
    EXPECT_EQ(groupLog.indices, std::vector<int32_t>{1});
    EXPECT_FALSE(toggles[0]->isSelected());
    EXPECT_FALSE(toggles[0]->locked);
    EXPECT_TRUE(toggles[1]->isSelected());
    EXPECT_TRUE(toggles[1]->locked);
    EXPECT_EQ(group.getSelectedButton(), toggles[1]);
    EXPECT_EQ(group.getSelectedIndex(), 1);

    // The selected member is locked: a second click changes nothing.
    click(toggles[1]);
    EXPECT_TRUE(toggles[1]->isSelected());
    EXPECT_TRUE(logs[1].take().empty());
    EXPECT_TRUE(groupLog.take().empty());
    group.removeAllButtons();
}

// Traces the selection as a queue with room for two: clicks on 0, 1 and 2 give {0}, {0, 1} and
// then {1, 2}. A further click on 2 leaves {1}, which a group without the keep-selected flag
// allows.
TEST_F(ToggleTest, AMultiSelectGroupDropsItsOldestEntryAndASecondClickDeselects)
{
    ToggleManager group(2, false);
    ToggleLog groupLog;
    groupLog.listenTo(&group);
    ToggleButton* toggles[3] = {makeToggle(0.0f), makeToggle(100.0f), makeToggle(200.0f)};
    for (ToggleButton* toggle : toggles)
        group.addButton(toggle);
    EXPECT_EQ(group.getSelectedButton(), nullptr) << "no auto-selection without the flag";

    click(toggles[0]);
    click(toggles[1]);
    click(toggles[2]);
    EXPECT_FALSE(toggles[0]->isSelected()) << "the oldest made room";
    EXPECT_TRUE(toggles[1]->isSelected());
    EXPECT_TRUE(toggles[2]->isSelected());
    EXPECT_EQ(group.getSelection(), (std::vector<ToggleButton*>{toggles[1], toggles[2]}));
    EXPECT_FALSE(toggles[1]->locked) << "only keep-selected groups lock";

    click(toggles[2]);
    EXPECT_FALSE(toggles[2]->isSelected());
    EXPECT_EQ(group.getSelection(), std::vector<ToggleButton*>{toggles[1]});
    // Four clicks make four group events. The member pushed out by the third click adds none, and
    // a deselecting click reports its index like a selecting one, hence the second 2.
    EXPECT_EQ(groupLog.take().size(), 4u);
    EXPECT_EQ(groupLog.indices, (std::vector<int32_t>{0, 1, 2, 2}));

    // Newest-first replacement.
    group.replaceOldest = false;
    // Starting from {1}, this click gives {1, 0}. The next one finds the group full and replaces
    // the newest entry, 0, so the older 1 stays and the result is {1, 2}.
    click(toggles[0]);
    click(toggles[2]);
    EXPECT_EQ(group.getSelection(), (std::vector<ToggleButton*>{toggles[1], toggles[2]}));
    EXPECT_FALSE(toggles[0]->isSelected());
    group.removeAllButtons();
}

TEST_F(ToggleTest, LookupsAnswerTheEmptySelectionAndNamesAndValuesSelect)
{
    ToggleManager group(1, true);
    ToggleButton* first = makeToggle(0.0f);
    ToggleButton* second = makeToggle(100.0f);
    first->name = "easy";
    first->value = 10;
    second->name = "hard";
    second->value = 20;
    group.addButton(first);
    group.addButton(second);
    EXPECT_EQ(group.getSelectedValue(), 10);
    // Lookups report by their return value whether a member matched. The log is attached further
    // down, so these calls are judged by the selection alone.
    EXPECT_TRUE(group.selectByName("hard", false));
    EXPECT_EQ(group.getSelectedName(), "hard");
    EXPECT_TRUE(group.selectByValue(10, false));
    EXPECT_EQ(group.getSelectedButton(), first);
    EXPECT_FALSE(group.selectByName("none", false));
    // With two members the valid indices are 0 and 1, so 2 and -1 test both edges.
    EXPECT_FALSE(group.selectAt(2, false));
    EXPECT_FALSE(group.selectAt(-1, false));
    EXPECT_EQ(group.findButtonByValue(20), second);
    EXPECT_EQ(group.getButtonAt(5), nullptr);

    ToggleLog groupLog;
    groupLog.listenTo(&group);
    // Passing true makes the group announce the selection, and the event carries the index of the
    // new member.
    EXPECT_TRUE(group.selectAt(1, true));
    EXPECT_EQ(groupLog.indices, std::vector<int32_t>{1});

    // An explicit deselectAll empties even a keep-selected group and unlocks the member that was
    // selected.
    group.deselectAll();
    EXPECT_EQ(group.getSelectedIndex(), -1);
    EXPECT_EQ(group.getSelectedValue(), -1);
    EXPECT_EQ(group.getSelectedName(), "");
    EXPECT_FALSE(second->locked);
    group.removeAllButtons();
}

TEST_F(ToggleTest, RemovingTheSelectedRadioMemberSelectsTheFirstUnselectedOneSilently)
{
    ToggleManager group(1, true);
    ToggleButton* toggles[3] = {makeToggle(0.0f), makeToggle(100.0f), makeToggle(200.0f)};
    for (ToggleButton* toggle : toggles)
        group.addButton(toggle);
    ToggleLog groupLog;
    groupLog.listenTo(&group);
    // Member 0 was selected when it joined, so its removal leaves a gap that the keep-selected
    // rule has to fill, here with member 1.
    group.removeButton(toggles[0]);
    EXPECT_TRUE(groupLog.take().empty());
    EXPECT_TRUE(toggles[1]->isSelected());
    EXPECT_TRUE(toggles[1]->locked);
    EXPECT_EQ(group.getSelection(), std::vector<ToggleButton*>{toggles[1]});
    // The lock belongs to membership: a toggle that has left must be free to change again.
    EXPECT_FALSE(toggles[0]->locked);
    EXPECT_EQ(group.getButtons().size(), 2u);
    // The group no longer hears it.
    toggles[0]->toggle();
    EXPECT_TRUE(groupLog.take().empty());
    EXPECT_EQ(group.getSelectedButton(), toggles[1]);
    group.removeButton(toggles[0]);  // not a member: nothing
    EXPECT_EQ(group.getButtons().size(), 2u);
    group.removeAllButtons();
}

TEST_F(ToggleTest, AGroupThatDiesFirstLeavesNoListenerOnItsMembers)
{
    ToggleButton* toggle = makeToggle(0.0f);
    {
        ToggleManager group(1, true);
        // As the first member the toggle is selected on joining, so the toggle() after the group's
        // end has to turn it off.
        group.addButton(toggle);
    }
    toggle->toggle();  // would reach the dead group
    EXPECT_FALSE(toggle->isSelected());
}

TEST_F(ToggleTest, TheStateShowsThroughAlphaColourScaleFrameAndKeepsWhatIsNotSet)
{
    ToggleButton* toggle = makeToggle(0.0f);
    Sprite* background = toggle->getBackground();
    background->setColor(0x112233, -1.0f);
    toggle->setSelected(true);
    EXPECT_EQ(background->getColor(), 0x112233) << "colour -1 leaves it";
    EXPECT_FLOAT_EQ(toggle->alpha, 1.0f) << "alpha 0 is not applied";
    EXPECT_EQ(background->getTextureName(), "") << "empty texture keeps the current one";
    // Back to unselected, so that the next setSelected(true) is a real change and applies the
    // fields assigned below.
    toggle->setSelected(false);

    // Assigning these fields shows nothing by itself; the next change of state applies them.
    toggle->selectedColor = 0xFF0000;
    toggle->unselectedColor = 0x0000FF;
    toggle->selectedAlpha = 0.5f;
    toggle->selectedScale = 1.5f;
    toggle->setSelected(true);
    EXPECT_EQ(background->getColor(), 0xFF0000);
    EXPECT_FLOAT_EQ(toggle->alpha, 0.5f);
    EXPECT_FLOAT_EQ(toggle->scaleX, 1.0f) << "the scale tweens";
    // The tween needs 0.25 * 60 = 15 frames to arrive at 1.5.
    frames(15);  // 0.25 s at 60 frames a second
    EXPECT_FLOAT_EQ(toggle->scaleX, 1.5f);
    EXPECT_FLOAT_EQ(toggle->scaleY, 1.5f);
    toggle->setSelected(false);
    EXPECT_EQ(background->getColor(), 0x0000FF);
    EXPECT_FLOAT_EQ(toggle->alpha, 0.5f) << "unselected alpha 0 is not applied";

    // The explicit setter applies without the positivity test.
    toggle->setStateAlpha(0.8f, 0.0f);
    // The toggle is unselected here, so the second argument counts, and it takes effect without a
    // change of state.
    EXPECT_FLOAT_EQ(toggle->alpha, 0.0f);
    toggle->setStateScale(2.0f, 0.75f);
    // No frames are stepped in between: this setter applies the scale at once, unlike the tween
    // after a selection.
    EXPECT_FLOAT_EQ(toggle->scaleX, 0.75f);
}

TEST_F(ToggleTest, TheSelectedFrameSurvivesThePressFeedback)
{
    ToggleButton* toggle = makeToggle(0.0f);
    toggle->getBackground()->lastFrame = 1;
    toggle->setSelected(true);
    EXPECT_EQ(toggle->getTargetFrame(), 1);
    send(toggle, record(InputEvent::kPress, 20.0f, 110.0f));
    EXPECT_EQ(toggle->getTargetFrame(), 1);
    // This release lies far outside the 40 x 20 toggle, so it is no click and the selection stays.
    send(toggle, record(InputEvent::kRelease, 300.0f, 300.0f));
    EXPECT_EQ(toggle->getTargetFrame(), 1);
    toggle->setSelected(false);
    EXPECT_EQ(toggle->getTargetFrame(), 0);
}

TEST_F(ToggleTest, WithSelectOnFocusTheSelectionFollowsTheFocus)
{
    ToggleButton* toggle = makeToggle(0.0f);
    toggle->selectOnFocus = true;
    ToggleLog log;
    log.listenTo(toggle);
    toggle->setFocused(true);
    EXPECT_TRUE(toggle->isSelected());
    EXPECT_EQ(log.take(), (Events{kToggleChangedEvent, kToggleSelectedEvent}));
    // Select on the focused toggle is left to others and a click does not flip it.
    EXPECT_EQ(toggle->activateFocused(), 1);
    toggle->showClicked(nullptr);
    EXPECT_TRUE(toggle->isSelected());
    toggle->setFocused(false);
    EXPECT_FALSE(toggle->isSelected());
    // The log was last emptied before the select action and the click, so this exact match also
    // shows that neither of them sent a toggle event.
    EXPECT_EQ(log.take(), (Events{kToggleChangedEvent, kToggleDeselectedEvent}));
}

TEST_F(ToggleTest, ALabelToggleShowsTheLabelOfItsStateCentredAndFitted)
{
    auto* toggle = makeToggle<LabelToggle>(0.0f);
    toggle->setSize(80.0f, 30.0f);
    toggle->setSelectedLabel("On");
    toggle->setUnselectedLabel("Off");
    TextField* on = toggle->getSelectedLabelField();
    TextField* off = toggle->getUnselectedLabelField();
    EXPECT_EQ(toggle->getPart(LabelToggle::kPartSelectedLabel), on);
    EXPECT_EQ(toggle->getPart(LabelToggle::kPartUnselectedLabel), off);
    EXPECT_EQ(on->hAlignCode, TextField::kAlignCentre);
    EXPECT_FLOAT_EQ(on->width, 80.0f);
    // Both labels exist all the time, and the state only decides which one has alpha 1. A new
    // toggle starts unselected, so "Off" shows.
    EXPECT_FLOAT_EQ(off->alpha, 1.0f);
    EXPECT_FLOAT_EQ(on->alpha, 0.0f);
    toggle->setSelected(true);
    EXPECT_FLOAT_EQ(on->alpha, 1.0f);
    EXPECT_FLOAT_EQ(off->alpha, 0.0f);
    toggle->labelOffsetX = 4.0f;
    // An empty second label falls back to the first, so both states read "Both". Setting the
    // labels also applies the new offset: the field is as wide as the toggle, so x is 0 + 4.
    toggle->setLabel("Both", "");
    EXPECT_EQ(toggle->getSelectedLabel(), "Both");
    EXPECT_EQ(toggle->getUnselectedLabel(), "Both");
    EXPECT_FLOAT_EQ(on->x, 4.0f);
    // The alignment reaches the hidden label too: the toggle is selected, so the field checked
    // here is the one with alpha 0.
    toggle->setLabelAlignment(TextField::kAlignLeft);
    EXPECT_EQ(off->hAlignCode, TextField::kAlignLeft);
}

}  // namespace
