/*
 * Keeps a value and the position of a knob on a track in step, in both directions. A press on the
 * track or a drag of the knob starts tracking. From then on update runs every frame, reads the
 * knob back into the value and announces a change. setValue works the other way, from value to
 * knob and to the focus manager's scroll position. The tracking flag decides which side leads:
 * while it is set, setValue and updateLayout leave the knob where the finger put it.
 */
#include "velmar/engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/ButtonEvent.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr int32_t kGlobalFrameTick = 14;

TextField* makeLabel()
{
    return new TextField(defaultFont, 6, 8, 9);
}

}  // namespace

Slider::Slider()
{
    init();
}

Slider::Slider(float minimum, float maximum, float initial) : Progress(minimum, maximum, initial)
{
    init();
}

Slider::~Slider()
{
    // The frame listener is registered only while tracking, and it must go before the object does,
    // or the next tick would call a destroyed slider.
    if (tracking)
        removeGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &Slider::update));
    // The map holds pointers to the children released on the next line, so it is emptied first.
    parts.clear();
    removeAndReleaseAllChildren();
    focusManager.removeEventListener(FocusManager::kScrollMovedEvent, FunctorWrapper(this, &Slider::onFocusMoved));
}

void Slider::init()
{
    track = static_cast<Button*>(addPart(kPartBackground, new Button()));
    track->addEventListener(kButtonPress, FunctorWrapper(this, &Slider::onTrackPressed));
    minLabel = static_cast<TextField*>(addPart(kPartMinLabel, makeLabel()));
    maxLabel = static_cast<TextField*>(addPart(kPartMaxLabel, makeLabel()));
    knob = new Button();
    knob->setPartColorAlpha(kPartBackground, 0x0000FF, 1.0f, 15.0f, 30.0f);
    // The knob goes in at child index 1 and not through addPart, which is why its entry in parts
    // is made by hand.
    addChildAt(knob, 1);
    parts[kPartKnob] = knob;
    knob->addEventListener(Sprite::kDragStartedEvent, FunctorWrapper(this, &Slider::startTracking));
    knob->addEventListener(Sprite::kDragEndedEvent, FunctorWrapper(this, &Slider::stopTracking));
    knob->addEventListener(FocusEventCode, FunctorWrapper(this, &Slider::deactivateFocus));
    focusManager.addComponent(knob, 0, 0);
    valueLabel = static_cast<TextField*>(addPart(kPartValueLabel, makeLabel()));
    valueLabel->hAlignCode = TextField::kAlignCentre;
    focusManager.addEventListener(FocusManager::kScrollMovedEvent, FunctorWrapper(this, &Slider::onFocusMoved));
    className = "Slider";
}

void Slider::onTrackPressed(Event* event)
{
    auto* press = static_cast<ButtonEvent*>(event);
    InputEvent* input = press->input;
    if (input != nullptr && input->phase == InputEvent::kHover)
        return;
    // The local point is used to place the knob, while the hit test below takes the event's own
    // coordinates.
    Vec2 point = globalToLocal2D(true, press->x, press->y);
    if (dragKnobOnly && !knob->hitTestPoint(false, press->x, press->y))
        return;
    point.x = std::clamp(point.x, track->x, track->x + track->width);
    point.y = std::clamp(point.y, track->y, track->y + track->height);
    // The knob jumps to the pressed spot before the drag begins, so the drag continues from under
    // the finger.
    if (!dragKnobOnly) {
        if (vertical())
            knob->setPosition(knob->x, point.y, knob->z);
        else
            knob->setPosition(point.x, knob->y, knob->z);
    }
    knob->startDrag(input != nullptr ? input->code : 0, point.x, point.y);
    // The drag-started event also leads to startTracking. A second call returns at once, so the
    // listener is added once.
    startTracking(nullptr);
}

void Slider::startTracking(Event*)
{
    if (tracking)
        return;
    tracking = true;
    addGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &Slider::update));
    update(nullptr);
}

void Slider::stopTracking(Event*)
{
    if (!tracking)
        return;
    // Cleared before the last update, so a listener that calls setValue from the change event
    // moves the knob again.
    tracking = false;
    removeGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &Slider::update));
    update(nullptr);
    // The knob lands on the snapped value.
    placeKnob();
}

bool Slider::isTracking(int32_t touchId) const
{
    return tracking && (touchId < 0 || knob->getDragTouchId() == touchId);
}

