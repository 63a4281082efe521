#include "velmar/engine/input/SharedAccelerometer.h"

#include "velmar/engine/input/Accel.h"

SharedAccelerometer& SharedAccelerometer::shared()
{
    static SharedAccelerometer instance;
    return instance;
}

void SharedAccelerometer::deliver(const Acceleration& sample)
{
    if (delegate == nullptr)
        return;
    // A quarter of an interval's slack, so that a sensor running at the asked
    // rate with a jittery clock is not halved. A reading from an earlier time
    // (another controller's clock) starts the pace again.
    if (delivered && sample.timestamp >= lastDelivered && sample.timestamp - lastDelivered < 0.75 * updateInterval)
        return;
    delivered = true;
    lastDelivered = sample.timestamp;
    delegate->accelerometerDidAccelerate(this, sample);
}
