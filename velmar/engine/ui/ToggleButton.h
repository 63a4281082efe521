#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/ui/Button.h"

// Events a toggle dispatches on itself when a click or the focus flips it.
constexpr int32_t kToggleSelectedEvent = 7;
constexpr int32_t kToggleDeselectedEvent = 8;
constexpr int32_t kToggleChangedEvent = 9;

// A button with a selected state that its clicks flip; the state shows
// through the background's texture, colour and sprite frame and the
// toggle's alpha and scale.
class ToggleButton : public Button {
public:
    ToggleButton();
    ~ToggleButton() override;

    // Both values are kept and the current state's one is applied at once.
    virtual void setStateAlpha(float selectedValue, float unselectedValue);
    virtual void setStateColor(int32_t selectedValue, int32_t unselectedValue);
    virtual void setStateScale(float selectedValue, float unselectedValue);
    virtual void setStateTextures(const std::string& selectedName, const std::string& unselectedName);
    virtual bool isSelected() const;
    // No event: only toggle reports, so a group's own calls do not loop back.
    virtual void setSelected(bool on);
    virtual void select();
    virtual void deselect();
    // Flips the state, then 9 and 7 or 8.
    virtual void toggle();

    void showPressed(InputEvent* input, bool fromRest) override;
    void showReleased(InputEvent* input, bool fromRest) override;
    void showClicked(InputEvent* input) override;
    void setFocused(bool on) override;
    int32_t activateFocused() override;

    bool selected = false;
    bool selectOnFocus = false;
    // Set and cleared by a ToggleManager only: a locked toggle ignores clicks.
    bool locked = false;
    float selectedAlpha = 0.0f;
    float unselectedAlpha = 0.0f;
    int32_t selectedColor = -1;
    int32_t unselectedColor = -1;
    float selectedScale = -1.0f;
    float unselectedScale = -1.0f;
    std::string selectedTexture;
    std::string unselectedTexture;
};
