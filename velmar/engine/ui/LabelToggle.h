#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/ui/ToggleButton.h"

class TextField;

// A toggle with two labels, the one of its current state shown: the base
// of option and tab toggles and of the drop-down.
class LabelToggle : public ToggleButton {
public:
    static constexpr int32_t kPartSelectedLabel = 0;
    static constexpr int32_t kPartUnselectedLabel = 1;

    LabelToggle();
    ~LabelToggle() override;

    virtual void layoutLabels();
    virtual void setLabelAlignment(int32_t code);
    // A non-empty style is applied to both labels first.
    virtual void setLabel(const std::string& text, const std::string& style);
    virtual void setSelectedLabel(const std::string& text);
    virtual void setUnselectedLabel(const std::string& text);
    virtual std::string getSelectedLabel() const;
    virtual std::string getUnselectedLabel() const;

    void setSelected(bool on) override;
    void updateLayout() override;

    TextField* getSelectedLabelField() const { return selectedLabel; }
    TextField* getUnselectedLabelField() const { return unselectedLabel; }

    bool fitLabelWidth = true;
    float labelOffsetX = 0.0f;
    float labelOffsetY = 0.0f;

protected:
    TextField* selectedLabel = nullptr;
    TextField* unselectedLabel = nullptr;
};
