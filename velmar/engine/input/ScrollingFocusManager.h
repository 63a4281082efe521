#pragma once

#include "velmar/engine/input/FocusManager.h"

// The variant of scroll panes and sliders: the stick scrolls a continuous
// position (up to the manager's own width and height) and the focus follows
// the nearest component.
class ScrollingFocusManager : public FocusManager {
public:
    ScrollingFocusManager();

    virtual void scrollTo(bool search, float toX, float toY);
    bool moveFocus(bool search, float dx, float dy) override;
    int32_t handleTouch(InputEvent* input) override;

    float scrollX = 0.0f;
    float scrollY = 0.0f;
    float scrollSpeedX = 0.0f;
    float scrollSpeedY = 0.0f;
};
