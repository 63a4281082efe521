/*
 * Runs the application: its screen changes, its three root layers, its input queue and the steps
 * of a frame. A change starts in setState, lets the layers play their way out, then passes through
 * leaveScreen and enterScreen, at once or when the last layer reports that it has finished. Input
 * records are reserved through getInputEventSlot and drained by processInput under one lock. The
 * global layer pointers are the shared state: the setters swap them while the layers' queues are
 * off the render passes, and the input, update and draw steps read them. In a frame prepareDraw
 * readies the layers, renderFrame draws and finishFrame empties their queues.
 */
#include "velmar/engine/app/VelmarApplication.h"

#include <algorithm>
#include <vector>

#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/core/Time.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderPassOp.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/GestureListener.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/DataStoreHooks.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"

VelmarApplication* velmarApplication = nullptr;
std::atomic<VelmarApplication*> gameApplication{nullptr};
TopLayer* topLayer = nullptr;
Layer2D* layer2D = nullptr;
Layer3D* layer3D = nullptr;
InputEvent inputEvents[VelmarApplication::kInputQueueSize];
// Both the number of records in use and the index of the next free one; processInput sets it back
// to 0 without clearing the records themselves.
int32_t inputEventCount = 0;
int32_t frameCount = 0;
float gameTime = 0.0f;
std::string defaultFont = "Arial.ttf";
std::string secondaryFont = "Arial.ttf";
// The windows' class dispatcher.
EventDispatcher& screenEventDispatcher = Window::sharedClassDispatcher();

namespace {

constexpr char kFirstSessionKey[] = "firstSession";

// The size stands before the position, in the order addTextureFrame takes them: button_dark is 40
// by 40 at 106, 26 of gamepad.pvr.
struct KeyIconFrame {
    const char* name;
    const char* texture;
    float width;
    float height;
    float x;
    float y;
};

// Hint badges of the gamepad and keyboard bindings.
constexpr KeyIconFrame kKeyIconFrames[] = {
    {"button_dark", "gamepad.pvr", 40, 40, 106, 26},
    {"button_dark_down", "gamepad.pvr", 40, 40, 91, 206},
    {"button_dark_dpad", "gamepad.pvr", 63, 64, 1, 66},
    {"button_dark_left", "gamepad.pvr", 40, 40, 91, 165},
    {"button_dark_pause2", "gamepad.pvr", 54, 24, 188, 1},
    {"button_dark_pause", "gamepad.pvr", 24, 24, 106, 67},
    {"button_dark_right", "gamepad.pvr", 40, 40, 91, 124},
    {"button_dark_stick", "gamepad.pvr", 48, 50, 1, 182},
    {"button_dark_up", "gamepad.pvr", 40, 40, 65, 83},
    {"button_light", "gamepad.pvr", 40, 40, 65, 42},
    {"button_light_down", "gamepad.pvr", 40, 40, 65, 1},
    {"button_light_dpad", "gamepad.pvr", 63, 64, 1, 1},
    {"button_light_left", "gamepad.pvr", 40, 40, 50, 213},
    {"button_light_pause2", "gamepad.pvr", 55, 24, 132, 1},
    {"button_light_pause", "gamepad.pvr", 25, 24, 106, 1},
    {"button_light_right", "gamepad.pvr", 40, 40, 50, 172},
    {"button_light_stick", "gamepad.pvr", 48, 50, 1, 131},
    {"button_light_up", "gamepad.pvr", 40, 40, 50, 131},
    {"key_dark", "keyboard.png", 31, 31, 51, 93},
    {"key_icon_arrow", "keyboard.png", 15, 11, 101, 13},
    {"key_icon_enter", "keyboard.png", 23, 13, 101, 0},
    {"key_light", "keyboard.png", 31, 31, 51, 62},
    {"key_long_dark", "keyboard.png", 101, 31, 0, 31},
    {"key_long_light", "keyboard.png", 101, 31, 0, 0},
    {"key_med_dark", "keyboard.png", 51, 31, 0, 93},
    {"key_med_light", "keyboard.png", 51, 31, 0, 62},
};

// Answers false before the application is made and after it is gone, because the pointer is null
// then, so the hook can be asked at either time.
bool applicationIsInBackground()
{
    return velmarApplication != nullptr && velmarApplication->isInBackground();
}

// The data store does not write its file while the application is minimised.
struct BackgroundHookRegistration {
    BackgroundHookRegistration() { applicationInBackgroundHook = &applicationIsInBackground; }
} backgroundHookRegistration;

// Must run before leaveScreen, which may enter the new screen directly: clearing later would also
// drop what the new screen has just registered.
void clearScreenEventDispatcher()
{
    screenEventDispatcher.clearBindings();
    screenEventDispatcher.removeAllEventListeners();
}

}  // namespace

