/*
 * Turns a slider position in hue units, together with a separate brightness, into an RGB colour,
 * and takes a colour apart again into those two numbers. setColor stores them as brightness and
 * the slider's value, and getColor joins them through colorAt and hueToColor. Value changes,
 * brightness clicks, updates and layouts lead to updateColor, which repaints the swatch and places
 * it from the knob, so the base slider has to do its part first. Channels are cut to whole
 * numbers, so a colour may come back slightly changed.
 */
#include "velmar/engine/ui/ColorSlider.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/TextField.h"

int32_t hueToColor(float hue, float brightness)
{
    // Takes off whole turns: 13.5 becomes 1.5 and -1 becomes 5. Exactly 6 is left alone, because
    // as a grey it means white while 0 means black; as a hue both are red.
    if (hue > 6.0f)
        hue -= static_cast<float>(static_cast<int32_t>(hue / 6.0f)) * 6.0f;
    else if (hue < 0.0f)
        hue += static_cast<float>(static_cast<int32_t>(hue / -6.0f)) * 6.0f + 6.0f;
    if (brightness >= 2.0f) {
        const auto grey = static_cast<int32_t>(hue / 6.0f * 255.0f);
        return rgbToColor(grey, grey, grey);
    }
    float r, g, b;
    if (hue <= 1.0f) {
        r = 255.0f, g = hue * 255.0f, b = 0.0f;
    } else if (hue <= 2.0f) {
        r = (2.0f - hue) * 255.0f, g = 255.0f, b = 0.0f;
    } else if (hue <= 3.0f) {
        r = 0.0f, g = 255.0f, b = (hue - 2.0f) * 255.0f;
    } else if (hue <= 4.0f) {
        r = 0.0f, g = (4.0f - hue) * 255.0f, b = 255.0f;
    } else if (hue <= 5.0f) {
        r = (hue - 4.0f) * 255.0f, g = 0.0f, b = 255.0f;
    } else {
        r = 255.0f, g = 0.0f, b = (6.0f - hue) * 255.0f;
    }
    // The pure hue is cut to integers first and then mixed, towards black below 1 and towards
    // white above it. Hue 1.5 is (127, 255, 0); brightness 0.5 makes it (63, 127, 0) and 1.35
    // makes it (171, 255, 89).
    int32_t c[3] = {static_cast<int32_t>(r), static_cast<int32_t>(g), static_cast<int32_t>(b)};
    for (int32_t& component : c) {
        const auto v = static_cast<float>(component);
        if (brightness > 1.0f)
            component = static_cast<int32_t>(v + (brightness - 1.0f) * (255.0f - v));
        else
            component = static_cast<int32_t>(v * brightness);
    }
    return rgbToColor(c[0], c[1], c[2]);
}

ColorSlider::ColorSlider()
{
    for (TextField* label : {minLabel, maxLabel, valueLabel}) {
        label->alpha = 0.0f;
        appendCumulativeInvalidated(label);
    }
    swatch = new Sprite();
    swatch->setUntextured(true);
    swatch->width = 20.0f;
    swatch->height = 20.0f;
    appendDimensionsInvalidated(swatch);
    swatch->setRegistrationAlignment(6, 6, -1);
    addPart(kPartSwatch, swatch);
    swatchInner = new Sprite();
    swatch->addChild(swatchInner);
    // Entered in parts by hand because it is a child of the swatch and moves with it.
    parts[kPartSwatchInner] = swatchInner;
    brightnessButton = static_cast<Button*>(addPart(kPartBrightnessButton, new Button()));
    brightnessButton->addEventListener(kButtonClick, FunctorWrapper(this, &ColorSlider::cycleBrightness));
    className = "ColorSlider";
    // updateColor tests only swatch and then uses swatchInner as well, so both must exist before a
    // value is set.
    setRange(0.0f, 6.0f);
    setValue(true, 0.0f);
    updateLayout();
}

ColorSlider::~ColorSlider() = default;

float ColorSlider::brightnessOf(int32_t rgb) const
{
    int r, g, b;
    colorToRGB(rgb, r, g, b);
    const int largest = std::max({r, g, b});
    const int smallest = std::min({r, g, b});
    // Greys leave first, black and white included, since the hue carries their level. After that a
    // largest channel of 51 means darkened to 0.2, and with a full channel present a smallest one
    // of 51 means lightened to 1.2.
    if (r == g && g == b)
        return 2.0f;
    if (largest != 255)
        return static_cast<float>(largest) / 255.0f;
    if (smallest > 0)
        return 1.0f + static_cast<float>(smallest) / 255.0f;
    return 1.0f;
}

