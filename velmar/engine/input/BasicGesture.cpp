/*
 * Builds a gesture of several fingers as one step per finger, all with the same phase and
 * interval, for GestureListener's matching to run on.
 */
#include "velmar/engine/input/BasicGesture.h"

BasicGesture::BasicGesture(int32_t fingerCount, int32_t phase, float stepSeconds, const std::string& gestureName,
                           int32_t gesturePhase)
    : fingerCount(fingerCount)
{
    init();
    name = gestureName;
    eventPhase = gesturePhase;
    for (int32_t finger = 0; finger < fingerCount; ++finger)
        addStep(finger, phase, stepSeconds);
}

void BasicGesture::init() {}

void BasicGesture::onRecognized()
{
    recognized = true;
}
