/*
 * Turns touches, mouse, wheel, keys, pad buttons and focus into one press state, and reports it
 * through button events and press feedback. handleTouch starts a press, ends it or drops it;
 * finishPress decides whether the end counts as a click; tick runs held time, auto-repeat and
 * frame feedback in between. The show methods drive sounds and tweens, while updateLayout places
 * the badge, icons, tooltip and overlay around the current size. Press state is reset before the
 * release events go out, so listeners find the button already up. The bindings, whether set
 * directly or through a named input action, also decide what the key badge shows.
 */
#include "velmar/engine/ui/Button.h"

#include <algorithm>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/ButtonEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/profile/InputActions.h"
#include "velmar/services/Device.h"

namespace {

constexpr int32_t kGlobalFrameTick = 14;
// Tweens of the press look share this name, so tweenLook can stop them without touching other
// animations on the button.
constexpr char kButtonAnimation[] = "buttonAnimation";

// Stays squared to save a root; the limits of 100 it is compared with mean 10 units.
float squaredDistance(float ax, float ay, float bx, float by)
{
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

// The template's skin: dark when its name or its background's texture says so.
bool templateIsDark()
{
    LabelBox* look = Button::keyIconTemplate;
    if (look == nullptr)
        return false;
    if (look->name.find("dark") != std::string::npos)
        return true;
    Sprite* background = look->getBackground();
    return background != nullptr && background->getTextureName().find("dark") != std::string::npos;
}

// A modal window is open on the 2D layer or on the top layer.
bool modalBackdropEnabled()
{
    return (layer2D != nullptr && layer2D->isBackdropEnabled()) ||
           (topLayer != nullptr && topLayer->isBackdropEnabled());
}

}  // namespace

bool Button::soundsEnabled = true;
LabelBox* Button::keyIconTemplate = nullptr;

Button::Button()
{
    className = "Button";
    setTouchEnabled(true);
    background = new Sprite();
    background->setAnimationPlayOnce("", false, 0.0f);
    addPart(kPartBackground, background);
    background->setFrame(0.0f);
    background->stopAnimation();
    passThroughSelect = false;
    // On device class 2 a visible tooltip does not cost the press its click; on the others
    // decidesClick refuses it.
    tooltipSuppressesClick = deviceClass != 2;
    // The listener points to a virtual method, so a subclass that overrides tick is called through
    // this same registration. AnalogStick relies on that.
    addGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &Button::tick));
    Window::classDispatcher.addEventListener(Window::kOpenedEvent, FunctorWrapper(this, &Button::onWindowOpened));
}

Button::~Button()
{
    removeGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &Button::tick));
    // setInputAction keeps the mapping listener exactly as long as the name is not empty, so the
    // name tells whether there is one to remove.
    if (!inputActionName.empty())
        inputMappingDispatcher().removeEventListener(kInputMappingChangedEvent,
                                                     FunctorWrapper(this, &Button::onInputMappingChanged));
    Window::classDispatcher.removeEventListener(Window::kOpenedEvent, FunctorWrapper(this, &Button::onWindowOpened));
    if (listensToPadEvents && padEvents != nullptr) {
        padEvents->removeEventListener(IGamePad::kConnectedEvent, FunctorWrapper(this, &Button::onInputDeviceChanged));
        padEvents->removeEventListener(IGamePad::kDisconnectedEvent,
                                       FunctorWrapper(this, &Button::onInputDeviceChanged));
    }
    if (tooltip != nullptr) {
        // The button's own pointer is cleared before the box is faded or released, and the local
        // one carries it through the rest.
        LabelBox* box = tooltip;
        setObjectReference(&tooltip, static_cast<LabelBox*>(nullptr));
        if (tooltipShown && box->alpha > 0.0f) {
            // It lives in the top layer: it fades out there and goes.
            Animation* fade = tweenAlpha(box, 0, &box->alpha, true, 0.2f, 0.0f, 0.0f);
            // The fade takes over the release when there is one; without a tween the box is
            // released here.
            if (fade != nullptr)
                fade->releaseTargetOnFinish = true;
            else
                box->release(1);
        } else {
            box->release(1);
        }
    }
}

// ---- press state -------------------------------------------------------------------

void Button::resetPress()
{
    // Wipes what decidesClick reads, so the click must be decided before this runs. heldTime is
    // left as it is, which lets a release listener still ask how long the press lasted.
    pressed = false;
    pressedIndirectly = false;
    touchId = -1;
    repeatCount = 0;
    pressX = pressY = touchX = touchY = 0.0f;
    repeatCountdown = repeatInterval;
    hideTooltip(0.1f, tooltipHideDelay);
}

void Button::dispatchButtonEvent(int32_t type, InputEvent* input)
{
    // The event lives on the stack and points to the caller's input, so a listener must not keep
    // either after the dispatch. Without an input the tap count and position keep their defaults.
    ButtonEvent event(type, this);
    if (input != nullptr) {
        event.tapCount = input->tapCount;
        event.x = input->x;
        event.y = input->y;
        event.input = input;
    }
    dispatchEventObject(&event);
}

// Jumps to a look without a tween, for the feedback kinds that are switched on. It gives the tween
// that follows a known starting point.
void Button::snapLook(float toScale, float toRotation, float toAlpha, bool lastFrame)
{
    if (scaleFeedback)
        setScale(toScale, toScale, toScale);
    if (rotationFeedback)
        setRotationZ(toRotation);
    if (alphaFeedback) {
        alpha = toAlpha;
        appendCumulativeInvalidated(this);
    }
    if (frameFeedback && background != nullptr)
        background->setFrame(lastFrame ? static_cast<float>(background->lastFrame) : 0.0f);
}