float ColorSlider::hueOf(int32_t rgb) const
{
    int ri, gi, bi;
    colorToRGB(rgb, ri, gi, bi);
    if (ri == gi && gi == bi)
        return maxValue * static_cast<float>(ri) / 255.0f;
    float r = static_cast<float>(ri), g = static_cast<float>(gi), b = static_cast<float>(bi);
    const float largest = std::max({r, g, b});
    const float smallest = std::min({r, g, b});
    // Black has left with the greys, so largest is not 0. Rounding brings the top channel to
    // exactly 255, which the tests below compare against: (128, 64, 0) becomes (255, 128, 0), a
    // hue of about 0.5.
    if (largest != 255.0f) {
        // Darkened: scale back up to full strength.
        const float k = 255.0f / largest;
        r = std::round(r * k), g = std::round(g * k), b = std::round(b * k);
    } else if (smallest > 0.0f) {
        // Lightened: take the white part out.
        auto unlighten = [smallest](float c) { return (c - smallest) * 255.0f / (255.0f - smallest); };
        r = unlighten(r), g = unlighten(g), b = unlighten(b);
    }
    // The full channel picks a third of the circle and the other non-zero one the place in it.
    // (255, 0, 51) gives 6 - 0.2 = 5.8, and yellow, with two full channels, is caught here as 1.
    if (r == 255.0f) {
        if (g > 0.0f)
            return g / 255.0f;
        return b == 0.0f ? 0.0f : 6.0f - b / 255.0f;
    }
    if (g == 255.0f) {
        if (r > 0.0f)
            return 2.0f - r / 255.0f;
        return b == 0.0f ? 2.0f : 2.0f + b / 255.0f;
    }
    if (b == 255.0f) {
        if (r > 0.0f)
            return 4.0f + r / 255.0f;
        return g == 0.0f ? 4.0f : 4.0f - g / 255.0f;
    }
    return 0.0f;
}

void ColorSlider::setColor(int32_t rgb, float newAlpha)
{
    if (newAlpha >= 0.0f) {
        alpha = newAlpha;
        appendCumulativeInvalidated(this);
    }
    // Set before the value, because setValue repaints with it; the force flag makes that happen
    // even when the hue is the same.
    brightness = brightnessOf(rgb);
    setValue(true, hueOf(rgb));
}

int32_t ColorSlider::getColor() const
{
    return colorAt(value);
}

int32_t ColorSlider::getRed() const
{
    int r, g, b;
    colorToRGB(getColor(), r, g, b);
    return r;
}

int32_t ColorSlider::getGreen() const
{
    int r, g, b;
    colorToRGB(getColor(), r, g, b);
    return g;
}

int32_t ColorSlider::getBlue() const
{
    int r, g, b;
    colorToRGB(getColor(), r, g, b);
    return b;
}

int32_t ColorSlider::colorAt(float hue) const
{
    return hueToColor(hue, brightness);
}

void ColorSlider::cycleBrightness(Event*)
{
    // The limits lie between the steps, so a brightness that came from setColor also moves on to a
    // sensible level: 0.6 goes to 0.75 and 1.2 to 1.35.
    const float b = brightness;
    if (b >= 2.0f || b < 0.2f)
        brightness = 0.25f;
    else if (b < 0.45f)
        brightness = 0.5f;
    else if (b < 0.7f)
        brightness = 0.75f;
    else if (b < 0.95f)
        brightness = 1.0f;
    else if (b < 1.3f)
        brightness = 1.35f;
    else if (b < 1.6f)
        brightness = 1.65f;
    else
        brightness = 2.0f;
    // The hue stays as it is. Calling the base version avoids a second updateColor through the
    // override.
    Slider::setValue(true, value);
    updateColor();
}

void ColorSlider::updateColor()
{
    if (swatch == nullptr)
        return;
    const int32_t c = hueToColor(value, brightness);
    swatch->setColor(c, -1.0f);
    swatch->setRegistrationAlignment(6, 6, -1);
    swatch->setPosition(knob->x + swatchOffsetX, knob->y + swatchOffsetY, swatch->z);
    swatchInner->setRegistrationAlignment(6, 6, -1);
    swatchInner->setPosition(swatch->width * 0.5f, swatch->height * 0.5f, swatchInner->z);
    swatchInner->translate(swatchInnerOffsetX, swatchInnerOffsetY, 0.0f);
    if (tintKnob)
        if (DisplayObject* part = knob->getPart(kPartBackground))
            part->setColor(c, -1.0f);
    if (tintTrack)
        if (DisplayObject* part = track->getPart(kPartBackground))
            part->setColor(c, -1.0f);
}

void ColorSlider::update(Event* event)
{
    Slider::update(event);
    updateColor();
}

void ColorSlider::setValue(bool force, float x)
{
    if (!force && x == value)
        return;
    Slider::setValue(force, x);
    updateColor();
}

void ColorSlider::updateLayout()
{
    Slider::updateLayout();
    // The button is the last part the constructor creates, so a layout that arrives earlier stops
    // here, before updateColor could need a missing part.
    if (brightnessButton == nullptr)
        return;
    brightnessButton->setPosition(buttonOffsetX + track->x + track->width + 5.0f,
                                  buttonOffsetY + track->y + (track->height - brightnessButton->height) * 0.5f,
                                  brightnessButton->z);
    updateColor();
}
