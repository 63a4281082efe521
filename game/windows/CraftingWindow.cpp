/*
 * Shows the buildable catalogue as a column of toggles beside a pane for the chosen entry, where
 * the player unlocks it and fills, empties or adds modification slots. A change of toggle sets the
 * selected entry, and refresh redraws the pane from it; the handlers change the entry first and
 * refresh after. Modifications are crafted in the mod window and products bought in the store, and
 * listeners on both bring the pane up to date. Unlocking and adding a slot change the entry, then
 * pay, and undo the change if the payment fails.
 */
#include "game/windows/CraftingWindow.h"

#include <algorithm>
#include <cmath>

#include "game/app/Application.h"
#include "game/app/GameTopLayer.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/BuildableObjectModification.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/BuildableObjectInfoWindow.h"
#include "game/windows/BuildableObjectListItem.h"
#include "game/windows/CraftingModWindow.h"
#include "game/windows/CraftingStore.h"
#include "game/windows/CurrencyLabels.h"
#include "game/windows/GameListLook.h"
#include "game/windows/GameWindowLook.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/ScrollPane.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/services/Device.h"

namespace {

// Taken once from the whole width and once from the whole height, which leaves 32 on each side of
// a centred window.
constexpr float kScreenInset = 64.0f;
constexpr int32_t kDesktopClass = 2;
constexpr float kPaneMargin = 10.0f;
constexpr float kDetailsSpacing = 8.0f;
constexpr float kHeaderHeight = 50.0f;
constexpr float kIconBoxSide = 45.0f;
constexpr float kRowAlpha = 0.8f;
constexpr float kLockAlpha = 0.75f;
constexpr float kCostIconSize = 14.0f;
constexpr int32_t kCaptionColour = 0x556B81;
constexpr int32_t kEmptySlotColour = 0x2E3D4D;
// Runs in parallel with kSubHeaderText: both need the same order and length, as subHeaderFor finds
// an index here and reads the text there.
constexpr int32_t kSubHeaderCategory[] = {kCategoryBlock, kCategoryEquipment, kCategoryBot};
constexpr const char* kSubHeaderText[] = {"Blocks", "Equipment", "Bots"};
constexpr const char* kClickSound = "button_click.wav";

TopLayer* top()
{
    return getTopLayer();
}

void alert(const std::string& text)
{
    if (TopLayer* layer = top())
        layer->showAlertMessage(text, -1);
}

const char* subHeaderFor(int32_t category)
{
    for (size_t i = 0; i < std::size(kSubHeaderCategory); ++i)
        if (kSubHeaderCategory[i] == category)
            return kSubHeaderText[i];
    // Null means that the category has no sub-header of its own, and buildList then adds none.
    return nullptr;
}

Sprite* createLockIcon(float rowWidth)
{
    auto* lock = new Sprite("ui_icon_lock", 0.0f, 0.0f);
    // refreshLockIcons finds the icon again by this name, so a lock made without it would stay on
    // the row and gain a second one.
    lock->name = CraftingWindow::kLockName;
    lock->alpha = kLockAlpha;
    lock->setPosition(rowWidth - 26.0f, 2.0f, 0.0f);
    return lock;
}

ListLabelButton* createSlotRow(float width, int32_t colour)
{
    auto* slot = new ListLabelButton();
    slot->clickSound = kClickSound;
    slot->setPartColorAlpha(kPartBackground, colour, kRowAlpha, width, CraftingWindow::kSlotHeight);
    // The action buttons start hidden; makeFilledSlot brings back the first one as the destroy
    // mark.
    for (int32_t i = 0; i < ListLabelButton::kActionCount; ++i)
        if (Button* action = slot->getActionButton(i))
            action->alpha = 0.0f;
    return slot;
}

void setEmptySlotLook(ListLabelButton* slot, const std::string& text)
{
    slot->setPartText(kPartLabel, text, "smallText", 0, kListLabelColour);
}

// The middle part joins the two numbers and brings its own spaces: level 5 needed at level 3 reads
// "at least level 5", the middle, then "3.".
std::string characterLevelText(const BuildableObject* entry, const char* middle)
{
    return "Your character needs to be at least level " + std::to_string(entry->requiredCharacterLevel) + middle +
           std::to_string(catalogueCharacterLevel()) + ".";
}

std::string nameWithKind(const BuildableObject* entry)
{
    return entry->category == kCategoryEquipment ? entry->name : entry->name + " blocks";
}

}  // namespace