// The lock taken here ends with the return, so the caller needs its own hold around the call and
// the filling, or processInput could read a half-written record. A reused record still has its old
// contents. With 127 records in use the caller gets index 127; the next call gets null until the
// queue is drained.
InputEvent* getInputEventSlot()
{
    VelmarApplication* application = velmarApplication;
    if (application == nullptr)
        return nullptr;
    ThreadLock& lock = application->getInputLock();
    lock.lock();
    InputEvent* slot = nullptr;
    if (inputEventCount < VelmarApplication::kInputQueueSize)
        slot = &inputEvents[inputEventCount++];
    lock.unlock();
    return slot;
}

// An open pinned window counts as a transition, so it also holds back screen changes and touches
// to the 2D and 3D layers.
bool isScreenTransitionRunning()
{
    if (layer2D != nullptr && layer2D->transitionFlag != 0)
        return true;
    if (layer3D != nullptr && layer3D->transitionFlag != 0)
        return true;
    if (topLayer == nullptr)
        return false;
    if (topLayer->transitionFlag != 0)
        return true;
    Window* pinned = topLayer->getPinnedWindow();
    return pinned != nullptr && pinned->isOpen();
}

// ---- construction --------------------------------------------------------

VelmarApplication::VelmarApplication()
{
    className = "VelmarApplication";
    topLayer = nullptr;
    layer2D = nullptr;
    layer3D = nullptr;
    // Goes out before the pointer is set below, so a listener cannot yet reach this object through
    // velmarApplication.
    dispatchGlobalEvent(1);
    for (const KeyIconFrame& frame : kKeyIconFrames)
        addTextureFrame(frame.name, frame.texture, frame.width, frame.height, frame.x, frame.y, 1.0f);
    velmarApplication = this;
    // While the key does not read true this counts as the first run, and the key is then set, so a
    // later start that reads it back gets false here.
    firstRun = !getDataBool(kFirstSessionKey, DeviceSection);
    if (firstRun)
        setDataBool(kFirstSessionKey, true, DeviceSection);
}

VelmarApplication::~VelmarApplication()
{
    // The game's derived part is already destroyed here, so the setters below run in this class's
    // versions. The first flush deletes what was released earlier, the second the root layers just
    // released; the pointer stays set until all of that is over.
    dispatchGlobalEvent(2);
    flushReleasedObjects();
    setTopLayer(nullptr);
    setLayers(nullptr, nullptr);
    flushReleasedObjects();
    dispatchGlobalEvent(3);
    dispatchGlobalEvent(4);
    dispatchGlobalEvent(5);
    destroyed = true;
    // Nothing may reach a dead application through the pointer.
    if (velmarApplication == this)
        velmarApplication = nullptr;
}

// ---- screens ---------------------------------------------------------------

bool VelmarApplication::setState(int16_t screen)
{
    // The state word does not change here: getState can still give the old screen after a true
    // result, until leaveScreen or enterScreen writes it through Object::setState.
    return changeScreen(screen);
}

bool VelmarApplication::changeScreen(int16_t screen)
{
    if (isScreenTransitionRunning())
        return false;
    changingScreen = true;
    nextScreen = screen;
    if (topLayer != nullptr)
        topLayer->clearMessages(-1.0f);
    else
        setTopLayer(new TopLayer());
    // Each result is kept as the layer's flag: nonzero means its way out is still playing and a
    // finished event has to clear it.
    if (topLayer != nullptr)
        topLayer->transitionFlag = topLayer->transitionOut();
    if (layer2D != nullptr)
        layer2D->transitionFlag = layer2D->transitionOut();
    if (layer3D != nullptr)
        layer3D->transitionFlag = layer3D->transitionOut();
    // With every flag zero there is no finished event to wait for, so the change is carried on
    // here instead of in onLayerEvent.
    if (!isScreenTransitionRunning()) {
        clearScreenEventDispatcher();
        leaveScreen();
    }
    return true;
}

