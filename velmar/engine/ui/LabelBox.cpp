/*
 * Lays out a text, an optional icon and a background, either growing the box around the text or
 * fitting the text into the box. A new text or padding goes through updateLayout, which runs
 * layoutOnce and, with shrinkToFit on, repeats it with smaller fonts. The public settings are read
 * at layout time, so writing one directly shows no effect until updateLayout runs. The y axis
 * points up, with 0 at the bottom edge.
 */
#include "velmar/engine/ui/LabelBox.h"

#include <algorithm>
#include <cstdarg>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/TextFormatting.h"

LabelBox::LabelBox()
{
    init();
}

LabelBox::~LabelBox() = default;

// Resets the settings but adds just the parts that are missing, so a second call makes no second
// background, label or icon. Called from the constructor, it runs this version even when a derived
// class overrides it.
void LabelBox::init()
{
    UIComponent::init();
    className = "LabelBox";
    autoSize = true;
    fitTextWidth = true;
    shrinkToFit = false;
    minWidth = minHeight = 0.0f;
    padTop = padBottom = padLeft = padRight = 5.0f;
    textVAlign = 1;
    iconSide = 2;
    iconVAlign = 0;
    iconGap = 5.0f;
    iconOffsetX = iconOffsetY = 0.0f;
    textOffsetX = textOffsetY = 0.0f;
    minFontSize = 6;
    if (getPart(kPartBackground) == nullptr)
        addPart(kPartBackground, new Sprite());
    if (getPart(kPartLabel) == nullptr) {
        auto* field = new TextField(defaultFont, 6, 8, 9);
        field->wordWrap = true;
        field->width = 100.0f;
        addPart(kPartLabel, field);
    }
    if (getPart(kPartIcon) == nullptr) {
        auto* icon = new Sprite();
        // Zero width stands for "no icon": layoutOnce then drops iconGap as well.
        icon->width = 0.0f;
        addPart(kPartIcon, icon);
    }
}

// The cast is unchecked, so whatever is put in this part must be a TextField.
TextField* LabelBox::getTextField() const
{
    return static_cast<TextField*>(getPart(kPartLabel));
}

Sprite* LabelBox::getBackground() const
{
    return static_cast<Sprite*>(getPart(kPartBackground));
}

Sprite* LabelBox::getIcon() const
{
    return static_cast<Sprite*>(getPart(kPartIcon));
}

void LabelBox::setText(const std::string& text)
{
    getTextField()->setText(text);
    updateLayout();
}

void LabelBox::setTextFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatSharedText(format, arguments);
    va_end(arguments);
    getTextField()->setText(text);
    updateLayout();
}

void LabelBox::setPadding(float first, float second, float third, float fourth)
{
    // Zero counts as given, and just negative values as left out: (4, -1, -1, -1) pads 4 all
    // round, (4, 8, -1, -1) pads 4 at the sides and 8 above and below, (4, 0, 0, 0) pads the top
    // alone.
    if (second < 0.0f && third < 0.0f && fourth < 0.0f) {
        padTop = padRight = padBottom = padLeft = first;
    } else if (third >= 0.0f || fourth >= 0.0f) {
        padTop = first;
        padRight = second;
        padBottom = third;
        padLeft = fourth;
    } else {
        padLeft = padRight = first;
        padTop = padBottom = second;
    }
    updateLayout();
}

void LabelBox::updateLayout()
{
    // Needed before the loop, which compares the height and the wrapped text that this pass sets.
    layoutOnce();
    TextField* field = getTextField();
    // Each pass one size smaller, until the text fits the padded box.
    while (shrinkToFit && field->getFontSize() > minFontSize &&
           height - (padTop + padBottom) < field->getTextHeight()) {
        const std::string font = field->getFontName();
        const int32_t size = field->getFontSize() - 1;
        field->setFont(font, size, 8, 9);
        if (field->getFontSize() != size)
            break;  // the smaller size could not be had
        layoutOnce();
    }
}

void LabelBox::layoutOnce()
{
    TextField* field = getTextField();
    Sprite* background = getBackground();
    Sprite* icon = getIcon();
    if (field == nullptr || background == nullptr || icon == nullptr)
        return;
    const float iw = icon->width * icon->scaleX;
    const float ih = icon->height * icon->scaleY;
    const float gap = icon->width > 0.0f ? iconGap : 0.0f;

    if (autoSize) {
        // Wrapped text counts with the full field width, a single line with its measured width. A
        // line of 80 with a 16 wide icon, gap 5 and padding 5 gives 5 + 80 + 5 + 16 + 5 = 111,
        // unless minWidth is larger.
        const float textW = field->getLines().size() > 1 ? field->width : field->getTextWidth();
        background->width = std::max(minWidth, gap + textW + padLeft + padRight + iw);
        background->height =
            std::max(minHeight, field->getTextHeight() + padTop + padBottom - field->lineSpacing);
        appendDimensionsInvalidated(background);
    } else if (fitTextWidth) {
        // Here the box is fixed and the text wraps in what is left: 200 wide with the same icon
        // and padding leaves 169.
        field->width = background->width - padLeft - padRight - iw - gap;
        appendDimensionsInvalidated(field);
    }
    width = background->width;
    height = background->height;
    appendDimensionsInvalidated(this);

    const float textHeight = field->getTextHeight();
    float textY = padBottom - field->lineSpacing;
    if (textVAlign == 0)
        textY = height - padTop - textHeight;
    else if (textVAlign == 6)
        textY = (height - textHeight) / 2.0f;
    const float iconY = iconVAlign == 6 ? textY + (textHeight - ih) / 2.0f : textY + textHeight - ih;

    const float t = field->getTextWidth();
    float textX = 0.0f;
    float iconX = 0.0f;
    if (field->hAlignCode == TextField::kAlignCentre) {
        textX = (width - field->width) / 2.0f;
        // The icon keeps to the visible text, not to the field's edge. With the centre at 100,
        // text 80 wide, gap 5 and icon 16, it goes to 39 before the text or 145 after it.
        const float c = textX + field->width / 2.0f;
        iconX = iconSide == 2 ? c - t / 2.0f - gap - iw : c + t / 2.0f + gap;
    } else if (field->hAlignCode == TextField::kAlignRight) {
        if (iconSide == 2) {
            textX = width - field->width - padRight;
            iconX = (textX + field->width - t) - gap - iw;
        } else {
            iconX = width - iw - padRight;
            textX = iconX - field->width - gap;
        }
    } else if (iconSide == 2) {
        iconX = padLeft;
        textX = padLeft + iw + gap;
    } else {
        textX = padLeft;
        iconX = gap + t;
    }
    // The offsets come last, so they move text and icon without changing the size of the box.
    field->setPosition(textX + textOffsetX, textY + textOffsetY, field->z);
    icon->setPosition(iconX + iconOffsetX, iconY + iconOffsetY, icon->z);
}
