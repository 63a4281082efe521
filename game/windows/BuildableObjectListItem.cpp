/*
 * Draws one square tile for a catalogue entry and keeps its look in step with what the player may
 * use. The constructor stacks panel, icon, name, marks and info button, then updateLook sets the
 * colours from isUsable. Whether lockIcon and baseLevelText are null is the state that decides if
 * the entry's art shows: a mark of either kind hides it. After a purchase or level change the
 * owner calls refreshLock, which fades out the lock and brings the art back when no mark remains.
 */
#include "game/windows/BuildableObjectListItem.h"

#include <algorithm>
#include <array>

#include "game/items/BuildableObject.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/GameListLook.h"
#include "game/world/GameStateRecord.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"

namespace {

// The tile less its border on both sides: 60 - 2 = 58 units.
constexpr float kIconArea = BuildableObjectListItem::kSize - 2.0f * BuildableObjectListItem::kBorder;
// Icons narrower than this after fitting sit small in the top-right corner.
constexpr float kSmallIconWidth = 50.0f;
constexpr float kMarkAlpha = 0.6f;

// Entries whose art is tinted in the list with colours of their own.
struct FixedTint {
    int32_t catalogueId;
    uint8_t red, green, blue;
};
constexpr std::array<FixedTint, 4> kFixedTints = {{
    {52, 187, 185, 176},
    {53, 112, 94, 71},
    {54, 104, 98, 91},
    {55, 130, 122, 117},
}};

// Takes one colour channel out of a 0xRRGGBB value and darkens it to four fifths, dropping the
// fraction. For 0x804020 the shifts 16, 8 and 0 give 128, 64 and 32, which become 102, 51 and 25.
uint8_t dimmed(int32_t rgb, int32_t shift)
{
    return static_cast<uint8_t>(static_cast<float>((rgb >> shift) & 0xFF) * 0.8f);
}

}  // namespace

// Reads the level afresh on every call, so tiles and the info window see a level change at their
// next refresh without being told the new number.
int32_t catalogueCharacterLevel()
{
    return getPlayerCharacterLevel();
}

BuildableObjectListItem::BuildableObjectListItem(BuildableObject* entry) : entry(entry)
{
    className = "BuildableObjectListItem";
    clickSound = "button_click.wav";
    // The "?" takes its own taps before the tile does.
    childrenFirst = true;
    setPartColorAlpha(kPartBackground, kListRowColour, 0.6f, kSize, kSize);
    setSize(kSize, kSize);

    innerPanel = createSolidSprite(kListRowColour, 0.6f, kSize - 2.0f * kBorder, kSize - 2.0f * kBorder);
    innerPanel->setPosition(kBorder, kBorder, 0.0f);
    addChild(innerPanel);

    buildIcon();

    nameText = new TextField("microText");
    nameText->lineSpacing = -1.0f;
    nameText->width = 47.0f;
    nameText->wordWrap = true;
    nameText->setText(entry != nullptr ? entry->name : std::string());
    // The text must be set first, because its height fixes the position: a name 20 high starts at
    // y = 41, and a longer one that wraps grows upwards from the same lower edge.
    nameText->setPosition(6.0f, kSize - nameText->getTextHeight() + 1.0f, 0.0f);
    addChild(nameText);

    // Has to follow buildIcon, since it may hide the icon sprite.
    buildMarks();

    infoButton = new LabelButton();
    infoButton->clickSound = "button_click.wav";
    infoButton->labelOffsetX = 1.0f;
    infoButton->labelOffsetY = 3.0f;
    infoButton->setPartColorAlpha(kPartBackground, 0x1A1A1A, 0.8f, 20.0f, 20.0f);
    infoButton->setPartText(kPartLabel, "?", "smallButtonText");
    infoButton->setPosition(4.0f, 4.0f, 0.0f);
    infoButton->addEventListener(kButtonClick, FunctorWrapper(this, &BuildableObjectListItem::onInfoPressed));
    addChild(infoButton);

    updateLook();
}

BuildableObjectListItem::~BuildableObjectListItem() = default;

// Leaves iconSprite set on every path, so later code can change its alpha without a null check.
// Without an entry or an icon name it is an empty, fully transparent sprite.
void BuildableObjectListItem::buildIcon()
{
    if (entry == nullptr || entry->iconName.empty()) {
        iconSprite = new Sprite();
        iconSprite->setColor(0xFFFFFF, 0.0f);
        addChild(iconSprite);
        return;
    }
    if (entry->tintedIcon) {
        // Sized after the frame is set: a frame's own size would otherwise be drawn.
        iconSprite = new Sprite(entry->iconName, 0.0f, 0.0f);
        iconSprite->width = kIconArea;
        iconSprite->height = kIconArea;
        appendDimensionsInvalidated(iconSprite);
        uint8_t red = dimmed(entry->iconTint, 16);
        uint8_t green = dimmed(entry->iconTint, 8);
        uint8_t blue = dimmed(entry->iconTint, 0);
        // A matching catalogue id replaces the dimmed tint; this is reached only for entries
        // marked as having a tinted icon.
        for (const FixedTint& tint : kFixedTints) {
            if (tint.catalogueId == entry->catalogueId) {
                red = tint.red;
                green = tint.green;
                blue = tint.blue;
            }
        }
        iconSprite->setColorRGB(red, green, blue);
        iconSprite->setPosition((kSize - kIconArea) * 0.5f, (kSize - kIconArea) * 0.5f, 0.0f);
        addChild(iconSprite);
        return;
    }
    iconSprite = new Sprite(entry->iconName, 0.0f, 0.0f);
    // The scale starts at 1, so art is never enlarged, and each test can only lower it. Art of 116
    // x 174 first gets 0.5 for its width; its height would still be 87, so the scale drops to 58 /
    // 174, giving about 38.7 x 58.
    float scale = 1.0f;
    if (iconSprite->width * scale > kIconArea)
        scale = kIconArea / iconSprite->width;
    if (iconSprite->height * scale > kIconArea)
        scale = kIconArea / iconSprite->height;
    iconSprite->setScale(scale, scale, 1.0f);
    const float w = iconSprite->width * scale;
    const float h = iconSprite->height * scale;
    // The width after scaling counts: the 38.7 from the example above is under 50, so that icon is
    // recoloured and placed at about x = 16.3, leaving 5 units to the right edge. Wider art keeps
    // its colours and is centred.
    if (w < kSmallIconWidth) {
        iconSprite->setColor(kListRowSelectedColour, -1.0f);
        iconSprite->setPosition(kSize - w - kBorder - 4.0f, kBorder, 0.0f);
    } else {
        iconSprite->setPosition((kSize - w) * 0.5f, (kSize - h) * 0.5f, 0.0f);
    }
    addChild(iconSprite);
}