bool CraftingWindow::isListed(const BuildableObject* entry)
{
    // An entry unlocked from the start has nothing to unlock, so it is listed only if it comes
    // with a slot: 0 default slots leave it out, 1 brings it in.
    return entry != nullptr && !entry->hidden && (!entry->unlockedByDefault || entry->defaultModificationSlots >= 1);
}

bool CraftingWindow::isLockedForPlayer(const BuildableObject* entry)
{
    // Unlocking alone isn't enough: an unlocked entry that needs level 10 still counts as locked
    // at level 9.
    return !entry->unlocked || catalogueCharacterLevel() < entry->requiredCharacterLevel;
}

std::string CraftingWindow::titleFor(const BuildableObject* entry)
{
    if (entry->category == kCategoryBlock)
        return entry->name + " Blocks";
    if (entry->category == kCategoryFaceAddOn)
        return entry->name + "s";
    return entry->name;
}

std::string CraftingWindow::addSlotQuestion(const BuildableObject* entry)
{
    std::string text = "Add a modification slot to your " + nameWithKind(entry) + "?";
    // A maximum of 0 or less drops the sentence about the total.
    if (entry->maxModificationSlots > 0)
        text += " You can add up to a total of " + std::to_string(entry->maxModificationSlots) +
                " slots to this object.";
    return text;
}

CraftingWindow::CraftingWindow(CraftingModWindow* mods)
{
    className = "CraftingWindow";
    // The menu may release the two windows in either order.
    setObjectReference(&modWindow, mods);
    modalType = kConfirmType;
    scaleOnDesktop = true;
    // This has to come before buildList, which fills the list and the toggle manager made here. A
    // selection change raised while rows are added also finds the widgets that refresh writes to.
    build();
    buildList();
    getFocusManager().addEventListener(FocusManager::kFocusMovedEvent,
                                       FunctorWrapper(this, &CraftingWindow::onFocusMoved));
    // Draws the pane for the first time, with or without a selected row.
    onSelectionChanged();
}

CraftingWindow::~CraftingWindow()
{
    // The mod window, the store and the focus manager aren't owned here, so callbacks bound to
    // this window must be taken off them before it goes.
    watchModWindow(false);
    watchStore(nullptr);
    getFocusManager().removeEventListener(FocusManager::kFocusMovedEvent,
                                          FunctorWrapper(this, &CraftingWindow::onFocusMoved));
    // Taken off before the buttons are removed, so that emptying the manager can't call back into
    // a window being destroyed.
    toggles->removeEventListener(ToggleManager::kChangedEvent,
                                 FunctorWrapper(this, &CraftingWindow::onSelectionChanged));
    toggles->removeAllButtons();
    // The manager is not part of the display tree, so nothing but this line deletes it.
    delete toggles;
    saveCurrentPlayer();
}

