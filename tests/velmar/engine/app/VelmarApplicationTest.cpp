/*
 * Runs one VelmarApplication per test through screen changes, update steps and input routing, and
 * reads many results from eventLog, a shared list of strings. Several helpers append a line when
 * called, so comparing the whole list proves both which calls came and in what order. The fixture
 * builds the application with the loading pause off and deletes it afterwards; a test that needs
 * another set-up deletes it first and leaves a new pointer behind. The top layer, the input queue
 * and the gesture list are engine globals, so what one test leaves there can reach the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/GestureListener.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/IDataManagerIO.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureFrame.h"

namespace {

// One log for global events and anything else a test wants to see in order.
std::vector<std::string> eventLog;

// Logs the listed global events for as long as it lives. Made on the stack, it must unregister
// itself, as the listeners are kept globally and hold a pointer to it.
class GlobalEventRecorder : public Object {
public:
    explicit GlobalEventRecorder(std::vector<int32_t> types) : types(std::move(types))
    {
        // The parameter has been moved from by now and hides the member, so this-> is needed: a
        // bare types would name the emptied vector and register nothing.
        for (int32_t type : this->types)
            addGlobalEventListener(type, FunctorWrapper(this, &GlobalEventRecorder::onEvent));
    }
    ~GlobalEventRecorder() override
    {
        for (int32_t type : types)
            removeGlobalEventListener(type, FunctorWrapper(this, &GlobalEventRecorder::onEvent));
    }
    void onEvent(Event* event) { eventLog.push_back(std::to_string(event->type)); }

private:
    std::vector<int32_t> types;
};

// A top layer whose transitions the test plays by hand.
class ScriptedTopLayer : public TopLayer {
public:
    // Returned by transitionOut(). With 0 the application changes screen within setState(); with 1
    // it waits for dispatchTransitionFinished().
    int32_t outResult = 0;
    // Returned by transitionIn(). With 1 the application holds back onScreenEntered().
    int32_t inResult = 0;
    std::vector<float> clearedWith;
    bool* deletedFlag = nullptr;

    ~ScriptedTopLayer() override
    {
        if (deletedFlag != nullptr)
            *deletedFlag = true;
    }
    int32_t transitionOut() override { return outResult; }
    int32_t transitionIn() override { return inResult; }
    void clearMessages(float delay) override { clearedWith.push_back(delay); }
};

// A node that takes the touches of one finger slot and logs them.
class Receiver : public DisplayObject {
public:
    Receiver(std::string name, int32_t consumeCode) : name(std::move(name)), consumeCode(consumeCode) {}
    int32_t handleTouch(InputEvent* event) override
    {
        // Logged before the decision, so a record this node consumes shows up too. 0 tells the
        // caller that the touch is taken, 1 that it may go on to others.
        eventLog.push_back(name + ":" + std::to_string(event->code));
        return event->code == consumeCode ? 0 : 1;
    }
    int32_t handleKey(InputEvent* event) override
    {
        eventLog.push_back(name + " key:" + std::to_string(event->code));
        return 1;
    }

private:
    std::string name;
    int32_t consumeCode;
};

class LoggingFocusManager : public FocusManager {
public:
    LoggingFocusManager(std::string name, bool consume) : name(std::move(name)), consume(consume) {}
    int32_t handleTouch(InputEvent*) override
    {
        eventLog.push_back(name);
        return consume ? 0 : 1;
    }

private:
    std::string name;
    bool consume;
};

// Recognises its gesture once it has seen a press of finger 1.
class PressGesture : public GestureListener {
public:
    PressGesture()
    {
        eventPhase = 19;
        // Comes back as "top:4" once the gesture is recognised. The gesture test queues codes 0
        // and 1, so a 4 in the log can only be the gesture's own record.
        eventCode = 4;
    }
    void handleInput(InputEvent* event) override
    {
        eventLog.push_back("gesture:" + std::to_string(event->code));
        if (event->code == 1)
            seen = true;
    }
    void update() override
    {
        eventLog.push_back("gesture update");
        // Set here and not in handleInput(), so the gesture counts as recognised only after the
        // whole queue has been seen.
        recognized = seen;
    }
    void reset() override
    {
        eventLog.push_back("gesture reset");
        seen = false;
        GestureListener::reset();
    }

private:
    bool seen = false;
};

// Writes its own deletion into eventLog, which places it among the global events. The name pointer
// is kept, not copied, so pass a string literal or something that lives as long.
class Tracked : public Object {
public:
    explicit Tracked(const char* name) : name(name) {}
    ~Tracked() override { eventLog.push_back(std::string("deleted ") + name); }

private:
    const char* name;
};

// Keeps the data file in memory, so that it outlives one application (the
// store drops its device side at every shut-down).
class MemoryDataIO : public IDataManagerIO {
public:
    explicit MemoryDataIO(std::vector<unsigned char>& bytes) : bytes(bytes) {}
    bool exists() override { return !bytes.empty(); }
    void write(const DataBuffer& buffer) override
    {
        // An empty buffer leaves the stored bytes as they are; anything else replaces them whole.
        if (buffer.data != nullptr && buffer.size > 0)
            bytes.assign(buffer.data, buffer.data + buffer.size);
    }
    DataBuffer read() override
    {
        DataBuffer out;
        if (bytes.empty())
            return out;
        out.data = new unsigned char[bytes.size()];
        std::copy(bytes.begin(), bytes.end(), out.data);
        out.size = out.capacity = static_cast<int>(bytes.size());
        return out;
    }

private:
    std::vector<unsigned char>& bytes;
};

void queueTouch(int32_t code, int32_t phase = InputEvent::kPress)
{
    InputEvent* record = getInputEventSlot();
    ASSERT_NE(record, nullptr);
    record->reset();
    record->code = code;
    record->phase = phase;
}

class VelmarApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(60);
        eventLog.clear();
        application = new VelmarApplication();
        // With the pause on, setState() needs two more update steps to reach the screen.
        application->setLoadingPause(false);
    }
    void TearDown() override
    {
        delete application;
        // After the application, so that objects released while it shuts down go too. The log is
        // cleared last because destructors such as Tracked's write to it.
        flushReleasedObjects();
        inputEventCount = 0;
        eventLog.clear();
    }

    // A top layer with a receiver child that consumes finger `consumeCode`.
    ScriptedTopLayer* installTopLayer(int32_t consumeCode = -1)
    {
        auto* layer = new ScriptedTopLayer();
        // The default of -1 matches no code used in these tests, so the receiver logs everything
        // and passes it on.
        layer->addChild(new Receiver("top", consumeCode));
        application->setTopLayer(layer);
        return layer;
    }

    // A real top layer whose screen transitions are switched off.
    TopLayer* installQuietTopLayer()
    {
        auto* layer = new TopLayer();
        layer->transitionStyle = TopLayer::kTransitionNone;
        application->setTopLayer(layer);
        return layer;
    }

    // TearDown deletes whatever this points to, and null is fine. A test that deletes the
    // application itself must therefore set it anew.
    VelmarApplication* application = nullptr;
};

TEST_F(VelmarApplicationTest, ConstructionAndDestructionPostTheirEventsAndSetThePointer)
{
    // The recorder has to be listening before the constructor runs, so the fixture's application
    // goes first and a second one is built under the recorder.
    delete application;
    application = nullptr;
    {
        GlobalEventRecorder recorder({1, 2, 3, 4, 5});
        application = new VelmarApplication();
        EXPECT_EQ(velmarApplication, application);
        EXPECT_EQ(application->getClassName(), "VelmarApplication");
        EXPECT_EQ(application->getNextScreen(), -4000);
        EXPECT_EQ(application->getPreviousScreen(), -4000);
        EXPECT_TRUE(application->isLoadingPause());
        EXPECT_EQ(topLayer, nullptr);
        delete application;
        application = nullptr;
        EXPECT_EQ(eventLog, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
        EXPECT_EQ(velmarApplication, nullptr);
        // Without an application the queue hands out no slots, and callers must be ready for null.
        EXPECT_EQ(getInputEventSlot(), nullptr);
    }
    application = new VelmarApplication();
}

TEST_F(VelmarApplicationTest, ConstructionRegistersTheKeyIconFrames)
{
    struct Expected {
        const char* name;
        const char* texture;
        float width, height;
        int32_t x, y;
    };
    // In gamepad.pvr the pause icons on the row y = 1 lie one pixel apart: 106 + 25 = 131 and the
    // next starts at 132; 132 + 55 = 187 and the next starts at 188. In keyboard.png there is no
    // gap: key_long_dark ends at 31 + 31 = 62, just where key_med_light starts.
    const Expected table[] = {
        {"button_dark", "gamepad.pvr", 40, 40, 106, 26},
        {"button_dark_pause2", "gamepad.pvr", 54, 24, 188, 1},
        {"button_light_pause2", "gamepad.pvr", 55, 24, 132, 1},
        {"button_light_pause", "gamepad.pvr", 25, 24, 106, 1},
        {"button_dark_stick", "gamepad.pvr", 48, 50, 1, 182},
        {"key_icon_enter", "keyboard.png", 23, 13, 101, 0},
        {"key_long_dark", "keyboard.png", 101, 31, 0, 31},
        {"key_med_light", "keyboard.png", 51, 31, 0, 62},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name);
        TextureFrame* frame = findTextureFrame(e.name);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->textureName, e.texture);
        EXPECT_EQ(frame->width, e.width);
        EXPECT_EQ(frame->height, e.height);
        EXPECT_EQ(frame->x, e.x);
        EXPECT_EQ(frame->y, e.y);
        EXPECT_EQ(frame->sizeFactor, 1.0f);
    }
}

TEST_F(VelmarApplicationTest, FirstRunIsTrueOnlyUntilTheFlagIsStored)
{
    delete application;
    std::vector<unsigned char> dataFile;
    // Set before clearAllData() and the constructor, so that both work on the vector in memory.
    setDataManagerIO(new MemoryDataIO(dataFile));
    clearAllData();
    application = new VelmarApplication();
    EXPECT_TRUE(application->isFirstRun());
    EXPECT_TRUE(getDataBool("firstSession", DeviceSection));
    delete application;
    // A new IO object over the same bytes plays the second start: the flag is found only if the
    // first application had it written out by the time it was deleted.
    setDataManagerIO(new MemoryDataIO(dataFile));
    application = new VelmarApplication();
    EXPECT_FALSE(application->isFirstRun());
    // dataFile ends with the test body, but TearDown deletes the application later. An IO object
    // left in place could then write to a vector that is gone.
    resetDataManagerIO();
}

// ---- screens ------------------------------------------------------------------

TEST_F(VelmarApplicationTest, WithTheLoadingPauseTheScreenStaysEmptyForTwoUpdateSteps)
{
    application->setLoadingPause(true);
    installQuietTopLayer();
    EXPECT_TRUE(application->setState(5));
    EXPECT_EQ(application->getState(), -4000);
    EXPECT_TRUE(application->isChangingScreen());
    EXPECT_EQ(application->getNextScreen(), 5);
    ASSERT_NE(topLayer, nullptr);

    application->runUpdate();
    EXPECT_EQ(application->getState(), -4000);
    application->runUpdate();
    EXPECT_EQ(application->getState(), 5);
    EXPECT_FALSE(application->isChangingScreen());
    EXPECT_EQ(application->getNextScreen(), -4000);
    // Differs from the -4000 at construction: after the first change the previous screen reads -1.
    EXPECT_EQ(application->getPreviousScreen(), -1);
}

TEST_F(VelmarApplicationTest, WithoutTheLoadingPauseTheScreenChangesInTheSameCall)
{
    installQuietTopLayer();
    EXPECT_TRUE(application->setState(5));
    EXPECT_EQ(application->getState(), 5);
    EXPECT_FALSE(application->isChangingScreen());
    EXPECT_TRUE(application->setState(9));
    application->returnToPreviousScreen();
    EXPECT_EQ(application->getState(), 5);
    EXPECT_EQ(application->getPreviousScreen(), 9);
}

TEST_F(VelmarApplicationTest, AScreenChangeDuringTheOutTransitionIsRefusedAndTheEndOfTheTransitionLeaves)
{
    ScriptedTopLayer* layer = installTopLayer();
    ASSERT_TRUE(application->setState(3));
    layer->outResult = 1;
    EXPECT_TRUE(application->setState(7));
    EXPECT_EQ(layer->clearedWith, (std::vector<float>{-1.0f, -1.0f}));
    EXPECT_TRUE(isScreenTransitionRunning());
    EXPECT_EQ(application->getState(), 3);

    EXPECT_FALSE(application->setState(-99));
    EXPECT_EQ(application->getState(), 3);
    EXPECT_EQ(application->getNextScreen(), 7);

    // Another event of the layer leaves the transition running.
    layer->dispatchEvent(1939);
    EXPECT_EQ(application->getState(), 3);
    layer->dispatchTransitionFinished();
    EXPECT_FALSE(isScreenTransitionRunning());
    EXPECT_EQ(application->getState(), 7);
    EXPECT_EQ(application->getPreviousScreen(), 3);
}

TEST_F(VelmarApplicationTest, TheScreenIsEnteredOnlyWhenNoInTransitionRuns)
{
    class EnterCounter : public VelmarApplication {
    public:
        int entered = 0;
        void onScreenEntered() override { ++entered; }
    };
    delete application;
    auto* counting = new EnterCounter();
    // installTopLayer() and TearDown work through this pointer, so it has to name the new object.
    // The pause was switched off on the deleted one and must be again.
    application = counting;
    application->setLoadingPause(false);
    ScriptedTopLayer* layer = installTopLayer();

    layer->inResult = 1;
    ASSERT_TRUE(application->setState(4));
    EXPECT_EQ(counting->entered, 0);
    EXPECT_EQ(layer->transitionFlag, 1);
    layer->dispatchTransitionFinished();
    EXPECT_EQ(counting->entered, 0);  // the end of an in-transition only clears the flag

    layer->inResult = 0;
    ASSERT_TRUE(application->setState(6));
    EXPECT_EQ(counting->entered, 1);
}

TEST_F(VelmarApplicationTest, LeavingAScreenDropsTheScreenEventListeners)
{
    class Listener : public Object {
    public:
        int heard = 0;
        void onEvent(Event*) { ++heard; }
    } listener;
    // The listener sits on the stack and never unregisters; the screen change below is what takes
    // it off the global dispatcher.
    screenEventDispatcher.addEventListener(Window::kOpenedEvent, FunctorWrapper(&listener, &Listener::onEvent));
    screenEventDispatcher.dispatchEvent(Window::kOpenedEvent);
    ASSERT_EQ(listener.heard, 1);
    installQuietTopLayer();
    ASSERT_TRUE(application->setState(2));
    screenEventDispatcher.dispatchEvent(Window::kOpenedEvent);
    EXPECT_EQ(listener.heard, 1);
}

TEST_F(VelmarApplicationTest, AnOpenPinnedWindowPausesAndBlocksScreenChanges)
{
    installTopLayer();
    auto* window = new Window();
    application->setPopup(window);
    EXPECT_TRUE(window->isOpen());
    EXPECT_EQ(topLayer->getPinnedWindow(), window);
    EXPECT_TRUE(application->isPaused());
    EXPECT_FALSE(application->setState(8));

    GlobalEventRecorder recorder({11, 12, 13, 14, 15, 16});
    const int32_t frames = frameCount;
    application->runUpdate();
    // 14 is missing: a paused step skips that event, yet posts the others and still counts the
    // frame.
    EXPECT_EQ(eventLog, (std::vector<std::string>{"11", "12", "13", "15", "16"}));
    EXPECT_EQ(frameCount, frames + 1);

    window->onClose();
    EXPECT_FALSE(application->isPaused());
    EXPECT_TRUE(application->setState(8));
}

TEST_F(VelmarApplicationTest, ReplacingTheTopLayerDeletesTheOldOneAtTheEndOfTheStep)
{
    bool firstDeleted = false;
    ScriptedTopLayer* first = installTopLayer();
    first->deletedFlag = &firstDeleted;
    ScriptedTopLayer* second = installTopLayer();
    EXPECT_EQ(topLayer, second);
    // Setting the same layer again must not release it, or the step below would delete the layer
    // in use.
    application->setTopLayer(second);  // the layer in place stays
    EXPECT_FALSE(firstDeleted);
    application->runUpdate();
    EXPECT_TRUE(firstDeleted);
    EXPECT_FALSE(second->isReleased());
}

// ---- the update step ---------------------------------------------------------------

TEST_F(VelmarApplicationTest, TheUpdateStepPostsItsEventsAndDeletesReleasedObjectsBefore15)
{
    GlobalEventRecorder recorder({11, 12, 13, 14, 15, 16, 17, 18});
    const int32_t frames = frameCount;
    const float time = gameTime;
    (new Tracked("a"))->release(1);
    application->runUpdate();
    EXPECT_EQ(eventLog, (std::vector<std::string>{"11", "12", "13", "14", "deleted a", "15", "16"}));
    EXPECT_EQ(frameCount, frames + 1);
    EXPECT_EQ(gameTime, time + frameSeconds);

    eventLog.clear();
    application->prepareFrame();
    application->prepareDraw();
    application->renderFrame();
    application->finishFrame();
    EXPECT_EQ(eventLog, (std::vector<std::string>{"17", "18"}));
    EXPECT_GT(application->getTimingProfile(VelmarApplication::kDrawTimingProfile).time, 0u);
}

TEST_F(VelmarApplicationTest, MinimiseAndMaximisePostTheirEventsAndKeepTheBackgroundFlag)
{
    GlobalEventRecorder recorder({19, 20});
    application->onMinimize();
    EXPECT_TRUE(application->isInBackground());
    application->onMaximize();
    EXPECT_FALSE(application->isInBackground());
    EXPECT_EQ(eventLog, (std::vector<std::string>{"19", "20"}));
}

// ---- input ----------------------------------------------------------------------

TEST_F(VelmarApplicationTest, TheQueueHolds128RecordsAndProcessingRoutesThemInOrder)
{
    installTopLayer();
    int32_t reserved = 0;
    // Two attempts more than the queue holds: the last two get null and are skipped, so the codes
    // run from 0 to 127 without gaps.
    for (int i = 0; i < 130; ++i) {
        InputEvent* record = getInputEventSlot();
        if (record == nullptr)
            continue;
        record->reset();
        record->code = reserved++;
    }
    EXPECT_EQ(reserved, 128);
    EXPECT_EQ(inputEventCount, 128);
    application->processInput();
    ASSERT_EQ(eventLog.size(), 128u);
    EXPECT_EQ(eventLog.front(), "top:0");
    EXPECT_EQ(eventLog.back(), "top:127");
    EXPECT_EQ(inputEventCount, 0);
    EXPECT_NE(getInputEventSlot(), nullptr);
}

TEST_F(VelmarApplicationTest, TextFieldsThenFocusManagersThenTheTopLayerUntilOneConsumes)
{
    installTopLayer(/*consumeCode=*/3);
    // The box starts at (100, 100) and is 50 by 20, so it spans x 100 to 150 and y 100 to 120; the
    // tap at (120, 110) lands inside and goes no further.
    InputTextField field(0, "name", 100.0f, 100.0f, 50.0f, 20.0f);
    LoggingFocusManager front("front", false);
    LoggingFocusManager modal("modal", false);
    LoggingFocusManager hidden("hidden", true);
    // Each activate() goes in front of the earlier ones, giving front, modal, hidden. modal blocks
    // the managers behind it but not the top layer, so hidden is heard only after
    // modal.deactivate().
    hidden.activate(false, true);
    modal.activate(true, false);
    front.activate(false, false);  // the front of the list

    InputEvent tapInField;
    tapInField.phase = InputEvent::kTapRelease;
    tapInField.x = 120.0f;
    tapInField.y = 110.0f;
    EXPECT_EQ(application->handleInputEvent(&tapInField), 0);
    EXPECT_TRUE(eventLog.empty());
    EXPECT_TRUE(field.isFocusRequested());

    InputEvent other;
    other.code = 3;
    EXPECT_EQ(application->handleInputEvent(&other), 0);
    EXPECT_EQ(eventLog, (std::vector<std::string>{"front", "modal", "top:3"}));

    eventLog.clear();
    other.code = 5;
    EXPECT_EQ(application->handleInputEvent(&other), 1);
    EXPECT_EQ(eventLog, (std::vector<std::string>{"front", "modal", "top:5"}));

    eventLog.clear();
    modal.deactivate();
    EXPECT_EQ(application->handleInputEvent(&other), 0);
    EXPECT_EQ(eventLog, (std::vector<std::string>{"front", "hidden"}));
}

