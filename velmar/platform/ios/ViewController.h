#pragma once

#include <cstdint>
#include <memory>

#include "velmar/platform/ios/EAGLView.h"
#include "velmar/platform/ios/EngineHooks.h"
#include "velmar/platform/ios/ShellEnvironment.h"

class EAGLViewEngine;
class GLContext;
class PlatformApplication;
class SDLAccelerometer;
class SDLInputDevices;
class SDLTextInput;

// Interface orientations, as masks.
enum InterfaceOrientationMask : int32_t {
    kOrientationPortrait = 1,
    kOrientationLandscapeLeft = 2,
    kOrientationLandscapeRight = 4,
    kOrientationPortraitUpsideDown = 8,
    kOrientationAll = 15,
    kOrientationAllButUpsideDown = 7,
};

// The root view controller: it makes the engine view the first time it is
// shown, forwards the life cycle to it, counts the views presented over it
// and answers the orientation questions.
class ViewController {
public:
    ViewController(EngineHooks hooks, ShellEnvironment environment);
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    void loadView();
    // The first time: the engine view over the window's context (RGBA8 colour,
    // 16-bit depth), made the GL view, the engine started and the platform's
    // touches, keys, pointer and controllers sent to it. False when the
    // engine view cannot be made.
    bool viewDidAppear(GLContext* window, PlatformApplication* platform);

    void onQuit();
    void onInterrupt();
    void onActivate();
    void onMinimize();
    void onMaximize();
    void onPushNotification();

    // Views over the engine view.
    void addSubview();
    void removeSubview();
    void incrementViewCount();
    void decrementViewCount();
    void updateInteractive();
    int32_t getViewCount() const { return viewCount; }

    void didRotateFromInterfaceOrientation();
    int32_t supportedInterfaceOrientations(bool tablet) const;
    bool shouldAutorotate() const { return true; }
    bool shouldAutorotateToInterfaceOrientation(int32_t orientation) const;
    bool prefersStatusBarHidden() const { return true; }

    EAGLViewEngine* getGlView() const { return glView.get(); }

private:
    EngineHooks hooks;
    ShellEnvironment environment;
    int32_t viewCount = 0;
    std::unique_ptr<EAGLViewEngine> glView;
    PlatformApplication* platform = nullptr;  // delivers the touches to the engine view
    // Keyboard, pointer and controllers, while the engine view lives.
    std::unique_ptr<SDLInputDevices> inputDevices;
    std::unique_ptr<SDLTextInput> textInput;
    std::unique_ptr<SDLAccelerometer> accelerometer;
    bool appeared = false;
};
