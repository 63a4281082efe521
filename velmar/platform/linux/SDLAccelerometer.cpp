/*
 * Passes the readings of one game controller on to the shared accelerometer. Starting hooks an SDL
 * event watch and a tick listener, then scans for controllers. Sensor events are converted and
 * delivered from within the watch, while arrivals and departures only set rescanPending for the
 * next tick to act on. The controllers map owns the open handles, and stopping closes them before
 * SDL's controller layer is shut down.
 */
#include "velmar/platform/linux/SDLAccelerometer.h"

#include <SDL2/SDL.h>

#include <vector>

#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"

namespace {

constexpr int32_t kMainThreadTick = 8;

}  // namespace

SDLAccelerometer::~SDLAccelerometer()
{
    // The event watch holds a bare pointer to this object, so it must be removed before the object
    // goes.
    stop();
}

bool SDLAccelerometer::start(std::string* error)
{
    // SDL counts the starts of a subsystem; this check keeps each successful start paired with one
    // quit in stop.
    if (started)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        if (error != nullptr)
            *error = std::string("the game-controller layer cannot start: ") + SDL_GetError();
        return false;
    }
    // Set before the scan below, since rescan does nothing while this is false.
    started = true;
    SDL_AddEventWatch(&SDLAccelerometer::watchEvent, this);
    addGlobalEventListener(kMainThreadTick, FunctorWrapper(this, &SDLAccelerometer::onMainThreadTick));
    rescan();
    return true;
}

void SDLAccelerometer::stop()
{
    if (!started)
        return;
    started = false;
    removeGlobalEventListener(kMainThreadTick, FunctorWrapper(this, &SDLAccelerometer::onMainThreadTick));
    SDL_DelEventWatch(&SDLAccelerometer::watchEvent, this);
    // The handles must be closed while the subsystem that opened them is still running.
    closeAll();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SDLAccelerometer::closeAll()
{
    for (auto& [id, controller] : controllers) {
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_FALSE);
        SDL_GameControllerClose(controller);
    }
    controllers.clear();
}

void SDLAccelerometer::rescan()
{
    rescanPending = false;
    if (!started)
        return;
    // Those that left first: their handles no longer reach a device.
    for (auto entry = controllers.begin(); entry != controllers.end();) {
        if (SDL_GameControllerGetAttached(entry->second) == SDL_TRUE) {
            ++entry;
            continue;
        }
        SDL_GameControllerClose(entry->second);
        // erase returns the following entry, so this path must not advance the iterator as well.
        entry = controllers.erase(entry);
    }
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_IsGameController(index) != SDL_TRUE)
            continue;
        // Device indices shift as controllers come and go; the instance id stays with its
        // controller, so the map is keyed by it.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id < 0 || controllers.count(id) != 0)
            continue;
        // Our own reference: the gamepad back end opens and closes its own.
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (controller == nullptr)
            continue;
        // Only controllers whose sensor was really switched on are kept, so the active one is
        // never a pad without an accelerometer.
        if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL) == SDL_TRUE &&
            SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE) == 0) {
            controllers[id] = controller;
        } else {
            SDL_GameControllerClose(controller);
        }
    }
}

SDL_JoystickID SDLAccelerometer::activeController() const
{
    // The map is sorted, so the lowest instance id is active; once a rescan drops it, the next
    // lowest takes over.
    return controllers.empty() ? -1 : controllers.begin()->first;
}

void SDLAccelerometer::onMainThreadTick(Event*)
{
    if (rescanPending)
        rescan();
}

int SDLCALL SDLAccelerometer::watchEvent(void* userData, SDL_Event* event)
{
    if (userData != nullptr && event != nullptr)
        static_cast<SDLAccelerometer*>(userData)->handleEvent(*event);
    // SDL ignores what an event watch returns, so no event is held back here.
    return 0;
}

void SDLAccelerometer::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        // Not here: SDL is still in the middle of adding or removing it.
        rescanPending = true;
        break;
    case SDL_CONTROLLERSENSORUPDATE:
        // One controller at a time, or two would read as shaking.
        if (event.csensor.sensor == SDL_SENSOR_ACCEL && !controllers.empty() &&
            event.csensor.which == activeController())
            SharedAccelerometer::shared().deliver(toAcceleration(event.csensor));
        break;
    default:
        break;
    }
}

Acceleration SDLAccelerometer::toAcceleration(const SDL_ControllerSensorEvent& event)
{
    Acceleration reading;
    // At rest SDL reports about +9.81 upwards, which becomes -1 here.
    reading.x = -static_cast<double>(event.data[0]) / SDL_STANDARD_GRAVITY;
    reading.y = -static_cast<double>(event.data[1]) / SDL_STANDARD_GRAVITY;
    reading.z = -static_cast<double>(event.data[2]) / SDL_STANDARD_GRAVITY;
    // The sensor's own microseconds are preferred; when they are zero the event's milliseconds
    // serve. Both end in seconds: 1500000 and 1500 each give 1.5.
    reading.timestamp = event.timestamp_us != 0 ? static_cast<double>(event.timestamp_us) * 1e-6
                                                : static_cast<double>(event.timestamp) * 1e-3;
    return reading;
}
