#pragma once

// A value kept inside [minimum, maximum], clamped or wrapped around, and the
// fraction of the range it stands for. Mixed into bars and sliders, which
// route the setters to their own versions. The range must not be empty.
class Progress {
public:
    Progress() = default;
    // The value goes through setValue with force, so it is clamped.
    Progress(float minimum, float maximum, float initial);

    virtual void setRange(float minimum, float maximum);
    virtual void setMin(float minimum);
    virtual void setMax(float maximum);
    virtual float getRangeSize() const;
    virtual float getMin() const;
    virtual float getMax() const;
    // Without force an unchanged value changes nothing.
    virtual void setValue(bool force, float x);
    virtual float getValue() const;
    virtual void changeValue(bool force, float x);
    virtual float currentValue() const;
    virtual float getFraction() const;
    virtual void setFraction(float f);

    float minValue = 0.0f;
    float maxValue = 1.0f;
    float value = 0.0f;
    bool wraps = false;
    // With wraps, the maximum itself wraps to the minimum, as in [0, 360).
    bool excludeMax = false;
};