// Measures from the right edge: a 12-unit mark with inset 4 goes to x = 60 - 12 - 1 - 4 = 43.
void BuildableObjectListItem::placeTopRight(DisplayObject* object, float inset, float y)
{
    object->setPosition(kSize - object->width - kBorder - inset, y, 0.0f);
}

// The format must take exactly one int, the required base level, and entry must not be null. The
// text is sized before it is placed because its width sets x.
TextField* BuildableObjectListItem::makeBaseLevelText(const char* format, float y)
{
    auto* text = new TextField("tinyText");
    text->setTextFormat(format, entry->requiredBaseLevel);
    text->sizeToText();
    text->alpha = kMarkAlpha;
    text->setPosition(kSize - text->getTextWidth() - kBorder - 5.0f, y, 0.0f);
    addChild(text);
    return text;
}

// A character level too low gives the lock, even if the entry also has to be bought; the buy mark
// means the level is reached and only unlocking or availability is lacking. The base level text
// appears only when neither is needed, so with requirement 3 and base level 2 the tile reads
// "B.3".
void BuildableObjectListItem::buildMarks()
{
    if (entry == nullptr)
        return;
    const int32_t level = catalogueCharacterLevel();
    const bool levelReached = level >= entry->requiredCharacterLevel;
    if (!(entry->unlocked && entry->available && levelReached)) {
        lockIcon = new Sprite(levelReached ? "ui_icon_buy" : "ui_icon_lock", 0.0f, 0.0f);
        lockIcon->alpha = kMarkAlpha;
        placeTopRight(lockIcon, 4.0f, kBorder);
        addChild(lockIcon);
    }
    if (entry->unlocked && lockIcon == nullptr && gameState.baseLevel < entry->requiredBaseLevel)
        baseLevelText = makeBaseLevelText("B.%d", kBorder + 9.0f);
    if ((lockIcon != nullptr || baseLevelText != nullptr) && !entry->iconName.empty())
        iconSprite->alpha = 0.0f;
}

// Every condition must hold at once, and a level equal to its requirement is enough. A tile
// without an entry is never usable.
bool BuildableObjectListItem::isUsable() const
{
    return entry != nullptr && entry->unlocked && entry->available &&
           catalogueCharacterLevel() >= entry->requiredCharacterLevel &&
           gameState.baseLevel >= entry->requiredBaseLevel;
}

void BuildableObjectListItem::onInfoPressed(Event*)
{
    dispatchEvent(kCatalogueInfoRequestedEvent);
}

void BuildableObjectListItem::setHighlighted(bool on)
{
    highlighted = on;
    updateLook();
}

void BuildableObjectListItem::refreshLock()
{
    if (entry == nullptr)
        return;
    if (entry->available && catalogueCharacterLevel() >= entry->requiredCharacterLevel && lockIcon != nullptr) {
        // The member is cleared before the fade starts, so the rest of this method and any later
        // call already treat the lock as gone, while the animation releases the sprite when it
        // ends.
        Sprite* fading = lockIcon;
        lockIcon = nullptr;
        Animation* fade = tweenAlpha(fading, 0, &fading->alpha, true, 0.2f, 0.0f, 0.0f);
        if (fade != nullptr)
            fade->releaseTargetOnFinish = true;
        if (gameState.baseLevel < entry->requiredBaseLevel && baseLevelText == nullptr)
            baseLevelText = makeBaseLevelText("L.%d", kBorder + 8.0f);
    }
    updateLook();
    // Entries without an icon name are left out, so their empty sprite stays transparent.
    if (!entry->iconName.empty())
        iconSprite->alpha = lockIcon == nullptr && baseLevelText == nullptr ? 1.0f : 0.0f;
}

// The highlight shows only on a usable tile. On any other the flag is still kept, and the colour
// appears at the first update after the entry becomes usable.
void BuildableObjectListItem::updateLook()
{
    Sprite* back = getBackground();
    if (isUsable()) {
        nameText->alpha = 1.0f;
        innerPanel->alpha = 1.0f;
        if (back != nullptr) {
            if (highlighted)
                back->setColor(kListLabelSelectedColour, 1.0f);
            else
                back->setColor(kListRowColour, 0.6f);
        }
    } else {
        nameText->alpha = 0.4f;
        innerPanel->alpha = 0.0f;
        if (back != nullptr)
            back->setColor(kListRowColour, 0.3f);
    }
}