void CraftingWindow::build()
{
    const float scale = transitionScale();
    // The screen size is divided by the scale to get window units: 1280 pixels at scale 2 give
    // 1280 / 2 - 64 = 576.
    setupGameWindow(this, true, screenMetrics.screenWidth / scale - kScreenInset,
                    screenMetrics.screenHeight / scale - kScreenInset);
    title->alpha = 0.0f;

    toggles = new ToggleManager(1, true);
    toggles->addEventListener(ToggleManager::kChangedEvent, FunctorWrapper(this, &CraftingWindow::onSelectionChanged));

    // Under the frame, which setupGameWindow put on top.
    objectList = new List(0, kListWidth, height);
    objectList->getBackground()->alpha = 0.0f;
    objectList->getContentLayout()->margin = kListMargin;
    addChildAt(objectList, 1);

    // The pane starts one list margin inside the list's right edge, so the two overlap by that
    // margin.
    const float paneLeft = kListWidth - kListMargin;
    pane = new ScrollPane(width - paneLeft, height);
    pane->lockX = true;
    pane->dragScrollsX = false;
    pane->getBackground()->alpha = 0.0f;
    pane->setPosition(paneLeft, 0.0f, 0.0f);
    addChildAt(pane, 2);

    details = new Layout(0, kPaneMargin, kDetailsSpacing);
    details->flipCode = 9;
    // refresh hides parts by setting their alpha to 0 and leaves them in the layout; this setting
    // lets the layout close up over them. A change of alpha therefore needs a new arrange.
    details->skipTransparent = true;

    const float headerWidth = pane->width - 16.0f;
    header = new Sprite();
    header->width = headerWidth;
    header->height = kHeaderHeight;
    headerCaption = new TextField("microText");
    headerCaption->setColor(kCaptionColour);
    headerCaption->setText("Craft modifications to...");
    headerCaption->setPosition(0.0f, kHeaderHeight - headerCaption->getTextHeight(), 0.0f);
    header->addChild(headerCaption);
    titleText = new TextField("Zuzirudizuvir.ttf", 5);
    // The 55 keeps the wrapped title clear of the icon box: 45 for the box and 10 for the gap.
    titleText->width = headerWidth - 55.0f;
    titleText->wordWrap = true;
    header->addChild(titleText);
    iconBox = createSolidSprite(0x000000, 0.2f, kIconBoxSide, kIconBoxSide);
    iconBox->setPosition(headerWidth - kIconBoxSide, (kHeaderHeight - kIconBoxSide) * 0.5f, 0.0f);
    header->addChild(iconBox);
    details->addChild(header);

    separator = new Fill(kListRowColour, headerWidth, 1.0f, 1.0f);
    details->addChild(separator);

    descriptionText = new TextField("tinyText");
    descriptionText->width = headerWidth;
    descriptionText->wordWrap = true;
    details->addChild(descriptionText);
    details->addChild(new Fill(0x000000, 1.0f, 5.0f, 0.0f));

    // One row: BUY, CRAFT, then the cost entries.
    buttonsRow = new Layout(0, 10.0f, 10.0f);
    buttonsRow->itemsPerRow = 8;
    buttonsRow->skipTransparent = true;
    buttonsRow->crossAlign = 6;
    craftButton = createWindowButton("CRAFT", "ui_button", 0.0f, 0.0f);
    craftButton->addEventListener(kButtonClick, FunctorWrapper(this, &CraftingWindow::onCraftClicked));
    buyButton = createWindowButton("BUY", "ui_button", 0.0f, 0.0f);
    buyButton->addEventListener(kButtonClick, FunctorWrapper(this, &CraftingWindow::onBuyClicked));
    buttonsRow->addChild(buyButton);
    buttonsRow->addChild(craftButton);
    details->addChild(buttonsRow);

    modsCaption = new TextField("tinyText");
    modsCaption->setText("Modifications:");
    details->addChild(modsCaption);

    modsLayout = new Layout(0, 2.0f, 2.0f);
    modsLayout->flipCode = 9;
    details->addChild(modsLayout);

    pane->setContent(details);
}

void CraftingWindow::buildList()
{
    const float rowWidth = kListWidth - 2.0f * kListMargin;
    int32_t previousCategory = -1;
    // The table has to be grouped by category, since a sub-header is added wherever the category
    // changes. Two blocks followed by a piece of equipment give "Blocks", two rows, "Equipment",
    // one row; a category that came back later would get its sub-header twice.
    for (BuildableObject* entry : BuildableObjectCatalogue::get().getLocalTable()) {
        if (!isListed(entry))
            continue;
        // Add-ons follow the rows before them under the same sub-header.
        if (entry->category != previousCategory) {
            if (const char* text = subHeaderFor(entry->category)) {
                auto* box = new LabelBox();
                box->autoSize = false;
                box->setPartColorAlpha(kPartBackground, kListAccentColour, 0.9f, rowWidth, kRowHeight);
                box->setPartText(kPartLabel, text, "subheaderText");
                box->setText(text);
                objectList->addItem(box, false);
            }
        }
        // Reached by listed entries only, so a skipped entry can't start a sub-header with no rows
        // under it.
        previousCategory = entry->category;

        auto* row = new LabelToggle();
        // Rows keep the id and not a pointer, so they can still be looked up after the catalogue
        // has been rebuilt.
        row->value = entry->catalogueId;
        row->clickSound = kClickSound;
        row->setPartColorAlpha(kPartBackground, kListRowColour, kRowAlpha, rowWidth, kRowHeight);
        row->setStateColor(kListRowSelectedColour, kListRowColour);
        row->setLabel(entry->name, "smallText");
        row->getSelectedLabelField()->setColor(kListLabelSelectedColour);
        row->getUnselectedLabelField()->setColor(kListLabelColour);
        if (isLockedForPlayer(entry))
            row->addChild(createLockIcon(rowWidth));
        objectList->addItem(row, false);
        // The list places and scrolls the row, while the manager holds the selection. Sub-headers
        // are left out of the manager, so they can't be selected.
        toggles->addButton(row);
    }
    objectList->updateLayout();
}

