#include "velmar/engine/app/TopLayer.h"

#include "velmar/engine/ui/Window.h"

TopLayer::TopLayer()
{
    className = "TopLayer";
}

TopLayer::~TopLayer() = default;

void TopLayer::clearMessages(float)
{
    // The message column comes with the widgets; until then there is none to fade.
}

void TopLayer::setPinnedWindow(Window* window)
{
    Window* old = pinnedWindow;
    if (old == window)
        return;
    if (old != nullptr)
        removeChild(old);
    setObjectReference(&pinnedWindow, window);
    if (window != nullptr) {
        addChild(window);
        window->onOpen();
    }
}
