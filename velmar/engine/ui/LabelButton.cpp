/*
 * Keeps a button's text label centred in height and, with fitLabelWidth on, as wide as the button.
 * The setters change the text field and then call layoutLabel, as does updateLayout once the base
 * button is laid out.
 */
#include "velmar/engine/ui/LabelButton.h"

#include <cmath>
#include <cstdarg>

#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/TextFormatting.h"

LabelButton::LabelButton()
{
    className = "LabelButton";
    label = new TextField("", 10, 8, 9);
    label->hAlignCode = TextField::kAlignCentre;
    addPart(kPartLabel, label);
}

LabelButton::~LabelButton() = default;

void LabelButton::layoutLabel()
{
    if (label == nullptr)
        return;
    if (fitLabelWidth && label->scaleX != 0.0f) {
        // The field's width is in unscaled units: a 200 wide button with a label scale of 0.5
        // needs 400.
        label->width = width / label->scaleX;
        appendDimensionsInvalidated(label);
    }
    // Rounded to whole units before the offset is added, so a fractional offset is kept.
    const float y = std::round((height - label->getTextHeight() * label->scaleY) * 0.5f) + labelOffsetY;
    label->setPosition(labelOffsetX, y, label->z);
}

void LabelButton::setLabelAlignment(int32_t code)
{
    label->hAlignCode = static_cast<uint8_t>(code);
    // Setting the same text again lays the label out with the new alignment.
    setLabel(label->getText());
}

void LabelButton::setLabel(const std::string& text)
{
    label->setText(text);
    layoutLabel();
}

void LabelButton::setLabelFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatSharedText(format, arguments);
    va_end(arguments);
    label->setText(text);
    layoutLabel();
}

std::string LabelButton::getLabel() const
{
    return label->getText();
}

void LabelButton::updateLayout()
{
    Button::updateLayout();
    layoutLabel();
}
