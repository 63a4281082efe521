/*
 * Follows windows, alerts and confirmations through opening, transitions, layout, input and
 * closing. The tests call onOpen and onClose, then either step frames until the animation ends or
 * call the finishing method by hand. Each opening and closing moves shared state, such as the
 * window count, the list of active focus managers and the cursor counter, so the fixture resets
 * what the tests compare. Where a touch or key is sent, 0 means it was consumed and 1 that it
 * travels on.
 */
#include <gtest/gtest.h>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"

namespace {

class ConnectedPad : public IGamePad {
public:
    ConnectedPad() { supported = true; }
    // Only controller 0 answers, so the windows see exactly one pad.
    bool isConnected(int32_t controller) override { return controller == 0; }
};

class WindowTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The tests compare with absolute numbers, so both counters start from known values
        // whatever an earlier test left.
        FocusManager::cursorCounter = 1;
        Window::openWindowCount = 0;
        keyboardAvailable = true;
        currentGamePad = &pad;
    }
    void TearDown() override
    {
        // Class listeners go first, so the windows destroyed with the screen can no longer reach
        // logs that ended with the test body.
        Window::classDispatcher.removeAllEventListeners();
        UITest::TearDown();
        keyboardAvailable = false;
        // The fixture's pad is about to be destroyed, so the global pointer must not keep its
        // address.
        currentGamePad = IGamePad::getInstance();
    }
    template <class W>
    W* make(float w = 200.0f, float h = 100.0f)
    {
        auto* window = new W();
        // The background gives the window its size. The validation below settles that before a
        // test reads a position or size.
        window->setPartColor(kPartBackground, 0x202020, w, h);
        screen->addChild(window);
        DisplayObject::validateInvalidatedObjects();
        return window;
    }
    ConnectedPad pad;
};

TEST_F(WindowTest, OpeningCountsActivatesTheWindowsOwnFocusAndAnnouncesIt)
{
    Window* window = make<Window>();
    EXPECT_EQ(window->width, 200.0f) << "sized by its background";
    EventLog own;
    own.listenTo(window);
    EventLog every;
    every.listenTo(&Window::classDispatcher);

    window->onOpen();
    EXPECT_TRUE(window->isOpen());
    EXPECT_TRUE(window->isOpening());
    EXPECT_EQ(Window::openWindowCount, 1);
    EXPECT_TRUE(window->getFocusManager().isActive());
    EXPECT_TRUE(window->getFocusManager().isModal());
    EXPECT_EQ(FocusManager::activeManagers.front(), &window->getFocusManager());
    // Opening takes the counter from 1 to 0, and openFinished gives it back. A transition that
    // never finished would leave it one short.
    EXPECT_EQ(FocusManager::cursorCounter, 0);
    EXPECT_EQ(own.take(), std::vector<int32_t>{Window::kOpenedEvent});
    EXPECT_EQ(every.take(), std::vector<int32_t>{Window::kOpenedEvent});
    window->onOpen();  // already open: counted once
    EXPECT_EQ(Window::openWindowCount, 1);
    window->openFinished();
    EXPECT_EQ(FocusManager::cursorCounter, 1);

    window->onClose();
    EXPECT_FALSE(window->isOpen());
    EXPECT_TRUE(window->isClosing());
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(Window::openWindowCount, 0);
    EXPECT_FALSE(window->getFocusManager().isActive());
    // The log was emptied after the first opening, so this opened event comes from the repeated
    // onOpen: the window is counted once but announces itself again.
    EXPECT_EQ(own.take(), (std::vector<int32_t>{Window::kOpenedEvent, Window::kClosedEvent}));
    // Re-opened during its close transition: the close finishes first.
    window->onOpen();
    EXPECT_FALSE(window->isClosing());
    // Had the interrupted close not been finished first, its share of the counter would be lost;
    // instead it reads 0, as in the first opening.
    EXPECT_EQ(FocusManager::cursorCounter, 0);
    window->openFinished();
    window->onClose();
    window->closeFinished();
    EXPECT_EQ(FocusManager::cursorCounter, 1);
}