TEST_F(VelmarApplicationTest, AKeyRecordIsPassedOverWhenARecordItStoodInForWasTaken)
{
    installTopLayer(/*consumeCode=*/3);  // takes code 3, passes on the rest
    const struct {
        const char* label;
        std::vector<int32_t> standInCodes;  // controller records before the key
        int32_t keyPhase;
        int32_t keyStandIns;
        bool keyRouted;
    } cases[] = {
        {"its one stand-in taken", {3}, InputEvent::kKeyDown, 1, false},
        {"its one stand-in passed on", {5}, InputEvent::kKeyDown, 1, true},
        {"one of two taken", {3, 5}, InputEvent::kKeyUp, 2, false},
        {"the taken one is not its own", {3, 5, 5}, InputEvent::kKeyDown, 2, true},
        {"a key that stood in for nothing", {3}, InputEvent::kKeyDown, 0, true},
    };
    for (const auto& c : cases) {
        eventLog.clear();
        std::vector<std::string> expected;
        for (int32_t code : c.standInCodes) {
            queueTouch(code, InputEvent::kButtonDown);
            expected.push_back("top:" + std::to_string(code));
        }
        queueTouch(60, c.keyPhase);
        inputEvents[inputEventCount - 1].standIns = c.keyStandIns;
        if (c.keyRouted)
            expected.push_back("top:60");
        application->processInput();
        EXPECT_EQ(eventLog, expected) << c.label;
    }
}

