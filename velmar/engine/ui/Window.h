#pragma once

#include <cstdint>

#include "velmar/engine/scene/DisplayObject.h"

class EventDispatcher;

// A window of the user interface, as far as the top layer and the
// application use one: whether it is open, and its opening and closing,
// which are announced on the window and on the class dispatcher.
class Window : public DisplayObject {
public:
    static constexpr int32_t kOpenedEvent = 5501;
    static constexpr int32_t kClosedEvent = 5500;

    // Every window repeats its opened and closed events here (when its
    // notifyClassDispatcher is set), so that widgets holding a press learn
    // that some window opened without watching each one. It is the
    // application's screen dispatcher, cleared at every screen change.
    static EventDispatcher& classDispatcher;
    // The one instance behind it, made on first use so that the order of
    // static initialisation does not matter.
    static EventDispatcher& sharedClassDispatcher();

    Window();
    ~Window() override;

    virtual bool isOpen() const;
    // Called by the layer that opens or closes the window; a subclass may
    // refuse and stay as it is. Nothing happens when already so.
    virtual void onOpen();
    virtual void onClose();

    bool notifyClassDispatcher = true;

private:
    bool open = false;
};
