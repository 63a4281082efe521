#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "velmar/engine/core/Time.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/math/Vec2.h"

// The pointer back end over SDL's mouse: button, motion and wheel events
// become mouse records (type 26) in engine units. Presses count taps like
// fingers do: a release is a tap when the pointer stayed within 2 units and
// came within the tap delay, and a new press continues the series when it
// comes within the delay and 30 units of the previous one.
class SDLMouse : public Mouse {
public:
    static constexpr int32_t kButtonCount = 3;  // primary, secondary, middle
    static constexpr float kTapDelay = 0.2f;
    static constexpr float kTapSlop = 30.0f;
    static constexpr float kMoveSlop = 2.0f;

    // Window points (origin top left, y down) to engine units (y up).
    using PointConverter = std::function<Vec2(Vec2)>;
    using Clock = std::function<Time()>;

    explicit SDLMouse(PointConverter convert, Clock clock = {});

    // Appends the records the event makes. Mouse events that SDL made up
    // from touches are left to the touch path.
    void handleEvent(const SDL_Event& event, std::vector<InputEvent>& records);
    // Releases (not taps) for every held button, at the pointer.
    void releaseAll(std::vector<InputEvent>& records);

    void setPointConverter(PointConverter convert) { converter = std::move(convert); }

private:
    struct ButtonState {
        bool down = false;
        bool moved = false;
        int32_t tapCount = 1;
        Time pressTime;
        Vec2 pressPosition;
        Vec2 lastPosition;
    };

    InputEvent pointerRecord(InputEventPhase phase, int32_t code) const;
    void press(int32_t button, std::vector<InputEvent>& records);
    void lift(int32_t button, std::vector<InputEvent>& records);
    void moveTo(Vec2 position, std::vector<InputEvent>& records);

    PointConverter converter;
    Clock clock;
    ButtonState buttons[kButtonCount];
};