void Button::tweenLook(float toScale, float toRotation, float toAlpha, float duration, int32_t easing)
{
    // A press tween still running would pull against the release tween, so the old one goes first.
    stopAnimationsByName(this, kButtonAnimation, true);
    const FunctorWrapper forward(this, &DisplayObject::handleEvent);
    auto name = [&](Animation* tween) {
        if (tween != nullptr) {
            tween->setName(kButtonAnimation);
            // Events of the tween are passed to the button's own handleEvent, so the button's side
            // can react to them.
            tween->addAnyEventListener(forward);
        }
    };
    // A highlighted button keeps its scale; rotation and alpha still follow the press.
    if (scaleFeedback && !isHighlighted()) {
        if (duration <= 0.0f) {
            setScale(toScale, toScale, toScale);
        } else {
            name(tweenScaleX(this, easing, &scaleX, true, duration, toScale, 0.0f));
            name(tweenScaleY(this, easing, &scaleY, true, duration, toScale, 0.0f));
            name(tweenScaleZ(this, easing, &scaleZ, true, duration, toScale, 0.0f));
        }
    }
    if (rotationFeedback) {
        if (duration <= 0.0f)
            setRotationZ(toRotation);
        else
            name(tweenRotationZ(this, easing, &rotationZ, true, duration, toRotation, 0.0f));
    }
    if (alphaFeedback) {
        if (duration <= 0.0f) {
            alpha = toAlpha;
            appendCumulativeInvalidated(this);
        } else {
            name(tweenAlpha(this, easing, &alpha, true, duration, toAlpha, 0.0f));
        }
    }
}

void Button::showPressed(InputEvent*, bool fromRest)
{
    if (soundsEnabled && !pressSound.empty())
        playSound(pressSound);
    if (fromRest)
        snapLook(releasedScale, releasedRotation, releasedAlpha, false);
    targetFrame = static_cast<uint16_t>(std::max(0, background != nullptr ? background->lastFrame : 0));
    // A negative press duration or easing borrows the release value: -1 with a release of 0.2
    // gives 0.2. showReleased does the same the other way round.
    float duration = pressDuration < 0.0f ? releaseDuration : pressDuration;
    const int32_t easing = pressEasing < 0 ? releaseEasing : pressEasing;
    // After a snap to the resting look, a duration of 0 would jump straight on and show nothing,
    // so it becomes 0.1 seconds.
    if (fromRest && duration == 0.0f)
        duration = 0.1f;
    tweenLook(pressedScale, pressedRotation, pressedAlpha, duration, easing);
    // A key press has touch id 0 and so brings up the tooltip too.
    if (touchId >= 0) {
        showTooltip(0.1f, tooltipShowDelay);
        hideOverlay(0.0f);
    }
}

void Button::showReleased(InputEvent*, bool fromRest)
{
    if (soundsEnabled && !releaseSound.empty())
        playSound(releaseSound);
    // Snapping to the pressed look first makes the way back visible even when the press was too
    // short to play out.
    if (fromRest)
        snapLook(pressedScale, pressedRotation, pressedAlpha, true);
    targetFrame = 0;
    float duration = releaseDuration < 0.0f ? pressDuration : releaseDuration;
    const int32_t easing = releaseEasing < 0 ? pressEasing : releaseEasing;
    if (fromRest && duration == 0.0f)
        duration = 0.1f;
    tweenLook(releasedScale, releasedRotation, releasedAlpha, duration, easing);
}

void Button::showClicked(InputEvent* input)
{
    if (soundsEnabled && !clickSound.empty())
        playSound(clickSound);
    showReleased(input, true);
    // showReleased has just started the release sound; it is cut so that it does not sound over
    // the click.
    if (!releaseSound.empty())
        stopSound(releaseSound);
}

void Button::setPressScale(float pressedValue, float releasedValue)
{
    scaleFeedback = true;
    pressedScale = pressedValue;
    releasedScale = releasedValue < 0.0f ? scaleX : releasedValue;
    setScale(releasedScale, releasedScale, releasedScale);
}

void Button::setPressRotation(float pressedValue, float releasedValue)
{
    rotationFeedback = true;
    pressedRotation = pressedValue;
    releasedRotation = releasedValue < 0.0f ? rotationZ : releasedValue;
    setRotationZ(releasedRotation);
}

void Button::setPressAlpha(float pressedValue, float releasedValue)
{
    alphaFeedback = true;
    pressedAlpha = pressedValue;
    releasedAlpha = releasedValue < 0.0f ? alpha : releasedValue;
    alpha = releasedAlpha;
    appendCumulativeInvalidated(this);
}

float Button::getTouchX() const
{
    return touchX;
}

float Button::getTouchY() const
{
    return touchY;
}

// Still holds the length of the last press after it has ended, until the next press sets it to 0.
float Button::getHeldTime() const
{
    return heldTime;
}

float Button::getPressX() const
{
    return pressX;
}

float Button::getPressY() const
{
    return pressY;
}

bool Button::isPressed() const
{
    return pressed;
}

// Ends a press without a click and without sending an event; a caller that wants listeners to know
// sends the release itself, as onWindowOpened does.
void Button::cancelPress()
{
    if (!pressed)
        return;
    resetPress();
    showReleased(nullptr, false);
}

// With constantRate off, repeatPress shortens the wait after each repeat.
void Button::setAutoRepeat(float interval, bool constantRate)
{
    autoRepeat = true;
    repeatInterval = interval;
    repeatCountdown = interval;
    constantRepeatRate = constantRate;
}

void Button::repeatPress()
{
    // Still means within 10 units of where the press began. A press that came from sliding on or
    // from focus doesn't count, so it gives repeats but no long press.
    const bool heldStill = !pressedIndirectly && squaredDistance(touchX, touchY, pressX, pressY) < 100.0f;
    if (heldStill && repeatCount == 0)
        dispatchEvent(kButtonLongPress);
    dispatchEvent(kButtonRepeat);
    // A listener may have cancelled the press during the dispatch; the countdown is then already
    // reset and must not be changed again.
    if (!pressed)
        return;
    ++repeatCount;
    float countdown = repeatInterval;
    // Halves the interval once per repeat so far: 0.8 seconds is followed by waits of 0.4, 0.2 and
    // 0.1.
    if (!constantRepeatRate)
        for (int32_t i = 0; i < repeatCount && countdown > 0.0f; ++i)
            countdown *= 0.5f;
    repeatCountdown = std::max(0.0f, countdown);
}

void Button::onWindowOpened(Event*)
{
    // A press under a new modal window ends without a click.
    if (!pressed || !modalBackdropEnabled())
        return;
    // The state is cleared before the release event, which carries an empty input because no touch
    // caused it.
    cancelPress();
    InputEvent fresh;
    dispatchButtonEvent(kButtonRelease, &fresh);
}

