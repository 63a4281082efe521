/*
 * Lets a caller restyle a widget's children by integer key, and gives the widget its enabled
 * state, its pulse and its input results. addPart fills the key table; the part setters look a
 * child up there, branch on its class name and, for composite parts, call the same setter on the
 * child with its background or label key. A change of size, colour or texture ends in
 * updateLayout, which subclasses override to place things again. The input methods answer 0 to
 * stop a record and 1 to let it travel on.
 */
#include "velmar/engine/ui/UIComponent.h"

#include <cstdarg>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/TextFormatting.h"

namespace {

// A sprite part that shows a texture again: drawn textured and uncoloured.
void showTexture(Sprite* sprite, const std::string& textureName, float width, float height)
{
    sprite->setUntextured(false);
    sprite->setColor(-1, -1.0f);
    sprite->setTexture(textureName, width, height);
}

}  // namespace

UIComponent::UIComponent()
{
    init();
}

// The table holds plain pointers, so it is emptied before the children they point to are released.
UIComponent::~UIComponent()
{
    // The parts are children: they go with them.
    parts.clear();
    removeAndReleaseAllChildren();
}

// Runs from the base constructor, so a subclass that sets its own className afterwards, as Window
// does, replaces the name that hasClass compares.
void UIComponent::init()
{
    className = "UIComponent";
    enabled = true;
    highlighted = false;
    capturesKeys = false;
    passThroughSelect = true;
    passThroughMove = false;
    passThroughPress = false;
    passThroughRelease = false;
    passThroughTap = false;
    normalScaleX = 1.0f;
    normalScaleY = 1.0f;
}

// Only an equal name matches: a part named "Window" is not taken for a "Sprite", although it
// derives from one. The static_casts in the setters rest on this test, so a class must not carry
// the className of an unrelated one.
bool UIComponent::hasClass(const DisplayObject* part, const char* name)
{
    return part != nullptr && part->getClassName() == name;
}

bool UIComponent::hasBackgroundPart(const DisplayObject* part)
{
    return hasClass(part, "Button") || hasClass(part, "LabelButton") || hasClass(part, "LabelBox");
}

void UIComponent::setPassThrough(bool on)
{
    passThroughSelect = on;
    passThroughMove = on;
    passThroughPress = on;
    passThroughRelease = on;
    passThroughTap = on;
}

void UIComponent::updateLayout() {}

bool UIComponent::isEnabled() const
{
    return enabled;
}

void UIComponent::enable()
{
    setEnabled(true);
}

void UIComponent::disable()
{
    setEnabled(false);
}

// enable and disable both end here, so one override covers all three.
void UIComponent::setEnabled(bool on)
{
    enabled = on;
}

void UIComponent::setSize(float newWidth, float newHeight)
{
    width = newWidth;
    height = newHeight;
    appendDimensionsInvalidated(this);
    updateLayout();
}

void UIComponent::setPartSize(UIComponentPartKey key, float partWidth, float partHeight)
{
    DisplayObject* part = getPart(key);
    if (part == nullptr)
        return;
    part->width = partWidth;
    part->height = partHeight;
    appendDimensionsInvalidated(part);
    updateLayout();
}

void UIComponent::setPartTexture(UIComponentPartKey key, const std::string& textureName, float partWidth,
                                 float partHeight, int32_t regionX, int32_t regionY)
{
    DisplayObject* part = getPart(key);
    if (part == nullptr)
        return;
    if (hasClass(part, "Sprite")) {
        auto* sprite = static_cast<Sprite*>(part);
        showTexture(sprite, textureName, partWidth, partHeight);
        if (regionX != 0 || regionY != 0)
            sprite->setTextureRegion(regionX, regionY, 0, 0);
    } else if (hasClass(part, "Button")) {
        static_cast<UIComponent*>(part)->setPartTexture(kPartBackground, textureName, partWidth, partHeight, 0, 0);
    } else {
        return;
    }
    updateLayout();
}

void UIComponent::setPartColor(UIComponentPartKey key, int32_t colour, float partWidth, float partHeight)
{
    DisplayObject* part = getPart(key);
    if (part == nullptr)
        return;
    if (hasClass(part, "Sprite")) {
        auto* sprite = static_cast<Sprite*>(part);
        sprite->setTexture("", partWidth, partHeight);
        sprite->setUntextured(true);
        sprite->setColor(colour, -1.0f);
    } else if (hasBackgroundPart(part)) {
        // The nested call searches the part's own table: colouring kPartClose of a Window looks
        // for kPartBackground inside the close button.
        static_cast<UIComponent*>(part)->setPartColor(kPartBackground, colour, partWidth, partHeight);
    } else {
        return;
    }
    updateLayout();
}

// The colour goes first, then the alpha is written to the sprite that took it: the background of a
// button, not the button as a whole. A part that setPartColor does not handle, such as a text
// field, still gets the alpha itself.
void UIComponent::setPartColorAlpha(UIComponentPartKey key, int32_t colour, float partAlpha, float partWidth,
                                    float partHeight)
{
    setPartColor(key, colour, partWidth, partHeight);
    DisplayObject* part = getPart(key);
    if (part == nullptr)
        return;
    DisplayObject* target = part;
    if (hasBackgroundPart(part))
        target = static_cast<UIComponent*>(part)->getPart(kPartBackground);
    if (target == nullptr)
        return;
    target->alpha = partAlpha;
    appendCumulativeInvalidated(target);
}

