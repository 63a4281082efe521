#pragma once

#include <cstdint>

#include "velmar/engine/ui/Button.h"

class Sprite;

// An on-screen joystick: a knob that the finger drags within the base's
// circle, giving two axes in [-1, 1]. It sits at a fixed place or floats
// inside a touch area, showing up where the finger lands. Keys (an input
// action's four directions, or W A S D) and a gamepad stick drive the same
// axes. The Button machine still runs after the stick's own handling.
class AnalogStick : public Button {
public:
    static constexpr int32_t kPartKnob = 1003;

    AnalogStick();
    ~AnalogStick() override;

    // Both sizes positive: floating in that area; otherwise fixed at the base's size.
    virtual void setTouchArea(float areaWidth, float areaHeight);
    virtual bool hasTouchArea() const;
    virtual float getAxisX();
    virtual float getAxisY();
    virtual float getMagnitude();
    virtual bool isInUse();
    // A direction key of its input action (or W A S D when on) is held.
    virtual bool isKeyDriven();
    // Lasts until the next layout pass, which takes the floating mode's value.
    virtual void setHideWhenIdle(bool on);
    virtual void setDimWhenIdle(bool on);
    virtual void moveBaseToKnob();

    int32_t handleTouch(InputEvent* input) override;
    void updateLayout() override;
    void disable() override;
    void applyInputAction() override;
    bool isPressed() const override;
    void cancelPress() override;
    void tick(Event* event) override;

    Sprite* getKnob() const { return knob; }
    // How far the knob's centre may travel from the base's.
    float getTravel() const;

    float radius = 0.0f;
    bool active = false;
    int32_t stickTouchId = -1;
    float strength = 0.0f;
    bool hideWhenIdle = false;
    bool dimWhenIdle = false;
    bool wasdKeys = false;
    bool knobReachesRim = false;

protected:
    void grab(int32_t code, float grabStrength);
    void fadeIn();
    void knobOntoBase();
    void followPoint(float px, float py);
    void steer(float sx, float sy);
    float keyAxis(int32_t negativeKey, int32_t positiveKey) const;
    float knobAxis(float knobValue, float baseValue) const;

    Sprite* knob = nullptr;
    bool floating = false;  // the touch-area mode
};
