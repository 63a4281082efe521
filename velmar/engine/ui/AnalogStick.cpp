/*
 * Turns a finger, a pad stick or held keys into two axes by moving a knob around a base and
 * reading the distance between them. handleTouch grabs the stick for one touch id, moves the knob
 * for that id and lets go on its release, then in most cases hands the event on to Button. The
 * axis getters try keys first and fall back on the knob, scaled by a strength that tick ramps up.
 * Putting the knob back on the base is therefore what returns the knob's axes to zero. Layout must
 * have run once before steering, because it sets the radius.
 */
#include "velmar/engine/ui/AnalogStick.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/profile/InputActions.h"

namespace {

constexpr float kFadeDuration = 0.4f;
constexpr float kFloatingFadeDelay = 0.1f;
constexpr float kDimmedKnobAlpha = 0.7f;

constexpr KeyCode kKeyW = kKeyA + ('W' - 'A');
constexpr KeyCode kKeyS = kKeyA + ('S' - 'A');
constexpr KeyCode kKeyD = kKeyA + ('D' - 'A');

// The range check comes before the table lookup, so an unbound code of -1 reads as not held.
bool keyHeld(int32_t code)
{
    return code >= 0 && code < kKeyCodeCount && keyStateTable[code].held != 0;
}

// A tween still running on the node would overwrite this value, so callers stop its animations
// first.
void setAlphaNow(DisplayObject* node, float value)
{
    node->alpha = value;
    appendCumulativeInvalidated(node);
}

}  // namespace

AnalogStick::AnalogStick()
{
    className = "AnalogStick";
    knob = new Sprite();
    addPart(kPartKnob, knob);
    // An interval of 0 lets tick send kButtonRepeat in each frame of a hold. Turning auto-repeat
    // on also makes Button send kButtonMove while a pressed finger moves.
    setAutoRepeat(0.0f, false);
    repeatSuppressesClick = false;
}

AnalogStick::~AnalogStick() = default;

// With radius 100 and a knob 60 wide the travel is 70, which keeps the knob's edge within the
// base; with knobReachesRim it is 100 and the knob's centre may reach the rim.
float AnalogStick::getTravel() const
{
    return radius - (knobReachesRim ? 0.0f : knob->width * 0.5f);
}

void AnalogStick::setTouchArea(float areaWidth, float areaHeight)
{
    // The area is divided by the stick's own scale to get local units: 300 at scale 1.5 becomes a
    // width of 200.
    const float w = areaWidth / scaleX;
    const float h = areaHeight / scaleY;
    if (w > 0.0f && h > 0.0f) {
        floating = true;
        hideWhenIdle = true;
        // Left on, Button::updateLayout would set the size back to the background's.
        autoSizeToBackground = false;
        width = w;
        height = h;
        appendDimensionsInvalidated(this);
        // A stick that is being held stays visible; it fades when cancelPress runs.
        if (!active) {
            stopAnimationsOf(knob, true);
            stopAnimationsOf(background, true);
            setAlphaNow(knob, 0.0f);
            setAlphaNow(background, 0.0f);
        }
    } else {
        floating = false;
        hideWhenIdle = false;
        autoSizeToBackground = true;
        width = background->width;
        height = background->height;
        appendDimensionsInvalidated(this);
    }
    updateLayout();
}

bool AnalogStick::hasTouchArea() const
{
    return floating;
}

// When both keys are held the negative one wins; they don't cancel out.
float AnalogStick::keyAxis(int32_t negativeKey, int32_t positiveKey) const
{
    if (keyHeld(negativeKey))
        return -1.0f;
    if (keyHeld(positiveKey))
        return 1.0f;
    return 0.0f;
}

float AnalogStick::knobAxis(float knobValue, float baseValue) const
{
    const float d = knobValue - baseValue;
    // Returning here for a centred knob also avoids dividing zero by a travel of zero.
    if (d == 0.0f)
        return 0.0f;
    // A knob 35 units off the base with a travel of 70 gives 0.5, which is then scaled by
    // strength. The clamp holds the ratio within [-1, 1].
    float v = d / getTravel();
    if (std::fabs(v) > 1.0f)
        v = v > 0.0f ? 1.0f : -1.0f;
    return strength * v;
}