TEST_F(WindowTest, ClosingDuringTheOpenTransitionLeavesTheCursorCounterWhereItStarted)
{
    // The metrics are shared and the fixture does not reset them, so a test about centring sets
    // its own.
    screenMetrics.screenWidth = 480.0f;
    screenMetrics.screenHeight = 320.0f;
    Window* window = make<Window>();
    window->onOpen();
    window->playOpenAnimation();
    EXPECT_TRUE(window->isCentredByTransition());
    EXPECT_FLOAT_EQ(window->alpha, 0.0f);
    EXPECT_FLOAT_EQ(window->scaleX, 0.9f);
    frames(3);
    window->onClose();  // runs the open's end first
    window->playCloseAnimation();
    frames(20);
    EXPECT_FALSE(window->isClosing());
    EXPECT_EQ(FocusManager::cursorCounter, 1);
    EXPECT_FLOAT_EQ(window->alpha, 0.0f);
    EXPECT_FLOAT_EQ(window->scaleX, 0.9f);
    // The closed window stays centred at its reduced scale: 0.9 * 200 = 180 wide, so x is (480 -
    // 180) / 2 = 150.
    EXPECT_FLOAT_EQ(window->x, (480.0f - 0.9f * 200.0f) * 0.5f);
}

TEST_F(WindowTest, TheOpenTransitionCentresTheWindowAndEndsTheOpening)
{
    screenMetrics.screenWidth = 480.0f;
    screenMetrics.screenHeight = 320.0f;
    Window* window = make<Window>();
    window->onOpen();
    window->playOpenAnimation();
    // At full size x is (480 - 200) / 2 = 140. Starting at scale 0.9 the window is 20 narrower,
    // and half of that moves it to 150.
    EXPECT_FLOAT_EQ(window->x, 140.0f + 200.0f * 0.1f * 0.5f);
    frames(20);
    EXPECT_FALSE(window->isOpening());
    EXPECT_FLOAT_EQ(window->x, 140.0f);
    EXPECT_FLOAT_EQ(window->y, 110.0f);
    EXPECT_FLOAT_EQ(window->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(window->alpha, 1.0f);
    // A new screen size keeps it centred.
    screenMetrics.screenWidth = 568.0f;
    // Changing the metrics alone moves nothing; this event makes the window centre itself again,
    // at (568 - 200) / 2 = 184.
    dispatchGlobalEvent(21);
    EXPECT_FLOAT_EQ(window->x, 184.0f);
}

TEST_F(WindowTest, AnOpenWindowTakesTouchesOnItsRectangleOnly)
{
    Window* window = make<Window>();
    window->setPosition(100.0f, 100.0f, 0.0f);
    DisplayObject::validateInvalidatedObjects();
    // The window covers x 100 to 300 and y 100 to 200, so (150, 150) is inside and (50, 50)
    // outside. The layer is set by hand here and cleared again at the end.
    window->layer = screen;
    EXPECT_EQ(send(window, record(InputEvent::kPress, 150, 150)), 1) << "closed and registered: never";
    window->onOpen();
    EXPECT_EQ(send(window, record(InputEvent::kPress, 150, 150)), 0);
    EXPECT_EQ(send(window, record(InputEvent::kPress, 50, 50)), 1);
    window->passTouchesThrough = true;
    EXPECT_EQ(send(window, record(InputEvent::kPress, 150, 150)), 1);
    window->passTouchesThrough = false;
    window->disable();
    EXPECT_EQ(send(window, record(InputEvent::kPress, 150, 150)), 1);
    window->enable();
    window->onClose();
    window->layer = nullptr;
}

TEST_F(WindowTest, TheLayoutPlacesTitleAndCloseButtonInsideTheTopRightAndKeepsAnEmptyBackgroundsSize)
{
    Window* window = make<Window>();
    Button* close = window->getCloseButton();
    EXPECT_EQ(close->getKey(), kKeyEscape);
    EXPECT_EQ(close->getGamepadButton(), kPadB);
    close->setPartColor(kPartBackground, 0xFF0000, 20.0f, 20.0f);
    window->updateLayout();
    // The button keeps a margin of 10 to the right and top edges: x is 170 and y is 70, with y
    // growing upwards.
    EXPECT_FLOAT_EQ(close->x, 200.0f - 20.0f - 10.0f);
    EXPECT_FLOAT_EQ(close->y, 100.0f - 20.0f - 10.0f);
    EXPECT_FLOAT_EQ(window->getTitle()->x, 10.0f);
    // A width of 0 makes the background empty, so the window keeps its whole size and the new
    // height of 50 is ignored too.
    window->setPartColor(kPartBackground, 0x202020, 0.0f, 50.0f);
    EXPECT_FLOAT_EQ(window->width, 200.0f);
    EXPECT_FLOAT_EQ(window->height, 100.0f);
}

TEST_F(WindowTest, APendingShowIsCancelledByClosing)
{
    Window* window = make<Window>();
    window->showAfter(2.0f);
    EXPECT_TRUE(window->isShowScheduled());
    window->onOpen();
    // Without the cancellation, the show still pending from above would bring the window back
    // after it was closed.
    window->onClose();
    EXPECT_FALSE(window->isShowScheduled());
}

TEST_F(WindowTest, ADelayedShowAndHideHappenWhenTheirTimeIsUp)
{
    auto* window = new Window();
    window->setPartColor(kPartBackground, 0x202020, 200.0f, 100.0f);
    screen->addWindow(window);
    window->showAfter(0.5f);
    // Half a second is 30 frames. Checking at 28 and again at 30 catches a timer that fires early
    // or late.
    frames(28);
    EXPECT_FALSE(window->isOpen());
    frames(2);
    EXPECT_TRUE(window->isOpen());
    EXPECT_FALSE(window->isShowScheduled());
    window->hideAfter(0.5f);
    frames(28);
    EXPECT_TRUE(window->isOpen());
    frames(2);
    EXPECT_FALSE(window->isOpen());
}

TEST_F(WindowTest, AnAlertIsNotClosedByThePressThatOpenedIt)
{
    AlertWindow* alert = make<AlertWindow>();
    EXPECT_EQ(alert->modalType, Window::kAlertType);
    EXPECT_TRUE(alert->capturesKeys);
    EXPECT_FALSE(alert->showsMouseCursor);
    Button* close = alert->getCloseButton();
    alert->onOpen();
    EXPECT_FALSE(alert->isEnabled());
    EXPECT_EQ(close->getExtraGamepadButtons().count(kPadA), 0u);
    // During the opening the alert is disabled and its close button does not yet know pad button
    // A, so the press passes by. openFinished adds the button, and the same press is then
    // consumed.
    EXPECT_EQ(send(close, record(InputEvent::kButtonDown, 0, 0, kPadA)), 1);
    alert->openFinished();
    EXPECT_EQ(close->getExtraGamepadButtons().count(kPadA), 1u);
    EXPECT_EQ(send(close, record(InputEvent::kButtonDown, 0, 0, kPadA)), 0);
    alert->setMessageFormat("%d new", 2);
    EXPECT_EQ(alert->getMessage(), "2 new");
    // Keys never travel past an alert, whatever its children did.
    EXPECT_EQ(send(alert, record(InputEvent::kKeyDown, 0, 0, kKeyA)), 0);
}

TEST_F(WindowTest, AConfirmationReportsWhichButtonClosedIt)
{
    struct Case {
        bool confirm;
        int32_t event;
    } cases[] = {{true, ConfirmWindow::kConfirmedEvent}, {false, ConfirmWindow::kCancelledEvent}};
    for (const Case& c : cases) {
        // A new window for each case, released and flushed before the next, so no result carries
        // over.
        ConfirmWindow* confirm = make<ConfirmWindow>();
        EXPECT_EQ(confirm->modalType, Window::kConfirmType);
        EXPECT_EQ(confirm->getConfirmButton()->getLabel(), "OK");
        EXPECT_EQ(confirm->getCancelButton()->getLabel(), "Cancel");
        confirm->onOpen();
        EXPECT_TRUE(confirm->isEnabled()) << "a confirmation stays enabled";
        EventLog log;
        // Listening starts after onOpen, which keeps the opened event out: the choice must be the
        // only entry.
        log.listenTo(confirm);
        LabelButton* button = c.confirm ? confirm->getConfirmButton() : confirm->getCancelButton();
        const int32_t key = c.confirm ? kKeyEnter : kKeyEscape;
        send(button, record(InputEvent::kKeyDown, 0, 0, key));
        send(button, record(InputEvent::kKeyUp, 0, 0, key));
        EXPECT_EQ(confirm->getResult(), c.confirm);
        EXPECT_EQ(log.take(), std::vector<int32_t>{c.event});
        screen->removeChildAndRelease(confirm);
        flushReleasedObjects();
    }
    // The close button reports no choice.
    ConfirmWindow* confirm = make<ConfirmWindow>();
    confirm->onOpen();
    EventLog log;
    log.listenTo(confirm);
    send(confirm->getCloseButton(), record(InputEvent::kKeyDown, 0, 0, kKeyEscape));
    send(confirm->getCloseButton(), record(InputEvent::kKeyUp, 0, 0, kKeyEscape));
    // The result is false after cancelling as well as here; only the cancelled event tells the two
    // apart.
    EXPECT_FALSE(confirm->getResult());
    EXPECT_TRUE(log.take().empty());
}

TEST_F(WindowTest, ConfirmationButtonsSitAtTheRightOrCentredAndSwapOnRequest)
{
    ConfirmWindow* confirm = make<ConfirmWindow>(300.0f, 120.0f);
    confirm->getCancelButton()->setPartColor(kPartBackground, 0x999999, 60.0f, 30.0f);
    confirm->updateLayout();
    LabelButton* ok = confirm->getConfirmButton();
    LabelButton* cancel = confirm->getCancelButton();
    // The confirm button is 100 wide and sits 10 from the right edge, at 190, with the cancel
    // button one gap to its left.
    EXPECT_FLOAT_EQ(ok->x, 300.0f - 10.0f - 100.0f);
    EXPECT_FLOAT_EQ(cancel->x + cancel->width + confirm->buttonGap, ok->x);
    EXPECT_FLOAT_EQ(ok->y, 10.0f);
    confirm->swapButtons = true;
    confirm->centreButtons = true;
    confirm->updateLayout();
    // The row of 100 + 10 + 60 = 170 leaves 130 of the 300, so it starts at 65, now with the
    // confirm button first.
    EXPECT_FLOAT_EQ(ok->x, (300.0f - 100.0f - 60.0f - 10.0f) * 0.5f);
    EXPECT_LT(ok->x, cancel->x);

    auto* replacement = new LabelButton();
    // The argument comes back even for a key that takes no button, so the return value does not
    // show whether it was installed.
    EXPECT_EQ(confirm->setButton(kPartContent, replacement), replacement) << "only 1004 and 1005";
    EXPECT_EQ(confirm->setButton(kPartCancel, replacement), replacement);
    EXPECT_EQ(confirm->getCancelButton(), replacement);
    // The key and pad button belong to the place in the window: a replacement receives them
    // without the caller setting anything.
    EXPECT_EQ(replacement->getKey(), kKeyEscape);
    EXPECT_EQ(replacement->getGamepadButton(), kPadB);
    EXPECT_EQ(replacement->keyBadgeAlignX, 2);
    flushReleasedObjects();
}

}  // namespace
