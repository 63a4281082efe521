/*
 * Scrolls a continuous position with the pad and lets the focus follow it. handleTouch turns stick
 * and button input into steps, scrollTo turns a target into one, and both go through moveFocus,
 * which clamps the position, announces the scroll and then looks for the nearest component. A
 * result of 0 from a directional or next-button event means it was used up here.
 */
#include "velmar/engine/input/ScrollingFocusManager.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/InputEvent.h"

ScrollingFocusManager::ScrollingFocusManager()
{
    className = "ScrollingFocusManager";
    // Until a width and height are set, moveFocus refuses every step from the starting position
    // except a zero one.
    width = 0.0f;
    height = 0.0f;
    autoFocusFirst = false;
    refocusAtCurrentCell = false;
}

void ScrollingFocusManager::scrollTo(bool search, float toX, float toY)
{
    moveFocus(search, toX - scrollX, toY - scrollY);
}

bool ScrollingFocusManager::moveFocus(bool search, float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return true;
    // One blocked axis refuses the whole step: at scrollX 0, a step of (-1, 1) leaves scrollY
    // alone too.
    if ((dx < 0.0f && scrollX <= 0.0f) || (dx > 0.0f && scrollX >= width) || (dy < 0.0f && scrollY <= 0.0f) ||
        (dy > 0.0f && scrollY >= height))
        return false;
    // A step that overshoots still counts as moved: from 9.8 with width 10, a step of 0.5 ends at
    // 10, and the next one to the right is refused.
    scrollX = std::clamp(scrollX + dx, 0.0f, width);
    scrollY = std::clamp(scrollY + dy, 0.0f, height);
    dispatchEvent(kScrollMovedEvent);
    if (search) {
        DisplayObject* nearest = nullptr;
        int32_t best = 999999;
        for (DisplayObject* component : components) {
            const FocusTraits traits = focusTraitsOf(component);
            // The distance is cut to a whole number and ties go to the earlier component: at
            // scrollX 2.6, cells 2 and 3 in the same row as scrollY both give 0.
            const auto d = static_cast<int32_t>(std::fabs(static_cast<float>(traits.cellX) - scrollX) +
                                                std::fabs(static_cast<float>(traits.cellY) - scrollY));
            if (d < best) {
                best = d;
                nearest = component;
            }
        }
        if (nearest != nullptr && nearest != focused) {
            setFocus(nearest);
            dispatchEvent(kFocusMovedEvent);
        }
    }
    return true;
}

int32_t ScrollingFocusManager::handleTouch(InputEvent* input)
{
    if (input == nullptr || !active || cursorCounter < 1)
        return 1;
    const int32_t phase = input->phase;
    const int32_t code = input->code;
    const bool directional = code == kPadDPad || code == kPadLeftStick || code == kPadRightStick;
    // Letting go clears any pending delay, so the next push acts at once.
    if (phase == InputEvent::kButtonUp && directional) {
        repeatCount = 0;
        repeatDelay = 0.0f;
        return 1;
    }
    if (phase != InputEvent::kButtonDown && phase != InputEvent::kStickMove)
        return 1;
    if (nextButton == -1 && directional) {
        if (repeatDelay > 0.0f) {
            repeatDelay -= frameSeconds;
            return 0;
        }
        // One axis past the threshold is enough, and then both are applied: a stick at (0.5, 0.1)
        // also scrolls vertically.
        const float threshold = code == kPadDPad ? 0.05f : 0.25f;
        if (std::fabs(input->x) <= threshold && std::fabs(input->y) <= threshold)
            return 0;
        // Both axes as they are, at a rate that does not depend on the frame rate.
        const float perFrame = 0.004f * (30.0f / framesPerSecond);
        // With speed 100 and full deflection a step is 0.4 at 30 frames per second and 0.2 at 60,
        // which is 12 per second either way if an event comes every frame. The y axis is negated,
        // so positive input lowers scrollY.
        const float dx = scrollSpeedX * perFrame * input->x;
        const float dy = -(scrollSpeedY * perFrame * input->y);
        if (moveFocus(true, dx, dy))
            return 0;
        return modal ? 0 : 1;
    }
    if (phase == InputEvent::kStickMove)
        return 1;
    const int32_t select = selectButton == -1 ? defaultSelectButton : selectButton;
    if (code == select) {
        if (focused != nullptr)
            return focused->activateFocused();
        dispatchEvent(kSelectEvent);
        return 1;
    }
    if (code == nextButton) {
        if (repeatDelay > 0.0f)
            return 0;
        // The order matters: a step down is tried when the step right is refused, and cell (0, 0)
        // when both are.
        const bool moved = moveFocus(true, 1.0f, 0.0f) || moveFocus(true, 0.0f, 1.0f) || focusCell(0, 0);
        return (moved || modal) ? 0 : 1;
    }
    return 1;
}
