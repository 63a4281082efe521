/*
 * Turns SDL controller events into input records, which are appended to the caller's list. A
 * controller's number is its position in pads, so numbers shift when an earlier one leaves. The
 * lock guards that list and the held-button sets for the query methods, which may run on another
 * thread. Event handling reads pads without the lock, so all calls that change it must stay on one
 * thread. Connection changes are announced separately through the update thread's queue.
 */
#include "velmar/platform/linux/SDLGamePad.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/platform/linux/SDLKeyMap.h"

namespace {

// Listeners are widgets: they hear of controller changes on their own thread.
void announceConnected()
{
    // This runs later from the queue, when the current pad may already have been cleared.
    if (currentGamePad != nullptr)
        currentGamePad->deviceEvents.dispatchEvent(IGamePad::kConnectedEvent);
}

void announceDisconnected()
{
    if (currentGamePad != nullptr)
        currentGamePad->deviceEvents.dispatchEvent(IGamePad::kDisconnectedEvent);
}

float axisValue(int16_t raw)
{
    // The raw range is lopsided: -32768 / 32767 falls just below -1, so the clamp brings it back.
    return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
}

}  // namespace

InputEvent controllerRecord(InputEventPhase phase, int32_t code, float x, float y)
{
    InputEvent event;
    event.phase = phase;
    event.code = code;
    event.x = x;
    event.y = y;
    return event;
}

void dpadDirection(const bool held[4], float& dx, float& dy)
{
    // The order in held is up, down, left, right. Up and right give (1, 1); left and right
    // together cancel to 0.
    dx = (held[3] ? 1.0f : 0.0f) - (held[2] ? 1.0f : 0.0f);
    dy = (held[0] ? 1.0f : 0.0f) - (held[1] ? 1.0f : 0.0f);
}

SDLGamePad::SDLGamePad()
{
    supported = true;
}

SDLGamePad::~SDLGamePad()
{
    // Nobody is left to take the final release records, so they go into a throwaway list.
    std::vector<InputEvent> dropped;
    closeAll(dropped);
}

bool SDLGamePad::isConnected(int32_t controller)
{
    std::lock_guard<std::mutex> guard(lock);
    return controller >= 0 && controller < static_cast<int32_t>(pads.size());
}

bool SDLGamePad::isButtonDown(int32_t controller, GamepadButton button)
{
    std::lock_guard<std::mutex> guard(lock);
    // The lock keeps the base class's lookup from meeting tables that are being rebuilt.
    return IGamePad::isButtonDown(controller, button);
}

int32_t SDLGamePad::controllerCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int32_t>(pads.size());
}

void SDLGamePad::handleEvent(const SDL_Event& event, std::vector<InputEvent>& records)
{
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // For an arrival SDL puts a device index in this field; for a removal, below, it is the
        // instance id.
        open(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        close(event.cdevice.which, records);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const int32_t index = indexOf(event.cbutton.which);
        // Events from a controller that was never opened, or is already closed, are ignored.
        if (index < 0)
            break;
        const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
        const auto sdlButton = static_cast<SDL_GameControllerButton>(event.cbutton.button);
        int direction = -1;
        switch (sdlButton) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            direction = 0;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            direction = 1;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            direction = 2;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            direction = 3;
            break;
        default:
            break;
        }
        const GamepadButton button = gamepadButtonFromSDL(sdlButton);
        if (button < 0)
            break;
        if (direction >= 0) {
            // A repeated state is dropped. After releaseHeld has cleared the directions, the real
            // release also ends here, so no second button-up is sent.
            if (pads[index].dpad[direction] == down)
                break;
            pads[index].dpad[direction] = down;
            // The directional record first: focus navigation reads it, bindings read the single button.
            if (down) {
                dpadChanged(index, records);
                press(index, button, 0.0f, 0.0f, records);
            } else {
                // Releases mirror the press order: the single button goes first, then the
                // direction.
                lift(index, button, records);
                dpadChanged(index, records);
            }
        } else if (down) {
            press(index, button, 0.0f, 0.0f, records);
        } else {
            lift(index, button, records);
        }
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        const int32_t index = indexOf(event.caxis.which);
        if (index >= 0)
            axisChanged(index, static_cast<SDL_GameControllerAxis>(event.caxis.axis), event.caxis.value, records);
        break;
    }
    default:
        break;
    }
}

