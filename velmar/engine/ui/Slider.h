#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/input/ScrollingFocusManager.h"
#include "velmar/engine/ui/Progress.h"
#include "velmar/engine/ui/UIComponent.h"

class Button;
class Event;
class TextField;

// Dispatched on the slider whenever its value changes.
constexpr int32_t kSliderChangedEvent = 9351;

// A value picked by dragging a knob along a track, with a label at each end
// and one riding on the knob. A gamepad moves it through the embedded
// focus manager, whose scroll position along the axis is the value.
class Slider : public UIComponent, public Progress {
public:
    static constexpr int32_t kPartMinLabel = 1002;
    static constexpr int32_t kPartMaxLabel = 1003;
    static constexpr int32_t kPartKnob = 1004;
    static constexpr int32_t kPartValueLabel = 1005;

    Slider();
    Slider(float minimum, float maximum, float initial);
    ~Slider() override;

    virtual void init();
    virtual void onTrackPressed(Event* event);
    virtual void startTracking(Event* event);
    virtual void stopTracking(Event* event);
    // A touch id of 0 or more also asks that the knob is dragged by that finger.
    virtual bool isTracking(int32_t touchId) const;
    virtual void update(Event* event);
    virtual void setOrientation(int32_t code);
    void setRange(float minimum, float maximum) override;
    void setMin(float minimum) override;
    void setMax(float maximum) override;
    void setValue(bool force, float x) override;
    virtual int32_t snapValue(float x) const;
    virtual void placeKnob();
    virtual void readKnob();
    virtual void updateLabels();
    virtual void onFocusMoved(Event* event);
    virtual void deactivateFocus(Event* event);

    void setFocused(bool on) override;
    int32_t activateFocused() override;
    void updateLayout() override;

    Button* getTrack() const { return track; }
    Button* getKnob() const { return knob; }
    TextField* getMinLabel() const { return minLabel; }
    TextField* getMaxLabel() const { return maxLabel; }
    TextField* getValueLabel() const { return valueLabel; }
    ScrollingFocusManager& getFocusManager() { return focusManager; }

    int32_t orientation = 1;  // 1 grows to the right, 0 upwards
    bool tracking = false;
    float labelGap = 10.0f;
    float valueLabelGap = 5.0f;
    std::string minLabelPrefix;
    std::string maxLabelPrefix;
    std::string valueLabelPrefix;
    // The end labels count down from counterTotal and up from counterOffset.
    bool counterLabels = false;
    float counterTotal = 1.0f;
    float counterOffset = 0.0f;
    bool integerValues = false;
    bool inverted = false;
    bool dragKnobOnly = false;

protected:
    bool horizontal() const { return orientation == 1; }
    bool vertical() const { return orientation == 0; }

    Button* track = nullptr;
    Button* knob = nullptr;
    TextField* minLabel = nullptr;
    TextField* maxLabel = nullptr;
    TextField* valueLabel = nullptr;
    ScrollingFocusManager focusManager;

private:
    // Set while setValue moves the manager, so its echo does not change the value.
    bool movingFocus = false;
};
