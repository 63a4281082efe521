#pragma once

#include <cstdint>

#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/ui/UIComponent.h"

class Button;
class EventDispatcher;
class Layer2D;
class TextField;

// The component every dialog and panel derives from. A window is
// registered with one 2D layer, which opens and closes it; the window runs
// its half of that protocol: it counts open windows, keeps gamepad
// navigation inside itself with its own focus manager, hides and restores
// the shared focus cursor around its transitions, keeps the software mouse
// cursor visible while it wants one, plays its transitions through two
// replaceable hooks and announces itself with 5501 (opened) and 5500 (closed).
class Window : public UIComponent {
public:
    static constexpr int32_t kOpenedEvent = 5501;
    static constexpr int32_t kClosedEvent = 5500;
    // Types handed to the layer; 5503 to 5506 bring up its modal backdrop.
    static constexpr int32_t kPlainType = 5502;
    static constexpr int32_t kConfirmType = 5503;
    static constexpr int32_t kAlertType = 5504;

    // Every window repeats its opened and closed events here (when its
    // notifyClassDispatcher is set), so that widgets holding a press learn
    // that some window opened without watching each one. It is the
    // application's screen dispatcher, cleared at every screen change.
    static EventDispatcher& classDispatcher;
    // The one instance behind it, made on first use so that the order of
    // static initialisation does not matter.
    static EventDispatcher& sharedClassDispatcher();

    static int32_t openWindowCount;
    using TransitionHook = void (*)(Window* window);
    static TransitionHook openTransitionHook;
    static TransitionHook closeTransitionHook;
    static void defaultOpenTransition(Window* window);
    static void defaultCloseTransition(Window* window);

    Window();
    ~Window() override;

    // The layer does the opening and closing; a negative type takes modalType.
    virtual void show(bool animated, int32_t type);
    virtual void hide(bool animated);
    virtual bool isShowScheduled() const;
    virtual void showAfter(float seconds);
    virtual void onShowTimer(Event* event);
    virtual void opened();
    virtual void openFinished();
    // No flag and no cancellation: it hides whenever it fires.
    virtual void hideAfter(float seconds);
    virtual void onHideTimer(Event* event);
    virtual void closed();
    virtual void closeFinished();
    virtual void dismiss();
    virtual void playOpenAnimation();
    virtual void playCloseAnimation();
    // Called by the layer only.
    virtual void onOpen();
    virtual void onClose();
    virtual bool isOpen() const;
    virtual void onCloseButton(Event* event);
    virtual void onScreenResize(Event* event);

    int32_t handleTouch(InputEvent* input) override;
    void updateLayout() override;

    bool isOpening() const { return opening; }
    bool isClosing() const { return closing; }
    bool isCentredByTransition() const { return centredByTransition; }
    // Set by a transition hook that placed the window at the screen's centre.
    void setCentredByTransition(bool on) { centredByTransition = on; }
    Sprite* getBackground() const { return background; }
    Button* getCloseButton() const { return closeButton; }
    TextField* getTitle() const { return title; }
    FocusManager& getFocusManager() { return focusManager; }
    // The scale the transitions give the window.
    float transitionScale() const;
    // The default transitions end here when their y tween is done.
    void onOpenTransitionDone(Event* event);
    void onCloseTransitionDone(Event* event);

    // Set by the layer the window is registered with.
    Layer2D* layer = nullptr;
    bool removeWhenClosed = false;
    bool scaleOnDesktop = false;
    bool showsMouseCursor = true;
    bool passTouchesThrough = false;
    bool sizeFromBackground = true;
    bool placeCloseButton = true;
    bool notifyClassDispatcher = true;
    bool focusEnabled = true;
    float marginX = 10.0f;
    float marginY = 10.0f;
    float titleOffsetX = 0.0f;
    float titleOffsetY = 0.0f;
    float desktopScale = 1.6f;
    int32_t modalType = kPlainType;

    // The layer's topmost open window, or none.
    static Window* topOpenWindowOf(Layer2D* host);

protected:
    // The delayed show and hide, reached by their scheduled calls.
    void showTimerFired();
    void hideTimerFired();
    // The layer's side of opening, closing and removing this window.
    void requestOpen(int32_t type, bool animated);
    void requestClose(bool animated);
    void detachFromLayer();

    bool open = false;
    bool opening = false;
    bool showPending = false;
    bool closing = false;
    bool centredByTransition = false;
    Sprite* background = nullptr;
    Button* closeButton = nullptr;
    TextField* title = nullptr;
    FocusManager focusManager;
};

// Whether the topmost open window of the top layer (or, without one, of the
// 2D layer) wants the mouse cursor; false without an open window.
bool topOpenWindowShowsCursor();