void SDLGamePad::refresh(std::vector<InputEvent>& records)
{
    // Sends the present direction of each held D-pad and active stick again, for input that lasts
    // without new SDL events. A centred D-pad adds no record.
    for (const Pad& pad : pads) {
        float dx = 0.0f;
        float dy = 0.0f;
        dpadDirection(pad.dpad, dx, dy);
        if (dx != 0.0f || dy != 0.0f)
            records.push_back(controllerRecord(InputEvent::kStickMove, kPadDPad, dx, dy));
        for (int s = 0; s < 2; ++s) {
            if (pad.stickActive[s])
                records.push_back(controllerRecord(InputEvent::kStickMove, s == 0 ? kPadLeftStick : kPadRightStick,
                                         pad.stick[s][0], pad.stick[s][1]));
        }
    }
}

void SDLGamePad::releaseAll(std::vector<InputEvent>& records)
{
    // The controllers stay open; only their held inputs are let go.
    for (int32_t index = 0; index < static_cast<int32_t>(pads.size()); ++index)
        releaseHeld(index, records);
}

void SDLGamePad::closeAll(std::vector<InputEvent>& records)
{
    // open allows each id once, so every pass removes exactly the last pad and the loop ends.
    while (!pads.empty())
        close(pads.back().id, records);
}

void SDLGamePad::open(int32_t deviceIndex)
{
    if (!SDL_IsGameController(deviceIndex))
        return;
    // SDL announces the controllers present at start-up once more; one handle each.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0 || indexOf(id) >= 0)
        return;
    SDL_GameController* handle = SDL_GameControllerOpen(deviceIndex);
    if (handle == nullptr)
        return;
    Pad pad;
    pad.handle = handle;
    pad.id = id;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The pad list and the tables derived from it change under one lock, so a query sees both
        // old or both new.
        pads.push_back(pad);
        refreshIndexTables();
    }
    queueFunctor(kUpdateThreadQueue, FunctorWrapper(&announceConnected));
}

void SDLGamePad::close(SDL_JoystickID id, std::vector<InputEvent>& records)
{
    const int32_t index = indexOf(id);
    if (index < 0)
        return;
    // Must come before the erase, while the index still names this controller; otherwise its held
    // buttons would never get a button-up.
    releaseHeld(index, records);
    // Copied out because the erase drops the pad that holds it.
    SDL_GameController* handle = pads[index].handle;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Later pads move down by one: when 0 leaves out of 0, 1 and 2, the old 1 and 2 become 0
        // and 1.
        pads.erase(pads.begin() + index);
        refreshIndexTables();
    }
    SDL_GameControllerClose(handle);
    queueFunctor(kUpdateThreadQueue, FunctorWrapper(&announceDisconnected));
}

int32_t SDLGamePad::indexOf(SDL_JoystickID id) const
{
    for (size_t i = 0; i < pads.size(); ++i) {
        if (pads[i].id == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Under the lock: the controller list and one held set per index, which
// follow their controller when one before them leaves.
void SDLGamePad::refreshIndexTables()
{
    controllers.clear();
    heldButtons.clear();
    for (size_t i = 0; i < pads.size(); ++i) {
        controllers.push_back(pads[i].id);
        heldButtons[static_cast<int32_t>(i)] = pads[i].held;
    }
}

void SDLGamePad::press(int32_t index, GamepadButton button, float x, float y, std::vector<InputEvent>& records)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // Adding a button already held changes nothing in the sets, yet the record below is still
        // sent. dpadChanged relies on that to report a new direction.
        pads[index].held.insert(button);
        heldButtons[index].insert(button);
    }
    records.push_back(controllerRecord(InputEvent::kButtonDown, button, x, y));
}

void SDLGamePad::lift(int32_t index, GamepadButton button, std::vector<InputEvent>& records)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // A button that was not held gives no record, so each button-up follows a button-down.
        if (pads[index].held.erase(button) == 0)
            return;
        heldButtons[index].erase(button);
    }
    records.push_back(controllerRecord(InputEvent::kButtonUp, button));
}