ToggleButton* CraftingWindow::getRow(int32_t catalogueId) const
{
    return toggles->findButtonByValue(catalogueId);
}

ListLabelButton* CraftingWindow::getSlotButton(int32_t index) const
{
    for (int32_t i = 0; i < modsLayout->getNumChildren(); ++i) {
        auto* slot = dynamic_cast<ListLabelButton*>(modsLayout->getChildAt(i));
        // The extra row is passed over by name, because it is never given an index and its value
        // could match a real slot.
        if (slot != nullptr && slot->name != kExtraSlotName && slot->value == index)
            return slot;
    }
    return nullptr;
}

void CraftingWindow::opened()
{
    Window::opened();
    // The override is switched off while the window is open, and closed puts the saved value back.
    // The two calls must pair up: a second opened before closed would save the false set here.
    savedCostOverride = isCostOverride();
    setCostOverride(false);
}

void CraftingWindow::openFinished()
{
    Window::openFinished();
    // Clipped where the window stands once it has arrived.
    objectList->updateClipRect();
    pane->updateClipRect();
    showTutorialOnce(kCraftingTutorial, false);
}

void CraftingWindow::closed()
{
    Window::closed();
    setCostOverride(savedCostOverride);
}

// Works on a new row from addSlotButton and also on an empty row already on screen, which
// onModCrafted turns into a filled one without rebuilding the others.
void CraftingWindow::makeFilledSlot(ListLabelButton* slot, const BuildableObjectModification* modification)
{
    slot->setPartColorAlpha(kPartBackground, kListRowSelectedColour, kRowAlpha, slot->width, kSlotHeight);
    slot->setPartText(kPartLabel, modification->name, "subheaderText", 0, 0xFFFFFF);
    Button* destroy = slot->getActionButton(0);
    destroy->setPartTexture(kPartBackground, "ui_button_close_flat");
    destroy->alpha = 0.6f;
    // Removed before it is added, so a row filled more than once still has a single listener and
    // asks its question once.
    slot->removeEventListener(ListLabelButton::kFirstActionEvent,
                              FunctorWrapper(this, &CraftingWindow::onDestroyModClicked));
    slot->addEventListener(ListLabelButton::kFirstActionEvent,
                           FunctorWrapper(this, &CraftingWindow::onDestroyModClicked));
    slot->updateLayout();
}

void CraftingWindow::addSlotButton(int32_t index)
{
    // The 16 is the same side allowance as in the header width; the layout's own margins come off
    // as well. The extra slot row in refresh uses the same sum, and the two must stay equal for
    // the rows to line up.
    const float width = pane->width - 16.0f - 2.0f * modsLayout->margin;
    ListLabelButton* slot = createSlotRow(width, kEmptySlotColour);
    slot->value = index;
    slot->addEventListener(kButtonClick, FunctorWrapper(this, &CraftingWindow::onModSlotClicked));
    // Needs a selected entry, which refresh has tested before it calls this. A null modification
    // at the index means the slot is free.
    if (BuildableObjectModification* installed = selected->getInstalledModification(index))
        makeFilledSlot(slot, installed);
    else
        setEmptySlotLook(slot, deviceClass == kDesktopClass ? "Empty (click to craft)" : "Empty (tap to craft)");
    modsLayout->addChild(slot);
}