void Slider::update(Event*)
{
    // readKnob stores the value silently, so the change is found by comparing. With integerValues
    // and a range of 0 to 10, moving from 42% to 44% of the track gives 4 both times and no event.
    const float before = value;
    readKnob();
    if (std::fabs(value - before) > 0.000001f)
        dispatchEvent(kSliderChangedEvent);
}

void Slider::setOrientation(int32_t code)
{
    // With a code other than 0 or 1 neither axis matches: placeKnob leaves the knob alone and
    // readKnob keeps the value.
    orientation = code;
    updateLayout();
}

namespace {

// An integer above 1 prints whole, anything else with two decimals.
void printBound(TextField* label, const std::string& prefix, float bound, float maximum)
{
    // The range's maximum picks the format, not the bound itself. With a maximum of 10, 2.7 prints
    // as 2 because the cast cuts off the fraction; with a maximum of 1, 0.25 prints as 0.25.
    if (maximum > 1.0f)
        label->setTextFormat("%s%d", prefix.c_str(), static_cast<int>(bound));
    else
        label->setTextFormat("%s%.2f", prefix.c_str(), static_cast<double>(bound));
}

}  // namespace

void Slider::setRange(float minimum, float maximum)
{
    Progress::setRange(minimum, maximum);
    minLabel->setTextFormat("%s%.0f", minLabelPrefix.c_str(), static_cast<double>(minValue));
    if (!counterLabels)
        printBound(maxLabel, maxLabelPrefix, maxValue, maxValue);
}

void Slider::setMin(float minimum)
{
    Progress::setMin(minimum);
    if (!counterLabels)
        minLabel->setTextFormat("%s%d", minLabelPrefix.c_str(), static_cast<int>(minValue));
}

void Slider::setMax(float maximum)
{
    Progress::setMax(maximum);
    if (!counterLabels)
        printBound(maxLabel, maxLabelPrefix, maxValue, maxValue);
}

void Slider::setValue(bool force, float x)
{
    // Snapping comes before the comparison, so asking for 3.4 when the value is already 3 changes
    // nothing and sends no event, unless force is set.
    if (integerValues)
        x = static_cast<float>(snapValue(x));
    if (!force && x == value)
        return;
    Progress::setValue(force, x);
    if (!isTracking(-1))
        placeKnob();
    movingFocus = true;
    if (horizontal())
        focusManager.scrollTo(true, value, 0.0f);
    else
        focusManager.scrollTo(true, 0.0f, value);
    movingFocus = false;
    dispatchEvent(kSliderChangedEvent);
}

int32_t Slider::snapValue(float x) const
{
    // A range of at least 1 is sure to contain a whole number, which the steps below rely on.
    // Otherwise the fraction is simply cut off.
    if (!integerValues || getRangeSize() < 1.0f)
        return static_cast<int32_t>(x);
    float snapped = std::round(std::clamp(x, minValue, maxValue));
    // Rounding can step over a fractional bound. A minimum of 1.4 rounds to 1 and is lifted to 2,
    // and a minimum of -2.6 rounds to -3 and becomes -2. A maximum of 3.6 rounds to 4 and drops to
    // 3, and a maximum of -1.4 rounds to -1 and becomes -2.
    if (snapped < minValue)
        snapped = minValue >= 0.0f ? std::trunc(minValue) + 1.0f : std::trunc(minValue);
    if (snapped > maxValue)
        snapped = std::trunc(maxValue) - (maxValue < 0.0f ? 1.0f : 0.0f);
    return static_cast<int32_t>(snapped);
}

void Slider::placeKnob()
{
    // On a track 200 wide a fraction of 0.25 puts the knob at 50, or at 150 when inverted.
    // readKnob undoes exactly this mapping.
    const float f = getFraction();
    if (horizontal()) {
        const float along = track->width * f;
        knob->setPosition(inverted ? track->width - along : along, knob->y, knob->z);
    } else if (vertical()) {
        const float along = track->height * f;
        knob->setPosition(knob->x, inverted ? track->height - along : along, knob->z);
    }
    updateLabels();
}

void Slider::readKnob()
{
    float f = 0.0f;
    if (horizontal() && track->width != 0.0f)
        f = (inverted ? track->width - knob->x : knob->x) / track->width;
    else if (vertical() && track->height != 0.0f)
        f = (inverted ? track->height - knob->y : knob->y) / track->height;
    else
        return;
    // At 150 on an inverted track of 200, f is 0.25, so a range of 0 to 10 gives 2.5, which
    // integerValues rounds to 3. A track of zero length has already returned, keeping the value.
    float x = minValue + f * (maxValue - minValue);
    if (integerValues)
        x = static_cast<float>(snapValue(x));
    // The base version is called on purpose: Slider::setValue would scroll the focus manager and
    // send its own event on every frame of a drag.
    Progress::setValue(false, x);
    updateLabels();
}

