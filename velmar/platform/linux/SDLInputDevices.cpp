/*
 * Turns SDL key, mouse and controller events into input records and puts them into the
 * application's queue. Each entry point gathers records in a local list, to which the key handling
 * here and the mouse, gamePad and keyPad members append, and hands that list to queue. There the
 * input lock is held for the whole list while keyStateTable is updated and pointer moves and stick
 * records are merged into entries still waiting. The controller layer runs only between start and
 * stop, which also swap the installed devices in and back.
 */
#include "velmar/platform/linux/SDLInputDevices.h"

#include <SDL2/SDL.h>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/platform/linux/SDLKeyMap.h"

namespace {

bool sameRecord(const InputEvent& a, const InputEvent& b)
{
    return a.type == b.type && a.phase == b.phase && a.code == b.code && a.time.seconds == b.time.seconds &&
           a.time.microseconds == b.time.microseconds && a.x == b.x && a.y == b.y;
}

InputEvent keyRecord(InputEventPhase phase, KeyCode code, size_t standIns)
{
    InputEvent record;
    record.phase = phase;
    record.code = code;
    record.standIns = static_cast<int32_t>(standIns);
    return record;
}

// Whether the record is still a waiting entry of the queue (the queue
// empties after every input pass and its slots are reused).
bool stillQueued(const InputEvent* record, const InputEvent& copy)
{
    // The range test comes first, so a slot past the current count is not read. A slot inside the
    // count may have been filled again since, which the comparison with the copy shows.
    const ptrdiff_t index = record - inputEvents;
    return index >= 0 && index < inputEventCount && sameRecord(*record, copy);
}

}  // namespace

SDLInputDevices::SDLInputDevices(SDLMouse::PointConverter convert, SDLMouse::Clock clock)
    : mouse(std::move(convert), std::move(clock))
{
}

SDLInputDevices::~SDLInputDevices()
{
    stop();
}