void CraftingWindow::placeHeaderIcon(bool lockedForPlayer)
{
    if (headerIcon != nullptr) {
        // The field is cleared before the release, so it never points to a sprite that is gone,
        // even on the early return below.
        Sprite* old = headerIcon;
        headerIcon = nullptr;
        header->removeChildAndRelease(old);
    }
    // An entry without an icon leaves the box empty, but a locked one shows the lock whatever its
    // icon name.
    if (!lockedForPlayer && selected->iconName.empty())
        return;
    if (lockedForPlayer) {
        headerIcon = new Sprite("ui_icon_lock", 0.0f, 0.0f);
    } else {
        headerIcon = new Sprite(selected->iconName, 0.0f, 0.0f);
        // Tinted icons are fitted to the box, 45 - 4 = 41 on each side; the others keep their own
        // size.
        if (selected->tintedIcon) {
            const float side = iconBox->width - 4.0f;
            headerIcon->width = side;
            headerIcon->height = side;
            appendDimensionsInvalidated(headerIcon);
            headerIcon->setColor(selected->iconTint, -1.0f);
        }
    }
    // Rounded to whole units: a 32 wide icon in a 45 wide box at x 300 would stand at 306.5 and is
    // moved to 307.
    headerIcon->setPosition(std::round(iconBox->x + (iconBox->width - headerIcon->width) * 0.5f),
                            std::round(iconBox->y + (iconBox->height - headerIcon->height) * 0.5f), 0.0f);
    header->addChild(headerIcon);
}

void CraftingWindow::relayoutPane()
{
    // Goes from the inside out: details needs the finished height of the slots, and the pane needs
    // that of details to know how far it can scroll.
    modsLayout->arrange();
    details->arrange();
    pane->updateLayout();
}

// With rebuildSlots the cost and the slot rows are made anew, as a new selection or a changed slot
// count needs. Without it the rows stay as they are, and only the texts, visibility, icon and
// focus are brought up to date.
void CraftingWindow::refresh(bool rebuildSlots)
{
    if (rebuildSlots) {
        modsLayout->removeAndReleaseAllChildren();
        if (selected != nullptr) {
            // The buttons are taken out without being released, because they are reused for each
            // entry. CRAFT goes back in at index 0 and BUY then at 0 before it, which gives BUY,
            // CRAFT, costs.
            buttonsRow->removeChild(craftButton);
            buttonsRow->removeChild(buyButton);
            // "tinyText" is the text font at size 5; the size is the icons'.
            fillAmountLabel(*selected->craftingCost, buttonsRow, "tinyText", kCostIconSize, 0xFFFFFF);
            buttonsRow->addChildAt(craftButton, 0);
            buttonsRow->addChildAt(buyButton, 0);
            for (int32_t i = 0; i < selected->modificationSlots; ++i)
                addSlotButton(i);
        }
    }

    // With nothing selected the pane is blanked, yet the focus is still registered so that the
    // list rows and the close mark can be reached.
    if (selected == nullptr) {
        if (headerIcon != nullptr) {
            header->removeChildAndRelease(headerIcon);
            headerIcon = nullptr;
        }
        titleText->setText("-");
        descriptionText->setText("");
        buttonsRow->alpha = 0.0f;
        modsCaption->alpha = 0.0f;
        modsLayout->alpha = 0.0f;
        relayoutPane();
        registerFocus();
        return;
    }

    titleText->setText(titleFor(selected));
    titleText->startReveal(60, 0.0f);
    titleText->setPosition(0.0f, (kHeaderHeight - titleText->getTextHeight()) * 0.5f - 5.0f, 0.0f);
    descriptionText->setText("");
    descriptionText->setText(BuildableObjectInfoWindow::descriptionFor(selected, catalogueCharacterLevel()));
    descriptionText->startReveal(120, 0.2f);

    const bool levelEnough = catalogueCharacterLevel() >= selected->requiredCharacterLevel;
    // There are three cases. An entry that is unlocked with the level reached shows its slots, one
    // not yet unlocked shows the buttons and cost, and one unlocked below its level shows neither.
    if (selected->unlocked && levelEnough) {
        buttonsRow->alpha = 0.0f;
        modsCaption->alpha = 1.0f;
        modsLayout->alpha = 1.0f;
        const int32_t installed = selected->countInstalledModifications(-1);
        // The extra row appears only when the slots are full and the cap leaves room. With a cap
        // of 4, 2 installed in 2 slots show it, 2 in 3 don't as one is free, and 4 in 4 don't as
        // the cap is reached. The test by name stops refresh(false) from adding a second one.
        if (installed == selected->modificationSlots && installed < selected->maxModificationSlots &&
            modsLayout->getChildByName(kExtraSlotName) == nullptr) {
            const float width = pane->width - 16.0f - 2.0f * modsLayout->margin;
            ListLabelButton* extra = createSlotRow(width, kEmptySlotColour);
            extra->name = kExtraSlotName;
            setEmptySlotLook(extra, "+ Add an Extra Slot");
            extra->addEventListener(kButtonClick, FunctorWrapper(this, &CraftingWindow::onAddSlotClicked));
            modsLayout->addChild(extra);
            // refresh also runs from the constructor, before the window is on screen, where a
            // tutorial would come too early.
            if (isOpen())
                showTutorialOnce(kExtraSlotTutorial, false);
        }
    } else {
        buttonsRow->alpha = selected->unlocked ? 0.0f : 1.0f;
        // CRAFT needs a cost above zero and BUY a product id, so an entry may show either, both or
        // neither.
        craftButton->alpha = selected->craftingCost->getTotal() > 0 ? 1.0f : 0.0f;
        buyButton->alpha = selected->storeProductId.empty() ? 0.0f : 1.0f;
        buttonsRow->arrange();
        modsCaption->alpha = 0.0f;
        modsLayout->alpha = 0.0f;
    }
    placeHeaderIcon(!(selected->unlocked && levelEnough));
    relayoutPane();
    // Comes last, because the grid takes in what is shown, and visibility and slot rows are
    // settled only now.
    registerFocus();
}

