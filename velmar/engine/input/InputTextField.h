#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

class InputEvent;
class ThreadLock;

// The engine side of one native single-line text field. Every live field
// is in the live-field list, which the application walks first for every
// input record.
class InputTextField : public EventDispatcher {
public:
    // Alignment of x: 0 left edge, 1 centre, 2 right edge. y is the bottom
    // edge; engine screen units, y up.
    InputTextField(int32_t alignment, const std::string& placeholder, float x, float y, float width, float height);
    ~InputTextField() override;

    // 0 when the record is a tap inside this enabled field (the field then
    // asks for the keyboard focus), else 1.
    virtual int32_t handleTap(InputEvent* event);

    void enableInput() { inputEnabled = true; }
    void disableInput() { inputEnabled = false; }
    void requestFocus() { focusRequested = true; }
    bool isFocusRequested() const { return focusRequested; }

    bool inputEnabled = true;
    float x = 0.0f;
    float y = 0.0f;
    float width = 200.0f;
    float height = 30.0f;
    int32_t alignment = 0;
    std::string placeholder;

    // A copy of the live fields in creation order, taken under the field-list lock.
    static std::vector<InputTextField*> liveFields();
    static ThreadLock& fieldListLock();

private:
    bool focusRequested = false;
};
