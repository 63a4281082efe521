/*
 * Checks the conversion of SDL controller sensor events into accelerations in g, and that a
 * controller without an accelerometer is neither counted nor listened to. The second test drives
 * real SDL with a virtual joystick: the arrival is pumped, a global event lets the accelerometer
 * look at it, and a made-up reading is then pushed for that pad.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/Accel.h"
#include "velmar/engine/input/Accelerometer.h"
#include "velmar/platform/linux/SDLAccelerometer.h"

namespace {

// Leaving microseconds at 0 makes the conversion fall back to the millisecond timestamp.
SDL_ControllerSensorEvent reading(float x, float y, float z, Uint32 milliseconds, Uint64 microseconds = 0)
{
    SDL_ControllerSensorEvent event;
    SDL_zero(event);
    event.type = SDL_CONTROLLERSENSORUPDATE;
    event.sensor = SDL_SENSOR_ACCEL;
    event.data[0] = x;
    event.data[1] = y;
    event.data[2] = z;
    event.timestamp = milliseconds;
    event.timestamp_us = microseconds;
    return event;
}

TEST(SDLAccelerometerTest, ReadingsBecomeGWithGravityReadNegativeUpwards)
{
    const float g = SDL_STANDARD_GRAVITY;
    struct Case {
        SDL_ControllerSensorEvent event;
        Acceleration expected;
    };
    // Each axis is divided by standard gravity and negated, so 2g on x becomes -2.0 and -g on z
    // becomes 1.0. Time is in seconds: 1500 ms gives 1.5, but in the last row 7000001 µs wins over
    // the 20 ms and gives 7.000001.
    const Case cases[] = {
        {reading(0, g, 0, 1500), {0.0, -1.0, 0.0, 1.5}},
        {reading(0, 0, g, 20), {0.0, 0.0, -1.0, 0.02}},
        {reading(2 * g, 0, -g, 20, 7000001), {-2.0, 0.0, 1.0, 7.000001}},
    };
    for (const Case& c : cases) {
        const Acceleration a = SDLAccelerometer::toAcceleration(c.event);
        EXPECT_DOUBLE_EQ(a.x, c.expected.x);
        EXPECT_DOUBLE_EQ(a.y, c.expected.y);
        EXPECT_DOUBLE_EQ(a.z, c.expected.z);
        EXPECT_DOUBLE_EQ(a.timestamp, c.expected.timestamp);
    }
}

TEST(SDLAccelerometerTest, AControllerWithoutAnAccelerometerGivesNoReadings)
{
    // Lets joystick events through while the application is not in the foreground.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDLAccelerometer accelerometer;
    std::string error;
    ASSERT_TRUE(accelerometer.start(&error)) << error;
    EXPECT_EQ(accelerometer.controllerCount(), 0);
    EXPECT_EQ(accelerometer.activeController(), -1);

    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "pad without sensors";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    const SDL_JoystickID padId = SDL_JoystickGetDeviceInstanceID(index);
    // Pumping makes SDL notice the new device, so it has to come before the tick.
    SDL_PumpEvents();
    dispatchGlobalEvent(8);  // the tick looks the arrival over
    EXPECT_EQ(accelerometer.controllerCount(), 0) << "nothing to read on it";

    // Readings of a controller that is not being read are not taken.
    setTiltWanted(true);
    Accel accel;
    accel.setupAccelerometer(60.0);
    SDL_Event event;
    // SDL_Event is a union whose members share the leading type field, so this assignment also
    // sets the event's type.
    event.csensor = reading(0, 9.8f, 0, 100);
    event.csensor.which = padId;
    SDL_PushEvent(&event);
    SDL_PumpEvents();
    EXPECT_EQ(accel.iphoneVector[1], 0.0);

    // The accelerometer stops before its device goes away, and the queue is flushed so that no
    // event of this test reaches a later one.
    accelerometer.stop();
    SDL_JoystickDetachVirtual(index);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
    setTiltWanted(false);
    publishAccelerometerEvents();
}

}  // namespace