void VelmarApplication::onLayerEvent(Event* event)
{
    // nextScreen stays set during the loading pause, so without the transition test an event of
    // the remaining top layer would leave the screen a second time.
    if (event == nullptr || !isScreenTransitionRunning())
        return;
    if (event->type == Layer::kTransitionFinishedEvent) {
        // The address is taken from the EventDispatcher base because, with several base classes,
        // it can differ from the layer's own address.
        for (Layer* root : {static_cast<Layer*>(topLayer), static_cast<Layer*>(layer2D), static_cast<Layer*>(layer3D)})
            if (root != nullptr && event->target == static_cast<void*>(static_cast<EventDispatcher*>(root)))
                root->transitionFlag = 0;
    }
    // With the 2D and 3D layers both playing, the first finished event only clears its own flag
    // and the second gets past this test. The end of a way in stops here, as enterScreen has
    // already put nextScreen back to kNoScreen.
    if (!isScreenTransitionRunning() && nextScreen != kNoScreen) {
        clearScreenEventDispatcher();
        leaveScreen();
    }
}

void VelmarApplication::leaveScreen()
{
    previousScreen = getState();
    if (!loadingPause) {
        enterScreen();
        return;
    }
    Object::setState(kNoScreen);
    setLayers(nullptr, nullptr);
    scheduleCall(FunctorWrapper(this, &VelmarApplication::enterScreen), nullptr, 2.0f * frameSeconds);
}

// Makes only a missing top layer; the way in is started for whichever 2D and 3D layers are in
// place by then. An open pinned window keeps the top layer from playing its own.
void VelmarApplication::enterScreen()
{
    changingScreen = false;
    Object::setState(static_cast<int16_t>(nextScreen));
    nextScreen = kNoScreen;
    if (topLayer == nullptr)
        setTopLayer(new TopLayer());
    if (topLayer != nullptr) {
        Window* pinned = topLayer->getPinnedWindow();
        if (pinned == nullptr || !pinned->isOpen())
            topLayer->transitionFlag = topLayer->transitionIn();
    }
    if (layer2D != nullptr)
        layer2D->transitionFlag = layer2D->transitionIn();
    if (layer3D != nullptr)
        layer3D->transitionFlag = layer3D->transitionIn();
    if (!isScreenTransitionRunning())
        onScreenEntered();
}

void VelmarApplication::onScreenEntered() {}

// The screen being left becomes the previous one, so two calls in turn lead back: after going from
// 3 to 7, the first asks for 3 and the next for 7. A refusal is not reported.
void VelmarApplication::returnToPreviousScreen()
{
    setState(static_cast<int16_t>(previousScreen));
}

// ---- root layers -----------------------------------------------------------

void VelmarApplication::installLayer(Layer* layer)
{
    // Listening starts before the content is built, so events the layer dispatches while building
    // are heard too.
    layer->addAnyEventListener(FunctorWrapper(this, &VelmarApplication::onLayerEvent));
    layer->buildContent();
}

void VelmarApplication::releaseLayer(Layer* layer)
{
    // The other root layers must not keep calling into it once it is gone.
    for (Layer* other : {static_cast<Layer*>(topLayer), static_cast<Layer*>(layer2D), static_cast<Layer*>(layer3D)})
        if (other != nullptr && other != layer)
            other->removeListenersOfObject(layer);
    // Deletion waits for the next flush, which matters because a layer's own finished event can
    // lead here while that layer is still dispatching it.
    layer->release(1);
}

void VelmarApplication::replaceLayer(Layer** slot, Layer* layer)
{
    // Installing the layer already in place would release it.
    if (layer == *slot)
        return;
    if (*slot != nullptr)
        releaseLayer(*slot);
    *slot = layer;
    if (layer != nullptr)
        installLayer(layer);
}

