#include "velmar/engine/ui/Window.h"

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/EventDispatcher.h"

EventDispatcher& Window::classDispatcher = Window::sharedClassDispatcher();

EventDispatcher& Window::sharedClassDispatcher()
{
    // Never destroyed: windows dying during static destruction may still post to it.
    static EventDispatcher* instance = new EventDispatcher();
    return *instance;
}

Window::Window()
{
    className = "Window";
}

Window::~Window() = default;

bool Window::isOpen() const
{
    return open;
}

void Window::onOpen()
{
    if (open)
        return;
    open = true;
    dispatchEvent(kOpenedEvent);
    if (notifyClassDispatcher)
        classDispatcher.dispatchEvent(kOpenedEvent);
}

void Window::onClose()
{
    if (!open)
        return;
    open = false;
    dispatchEvent(kClosedEvent);
    if (notifyClassDispatcher)
        classDispatcher.dispatchEvent(kClosedEvent);
}