void Slider::updateLabels()
{
    // The text is set before the label is placed, since the position depends on the measured text.
    printBound(valueLabel, valueLabelPrefix, value, maxValue);
    if (horizontal()) {
        valueLabel->setPosition(knob->x - valueLabel->width * 0.5f,
                                knob->y + knob->height * 0.5f - valueLabel->height + valueLabel->getTextHeight() +
                                    valueLabelGap,
                                valueLabel->z);
    } else {
        valueLabel->setPosition(knob->x + knob->width * 0.5f + valueLabelGap - valueLabel->width * 0.5f +
                                    valueLabel->getTextWidth() * 0.5f,
                                knob->y - valueLabel->getTextHeight() * 0.5f, valueLabel->z);
    }
    if (counterLabels) {
        if (maxValue > 1.0f)
            maxLabel->setTextFormat("%s%d", maxLabelPrefix.c_str(), static_cast<int>(value + counterOffset));
        else
            maxLabel->setTextFormat("%s%.2f", maxLabelPrefix.c_str(), static_cast<double>(value + counterOffset));
        // With counterTotal 10 and a value of 3 this label shows 7, while the other end shows 3
        // plus counterOffset.
        minLabel->setTextFormat("%s%d", minLabelPrefix.c_str(),
                                static_cast<int>(counterTotal) - static_cast<int>(value));
    }
}

void Slider::onFocusMoved(Event*)
{
    if (movingFocus)
        return;
    // setValue scrolls the manager again, so with integerValues a gamepad move ends on the snapped
    // value.
    setValue(false, horizontal() ? focusManager.scrollX : focusManager.scrollY);
}

void Slider::deactivateFocus(Event*)
{
    focusManager.deactivate();
}

void Slider::setFocused(bool on)
{
    if (on == isFocused())
        return;
    UIComponent::setFocused(on);
    if (!on && focusManager.isActive())
        deactivateFocus(nullptr);
}

int32_t Slider::activateFocused()
{
    // A slider that is hidden, disabled or transparent leaves the manager alone. Otherwise each
    // call switches it on or off in turn.
    if (getVisibleCount() < 1 || !isTouchEnabled() || alpha <= 0.0f)
        return 1;
    if (focusManager.isActive())
        deactivateFocus(nullptr);
    else
        focusManager.activate(false, false);
    return passThroughSelect ? 1 : 0;
}

void Slider::updateLayout()
{
    UIComponent::updateLayout();
    // These pointers are null until init has made the parts.
    if (track == nullptr || knob == nullptr || valueLabel == nullptr)
        return;
    width = track->width;
    height = track->height;
    appendDimensionsInvalidated(this);
    knob->setRegistrationAlignment(6, 6, -1);
    if (horizontal()) {
        // The position across the axis must be set first, because the drag rectangle below reads
        // it. With no extent across the axis, the rectangle keeps the knob on a line.
        knob->setPosition(knob->x, track->y + track->height * 0.5f, knob->z);
        knob->setDraggable(true, AnchoredRect(0.0f, knob->y, width, 0.0f), false);
    } else if (vertical()) {
        knob->setPosition(track->x + track->width * 0.5f, knob->y, knob->z);
        knob->setDraggable(true, AnchoredRect(knob->x, 0.0f, 0.0f, height), false);
    }
    TextField* startLabel = inverted ? maxLabel : minLabel;
    TextField* endLabel = inverted ? minLabel : maxLabel;
    startLabel->hAlignCode = TextField::kAlignRight;
    startLabel->setPosition(track->x - startLabel->width - labelGap, track->y, startLabel->z);
    endLabel->hAlignCode = TextField::kAlignLeft;
    endLabel->setPosition(track->x + track->width + labelGap, track->y, endLabel->z);
    focusManager.width = horizontal() ? track->width : 0.0f;
    focusManager.height = horizontal() ? 0.0f : track->height;
    appendDimensionsInvalidated(&focusManager);
    // This returns early unless integerValues now snaps the value elsewhere, so the knob still has
    // to be placed below.
    setValue(false, value);
    // A new track length moves the value's spot, unless the finger holds the knob.
    if (!isTracking(-1))
        placeKnob();
}