void VelmarApplication::setLayers(Layer2D* newLayer2D, Layer3D* newLayer3D)
{
    detachLayerQueues();
    // Both comparisons must be made before the globals are overwritten. A layer passed in again is
    // neither released nor rebuilt: setLayers(layer2D, nullptr) only drops the 3D layer.
    const bool same2D = newLayer2D == layer2D;
    const bool same3D = newLayer3D == layer3D;
    if (layer2D != nullptr && !same2D)
        releaseLayer(layer2D);
    if (layer3D != nullptr && !same3D)
        releaseLayer(layer3D);
    layer2D = newLayer2D;
    layer3D = newLayer3D;
    // Each hears everything the other dispatches.
    if (newLayer2D != nullptr && newLayer3D != nullptr && !(same2D && same3D)) {
        // Skipped when both layers stay, since a pair linked by an earlier call would then hear
        // each event twice. When one is replaced, releaseLayer has already taken the old one's
        // listeners off the layer that stays.
        newLayer2D->addAnyEventListener(FunctorWrapper(newLayer3D, &DisplayObject::handleEvent));
        newLayer3D->addAnyEventListener(FunctorWrapper(newLayer2D, &DisplayObject::handleEvent));
    }
    if (newLayer2D != nullptr && !same2D)
        installLayer(newLayer2D);
    if (newLayer3D != nullptr && !same3D)
        installLayer(newLayer3D);
    attachLayerQueues();
}

void VelmarApplication::setTopLayer(TopLayer* layer)
{
    detachLayerQueues();
    // A Layer2D or TopLayer pointer's address does not convert to Layer**, so a local carries the
    // swap. The cast back is valid because the slot holds either the old value or the argument.
    Layer* slot = topLayer;
    replaceLayer(&slot, layer);
    topLayer = static_cast<TopLayer*>(slot);
    attachLayerQueues();
}

void VelmarApplication::setLayer2D(Layer2D* layer)
{
    detachLayerQueues();
    Layer* slot = layer2D;
    replaceLayer(&slot, layer);
    layer2D = static_cast<Layer2D*>(slot);
    attachLayerQueues();
}

void VelmarApplication::setLayer3D(Layer3D* layer)
{
    detachLayerQueues();
    Layer* slot = layer3D;
    replaceLayer(&slot, layer);
    layer3D = static_cast<Layer3D*>(slot);
    attachLayerQueues();
}

void VelmarApplication::detachLayerQueues()
{
    for (Layer* root : {static_cast<Layer*>(layer3D), static_cast<Layer*>(layer2D), static_cast<Layer*>(topLayer)})
        if (root != nullptr)
            root->detachQueuesFromPasses();
}

void VelmarApplication::attachLayerQueues()
{
    // All three go back on in this fixed order whichever one was replaced, so swapping a single
    // layer does not change the order of attachment.
    for (Layer* root : {static_cast<Layer*>(layer3D), static_cast<Layer*>(layer2D), static_cast<Layer*>(topLayer)})
        if (root != nullptr)
            root->attachQueuesToPasses();
}

void VelmarApplication::setPopup(Window* window)
{
    if (topLayer != nullptr)
        topLayer->setPinnedWindow(window);
}

void VelmarApplication::reservedHook() {}

// ---- life cycle ------------------------------------------------------------

void VelmarApplication::onQuit() {}

void VelmarApplication::onInterrupt() {}

void VelmarApplication::onInterruptAsync() {}

void VelmarApplication::onMinimize()
{
    // Listeners run while isInBackground is still false, so a save made in answer to this event is
    // not yet held back by the data store's hook.
    dispatchGlobalEvent(19);
    inBackground = true;
}

void VelmarApplication::onMinimizeAsync() {}

bool VelmarApplication::isBackgroundTaskRunning()
{
    return false;
}

void VelmarApplication::onMaximize()
{
    // The flag is still set while listeners run, so to them the application still counts as being
    // in the background.
    dispatchGlobalEvent(20);
    inBackground = false;
}

void VelmarApplication::onPushNotification() {}

