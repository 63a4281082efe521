#pragma once

#include <string>

#include "velmar/engine/ui/Button.h"

class TextField;

// A button with one text label (part 1001), centred by default: the usual
// text button of menus and windows.
class LabelButton : public Button {
public:
    LabelButton();
    ~LabelButton() override;

    virtual void layoutLabel();
    virtual void setLabelAlignment(int32_t code);
    virtual void setLabel(const std::string& text);
    virtual void setLabelFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual std::string getLabel() const;

    void updateLayout() override;

    TextField* getLabelField() const { return label; }

    bool fitLabelWidth = true;
    float labelOffsetX = 0.0f;
    float labelOffsetY = 0.0f;

protected:
    TextField* label = nullptr;
};