void UIComponent::setPartTextureFrames(UIComponentPartKey key, const std::string& textureName, int32_t frameCount,
                                       int32_t frameValue2, int32_t framesPerRow, float partWidth, float partHeight)
{
    DisplayObject* part = getPart(key);
    if (part == nullptr)
        return;
    if (hasClass(part, "Sprite")) {
        auto* sprite = static_cast<Sprite*>(part);
        showTexture(sprite, textureName, partWidth, partHeight);
        // A count below 2 puts back a single frame, so the layout of an earlier texture does not
        // cut up the new one.
        if (frameCount >= 2)
            sprite->setFrameLayout(frameCount, frameValue2, framesPerRow);
        else
            sprite->setFrameLayout(1, 1, 1);
    } else if (hasBackgroundPart(part)) {
        static_cast<UIComponent*>(part)->setPartTextureFrames(kPartBackground, textureName, frameCount, frameValue2,
                                                              framesPerRow, partWidth, partHeight);
    } else {
        return;
    }
    updateLayout();
}

void UIComponent::setPartText(UIComponentPartKey key, const std::string& text, const std::string& fontOrStyle,
                              int32_t size, int32_t colour)
{
    DisplayObject* part = getPart(key);
    if (part == nullptr)
        return;
    if (hasClass(part, "TextField")) {
        auto* field = static_cast<TextField*>(part);
        // The font is set before the layout runs, because a layout may measure the text, as Window
        // does for its title. An empty name leaves the font unchanged even when a size is given.
        if (size >= 1 && !fontOrStyle.empty())
            field->setFont(fontOrStyle, size, 8, 9);
        else if (!fontOrStyle.empty())
            field->applyStyle(fontOrStyle);
        field->setText(text);
        if (colour >= 0)
            field->setColor(colour, -1.0f);
        updateLayout();
    } else if (hasClass(part, "LabelButton") || hasClass(part, "LabelBox")) {
        static_cast<UIComponent*>(part)->setPartText(kPartLabel, text, fontOrStyle, size, colour);
    }
}

void UIComponent::setPartTextFormat(UIComponentPartKey key, const char* format, const std::string& fontOrStyle,
                                    int32_t size, int32_t colour, ...)
{
    va_list arguments;
    // va_start has to name the last parameter before the dots; one added after colour would take
    // its place here.
    va_start(arguments, colour);
    const std::string text = formatSharedText(format, arguments);
    va_end(arguments);
    setPartText(key, text, fontOrStyle, size, colour);
}

DisplayObject* UIComponent::addPart(UIComponentPartKey key, DisplayObject* child)
{
    DisplayObject* added = addChild(child);
    parts[key] = added;
    return added;
}

DisplayObject* UIComponent::getPart(UIComponentPartKey key) const
{
    // operator[] would add a null entry for an unknown key.
    auto entry = parts.find(key);
    return entry == parts.end() ? nullptr : entry->second;
}

bool UIComponent::isHighlighted() const
{
    return highlighted;
}

// The guard keeps a second call from storing a scale caught in mid-pulse as the normal one. With a
// normal scale of 1.0 and a factor of 1.1, both axes run to 1.1 and start again from 1.0. A
// delayed call does not read the current scale but uses the values stored last, 1.0 at first.
void UIComponent::highlight(int32_t easing, float factor, float duration, float delay)
{
    if (highlighted)
        return;
    if (delay == 0.0f) {
        normalScaleX = scaleX;
        normalScaleY = scaleY;
    }
    const bool overwrite = delay == 0.0f;
    if (Animation* tween = tweenScaleX(this, easing, &scaleX, overwrite, duration, normalScaleX * factor, delay))
        tween->setRepeatFrom(0, -1, duration, normalScaleX, 0.0f);
    if (Animation* tween = tweenScaleY(this, easing, &scaleY, overwrite, duration, normalScaleY * factor, delay))
        tween->setRepeatFrom(0, -1, duration, normalScaleY, 0.0f);
    highlighted = true;
}

void UIComponent::unhighlight()
{
    if (!highlighted)
        return;
    // Overwriting ends the repeating pulse, which would otherwise go on, and brings the scale back
    // in 0.1 seconds.
    tweenScaleX(this, 0, &scaleX, true, 0.1f, normalScaleX, 0.0f);
    tweenScaleY(this, 0, &scaleY, true, 0.1f, normalScaleY, 0.0f);
    highlighted = false;
}

int32_t UIComponent::handleTouch(InputEvent* input)
{
    // The sprite sees the record first, so its own handling is done even when a key's result is
    // then replaced by 0.
    const int32_t result = Sprite::handleTouch(input);
    if (capturesKeys && input != nullptr && input->isKeyOrButton())
        return 0;
    return result;
}

int32_t UIComponent::activateFocused()
{
    if (getVisibleCount() < 1 || !enabled || alpha <= 0.0f)
        return 1;
    dispatchEvent(FocusEventCode);
    // Read after the dispatch, so a listener that changes passThroughSelect affects this very
    // action.
    return passThroughSelect ? 1 : 0;
}
