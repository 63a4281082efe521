/*
 * Holds two text fields in the same place and shows the one that matches the toggle's state by
 * setting the other's alpha to 0. Changes of text, alignment, state or size end in layoutLabels,
 * which reads the selected flag and positions both fields, so the hidden one is already in place
 * when the state flips.
 */
#include "velmar/engine/ui/LabelToggle.h"

#include <cmath>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/ui/TextField.h"

LabelToggle::LabelToggle()
{
    className = "LabelToggle";
    selectedLabel = new TextField(defaultFont, 6, 8, 9);
    selectedLabel->hAlignCode = TextField::kAlignCentre;
    addPart(kPartSelectedLabel, selectedLabel);
    unselectedLabel = new TextField(defaultFont, 6, 8, 9);
    unselectedLabel->hAlignCode = TextField::kAlignCentre;
    addPart(kPartUnselectedLabel, unselectedLabel);
    layoutLabels();
}

LabelToggle::~LabelToggle() = default;

void LabelToggle::layoutLabels()
{
    if (selectedLabel == nullptr || unselectedLabel == nullptr)
        return;
    for (TextField* label : {selectedLabel, unselectedLabel}) {
        if (fitLabelWidth && label->scaleX != 0.0f) {
            label->width = width / label->scaleX;
            appendDimensionsInvalidated(label);
        }
        // True for selectedLabel while the toggle is on and for unselectedLabel while it is off.
        // The alpha is overwritten at each layout, so a value set from outside does not last.
        const bool shown = (label == selectedLabel) == selected;
        label->alpha = shown ? 1.0f : 0.0f;
        appendCumulativeInvalidated(label);
        const float y = std::round((height - label->getTextHeight()) * 0.5f) + labelOffsetY;
        label->setPosition(labelOffsetX, y, label->z);
    }
}

void LabelToggle::setLabelAlignment(int32_t code)
{
    selectedLabel->hAlignCode = static_cast<uint8_t>(code);
    unselectedLabel->hAlignCode = static_cast<uint8_t>(code);
    layoutLabels();
}

void LabelToggle::setLabel(const std::string& text, const std::string& style)
{
    // An empty style keeps the current look. The style goes on before the layout, which measures
    // the text height.
    if (!style.empty()) {
        selectedLabel->applyStyle(style);
        unselectedLabel->applyStyle(style);
    }
    selectedLabel->setText(text);
    unselectedLabel->setText(text);
    layoutLabels();
}

void LabelToggle::setSelectedLabel(const std::string& text)
{
    selectedLabel->setText(text);
    layoutLabels();
}

void LabelToggle::setUnselectedLabel(const std::string& text)
{
    unselectedLabel->setText(text);
    layoutLabels();
}

std::string LabelToggle::getSelectedLabel() const
{
    return selectedLabel->getText();
}

std::string LabelToggle::getUnselectedLabel() const
{
    return unselectedLabel->getText();
}

void LabelToggle::setSelected(bool on)
{
    // The base call has to come first, because the layout picks the visible label from the new
    // state.
    ToggleButton::setSelected(on);
    updateLayout();
}

void LabelToggle::updateLayout()
{
    Button::updateLayout();
    layoutLabels();
}
