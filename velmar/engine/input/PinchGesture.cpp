/*
 * Recognises a pinch from the latest steps of two fingers. handleInput stores the positions and
 * starts or ends the pinch, while update judges distance and direction and calls onRecognized. The
 * finger positions belong to each recogniser, but the pinch state is one file-level object, so
 * init on one recogniser also stops a pinch another is following.
 */
#include "velmar/engine/input/PinchGesture.h"

#include <cmath>

#include "velmar/engine/input/InputEvent.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

PinchState pinch;

float distanceOf(const Vec2& a, const Vec2& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The result lies between -180 and 180, and its sign tells upward from downward movement.
float directionDegrees(const Vec2& from, const Vec2& to)
{
    return static_cast<float>(std::atan2(to.y - from.y, to.x - from.x) * kDegreesPerRadian);
}

// Into [0, 180): a line's direction, whichever way it is walked.
float halfTurn(float degrees)
{
    // Opposite directions become equal: -150 turns into 30.
    while (degrees < 0.0f)
        degrees += 180.0f;
    return degrees;
}

}  // namespace

const PinchState& getPinchState()
{
    return pinch;
}

PinchGesture::PinchGesture()
{
    init();
}

void PinchGesture::init()
{
    pinch.pinching = false;
    name = "pinch";
    eventPhase = -1;
}

void PinchGesture::handleInput(InputEvent* event)
{
    if (!enabled || event == nullptr)
        return;
    if (pinch.pinching) {
        // A phase other than a move ends the pinch, whichever finger sent it, and that event is
        // not then looked at as a new press.
        if (event->phase != InputEvent::kMove) {
            pinch.pinching = false;
            pinch.pinchActive = false;
            return;
        }
        if (event->code == 0) {
            // Previous is the position before the latest move event, so with several moves in a
            // frame update sees just the last step.
            previous0 = current0;
            current0 = Vec2{event->x, event->y};
        } else if (event->code == 1) {
            previous1 = current1;
            current1 = Vec2{event->x, event->y};
        }
        return;
    }
    if (event->phase != InputEvent::kPress)
        return;
    const Vec2 point{event->x, event->y};
    // Finger 0 has to press first. If it does so at 1000 ms, finger 1 is accepted up to 1250 ms.
    // The kNoPress test comes before the subtraction because subtracting INT32_MIN would overflow.
    if (event->code == 0) {
        firstPressMilliseconds = stopwatch.getElapsedMilliseconds();
        current0 = point;
        previous0 = point;
    } else if (event->code == 1 && firstPressMilliseconds != kNoPress &&
               stopwatch.getElapsedMilliseconds() - firstPressMilliseconds <=
                   static_cast<int32_t>(kSecondFingerWindow * 1000.0f)) {
        current1 = point;
        previous1 = point;
        pinch.pinching = true;
        pinch.centreX = (current0.x + current1.x) * 0.5f;
        pinch.centreY = (current0.y + current1.y) * 0.5f;
        pinch.startDistance = distanceOf(current0, current1);
        pinch.lastDistance = pinch.startDistance;
    }
}

void PinchGesture::update()
{
    if (!pinch.pinching)
        return;
    pinch.centreX = (current0.x + current1.x) * 0.5f;
    pinch.centreY = (current0.y + current1.y) * 0.5f;
    const float d = distanceOf(current0, current1);
    // The first event must leave the dead zone: from a start distance of 100, d has to be above
    // 110 or below 90. Afterwards eventPhase stays at 22 or 23 and smaller changes count too,
    // until init sets it back to -1.
    const bool pinchedBefore = eventPhase == 22 || eventPhase == 23;
    if (!pinchedBefore && !(eventPhase == -1 && std::fabs(d - pinch.startDistance) > kDeadZone))
        return;
    const bool moved0 = current0.x != previous0.x || current0.y != previous0.y;
    const bool moved1 = current1.x != previous1.x || current1.y != previous1.y;
    if (!moved0 || !moved1)
        return;
    // A purely vertical move still needs a direction.
    if (current0.x == previous0.x)
        previous0.x += 0.0001f;
    if (current1.x == previous1.x)
        previous1.x += 0.0001f;
    float a0 = directionDegrees(previous0, current0);
    float a1 = directionDegrees(previous1, current1);
    float a3 = directionDegrees(previous1, previous0);
    // Angles of equal sign mean both fingers go up or both go down, as at 80 and 100 degrees,
    // which is a drag.
    if (a0 * a1 > 0.0f) {
        pinch.pinchActive = false;
    } else {
        // With steps at -150 and 30 degrees and a joining line at 30, all three become 30 and pass
        // the tolerance.
        a0 = halfTurn(a0);
        a1 = halfTurn(a1);
        a3 = halfTurn(a3);
        if (std::fabs(a0 - a1) < kAngleTolerance && std::fabs(a0 - a3) < kAngleTolerance &&
            std::fabs(a1 - a3) < kAngleTolerance) {
            pinch.pinchActive = true;
            if (d > pinch.lastDistance) {
                eventPhase = 23;
                name = "pinch out";
            } else {
                eventPhase = 22;
                name = "pinch in";
            }
            onRecognized();
        }
    }
    // Updated even when the directions did not fit, so the next comparison starts from this
    // distance.
    pinch.lastDistanceChange = d - pinch.lastDistance;
    pinch.lastDistance = d;
}

void PinchGesture::onRecognized()
{
    recognized = true;
}
