/*
 * Plays whole exchanges with a confirmation window through the application's input queue and
 * checks the order in which button, window and layer report them. Records are queued, then routed
 * in one pass, so hit testing, key bindings and modality take part as they would not if a button
 * were sent the record directly. A shared log gathers entries from several dispatchers. The window
 * must be fully open before input is routed to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/LabelButton.h"

namespace {

// One log for several dispatchers, each entry named by where it came from.
class FlowLog : public Object {
public:
    // The callback receives just the event, so a small object per listened-to dispatcher supplies
    // the name.
    struct Source : public Object {
        Source(FlowLog* log, std::string name) : log(log), name(std::move(name)) {}
        void onEvent(Event* event) { log->entries.push_back(name + " " + std::to_string(event->type)); }
        FlowLog* log;
        std::string name;
    };
    void listen(EventDispatcher* dispatcher, const std::string& name, std::vector<int32_t> types)
    {
        sources.push_back(std::make_unique<Source>(this, name));
        for (int32_t type : types)
            dispatcher->addEventListener(type, FunctorWrapper(sources.back().get(), &Source::onEvent));
    }
    std::vector<std::string> entries;
    // Held by pointer because the listeners refer to these objects: their addresses stay the same
    // when the vector grows.
    std::vector<std::unique_ptr<Source>> sources;
};

// Records routed by the application as the update thread routes the queue.
class ConfirmFlowTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // Set before the window is built, since a button refuses key bindings while no keyboard is
        // available.
        keyboardAvailable = true;
        application = new VelmarApplication();
        application->setLoadingPause(false);
        application->setLayer2D(screen);
        confirm = new ConfirmWindow();
        confirm->setPartColor(kPartBackground, 0x303030, 300.0f, 160.0f);
        confirm->setMessage("Leave the game?");
        screen->addWindow(confirm);
    }
    void TearDown() override
    {
        // This dispatcher is shared by the window class, so a test's listeners would otherwise
        // remain after their log is gone.
        Window::classDispatcher.removeAllEventListeners();
        application->setLayer2D(nullptr);
        screen = nullptr;  // the application released it
        delete application;
        flushReleasedObjects();
        keyboardAvailable = false;
        // The queue count is global; resetting it keeps unread records out of the next test.
        inputEventCount = 0;
        UITest::TearDown();
    }
    void queue(InputEvent event)
    {
        InputEvent* slot = getInputEventSlot();
        ASSERT_NE(slot, nullptr);
        *slot = event;
    }
    // Layout is validated after the input, so changes made by the listeners are in place before
    // the test goes on.
    void route()
    {
        application->processInput();
        DisplayObject::validateInvalidatedObjects();
    }
    // Animated, as the application opens its windows: the transition fades it in.
    void open()
    {
        confirm->show(true, -1);
        frames(20);
        ASSERT_TRUE(confirm->isOpen());
        ASSERT_FALSE(confirm->isOpening());
    }
    // Input records use screen coordinates, so the local centre is converted through the node's
    // parents, wherever the window was placed.
    Vec2 centreOf(DisplayObject* node)
    {
        const Vec3 p = node->localToGlobal(Vec3{node->width / 2.0f, node->height / 2.0f, 0.0f});
        return Vec2{p.x, p.y};
    }

    VelmarApplication* application = nullptr;
    ConfirmWindow* confirm = nullptr;
};

TEST_F(ConfirmFlowTest, ATapOnOKConfirmsInTheOrderOfButtonWindowAndLayerEvents)
{
    open();
    ASSERT_TRUE(confirm->isOpen());
    EXPECT_EQ(confirm->modalType, Window::kConfirmType);
    EXPECT_TRUE(screen->isBackdropEnabled());
    FlowLog log;
    // In the entries below, 1937, 1938 and 1939 are the button's press, release and click, 5600 is
    // confirmed, 5500 closed and 21214 the layer's window-closed event.
    log.listen(confirm->getConfirmButton(), "ok", {kButtonPress, kButtonRelease, kButtonClick});
    log.listen(confirm, "window", {ConfirmWindow::kConfirmedEvent, ConfirmWindow::kCancelledEvent,
                                   Window::kClosedEvent});
    log.listen(&Window::classDispatcher, "every window", {Window::kClosedEvent});
    log.listen(screen, "layer", {Layer2D::kWindowClosedEvent});

    const Vec2 ok = centreOf(confirm->getConfirmButton());
    queue(record(InputEvent::kPress, ok.x, ok.y, 0, 1));
    queue(record(InputEvent::kTapRelease, ok.x, ok.y, 0, 1));
    route();
    // The window hears its button through an any-event listener, which a
    // dispatcher calls before the listeners of the type: the whole closing
    // runs inside the click, before the click's own type listeners.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"ok 1937", "ok 1938", "window 5600", "window 5500",
                                                     "every window 5500", "layer 21214", "ok 1939"}));
    EXPECT_TRUE(confirm->getResult());
    EXPECT_FALSE(confirm->isOpen());
    // The backdrop is checked after some frames, as the closing does not have to clear it at once.
    frames(30);
    EXPECT_FALSE(screen->isBackdropEnabled());
}

TEST_F(ConfirmFlowTest, EscapeCancelsThroughTheCancelButton)
{
    open();
    FlowLog log;
    log.listen(confirm->getCancelButton(), "cancel", {kButtonClick});
    // Listened to as a counter-check: Escape must not click the close button too, so no "close"
    // entry may appear.
    log.listen(confirm->getCloseButton(), "close", {kButtonClick});
    log.listen(confirm, "window", {ConfirmWindow::kConfirmedEvent, ConfirmWindow::kCancelledEvent});
    queue(record(InputEvent::kKeyDown, 0, 0, kKeyEscape));
    queue(record(InputEvent::kKeyUp, 0, 0, kKeyEscape));
    route();
    // Cancelled comes before the click for the same reason as above: the window reacts inside the
    // click's dispatch.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"window 5601", "cancel 1939"}));
    EXPECT_FALSE(confirm->getResult());
    EXPECT_FALSE(confirm->isOpen());
}

TEST_F(ConfirmFlowTest, AListenerAddedForOneShowingIsGoneAfterTheAlertWasHidden)
{
    open();
    FlowLog log;
    log.listen(confirm, "window", {ConfirmWindow::kConfirmedEvent});
    // Hiding drops the listeners added to the window, so whoever wants the answer must listen
    // again for each showing.
    confirm->hide(true);
    frames(20);
    open();
    queue(record(InputEvent::kKeyDown, 0, 0, kKeyEnter));
    queue(record(InputEvent::kKeyUp, 0, 0, kKeyEnter));
    route();
    // Shows that Enter really did confirm, so the empty log means the listener is gone and not
    // that nothing happened.
    EXPECT_TRUE(confirm->getResult());
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(ConfirmFlowTest, APressUnderANewModalWindowEndsWithoutAClick)
{
    auto* below = new Button();
    below->setSize(100.0f, 40.0f);
    screen->addChild(below);
    // Moved to index 0 so that it lies beneath the window, which is already a child of the screen.
    screen->setChildIndex(below, 0);
    DisplayObject::validateInvalidatedObjects();
    FlowLog log;
    log.listen(below, "below", {kButtonPress, kButtonRelease, kButtonClick});
    queue(record(InputEvent::kPress, 20, 20, 0, 1));
    route();
    // No release record is queued. Opening the modal window ends the press itself, with a release
    // so the button does not stay down, and without a click.
    open();
    EXPECT_FALSE(below->isPressed());
    EXPECT_EQ(log.entries, (std::vector<std::string>{"below 1937", "below 1938"}));
}

}  // namespace