// Sources are tried in order: the input action's keys, then A and D, then the knob. A key answers
// with a full -1 or 1, untouched by strength, and a key result of 0 falls through to the next
// source.
float AnalogStick::getAxisX()
{
    if (!isTouchEnabled())
        return 0.0f;
    if (keyboardAvailable) {
        if (hasInputAction(getInputActionName())) {
            const InputAction& action = getInputAction(getInputActionName());
            const int32_t left = action.directionalKeys[2];
            const int32_t right = action.directionalKeys[3];
            // The action's pair counts when both directions are bound; with one missing, the next
            // source is asked.
            if (left != -1 && right != -1) {
                const float v = keyAxis(left, right);
                if (v != 0.0f)
                    return v;
            }
        }
        if (wasdKeys) {
            const float v = keyAxis(kKeyA, kKeyD);
            if (v != 0.0f)
                return v;
        }
    }
    return knobAxis(knob->x, background->x);
}

float AnalogStick::getAxisY()
{
    if (!isTouchEnabled())
        return 0.0f;
    if (keyboardAvailable) {
        if (hasInputAction(getInputActionName())) {
            const InputAction& action = getInputAction(getInputActionName());
            const int32_t up = action.directionalKeys[0];
            const int32_t down = action.directionalKeys[1];
            if (up != -1 && down != -1) {
                // keyAxis gets up as its negative key, so the sign is turned: up gives 1 and down
                // gives -1.
                const float v = -keyAxis(up, down);
                if (v != 0.0f)
                    return v;
            }
        }
        if (wasdKeys) {
            const float v = -keyAxis(kKeyW, kKeyS);
            if (v != 0.0f)
                return v;
        }
    }
    return knobAxis(knob->y, background->y);
}

float AnalogStick::getMagnitude()
{
    if (!isTouchEnabled())
        return 0.0f;
    return std::hypot(getAxisX(), getAxisY()) * strength;
}

bool AnalogStick::isInUse()
{
    return isKeyDriven() || active;
}

bool AnalogStick::isKeyDriven()
{
    if (!keyboardAvailable)
        return false;
    if (hasInputAction(getInputActionName())) {
        const InputAction& action = getInputAction(getInputActionName());
        for (int32_t code : action.directionalKeys) {
            if (code == -1)
                break;
            if (keyHeld(code))
                return true;
        }
    }
    return wasdKeys && (keyHeld(kKeyW) || keyHeld(kKeyA) || keyHeld(kKeyS) || keyHeld(kKeyD));
}

void AnalogStick::setHideWhenIdle(bool on)
{
    if (on == hideWhenIdle)
        return;
    hideWhenIdle = on;
    // Fades in progress are stopped first, or they would go on changing the alpha set below.
    stopAnimationsOf(background, true);
    stopAnimationsOf(knob, true);
    const float value = on && !active ? 0.0f : 1.0f;
    setAlphaNow(background, value);
    setAlphaNow(knob, value);
}

void AnalogStick::setDimWhenIdle(bool on)
{
    if (on == dimWhenIdle)
        return;
    dimWhenIdle = on;
    stopAnimationsOf(background, true);
    stopAnimationsOf(knob, true);
    if (on && !active) {
        // Hiding outranks dimming for the knob: it rests at 0 when both are on and at 0.7 when it
        // is just dimmed. The base is at 0 in either case.
        setAlphaNow(knob, hideWhenIdle ? 0.0f : kDimmedKnobAlpha);
        setAlphaNow(background, 0.0f);
    } else {
        setAlphaNow(knob, 1.0f);
        setAlphaNow(background, 1.0f);
    }
}

// The axes are measured from the base, so the knob's axes read 0 after this and further movement
// counts from the new centre.
void AnalogStick::moveBaseToKnob()
{
    if (floating)
        background->setPosition(knob->x, knob->y, background->z);
}

