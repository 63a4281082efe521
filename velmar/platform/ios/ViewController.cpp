/*
 * Owns the engine view and the input objects around it, from the first time the view appears until
 * quit. viewDidAppear builds the view, starts its engine and then connects the platform's touches
 * and devices to it; onQuit undoes this in an order that keeps each object alive while something
 * may still call it. The life cycle methods pass straight to the view and do nothing when there is
 * none. The count of views on top and the orientation answers don't depend on the engine view.
 */
#include "velmar/platform/ios/ViewController.h"

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/platform/ios/EAGLViewEngine.h"
#include "velmar/platform/ios/IOSPluginDevice.h"
#include "velmar/platform/linux/GLContext.h"
#include "velmar/platform/linux/PlatformApplication.h"
#include "velmar/platform/linux/SDLAccelerometer.h"
#include "velmar/platform/linux/SDLInputDevices.h"
#include "velmar/platform/linux/SDLTextInput.h"

ViewController::ViewController(EngineHooks engineHooks, ShellEnvironment shellEnvironment)
    : hooks(std::move(engineHooks)), environment(std::move(shellEnvironment))
{
}

ViewController::~ViewController()
{
    // Covers an owner that never called onQuit; after an explicit call glView is already null and
    // this does nothing.
    onQuit();
}

// Belongs before viewDidAppear: appeared is not cleared here, so an engine view dropped at this
// point would not be made again.
void ViewController::loadView()
{
    glView.reset();
    viewCount = 0;
    createDevicePlugin();
}

bool ViewController::viewDidAppear(GLContext* window, PlatformApplication* platformApplication)
{
    // A later appearance builds nothing and only tells whether the engine view exists. It gives
    // false after a failed first attempt, which is not retried, and also after onQuit.
    if (appeared)
        return glView != nullptr;
    appeared = true;
    auto view = std::make_unique<EAGLViewEngine>(hooks, environment);
    EAGLView::Frame bounds;
    if (window != nullptr) {
        bounds.width = static_cast<float>(window->widthInPoints());
        bounds.height = static_cast<float>(window->heightInPoints());
    }
    // On failure the local view is destroyed and glView stays null, which turns the life cycle
    // methods and onQuit into no-ops.
    if (!view->initWithFrame(bounds, window, EAGLView::PixelFormat::rgba8, EAGLView::kDepth16, false))
        return false;
    glView = std::move(view);
    // The engine is started before the platform is given a receiver, so no touch is delivered to
    // an engine that has not started.
    glView->startEngine(platformApplication);
    platform = platformApplication;
    if (platform != nullptr) {
        platform->setTouchReceiver(glView.get());
        // The callback below keeps this raw pointer to convert points, so inputDevices must be
        // destroyed before glView; onQuit does so.
        EAGLViewEngine* engineView = glView.get();
        inputDevices = std::make_unique<SDLInputDevices>(
            [engineView](Vec2 point) { return engineView->convertCGPoint(point); });
        std::string error;
        if (inputDevices->start(&error)) {
            platform->setInputDeviceReceiver(inputDevices.get());
        } else {
            // Touches still work; only keys, pointer and controllers are missing.
            logError(__FILE__, __func__, __LINE__, "%s", error.c_str());
            inputDevices.reset();
        }
        // The desktop's keyboard for text fields, and a controller's
        // accelerometer where there is one; either may be missing.
        textInput = std::make_unique<SDLTextInput>();
        if (!textInput->start(&error)) {
            logError(__FILE__, __func__, __LINE__, "%s", error.c_str());
            textInput.reset();
        }
        accelerometer = std::make_unique<SDLAccelerometer>();
        if (!accelerometer->start(&error)) {
            logError(__FILE__, __func__, __LINE__, "%s", error.c_str());
            accelerometer.reset();
        }
    }
    return true;
}

void ViewController::onQuit()
{
    // This check makes a second call harmless, which matters because the destructor calls onQuit
    // again.
    if (!glView)
        return;
    if (platform != nullptr) {
        // The platform holds plain pointers to the view and the devices, so both are taken back
        // before either object goes.
        platform->setTouchReceiver(nullptr);
        platform->setInputDeviceReceiver(nullptr);
    }
    // The update thread asks the devices (a controller's state, the pointer)
    // until the engine stops: they go only after it.
    glView->onQuit();
    glView->stopEngine();
    if (inputDevices) {
        inputDevices->stop();
        inputDevices.reset();
    }
    if (accelerometer) {
        accelerometer->stop();
        accelerometer.reset();
    }
    if (textInput) {
        textInput->stop();
        textInput.reset();
    }
    // Last of all, since the input devices' callback points into the view.
    glView.reset();
}

void ViewController::onInterrupt()
{
    if (glView)
        glView->onInterrupt();
}

void ViewController::onActivate()
{
    if (glView)
        glView->onActivate();
}

void ViewController::onMinimize()
{
    if (glView)
        glView->onMinimize();
}

void ViewController::onMaximize()
{
    if (glView)
        glView->onMaximize();
}

void ViewController::onPushNotification()
{
    if (glView)
        glView->onPushNotification();
}

void ViewController::addSubview()
{
    incrementViewCount();
}

void ViewController::removeSubview()
{
    decrementViewCount();
}

void ViewController::incrementViewCount()
{
    viewCount += 1;
    updateInteractive();
}

void ViewController::decrementViewCount()
{
    viewCount -= 1;
    updateInteractive();
}

void ViewController::updateInteractive()
{
    // Keeps an unmatched removal from leaving a debt: at 0 a decrement gives -1, which becomes 0
    // again, so the next added view counts as 1.
    if (viewCount < 0)
        viewCount = 0;
}

void ViewController::didRotateFromInterfaceOrientation()
{
    if (glView)
        glView->_resizeSurface();
}

int32_t ViewController::supportedInterfaceOrientations(bool tablet) const
{
    // Only the three low bits count: 1 portrait, 2 landscape left, 4 landscape right. Flags of 14
    // give 14 & 7 = 6, so both landscapes are allowed and nothing else. Values other than 6 and 1,
    // such as 3 or 0, get the device's full set, which includes upside down on a tablet only.
    const int32_t allowed = orientationFlags & 7;
    if (allowed == 6)
        return kOrientationLandscapeLeft | kOrientationLandscapeRight;
    if (allowed == 1)
        return kOrientationPortrait;
    return tablet ? kOrientationAll : kOrientationAllButUpsideDown;
}

// Expects a single mask value, not a combination: 6 matches no case and is refused. Upside down is
// refused too, whatever the flags are.
bool ViewController::shouldAutorotateToInterfaceOrientation(int32_t orientation) const
{
    switch (orientation) {
    case kOrientationLandscapeLeft:
        return (orientationFlags & 2) != 0;
    case kOrientationLandscapeRight:
        return (orientationFlags & 4) != 0;
    case kOrientationPortrait:
        return (orientationFlags & 1) != 0;
    default:
        return false;
    }
}
