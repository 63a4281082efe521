/*
 * Checks the top layer: message column, alert and confirm windows, ping read-out, software cursor,
 * screen transitions and text input. The tests call the layer directly and then advance time with
 * step, which sends the global frame events by hand and deletes released objects; at the fixture's
 * 60 frames per second, step(60) is one second. Several tests replace globals such as the current
 * mouse or game network with locals and put the saved values back before they end. Listeners
 * living on the stack are likewise taken off the top layer before they go out of scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/velmar/engine/app/TopLayerFixture.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/InputTextFieldWindow.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/LayoutManager.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/DataStoreHooks.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Records the type of each event it receives, in order, so that tests can count calls as well as
// tell them apart. It is registered by address and has to outlive its registration or be removed
// first.
class EventTypes : public Object {
public:
    void onEvent(Event* event) { types.push_back(event->type); }
    std::vector<int32_t> types;
};

// The application with a top layer of its own, frames stepped by hand.
class TopLayerTest : public TopLayerFixture {
protected:
    // The application goes first so that its releases are caught by the flush. Animations are
    // stopped after that, and one last frame lets the remaining frame work run out before the next
    // test.
    void TearDown() override
    {
        deleteApplication();
        flushReleasedObjects();
        stopAllAnimations();
        step(1);
    }
    // Plays frames without the application's own update. The flush sits between the events, so a
    // layer or window released during a frame is deleted within it, and pointers to it must not be
    // read after the call.
    void step(int count)
    {
        for (int i = 0; i < count; ++i) {
            dispatchGlobalEvent(11);
            dispatchGlobalEvent(12);
            dispatchGlobalEvent(14);
            flushReleasedObjects();
            dispatchGlobalEvent(15);
            DisplayObject::validateInvalidatedObjects();
        }
    }
    // Returns the labels in column order, oldest first. The pointers are good only until a step
    // lets a label fade out, so tests fetch them again after stepping.
    std::vector<LabelBox*> messages()
    {
        std::vector<LabelBox*> labels;
        for (int32_t i = 0; i < top->getMessageColumn()->getNumChildren(); ++i)
            labels.push_back(static_cast<LabelBox*>(top->getMessageColumn()->getChildAt(i)));
        return labels;
    }
};

TEST_F(TopLayerTest, ConstructionRegistersTheColumnAndPingAndFillsTheAlertTexts)
{
    LayoutManager* layout = top->getLayoutManager();
    // The entries are found by the name they were registered under, and asserted because the
    // checks below dereference them.
    LayoutEntry* column = layout->getEntry("layerMessages");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->component, top->getMessageColumn());
    EXPECT_EQ(column->alignment, 1);
    EXPECT_TRUE(column->sizeWithScale && column->scaled);
    LayoutEntry* ping = layout->getEntry("pingText");
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(ping->alignment, 6);
    EXPECT_EQ(ping->offsetX, 5.0f);
    EXPECT_EQ(ping->offsetY, 5.0f);
    EXPECT_TRUE(ping->sizeWithScale && ping->scaled);
    EXPECT_EQ(top->getPingText()->alpha, 0.0f);
    EXPECT_EQ(top->getMessageColumn()->margin, 10.0f);
    EXPECT_EQ(top->getMessageColumn()->spacing, 2.0f);

    const std::map<std::string, std::string> expected = {
        {"loading", "Loading..."},
        {"pleaseWait", "Please wait..."},
        {"GameCenter.notAvailable", "The Game Network is not available on this device."},
        {"GameCenter.notLoggedIn", "You must be logged into The Game Network."},
        {"IAP.connectionError", "Please make sure you are connected to the internet."},
        {"IAP.invalidProductError", "You are trying to buy an invalid or unavailable product."},
        {"IAP.permissionsError", "You do not have the necessary permissions to make purchases."},
        {"IAP.purchaseError", "There was a problem completing your purchase."},
        {"IAP.purchaseComplete", "Success!"},
    };
    // Compares the whole map, so an extra text fails the test just as a changed or absent one
    // does.
    EXPECT_EQ(top->getAlertTexts(), expected);
    EXPECT_EQ(top->getCursorSprite(), nullptr) << "no pointer device";
    EXPECT_EQ(FocusManager::getCursor()->getParent(), top);
}

TEST_F(TopLayerTest, OpeningAWindowKeepsTheCursorThenTheOverlayMessagesPingAndPinnedWindowOnTop)
{
    auto* pinned = new Window();
    top->setPinnedWindow(pinned);
    EXPECT_TRUE(pinned->isOpen());
    // An ordinary child added after the pinned window, which opening the alert then has to move
    // below the pinned one.
    top->addChild(new Sprite());
    AlertWindow* alert = top->showAlertMessage("Hello", -1);
    ASSERT_NE(alert, nullptr);
    const int32_t n = top->getNumChildren();
    // From the top down: transition overlay, message column, ping text, pinned window. The alert
    // that was just opened lies below all four.
    EXPECT_EQ(top->getChildIndex(top->getTransitionLayer()), n - 1);
    EXPECT_EQ(top->getChildIndex(top->getMessageColumn()), n - 2);
    EXPECT_EQ(top->getChildIndex(top->getPingText()), n - 3);
    EXPECT_EQ(top->getChildIndex(pinned), n - 4);
    EXPECT_LT(top->getChildIndex(alert), n - 4);

    // A new pinned window replaces and releases the old one.
    auto* next = new Window();
    top->setPinnedWindow(next);
    // No frame has been stepped since the replacement, so the released window can still be read.
    EXPECT_TRUE(pinned->isReleased());
    EXPECT_EQ(top->getPinnedWindow(), next);
    EXPECT_TRUE(next->isOpen());
}

TEST_F(TopLayerTest, ARepeatedMessageShowsOnceAndFadesDurationAndATenthAfterTheSecondCall)
{
    ASSERT_NE(top->showMessageDefault("Saved", -1, 1.0f), nullptr);
    // Half a second in, the second call restarts the time. Fading is due 1.0 + 0.1 s after it,
    // which is frame 66: at frame 60 the label is opaque, at frame 72 it is fading. Had the first
    // call's time held, the fade would have begun 36 frames after the second call.
    step(30);
    EXPECT_EQ(top->showMessageDefault("Saved", -1, 1.0f), nullptr) << "re-timed, not added";
    ASSERT_EQ(messages().size(), 1u);
    LabelBox* label = messages()[0];
    step(60);
    EXPECT_FLOAT_EQ(label->alpha, 1.0f) << "1.0 s after the second call";
    step(12);
    EXPECT_LT(label->alpha, 1.0f) << "1.2 s after it: fading";
    step(40);
    EXPECT_TRUE(messages().empty()) << "gone 0.6 s later and out of the column";
}

TEST_F(TopLayerTest, MessageModesDecideWhichLabelIsRetimed)
{
    top->showMessage("A", 0, 5.0f, -1);
    top->showMessage("B", 0, 5.0f, -1);
    // With kRetimeNewest only the last label is compared. That is B, so a second A is added and
    // the column reads A, B, A.
    EXPECT_NE(top->showMessage("A", 0, 5.0f, TopLayer::kRetimeNewest), nullptr) << "A is not the newest";
    EXPECT_EQ(messages().size(), 3u);
    // With kRetimeAny the whole column is searched, so an existing A gets new time and null is
    // returned.
    EXPECT_EQ(top->showMessage("A", 0, 5.0f, TopLayer::kRetimeAny), nullptr);
    EXPECT_EQ(messages().size(), 3u);
    EXPECT_NE(top->showMessage("B", 0, 5.0f, 7), nullptr) << "any other mode always adds";
    EXPECT_EQ(messages().size(), 4u);
    EXPECT_EQ(messages()[0]->getTextField()->getText(), "A");
    // The 20 is the column's margin of 10 on both sides.
    EXPECT_EQ(messages()[0]->getBackground()->width, top->width - 20.0f);
    EXPECT_EQ(messages()[0]->getBackground()->height, 30.0f);
}

TEST_F(TopLayerTest, KeptMessagesStayUntilRemovedOrCleared)
{
    // A negative duration keeps the label for good: 300 frames are five seconds, and both are
    // still there.
    top->showMessage("Waiting for players", 0, -1.0f, -1);
    top->showMessage("Other", 0, -1.0f, -1);
    step(300);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_FALSE(top->removeMessage("Nobody"));
    // The return value tells whether a label with that text was found. The label itself leaves the
    // column only after fading, hence the frames stepped before the count.
    EXPECT_TRUE(top->removeMessage("Waiting for players"));
    step(40);
    ASSERT_EQ(messages().size(), 1u);
    // A fade of 0.1 s takes 6 frames, so 10 are enough.
    top->clearMessages(0.1f);
    step(10);
    EXPECT_TRUE(messages().empty());
}

TEST_F(TopLayerTest, AlertsAreShownFromAPoolByTextOrKey)
{
    EventTypes events;
    top->addAnyEventListener(FunctorWrapper(&events, &EventTypes::onEvent));
    // An empty text or an unknown key opens no window and, as the count below shows, reports no
    // shown event.
    EXPECT_EQ(top->showAlertMessage("", -1), nullptr);
    EXPECT_EQ(top->showKeyedAlertMessage("no such key", -1), nullptr);

    AlertWindow* first = top->showAlertMessage("One", -1);
    AlertWindow* second = top->showAlertMessage("Two", -1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "the first is open";
    EXPECT_EQ(first->modalType, 5504);
    EXPECT_EQ(first->getBackground()->width, 200.0f);
    EXPECT_EQ(first->getBackground()->height, 120.0f);

    // A keyed alert takes its key as its name and its message from the alert texts, so a later
    // call with that key finds the same window.
    AlertWindow* keyed = top->showKeyedAlertMessage("loading", -1);
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->name, "loading");
    EXPECT_EQ(keyed->getMessage(), "Loading...");
    // Changes the stored text only; the open window gets it with the next keyed call.
    top->setAlertText("loading", "Still loading...");
    EXPECT_EQ(top->showKeyedAlertMessage("loading", -1), keyed) << "the open one, updated";
    EXPECT_EQ(keyed->getMessage(), "Still loading...");
    EXPECT_EQ(top->getAlerts().size(), 3u);
    EXPECT_EQ(top->createAlert("loading", "x", false), nullptr) << "the name is taken";

    top->closeAlert("loading");
    top->closeAlert("unknown");
    EXPECT_FALSE(keyed->isOpen());
    int shown = 0, closed = 0;
    for (int32_t type : events.types) {
        shown += type == TopLayer::kAlertShownEvent;
        closed += type == TopLayer::kAlertClosedEvent;
    }
    // One, Two and the two calls for the loading key: updating a window that is already open
    // reports as shown too.
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(closed, 2) << "an unknown name still reports";

    // The closed window has to finish its close transition before the pool counts it as idle. Once
    // reused it no longer answers to its old key.
    step(30);
    EXPECT_EQ(top->showAlertMessage("Three", -1), keyed) << "an idle window is reused, its name cleared";
    EXPECT_EQ(keyed->name, "");
    top->closeAllAlerts();
    EXPECT_FALSE(first->isOpen());
    EXPECT_FALSE(second->isOpen());
    EXPECT_FALSE(keyed->isOpen());
    // The recorder is a local, and the top layer outlives it until TearDown.
    top->removeListenersOfObject(&events);
}

TEST_F(TopLayerTest, ConfirmationsCallBackOnConfirmAndNamedAlertsLeaveThePool)
{
    EventTypes confirmed;
    ConfirmWindow* confirm = top->showConfirm("Leave?", FunctorWrapper(&confirmed, &EventTypes::onEvent), -1);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isConfirm);
    EXPECT_EQ(confirm->getBackground()->width, 250.0f);
    // Stands in for pressing the confirm button; the callback receives the event itself.
    confirm->dispatchEvent(ConfirmWindow::kConfirmedEvent);
    EXPECT_EQ(confirmed.types, (std::vector<int32_t>{ConfirmWindow::kConfirmedEvent}));
    EXPECT_EQ(top->showConfirm("", FunctorWrapper(&confirmed, &EventTypes::onEvent), -1), nullptr);

    AlertWindow* named = top->showKeyedAlertMessage("pleaseWait", -1);
    ASSERT_NE(named, nullptr);
    // Unlike closeAlert, which leaves the window in the pool for reuse, this takes it out of layer
    // and pool and releases it. The window is still readable below because no frame is stepped.
    top->closeAlertNamed("pleaseWait");
    EXPECT_EQ(top->findAlertNamed("pleaseWait"), nullptr);
    EXPECT_EQ(named->getParent(), nullptr);
    EXPECT_TRUE(named->isReleased()) << "out of the layer and the pool, it is let go";
    top->closeAlertNamed("pleaseWait");  // nothing for an unknown name
}

// A game network in an online match with a given ping.
class MatchNetwork : public IGameNetwork {
public:
    bool isInOnlineMatch() override { return inMatch; }
    bool inMatch = true;
};

TEST_F(TopLayerTest, ThePingReadOutIsColouredByTheRoundTripTime)
{
    // The network is a local installed through a global, so the saved pointer must be put back
    // before the test ends.
    MatchNetwork network;
    IGameNetwork* saved = currentGameNetwork;
    currentGameNetwork = &network;
    struct Case {
        int32_t ping;
        bool inMatch;
        bool showPing;
        float alpha;
        // A colour of -1 marks a case where the read-out is hidden, so its colour and text are not
        // checked.
        int32_t colour;
    };
    // The cases sit on both sides of each limit: up to 100 is green, 101 to 250 yellow, 251 and
    // above red. A ping of 0, no online match or showPing switched off hides the text.
    const Case cases[] = {
        {100, true, true, 0.6f, 0x66FF66}, {101, true, true, 0.6f, 0xFFFF66}, {250, true, true, 0.6f, 0xFFFF66},
        {251, true, true, 0.6f, 0xFF6666}, {0, true, true, 0.0f, -1},         {80, false, true, 0.0f, -1},
        {80, true, false, 0.0f, -1},
    };
    for (const Case& c : cases) {
        network.roundTripTime = c.ping;
        network.inMatch = c.inMatch;
        top->showPing = c.showPing;
        top->update();
        EXPECT_FLOAT_EQ(top->getPingText()->alpha, c.alpha) << c.ping;
        if (c.colour >= 0) {
            EXPECT_EQ(top->getPingText()->getColor(), c.colour) << c.ping;
            EXPECT_EQ(top->getPingText()->getText(), "Ping: " + std::to_string(c.ping));
        }
    }
    currentGameNetwork = saved;
}

// A pointer device that asks for the software cursor.
class DesktopMouse : public Mouse {
public:
    DesktopMouse() { softwareCursor = true; }
};

TEST_F(TopLayerTest, TheSoftwareCursorFollowsThePointerAtItsSizeAndHidesUnlessAWindowWantsIt)
{
    DesktopMouse mouse;
    Mouse* saved = currentMouse;
    currentMouse = &mouse;
    const float savedScale = screenScale;
    // A new top layer is made once the mouse is in place, because the fixture's own was built
    // without a pointer device and has no cursor sprite. From here on the test works with
    // desktopTop, not top.
    auto* desktopTop = new TopLayer();
    application->setTopLayer(desktopTop);
    Sprite* cursor = desktopTop->getCursorSprite();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->width, 20.0f);

    screenScale = 2.0f;
    mouse.x = 100.0f;
    mouse.y = 50.0f;
    // At a scale of 2 the floor is 50 / 2 = 25, which wins over the 10 asked for. In the second
    // call the limit of 20 wins over that floor, so the cursor becomes 20 wide.
    desktopTop->setCursorSize(10.0f, 9999.0f);
    step(1);
    EXPECT_EQ(cursor->width, 25.0f) << "at least 50 / screen scale";
    EXPECT_EQ(cursor->height, 25.0f);
    EXPECT_EQ(cursor->x, 100.0f);
    EXPECT_EQ(cursor->y, 50.0f);
    desktopTop->setCursorSize(10.0f, 20.0f);
    step(1);
    EXPECT_EQ(cursor->width, 20.0f);

    AlertWindow* alert = desktopTop->showAlertMessage("Pointer wanted", -1);
    alert->showsMouseCursor = true;
    EXPECT_EQ(desktopTop->getChildIndex(cursor), desktopTop->getNumChildren() - 1) << "topmost";
    mouse.hideCursor();
    EXPECT_EQ(cursor->alpha, 1.0f) << "the open window asks for the cursor";
    // With no open window asking for it, the same hideCursor call now takes effect.
    alert->showsMouseCursor = false;
    mouse.hideCursor();
    EXPECT_EQ(cursor->alpha, 0.0f);
    mouse.showCursor();
    EXPECT_EQ(cursor->alpha, 1.0f);

    // Both globals are restored before mouse goes out of scope, since TearDown still steps a
    // frame.
    screenScale = savedScale;
    currentMouse = saved;
}

TEST_F(TopLayerTest, TransitionStylesFadeBarsOrNothing)
{
    EventTypes finished;
    top->addEventListener(Layer::kTransitionFinishedEvent, FunctorWrapper(&finished, &EventTypes::onEvent));
    DisplayObject* overlay = top->getTransitionLayer();

    top->transitionStyle = TopLayer::kTransitionNone;
    // Zero tells the caller there is nothing to wait for, and no cover is made.
    EXPECT_EQ(top->transitionOut(), 0);
    EXPECT_EQ(top->transitionIn(), 0);
    EXPECT_EQ(overlay->getNumChildren(), 0);

    top->transitionStyle = TopLayer::kTransitionFade;
    EXPECT_EQ(top->transitionOut(), 1);
    ASSERT_EQ(overlay->getNumChildren(), 1);
    DisplayObject* cover = overlay->getChildAt(0);
    EXPECT_EQ(cover->alpha, 0.0f);
    // 24 frames are 0.4 s at 60 per second: the cover is fully opaque, but the finished event
    // comes one frame later, so the screen changes only behind a full cover.
    step(24);
    EXPECT_FLOAT_EQ(cover->alpha, 1.0f);
    EXPECT_TRUE(finished.types.empty());
    step(1);
    EXPECT_EQ(finished.types.size(), 1u) << "0.4 s and a frame after the start";
    step(4);
    EXPECT_EQ(overlay->getNumChildren(), 0) << "the cover goes after it held";

    top->transitionStyle = TopLayer::kTransitionBars;
    EXPECT_EQ(top->transitionOut(), 1);
    // x = -50, 10, ... 490: every 60 while below the screen width + 50.
    ASSERT_EQ(overlay->getNumChildren(), 10);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(overlay->getChildAt(i)->name, "transitionBar");
        EXPECT_FLOAT_EQ(overlay->getChildAt(i)->x, -50.0f + 60.0f * static_cast<float>(i));
    }
    // One second is enough for even the last bar to reach its full width.
    step(60);
    EXPECT_FLOAT_EQ(overlay->getChildAt(9)->scaleX, 1.0f);
    // Bars stay after the out transition and need this call to remove them, whereas the fade's
    // cover went without one.
    EXPECT_EQ(top->transitionIn(), 1);
    step(60);
    EXPECT_EQ(overlay->getNumChildren(), 0) << "the next screen's in-transition takes the bars away";
    top->removeListenersOfObject(&finished);
}

TEST_F(TopLayerTest, TheApplicationMakesAFadingTopLayerForAScreenWithoutOne)
{
    // The step flushes released objects, so top must not be used after this; the test reads the
    // global topLayer instead.
    application->setTopLayer(nullptr);
    step(1);
    ASSERT_TRUE(application->setState(3));
    ASSERT_NE(topLayer, nullptr);
    EXPECT_EQ(topLayer->transitionStyle, TopLayer::kTransitionFade);
    EXPECT_TRUE(isScreenTransitionRunning());
    // The limit of 120 updates, two seconds, turns a transition that never ends into a failed
    // check instead of a hang.
    for (int i = 0; i < 120 && application->getState() != 3; ++i)
        application->update();
    EXPECT_EQ(application->getState(), 3);
}

TEST_F(TopLayerTest, TheFreeFunctionAndTheDataStoresWarningShowMessages)
{
    showMessage("Low on space", -1, 2.0f);
    ASSERT_EQ(messages().size(), 1u);
    ASSERT_NE(showMessageHook, nullptr);
    // The hook only queues the message for the update thread, so the count stays at 1 until that
    // queue is drained by hand.
    showMessageHook("From the store", -1, 2.0f);
    EXPECT_EQ(messages().size(), 1u) << "carried over to the update thread";
    drainFunctorQueue(kUpdateThreadQueue);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1]->getTextField()->getText(), "From the store");
}

TEST_F(TopLayerTest, TextInputWindowsAreMadePerRequest)
{
    InputTextFieldWindow* window = top->showTextInput("Name your fortress", FunctorWrapper(), "", 0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->removeWhenClosed);
    EXPECT_EQ(window->layer, top);
    // With 0 passed as the last argument, the length limit becomes 256.
    EXPECT_EQ(window->maxLength, 256);
    EXPECT_EQ(window->getTitle()->getText(), "Name your fortress");
    EXPECT_TRUE(window->isOpen());
    window->hide(true);
    step(20);
    // The window may have been deleted during the steps, so it is only searched for by address and
    // not read.
    const std::vector<Window*>& registered = top->getWindows();
    EXPECT_EQ(std::find(registered.begin(), registered.end(), window), registered.end())
        << "it leaves the layer once its close transition ends";
}

TEST_F(TopLayerTest, AClosedTextInputWindowNoLongerReachesItsCallback)
{
    EventTypes entered;
    InputTextFieldWindow* window =
        top->showTextInput("Name", FunctorWrapper(&entered, &EventTypes::onEvent), "", 12);
    step(15);
    window->dispatchEvent(InputTextFieldWindow::kTextEnteredEvent);
    EXPECT_EQ(entered.types.size(), 1u) << "heard while open";
    // Closed without stepping a frame, so the window can still dispatch. The count staying at 1
    // shows that the callback was dropped on closing, not that the window was gone.
    window->hide(false);
    window->dispatchEvent(InputTextFieldWindow::kTextEnteredEvent);
    EXPECT_EQ(entered.types.size(), 1u) << "its listeners went when it closed";
}

}  // namespace
