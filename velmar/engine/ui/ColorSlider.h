#pragma once

#include <cstdint>

#include "velmar/engine/ui/Slider.h"

class Sprite;

// The colour of a hue in [0, 6] (wrapped into it) at a brightness: below 1
// darker, above 1 lighter, 2 or more a grey whose level is the hue / 6.
int32_t hueToColor(float hue, float brightness);

// A slider over the hues [0, 6] that shows the chosen colour in a swatch
// above the knob, with a button that steps the brightness through seven
// levels, the last one grey.
class ColorSlider : public Slider {
public:
    static constexpr int32_t kPartSwatch = 1010;
    static constexpr int32_t kPartSwatchInner = 1011;
    static constexpr int32_t kPartBrightnessButton = 1012;

    ColorSlider();
    ~ColorSlider() override;

    // Takes the colour's brightness and moves to its hue. An alpha of 0 or
    // more also sets the slider's own.
    void setColor(int32_t rgb, float newAlpha = -1.0f) override;
    // The chosen colour.
    int32_t getColor() const override;
    virtual int32_t getRed() const;
    virtual int32_t getGreen() const;
    virtual int32_t getBlue() const;
    virtual int32_t colorAt(float hue) const;
    virtual float hueOf(int32_t rgb) const;
    virtual void cycleBrightness(Event* event);
    virtual void updateColor();

    void update(Event* event) override;
    void setValue(bool force, float x) override;
    void updateLayout() override;

    Button* getBrightnessButton() const { return brightnessButton; }
    Sprite* getSwatch() const { return swatch; }
    Sprite* getSwatchInner() const { return swatchInner; }

    float brightness = 1.0f;
    bool tintKnob = false;
    bool tintTrack = false;
    float swatchOffsetX = 0.0f;
    float swatchOffsetY = 20.0f;
    float swatchInnerOffsetX = 0.0f;
    float swatchInnerOffsetY = 0.0f;
    float buttonOffsetX = 0.0f;
    float buttonOffsetY = 0.0f;

protected:
    // The brightness a colour shows, beside its hue.
    float brightnessOf(int32_t rgb) const;

    Button* brightnessButton = nullptr;
    Sprite* swatch = nullptr;
    Sprite* swatchInner = nullptr;
};
