#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/platform/linux/InputDeviceReceiver.h"
#include "velmar/platform/linux/SDLGamePad.h"
#include "velmar/platform/linux/SDLKeyboardPad.h"
#include "velmar/platform/linux/SDLMouse.h"

class IGamePad;
class Mouse;

// The keyboard, pointer and controller back ends of the desktop: while
// started they are the installed keyboard, currentMouse and currentGamePad,
// and the records they make go into the application's input queue (none
// without an application). Keys and controllers make type-25 records, the
// pointer type-26 ones.
//
// A pointer's moves between two input passes share one record as long as
// nothing else was queued after it; each directional input has at most one
// stick record waiting in the queue, so a held stick paces focus moves by
// input passes, not by display refreshes.
//
// While no controller is connected and no text field holds the keyboard,
// the arrow keys, Tab, Shift+Tab, Enter and Escape also make the records of
// a controller's D-pad and A and B buttons (see SDLKeyboardPad), queued
// before the key record, which counts them in standIns.
class SDLInputDevices : public InputDeviceReceiver {
public:
    explicit SDLInputDevices(SDLMouse::PointConverter convert, SDLMouse::Clock clock = {});
    ~SDLInputDevices() override;
    SDLInputDevices(const SDLInputDevices&) = delete;
    SDLInputDevices& operator=(const SDLInputDevices&) = delete;

    // Starts SDL's controller layer (controllers present are announced by
    // its events) and installs the back ends. With the software cursor the
    // system pointer is hidden over the window.
    bool start(std::string* error);
    // Restores what was installed before; open controllers are closed.
    void stop();
    bool isStarted() const { return started; }

    void handleDeviceEvent(const SDL_Event& event) override;
    void refresh() override;
    void focusLost() override;

    SDLMouse& getMouse() { return mouse; }
    SDLGamePad& getGamePad() { return gamePad; }

private:
    void handleKey(const SDL_Event& event, std::vector<InputEvent>& records);
    void releaseKeys(std::vector<InputEvent>& records);
    bool keysStandInForPad();
    void queue(const std::vector<InputEvent>& records);

    SDLMouse mouse;
    SDLGamePad gamePad;
    SDLKeyboardPad keyPad;
    // Physical keys held, by SDL symbol; several may fold onto one code.
    std::map<int32_t, KeyCode> heldKeys;
    bool started = false;
    IGamePad* previousGamePad = nullptr;
    Mouse* previousMouse = nullptr;
    bool previousKeyboard = false;

    // The pointer move record last queued, while it may still be merged into.
    InputEvent* pointerMove = nullptr;
    InputEvent pointerMoveCopy;
    // Per directional code, the stick record waiting in the queue.
    std::map<int32_t, std::pair<InputEvent*, InputEvent>> stickRecords;
};