bool SDLInputDevices::start(std::string* error)
{
    if (started)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        if (error != nullptr)
            *error = std::string("the game-controller layer cannot start: ") + SDL_GetError();
        return false;
    }
    started = true;
    // Saved before the lines below overwrite them, so that stop can put them back. A failed start
    // has already returned and installed nothing.
    previousGamePad = currentGamePad;
    previousMouse = currentMouse;
    previousKeyboard = keyboardAvailable;
    currentGamePad = &gamePad;
    currentMouse = &mouse;
    keyboardAvailable = true;
    if (mouse.softwareCursor && SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void SDLInputDevices::stop()
{
    if (!started)
        return;
    started = false;
    std::vector<InputEvent> records;
    // Has to come while SDL's controller layer still runs; the last line of this method gives that
    // layer up.
    gamePad.closeAll(records);
    // Put back only while this object's device is still the installed one, so a device installed
    // later stays in place.
    if (currentGamePad == &gamePad)
        currentGamePad = previousGamePad;
    if (currentMouse == &mouse)
        currentMouse = previousMouse;
    keyboardAvailable = previousKeyboard;
    if (mouse.softwareCursor && SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_ShowCursor(SDL_ENABLE);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SDLInputDevices::handleDeviceEvent(const SDL_Event& event)
{
    std::vector<InputEvent> records;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(event, records);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        mouse.handleEvent(event, records);
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        if (started)
            gamePad.handleEvent(event, records);
        // The keys stop standing in for the controller that has come.
        if (event.type == SDL_CONTROLLERDEVICEADDED && gamePad.controllerCount() > 0)
            keyPad.releaseAll(records);
        break;
    default:
        break;
    }
    queue(records);
}

void SDLInputDevices::refresh()
{
    std::vector<InputEvent> records;
    gamePad.refresh(records);
    if (keysStandInForPad())
        keyPad.refresh(records);
    queue(records);
}

void SDLInputDevices::focusLost()
{
    std::vector<InputEvent> records;
    releaseKeys(records);
    keyPad.releaseAll(records);
    mouse.releaseAll(records);
    gamePad.releaseAll(records);
    queue(records);
}

void SDLInputDevices::handleKey(const SDL_Event& event, std::vector<InputEvent>& records)
{
    const SDL_Keycode symbol = event.key.keysym.sym;
    if (event.type == SDL_KEYDOWN) {
        // The system's auto-repeat would press bound buttons again and again.
        if (event.key.repeat != 0 || heldKeys.count(symbol) != 0)
            return;
        const KeyCode code = keyCodeFromSDL(symbol);
        if (code < 0)
            return;
        // Worked out before this key joins heldKeys, or it would find itself. With left Shift
        // held, right Shift folds onto the same code and makes no second key-down record.
        bool alreadyHeld = false;
        for (const auto& [held, heldCode] : heldKeys)
            alreadyHeld = alreadyHeld || heldCode == code;
        heldKeys[symbol] = code;
        // The controller records first: when focus navigation takes one, the
        // key bindings do not see the key, as they would not see the button.
        const size_t before = records.size();
        if (keysStandInForPad())
            keyPad.keyDown(symbol, event.key.keysym.mod, records);
        if (!alreadyHeld)
            records.push_back(keyRecord(InputEvent::kKeyDown, code, records.size() - before));
        return;
    }
    auto entry = heldKeys.find(symbol);
    if (entry == heldKeys.end())
        return;
    // The code stored at the press is used, and it goes up only with the last key that holds it:
    // letting go of left Shift while right Shift is down makes no key-up record.
    const KeyCode code = entry->second;
    heldKeys.erase(entry);
    bool stillHeld = false;
    for (const auto& [held, heldCode] : heldKeys)
        stillHeld = stillHeld || heldCode == code;
    const size_t before = records.size();
    // Called whether or not keys stand in now: the key may have been pressed before a text field
    // took the keyboard, and its button must still go up. Keys that keyPad did not take are
    // ignored there.
    keyPad.keyUp(symbol, records);
    if (!stillHeld)
        records.push_back(keyRecord(InputEvent::kKeyUp, code, records.size() - before));
}

// While a text field holds the keyboard, Enter, Tab and the arrows are its own.
bool SDLInputDevices::keysStandInForPad()
{
    // SDL's text input starts switched on, so the second test depends on SDLTextInput::start
    // turning it off until a field is attached.
    return gamePad.controllerCount() == 0 && SDL_IsTextInputActive() == SDL_FALSE;
}

void SDLInputDevices::releaseKeys(std::vector<InputEvent>& records)
{
    // Folds symbols that share a code, so two Shift keys held give one key-up record.
    std::map<KeyCode, bool> codes;
    for (const auto& [symbol, code] : heldKeys)
        codes[code] = true;
    heldKeys.clear();
    for (const auto& [code, unused] : codes) {
        (void)unused;
        records.push_back(keyRecord(InputEvent::kKeyUp, code, 0));
    }
}

void SDLInputDevices::queue(const std::vector<InputEvent>& records)
{
    if (records.empty())
        return;
    VelmarApplication* application = velmarApplication;
    if (application == nullptr)
        return;
    // The update thread reads the key table while it routes the queue, under this lock.
    ThreadLock& inputLock = application->getInputLock();
    inputLock.lock();
    for (const InputEvent& record : records) {
        if (record.phase == InputEvent::kKeyDown || record.phase == InputEvent::kKeyUp) {
            // The code indexes the table directly; handleKey has already dropped keys with a
            // negative code.
            KeyState& state = keyStateTable[record.code];
            const bool down = record.phase == InputEvent::kKeyDown;
            state.held = down ? 1 : 0;
            state.wentDown = down ? 1 : 0;
            state.wentUp = down ? 0 : 1;
        }
        const bool pointerMotion = record.type == InputEvent::kMouseType &&
                                   (record.phase == InputEvent::kMove || record.phase == InputEvent::kHover);
        // Only the last queue entry may take the move, so that a move does not slip ahead of a
        // press queued before it. Two moves of 3 and 4 units in x become one record with deltaX 7
        // at the newer position.
        if (pointerMotion && pointerMove != nullptr && inputEventCount > 0 &&
            pointerMove == &inputEvents[inputEventCount - 1] && stillQueued(pointerMove, pointerMoveCopy) &&
            pointerMove->phase == record.phase && pointerMove->code == record.code) {
            pointerMove->x = record.x;
            pointerMove->y = record.y;
            pointerMove->deltaX += record.deltaX;
            pointerMove->deltaY += record.deltaY;
            pointerMove->time = record.time;
            // Without a fresh copy, stillQueued would take the changed slot for another record,
            // and the next move would use a new slot.
            pointerMoveCopy = *pointerMove;
            continue;
        }
        // A waiting stick record need not be the last entry. It is overwritten where it stands,
        // and the new x and y replace the old ones instead of adding up.
        if (record.phase == InputEvent::kStickMove) {
            auto waiting = stickRecords.find(record.code);
            if (waiting != stickRecords.end() && stillQueued(waiting->second.first, waiting->second.second)) {
                InputEvent* target = waiting->second.first;
                target->x = record.x;
                target->y = record.y;
                target->time = record.time;
                waiting->second.second = *target;
                continue;
            }
        }
        InputEvent* slot = getInputEventSlot();
        if (slot == nullptr)
            break;  // a full queue drops the rest of this input
        *slot = record;
        if (pointerMotion) {
            pointerMove = slot;
            pointerMoveCopy = record;
        } else if (record.phase == InputEvent::kStickMove) {
            stickRecords[record.code] = {slot, record};
        }
    }
    inputLock.unlock();
}
