/*
 * Smooths each wanted reading into a gravity vector, compares it with the previous one to count
 * shakes, and stores tilt, raw acceleration and shake count for other code to pick up.
 * setupAccelerometer starts the flow by registering this object as delegate; the getters only read
 * the smoothed vector.
 */
#include "velmar/engine/input/Accel.h"

#include <cmath>

#include "velmar/engine/input/Accelerometer.h"

Accel::~Accel()
{
    // A delegate installed later by someone else is left in place.
    SharedAccelerometer& shared = SharedAccelerometer::shared();
    if (shared.getDelegate() == this)
        shared.setDelegate(nullptr);
}

void Accel::setupAccelerometer(double frequency)
{
    hasLastAcceleration = false;
    lastAcceleration = Acceleration{};
    numFramesNotShaking = 0;
    numShakes = 0;
    SharedAccelerometer& shared = SharedAccelerometer::shared();
    shared.setDelegate(this);
    // 60 readings a second become an interval of 1/60 s; zero or a negative frequency asks for
    // interval 0.
    shared.setUpdateInterval(frequency > 0.0 ? 1.0 / frequency : 0.0);
}

bool Accel::accelerationIsShaking(const Acceleration& last, const Acceleration& current, double threshold)
{
    const double dx = std::fabs(last.x - current.x);
    const double dy = std::fabs(last.y - current.y);
    const double dz = std::fabs(last.z - current.z);
    // One axis alone is not a shake: with threshold 0.3, changes of (0.5, 0.4, 0) count and (2, 0,
    // 0.1) do not.
    return (dx > threshold && dy > threshold) || (dx > threshold && dz > threshold) ||
           (dy > threshold && dz > threshold);
}

void Accel::accelerometerDidAccelerate(SharedAccelerometer*, const Acceleration& sample)
{
    if (!isAnyAccelerometerEventWanted())
        return;
    // Low-pass filter: from 0, a steady reading of 1 gives 0.1, 0.19, 0.271 and so on.
    iphoneVector[0] = 0.1 * sample.x + 0.9 * iphoneVector[0];
    iphoneVector[1] = 0.1 * sample.y + 0.9 * iphoneVector[1];
    iphoneVector[2] = 0.1 * sample.z + 0.9 * iphoneVector[2];
    bool takeRaw = true;
    if (hasLastAcceleration) {
        if (accelerationIsShaking(lastAcceleration, sample, kShakeThreshold)) {
            ++numShakes;
            numFramesNotShaking = 0;
            // From the third shake on, the count is stored and raw values are held back. Calm
            // readings count down: after 5 shakes, two more are held back (4, 3) and the next (2)
            // passes. After five calm countdown steps the count drops to 0.
            if (numShakes >= 3) {
                storeShakeCount(numShakes);
                takeRaw = false;
            }
        } else if (numFramesNotShaking >= 5) {
            numShakes = 0;
        } else if (numShakes > 0) {
            --numShakes;
            ++numFramesNotShaking;
            takeRaw = numShakes <= 2;
        }
    }
    // Before the first reading the previous one counts as all zeros.
    const Acceleration previous = hasLastAcceleration ? lastAcceleration : Acceleration{};
    if (takeRaw && sample.x != previous.x && sample.y != previous.y && sample.z != previous.z)
        storeAcceleration(static_cast<float>(sample.x), static_cast<float>(sample.y), static_cast<float>(sample.z));
    storeTilt(static_cast<float>(iphoneVector[0]), static_cast<float>(iphoneVector[1]),
              static_cast<float>(iphoneVector[2]));
    lastAcceleration = sample;
    hasLastAcceleration = true;
}

Vec3 Accel::getAccelerometerVector() const
{
    return Vec3{static_cast<float>(iphoneVector[0]), static_cast<float>(iphoneVector[1]),
                static_cast<float>(iphoneVector[2])};
}

void Accel::getAccelerometerMatrix(float* matrix) const
{
    if (matrix == nullptr)
        return;
    const double vx = iphoneVector[0];
    const double vy = iphoneVector[1];
    const double vz = iphoneVector[2];
    const double length = std::sqrt(vx * vx + vy * vy + vz * vz);
    double r0[3] = {1.0, 0.0, 0.0};
    double r1[3] = {0.0, 1.0, 0.0};
    if (length > 0.0) {
        r0[0] = vx / length;
        r0[1] = vy / length;
        r0[2] = vz / length;
        if (vz != 0.0) {
            // Makes the second row perpendicular to gravity within the y-z plane: (0, 3, 4) gives
            // rows (0, 0.6, 0.8) and (0, 0.8, -0.6), and their cross product (-1, 0, 0).
            const double l = -vy / vz;
            const double n = std::sqrt(l * l + 1.0);
            r1[1] = 1.0 / n;
            r1[2] = l / n;
        } else if (vy != 0.0) {
            // The limit of the rule above as z goes to 0: still at right angles to gravity.
            r1[1] = 0.0;
            r1[2] = vy > 0.0 ? -1.0 : 1.0;
        }
    }
    const double r2[3] = {r0[1] * r1[2] - r0[2] * r1[1], r0[2] * r1[0] - r0[0] * r1[2],
                          r0[0] * r1[1] - r0[1] * r1[0]};
    for (int i = 0; i < 3; ++i) {
        matrix[i] = static_cast<float>(r0[i]);
        matrix[4 + i] = static_cast<float>(r1[i]);
        matrix[8 + i] = static_cast<float>(r2[i]);
    }
    matrix[15] = 1.0f;
}
