#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

class InputEvent;
class ThreadLock;

// The engine side of one native single-line text field: what the field
// should look like and hold. Every change is flagged dirty; the main
// thread's native sync copies the dirty parts into the field's native
// counterpart at its next tick. Every live field is in the live-field
// list, which the application walks first for every input record.
//
// Setters run on the update thread, the native sync and the keyboard's
// callbacks on the main thread: every access from either holds the
// field-list lock (the setters and getText take it themselves).
class InputTextField : public EventDispatcher {
public:
    // Native colour codes; other values leave the native colour alone.
    static constexpr int32_t kColourClear = 0;
    static constexpr int32_t kColourBlack = 1;
    static constexpr int32_t kColourWhite = 2;

    // Alignment of x: 0 left edge, 1 centre, 2 right edge. y is the bottom
    // edge; engine screen units, y up.
    InputTextField(int32_t alignment, const std::string& placeholder, float x, float y, float width, float height);
    ~InputTextField() override;

    // Border style 0 to 3: none, line, bezel, rounded rectangle.
    void setStyle(int32_t textColour, int32_t backgroundColour, int32_t borderStyle, bool autocorrection);
    void setPosition(float x, float y);
    void setFont(const std::string& name, int32_t size);
    void setText(const std::string& text);
    void setMaxLength(int32_t length);
    // The title and message a platform shows when it asks for the text in a
    // dialog of its own instead of the field.
    void setPrompts(const std::string& title, const std::string& message);
    void enableInput();
    void disableInput();
    // The native field takes the keyboard at the next tick.
    void requestFocus();
    // What has been typed so far.
    std::string getText() const;
    bool isFocusRequested() const;

    // 0 when the record is a tap release inside this enabled field (the
    // field then asks for the keyboard focus), else 1.
    virtual int32_t handleTap(InputEvent* event);
    // The field's rectangle: left edge and bottom edge.
    float getLeft() const;

    float lastRotation = 0.0f;
    bool inputEnabled = true;
    int32_t maxLength = 1000;
    float x = 0.0f;
    float y = 0.0f;
    float width = 200.0f;
    float height = 30.0f;
    float rotation = 0.0f;
    int32_t backgroundColour = kColourBlack;
    int32_t textColour = kColourWhite;
    int32_t borderStyle = 0;
    bool autocorrection = false;
    std::string fontName;
    int32_t fontSize = 0;
    std::string text;
    std::string placeholder;
    std::string promptTitle;
    std::string promptMessage;
    int32_t alignment = 0;

    bool styleDirty = true;
    bool fontDirty = false;
    bool textDirty = true;
    bool frameDirty = true;
    bool firstShow = true;
    bool focusRequested = false;
    bool inputDirty = true;

    // A copy of the live fields in creation order, taken under the field-list lock.
    static std::vector<InputTextField*> liveFields();
    // Under the lock: the live field with this object id, or none.
    static InputTextField* findLive(int32_t objectId);
    static ThreadLock& fieldListLock();
};
