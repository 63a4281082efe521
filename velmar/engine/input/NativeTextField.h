#pragma once

#include <cstdint>
#include <string>

class KeyboardDelegate;

// The platform's single-line text field, as the native sync drives it: a
// frame in view points (origin top left, y down) with a rotation, its text
// and looks, and the editing a keyboard does to it, reported to its
// delegate. Main thread only. Only a field in the view can take the
// keyboard, and only one field holds it at a time.
class NativeTextField {
public:
    // Return-key type "Done".
    static constexpr int32_t kReturnKeyDone = 9;

    struct Frame {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };

    NativeTextField(float x, float y, float width, float height);
    // Leaves the view (and the keyboard) first.
    ~NativeTextField();
    NativeTextField(const NativeTextField&) = delete;
    NativeTextField& operator=(const NativeTextField&) = delete;

    void addToView();
    void removeFromSuperview();
    bool isInView() const { return inView; }

    void setFrame(const Frame& newFrame);
    const Frame& getFrame() const { return frame; }

    // False outside the view. Another field holding the keyboard ends its editing first.
    bool becomeFirstResponder();
    void resignFirstResponder();
    // Gives up the keyboard, if it has it.
    void endEditing();
    bool isFirstResponder() const { return firstResponder; }

    // What the keyboard does, while the field has it and takes input:
    // each change is offered to the delegate first.
    void insertText(const std::string& utf8);
    // The last character (not byte) goes.
    void deleteBackward();
    // The delegate decides what Return does.
    void pressReturn();
    // Text being composed by an input method, not yet part of the text.
    void setMarkedText(const std::string& utf8) { markedText = utf8; }

    Frame frame;
    float transformRotation = 0.0f;  // degrees
    std::string text;
    std::string markedText;
    std::string placeholder;
    int32_t textAlignment = 0;  // 0 left, 1 centre, 2 right
    int32_t returnKeyType = 0;
    KeyboardDelegate* delegate = nullptr;  // not owned
    int32_t borderStyle = 0;
    int32_t textColour = -1;        // InputTextField's codes; -1 the platform's default
    int32_t backgroundColour = -1;
    bool autocorrection = true;
    std::string fontName;
    float fontSize = 0.0f;
    bool userInteractionEnabled = true;

    // The field that has the keyboard, or none.
    static NativeTextField* firstResponderField();

private:
    bool offerChange(size_t start, size_t length, const std::string& replacement);

    bool inView = false;
    bool firstResponder = false;
};
