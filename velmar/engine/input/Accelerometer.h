#pragma once

#include <cstdint>

class Accel;
class EventDispatcher;

// The accelerometer's data events on the update thread. Each kind is
// published only while it is wanted; none is at first, so readings are
// taken and dropped until someone asks for a kind.
//   0 DataEvent, floats "accelerationX", "accelerationY", "accelerationZ": the latest raw reading
//   1 DataEvent, int "numShakes": the shake count
//   2 DataEvent, floats "tiltX", "tiltY", "tiltZ": the smoothed gravity
constexpr int32_t kAccelerationEvent = 0;
constexpr int32_t kShakeEvent = 1;
constexpr int32_t kTiltEvent = 2;

extern EventDispatcher& accelerometerEvents;

void setTiltWanted(bool wanted);
void setAccelerationWanted(bool wanted);
void setShakeWanted(bool wanted);
bool isTiltWanted();
bool isAccelerationWanted();
bool isShakeWanted();
bool isAnyAccelerometerEventWanted();

// The main thread's side: a value and its pending flag are written together.
void storeAcceleration(float x, float y, float z);
void storeShakeCount(int32_t count);
void storeTilt(float x, float y, float z);

// Global event 11: the pending and wanted kinds, as events 0, 2 and 1 in that order.
void publishAccelerometerEvents();

// The object made at global event 1, gone at global event 2; none before and after.
Accel* getAccelerometerObject();

// Every file that uses the module holds one; the first registers the
// module's global-event callbacks, the last one at exit removes them.
struct AccelerometerModuleHook {
    AccelerometerModuleHook();
    ~AccelerometerModuleHook();
};
static AccelerometerModuleHook accelerometerModuleHook;