void Button::tick(Event*)
{
    if (tooltipShown && (alpha <= 0.0f || isCulledFlag() || touchId < 0))
        hideTooltip(0.1f, tooltipHideDelay);
    // Moves one frame per tick towards the target, so a press plays the background forwards and a
    // release plays it backwards.
    if (frameFeedback && background != nullptr) {
        const float current = background->getCurrentFrame();
        if (static_cast<float>(targetFrame) > current)
            background->nextFrame();
        else if (static_cast<float>(targetFrame) < current)
            background->previousFrame();
    }
    // With auto-repeat the target is worked out anew in each tick: back to 0 here, and to the last
    // frame further down while the button is held.
    if (autoRepeat)
        targetFrame = 0;
    if (touchId < 0)
        return;
    // Held time runs for any press with a touch id of 0 or more, also on buttons without
    // auto-repeat. A focused button stops after this line and does not repeat.
    heldTime += frameSeconds;
    if (!autoRepeat || isFocused())
        return;
    targetFrame = static_cast<uint16_t>(std::max(0, background != nullptr ? background->lastFrame : 0));
    repeatCountdown -= frameSeconds;
    if (repeatCountdown <= 0.0f)
        repeatPress();
}

// ---- input -------------------------------------------------------------------------

bool Button::isInside(const InputEvent* input)
{
    // Mouse codes 0 and 1 can count as inside wherever the pointer is, when the matching flag is
    // set; otherwise the hit test decides.
    if (input->type == InputEvent::kMouseType &&
        ((input->code == 0 && leftClickAnywhere) || (input->code == 1 && rightClickAnywhere)))
        return true;
    return hitTestPoint(hitTestChildren, input->x, input->y);
}

// Three things can turn a press into a plain release: a visible tooltip, an auto-repeat that has
// already fired, and a move of 10 units or more. The last counts just where the caller asks for
// it.
bool Button::decidesClick(const InputEvent* input, bool distanceRule) const
{
    if (tooltipSuppressesClick && isTooltipVisible())
        return false;
    if (repeatSuppressesClick && repeatCount >= 1)
        return false;
    if (distanceRule && input != nullptr && squaredDistance(input->x, input->y, pressX, pressY) >= 100.0f)
        return false;
    return true;
}

void Button::finishPress(InputEvent* input, bool distanceRule, bool feedbackWithInput)
{
    // Decided first, because resetPress hides the tooltip and clears the repeat count and the
    // press position that the decision is based on.
    const bool click = decidesClick(input, distanceRule);
    resetPress();
    InputEvent* feedback = feedbackWithInput ? input : nullptr;
    if (click)
        showClicked(feedback);
    else
        showReleased(feedback, false);
    // Release goes out before click, and a double tap adds its own event after the second click.
    dispatchButtonEvent(kButtonRelease, input);
    if (click) {
        dispatchButtonEvent(kButtonClick, input);
        if (input != nullptr && input->phase == InputEvent::kTapRelease && input->tapCount == 2)
            dispatchEvent(kButtonDoubleClick);
    }
}

// A key has no position, so press and touch both sit at 0, 0. The distance between them stays 0,
// which lets a held key give a long press. Touch id 0 keeps tick counting.
void Button::keyPress(InputEvent* input)
{
    touchId = 0;
    pressed = true;
    pressedIndirectly = false;
    pressX = pressY = touchX = touchY = 0.0f;
    heldTime = 0.0f;
    showPressed(input, false);
    dispatchButtonEvent(kButtonPress, input);
}

// The check against -1 keeps an unbound button from matching an event that carries that code; the
// extra keys count on their own.
bool Button::matchesKey(int32_t code) const
{
    return (key != -1 && code == key) || extraKeys.count(code) != 0;
}

bool Button::matchesGamepadButton(int32_t code) const
{
    return (gamepadButton != -1 && code == gamepadButton) || extraGamepadButtons.count(code) != 0;
}

