/*
 * Drives focus navigation with hand-made input records: a fixture places small focusable nodes on
 * a grid, sends stick, D-pad and button records to a manager and checks which cell ends up with
 * the focus. A record handled by the manager comes back as 0 when it was taken and as 1 when it is
 * passed on. The fixture installs a pad that reports controller 0 as connected and resets the
 * static repeat and cursor counters, which would otherwise carry over from test to test. Later
 * tests cover grid bounds, activation, object lifetimes and the scrolling variant.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "velmar/engine/core/DataBindings.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/ScrollingFocusManager.h"

namespace {

class ConnectedPad : public IGamePad {
public:
    // The engine's own instance has this flag off, so it is raised here to go with the connected
    // controller 0.
    ConnectedPad() { supported = true; }
    bool isConnected(int32_t controller) override { return controller == 0; }
};

// Counts the select actions it receives.
class Target : public DisplayObject {
public:
    int32_t activateFocused() override
    {
        ++selected;
        return 0;
    }
    // A count and not a flag, so that a second activation would show.
    int selected = 0;
};

// Serves buttons and keys as well as sticks; x and y carry the deflection. The type stays that of
// a new record.
InputEvent stick(int32_t phase, int32_t code, float x, float y)
{
    InputEvent event;
    event.phase = phase;
    event.code = code;
    event.x = x;
    event.y = y;
    return event;
}

class FocusNavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The repeat delays are in seconds but run down by one frame per record, so this rate
        // fixes how many records a gap lasts: 0.6 s is 36 records at 60.
        setFrameRate(60);
        // The member initialisers have already run, so the manager was constructed while the
        // previous pad was still current.
        currentGamePad = &pad;
        FocusManager::repeatCount = 0;
        FocusManager::repeatDelay = 0.0f;
        FocusManager::cursorCounter = 1;
    }
    void TearDown() override
    {
        // The manager goes before the nodes, so that it is never left holding a node that has
        // died.
        manager.reset();
        nodes.clear();
        // The pad is a member and dies with the fixture, so the global pointer has to leave it
        // here.
        currentGamePad = IGamePad::getInstance();
    }
    // A grid of components, each registered at its cell.
    Target* at(int32_t x, int32_t y, bool touchEnabled = true)
    {
        // The vector holds pointers, so its growth does not move the nodes whose addresses the
        // manager has been given.
        nodes.push_back(std::make_unique<Target>());
        Target* node = nodes.back().get();
        node->setTouchEnabled(touchEnabled);
        manager->addComponent(node, x, y);
        return node;
    }
    int32_t send(InputEvent event) { return manager->handleTouch(&event); }

    ConnectedPad pad;
    std::vector<std::unique_ptr<Target>> nodes;
    std::unique_ptr<FocusManager> manager = std::make_unique<FocusManager>();
};

TEST_F(FocusNavigationTest, ASearchSkipsAComponentThatCannotTakeTheFocus)
{
    Target* first = at(0, 0);
    at(1, 0, false);
    Target* third = at(2, 0);
    // The first flag makes the manager modal, the second puts it at the back of the active list
    // instead of the front.
    manager->activate(false, false);
    EXPECT_EQ(manager->getFocused(), first);
    EXPECT_TRUE(first->isFocused());
    // The leading true asks for a search: the step of one column goes on past the refusing cell at
    // column 1 and lands on column 2.
    EXPECT_TRUE(manager->moveFocus(true, 1.0f, 0.0f));
    EXPECT_EQ(manager->getFocused(), third);
    EXPECT_FALSE(first->isFocused());
    EXPECT_TRUE(third->isFocused());
    EXPECT_FALSE(manager->moveFocus(true, 1.0f, 0.0f)) << "past the last column";
    EXPECT_FALSE(manager->moveFocus(false, -1.0f, 0.0f)) << "no search: the middle cell refuses";
}

TEST_F(FocusNavigationTest, StepButtonsWalkInReadingOrderAndWrapToTheFirstCell)
{
    at(0, 0);
    at(1, 0);
    at(0, 1);
    Target* last = at(1, 1);
    manager->nextButton = kPadR1;
    // Modal, so a D-pad record taken for navigation would come back as 0 even if nothing moved.
    // The 1 expected at the end of the test therefore shows that it was not treated as navigation.
    manager->activate(true, false);
    std::vector<std::pair<float, float>> cells;
    // The step down at the row's end keeps the column, so the walk from (0, 0) goes to (1, 0), (1,
    // 1) and back to (0, 0). The fourth press shows that it carries on after the wrap.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(send(stick(InputEvent::kButtonDown, kPadR1, 0, 0)), 0);
        cells.emplace_back(manager->getCurrentX(), manager->getCurrentY());
    }
    // Right, then down at the row's end, then from the bottom-right back to the first cell.
    EXPECT_EQ(cells, (std::vector<std::pair<float, float>>{{1, 0}, {1, 1}, {0, 0}, {1, 0}}));
    (void)last;
    // With a step button set, the D-pad no longer navigates.
    EXPECT_EQ(send(stick(InputEvent::kButtonDown, kPadDPad, 1, 0)), 1);
}

TEST_F(FocusNavigationTest, AHeldStickRepeatsAtAQuickeningPaceUntilReleased)
{
    // Ten columns leave room for the four timed moves and the one after the release, which ends at
    // column 5.
    for (int32_t x = 0; x < 10; ++x)
        at(x, 0);
    manager->activate(false, false);
    std::vector<int> moves;
    // The three expected gaps add up to 37 + 19 + 13 = 69 records, so 120 are enough, and the
    // bound ends the loop if the focus stops moving.
    for (int event = 0; event < 120 && moves.size() < 4; ++event) {
        const float before = manager->getCurrentX();
        send(stick(InputEvent::kStickMove, kPadLeftStick, 1.0f, 0.0f));
        if (manager->getCurrentX() != before)
            moves.push_back(event);
    }
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0], 0);
    // Gaps of 0.6 s, 0.3 s and 0.2 s counted in stick records of one frame each.
    const int gaps[3] = {moves[1] - moves[0], moves[2] - moves[1], moves[3] - moves[2]};
    // At 60 frames a second the delays come to 36, 18 and 12 records; the expected gaps are one
    // record longer, with one more allowed either way.
    EXPECT_NEAR(gaps[0], 37, 1);
    EXPECT_NEAR(gaps[1], 19, 1);
    EXPECT_NEAR(gaps[2], 13, 1);
    // Releasing the stick ends the hold, so the next deflection moves at once instead of waiting
    // out the rest of a delay.
    send(stick(InputEvent::kButtonUp, kPadLeftStick, 0, 0));
    EXPECT_EQ(FocusManager::repeatCount, 0);
    const float before = manager->getCurrentX();
    send(stick(InputEvent::kStickMove, kPadLeftStick, 1.0f, 0.0f));
    EXPECT_EQ(manager->getCurrentX(), before + 1.0f) << "the pace starts over";
}

TEST_F(FocusNavigationTest, SticksNeedMoreDeflectionThanTheDPad)
{
    at(0, 0);
    at(1, 0);
    at(0, 1);
    manager->activate(false, false);
    // A deflection of 0.2 is too little for a stick, yet the record still counts as taken; the
    // same 0.2 on the D-pad moves the focus.
    EXPECT_EQ(send(stick(InputEvent::kStickMove, kPadLeftStick, 0.2f, 0.0f)), 0);
    EXPECT_EQ(manager->getCurrentX(), 0.0f);
    EXPECT_EQ(send(stick(InputEvent::kButtonDown, kPadDPad, 0.2f, 0.0f)), 0);
    EXPECT_EQ(manager->getCurrentX(), 1.0f);
    // The move just made leaves a repeat delay behind; clearing it lets the next records be judged
    // by their direction alone.
    FocusManager::repeatDelay = 0.0f;
    // Stick up is a smaller row: nothing above row 0, so a plain manager passes it on.
    EXPECT_EQ(send(stick(InputEvent::kButtonDown, kPadDPad, 0.0f, 1.0f)), 1);
    // Down with a slight lean to the left: y of -1 leads to the next larger row, so the focus goes
    // from row 0 to row 1.
    EXPECT_EQ(send(stick(InputEvent::kButtonDown, kPadDPad, -0.1f, -1.0f)), 0);
    EXPECT_EQ(manager->getCurrentY(), 1.0f);
}

TEST_F(FocusNavigationTest, AModalManagerSwallowsWhatMovesNothingAndTheSelectButtonActivates)
{
    Target* only = at(0, 0);
    manager->activate(true, false);
    // There is no cell to the right. A plain manager would return 1 here, a modal one keeps the
    // record.
    EXPECT_EQ(send(stick(InputEvent::kButtonDown, kPadDPad, 1, 0)), 0);
    EXPECT_EQ(send(stick(InputEvent::kButtonDown, kPadA, 0, 0)), 0);
    EXPECT_EQ(only->selected, 1);
    EXPECT_EQ(send(stick(InputEvent::kKeyDown, 5, 0, 0)), 1) << "keys are not navigation";
    // While a window's transition runs the cursor counter is below 1.
    FocusManager::cursorCounter = 0;
    EXPECT_EQ(send(stick(InputEvent::kButtonDown, kPadA, 0, 0)), 1);
    EXPECT_EQ(only->selected, 1);
    FocusManager::cursorCounter = 1;
    // With nothing focused there is nothing to select, so even a modal manager passes the button
    // on.
    manager->setFocus(nullptr);
    EXPECT_EQ(send(stick(InputEvent::kButtonDown, kPadA, 0, 0)), 1);
}

TEST_F(FocusNavigationTest, BoundsFollowTheRegisteredCellsAndAlwaysHoldTheOriginAfterARemoval)
{
    // The first component sets all four bounds to its own cell; the origin is not yet part of
    // them.
    Target* far = at(3, 4);
    EXPECT_EQ(manager->minX, 3.0f);
    EXPECT_EQ(manager->minY, 4.0f);
    EXPECT_EQ(manager->maxX, 3.0f);
    EXPECT_EQ(manager->maxY, 4.0f);
    manager->removeComponent(far);
    EXPECT_EQ(manager->getComponentCount(), 0);
    EXPECT_EQ(manager->minX, 0.0f);
    EXPECT_EQ(manager->maxY, 0.0f);
    at(-2, 5);
    at(4, 1);
    // This leaves the cell (-2, 5). Bounds taken from that cell alone would give a maxX of -2 and
    // a minY of 5; counting the origin as well makes both 0.
    manager->removeComponent(nodes.back().get());
    EXPECT_EQ(manager->minX, -2.0f);
    EXPECT_EQ(manager->maxX, 0.0f);
    EXPECT_EQ(manager->minY, 0.0f);
    EXPECT_EQ(manager->maxY, 5.0f);
}

TEST_F(FocusNavigationTest, ActivationIsOnceAndADeadComponentLeavesTheGrid)
{
    manager->activate(false, false);
    manager->activate(false, true);
    int entries = 0;
    for (FocusManager* m : FocusManager::activeManagers)
        entries += m == manager.get() ? 1 : 0;
    EXPECT_EQ(entries, 1);
    manager->deactivate();
    for (FocusManager* m : FocusManager::activeManagers)
        EXPECT_NE(m, manager.get());

    // Kept outside the fixture's nodes because the test deletes it while it is still registered.
    auto* doomed = new Target();
    manager->addComponent(doomed, 0, 0);
    at(1, 0);
    manager->activate(false, false);
    EXPECT_EQ(manager->getFocused(), doomed);
    // No removeComponent call comes first: the destruction alone has to clear both the focus and
    // the grid entry.
    delete doomed;
    EXPECT_EQ(manager->getFocused(), nullptr);
    EXPECT_EQ(manager->getComponentCount(), 1);
    EXPECT_TRUE(manager->moveFocus(true, 1.0f, 0.0f));
}

TEST_F(FocusNavigationTest, AControllerBackEndMayGoBeforeTheManagersThatHeardIt)
{
    auto backEnd = std::make_unique<ConnectedPad>();
    currentGamePad = backEnd.get();
    // A manager registers with the pad that is current during its construction, so backEnd is
    // installed just for this line.
    auto listener = std::make_unique<FocusManager>();
    currentGamePad = &pad;
    // Serves as an address to compare with and is not dereferenced, so it can still be used after
    // backEnd is gone.
    const Object* events = &backEnd->deviceEvents;
    ASSERT_TRUE(backEnd->deviceEvents.hasEventListenerOf(IGamePad::kConnectedEvent, listener.get()));
    ASSERT_TRUE(backEnd->deviceEvents.hasEventListenerOf(IGamePad::kDisconnectedEvent, listener.get()));
    // The manager holds the dispatcher through a tracked pointer, which the
    // dispatcher's death clears.
    auto pointersToEvents = [&] {
        int held = 0;
        if (const DataBindings* bindings = listener->getBindings())
            for (const auto& [variable, reference] : bindings->trackedReferences)
                held += reference.read(variable) == events ? 1 : 0;
        return held;
    };
    ASSERT_EQ(pointersToEvents(), 1);
    backEnd.reset();
    EXPECT_EQ(pointersToEvents(), 0);
    listener.reset();  // must not reach the dead back end's dispatcher
}

TEST_F(FocusNavigationTest, AScrollingManagerScrollsAndFollowsTheNearestComponent)
{
    auto scrolling = std::make_unique<ScrollingFocusManager>();
    scrolling->width = 100.0f;
    scrolling->height = 0.0f;
    Target a, b;
    scrolling->addComponent(&a, 0, 0);
    scrolling->addComponent(&b, 60, 0);
    EXPECT_EQ(scrolling->getFocused(), nullptr) << "no automatic focus";
    scrolling->activate(false, false);
    // The scroll position is now 20, which is 20 away from a and 40 from b, so a gets the focus.
    EXPECT_TRUE(scrolling->moveFocus(true, 20.0f, 0.0f));
    EXPECT_EQ(scrolling->getFocused(), &a);
    // 20 + 80 reaches the width of 100, where b at 60 is nearer than a at 0. This is also the end
    // of the range, so a further step of 1 fails.
    EXPECT_TRUE(scrolling->moveFocus(true, 80.0f, 0.0f));
    EXPECT_EQ(scrolling->scrollX, 100.0f);
    EXPECT_EQ(scrolling->getFocused(), &b);
    EXPECT_FALSE(scrolling->moveFocus(true, 1.0f, 0.0f));
    scrolling->scrollTo(false, 10.0f, 0.0f);
    EXPECT_EQ(scrolling->scrollX, 10.0f);
    // a and b are declared after the manager and so die before it; the focus is taken off them
    // first.
    scrolling->setFocus(nullptr);
}

}  // namespace