// The pause is nothing but an open pinned window. It stops the 2D and 3D layers' touches, updates
// and draw preparation, while the top layer that holds the window goes on.
bool VelmarApplication::isPaused()
{
    if (topLayer == nullptr)
        return false;
    Window* pinned = topLayer->getPinnedWindow();
    return pinned != nullptr && pinned->isOpen();
}

// ---- input -----------------------------------------------------------------

int32_t VelmarApplication::handleInputEvent(InputEvent* event)
{
    // The first receiver to return 0 ends the routing. The top layer is asked before the pause
    // test, or an open pinned window could not be tapped.
    for (InputTextField* field : InputTextField::liveFields())
        if (field->handleTap(event) == 0)
            return 0;
    if (FocusManager::routeInput(event) == 0)
        return 0;
    if (topLayer != nullptr && topLayer->handleTouch(event) == 0)
        return 0;
    if (isPaused() || isScreenTransitionRunning())
        return 1;
    if (layer2D != nullptr && layer2D->handleTouch(event) == 0)
        return 0;
    if (layer3D != nullptr && layer3D->handleTouch(event) == 0)
        return 0;
    return 1;
}

int32_t VelmarApplication::handleKeyEvent(InputEvent* event)
{
    // Unlike the two layers below, the top layer gets keys even while its own transition plays.
    if (topLayer != nullptr && topLayer->handleKey(event) == 0)
        return 0;
    // The pause does not stop key events; a layer's own transition does.
    if (layer2D != nullptr && layer2D->transitionFlag == 0 && layer2D->handleKey(event) == 0)
        return 0;
    if (layer3D != nullptr && layer3D->transitionFlag == 0 && layer3D->handleKey(event) == 0)
        return 0;
    return 1;
}

void VelmarApplication::processInput()
{
    // Held until the count is reset, or a record added by another thread in between would be wiped
    // without being routed.
    inputLock.lock();
    // Bit k: whether the record k + 1 places back was taken.
    uint32_t recentlyTaken = 0;
    for (int32_t i = 0; i < inputEventCount; ++i) {
        InputEvent* event = &inputEvents[i];
        const bool key = event->phase == InputEvent::kKeyDown || event->phase == InputEvent::kKeyUp;
        // The limit of 31 keeps the shift below defined for a 32-bit value. Take a consumed touch
        // followed by keys with standIns 1 and 2: the first tests bits 1 against mask 1 and is
        // passed over, which pushes a 0; the second tests bits 2 against mask 3 and is passed over
        // as well.
        const int32_t standIns = key ? std::clamp(event->standIns, 0, 31) : 0;
        const bool standInTaken = standIns > 0 && (recentlyTaken & ((1u << standIns) - 1u)) != 0;
        const bool taken = !standInTaken && handleInputEvent(event) == 0;
        recentlyTaken = (recentlyTaken << 1) | (taken ? 1u : 0u);
        // Gesture listeners see every record, including those that were consumed or passed over.
        if (gesturesEnabled)
            for (GestureListener* gesture : gestureListeners)
                gesture->handleInput(event);
    }
    // Runs once a call even when the queue was empty, so a gesture can also depend on time
    // passing.
    for (GestureListener* gesture : gestureListeners)
        gesture->update();
    for (GestureListener* gesture : gestureListeners) {
        if (!gesture->recognized)
            continue;
        // A recognised gesture is routed straight away as a record of its own. It bypasses the
        // queue and the loop above, so it is not fed back to the gesture listeners.
        InputEvent record;
        record.phase = gesture->eventPhase;
        record.code = gesture->eventCode;
        handleInputEvent(&record);
        gesture->reset();
    }
    inputEventCount = 0;
    inputLock.unlock();
}

// ---- frame steps -------------------------------------------------------------

void VelmarApplication::runUpdate()
{
    update();
}

void VelmarApplication::update()
{
    ++frameCount;
    // Advances by a fixed period even while paused or when a frame is late: at 0.02 seconds a
    // step, 50 steps make one second of game time.
    gameTime += frameSeconds;
    dispatchGlobalEvent(11);
    dispatchGlobalEvent(12);
    dispatchGlobalEvent(13);
    if (topLayer != nullptr)
        topLayer->update();
    // Asked after the top layer's update, so a pinned window opened or closed there already counts
    // in this step.
    if (!isPaused()) {
        dispatchGlobalEvent(14);
        if (layer2D != nullptr)
            layer2D->update();
        if (layer3D != nullptr)
            layer3D->update();
    }
    // Comes after all layer updates, so an object released during the step stays valid for the
    // layers still to run. Listeners of the two events below must not use such an object any more.
    flushReleasedObjects();
    dispatchGlobalEvent(15);
    dispatchGlobalEvent(16);
}