// Returns 0 when the event is used up and 1 when it may go on. The order matters: the binding
// filter, the disabled case, children, dragging and then the press state.
int32_t Button::handleTouch(InputEvent* input)
{
    if (input == nullptr || !isTouchEnabled())
        return 1;
    const int32_t phase = input->phase;
    // Limits the button to its bound devices. With an active key and pad it takes key and pad
    // button events, with one of them just that kind. When neither is active, touches still work.
    if (bindingOnly) {
        const bool keyActive = key != -1 && keyboardAvailable;
        const bool padActive = gamepadButton != -1 && currentGamePad != nullptr && currentGamePad->isConnected(0);
        const bool keyPhase = phase == InputEvent::kKeyDown || phase == InputEvent::kKeyUp;
        const bool padPhase = phase == InputEvent::kButtonDown || phase == InputEvent::kButtonUp;
        if (keyActive && padActive && !keyPhase && !padPhase)
            return 1;
        if (keyActive && !padActive && !keyPhase)
            return 1;
        if (padActive && !keyActive && !padPhase)
            return 1;
    }
    if (!enabled) {
        if (dragWhenDisabled)
            handleDragTouch(input);
        return 1;
    }
    // A child that uses the event ends the handling before any drag or press state changes.
    if (childrenFirst && UIComponent::handleTouch(input) == 0)
        return 0;
    handleDragTouch(input);

    switch (phase) {
    case InputEvent::kPress:
        if (!isInside(input))
            return 1;
        touchId = input->code;
        pressed = true;
        pressedIndirectly = false;
        pressX = touchX = input->x;
        pressY = touchY = input->y;
        heldTime = 0.0f;
        showPressed(input, false);
        dispatchButtonEvent(kButtonPress, input);
        return passThroughPress ? 1 : 0;

    case InputEvent::kTapRelease:
        // Just the touch that started the press may end it; other fingers pass through.
        if (!pressed || input->code != touchId)
            return 1;
        if (isInside(input)) {
            // A tap is not measured by distance, unlike the plain release below.
            finishPress(input, false, true);
            return passThroughTap ? 1 : 0;
        }
        // Lifted outside: the look goes back and a roll-out is sent, with no click and no release
        // event.
        resetPress();
        showReleased(input, false);
        dispatchButtonEvent(kButtonRollOut, input);
        return 1;

    case InputEvent::kRelease:
        if (!pressed || input->code != touchId)
            return 1;
        if (keepPressedOutside || isInside(input)) {
            // With the distance rule, a press at (50, 50) lifted at (59, 50) clicks, but one
            // lifted at (60, 50) does not. This also holds for keepPressedOutside, where a long
            // drag ends in a release without a click.
            finishPress(input, true, true);
            return passThroughRelease ? 1 : 0;
        }
        resetPress();
        showReleased(input, false);
        dispatchButtonEvent(kButtonRollOut, input);
        return 1;

    case InputEvent::kMove:
    case InputEvent::kHover: {
        // The mouse-button bypass counts only while pressed.
        const bool inside = pressed ? isInside(input) : hitTestPoint(hitTestChildren, input->x, input->y);
        if (inside) {
            // A pointer that slides onto the button starts an indirect press, which repeatPress
            // does not treat as a long press.
            if (!pressed) {
                pressed = true;
                pressedIndirectly = true;
                touchId = input->code;
                heldTime = 0.0f;
                touchX = input->x;
                touchY = input->y;
                showPressed(input, false);
                dispatchButtonEvent(kButtonRollOver, input);
                // A mouse with its primary button up is just hovering, so it gets the roll-over
                // and no press event.
                const bool pointerUp = input->type == InputEvent::kMouseType && currentMouse != nullptr &&
                                       !currentMouse->primaryDown;
                if (!pointerUp)
                    dispatchButtonEvent(kButtonPress, input);
            } else {
                touchX = input->x;
                touchY = input->y;
                if (autoRepeat)
                    dispatchButtonEvent(kButtonMove, input);
            }
            // Hovering waits twice the usual delay for the tooltip, while a move of more than 10
            // units from the press position hides it.
            if (phase == InputEvent::kHover)
                showTooltip(0.1f, 2.0f * tooltipShowDelay);
            else if (squaredDistance(input->x, input->y, pressX, pressY) > 100.0f)
                hideTooltip(0.1f, -1.0f);
            return passThroughMove ? 1 : 0;
        }
        // Sliding off drops the press with a roll-out followed by a release, and no click. With
        // keepPressedOutside the press lives on until the finger lifts.
        if (pressed && input->code == touchId && !keepPressedOutside) {
            resetPress();
            showReleased(input, false);
            dispatchButtonEvent(kButtonRollOut, input);
            dispatchButtonEvent(kButtonRelease, input);
            if (phase == InputEvent::kHover)
                hideTooltip(0.1f, tooltipHideDelay);
        }
        return 1;
    }

    case InputEvent::kWheel:
        // A wheel step plays a whole press in one event: press, release and click. It skips
        // decidesClick, so neither a tooltip nor distance can stop the click.
        if (!((wheelUpClicks && input->deltaY > 0.0f) || (wheelDownClicks && input->deltaY < 0.0f)))
            return 1;
        touchId = input->code;
        pressed = true;
        pressX = touchX = input->x;
        pressY = touchY = input->y;
        showPressed(input, false);
        dispatchButtonEvent(kButtonPress, input);
        resetPress();
        showClicked(input);
        dispatchButtonEvent(kButtonRelease, input);
        dispatchButtonEvent(kButtonClick, input);
        return 0;

    case InputEvent::kKeyDown:
        if (!matchesKey(input->code))
            return 1;
        keyPress(input);
        return 0;

    case InputEvent::kButtonDown:
        if (!matchesGamepadButton(input->code))
            return 1;
        keyPress(input);
        return 0;

    case InputEvent::kKeyUp:
    case InputEvent::kButtonUp: {
        // A release without a running press is passed on, for example when onWindowOpened
        // cancelled the press while the key was down.
        const bool matches =
            phase == InputEvent::kKeyUp ? matchesKey(input->code) : matchesGamepadButton(input->code);
        if (!matches || !pressed)
            return 1;
        finishPress(input, false, false);
        return 0;
    }

    default:
        return 1;
    }
}

// Gaining focus acts as an indirect press under its own touch id, and losing it ends whatever
// press is running. Nothing happens when the state doesn't change.
void Button::setFocused(bool on)
{
    if (on == isFocused())
        return;
    DisplayObject::setFocused(on);
    if (on && isTouchEnabled() && !pressed) {
        pressed = true;
        pressedIndirectly = true;
        touchId = kFocusTouchId;
        heldTime = 0.0f;
        InputEvent fresh;
        showPressed(&fresh, false);
        dispatchButtonEvent(kButtonRollOver, &fresh);
        dispatchButtonEvent(kButtonPress, &fresh);
        showTooltip(0.1f, 2.0f * tooltipShowDelay);
        return;
    }
    if (pressed && (!on || !isTouchEnabled())) {
        // Reached on losing focus, or on gaining it while touch is off; the events match those of
        // a finger sliding away.
        resetPress();
        InputEvent fresh;
        showReleased(&fresh, false);
        dispatchButtonEvent(kButtonRollOut, &fresh);
        dispatchButtonEvent(kButtonRelease, &fresh);
        hideTooltip(0.1f, tooltipHideDelay);
    }
}

// Sends no press event, since gaining focus has already sent one. The press state is left alone,
// so the button stays pressed for as long as it is focused.
int32_t Button::activateFocused()
{
    if (!isTouchEnabled() || !enabled || alpha <= 0.0f)
        return 1;
    InputEvent fresh;
    showClicked(&fresh);
    dispatchButtonEvent(kButtonRelease, &fresh);
    dispatchButtonEvent(kButtonClick, &fresh);
    dispatchEvent(FocusEventCode);
    return passThroughSelect ? 1 : 0;
}

// ---- icons ---------------------------------------------------------------------------

DisplayObject* Button::addChild(DisplayObject* child)
{
    DisplayObject* added = UIComponent::addChild(child);
    // The corner badge stays above everything added after it.
    if (secondIcon != nullptr && child != secondIcon && containsChild(secondIcon))
        setChildIndex(secondIcon, getNumChildren() - 1);
    return added;
}

