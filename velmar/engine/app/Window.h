#pragma once

#include <cstdint>

#include "velmar/engine/scene/DisplayObject.h"

// A window of the user interface, as far as the top layer and the
// application use one: whether it is open, and its opening and closing,
// which are announced on screenEventDispatcher.
class Window : public DisplayObject {
public:
    static constexpr int32_t kOpenedEvent = 5501;
    static constexpr int32_t kClosedEvent = 5500;

    Window();
    ~Window() override;

    virtual bool isOpen() const;
    // Called by the layer that opens or closes the window; a subclass may
    // refuse and stay as it is. Nothing happens when already so.
    virtual void onOpen();
    virtual void onClose();

private:
    bool open = false;
};
