/*
 * Checks where layouts, label buttons and list rows put their parts, by building small trees of
 * known sizes and comparing coordinates worked out by hand. Children of fixed size go into a
 * layout already attached to the screen, which places them as they are added; after a change to a
 * field such as crossAlign or minWidth the tests call arrange() themselves. y grows upwards, so
 * the first row of a plain layout has the smallest y. The list row test also sends input records
 * and compares the events that come out.
 */
#include <gtest/gtest.h>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/TextField.h"

namespace {

Sprite* box(float w, float h)
{
    auto* sprite = new Sprite();
    sprite->width = w;
    sprite->height = h;
    return sprite;
}

class LayoutTest : public UITest {
protected:
    Layout* make(int32_t direction, float margin, float spacing)
    {
        auto* layout = new Layout(direction, margin, spacing);
        screen->addChild(layout);
        return layout;
    }
};

TEST_F(LayoutTest, ARowPerChildStacksUpwardsAndEveryChildGetsTheFullCell)
{
    Layout* layout = make(0, 10.0f, 5.0f);
    Sprite* a = box(100, 20);
    Sprite* b = box(80, 30);
    Sprite* c = box(50, 10);
    layout->addChild(a);
    layout->addChild(b);
    layout->addChild(c);
    EXPECT_FLOAT_EQ(layout->width, 120.0f);
    EXPECT_FLOAT_EQ(layout->height, 90.0f);  // 10 + 20 + 5 + 30 + 5 + 10 + 10
    // Rows start one spacing above the end of the row before: 10 + 20 + 5 = 35, then 35 + 30 + 5 =
    // 70.
    EXPECT_FLOAT_EQ(a->y, 10.0f);
    EXPECT_FLOAT_EQ(b->y, 35.0f);
    EXPECT_FLOAT_EQ(c->y, 70.0f);
    for (Sprite* s : {a, b, c})
        EXPECT_FLOAT_EQ(s->x, 10.0f);

    layout->crossAlign = 6;
    layout->arrange();
    // Centred: the widest child makes the cell 100 wide, so b starts at 10 + (100 - 80) / 2 = 20.
    EXPECT_FLOAT_EQ(b->x, 20.0f);
    layout->crossAlign = 3;
    layout->arrange();
    // Aligned to the right edge of the cell: 10 + 100 - 50 = 60.
    EXPECT_FLOAT_EQ(c->x, 60.0f);

    // A wider minimum widens every cell.
    layout->crossAlign = 6;
    layout->minWidth = 300.0f;
    layout->arrange();
    // minWidth includes the margins, which leaves 300 - 2 x 10 = 280 for the cell.
    EXPECT_FLOAT_EQ(layout->width, 300.0f);
    EXPECT_FLOAT_EQ(b->x, 10.0f + (280.0f - 80.0f) / 2.0f);
}

TEST_F(LayoutTest, ColumnsFillFromTheTopAndTheOpenLastColumnKeepsItsPlace)
{
    Layout* layout = make(1, 0.0f, 10.0f);
    // No arrange() call follows in this test, so the limit has to be in place before the children
    // go in.
    layout->itemsPerColumn = 2;
    Sprite* s[4];
    for (auto& sprite : s)
        layout->addChild(sprite = box(20, 20));
    // Two columns of two: the first of each column on top.
    EXPECT_FLOAT_EQ(layout->width, 50.0f);
    EXPECT_FLOAT_EQ(layout->height, 50.0f);
    // A column is 20 wide with a gap of 10, so the second one starts at 30. The same sum within a
    // column puts its upper child at y 30 and its lower one at 0.
    EXPECT_FLOAT_EQ(s[0]->x, 0.0f);
    EXPECT_FLOAT_EQ(s[2]->x, 30.0f);
    EXPECT_FLOAT_EQ(s[0]->y, 30.0f);
    EXPECT_FLOAT_EQ(s[1]->y, 0.0f);
    EXPECT_FLOAT_EQ(s[2]->y, 30.0f);
    EXPECT_GT(s[0]->y, s[1]->y);
}

TEST_F(LayoutTest, TransparentChildrenTakeNoRoomButAreStillPlaced)
{
    Layout* layout = make(0, 0.0f, 0.0f);
    layout->skipTransparent = true;
    Sprite* seen = box(40, 10);
    Sprite* hidden = box(40, 30);
    hidden->alpha = 0.0f;
    layout->addChild(seen);
    layout->addChild(hidden);
    // Only the visible child counts; with both, the height would be 10 + 30 = 40.
    EXPECT_FLOAT_EQ(layout->height, 10.0f);
    EXPECT_FLOAT_EQ(hidden->x, 0.0f);
}

TEST_F(LayoutTest, SlidingMovesTheOthersButPlacesTheNewChildAtOnce)
{
    Layout* layout = make(0, 0.0f, 0.0f);
    layout->flipCode = 9;  // rows from the top down
    Sprite* first = box(10, 10);
    layout->addChild(first);
    // Set only once the first child is in, so that child was placed without a slide and stands at
    // y 0 when the second arrives.
    layout->tweenDuration = 0.3f;
    Sprite* second = box(10, 10);
    layout->addChild(second);
    // Mirrored: the first child goes to the top of the now taller layout, sliding there.
    EXPECT_FLOAT_EQ(second->y, 0.0f);
    EXPECT_FLOAT_EQ(first->y, 0.0f) << "still where it was";
    // 30 frames are half a second, more than the 0.3 s slide needs.
    frames(30);
    EXPECT_FLOAT_EQ(first->y, 10.0f);
}

TEST_F(LayoutTest, AFocusGridFollowsTheCells)
{
    Layout* layout = make(0, 0.0f, 0.0f);
    layout->itemsPerRow = 2;
    layout->focusEnabled = true;
    auto* a = new Button();
    auto* b = new Button();
    auto* c = new Button();
    layout->addChild(a);
    layout->addChild(b);
    layout->addChild(c);
    FocusManager& grid = layout->getFocusManager();
    // Two to a row puts a in cell (0, 0), b in (1, 0) and c in (0, 1), so both maxima are 1.
    EXPECT_EQ(grid.getComponentCount(), 3);
    EXPECT_EQ(grid.maxX, 1.0f);
    EXPECT_EQ(grid.maxY, 1.0f);
    EXPECT_EQ(FocusManager::focusTraitsOf(c).cellY, 1);
    layout->setFocused(true);
    EXPECT_TRUE(grid.isActive());
    EXPECT_TRUE(grid.moveFocus(true, 1.0f, 0.0f));
    EXPECT_EQ(grid.getFocused(), b);
    layout->arrange();
    EXPECT_EQ(grid.getFocused(), b) << "arranging keeps the focus";
    layout->setFocused(false);
    EXPECT_FALSE(grid.isActive());
}

TEST_F(LayoutTest, ALabelButtonCentresItsLabelAndFitsItsWidthThroughTheScale)
{
    auto* button = new LabelButton();
    screen->addChild(button);
    button->setSize(200.0f, 50.0f);
    TextField* label = button->getLabelField();
    EXPECT_EQ(label->hAlignCode, TextField::kAlignCentre);
    EXPECT_FLOAT_EQ(label->width, 200.0f);
    label->setScale(2.0f, 2.0f, 1.0f);
    button->setLabel("Go");
    // At scale 2 the label needs only 200 / 2 = 100 of its own units to span the button.
    EXPECT_FLOAT_EQ(label->width, 100.0f);
    EXPECT_EQ(button->getLabel(), "Go");
    button->setLabelFormat("%d left", 3);
    EXPECT_EQ(button->getLabel(), "3 left");
}

TEST_F(LayoutTest, AListRowReportsItsActionButtonsAndClicksItselfElsewhere)
{
    auto* row = new ListLabelButton();
    screen->addChild(row);
    row->setSize(300.0f, 40.0f);
    for (int32_t i = 0; i < ListLabelButton::kActionCount; ++i)
        row->getActionButton(i)->setPartColor(kPartBackground, 0x00FF00, 30.0f, 20.0f);
    row->getActionButton(1)->alpha = 0.0f;  // takes no room
    row->updateLayout();
    // Positions are read straight after this, so pending layout work has to be settled first.
    DisplayObject::validateInvalidatedObjects();
    Layout* actions = row->getActionLayout();
    // Two buttons of 30 with a gap of 5, on the right edge, centred vertically.
    EXPECT_FLOAT_EQ(actions->width, 65.0f);
    EXPECT_FLOAT_EQ(actions->x, 300.0f - 65.0f);
    EXPECT_FLOAT_EQ(actions->y, (40.0f - 20.0f) / 2.0f);
    EXPECT_EQ(row->getLabelField()->hAlignCode, TextField::kAlignLeft);

    EventLog log;
    log.listenTo(row);
    Button* third = row->getActionButton(2);
    // The middle of a 30 x 20 button, converted because the input records carry screen
    // coordinates.
    const Vec3 spot = third->localToGlobal(Vec3{15.0f, 10.0f, 0.0f});
    send(row, record(InputEvent::kPress, spot.x, spot.y));
    send(row, record(InputEvent::kTapRelease, spot.x, spot.y, 0, 1));
    // The event number goes by the button's index, not its visible place: the third stays 2
    // although button 1 is hidden. The row's own press, release and click are absent.
    EXPECT_EQ(log.take(), std::vector<int32_t>{ListLabelButton::kFirstActionEvent + 2});
    // On the row but left of the buttons, which begin at x 235. The earlier action event is not
    // seen again, as take() has emptied the log.
    send(row, record(InputEvent::kPress, 20, 20));
    send(row, record(InputEvent::kTapRelease, 20, 20, 0, 1));
    EXPECT_EQ(log.take(), (std::vector<int32_t>{kButtonPress, kButtonRelease, kButtonClick}));
}

}  // namespace