// Lays out the focus grid in three columns: the list rows in 0, the close mark, buttons and slots
// in 1, and the destroy marks in 2.
void CraftingWindow::registerFocus()
{
    FocusManager& grid = getFocusManager();
    // The focused object and its cell are read before the clear wipes them, and restoreFocus gets
    // both at the end.
    DisplayObject* before = grid.getFocused();
    const auto cellX = static_cast<int32_t>(grid.getCurrentX());
    const auto cellY = static_cast<int32_t>(grid.getCurrentY());
    grid.clear();
    grid.lockedRows.clear();
    // The close mark alone on the top line: UP from the first entry reaches it.
    int32_t row = 1;
    for (ToggleButton* entry : toggles->getButtons())
        addShownFocus(this, entry, 0, row++);
    row = 0;
    addShownFocus(this, closeButton, 1, row++);
    // The row moves on only when a button was registered, so a hidden one leaves no gap between
    // the close mark and the slots.
    for (LabelButton* button : {buyButton, craftButton})
        if (addShownFocus(this, button, 1, row))
            ++row;
    for (DisplayObject* child : modsLayout->getChildList()) {
        auto* slot = dynamic_cast<ListLabelButton*>(child);
        if (slot == nullptr || !addShownFocus(this, slot, 1, row))
            continue;
        // Sideways on a slot's line reaches its own destroy mark or nothing.
        grid.lockedRows.insert(row);
        // The slot and its destroy mark share a row number, so the count goes up only here, after
        // both.
        addShownFocus(this, slot->getActionButton(0), 2, row++);
    }
    restoreFocus(grid, before, cellX, cellY, toggles->getSelectedButton());
}

void CraftingWindow::onFocusMoved(Event*)
{
    DisplayObject* focused = getFocusManager().getFocused();
    // Focus also moves to the close mark, the buttons and the slots, which are not list items and
    // must not scroll the list.
    if (focused != nullptr && objectList->indexOfItem(focused) >= 0)
        objectList->scrollToItem(focused, 6, kScrollSeconds);
}

// Brings each row's lock in line with its entry: a missing one is added, an outdated one released,
// and a right one left alone, so it can be called any number of times.
void CraftingWindow::refreshLockIcons()
{
    const float rowWidth = kListWidth - 2.0f * kListMargin;
    for (ToggleButton* row : toggles->getButtons()) {
        BuildableObject* entry = getBuildableObject(row->value, 0);
        if (entry == nullptr)
            continue;
        DisplayObject* lock = row->getChildByName(kLockName);
        if (!isLockedForPlayer(entry)) {
            if (lock != nullptr)
                row->removeChildAndRelease(lock);
        } else if (lock == nullptr) {
            row->addChild(createLockIcon(rowWidth));
        }
    }
}

