#pragma once

class Accel;

// One reading of the device's accelerometer, in g along the device's axes
// (x right, y up, z out of the screen; a device lying face up reads z = -1).
struct Acceleration {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;  // seconds
};

// The device's one accelerometer: a back end hands it every reading it
// has, on the main thread, and it passes them on to its delegate at about
// the update interval. Without a back end nothing ever
// arrives, as on a device without an accelerometer.
class SharedAccelerometer {
public:
    static SharedAccelerometer& shared();

    void setDelegate(Accel* newDelegate) { delegate = newDelegate; }
    Accel* getDelegate() const { return delegate; }
    // Seconds; 0 passes every reading on.
    void setUpdateInterval(double seconds) { updateInterval = seconds; }
    double getUpdateInterval() const { return updateInterval; }

    void deliver(const Acceleration& sample);

private:
    Accel* delegate = nullptr;
    double updateInterval = 0.0;
    bool delivered = false;
    double lastDelivered = 0.0;
};
