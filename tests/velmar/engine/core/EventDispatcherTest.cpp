/*
 * Checks who an EventDispatcher calls, in what order, and what happens when listeners change
 * during a dispatch. A dispatch works on a snapshot of the list, so a change made by a callback
 * shows in later or nested dispatches but not in the one that is running. Recorder writes calls
 * into a shared string, while Scenario and SelfRemover change the dispatcher from inside their
 * callbacks. The last tests use the process-wide event bus, also from several threads, and must
 * remove their listeners because the bus outlives each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "velmar/engine/core/ButtonEvent.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/GlobalEvents.h"

namespace {

// Several recorders can write to the same string, so the text shows the order of calls across
// objects. The string belongs to the test and must outlive every dispatch that reaches the
// recorder.
class Recorder : public Object {
public:
    std::string* log = nullptr;
    std::string tag;
    Recorder(std::string* log, std::string tag) : log(log), tag(std::move(tag)) {}
    void onEvent(Event* e) { *log += tag + std::to_string(e->type) + " "; }
};

TEST(EventDispatcherTest, AnyEventListenersFirstThenInsertionOrder)
{
    std::string log;
    EventDispatcher d;
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int i = 1; i <= 8; ++i) {
        recorders.push_back(std::make_unique<Recorder>(&log, std::to_string(i) + ":"));
        d.addEventListener(5, FunctorWrapper(recorders.back().get(), &Recorder::onEvent));
    }
    Recorder any(&log, "any:");
    // Added after the eight typed listeners but called before them, which shows that the any-event
    // list is a separate first pass.
    d.addAnyEventListener(FunctorWrapper(&any, &Recorder::onEvent));
    // A second registration of the first recorder, under type 6. It must not show up when type 5
    // is dispatched.
    d.addEventListener(6, FunctorWrapper(recorders.front().get(), &Recorder::onEvent));

    d.dispatchEvent(5);
    EXPECT_EQ(log, "any:5 1:5 2:5 3:5 4:5 5:5 6:5 7:5 8:5 ");

    // An event whose own type is the any-event type reaches those listeners twice.
    log.clear();
    d.dispatchEvent(EventDispatcher::kAnyEvent);
    EXPECT_EQ(log, "any:-987654321 any:-987654321 ");
}

// A: first time, removes C and adds D. B: first time, dispatches 5 again (nested).
class Scenario : public Object {
public:
    EventDispatcher dispatcher;
    std::string log;
    // A runs three times in the test. Without this flag it would add D again on each call.
    bool aChanged = false;
    bool bNested = false;

    void a(Event*)
    {
        log += "A ";
        if (!aChanged) {
            aChanged = true;
            dispatcher.removeEventListener(5, FunctorWrapper(this, &Scenario::c));
            dispatcher.addEventListener(5, FunctorWrapper(this, &Scenario::d));
        }
    }
    void b(Event*)
    {
        log += "B ";
        if (!bNested) {
            // Set before the nested dispatch because that dispatch calls B again; otherwise B
            // would keep dispatching without end.
            bNested = true;
            dispatcher.dispatchEvent(5);
        }
    }
    void c(Event*) { log += "C "; }
    void d(Event*) { log += "D "; }
};

TEST(EventDispatcherTest, DispatchOrderUnderListenerChanges)
{
    Scenario s;
    s.dispatcher.addEventListener(5, FunctorWrapper(&s, &Scenario::a));
    s.dispatcher.addEventListener(5, FunctorWrapper(&s, &Scenario::b));
    s.dispatcher.addEventListener(5, FunctorWrapper(&s, &Scenario::c));

    // Outer: A (removes C, adds D), B (nested: A, B, D as changed so far), then C,
    // which the outer snapshot still holds. D is not called by the outer dispatch.
    s.dispatcher.dispatchEvent(5);
    EXPECT_EQ(s.log, "A B A B D C ");

    // With no changes under way, the second dispatch shows the final list: C is gone and D, added
    // last, runs last.
    s.log.clear();
    s.dispatcher.dispatchEvent(5);
    EXPECT_EQ(s.log, "A B D ");
}

// Holds two callbacks that change the list being dispatched: one removes its own entry, the other
// empties the whole list of the type.
class SelfRemover : public Object {
public:
    EventDispatcher* dispatcher = nullptr;
    int calls = 0;
    void onEvent(Event*)
    {
        ++calls;
        dispatcher->removeEventListener(5, FunctorWrapper(this, &SelfRemover::onEvent));
    }
    void clearType(Event*)
    {
        ++calls;
        dispatcher->removeEventListenersOfType(5);
    }
};

TEST(EventDispatcherTest, RemovalDuringADispatchTakesEffectAfterIt)
{
    EventDispatcher d;
    SelfRemover self;
    self.dispatcher = &d;
    d.addEventListener(5, FunctorWrapper(&self, &SelfRemover::onEvent));
    // The callback removes itself in the first dispatch, so the second finds no listener and the
    // count stays at 1.
    d.dispatchEvent(5);
    d.dispatchEvent(5);
    EXPECT_EQ(self.calls, 1);

    SelfRemover clearer;
    clearer.dispatcher = &d;
    std::string log;
    Recorder after(&log, "after:");
    d.addEventListener(5, FunctorWrapper(&clearer, &SelfRemover::clearType));
    d.addEventListener(5, FunctorWrapper(&after, &Recorder::onEvent));
    // The clearer empties the list before the recorder's turn, yet the recorder still runs once
    // from the snapshot. The next dispatch reaches neither of them.
    d.dispatchEvent(5);
    EXPECT_EQ(log, "after:5 ");
    d.dispatchEvent(5);
    EXPECT_EQ(clearer.calls, 1);
    EXPECT_EQ(log, "after:5 ");
}

// A dispatcher without listeners leaves the event's target alone. One listener of another type is
// enough for the dispatcher to enter itself as the target, and a target the event already has is
// kept.
TEST(EventDispatcherTest, TargetIsTheDispatcherOnlyWhenSomeoneListens)
{
    EventDispatcher d;
    Event lonely(5);
    d.dispatchEventObject(&lonely);
    EXPECT_EQ(lonely.target, nullptr);

    std::string log;
    Recorder r(&log, "");
    d.addEventListener(9, FunctorWrapper(&r, &Recorder::onEvent));
    Event other(5);
    d.dispatchEventObject(&other);
    EXPECT_EQ(other.target, &d);
    int marker = 0;
    Event own(5, &marker);
    d.dispatchEventObject(&own);
    EXPECT_EQ(own.target, &marker);
}

std::string plainLog;
void plainListener(Event* e)
{
    plainLog += "plain" + std::to_string(e->type) + " ";
}

// Listeners are matched by the object they are bound to, across all types. Null stands for plain
// functions, which have no object, and does not mean every listener.
TEST(EventDispatcherTest, RemovingByObjectAndClearing)
{
    EventDispatcher d;
    std::string log;
    Recorder a(&log, "a");
    Recorder b(&log, "b");
    d.addEventListener(1, FunctorWrapper(&a, &Recorder::onEvent));
    d.addEventListener(2, FunctorWrapper(&a, &Recorder::onEvent));
    d.addEventListener(1, FunctorWrapper(&b, &Recorder::onEvent));
    d.addEventListener(1, FunctorWrapper(&plainListener));

    plainLog.clear();
    d.removeListenersOfObject(nullptr);  // plain functions only
    d.dispatchEvent(1);
    EXPECT_EQ(log, "a1 b1 ");
    EXPECT_EQ(plainLog, "");

    log.clear();
    // Recorder a listens to types 1 and 2; one call removes both entries, so dispatching 2 adds
    // nothing to the log.
    d.removeListenersOfObject(&a);
    d.dispatchEvent(1);
    d.dispatchEvent(2);
    EXPECT_EQ(log, "b1 ");

    log.clear();
    d.removeAllEventListeners();
    d.dispatchEvent(1);
    EXPECT_EQ(log, "");
    // After everything is removed, the dispatcher behaves like one that never had a listener and
    // does not set the target.
    Event e(1);
    d.dispatchEventObject(&e);
    EXPECT_EQ(e.target, nullptr);
}

// The query needs both the type and the object to match. The cases cover the wrong object, a type
// nobody has registered for, and null, which asks for plain functions.
TEST(EventDispatcherTest, AskingWhoListensToAType)
{
    EventDispatcher d;
    std::string log;
    Recorder a(&log, "a");
    Recorder b(&log, "b");
    EXPECT_FALSE(d.hasEventListenerOf(1, &a)) << "no listener table yet";
    d.addEventListener(1, FunctorWrapper(&a, &Recorder::onEvent));
    d.addEventListener(2, FunctorWrapper(&b, &Recorder::onEvent));
    d.addEventListener(2, FunctorWrapper(&plainListener));
    struct Case {
        int32_t type;
        const Object* target;
        bool listens;
    };
    const Case cases[] = {
        {1, &a, true}, {1, &b, false}, {2, &b, true}, {2, &a, false},
        {2, nullptr, true}, {1, nullptr, false}, {3, &a, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.hasEventListenerOf(c.type, c.target), c.listens) << c.type << " " << c.target;

    d.removeEventListener(1, FunctorWrapper(&a, &Recorder::onEvent));
    EXPECT_FALSE(d.hasEventListenerOf(1, &a)) << "the type's list stays, empty";
    // Removing the plain functions leaves the recorder that is registered for the same type.
    d.removeListenersOfObject(nullptr);
    EXPECT_FALSE(d.hasEventListenerOf(2, nullptr));
    EXPECT_TRUE(d.hasEventListenerOf(2, &b));
}

// Both dispatchers have a release listener, but only the one with the flag set calls it. A second
// release of the same object does not send the event again, so the log holds one entry.
TEST(EventDispatcherTest, ReleaseNotificationOnlyWhenAsked)
{
    std::string log;
    Recorder r(&log, "");
    auto* quiet = new EventDispatcher();
    quiet->addEventListener(EventDispatcher::kReleaseEvent, FunctorWrapper(&r, &Recorder::onEvent));
    quiet->release(1);
    EXPECT_EQ(log, "");

    auto* loud = new EventDispatcher();
    loud->releaseNotification = true;
    loud->addEventListener(EventDispatcher::kReleaseEvent, FunctorWrapper(&r, &Recorder::onEvent));
    loud->release(1);
    loud->release(1);
    EXPECT_EQ(log, "7584938 ");
    // Both dispatchers are on the heap because the flush deletes released objects.
    flushReleasedObjects();
}

TEST(EventRecordTest, Defaults)
{
    ButtonEvent button(1939);
    EXPECT_EQ(button.tapCount, 0);
    EXPECT_EQ(button.x, 0.0f);
    EXPECT_EQ(button.input, nullptr);
    EXPECT_FALSE(button.isDataEvent());
    DataEvent data(3);
    EXPECT_TRUE(data.isDataEvent());
    EXPECT_TRUE(data.intValues.empty());
    // Asked through the base pointer, so the answer must come from the object and not from the
    // pointer's type.
    Event* asEvent = &data;
    EXPECT_TRUE(asEvent->isDataEvent());
}

// Atomic because the poster thread raises it in a later test while the test thread also uses it.
std::atomic<int> globalCalls{0};
void countGlobal(Event* e)
{
    // Only calls whose target is the bus itself are counted, so the call count also checks the
    // target.
    if (e->target == getGlobalEventDispatcher())
        ++globalCalls;
}

TEST(GlobalEventTest, PostsOnTheBusWithItAsTarget)
{
    globalCalls = 0;
    addGlobalEventListener(14, FunctorWrapper(&countGlobal));
    dispatchGlobalEvent(14);
    EXPECT_EQ(globalCalls.load(), 1);
    removeGlobalEventListener(14, FunctorWrapper(&countGlobal));
    dispatchGlobalEvent(14);
    EXPECT_EQ(globalCalls.load(), 1);
}

// Does nothing when called; it is there to be added and removed while events are being posted.
void noteGlobal(Event*)
{
}

// Two threads change the bus's listener list while a third keeps dispatching. Equal registrations
// are not merged, so two threads with 300 each leave 600 entries.
TEST(GlobalEventTest, ThreadsRegisterWhileTheUpdateThreadPosts)
{
    globalCalls = 0;
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop)
            dispatchGlobalEvent(14);
    });
    auto registerMany = [] {
        for (int i = 0; i < 300; ++i) {
            addGlobalEventListener(14, FunctorWrapper(&countGlobal));
            addGlobalEventListener(14, FunctorWrapper(&noteGlobal));
            removeGlobalEventListener(14, FunctorWrapper(&noteGlobal));
        }
    };
    std::thread first(registerMany);
    std::thread second(registerMany);
    first.join();
    second.join();
    // The poster is stopped only after both registering threads are done, so dispatches overlap
    // the whole registration. It must be joined before the counter is reset, or a late dispatch
    // would spoil the exact count.
    stop = true;
    poster.join();

    globalCalls = 0;
    dispatchGlobalEvent(14);
    EXPECT_EQ(globalCalls.load(), 600);
    // One removal takes out all 600 equal entries, as the zero count below shows.
    removeGlobalEventListener(14, FunctorWrapper(&countGlobal));
    globalCalls = 0;
    dispatchGlobalEvent(14);
    EXPECT_EQ(globalCalls.load(), 0);
}

} // namespace
