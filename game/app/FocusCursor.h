#pragma once

#include <cstdint>

#include "velmar/engine/scene/DisplayObject.h"

class Event;
class Fill;

// The look of the shared focus cursor: a frame of four bright strips drawn
// around the focused widget, following it every frame. It shows while the
// engine shows its focus cursor (a gamepad is in use and a focus manager has
// a focus) and stays hidden otherwise.
class FocusCursor : public DisplayObject {
public:
    static constexpr int32_t kColour = 0xFFD23C;
    static constexpr float kThickness = 3.0f;
    // Gap between the widget and the inside of the frame.
    static constexpr float kMargin = 3.0f;

    FocusCursor();
    ~FocusCursor() override;

    // Moves the frame onto the widget focused now, or hides it.
    void follow();
    void onAfterUpdate(Event* event);

    // The widget framed at the last follow, or none.
    DisplayObject* getTarget() const { return target; }
    // The frame's outer rectangle in the parent's coordinates.
    float frameX() const { return x; }
    float frameY() const { return y; }
    float frameWidth() const { return width; }
    float frameHeight() const { return height; }

private:
    void placeStrips();

    Fill* strips[4] = {nullptr, nullptr, nullptr, nullptr};
    DisplayObject* target = nullptr;
};

// The widget the engine's focus cursor marks now (the first active manager
// with a focus, stopping at a modal one), or none when the cursor is hidden.
DisplayObject* currentFocusTarget();