Sprite* Button::setIcon(const std::string& textureName)
{
    if (icon == nullptr) {
        icon = new Sprite(textureName, 0.0f, 0.0f);
        addPart(kPartIcon, icon);
    } else if (icon->getTextureName() != textureName) {
        // The sprite is reused for a new texture, so its scale and a pointer handed out earlier
        // stay valid.
        icon->setTexture(textureName, 0.0f, 0.0f);
    }
    updateLayout();
    return icon;
}

Sprite* Button::setIconScaled(const std::string& textureName, float scale)
{
    setIcon(textureName);
    icon->setScale(scale, scale, scale);
    // setIcon has already laid out with the old scale; the position depends on the scaled size and
    // must be worked out again.
    updateLayout();
    return icon;
}

Sprite* Button::setIconOffset(const std::string& textureName, float scale, float offsetX, float offsetY)
{
    // Stored before the call below, because that call runs the layout that reads them.
    iconOffsetX = offsetX;
    iconOffsetY = offsetY;
    return setIconScaled(textureName, scale);
}

void Button::centerIcon()
{
    iconAlignX = 6;
    iconAlignY = 6;
    iconOffsetX = 0.0f;
    iconOffsetY = 0.0f;
    updateLayout();
}

bool Button::hasSecondIcon() const
{
    return secondIcon != nullptr;
}

Sprite* Button::setSecondIcon(const std::string& textureName)
{
    if (secondIcon == nullptr) {
        secondIcon = new Sprite(textureName, 0.0f, 0.0f);
        addPart(kPartSecondIcon, secondIcon);
    } else if (secondIcon->getTextureName() != textureName) {
        secondIcon->setTexture(textureName, 0.0f, 0.0f);
    }
    updateLayout();
    return secondIcon;
}

Sprite* Button::setSecondIconScaled(const std::string& textureName, float scale)
{
    setSecondIcon(textureName);
    secondIcon->setScale(scale, scale, scale);
    updateLayout();
    return secondIcon;
}

Sprite* Button::setSecondIconOffset(const std::string& textureName, float scale, float offsetX, float offsetY)
{
    secondIconOffsetX = offsetX;
    secondIconOffsetY = offsetY;
    return setSecondIconScaled(textureName, scale);
}

Sprite* Button::setSecondIconAlign(const std::string& textureName, int32_t alignX, int32_t alignY, float scale,
                                   float offsetX, float offsetY)
{
    secondIconAlignX = alignX;
    secondIconAlignY = alignY;
    return setSecondIconOffset(textureName, scale, offsetX, offsetY);
}

void Button::removeSecondIcon()
{
    if (secondIcon == nullptr)
        return;
    // The part entry and the pointer go before the sprite itself, so a layout or addChild during
    // the removal can't reach it.
    parts.erase(kPartSecondIcon);
    Sprite* old = secondIcon;
    secondIcon = nullptr;
    removeChildAndRelease(old);
}

// ---- tooltip and overlay ---------------------------------------------------------

void Button::setTooltip(const std::string& text, const std::string& style)
{
    // An empty text takes the tooltip away. Otherwise the box is made once and then reused for new
    // texts.
    if (text.empty()) {
        if (tooltip != nullptr) {
            LabelBox* box = tooltip;
            setObjectReference(&tooltip, static_cast<LabelBox*>(nullptr));
            box->release(1);
        }
        tooltipShown = false;
        return;
    }
    if (tooltip == nullptr) {
        auto* box = new LabelBox();
        box->setPadding(3.0f, -1.0f, -1.0f, -1.0f);
        if (!style.empty())
            box->setPartText(kPartLabel, "", style, 0, -1);
        setObjectReference(&tooltip, box);
    }
    tooltip->autoSize = true;
    tooltip->getTextField()->width = tooltipWidth;
    tooltip->setPartColorAlpha(kPartBackground, 0x000000, tooltipAlpha, tooltipWidth, tooltipHeight);
    tooltip->setPartText(kPartLabel, text, style, 0, -1);
    // The text starts invisible; showTooltip fades it in.
    tooltip->alpha = 0.0f;
    appendCumulativeInvalidated(tooltip);
}

void Button::showTooltip(float duration, float delay)
{
    if (tooltipShown || tooltip == nullptr)
        return;
    tooltipShown = true;
    float scale = 1.0f;
    if (deviceClass == 2) {
        // A fixed physical size whatever the screen's density.
        const float density = screenMetrics.contentScale > 0.0f ? screenMetrics.contentScale : 1.0f;
        // A density of 2 gives 0.8 and a density of 1 gives 1.6; a density of 0 or less is read as
        // 1.
        scale = 1.6f / density;
    } else if (deviceClass == 1) {
        scale = 0.75f;
    }
    tooltip->setScale(scale, scale, scale);
    if (tooltip->getParent() == nullptr && topLayer != nullptr)
        topLayer->addChild(tooltip);
    // Must follow the addChild, because updateLayout places a tooltip just when its parent is one
    // of the two layers.
    updateLayout();
    tweenAlpha(tooltip, 0, &tooltip->alpha, true, duration, 1.0f, std::max(0.0f, delay));
}

void Button::hideTooltip(float duration, float delay)
{
    if (!tooltipShown || tooltip == nullptr)
        return;
    // Cleared at the start of the fade, so isTooltipVisible says no while the box is still fading.
    // A negative delay starts the fade at once.
    tooltipShown = false;
    tweenAlpha(tooltip, 0, &tooltip->alpha, true, duration, 0.0f, std::max(0.0f, delay));
}

bool Button::isTooltipVisible() const
{
    return tooltip != nullptr && tooltipShown && tooltip->alpha > 0.0f && tooltip->scaleX > 0.0f &&
           tooltip->scaleY > 0.0f && tooltip->scaleZ > 0.0f;
}

void Button::setOverlay(Sprite* sprite, int32_t alignX, int32_t alignY, bool show, float offsetX, float offsetY,
                        float hideAfter)
{
    // The old overlay is removed and released before the new one is taken in; a null sprite just
    // clears it.
    if (overlay != nullptr) {
        Sprite* old = overlay;
        overlay = nullptr;
        overlayShown = false;
        removeChildAndRelease(old);
    }
    if (sprite == nullptr)
        return;
    overlay = sprite;
    overlayAlignX = alignX;
    overlayAlignY = alignY;
    overlayOffsetX = offsetX;
    overlayOffsetY = offsetY;
    overlay->alpha = 0.0f;
    addChild(overlay);
    if (show)
        showOverlay(0.1f, hideAfter);
}