TEST_F(VelmarApplicationTest, GesturesSeeEveryRecordAndTheirResultIsRoutedAfterTheQueue)
{
    installTopLayer();
    PressGesture gesture;
    gestureListeners.push_back(&gesture);
    queueTouch(0);
    queueTouch(1);
    application->processInput();
    // The list holds a pointer to a local object; it is emptied before the checks so that nothing
    // can reach the gesture after the test.
    gestureListeners.clear();
    // Each record goes to the layer first and to the gesture second. update() runs once after the
    // queue, and the result goes to the layer without coming back as "gesture:4".
    EXPECT_EQ(eventLog, (std::vector<std::string>{"top:0", "gesture:0", "top:1", "gesture:1", "gesture update",
                                                  "top:4", "gesture reset"}));
    EXPECT_FALSE(gesture.recognized);
}

TEST_F(VelmarApplicationTest, KeyEventsGoToTheTopLayer)
{
    installTopLayer();
    InputEvent key;
    key.phase = 6;
    key.code = 60;
    // Straight to handleKey(), without the queue, whose key records arrive through handleTouch().
    // The 1 is the receiver's answer, passed back as not consumed.
    EXPECT_EQ(application->handleKeyEvent(&key), 1);
    EXPECT_EQ(eventLog, (std::vector<std::string>{"top key:60"}));
}

}  // namespace
