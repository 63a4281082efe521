/*
 * Measures each finger from its recorded start point and reports a swipe once it has gone far
 * enough in a steady direction. handleInput does all the work: it records starts, drops those that
 * are too old, and marks fingers that have swiped. The starts belong to the recogniser, while the
 * tracks are shared, so init on one recogniser clears them for all.
 */
#include "velmar/engine/input/SwipeGesture.h"

#include <cmath>

#include "velmar/engine/input/InputEvent.h"

namespace {

SwipeTrack tracks[SwipeGesture::kFingerSlots];

}  // namespace

const SwipeTrack& getSwipeTrack(int32_t finger)
{
    static const SwipeTrack none;
    // A slot out of range gets a track of zeros instead of an access past the array.
    return finger >= 0 && finger < SwipeGesture::kFingerSlots ? tracks[finger] : none;
}

SwipeGesture::SwipeGesture()
{
    init();
}

void SwipeGesture::init()
{
    name = "swipe";
    eventPhase = 24;
    // Clearing before resizing empties the slots; resizing alone would keep old starts.
    recorded.clear();
    recorded.resize(kFingerSlots);
    swipedFingers = 0;
    for (SwipeTrack& track : tracks)
        track = SwipeTrack{};
}

void SwipeGesture::handleInput(InputEvent* event)
{
    if (!enabled || event == nullptr || event->type != InputEvent::kTouchType)
        return;
    const int32_t finger = event->code;
    if (finger < 0 || finger >= kFingerSlots)
        return;
    const int64_t timeoutMicroseconds = static_cast<int64_t>(kTimeout * 1000000.0f);
    // After 100000 microseconds the start is dropped, and if this event is a move it becomes the
    // new start. A slow finger can therefore still swipe later by speeding up.
    if (recorded[finger] != nullptr &&
        microsecondsBetween(recorded[finger]->time, event->time) > timeoutMicroseconds)
        clearFinger(finger);
    const int32_t phase = event->phase;
    const bool moving = phase == InputEvent::kMove || phase == InputEvent::kHover;
    if (phase == InputEvent::kPress || (moving && recorded[finger] == nullptr)) {
        recordStep(event, finger);
        return;
    }
    if (phase == InputEvent::kTapRelease || phase == InputEvent::kRelease) {
        clearFinger(finger);
        swipedFingers &= ~(1u << finger);
        return;
    }
    // Past this check recorded[finger] is set, since a moving finger without a start has returned
    // above.
    if (!moving || (swipedFingers & (1u << finger)) != 0)
        return;
    const float dx = event->x - recorded[finger]->x;
    const float dy = event->y - recorded[finger]->y;
    if (dx == 0.0f && dy == 0.0f)
        return;
    SwipeTrack& track = tracks[finger];
    const float length = std::sqrt(dx * dx + dy * dy);
    const float newX = dx / length;
    const float newY = dy / length;
    const bool hadDirection = track.directionX != 0.0f || track.directionY != 0.0f;
    const float dot = track.directionX * newX + track.directionY * newY;
    track.distance = length;
    track.directionX = newX;
    track.directionY = newY;
    // Both directions are unit vectors from the start, so dot is the cosine of the turn and 0.3
    // allows about 72 degrees. Going from (1, 0) to (0, 1) gives 0 and drops the start.
    if (hadDirection && dot < kDirectionTolerance) {
        clearFinger(finger);
        return;
    }
    // Exactly 20 is not enough: an offset of (12, 16) does not swipe yet.
    if (length > kMinimumDistance) {
        onRecognized();
        eventCode = finger;
        swipedFingers |= 1u << finger;
    }
}

void SwipeGesture::reset()
{
    recognized = false;
}

void SwipeGesture::onRecognized()
{
    recognized = true;
}

// The bit in swipedFingers stays, so a timeout does not let the same touch swipe again.
void SwipeGesture::clearFinger(int32_t index)
{
    if (index < 0 || index >= kFingerSlots)
        return;
    if (index < static_cast<int32_t>(recorded.size()))
        recorded[index].reset();
    tracks[index] = SwipeTrack{};
}
