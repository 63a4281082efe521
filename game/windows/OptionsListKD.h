#pragma once

#include "game/windows/GameOptionsList.h"

// The game's restyled options list used inside OptionsWindow. Its section
// headers are titles only, so a window with this list has no tabs.
class OptionsListKD : public GameOptionsList {
public:
    OptionsListKD(int32_t orientationCode, float listWidth, float listHeight);

    void addSectionHeader(const std::string& title, float rowSpacing) override;
    LabelToggle* addToggleButtonRow(const std::string& label, const std::string& unselectedText,
                                    const std::string& selectedText, bool selected) override;
    Slider* addFloatSliderRow(const std::string& label, const std::string& textA, const std::string& textB,
                              float* value, bool showValue, float minimum, float maximum) override;
    LabelButton* addInputMappingRow(const std::string& actionName) override;
    // The toggle row bound to an on/off setting (0 or 1).
    virtual LabelToggle* addToggleButtonRowFlag(const std::string& label, const std::string& unselectedText,
                                                const std::string& selectedText, int32_t* flag);
    void onRowClicked(Event* event = nullptr) override;

    std::map<std::string, int32_t*> boundFlags;
};
