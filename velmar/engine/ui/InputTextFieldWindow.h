#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/ui/Window.h"

class Fill;
class InputTextField;
class TextField;
class TopLayer;

// Asks the player for one line of text: a full-screen dimmed window with a
// title and the typed text drawn by the engine with a blinking caret, while
// the keyboard types into a native field kept off-screen. When the native
// field's editing ends, the text is checked (empty, blank, banned words,
// length) and either reported with 81293 or refused with a message.
class InputTextFieldWindow : public Window {
public:
    // DataEvent with "text": the accepted text.
    static constexpr int32_t kTextEnteredEvent = 81293;
    static constexpr UIComponentPartKey kPartTextDisplay = 572;
    static constexpr UIComponentPartKey kPartCaret = 574;
    static constexpr const char* kInvalidTextMessage = "You have entered invalid text. Please try again.";

    InputTextFieldWindow();
    ~InputTextFieldWindow() override;

    virtual void createInputField();
    virtual void setTitle(const std::string& titleText, const std::string& style);
    virtual void setText(const std::string& newText);
    virtual std::string getText() const;
    // Every frame while open: the typed text, the caret after it and its blink.
    virtual void refreshText();
    virtual void layoutFields();

    void handleEvent(Event* event) override;
    void updateLayout() override;
    void opened() override;
    void openFinished() override;
    void closed() override;
    void playOpenAnimation() override;
    void playCloseAnimation() override;
    void onScreenResize(Event* event) override;

    InputTextField* getInputField() const { return inputField; }
    TextField* getTextDisplay() const { return textDisplay; }
    Fill* getCaret() const { return caret; }

    float caretBlinkPeriod = 0.6f;
    bool censorBannedWords = false;
    bool rejectBannedWords = true;
    bool allowBlank = false;
    bool allowEmpty = false;
    bool closeOnEmpty = true;
    bool alertOnInvalid = true;
    // Longer texts are cut to this many bytes, on a character boundary.
    int32_t maxLength = 24;

private:
    void onFrame(Event* event);
    void checkEnteredText(const std::string& entered);

    std::string text;
    InputTextField* inputField = nullptr;  // owned
    TextField* textDisplay = nullptr;
    Fill* caret = nullptr;
    // The top layer whose alerts take the keyboard; cleared when it dies.
    TopLayer* alertSource = nullptr;
    bool frameListening = false;
};
