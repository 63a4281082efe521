/*
 * Builds a scrolling panel for one catalogue entry and turns a press on its icon box into a paid
 * unlock. The constructor makes the fixed tree of header, separator, cost row and description
 * once; setObject then refills it for each new entry and lays it out again. A press runs through
 * onUnlockPressed, which checks the base level and asks for confirmation, to onUnlockConfirmed,
 * which queues the turn action. The two steps are joined by awaitingUnlock, which opened clears,
 * so a confirmation left from an earlier opening queues nothing.
 */
#include "game/windows/BuildableObjectInfoWindow.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/app/Application.h"
#include "game/app/GameTopLayer.h"
#include "game/items/BuildableObject.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/windows/BuildableObjectListItem.h"
#include "game/windows/CurrencyLabels.h"
#include "game/windows/GameListLook.h"
#include "game/windows/GameWindowLook.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/ScrollPane.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr float kMargin = 10.0f;
constexpr float kHeaderHeight = 50.0f;
constexpr float kBoxSide = 50.0f;
constexpr float kCostIconSize = 14.0f;

// Hands the amount back with release(1) instead of delete, so each OwnedCost gives up its
// reference on whichever path the method leaves.
struct CostDeleter {
    void operator()(GameCurrencyAmount* amount) const
    {
        if (amount != nullptr)
            amount->release(1);
    }
};
using OwnedCost = std::unique_ptr<GameCurrencyAmount, CostDeleter>;

// Asks the entry for a cost at factor 1, its unscaled price; the caller owns the result until the
// OwnedCost goes out of scope.
OwnedCost scaledCost(BuildableObject* entry)
{
    return OwnedCost(entry->createScaledCost(1.0f));
}

}  // namespace

BuildableObjectInfoWindow::BuildableObjectInfoWindow()
{
    className = "BuildableObjectInfoWindow";
    scaleOnDesktop = true;
    setupGameWindow(this, true, kWidth, kHeight);

    pane = new ScrollPane(width, height);
    pane->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, width, height);
    pane->setPosition((width - pane->width) * 0.5f, (height - pane->height) * 0.5f, 0.0f);
    addChildAt(pane, 1);

    // One part a row, each as high as it is, the first on top.
    column = new Layout(0, kMargin, kMargin);
    column->flipCode = 9;
    // A hidden cost row takes no room.
    column->skipTransparent = true;

    header = new Sprite();
    header->width = headerWidth();
    header->height = kHeaderHeight;
    nameText = new TextField("headerText");
    nameText->width = 120.0f;
    nameText->wordWrap = true;
    header->addChild(nameText);
    iconBox = createSolidSprite(0x000000, 0.2f, kBoxSide, kBoxSide);
    // Flush with the header's right edge: in a header 300 wide the 50-unit box starts at x = 250,
    // well clear of the 120-unit name on the left.
    iconBox->setPosition(header->width - kBoxSide, 0.0f, 0.0f);
    header->addChild(iconBox);
    lockIcon = new Sprite("ui_icon_lock", 0.0f, 0.0f);
    lockIcon->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignCentre, -1);
    lockIcon->setPosition(iconBox->x + kBoxSide * 0.5f, iconBox->y + kBoxSide * 0.5f, 0.0f);
    header->addChild(lockIcon);
    unlockButton = new Button();
    // The background has alpha 0, so the button draws nothing of its own and serves as a tap area
    // exactly over the icon box. It is added after the lock and so lies above it.
    unlockButton->setPartColorAlpha(kPartBackground, 0x990000, 0.0f, kBoxSide, kBoxSide);
    unlockButton->setPosition(iconBox->x, iconBox->y, 0.0f);
    unlockButton->addEventListener(kButtonClick, FunctorWrapper(this, &BuildableObjectInfoWindow::onUnlockPressed));
    header->addChild(unlockButton);
    column->addChild(header);

    separator = createSolidSprite(0x505050, 1.0f, header->width, 1.0f);
    column->addChild(separator);

    costRow = new Layout(0, 20.0f, 0.0f);
    column->addChild(costRow);

    descriptionText = new TextField("tinyText");
    descriptionText->width = header->width;
    descriptionText->wordWrap = true;
    column->addChild(descriptionText);

    pane->setContent(column);
}

BuildableObjectInfoWindow::~BuildableObjectInfoWindow() = default;

// Leaves kMargin free on both sides of the pane, so a pane 320 wide gives rows of 300. The
// separator and the description take their width from the header, which keeps the rows aligned.
float BuildableObjectInfoWindow::headerWidth() const
{
    return pane->width - 2.0f * kMargin;
}

// A character below the required level gets the level notice in place of the entry's own
// description; a level equal to the requirement is enough. With requirement 5 and level 3 the text
// names both numbers. The stats follow after a blank line in either case, unless they are empty.
std::string BuildableObjectInfoWindow::descriptionFor(BuildableObject* entry, int32_t characterLevel)
{
    std::string text;
    if (entry->requiredCharacterLevel > characterLevel) {
        text = "Your character needs to be at least level " + std::to_string(entry->requiredCharacterLevel) +
               " to use this object. You are currently level " + std::to_string(characterLevel) + ".";
    } else {
        text = entry->description;
    }
    const std::string stats = entry->getDescription(true);
    if (!stats.empty())
        text += "\n\n" + stats;
    return text;
}

