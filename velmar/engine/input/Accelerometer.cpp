/*
 * Hands accelerometer readings from the main thread to listeners on the update thread. The store
 * functions overwrite the shared readings under one lock and raise a pending flag; at each global
 * event 11, publishAccelerometerEvents turns the kinds that are both pending and wanted into
 * events and sends them through accelerometerEvents. The Accel object lives between two other
 * global events, and a counted hook registers all three callbacks once, however many files hold a
 * hook.
 */
#include "velmar/engine/input/Accelerometer.h"

#include <mutex>

#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/Accel.h"
#include "velmar/engine/input/SharedAccelerometer.h"

namespace {

EventDispatcher& makeDispatcher()
{
    // Never destroyed: listeners may still leave it during static destruction.
    static auto* instance = new EventDispatcher();
    return *instance;
}

struct Readings {
    bool tiltWanted = false;
    bool accelerationWanted = false;
    bool shakeWanted = false;
    float tilt[3] = {0.0f, 0.0f, 0.0f};
    float acceleration[3] = {0.0f, 0.0f, 0.0f};
    int32_t shakeCount = 0;
    bool tiltPending = false;
    bool accelerationPending = false;
    bool shakePending = false;
};

// Readings come on the main thread and are published on the update thread.
std::mutex& readingsLock()
{
    // Never freed, like the dispatcher, so the lock stays usable while other statics are being
    // destroyed.
    static auto* lock = new std::mutex();
    return *lock;
}

// Shared by both threads; touch it only while holding readingsLock().
Readings readings;
Accel* accel = nullptr;
// Is zero before any constructor runs, so a hook built early in another file still counts
// correctly.
int moduleUsers = 0;

void onApplicationCreated(Event*)
{
    if (accel != nullptr)
        return;
    accel = new Accel();
    accel->setupAccelerometer(framesPerSecond);
}

void onApplicationDestroyed(Event*)
{
    SharedAccelerometer& shared = SharedAccelerometer::shared();
    // Detaches the object before it is deleted, so the shared accelerometer keeps no dangling
    // delegate; a different delegate is left in place.
    if (shared.getDelegate() == accel)
        shared.setDelegate(nullptr);
    delete accel;
    accel = nullptr;
    accelerometerEvents.removeAllEventListeners();
}

void onUpdateStep(Event*)
{
    publishAccelerometerEvents();
}

// The caller owns the result. The floats are copied while the caller holds the readings lock, so
// the event no longer depends on the readings once the lock is released.
DataEvent* vectorEvent(int32_t type, const char* prefix, const float values[3])
{
    auto* event = new DataEvent(type);
    const std::string base(prefix);
    event->floatValues[base + "X"] = values[0];
    event->floatValues[base + "Y"] = values[1];
    event->floatValues[base + "Z"] = values[2];
    return event;
}

}  // namespace

EventDispatcher& accelerometerEvents = makeDispatcher();

void setTiltWanted(bool wanted)
{
    std::lock_guard<std::mutex> guard(readingsLock());
    readings.tiltWanted = wanted;
}

void setAccelerationWanted(bool wanted)
{
    std::lock_guard<std::mutex> guard(readingsLock());
    readings.accelerationWanted = wanted;
}

void setShakeWanted(bool wanted)
{
    std::lock_guard<std::mutex> guard(readingsLock());
    readings.shakeWanted = wanted;
}

bool isTiltWanted()
{
    std::lock_guard<std::mutex> guard(readingsLock());
    return readings.tiltWanted;
}

bool isAccelerationWanted()
{
    std::lock_guard<std::mutex> guard(readingsLock());
    return readings.accelerationWanted;
}

bool isShakeWanted()
{
    std::lock_guard<std::mutex> guard(readingsLock());
    return readings.shakeWanted;
}

bool isAnyAccelerometerEventWanted()
{
    std::lock_guard<std::mutex> guard(readingsLock());
    return readings.tiltWanted || readings.accelerationWanted || readings.shakeWanted;
}

void storeAcceleration(float x, float y, float z)
{
    std::lock_guard<std::mutex> guard(readingsLock());
    readings.acceleration[0] = x;
    readings.acceleration[1] = y;
    readings.acceleration[2] = z;
    // Only the latest reading survives: two stores between two update steps give one event with
    // the second values.
    readings.accelerationPending = true;
}

void storeShakeCount(int32_t count)
{
    std::lock_guard<std::mutex> guard(readingsLock());
    readings.shakeCount = count;
    readings.shakePending = true;
}

void storeTilt(float x, float y, float z)
{
    std::lock_guard<std::mutex> guard(readingsLock());
    readings.tilt[0] = x;
    readings.tilt[1] = y;
    readings.tilt[2] = z;
    readings.tiltPending = true;
}

void publishAccelerometerEvents()
{
    DataEvent* events[3] = {nullptr, nullptr, nullptr};
    {
        std::lock_guard<std::mutex> guard(readingsLock());
        if (readings.accelerationPending && readings.accelerationWanted) {
            events[0] = vectorEvent(kAccelerationEvent, "acceleration", readings.acceleration);
            // Cleared only when an event is built, so a value stored while its kind is unwanted
            // stays pending and goes out, in its newest form, once the kind is wanted.
            readings.accelerationPending = false;
        }
        if (readings.tiltPending && readings.tiltWanted) {
            events[1] = vectorEvent(kTiltEvent, "tilt", readings.tilt);
            readings.tiltPending = false;
        }
        if (readings.shakePending && readings.shakeWanted) {
            events[2] = new DataEvent(kShakeEvent);
            events[2]->intValues["numShakes"] = readings.shakeCount;
            readings.shakePending = false;
        }
    }
    // Outside the lock: a listener may change what is wanted.
    for (DataEvent* event : events) {
        if (event == nullptr)
            continue;
        accelerometerEvents.dispatchEventObject(event);
        // The event dies right after its dispatch, so a listener must copy what it needs instead
        // of keeping the pointer.
        delete event;
    }
}

Accel* getAccelerometerObject()
{
    return accel;
}

AccelerometerModuleHook::AccelerometerModuleHook()
{
    // The old count decides: 0 means this is the first hook, and later ones only raise the count.
    if (moduleUsers++ != 0)
        return;
    addGlobalEventListener(1, FunctorWrapper(&onApplicationCreated));
    addGlobalEventListener(2, FunctorWrapper(&onApplicationDestroyed));
    addGlobalEventListener(11, FunctorWrapper(&onUpdateStep));
}

AccelerometerModuleHook::~AccelerometerModuleHook()
{
    if (--moduleUsers != 0)
        return;
    removeGlobalEventListener(1, FunctorWrapper(&onApplicationCreated));
    removeGlobalEventListener(2, FunctorWrapper(&onApplicationDestroyed));
    removeGlobalEventListener(11, FunctorWrapper(&onUpdateStep));
}