void SDLGamePad::dpadChanged(int32_t index, std::vector<InputEvent>& records)
{
    float dx = 0.0f;
    float dy = 0.0f;
    dpadDirection(pads[index].dpad, dx, dy);
    // With up held, pressing right sends a second button-down for the D-pad, now with (1, 1). The
    // button-up comes only when the direction is back to zero.
    if (dx != 0.0f || dy != 0.0f)
        press(index, kPadDPad, dx, dy, records);
    else
        lift(index, kPadDPad, records);
}

void SDLGamePad::axisChanged(int32_t index, SDL_GameControllerAxis axis, int16_t value,
                             std::vector<InputEvent>& records)
{
    Pad& pad = pads[index];
    const float v = axisValue(value);
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        const int t = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : 1;
        const GamepadButton button = t == 0 ? kPadL2 : kPadR2;
        // Separate thresholds for on and off: a value that meets neither condition leaves the
        // trigger as it was, so small jitter does not toggle it.
        if (!pad.triggerDown[t] && v >= kTriggerOnThreshold) {
            pad.triggerDown[t] = true;
            press(index, button, 0.0f, 0.0f, records);
        } else if (pad.triggerDown[t] && v < kTriggerOffThreshold) {
            pad.triggerDown[t] = false;
            lift(index, button, records);
        }
        return;
    }
    int s = 0;
    switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
        pad.stick[0][0] = v;
        break;
    case SDL_CONTROLLER_AXIS_LEFTY:
        pad.stick[0][1] = -v;  // SDL's y grows downwards
        break;
    case SDL_CONTROLLER_AXIS_RIGHTX:
        s = 1;
        pad.stick[1][0] = v;
        break;
    case SDL_CONTROLLER_AXIS_RIGHTY:
        s = 1;
        pad.stick[1][1] = -v;
        break;
    default:
        return;
    }
    // An event carries one axis, so the other keeps its last value. The larger of the two counts,
    // not the length: (0.3, -0.6) gives 0.6.
    const float deflection = std::max(std::fabs(pad.stick[s][0]), std::fabs(pad.stick[s][1]));
    const GamepadButton code = s == 0 ? kPadLeftStick : kPadRightStick;
    // Only crossing a threshold makes a record here. Movement of an already active stick just
    // updates the stored position, which refresh sends.
    if (!pad.stickActive[s] && deflection >= kStickOnThreshold) {
        pad.stickActive[s] = true;
        press(index, code, pad.stick[s][0], pad.stick[s][1], records);
    } else if (pad.stickActive[s] && deflection < kStickOffThreshold) {
        pad.stickActive[s] = false;
        lift(index, code, records);
    }
}

void SDLGamePad::releaseHeld(int32_t index, std::vector<InputEvent>& records)
{
    std::set<GamepadButton> held;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Taking the whole set under the lock leaves the pad empty at once; the records are then
        // built without holding it.
        held.swap(pads[index].held);
        heldButtons[index].clear();
    }
    // The set is sorted, so releases come in button order, not in the order of pressing.
    for (GamepadButton button : held)
        records.push_back(controllerRecord(InputEvent::kButtonUp, button));
    Pad& pad = pads[index];
    // Clearing these lets input that is still held count as new: a trigger kept pulled is pressed
    // again at its next axis event above the threshold. The stick positions stay, but refresh
    // skips inactive sticks.
    pad.stickActive[0] = pad.stickActive[1] = false;
    pad.triggerDown[0] = pad.triggerDown[1] = false;
    for (bool& direction : pad.dpad)
        direction = false;
}