// Replaces the icon of the previous entry. The member is cleared before the old sprite is
// released, so for an entry without an icon name it stays null, which setObject relies on when it
// decides whether there is an icon to hide.
void BuildableObjectInfoWindow::placeIcon(BuildableObject* entry)
{
    if (iconSprite != nullptr) {
        Sprite* old = iconSprite;
        iconSprite = nullptr;
        header->removeChildAndRelease(old);
    }
    if (entry->iconName.empty())
        return;
    const float side = iconBox->width - 4.0f;
    iconSprite = new Sprite(entry->iconName, 0.0f, 0.0f);
    float w = side;
    float h = side;
    if (entry->tintedIcon) {
        // Sized after the frame is set: a frame's own size would otherwise be drawn.
        iconSprite->width = side;
        iconSprite->height = side;
        appendDimensionsInvalidated(iconSprite);
        iconSprite->setColor(entry->iconTint, -1.0f);
    } else {
        // Larger art is shrunk to fit 46 units, the box less 2 on each side, and smaller art keeps
        // its size. A 92 x 46 icon gets scale 0.5 and counts as 46 x 23, so it sits 2 units in
        // from the left and, after rounding, 14 down.
        w = iconSprite->width;
        h = iconSprite->height;
        const float larger = std::max(w, h);
        if (larger > side) {
            const float scale = side / larger;
            iconSprite->setScale(scale, scale, 1.0f);
            w *= scale;
            h *= scale;
        }
    }
    iconSprite->setPosition(std::round(iconBox->x + (iconBox->width - w) * 0.5f),
                            std::round(iconBox->y + (iconBox->height - h) * 0.5f), 0.0f);
    // Under the lock and the unlock button.
    header->addChildAt(iconSprite, header->getChildIndex(lockIcon));
}

// Null is ignored and leaves the previous entry on show. The texts and the icon are filled in
// before the column is arranged, because the row heights depend on them.
void BuildableObjectInfoWindow::setObject(BuildableObject* entry)
{
    if (entry == nullptr || entry == shown)
        return;
    shown = entry;
    nameText->setText(entry->name);

    const int32_t level = catalogueCharacterLevel();
    // The price is shown only without a cost override, and then for entries that are unlocked by
    // default or still unavailable. An entry that had to be unlocked and is now available has
    // nothing left to pay here.
    if (isCostOverride() || (!entry->unlockedByDefault && entry->available)) {
        costRow->removeAndReleaseAllChildren();
        costRow->alpha = 0.0f;
    } else {
        OwnedCost cost = scaledCost(entry);
        // The label helper takes a text style for the numbers ("tinyText" is the
        // game's text font at size 5) and the size for the icons.
        fillAmountLabel(*cost, costRow, "tinyText", kCostIconSize, 0xFFFFFF);
        costRow->alpha = 1.0f;
    }

    descriptionText->setText(descriptionFor(entry, level));
    descriptionText->startReveal(90, 0.2f);
    // Needs the new name already set, since the height depends on how it wraps. A name 20 high in
    // the 50-unit header lands at y = 10: centred at 15, then moved by 5.
    nameText->setPosition(0.0f, (header->height - nameText->getTextHeight()) * 0.5f - 5.0f, 0.0f);

    placeIcon(entry);
    // The lock covers two cases, an entry not unlocked and a character level too low, and the icon
    // gives way to it. This is separate from the unlock button below, which depends on
    // availability alone.
    const bool locked = !entry->unlocked || level < entry->requiredCharacterLevel;
    lockIcon->alpha = locked ? 1.0f : 0.0f;
    if (iconSprite != nullptr && locked)
        iconSprite->alpha = 0.0f;

    // The column settles its rows first, so that the pane then works with the new content height.
    column->arrange();
    pane->updateLayout();
    unlockButton->alpha = entry->available ? 0.0f : 1.0f;
}

void BuildableObjectInfoWindow::opened()
{
    Window::opened();
    awaitingUnlock = nullptr;
    pane->scrollTo(0.0f, 0.0f, 0.0f);
}

// Does nothing for an entry that is already available, so the check does not depend on the button
// being hidden. A base level equal to the requirement passes; one below it ends in an alert and no
// confirmation.
void BuildableObjectInfoWindow::onUnlockPressed(Event*)
{
    if (shown == nullptr || shown->available)
        return;
    TopLayer* top = getTopLayer();
    if (gameState.baseLevel < shown->requiredBaseLevel) {
        if (top != nullptr)
            top->showAlertMessage("You must upgrade your barracks to level " +
                                      std::to_string(shown->requiredBaseLevel) +
                                      " before you can unlock this object.",
                                  -1);
        return;
    }
    // Remembers which entry the question is about, because setObject can change the shown one
    // before the answer comes.
    awaitingUnlock = shown;
    auto* game = dynamic_cast<TopLayerKD*>(top);
    if (game == nullptr)
        return;
    OwnedCost cost = scaledCost(shown);
    game->showCostConfirm(shown->name + " is locked. Would you like to unlock it for use in this battle?", *cost,
                          FunctorWrapper(this, &BuildableObjectInfoWindow::onUnlockConfirmed));
}

// Clears the pending entry after queueing, so a second confirmation without a new press finds null
// and queues nothing. The id travels as a float, which holds whole numbers exactly up to
// 16,777,216.
void BuildableObjectInfoWindow::onUnlockConfirmed(Event*)
{
    if (awaitingUnlock == nullptr)
        return;
    queueTurnActionWithIds(ActionUnlockObject, true, ActionObjectCharacter, getNetworkLocalPlayerNumber(),
                           static_cast<float>(awaitingUnlock->catalogueId));
    awaitingUnlock = nullptr;
}
