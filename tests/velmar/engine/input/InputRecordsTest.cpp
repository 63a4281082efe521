/*
 * Checks how a used record is reset, which taps a text field takes, and how two class-wide lists,
 * of live text fields and of active focus managers, follow the life of their objects. Both lists
 * are static and outlast a test, so one test measures from the size it finds and the other leaves
 * its list empty again.
 */
#include <gtest/gtest.h>

#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/InputTextField.h"

namespace {

TEST(InputEventTest, ResetMakesAFreshTouchRecordStampedNow)
{
    InputEvent record;
    record.type = 26;
    record.code = 7;
    record.phase = 3;
    record.x = 1.5f;
    record.y = -2.0f;
    record.deltaX = 4.0f;
    record.deltaY = 5.0f;
    record.tapCount = 2;
    // An old time, so that the check at the end fails if the reset does not stamp the record.
    record.time = Time{};
    const Time before = getTime();
    record.reset();
    EXPECT_EQ(record.type, 25);
    EXPECT_EQ(record.code, 0);
    EXPECT_EQ(record.phase, 0);
    EXPECT_EQ(record.x, 0.0f);
    EXPECT_EQ(record.y, 0.0f);
    EXPECT_EQ(record.deltaX, 0.0f);
    EXPECT_EQ(record.deltaY, 0.0f);
    EXPECT_EQ(record.tapCount, 0);
    // Equality is allowed because the clock may not have advanced since the reading before the
    // reset.
    EXPECT_GE(record.time.seconds * 1000000u + record.time.microseconds,
              before.seconds * 1000000u + before.microseconds);
}

TEST(InputTextFieldTest, OnlyATapInsideAnEnabledFieldIsTaken)
{
    // With alignment 0 the field covers x from 200 to 300 and y from 50 to 80, with y growing
    // upwards. So (299, 79) is just inside and y = 81 just above. The same tap at x = 210 is
    // inside for alignment 0 and outside for alignment 2, which ends at 200.
    struct Case {
        int32_t alignment;
        int32_t phase;
        float x, y;
        bool enabled;
        int32_t expected;
    };
    // A field 100 wide and 30 high at x = 200 (its left edge, centre or right
    // edge by alignment) and y = 50 (its bottom edge).
    const Case cases[] = {
        {0, InputEvent::kTapRelease, 210, 60, true, 0},
        {0, InputEvent::kTapRelease, 190, 60, true, 1},   // left of the left edge
        {0, InputEvent::kTapRelease, 299, 79, true, 0},
        {0, InputEvent::kTapRelease, 250, 81, true, 1},   // above the top
        {1, InputEvent::kTapRelease, 160, 60, true, 0},   // centred: 150 to 250
        {1, InputEvent::kTapRelease, 260, 60, true, 1},
        {2, InputEvent::kTapRelease, 110, 60, true, 0},   // right-aligned: 100 to 200
        {2, InputEvent::kTapRelease, 210, 60, true, 1},
        {0, InputEvent::kPress, 210, 60, true, 1},        // a press is no tap
        {0, InputEvent::kRelease, 210, 60, true, 1},
        {0, InputEvent::kTapRelease, 210, 60, false, 1},  // input switched off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << " phase " << c.phase << " at " << c.x
                                        << "," << c.y);
        // Each case gets a new field, so a focus request from one case cannot show up in the next.
        InputTextField field(c.alignment, "", 200.0f, 50.0f, 100.0f, 30.0f);
        if (!c.enabled)
            field.disableInput();
        InputEvent tap;
        tap.phase = c.phase;
        tap.x = c.x;
        tap.y = c.y;
        EXPECT_EQ(field.handleTap(&tap), c.expected);
        // The focus request must go with the result: a tap that is taken asks for the focus, and
        // one that is passed on leaves the field alone.
        EXPECT_EQ(field.isFocusRequested(), c.expected == 0);
    }
}

TEST(InputTextFieldTest, TheLiveListFollowsConstructionAndDestruction)
{
    // Fields may already be alive, so positions and sizes are counted from here.
    const size_t before = InputTextField::liveFields().size();
    auto* first = new InputTextField(0, "", 0, 0, 10, 10);
    InputTextField second(0, "", 0, 0, 10, 10);
    // This is a copy of the list, so it has to be fetched again after the deletion.
    std::vector<InputTextField*> live = InputTextField::liveFields();
    ASSERT_EQ(live.size(), before + 2);
    EXPECT_EQ(live[before], first);
    EXPECT_EQ(live[before + 1], &second);
    delete first;
    live = InputTextField::liveFields();
    ASSERT_EQ(live.size(), before + 1);
    // The gap closes when the older field goes: second moves from place before + 1 to before.
    EXPECT_EQ(live[before], &second);
}

TEST(FocusManagerTest, ActivationPlacesManagersAtTheFrontOrBackOnce)
{
    FocusManager a;
    FocusManager b;
    // On the heap, so that it can die in mid-test while it is active and the other two live on.
    auto* c = new FocusManager();
    a.activate(false, false);
    b.activate(true, false);
    c->activate(false, true);
    a.activate(true, false);  // already active: unchanged, modal flag kept
    // The list grows from a to b, a and then to b, a, c, since c asks for the back. Comparing it
    // whole needs a list that was empty when the test began.
    EXPECT_EQ(FocusManager::activeManagers, (std::list<FocusManager*>{&b, &a, c}));
    EXPECT_TRUE(b.isModal());
    EXPECT_FALSE(a.isModal());

    b.deactivate();
    EXPECT_FALSE(b.isActive());
    EXPECT_EQ(FocusManager::activeManagers, (std::list<FocusManager*>{&a, c}));
    delete c;  // a dying manager leaves the list
    EXPECT_EQ(FocusManager::activeManagers, (std::list<FocusManager*>{&a}));
    a.deactivate();
    EXPECT_TRUE(FocusManager::activeManagers.empty());
}

}  // namespace
