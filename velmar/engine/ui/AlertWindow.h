#pragma once

#include <string>

#include "velmar/engine/ui/Window.h"

class TextField;

// A window with one message, dismissed with its close button (ESC, B, and
// A once it is fully open).
class AlertWindow : public Window {
public:
    AlertWindow();
    ~AlertWindow() override;

    virtual void setMessage(const std::string& text);
    virtual void setMessageFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual std::string getMessage() const;

    void onOpen() override;
    void openFinished() override;
    // Once closed, every listener goes (the parent layer hears it again):
    // callbacks attached for one showing last for that showing.
    void hide(bool animated) override;
    void updateLayout() override;

    TextField* getMessageField() const { return message; }

    bool isConfirm = false;
    float messageOffsetX = 0.0f;
    float messageOffsetY = 0.0f;

protected:
    TextField* message = nullptr;
};