void CraftingWindow::onSelectionChanged(Event*)
{
    ToggleButton* row = toggles->getSelectedButton();
    // Held weakly: a profile load rebuilds the catalogue under the menu.
    setObjectReference(&selected, row != nullptr ? getBuildableObject(row->value, 0) : nullptr);
    // A destroy question still open belongs to the former selection; cleared here, its yes does
    // nothing.
    awaitingDestroy = nullptr;
    refresh(true);
}

void CraftingWindow::scrollToEnd()
{
    pane->scrollToY(pane->getMaxScrollY(), kScrollSeconds);
}

void CraftingWindow::onCraftClicked(Event*)
{
    // An entry already unlocked is turned away, so a second click can't charge for it again.
    if (selected == nullptr || selected->unlocked)
        return;
    const GameCurrencyAmount& cost = *selected->craftingCost;
    if (!canAffordAmount(cost, CurrencyOwner::kCurrentWallet)) {
        askToBuyMore(kNotEnoughToCraftText);
        return;
    }
    // Paid once the entry is unlocked; a payment that fails takes the unlock back.
    selected->unlocked = true;
    if (!payAmount(cost, CurrencyOwner::kCurrentWallet)) {
        selected->unlocked = false;
        return;
    }
    refreshLockIcons();
    // The slot rows were built when the entry was selected and merely hidden while it was locked,
    // so they need showing and not rebuilding.
    refresh(false);
    // With no free slot, the row for an extra slot, if there is one, stands at the bottom. An
    // entry with 0 slots and 0 installed also counts as full.
    if (selected->countInstalledModifications(-1) == selected->modificationSlots)
        scrollToEnd();
}

// Watches one store at a time. The old listener goes before the new one is added, so opening the
// same store twice still gives one callback, and null just ends the watch.
void CraftingWindow::watchStore(Window* store)
{
    if (watchedStore != nullptr)
        watchedStore->removeEventListener(kClosedEvent, FunctorWrapper(this, &CraftingWindow::onStoreClosed));
    setObjectReference(&watchedStore, store);
    if (watchedStore != nullptr)
        watchedStore->addEventListener(kClosedEvent, FunctorWrapper(this, &CraftingWindow::onStoreClosed));
}

void CraftingWindow::onBuyClicked(Event*)
{
    // No store window means a null result, which watchStore takes as nothing to watch.
    watchStore(openCraftingStoreAt(0, selected != nullptr ? selected->storeProductId : std::string()));
}

void CraftingWindow::onStoreClosed(Event*)
{
    watchStore(nullptr);
    // A purchase may have unlocked entries other than the selected one, so the locks of the whole
    // list are checked and not just the pane.
    refreshLockIcons();
    refresh(true);
}

void CraftingWindow::onModSlotClicked(Event* event)
{
    auto* slot = event != nullptr ? dynamic_cast<Button*>(static_cast<EventDispatcher*>(event->target)) : nullptr;
    if (selected == nullptr || slot == nullptr)
        return;
    // A filled slot tells what it holds; only an empty one goes on to crafting.
    if (BuildableObjectModification* installed = selected->getInstalledModification(slot->value)) {
        alert(installed->description);
        return;
    }
    // refresh hides the slots below the needed level; the level is tested again at the moment of
    // the click.
    if (catalogueCharacterLevel() < selected->requiredCharacterLevel) {
        alert(characterLevelText(selected, " before you can modify this object. You are currently level "));
        return;
    }
    if (modWindow == nullptr)
        return;
    // The listeners are in place before the window is filled and shown, so none of its events is
    // missed.
    watchModWindow(true);
    modWindow->setObject(selected);
    modWindow->show(true, -1);
}

void CraftingWindow::watchModWindow(bool on)
{
    if (modWindow == nullptr)
        return;
    // Both listeners are removed first, even when turning on, so repeated clicks on slots leave
    // one of each.
    modWindow->removeEventListener(CraftingModWindow::kCraftedEvent,
                                   FunctorWrapper(this, &CraftingWindow::onModCrafted));
    modWindow->removeEventListener(kClosedEvent, FunctorWrapper(this, &CraftingWindow::onModWindowClosed));
    if (!on)
        return;
    modWindow->addEventListener(CraftingModWindow::kCraftedEvent, FunctorWrapper(this, &CraftingWindow::onModCrafted));
    modWindow->addEventListener(kClosedEvent, FunctorWrapper(this, &CraftingWindow::onModWindowClosed));
}