void Button::showOverlay(float duration, float hideAfter)
{
    if (overlayShown || overlay == nullptr)
        return;
    overlayShown = true;
    updateLayout();
    tweenAlpha(overlay, 0, &overlay->alpha, true, duration, 1.0f, 0.0f);
    // The timed fade leaves overlayShown set, which is why isOverlayVisible looks at the alpha
    // too. hideOverlay must be called before the overlay can be shown again.
    if (hideAfter > 0.0f)
        tweenAlpha(overlay, 0, &overlay->alpha, false, duration, 0.0f, hideAfter);
}

void Button::hideOverlay(float duration)
{
    if (!overlayShown || overlay == nullptr)
        return;
    overlayShown = false;
    tweenAlpha(overlay, 0, &overlay->alpha, true, duration, 0.0f, 0.0f);
}

bool Button::isOverlayVisible() const
{
    return overlayShown && overlay != nullptr && overlay->alpha > 0.0f;
}

// ---- bindings ----------------------------------------------------------------------

int32_t Button::getKey() const
{
    return key;
}

int32_t Button::getGamepadButton() const
{
    return gamepadButton;
}

void Button::setKey(int32_t code, bool showIcon, bool hideWhenBound, bool bindingOnlyFlag)
{
    // Without a keyboard, or with the code already bound, the call has no effect at all, and the
    // three flags are ignored too.
    if (!keyboardAvailable || code == key)
        return;
    if (hideWhenBound)
        popVisible();
    if (bindingOnlyFlag)
        bindingOnly = true;
    key = code;
    // Unbinding drops the extra keys as well, so new extras must be set after this call.
    if (code == -1)
        extraKeys.clear();
    if (code == -1 || !showIcon || hideWhenBound) {
        if (keyBadge != nullptr) {
            // The badge is made invisible and kept; updateKeyIcon shows the same one again after a
            // later binding.
            keyBadge->alpha = 0.0f;
            appendCumulativeInvalidated(keyBadge);
        }
    } else if (keyIconTemplate != nullptr) {
        updateKeyIcon(templateIsDark());
    }
}

void Button::addKey(int32_t code)
{
    extraKeys.insert(code);
}

void Button::setGamepadButton(int32_t code, bool showIcon, bool hideWhenConnected, bool bindingOnlyFlag)
{
    // Needs a supported pad. It may be unplugged at this point, as the listeners below catch a
    // later connection.
    if (currentGamePad == nullptr || !currentGamePad->supported || code == gamepadButton)
        return;
    padIconShown = showIcon;
    hideWhenPadConnected = hideWhenConnected;
    if (currentGamePad->isConnected(0) && hideWhenConnected)
        popVisible();
    if (bindingOnlyFlag)
        bindingOnly = true;
    gamepadButton = code;
    if (code == -1)
        extraGamepadButtons.clear();
    if (code == -1 || !showIcon || hideWhenConnected) {
        if (keyBadge != nullptr) {
            keyBadge->alpha = 0.0f;
            appendCumulativeInvalidated(keyBadge);
        }
    } else if (keyIconTemplate != nullptr) {
        updateKeyIcon(templateIsDark());
    }
    if (!listensToPadEvents) {
        // Keeps hold of the dispatcher that was used, so the destructor removes its listeners from
        // that one and not from whatever pad is current by then.
        setObjectReference(&padEvents, &currentGamePad->deviceEvents);
        padEvents->addEventListener(IGamePad::kConnectedEvent, FunctorWrapper(this, &Button::onInputDeviceChanged));
        padEvents->addEventListener(IGamePad::kDisconnectedEvent, FunctorWrapper(this, &Button::onInputDeviceChanged));
        listensToPadEvents = true;
    }
}

void Button::setInputAction(const std::string& name)
{
    if (name == inputActionName)
        return;
    EventDispatcher& mapping = inputMappingDispatcher();
    // An empty name unbinds key and pad and ends listening. An unknown name is ignored further
    // down and leaves the old action in place.
    if (name.empty()) {
        inputActionName.clear();
        setKey(-1, false, false, false);
        setGamepadButton(-1, false, false, false);
        mapping.removeEventListener(kInputMappingChangedEvent, FunctorWrapper(this, &Button::onInputMappingChanged));
        return;
    }
    if (!hasInputAction(name))
        return;
    // Read from the old name before it is replaced, so switching from one action to another does
    // not add a second listener.
    const bool listening = !inputActionName.empty();
    inputActionName = name;
    applyInputAction();
    if (!listening)
        mapping.addEventListener(kInputMappingChangedEvent, FunctorWrapper(this, &Button::onInputMappingChanged));
}

void Button::applyInputAction()
{
    if (!hasInputAction(inputActionName))
        return;
    const InputAction& action = getInputAction(inputActionName);
    setKey(action.key, action.flag1 != 0, action.flag2 != 0, action.flag3 != 0);
    setGamepadButton(action.gamepadButton, action.flag1 != 0, action.flag2 != 0, action.flag3 != 0);
    // The extra sets replace the old ones, and must come after the two setters, which clear them
    // when the action binds -1.
    extraKeys = action.extraKeys;
    extraGamepadButtons = action.extraGamepadButtons;
}

void Button::onInputMappingChanged(Event*)
{
    applyInputAction();
}

void Button::addGamepadButton(int32_t code)
{
    extraGamepadButtons.insert(code);
}

bool Button::removeGamepadButton(int32_t code)
{
    return extraGamepadButtons.erase(code) != 0;
}

void Button::onInputDeviceChanged(Event*)
{
    const bool connected = currentGamePad != nullptr && currentGamePad->isConnected(0);
    // Plugging the pad in hides such a button and unplugging brings it back, so the two calls stay
    // paired.
    if (hideWhenPadConnected) {
        if (connected)
            popVisible();
        else
            pushVisible();
    }
    if (padIconShown && keyIconTemplate != nullptr)
        updateKeyIcon(templateIsDark());
}

