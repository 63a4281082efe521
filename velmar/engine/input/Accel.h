#pragma once

#include <cstdint>

#include "velmar/engine/input/SharedAccelerometer.h"
#include "velmar/engine/math/Vec3.h"

// Turns the shared accelerometer's readings into the module's tilt, raw
// acceleration and shake values (main thread), which the update thread
// publishes on accelerometerEvents.
class Accel {
public:
    static constexpr double kShakeThreshold = 0.3;

    Accel() = default;
    ~Accel();
    Accel(const Accel&) = delete;
    Accel& operator=(const Accel&) = delete;

    // Forgets the previous reading and the shake count, becomes the shared
    // accelerometer's delegate and asks for `frequency` readings a second.
    void setupAccelerometer(double frequency);
    void accelerometerDidAccelerate(SharedAccelerometer* accelerometer, const Acceleration& sample);
    // At least two axes changed by more than the threshold.
    static bool accelerationIsShaking(const Acceleration& last, const Acceleration& current, double threshold);
    Vec3 getAccelerometerVector() const;
    // Rows 0 to 2 and element 15 of a row-major 4 x 4 matrix that turns the
    // smoothed gravity into the first axis; the other elements stay as given.
    void getAccelerometerMatrix(float* matrix) const;

    double iphoneVector[3] = {0.0, 0.0, 0.0};
    bool hasLastAcceleration = false;
    Acceleration lastAcceleration;
    int32_t numFramesNotShaking = 0;
    int32_t numShakes = 0;
};
