#pragma once

union SDL_Event;

// The event pump's keyboard, pointer and game-controller events, on the
// main thread, for the back end that turns them into input records.
class InputDeviceReceiver {
public:
    virtual ~InputDeviceReceiver() = default;

    // Keys, mouse motion, buttons and wheel, controller hot-plug, buttons and axes.
    virtual void handleDeviceEvent(const SDL_Event& event) = 0;
    // Once per display refresh, before the display links fire.
    virtual void refresh() = 0;
    // The window lost the input focus: releases of what is held would never arrive.
    virtual void focusLost() = 0;
};