void Button::updateKeyIcon(bool dark)
{
    LabelBox* look = keyIconTemplate;
    const bool padSupported = currentGamePad != nullptr && currentGamePad->supported;
    // Goes on when there is a template and either a key with a keyboard or a pad button with a
    // supported pad. Otherwise the badge stays as it was.
    if (key != -1 && keyboardAvailable) {
        if (look == nullptr)
            return;
    } else if (!(gamepadButton != -1 && padSupported && look != nullptr)) {
        return;
    }

    if (keyBadge != nullptr) {
        keyBadge->alpha = 1.0f;
        appendCumulativeInvalidated(keyBadge);
    } else {
        // The first call copies size, padding, scale and colours from the template; later calls
        // reuse that badge and just change its cap, label and icon.
        keyBadge = new LabelBox();
        keyBadge->autoSize = false;
        keyBadge->setScale(look->scaleX, look->scaleY, look->scaleZ);
        keyBadge->padTop = look->padTop;
        keyBadge->padBottom = look->padBottom;
        keyBadge->padLeft = look->padLeft;
        keyBadge->padRight = look->padRight;
        keyBadge->textVAlign = look->textVAlign;
        keyBadge->alpha = look->alpha;
        keyBadge->setColor(look->getColor(), -1.0f);
        Sprite* lookBackground = look->getBackground();
        Sprite* badgeBackground = keyBadge->getBackground();
        badgeBackground->setUntextured(lookBackground->isUntextured());
        badgeBackground->width = lookBackground->width;
        badgeBackground->height = lookBackground->height;
        appendDimensionsInvalidated(badgeBackground);
        addChild(keyBadge);
        // An offset of 0 counts as unset and takes the template's own position.
        if (keyBadgeOffsetX == 0.0f)
            keyBadgeOffsetX = look->x;
        if (keyBadgeOffsetY == 0.0f)
            keyBadgeOffsetY = look->y;
    }

    const bool padConnected = currentGamePad != nullptr && currentGamePad->isConnected(0);
    const BadgeLook badge = badgeLookFor(key, keyboardAvailable, gamepadButton, padConnected, dark);
    if (!badge.shown) {
        keyBadge->alpha = 0.0f;
        appendCumulativeInvalidated(keyBadge);
    }
    const std::string& label = badge.label;
    const std::string& iconName = badge.icon;
    const float angle = badge.angle;

    TextField* lookText = look->getTextField();
    // The mask keeps the lower 24 bits of the text colour, which tints the icon as well; white is
    // used without a text field.
    const int32_t colour = lookText != nullptr ? (lookText->getColor() & 0xFFFFFF) : 0xFFFFFF;
    keyBadge->setPartTexture(kPartBackground, badge.cap, 0.0f, 0.0f, 0, 0);
    // An untextured template draws its caps as plain boxes of its background colour.
    if (Sprite* lookBackground = look->getBackground(); lookBackground != nullptr && lookBackground->isUntextured()) {
        Sprite* cap = keyBadge->getBackground();
        cap->setUntextured(true);
        cap->setColor(lookBackground->getColor(), -1.0f);
    }
    Sprite* badgeIcon = keyBadge->getIcon();
    if (iconName.empty()) {
        // A reused badge may still hold the last key's icon, so both its texture and its width are
        // cleared.
        badgeIcon->removeTexture();
        badgeIcon->width = 0.0f;
        appendDimensionsInvalidated(badgeIcon);
    } else {
        keyBadge->setPartTexture(kPartIcon, iconName, 0.0f, 0.0f, 0, 0);
    }
    badgeIcon->setRotationZ(angle);
    badgeIcon->setColor(colour, -1.0f);
    if (lookText != nullptr && !lookText->getStyleName().empty())
        keyBadge->setPartText(kPartLabel, label, lookText->getStyleName(), 0, -1);
    else if (lookText != nullptr)
        keyBadge->setPartText(kPartLabel, label, lookText->getFontName(), lookText->getFontSize(), colour);
    keyBadge->setRegistrationAlignment(6, 6, -1);
    badgeIcon->setRegistrationAlignment(6, 6, -1);
    badgeIcon->setPosition(keyBadge->width / 2.0f, keyBadge->height / 2.0f, badgeIcon->z);
    updateLayout();
}

Button::BadgeLook Button::badgeLookFor(int32_t keyCode, bool keyboard, int32_t padButton, bool padConnected,
                                      bool dark)
{
    BadgeLook look;
    std::string prefix = "key_";
    std::string skin = dark ? "dark" : "light";
    // A connected pad wins over a key when both are bound. Codes up to kPadR2 are shown by name,
    // the others listed here by a suffix on the cap.
    if (padButton >= 0 && padConnected) {
        look.shown = true;
        prefix = "button_";
        if (padButton <= kPadR2)
            look.label = getGamepadButtonName(padButton);
        else if (padButton == kPadDPad)
            skin += "_dpad";
        else if (padButton == kPadLeftStick || padButton == kPadRightStick)
            skin += "_stick";
        else if (padButton == kPadPause)
            skin += "_pause";
        else if (padButton == kPadUp)
            skin += "_up";
        else if (padButton == kPadDown)
            skin += "_down";
        else if (padButton == kPadLeft)
            skin += "_left";
        else if (padButton == kPadRight)
            skin += "_right";
    } else if (keyCode >= 0 && keyboard) {
        look.shown = true;
        look.label = getKeyName(keyCode);
        switch (keyCode) {
        case kKeyShift:
        case kKeySpace:
            prefix = "key_long_";
            break;
        case kKeyCmd:
        case kKeyFn:
        case kKeyTab:
        case kKeyEscape:
            prefix = "key_med_";
            break;
        case kKeyEnter:
            look.icon = "key_icon_enter";
            prefix = "key_med_";
            break;
        case kKeyLeft:
            look.icon = "key_icon_arrow";
            // The arrow picture points up, as kKeyUp uses it without turning; the other three
            // directions rotate it.
            look.angle = -90.0f;
            break;
        case kKeyRight:
            look.icon = "key_icon_arrow";
            look.angle = 90.0f;
            break;
        case kKeyUp:
            look.icon = "key_icon_arrow";
            break;
        case kKeyDown:
            look.icon = "key_icon_arrow";
            look.angle = 180.0f;
            break;
        default:
            break;
        }
    }
    // An icon takes the label's place, so Enter shows its picture without text.
    if (!look.icon.empty())
        look.label.clear();
    // Shift on a dark skin gives key_long_dark, and the d-pad on a light one gives
    // button_light_dpad.
    look.cap = prefix + skin;
    return look;
}

