#pragma once

#include <string>

#include "velmar/engine/ui/AlertWindow.h"

class LabelButton;

// An alert with a confirm (ENTER, A) and a cancel (ESC, B) button that
// reports which one closed it: 5600 confirmed, 5601 cancelled.
class ConfirmWindow : public AlertWindow {
public:
    static constexpr int32_t kConfirmedEvent = 5600;
    static constexpr int32_t kCancelledEvent = 5601;

    ConfirmWindow();
    ~ConfirmWindow() override;

    // Only for keys 1004 and 1005 and a button; the old one is released.
    virtual LabelButton* setButton(int32_t partKey, LabelButton* button);
    virtual void setButtonLabels(const std::string& confirm, const std::string& cancel);
    virtual void resetButtonLabels();
    virtual bool getResult() const;

    void handleEvent(Event* event) override;
    void updateLayout() override;
    void opened() override;
    void closed() override;
    void onOpen() override;

    LabelButton* getConfirmButton() const { return confirmButton; }
    LabelButton* getCancelButton() const { return cancelButton; }

    bool compensatePivot = true;
    float buttonGap = 10.0f;
    float buttonOffsetX = 0.0f;
    float buttonOffsetY = 0.0f;
    bool swapButtons = false;
    bool centreButtons = false;

protected:
    bool result = false;
    LabelButton* confirmButton = nullptr;
    LabelButton* cancelButton = nullptr;
};
