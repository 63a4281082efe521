#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/ui/UIComponent.h"

class TextField;

// A text on a padded background box, with an optional icon beside it:
// tooltips, messages and similar labels. By default the box grows to fit
// its text.
class LabelBox : public UIComponent {
public:
    LabelBox();
    ~LabelBox() override;

    virtual void setText(const std::string& text);
    virtual void setTextFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void init();

    // Second to fourth negative: all four; third or fourth not negative:
    // top, right, bottom, left; only the second: left and right, then top and bottom.
    void setPadding(float first, float second, float third, float fourth);
    void updateLayout() override;

    TextField* getTextField() const;
    Sprite* getBackground() const;
    Sprite* getIcon() const;

    bool autoSize = true;
    bool fitTextWidth = true;
    bool shrinkToFit = false;
    float minWidth = 0.0f;
    float minHeight = 0.0f;
    float padTop = 5.0f;
    float padBottom = 5.0f;
    float padLeft = 5.0f;
    float padRight = 5.0f;
    int32_t textVAlign = 1;  // 0 top, 6 centre, else bottom
    int32_t iconSide = 2;    // 2 before the text, else after it
    int32_t iconVAlign = 0;  // 6 centred on the text, else tops aligned
    float iconGap = 5.0f;
    float iconOffsetX = 0.0f;
    float iconOffsetY = 0.0f;
    float textOffsetX = 0.0f;
    float textOffsetY = 0.0f;
    int32_t minFontSize = 6;

private:
    void layoutOnce();
};
