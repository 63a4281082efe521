#pragma once

// The pointer-device interface. The engine's own instance stands for the
// absence of a pointer: its hooks do nothing and its flags are false, so no
// software cursor is made and widgets behave as on a touch screen. A back
// end with a real pointer installs itself in currentMouse.
class Mouse {
public:
    Mouse() = default;
    virtual ~Mouse() = default;
    Mouse(const Mouse&) = delete;
    Mouse& operator=(const Mouse&) = delete;

    // Whether a back end replaced the engine's instance.
    virtual bool isAvailable();
    // An opening window made the hidden cursor visible with one window open.
    virtual void cursorShownHook();
    virtual void reserved2();
    // A platform view or a purchase has ended.
    virtual void resumeAfterSystemView();
    // A platform view is about to be shown or a purchase sent.
    virtual void suspendForSystemView();
    virtual bool isAttached();
    virtual void cursorHiddenHook(bool hidden);
    // A window or screen shows the cursor again.
    virtual void windowOpenHook();
    // Both also hide or show the top layer's cursor sprite.
    virtual void hideCursor();
    virtual void showCursor();

    // The engine's instance, made on first call.
    static Mouse* getInstance();

    bool attached = false;
    // Engine screen units, y up.
    float x = 0.0f;
    float y = 0.0f;
    // Whether a pointer record may press a button.
    bool primaryDown = false;
    // Read when the top layer is built: it then makes its cursor sprite.
    bool softwareCursor = false;
    bool cursorHidden = false;
};

// The installed pointer device.
extern Mouse* currentMouse;

// The top layer's part of hideCursor and showCursor: it sets this when it
// makes its cursor sprite and is called with the new hidden flag.
extern void (*mouseCursorSpriteHook)(bool hidden);

// Every file that uses the interface holds one of these, so the instance is
// installed before any static initialiser of such a file runs and the
// engine-start hook is registered exactly once.
struct MouseModuleHook {
    MouseModuleHook();
    ~MouseModuleHook();
};
static MouseModuleHook mouseModuleHook;