// ---- layout --------------------------------------------------------------------------

void Button::updateLayout()
{
    // The button takes its size from the background first, because the placements below use that
    // size. A background without a size leaves the old one.
    if (autoSizeToBackground && background != nullptr && background->width > 0.0f && background->height > 0.0f) {
        width = background->width;
        height = background->height;
        appendDimensionsInvalidated(this);
    }
    const float w = width;
    const float h = height;

    if (keyBadge != nullptr) {
        float bx = keyBadge->x;
        float by = keyBadge->y;
        // Code 2 means x at 0, 6 the middle and 3 the full width; for y it is 1, 6 and 0 in the
        // same order.
        if (keyBadgeAlignX == 2)
            bx = 0.0f;
        else if (keyBadgeAlignX == 6)
            bx = w / 2.0f;
        else if (keyBadgeAlignX == 3)
            bx = w;
        if (keyBadgeAlignY == 1)
            by = 0.0f;
        else if (keyBadgeAlignY == 6)
            by = h / 2.0f;
        else if (keyBadgeAlignY == 0)
            by = h;
        keyBadge->setPosition(bx + keyBadgeOffsetX, by + keyBadgeOffsetY, keyBadge->z);
    }

    if (icon != nullptr) {
        const float iw = icon->width * icon->scaleX;
        const float ih = icon->height * icon->scaleY;
        float ix = icon->x;
        float iy = icon->y;
        bool placedX = true;
        bool placedY = true;
        if (iconAlignX == 2)
            ix = 0.0f;
        else if (iconAlignX == 6)
            ix = (w - iw) / 2.0f;
        else if (iconAlignX == 3)
            ix = w - iw;
        else
            placedX = false;
        if (iconAlignY == 1)
            iy = 0.0f;
        else if (iconAlignY == 6)
            iy = (h - ih) / 2.0f;
        else if (iconAlignY == 0)
            iy = h - ih;
        else
            placedY = false;
        // The offset is added just when the alignment gave a fresh position, so repeated layouts
        // don't push the icon along. A button 200 wide with an icon 40 wide, code 3 and
        // registration 20 gives 160 + 20 = 180.
        if (placedX)
            ix += icon->registrationX * icon->scaleX + iconOffsetX;
        if (placedY)
            iy += icon->registrationY * icon->scaleY + iconOffsetY;
        icon->setPosition(ix, iy, icon->z);
    }

    if (secondIcon != nullptr) {
        const float iw = secondIcon->width * secondIcon->scaleX;
        const float ih = secondIcon->height * secondIcon->scaleY;
        float ix = secondIcon->x;
        float iy = secondIcon->y;
        bool placedX = true;
        bool placedY = true;
        // The second icon straddles the edge: at code 3 on a width of 200, an icon 40 wide starts
        // at 180 and half of it sticks out.
        if (secondIconAlignX == 2)
            ix = -iw / 2.0f;
        else if (secondIconAlignX == 6)
            ix = (w - iw) / 2.0f;
        else if (secondIconAlignX == 3)
            ix = w - iw / 2.0f;
        else
            placedX = false;
        if (secondIconAlignY == 1)
            iy = -ih / 2.0f;
        else if (secondIconAlignY == 6)
            iy = (h - ih) / 2.0f;
        else if (secondIconAlignY == 0)
            iy = h - ih / 2.0f;
        else
            placedY = false;
        if (placedX)
            ix += secondIcon->registrationX * secondIcon->scaleX + secondIconOffsetX;
        if (placedY)
            iy += secondIcon->registrationY * secondIcon->scaleY + secondIconOffsetY;
        secondIcon->setPosition(ix, iy, secondIcon->z);
    }

    if (tooltip != nullptr) {
        DisplayObject* holder = tooltip->getParent();
        const bool inLayer = holder != nullptr && (holder == topLayer || holder == static_cast<DisplayObject*>(layer2D));
        if (inLayer) {
            const float ax = tooltipAlignX == 3 ? w : tooltipAlignX == 6 ? w / 2.0f : 0.0f;
            const float ay = tooltipAlignY == 1 ? 0.0f : tooltipAlignY == 6 ? h / 2.0f : h;
            // The tooltip lives in a layer and not in the button, so its anchor is converted to
            // global coordinates.
            const Vec2 anchor = localToGlobal2D(true, ax, ay);
            const float tw = tooltip->width * tooltip->scaleX;
            const float th = tooltip->height * tooltip->scaleY;
            float tx = anchor.x + tooltip->registrationX * tooltip->scaleX;
            float ty = anchor.y + tooltip->registrationY * tooltip->scaleY;
            // Moves the box clear of the button: code 2 shifts it by its full width, 6 by half,
            // and 3 leaves it starting at the anchor.
            if (tooltipAlignX == 2)
                tx -= tw;
            else if (tooltipAlignX == 6)
                tx -= tw / 2.0f;
            if (tooltipAlignY == 1)
                ty -= th;
            else if (tooltipAlignY == 6)
                ty -= th / 2.0f;
            tooltip->setPosition(tx + tooltipOffsetX, ty + tooltipOffsetY, tooltip->z);
            // The last place among the children keeps the tooltip above the rest of its layer.
            holder->setChildIndex(tooltip, holder->getNumChildren() - 1);
        }
    }

    if (overlay != nullptr) {
        const float ow = overlay->width * overlay->scaleX;
        const float oh = overlay->height * overlay->scaleY;
        // The overlay sits outside the button unless centred: 50 wide, it starts at -50, or at the
        // button's width for code 3.
        const float ox = overlayAlignX == 6 ? (w - ow) / 2.0f : overlayAlignX == 3 ? w : -ow;
        const float oy = overlayAlignY == 6 ? (h - oh) / 2.0f : overlayAlignY == 0 ? h : -oh;
        overlay->setPosition(ox + overlayOffsetX, oy + overlayOffsetY, overlay->z);
    }
}
