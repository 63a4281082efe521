/*
 * Turns SDL mouse events into pointer records and counts taps for each button. handleEvent
 * converts window positions to engine units and calls moveTo, press or lift. These build their
 * records with pointerRecord, which reads the shared x and y, so the position has to be updated
 * first. Whether a press was a tap is decided at its release, from its length and the moved flag
 * that moveTo sets.
 */
#include "velmar/platform/linux/SDLMouse.h"

#include <cmath>

namespace {

// Each field is subtracted on its own, so the microseconds may go negative: from 10 s 900000 to 11
// s 50000 gives 1 - 0.85 = 0.15.
double secondsBetween(const Time& from, const Time& to)
{
    return (static_cast<double>(to.seconds) - static_cast<double>(from.seconds)) +
           (static_cast<double>(to.microseconds) - static_cast<double>(from.microseconds)) / 1000000.0;
}

// SDL's left, right and middle buttons; the others have no code.
int32_t buttonCode(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return -1;
    }
}

}  // namespace

SDLMouse::SDLMouse(PointConverter convert, Clock clockFunction)
    : converter(std::move(convert)), clock(clockFunction ? std::move(clockFunction) : Clock(getTime))
{
    // These belong to the base class, so they are set in the body; SDLInputDevices reads
    // softwareCursor to decide whether to hide the system pointer.
    attached = true;
    softwareCursor = true;
}

InputEvent SDLMouse::pointerRecord(InputEventPhase phase, int32_t code) const
{
    InputEvent event;
    event.time = clock();
    event.type = InputEvent::kMouseType;
    event.phase = phase;
    event.code = code;
    event.x = x;
    event.y = y;
    return event;
}

void SDLMouse::handleEvent(const SDL_Event& event, std::vector<InputEvent>& records)
{
    switch (event.type) {
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            return;
        moveTo(converter(Vec2{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)}), records);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID)
            return;
        const int32_t code = buttonCode(event.button.button);
        if (code < 0)
            return;
        const Vec2 p = converter(Vec2{static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
        // Set directly and not through moveTo, so a button event makes no move record of its own.
        x = p.x;
        y = p.y;
        if (event.type == SDL_MOUSEBUTTONDOWN)
            press(code, records);
        else
            lift(code, records);
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (event.wheel.which == SDL_TOUCH_MOUSEID || event.wheel.y == 0)
            return;
        InputEvent wheel = pointerRecord(InputEvent::kWheel, 0);
        const float delta = static_cast<float>(event.wheel.y);
        // SDL reports flipped scrolling with the sign reversed, so a y of -2 marked as flipped
        // becomes 2.
        wheel.deltaY = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -delta : delta;
        records.push_back(wheel);
        break;
    }
    default:
        break;
    }
}

void SDLMouse::releaseAll(std::vector<InputEvent>& records)
{
    for (int32_t code = 0; code < kButtonCount; ++code) {
        if (!buttons[code].down)
            continue;
        buttons[code].moved = true;  // an interrupted press is no tap
        lift(code, records);
    }
}

void SDLMouse::press(int32_t code, std::vector<InputEvent>& records)
{
    ButtonState& button = buttons[code];
    if (button.down)
        return;
    const Time now = clock();
    const Vec2 p{x, y};
    // Must run before the fields are overwritten below: the delay counts from the previous press,
    // the distance on each axis from the previous release. After a tap pressed at 0 s, a press at
    // 0.18 s continues the series and one at 0.25 s starts a new one.
    if (button.tapCount > 1 &&
        (secondsBetween(button.pressTime, now) > static_cast<double>(kTapDelay) ||
         std::fabs(p.x - button.lastPosition.x) > kTapSlop || std::fabs(p.y - button.lastPosition.y) > kTapSlop))
        button.tapCount = 1;
    button.down = true;
    button.moved = false;
    button.pressTime = now;
    button.pressPosition = p;
    button.lastPosition = p;
    if (code == 0)
        primaryDown = true;
    InputEvent event = pointerRecord(InputEvent::kPress, code);
    event.time = now;
    event.tapCount = button.tapCount;
    records.push_back(event);
}

void SDLMouse::lift(int32_t code, std::vector<InputEvent>& records)
{
    ButtonState& button = buttons[code];
    if (!button.down)
        return;
    const Time now = clock();
    button.down = false;
    button.lastPosition = Vec2{x, y};
    if (code == 0)
        primaryDown = false;
    // tapCount is one more than the taps so far. A first tap raises it from 1 to 2 and is reported
    // as 1; a long or moved press sets it back to 1 and is reported as 0.
    if (!button.moved && secondsBetween(button.pressTime, now) < static_cast<double>(kTapDelay))
        button.tapCount += 1;
    else
        button.tapCount = 1;
    InputEvent event = pointerRecord(button.tapCount > 1 ? InputEvent::kTapRelease : InputEvent::kRelease, code);
    event.time = now;
    event.tapCount = button.tapCount - 1;
    records.push_back(event);
}

void SDLMouse::moveTo(Vec2 position, std::vector<InputEvent>& records)
{
    const float dx = position.x - x;
    const float dy = position.y - y;
    if (dx == 0.0f && dy == 0.0f)
        return;
    x = position.x;
    y = position.y;
    int32_t held = -1;
    for (int32_t code = 0; code < kButtonCount; ++code) {
        ButtonState& button = buttons[code];
        if (!button.down)
            continue;
        // Once set, the flag stays until the next press, even if the pointer comes back.
        if (std::fabs(x - button.pressPosition.x) > kMoveSlop || std::fabs(y - button.pressPosition.y) > kMoveSlop)
            button.moved = true;
        // The lowest held code names the move, so left and right together give 0. The loop still
        // goes on, to update the other buttons' moved flags.
        if (held < 0)
            held = code;
    }
    InputEvent event = pointerRecord(held >= 0 ? InputEvent::kMove : InputEvent::kHover, held >= 0 ? held : 0);
    event.deltaX = dx;
    event.deltaY = dy;
    records.push_back(event);
}
