/*
 * Checks the order in which a window's opening and closing are announced, first on the window and
 * then on a dispatcher shared by all windows. Listeners on both write into one log, so the order
 * across the two dispatchers can be compared directly. The shared dispatcher outlives the tests,
 * so listeners have to be taken off it again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/ui/Window.h"

namespace {

class Listener : public Object {
public:
    explicit Listener(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void onEvent(Event* event)
    {
        // An event with the wrong target gets a trailing " ?", which makes the comparison fail:
        // "window 5501" is a match, "window 5501 ?" is not.
        log.push_back(name + " " + std::to_string(event->type) + (event->target == expectedTarget ? "" : " ?"));
    }
    // A reference, so the vector must outlive the listener; the fixture owns it.
    std::vector<std::string>& log;
    std::string name;
    void* expectedTarget = nullptr;
};

class WindowEventsTest : public testing::Test {
protected:
    void TearDown() override { Window::classDispatcher.removeAllEventListeners(); }
    std::vector<std::string> log;
};

TEST_F(WindowEventsTest, OpenedAndClosedReachTheWindowFirstThenTheClassDispatcher)
{
    Window window;
    Listener own(log, "window");
    own.expectedTarget = &window;
    Listener everyWindow(log, "class");
    // An event's target is the dispatcher that sent it, so these listeners see the class
    // dispatcher and not the window.
    everyWindow.expectedTarget = &Window::classDispatcher;
    window.addEventListener(Window::kOpenedEvent, FunctorWrapper(&own, &Listener::onEvent));
    window.addEventListener(Window::kClosedEvent, FunctorWrapper(&own, &Listener::onEvent));
    Window::classDispatcher.addEventListener(Window::kOpenedEvent, FunctorWrapper(&everyWindow, &Listener::onEvent));
    Window::classDispatcher.addEventListener(Window::kClosedEvent, FunctorWrapper(&everyWindow, &Listener::onEvent));

    window.onOpen();
    window.onClose();
    EXPECT_EQ(log, (std::vector<std::string>{"window 5501", "class 5501", "window 5500", "class 5500"}));

    log.clear();
    window.notifyClassDispatcher = false;
    window.onOpen();
    window.onClose();
    EXPECT_EQ(log, (std::vector<std::string>{"window 5501", "window 5500"}));
}

TEST_F(WindowEventsTest, AListenerThatRemovedItselfIsNotCalledByALaterOpening)
{
    auto* listener = new Listener(log, "gone");
    const FunctorWrapper callback(listener, &Listener::onEvent);
    Window::classDispatcher.addEventListener(Window::kOpenedEvent, callback);
    // The same wrapper serves for adding and removing, so the entry can be matched. It has to go
    // before the delete, or the opening below would call a destroyed object.
    Window::classDispatcher.removeEventListener(Window::kOpenedEvent, callback);
    delete listener;
    Window window;
    window.onOpen();
    EXPECT_TRUE(log.empty());
}

}  // namespace
