#pragma once

#include <cstdint>

#include "velmar/engine/core/Event.h"

class InputEvent;

// A button's click, with the input record that caused it.
class ButtonEvent : public Event {
public:
    int32_t tapCount = 0;
    float x = 0.0f;
    float y = 0.0f;
    InputEvent* input = nullptr;

    ButtonEvent(int32_t type = 0, void* target = nullptr) : Event(type, target) {}
};