bool AnalogStick::isPressed() const
{
    return active || stickTouchId >= 0;
}

// Also runs on an idle stick, since disable calls it without asking. The knob returns to the base
// at once, so its axes drop to zero while the fade is still playing. A stick that is active
// without a touch id is left alone.
void AnalogStick::cancelPress()
{
    if (active && stickTouchId < 0)
        return;
    active = false;
    stickTouchId = -1;
    heldTime = 0.0f;
    knobOntoBase();
    const float delay = floating ? kFloatingFadeDelay : 0.0f;
    if (dimWhenIdle && !hideWhenIdle)
        tweenAlpha(knob, 0, &knob->alpha, true, kFadeDuration, kDimmedKnobAlpha, delay);
    if (dimWhenIdle || hideWhenIdle)
        tweenAlpha(background, 0, &background->alpha, true, kFadeDuration, 0.0f, delay);
    if (hideWhenIdle)
        tweenAlpha(knob, 0, &knob->alpha, true, kFadeDuration, 0.0f, delay);
}

void AnalogStick::disable()
{
    Button::disable();
    cancelPress();
}

void AnalogStick::updateLayout()
{
    Button::updateLayout();
    // Button's layout has run by now; the radius follows the background's current width and feeds
    // getTravel, followPoint and steer.
    radius = background->width * 0.5f;
    knob->setRegistrationAlignment(6, 6, -1);
    background->setRegistrationAlignment(6, 6, -1);
    hideWhenIdle = floating;
    // During a hold the base must stay where the finger put it, so centring waits for a layout
    // pass on an idle stick.
    if (!active) {
        background->setPosition(width * 0.5f, height * 0.5f, background->z);
        knobOntoBase();
    }
}

void AnalogStick::applyInputAction()
{
    if (!hasInputAction(getInputActionName()))
        return;
    const InputAction& action = getInputAction(getInputActionName());
    if (action.hasDirectional != 0) {
        // The four directions steer; no single key presses the stick.
        wasdKeys = false;
        setKey(-1, false, false, false);
    } else {
        setKey(action.key, action.flag1 != 0, action.flag2 != 0, action.flag3 != 0);
    }
    // The extra buttons are assigned after this call, because binding -1 clears them.
    setGamepadButton(action.gamepadButton, action.flag1 != 0, action.flag2 != 0, action.flag3 != 0);
    extraGamepadButtons = action.extraGamepadButtons;
}

void AnalogStick::knobOntoBase()
{
    knob->setPosition(background->x, background->y, knob->z);
}

void AnalogStick::followPoint(float px, float py)
{
    // The knob starts from the base so that the distance below is its whole offset. With a travel
    // of 70, a finger 50 units away puts it 50 out and one 200 away puts it 70 out.
    knobOntoBase();
    if (radius <= 0.0f)
        return;
    const float gap = std::hypot(px - background->x, py - background->y);
    knob->moveTowards(px, py, knob->z, std::min(getTravel(), gap));
}

// Takes a pad stick's deflection instead of a point. With radius 100 and travel 70, a deflection
// of (0.3, 0.4) has length 0.5 and moves the knob 50 units; from length 0.7 on it sits at full
// travel.
void AnalogStick::steer(float sx, float sy)
{
    knobOntoBase();
    const float reach = std::min(getTravel(), radius * std::hypot(sx, sy));
    knob->moveTowards(knob->x + sx, knob->y + sy, knob->z, reach);
}

void AnalogStick::grab(int32_t code, float grabStrength)
{
    active = true;
    stickTouchId = code;
    strength = grabStrength;
    heldTime = 0.0f;
}

void AnalogStick::fadeIn()
{
    if (!dimWhenIdle && !hideWhenIdle)
        return;
    const float delay = floating ? kFloatingFadeDelay : 0.0f;
    tweenAlpha(knob, 0, &knob->alpha, true, kFadeDuration, 1.0f, delay);
    tweenAlpha(background, 0, &background->alpha, true, kFadeDuration, 1.0f, delay);
}