void CraftingWindow::onModCrafted(Event*)
{
    if (selected == nullptr)
        return;
    // Counts on modifications filling the slots in order, so that the newest has the last index:
    // with three installed, it is at index 2.
    const int32_t n = selected->countInstalledModifications(-1);
    ListLabelButton* slot = getSlotButton(n - 1);
    BuildableObjectModification* installed = selected->getInstalledModification(n - 1);
    if (slot != nullptr && installed != nullptr)
        makeFilledSlot(slot, installed);
    // The one changed row was filled in place above. This call adds the extra slot row if that was
    // the last free slot, and scrollToEnd then brings it into view.
    refresh(false);
    scrollToEnd();
    saveCurrentPlayer();
}

void CraftingWindow::onModWindowClosed(Event*)
{
    watchModWindow(false);
}

void CraftingWindow::onDestroyModClicked(Event* event)
{
    // The listener sits on the slot row and not on the mark itself, so the target is the row and
    // its value is the slot's index.
    auto* slot = event != nullptr ? dynamic_cast<Button*>(static_cast<EventDispatcher*>(event->target)) : nullptr;
    if (selected == nullptr || slot == nullptr)
        return;
    BuildableObjectModification* installed = selected->getInstalledModification(slot->value);
    if (installed == nullptr)
        return;
    // Remembered until the answer comes, as the confirmation doesn't say which modification was
    // meant.
    awaitingDestroy = installed;
    if (TopLayer* layer = top())
        layer->showConfirm("Would you like to destroy the modification: " + installed->name + "?",
                           FunctorWrapper(this, &CraftingWindow::onDestroyModConfirmed), -1);
}

void CraftingWindow::onDestroyModConfirmed(Event*)
{
    if (selected == nullptr || awaitingDestroy == nullptr)
        return;
    // Only a modification still installed on the entry shown is taken out.
    for (const auto& installed : selected->installedModifications) {
        // The pointer is compared and not followed, so it does no harm if the modification has
        // gone while the question was open.
        if (installed.get() == awaitingDestroy) {
            // The loop must end right after this, because removing an element can invalidate the
            // iteration over the same container.
            selected->uninstallModification(awaitingDestroy);
            break;
        }
    }
    awaitingDestroy = nullptr;
    // The rows are rebuilt because the removal frees a slot and may change the index of the
    // modifications after it.
    refresh(true);
}

void CraftingWindow::onAddSlotClicked(Event*)
{
    if (selected == nullptr)
        return;
    // Only this kind of top layer can ask with a cost; under another one the click does nothing.
    if (auto* game = dynamic_cast<TopLayerKD*>(top()))
        game->showCostConfirm(addSlotQuestion(selected), *selected->modificationSlotCost,
                              FunctorWrapper(this, &CraftingWindow::onAddSlotConfirmed));
}

void CraftingWindow::onAddSlotConfirmed(Event*)
{
    if (selected == nullptr)
        return;
    // The button shows only below the cap; a stale confirmation is held to it too.
    if (selected->modificationSlots >= selected->maxModificationSlots)
        return;
    const GameCurrencyAmount& cost = *selected->modificationSlotCost;
    // Tested again on confirmation, since the wallet may have changed while the question was open.
    if (!canAffordAmount(cost, CurrencyOwner::kCurrentWallet)) {
        askToBuyMore("You don't have enough resources to add a modification slot to your " + nameWithKind(selected) +
                       ". Would you like to buy more?");
        return;
    }
    ++selected->modificationSlots;
    // If the payment fails, the count goes back to what it was and no refresh is needed, since the
    // pane was not redrawn in between.
    if (!payAmount(cost, CurrencyOwner::kCurrentWallet)) {
        --selected->modificationSlots;
        return;
    }
    // The rebuild adds a row for the new slot and drops the extra one: from 2 installed in 2 slots
    // it is now 2 in 3, so a slot is free and no extra is offered.
    refresh(true);
}
