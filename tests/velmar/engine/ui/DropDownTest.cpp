/*
 * Checks a drop-down of toggle rows: which item counts as chosen, what the label shows and which
 * events are sent. Input goes in as recorded press and release events, and time is moved on with
 * frames(), so fades and slides are tested by counting frames. The fixture keeps the drop-down's
 * events in one log that is emptied on reading, so a check covers what happened since the last
 * one. The open list is a child of the screen, not of the drop-down, which is why its place and
 * its removal get tests of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/ui/DropDown.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/List.h"

namespace {

using Events = std::vector<int32_t>;

// A drop-down 100 x 30 at (100, 250) on the screen, with rows 100 x 30.
class DropDownTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        drop = new DropDown();
        drop->setSize(100.0f, 30.0f);
        drop->setPosition(100.0f, 250.0f, 0.0f);
        screen->addChild(drop);
        drop->addAnyEventListener(FunctorWrapper(&log, &EventLog::onEvent));
    }
    // Name and label are the same text, so lookups by name and label checks can share one string.
    LabelToggle* row(const std::string& text, int32_t value)
    {
        auto* item = new LabelToggle();
        item->setSize(100.0f, 30.0f);
        item->setLabel(text, "");
        item->name = text;
        item->value = value;
        return item;
    }
    void addThree()
    {
        items = {row("Easy", 1), row("Normal", 2), row("Hard", 3)};
        for (LabelToggle* item : items)
            drop->addItem(item, true);
        // Settles pending layout, so that a test starts from a finished drop-down.
        DisplayObject::validateInvalidatedObjects();
    }
    // Press and release fall on the same point, given in screen coordinates. Layout is settled
    // first so that the point meets the current bounds.
    void tap(DisplayObject* target, float x, float y)
    {
        DisplayObject::validateInvalidatedObjects();
        send(target, record(InputEvent::kPress, x, y));
        send(target, record(InputEvent::kTapRelease, x, y, 0, 1));
    }
    // The middle of the drop-down: 100 + 100 / 2 and 250 + 30 / 2.
    void tapDrop() { tap(drop, 150.0f, 265.0f); }
    // Own events of the drop-down, without the press machine's.
    Events dropEvents()
    {
        Events out;
        // take() empties the log, so events outside the range are dropped for good and a second
        // call returns only newer ones. The filter needs the drop-down's event codes to lie
        // between the changed and the closed code.
        for (int32_t type : log.take())
            if (type >= kDropDownChangedEvent && type <= kDropDownClosedEvent)
                out.push_back(type);
        return out;
    }

    DropDown* drop = nullptr;
    std::vector<LabelToggle*> items;
    EventLog log;
};

TEST_F(DropDownTest, AddedItemsSelectTheFirstSilentlyAndShowItsText)
{
    addThree();
    EXPECT_EQ(drop->getSelectedItem(), items[0]);
    EXPECT_EQ(drop->getSelectedLabel(), "Easy");
    EXPECT_EQ(drop->getUnselectedLabel(), "Easy");
    EXPECT_EQ(drop->getSelectedValue(), 1);
    EXPECT_EQ(drop->getSelectedName(), "Easy");
    EXPECT_EQ(drop->getSelectedIndex(), 0);
    EXPECT_EQ(drop->count(), 3);
    EXPECT_EQ(drop->findItemByName("Hard"), items[2]);
    EXPECT_TRUE(dropEvents().empty());
    EXPECT_FALSE(drop->isExpanded());
    // A closed list has no parent; opening puts it on the screen.
    EXPECT_EQ(drop->getList()->getParent(), nullptr);
}

TEST_F(DropDownTest, AClickOpensTheListBelowWithTheFocusOnTheChoiceAndASecondClosesIt)
{
    addThree();
    // Not the first item, so the focus check below cannot pass by a default to row 0.
    drop->selectItemAt(1, false);
    tapDrop();
    List* list = drop->getList();
    EXPECT_TRUE(drop->isExpanded());
    EXPECT_EQ(dropEvents(), Events{kDropDownOpenedEvent});
    EXPECT_EQ(list->getParent(), screen);
    EXPECT_FLOAT_EQ(list->x, 100.0f);
    EXPECT_FLOAT_EQ(list->y, 250.0f - 200.0f) << "hanging below the drop-down";
    EXPECT_TRUE(list->getFocusManager().isActive());
    EXPECT_EQ(list->getFocusManager().getFocused(), items[1]);
    frames(6);
    EXPECT_FLOAT_EQ(list->alpha, 1.0f);

    tapDrop();
    // State, event and focus change at once; only leaving the screen waits for the fade.
    EXPECT_FALSE(drop->isExpanded());
    EXPECT_EQ(dropEvents(), Events{kDropDownClosedEvent});
    EXPECT_FALSE(list->getFocusManager().isActive());
    EXPECT_EQ(list->getParent(), screen) << "until the fade ends";
    frames(6);
    EXPECT_EQ(list->getParent(), nullptr);
}

TEST_F(DropDownTest, PickingAnItemInTheOpenListChoosesItClosesTheListAndReportsOnce)
{
    addThree();
    tapDrop();
    frames(6);
    // Throws away the opened event, which leaves the log to the pick alone.
    log.take();
    // The middle of a 100 x 30 row, converted because its place on the screen depends on the
    // list's layout.
    const Vec2 centre = items[1]->localToGlobal2D(false, 50.0f, 15.0f);
    tap(drop->getList(), centre.x, centre.y);
    EXPECT_TRUE(items[1]->isSelected());
    EXPECT_FALSE(items[0]->isSelected());
    EXPECT_EQ(drop->getSelectedItem(), items[1]);
    EXPECT_EQ(drop->getSelectedLabel(), "Normal");
    EXPECT_FALSE(drop->isExpanded());
    // The order counts: a listener of the change finds the list already closed.
    EXPECT_EQ(dropEvents(), (Events{kDropDownClosedEvent, kDropDownChangedEvent}));
}

TEST_F(DropDownTest, SelectingByCallChangesTheLabelAndReportsOnlyWhenAsked)
{
    addThree();
    drop->selectItemAt(2, false);
    EXPECT_EQ(drop->getSelectedLabel(), "Hard");
    EXPECT_TRUE(dropEvents().empty());
    drop->selectItemByValue(2, true);
    EXPECT_EQ(drop->getSelectedLabel(), "Normal");
    EXPECT_EQ(dropEvents(), Events{kDropDownChangedEvent});
    drop->selectItemNamed("Easy", true);
    EXPECT_EQ(drop->getSelectedValue(), 1);
    EXPECT_EQ(dropEvents(), Events{kDropDownChangedEvent});
}

TEST_F(DropDownTest, InsertedItemsKeepTheirAdditionIndexInTheGroup)
{
    addThree();
    LabelToggle* extra = row("First", 0);
    // First in the list but fourth to be added: getItem() goes by list position,
    // getSelectedIndex() by order of addition, hence 3.
    drop->insertItem(extra, 0, true);
    EXPECT_EQ(drop->getItem(0), extra);
    drop->selectItem(extra, false);
    EXPECT_EQ(drop->getSelectedIndex(), 3);
    EXPECT_EQ(drop->getSelectedLabel(), "First");
}

TEST_F(DropDownTest, RemovingTheChoiceShowsTheNextAndAnEmptyListAnEmptyLabel)
{
    addThree();
    EXPECT_TRUE(drop->removeItem(items[0]));
    EXPECT_FALSE(drop->removeItem(nullptr));
    EXPECT_EQ(drop->count(), 2);
    EXPECT_EQ(drop->getSelectedItem(), items[1]);
    EXPECT_EQ(drop->getSelectedLabel(), "Normal");
    // Released is not yet deleted, so the pointer can still be read.
    EXPECT_TRUE(items[0]->isReleased());

    drop->setItems({});
    EXPECT_EQ(drop->getSelectedLabel(), "");
    EXPECT_EQ(drop->getSelectedItem(), nullptr);
    EXPECT_EQ(drop->count(), 0);

    LabelToggle* only = row("Only", 7);
    drop->setItems({only});
    EXPECT_EQ(drop->getSelectedLabel(), "Only");
    // The item is in both the old and the new set, so replacing the set must not release it.
    drop->setItems({only});
    EXPECT_FALSE(only->isReleased()) << "handed in again, it stays";
    EXPECT_EQ(drop->getSelectedValue(), 7);
    drop->removeAllItems();
    EXPECT_EQ(drop->getSelectedLabel(), "");
}

TEST_F(DropDownTest, TheOpenListFollowsTheDropDownOnTheNextFrame)
{
    addThree();
    drop->expand();
    drop->setPosition(200.0f, 280.0f, 0.0f);
    // No frame has run since the move, so the list is still at its old place.
    EXPECT_FLOAT_EQ(drop->getList()->x, 100.0f);
    frames(1);
    EXPECT_FLOAT_EQ(drop->getList()->x, 200.0f);
    // 280 less the list's height of 200.
    EXPECT_FLOAT_EQ(drop->getList()->y, 80.0f);
    drop->collapse();
    frames(6);
    drop->setPosition(50.0f, 280.0f, 0.0f);
    frames(1);
    EXPECT_FLOAT_EQ(drop->getList()->x, 200.0f) << "a closed list stays";
}

TEST_F(DropDownTest, TheSlideInOpensFromFiftyBelowTheTop)
{
    addThree();
    drop->slideInOnOpen = true;
    // Thirteen rows of 30 make 390, more than the list's 200, so there is something to scroll.
    for (int i = 0; i < 10; ++i)
        drop->addItem(row("More", 10 + i), false);
    drop->getList()->updateLayout();
    drop->expand();
    EXPECT_FLOAT_EQ(drop->getList()->getScrollY(), 0.0f);
    // The scroll position is at the top from the start; only the visible one begins 50 away and
    // reaches 0 within 18 frames.
    EXPECT_FLOAT_EQ(drop->getList()->getVisibleScrollY(), 50.0f);
    frames(18);
    EXPECT_FLOAT_EQ(drop->getList()->getVisibleScrollY(), 0.0f);
}

}  // namespace