int32_t AnalogStick::handleTouch(InputEvent* input)
{
    if (input == nullptr || !enabled)
        return 1;
    const Vec2 local = globalToLocal2D(true, input->x, input->y);
    const int32_t code = input->code;
    switch (input->phase) {
    case InputEvent::kPress:
        if (!active && isInside(input)) {
            if (floating) {
                // Moving the base under the finger before followPoint makes a floating stick start
                // at zero deflection.
                background->setPosition(local.x, local.y, background->z);
                knob->setPosition(local.x, local.y, knob->z);
            }
            // A fixed stick can be touched far from its centre, so its strength starts at 0 and
            // tick raises it; a floating one starts centred and gets full strength at once.
            grab(code, floating ? 1.0f : 0.0f);
            fadeIn();
            followPoint(local.x, local.y);
            dispatchEvent(kButtonPress);
        }
        break;
    case InputEvent::kMove:
        if (active && code == stickTouchId)
            followPoint(local.x, local.y);
        break;
    case InputEvent::kTapRelease:
    case InputEvent::kRelease:
        if (active && code == stickTouchId) {
            cancelPress();
            dispatchEvent(kButtonRelease);
        }
        break;
    case InputEvent::kKeyDown:
        // The edge comes from the key state table, not from the event's code, and returning 0 here
        // skips Button's handling.
        if (key != -1 && key < kKeyCodeCount && keyStateTable[key].wentDown != 0) {
            grab(0, 1.0f);
            dispatchEvent(kButtonPress);
            return 0;
        }
        break;
    case InputEvent::kKeyUp:
        if (key != -1 && key < kKeyCodeCount && keyStateTable[key].wentUp != 0) {
            cancelPress();
            dispatchEvent(kButtonRelease);
            return 0;
        }
        break;
    case InputEvent::kButtonDown:
        if (!active && matchesGamepadButton(code)) {
            // A plain pad button grabs the stick without moving the knob. A stick code steers, and
            // from then on its moves count just for the id grabbed here.
            const bool stickCode = currentGamePad != nullptr && currentGamePad->isStickCode(code);
            if (!stickCode) {
                grab(code, 1.0f);
            } else {
                grab(code, floating ? 1.0f : 0.0f);
                fadeIn();
                steer(input->x, input->y);
            }
            dispatchEvent(kButtonPress);
        }
        break;
    case InputEvent::kButtonUp:
        if (matchesGamepadButton(code)) {
            const bool stickCode = currentGamePad != nullptr && currentGamePad->isStickCode(code);
            if (!stickCode) {
                cancelPress();
                dispatchEvent(kButtonRelease);
            } else if (active && code == stickTouchId) {
                cancelPress();
                dispatchEvent(kButtonRelease);
            }
        }
        break;
    case InputEvent::kStickMove:
        if (active && code == stickTouchId && matchesGamepadButton(code))
            steer(input->x, input->y);
        break;
    default:
        break;
    }
    return Button::handleTouch(input);
}

// Runs in place of Button::tick, through the listener that Button's constructor adds. The
// background steps towards the target left by the previous tick, before the target is worked out
// again.
void AnalogStick::tick(Event*)
{
    if (frameFeedback && background != nullptr) {
        const float current = background->getCurrentFrame();
        if (static_cast<float>(targetFrame) > current)
            background->nextFrame();
        else if (static_cast<float>(targetFrame) < current)
            background->previousFrame();
    }
    targetFrame = 0;
    if (!active)
        return;
    heldTime += frameSeconds;
    // Adds 10 per second, so a strength of 0 reaches 1 after about 0.1 seconds.
    if (strength < 1.0f)
        strength = std::min(1.0f, strength + 10.0f * frameSeconds);
    targetFrame = static_cast<uint16_t>(std::max(0, background->lastFrame));
    // Counted in frames: with the interval of 0 the stick repeats every frame.
    repeatCountdown -= 1.0f;
    if (repeatCountdown <= 0.0f) {
        dispatchEvent(kButtonRepeat);
        repeatCountdown = repeatInterval;
    }
}
