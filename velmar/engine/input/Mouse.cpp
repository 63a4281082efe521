/*
 * Supplies the pointer device used when no back end is present and keeps currentMouse set. The
 * first module hook installs the engine's instance and registers the event 7 listener, which steps
 * in only if the pointer is null by then; the last hook to go removes the listener.
 */
#include "velmar/engine/input/Mouse.h"

#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"

namespace {

int moduleUsers = 0;

// Global event 7, right after the platform plug-ins exist: a back end may
// have installed itself; otherwise the engine's instance stays.
void installDefaultMouse(Event*)
{
    Mouse* instance = Mouse::getInstance();
    if (currentMouse == nullptr)
        currentMouse = instance;
}

}  // namespace

Mouse* currentMouse = nullptr;
void (*mouseCursorSpriteHook)(bool hidden) = nullptr;

bool Mouse::isAvailable()
{
    // Compares addresses: anything other than the engine's own instance counts as a back end.
    return currentMouse != nullptr && currentMouse != getInstance();
}

void Mouse::cursorShownHook() {}

void Mouse::reserved2() {}

void Mouse::resumeAfterSystemView() {}

void Mouse::suspendForSystemView() {}

bool Mouse::isAttached()
{
    return attached;
}

void Mouse::cursorHiddenHook(bool) {}

void Mouse::windowOpenHook() {}

void Mouse::hideCursor()
{
    // The flag is stored even when no cursor sprite exists; the sprite is told only once the top
    // layer has set its hook.
    cursorHidden = true;
    if (mouseCursorSpriteHook != nullptr)
        mouseCursorSpriteHook(true);
}

void Mouse::showCursor()
{
    cursorHidden = false;
    if (mouseCursorSpriteHook != nullptr)
        mouseCursorSpriteHook(false);
}

Mouse* Mouse::getInstance()
{
    static Mouse instance;
    return &instance;
}

MouseModuleHook::MouseModuleHook()
{
    // Only the first hook gets past this, so the listener is registered once and later hooks leave
    // currentMouse alone.
    if (moduleUsers++ != 0)
        return;
    currentMouse = Mouse::getInstance();
    addGlobalEventListener(7, FunctorWrapper(&installDefaultMouse));
}

MouseModuleHook::~MouseModuleHook()
{
    if (--moduleUsers != 0)
        return;
    removeGlobalEventListener(7, FunctorWrapper(&installDefaultMouse));
}
