/*
 * Keeps one open flag and announces each real change of it; the flag is set before the dispatch,
 * so listeners see the new state.
 */
#include "velmar/engine/app/Window.h"

#include "velmar/engine/app/VelmarApplication.h"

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
    screenEventDispatcher.dispatchEvent(kOpenedEvent, this);
}

void Window::onClose()
{
    if (!open)
        return;
    open = false;
    screenEventDispatcher.dispatchEvent(kClosedEvent, this);
}
