#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "velmar/engine/core/Object.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/core/TimingProfileInfo.h"
#include "velmar/engine/input/InputEvent.h"

class Event;
class EventDispatcher;
class Layer;
class Layer2D;
class Layer3D;
class TopLayer;
class Window;

// The engine's application object; exactly one exists, made and deleted on
// the render thread and otherwise living on the update thread. The game
// derives its own and overrides the hooks. Its state word is the current
// screen id; a screen change goes through setState.
class VelmarApplication : public Object {
public:
    // The state between two screens, and the next screen when none is asked for.
    static constexpr int16_t kNoScreen = -4000;
    static constexpr int32_t kInputQueueSize = 128;
    // Index of the draw preparation in the timing records.
    static constexpr int32_t kDrawTimingProfile = 3;
    static constexpr int32_t kTimingProfileCount = 7;

    VelmarApplication();
    ~VelmarApplication() override;

    // A screen change; refused (false) while a screen transition runs or
    // the pinned window is open.
    bool setState(int16_t screen) override;
    bool changeScreen(int16_t screen);

    virtual void leaveScreen();
    virtual void enterScreen();
    virtual void onScreenEntered();
    // Old root layers are released for deletion at the end of the step.
    virtual void setLayers(Layer2D* newLayer2D, Layer3D* newLayer3D);
    virtual void setTopLayer(TopLayer* layer);
    virtual void setLayer2D(Layer2D* layer);
    virtual void setLayer3D(Layer3D* layer);
    virtual void setPopup(Window* window);
    virtual void reservedHook();
    virtual void onQuit();
    virtual void onInterrupt();
    virtual void onInterruptAsync();
    virtual void onMinimize();
    virtual void onMinimizeAsync();
    virtual bool isBackgroundTaskRunning();
    virtual void onMaximize();
    virtual void onPushNotification();
    virtual bool isPaused();
    // Listens to every event of the root layers.
    virtual void onLayerEvent(Event* event);
    virtual void returnToPreviousScreen();
    // 0 when a receiver consumed the record, else 1.
    virtual int32_t handleInputEvent(InputEvent* event);
    virtual int32_t handleKeyEvent(InputEvent* event);
    // Routes and empties the input queue, holding the input lock. A key
    // record is passed over when a record it stood in for was taken.
    virtual void processInput();
    virtual void runUpdate();
    virtual void update();
    virtual void prepareFrame();
    virtual void prepareDraw();
    virtual void renderFrame();
    virtual void finishFrame();
    // No render pass keeps a queue of a root layer about to go.
    virtual void detachLayerQueues();
    virtual void attachLayerQueues();

    bool isInBackground() const { return inBackground; }
    int32_t getNextScreen() const { return nextScreen; }
    int32_t getPreviousScreen() const { return previousScreen; }
    bool isChangingScreen() const { return changingScreen; }
    bool isLoadingPause() const { return loadingPause; }
    void setLoadingPause(bool on) { loadingPause = on; }
    bool isFirstRun() const { return firstRun; }
    // Recursive: a writer may reserve a record inside its own hold.
    ThreadLock& getInputLock() { return inputLock; }
    const TimingProfileInfo& getTimingProfile(int32_t phase) const { return timingProfiles[phase]; }

protected:
    // Releases the old root layer in the slot and installs the new one.
    void replaceLayer(Layer** slot, Layer* layer);
    void installLayer(Layer* layer);
    void releaseLayer(Layer* layer);

    bool changingScreen = false;
    // Leave a screen through two frames of empty layers.
    bool loadingPause = true;
    int32_t previousScreen = kNoScreen;
    int32_t nextScreen = kNoScreen;
    bool inBackground = false;
    bool destroyed = false;
    bool firstRun = false;
    TimingProfileInfo timingProfiles[kTimingProfileCount];
    ThreadLock inputLock;
};

// The instance, from the end of its constructor until its destructor runs.
extern VelmarApplication* velmarApplication;
// The game's application, published by the render thread right after it made it.
extern std::atomic<VelmarApplication*> gameApplication;

extern TopLayer* topLayer;
extern Layer2D* layer2D;
extern Layer3D* layer3D;

// The input queue: filled by the platform shell, drained by processInput.
extern InputEvent inputEvents[VelmarApplication::kInputQueueSize];
extern int32_t inputEventCount;
// Under the input lock: the next free record, or none when the queue is full
// or there is no application. The caller resets and fills it while it holds
// the input lock.
InputEvent* getInputEventSlot();

// Whether a root layer's transition plays or the top layer's pinned window is open.
bool isScreenTransitionRunning();

// Incremented by every update step.
extern int32_t frameCount;
// Seconds of game time, one frame period per update step.
extern float gameTime;

// Font files that widgets take by default: titles, buttons and labels the
// first, messages, sliders and values the second.
extern std::string defaultFont;
extern std::string secondaryFont;

// Windows announce their opening (5501) and closing (5500) here; every
// screen change drops its bindings and listeners.
extern EventDispatcher& screenEventDispatcher;