void VelmarApplication::prepareFrame()
{
    // A surface size the view left pending reaches the screen metrics here.
    if (graphics != nullptr && graphics->hasPendingResize()) {
        // Applied before the event goes out, so its listeners already find the new size.
        graphics->applyPendingResize();
        dispatchGlobalEvent(21);
    }
    dispatchGlobalEvent(17);
}

void VelmarApplication::prepareDraw()
{
    uint64_t now = 0;
    getTimeMicroseconds(now);
    timingProfiles[kDrawTimingProfile].time = now;
    if (graphics != nullptr)
        graphics->update();
    // Has to come before the layers prepare, so that they work from validated objects; it runs
    // during a pause too.
    DisplayObject::validateInvalidatedObjects();
    if (!isPaused()) {
        if (layer3D != nullptr)
            layer3D->prepareDraw();
        if (layer2D != nullptr)
            layer2D->prepareDraw();
    }
    if (topLayer != nullptr)
        topLayer->prepareDraw();
}

namespace {

// Draws the layer's queues into the texture through an off-screen pass of
// its own, then gives the frame its framebuffers and viewport back.
void drawRenderTexture(TextureData& texture)
{
    Layer* layer = texture.renderLayer;
    if (layer == nullptr || !texture.hasGLData() || graphicsDriver == nullptr)
        return;  // waits until it has a layer and a GL texture
    // One request gives one draw. The return above leaves the flag set, so a texture that is not
    // ready is tried again next frame.
    texture.renderWaiting = false;
    FrameBuffer* previousDraw = graphics->getDrawFramebuffer();
    FrameBuffer* previousRead = graphics->getReadFramebuffer();
    const GL2ESGraphicsDriver::Rect viewport = graphicsDriver->getViewport();
    {
        // The inner block destroys the pass before the frame's framebuffers and viewport are put
        // back, so the restoring has the last word.
        RenderPass pass(true, true);
        pass.onScreen = 0;
        pass.ownClearColorFlag = 1;  // transparent where the layer draws nothing
        pass.addOp(new RenderPassOpTexture(texture.textureWidth, texture.textureHeight, texture.glIds.textureId));
        for (RenderQueue* queue : layer->getRenderQueues())
            pass.addQueue(0, queue);
        pass.prepare();
        if (pass.hasContent()) {
            pass.renderOffscreen();
        } else if (FrameBuffer* target = pass.getFirstOp()->getTarget()) {
            // An empty pass draws nothing, so the texture is cleared to transparent by hand;
            // otherwise it would keep its earlier image.
            target->bind(false);
            target->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            target->clear(true, true, true);
        }
    }
    if (previousRead != nullptr)
        graphics->bindReadFramebuffer(previousRead);
    if (previousDraw != nullptr)
        graphics->bindDrawFramebuffer(previousDraw);
    graphicsDriver->setViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

}  // namespace

void VelmarApplication::renderFrame()
{
    GraphicsLockGuard lock;
    if (graphics == nullptr)
        return;
    // Drawn before the frame's passes, so those can already use the new images.
    for (TextureData* texture : getRenderTextures())
        if (texture->renderWaiting)
            drawRenderTexture(*texture);
    graphics->renderPasses();
    // Left until the passes have drawn, so nothing they still use is deleted under them.
    graphics->flushDeletions();
}

void VelmarApplication::finishFrame()
{
    // Every frame resubmits its render data, so nothing may pile up.
    for (Layer* root : {static_cast<Layer*>(layer3D), static_cast<Layer*>(layer2D), static_cast<Layer*>(topLayer)})
        if (root != nullptr)
            root->clearRenderQueues();
    if (graphics != nullptr)
        graphics->clearShadowQueues();
    dispatchGlobalEvent(18);
}
