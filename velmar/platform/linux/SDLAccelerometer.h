#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>

#include <map>
#include <string>

#include "velmar/engine/input/SharedAccelerometer.h"

class Event;

// The device's accelerometer on the desktop: the accelerometer of a game
// controller, where SDL offers one, feeds the shared accelerometer. With no
// such controller nothing arrives, as on a device without an accelerometer.
// Main thread only: SDL's events are watched as they are queued, and the
// controllers are looked over at the main-thread tick (global event 8)
// after one arrived or left.
class SDLAccelerometer {
public:
    SDLAccelerometer() = default;
    ~SDLAccelerometer();
    SDLAccelerometer(const SDLAccelerometer&) = delete;
    SDLAccelerometer& operator=(const SDLAccelerometer&) = delete;

    // Starts SDL's controller layer and looks for controllers at once.
    bool start(std::string* error);
    void stop();
    bool isStarted() const { return started; }

    // Opens the controllers that have an accelerometer and switches it on;
    // lets go of those that have gone.
    void rescan();
    // The controller whose readings are taken (the first one found), or -1.
    SDL_JoystickID activeController() const;
    int controllerCount() const { return static_cast<int>(controllers.size()); }

    void handleEvent(const SDL_Event& event);
    void onMainThreadTick(Event* event);

    // SDL's reading (m/s^2, y up, z towards the player, gravity read as +g
    // upwards) in the device's terms: g, with gravity read as -1 upwards.
    static Acceleration toAcceleration(const SDL_ControllerSensorEvent& event);

private:
    static int SDLCALL watchEvent(void* userData, SDL_Event* event);
    void closeAll();

    std::map<SDL_JoystickID, SDL_GameController*> controllers;
    bool started = false;
    bool rescanPending = false;
};
