/*
 * Restyles the rows that GameOptionsList builds and binds on/off settings to their toggles. An add
 * method lets the base build the row, then shrinks it, swaps its textures or colours and lays the
 * content out again. Flags bound through addToggleButtonRowFlag are kept by label in boundFlags,
 * and onRowClicked writes them when a toggle changes. The bound integers are not owned, so they
 * must outlive the list.
 */
#include "game/windows/OptionsListKD.h"

#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/Slider.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr int32_t kRowColour = 0x283542;
constexpr float kRowAlpha = 0.8f;

// The row's label in the small style, right-aligned above the middle.
void restyleLabel(DisplayObject* control)
{
    // The label is a sibling of the control, reached through the shared parent row; a control not
    // yet placed in a row is left as it is.
    DisplayObject* row = control ? control->getParent() : nullptr;
    if (!row)
        return;
    if (auto* label = dynamic_cast<TextField*>(row->getChildByName("label"))) {
        label->applyStyle("smallText");
        label->hAlignCode = TextField::kAlignRight;
        label->setPosition(label->x, 16.0f, label->z);
    }
}

void setRowHeight(DisplayObject* control, float rowHeight)
{
    if (DisplayObject* row = control ? control->getParent() : nullptr)
        row->height = rowHeight;
}

}  // namespace

OptionsListKD::OptionsListKD(int32_t orientationCode, float listWidth, float listHeight)
    : GameOptionsList(orientationCode, listWidth, listHeight)
{
    className = "OptionsListKD";
}

void OptionsListKD::addSectionHeader(const std::string& title, float rowSpacing)
{
    // The gap goes between sections, so a header that opens the list gets none. With rowSpacing 20
    // a later header takes a 20 gap, its 40 row and a 10 gap below.
    if (hasItems())
        addItem(new Fill(0, 1.0f, rowSpacing, 0.0f), true);
    auto* row = new DisplayObject();
    row->width = width - 10.0f;
    row->height = 40.0f;
    auto* text = new TextField("headerText", 10);
    text->name = "header";
    text->hAlignCode = TextField::kAlignCentre;
    text->width = row->width;
    text->height = row->height;
    text->setText(title);
    row->addChild(text);
    addItem(row, true);
    addItem(new Fill(0, 1.0f, rowSpacing / 2.0f, 0.0f), true);
}

LabelToggle* OptionsListKD::addToggleButtonRow(const std::string& label, const std::string& unselectedText,
                                               const std::string& selectedText, bool selected)
{
    // The qualified call is needed: unqualified, it would come back to this override without end.
    LabelToggle* toggle = GameOptionsList::addToggleButtonRow(label, unselectedText, selectedText, selected);
    setRowHeight(toggle, 30.0f);
    toggle->setPartText(LabelToggle::kPartSelectedLabel, selectedText, "mediumButtonText");
    toggle->setPartText(LabelToggle::kPartUnselectedLabel, unselectedText, "mediumButtonText");
    toggle->setPartColorAlpha(kPartBackground, kRowColour, kRowAlpha, 80.0f, 30.0f);
    restyleLabel(toggle);
    // The row's height was changed after the base had built it, so the content is laid out again
    // to close up the rows.
    if (Layout* content = getContentLayout())
        content->update();
    return toggle;
}

LabelToggle* OptionsListKD::addToggleButtonRowFlag(const std::string& label, const std::string& unselectedText,
                                                   const std::string& selectedText, int32_t* flag)
{
    // A null flag shows as off, and a nonzero value shows as on.
    LabelToggle* toggle = addToggleButtonRow(label, unselectedText, selectedText, flag && *flag);
    // The label is the key, so two flag rows with the same label in one list would share one entry
    // and the later pointer would win.
    boundFlags[label] = flag;
    return toggle;
}

Slider* OptionsListKD::addFloatSliderRow(const std::string& label, const std::string& textA,
                                         const std::string& textB, float* value, bool showValue, float minimum,
                                         float maximum)
{
    Slider* slider = GameOptionsList::addFloatSliderRow(label, textA, textB, value, showValue, minimum, maximum);
    setRowHeight(slider, 35.0f);
    // The end labels are hidden by alpha and stay in place as parts of the slider.
    for (int32_t part : {Slider::kPartMinLabel, Slider::kPartMaxLabel})
        if (DisplayObject* end = slider->getPart(part))
            end->alpha = 0.0f;
    slider->setPartTexture(kPartBackground, "ui_slider_bar_short");
    slider->setPartTexture(Slider::kPartKnob, "ui_slider_handle");
    slider->setPosition(slider->x, 15.0f, slider->z);
    // Shown within the range; the stored value stays as it is until moved.
    slider->removeEventListener(kSliderChangedEvent, FunctorWrapper(this, &GameOptionsList::onRowClicked));
    // With the listener off, a change event from this call cannot reach onRowClicked and be taken
    // for the player's own move. A null value puts the knob at the minimum.
    slider->setValue(true, value ? *value : minimum);
    slider->addEventListener(kSliderChangedEvent, FunctorWrapper(this, &GameOptionsList::onRowClicked));
    restyleLabel(slider);
    if (Layout* content = getContentLayout())
        content->update();
    return slider;
}

LabelButton* OptionsListKD::addInputMappingRow(const std::string& actionName)
{
    LabelButton* button = GameOptionsList::addInputMappingRow(actionName);
    if (!button)
        return nullptr;
    setRowHeight(button, 30.0f);
    button->labelOffsetY = -3.0f;
    button->setPartText(kPartLabel, inputMappingText(actionName), "mediumButtonText");
    button->setPartColorAlpha(kPartBackground, kRowColour, kRowAlpha, 80.0f, 30.0f);
    restyleLabel(button);
    if (Layout* content = getContentLayout())
        content->update();
    return button;
}

void OptionsListKD::onRowClicked(Event* event)
{
    // A bool setting follows its toggle; the rest is the list's own.
    if (event && event->target && event->type == kToggleChangedEvent) {
        // The target is first taken back to EventDispatcher, the type dynamic_cast then starts
        // from to find out whether it is a toggle.
        auto* toggle = dynamic_cast<LabelToggle*>(static_cast<EventDispatcher*>(event->target));
        if (toggle) {
            // The lookup uses the toggle's name, which has to equal the label given when the flag
            // was bound. find() adds no entry for toggles that were never bound.
            auto bound = boundFlags.find(toggle->name);
            if (bound != boundFlags.end() && bound->second)
                *bound->second = toggle->isSelected();
        }
    }
    // The base runs last, when the bound setting already holds its new value.
    GameOptionsList::onRowClicked(event);
}
