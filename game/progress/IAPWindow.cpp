/*
 * Lays out the store rows for this game, filters them by category and unlocks buildable objects
 * when their product is bought. The base class drives it: its idle state calls buildProductRows,
 * and its event handler calls onPurchased while the purchase state is still set. A chosen category
 * is kept in a field, so it can be shown later if the product records have not arrived yet. Rows
 * are found again by their name, which is the product id.
 */
#include "game/progress/IAPWindow.h"

#include <algorithm>
#include <vector>

#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/windows/GameWindowLook.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/IStore.h"

namespace {

constexpr float kWindowWidth = 384.0f;
constexpr float kWindowHeight = 256.0f;
constexpr float kMargin = 25.0f;
constexpr float kListSpacing = 2.0f;
constexpr float kListMargin = 8.0f;
constexpr float kTextInset = 10.0f;
constexpr float kPriceWidth = 100.0f;
constexpr float kRowPadding = 18.0f;
constexpr int32_t kRowColour = 0x283542;
constexpr float kRowAlpha = 0.6f;
constexpr float kRestoreHeight = 50.0f;
constexpr int32_t kRestoreColour = 0xB39027;
constexpr float kRestoreAlpha = 0.9f;
constexpr float kLockedAlpha = 0.5f;
constexpr int32_t kLockedHeaderColour = 0xBBBBBB;
constexpr float kHighlightSeconds = 0.5f;

constexpr const char* kClickSound = "button_click.wav";
constexpr const char* kHeaderName = "headerText";
constexpr const char* kPriceName = "priceText";
constexpr const char* kDescriptionName = "subText";
constexpr const char* kRestoreNote = "Excludes rare mineral purchases.";
constexpr const char* kAllBotsSuffix = "allbots";

// Registered product indices of the categories: the mineral packs, the bots.
constexpr size_t kMineralsFirst = 0;
// Both last indices belong to their category; showCategory adds 1 to get its excluded end.
constexpr size_t kMineralsLast = 4;
constexpr size_t kBotsFirst = 6;
constexpr size_t kBotsLast = 19;

TextField* namedText(const char* name, const char* style, const std::string& text, float width)
{
    // The width is set before the text, so the text is laid out for it.
    auto* field = new TextField(style);
    field->name = name;
    field->width = width;
    field->setText(text);
    return field;
}

}  // namespace

void flashRowFrame(DisplayObject* row)
{
    if (row == nullptr)
        return;
    // Two units larger on each side than the row, and placed at child index 0 so that it lies
    // behind the row's other children.
    auto* frame = new Fill(0xffffff, row->width + 4.0f, row->height + 4.0f, 0.0f);
    frame->setPosition(-2.0f, -2.0f, 0.0f);
    row->addChildAt(frame, 0);
    tweenAlpha(frame, 0, &frame->alpha, true, 0.1f, 1.0f, 0.1f);
    // The second tween takes the frame back to alpha 0 and releases it at its end, so repeated
    // flashes do not pile up frames.
    if (Animation* out = tweenAlpha(frame, 0, &frame->alpha, false, 0.4f, 0.0f, 0.6f))
        out->releaseTargetOnFinish = true;
}

IAPWindow::IAPWindow()
{
    className = "IAPWindow";
    modalType = kAlertType;
    // The margins are set before setupGameWindow, so they are in place when it runs.
    marginX = kMargin;
    marginY = kMargin;
    showRestoreRow = true;
    setupGameWindow(this, true, kWindowWidth, kWindowHeight);
    // The title is made invisible, not removed; the list takes up the whole window.
    if (title != nullptr)
        title->alpha = 0.0f;
}

IAPWindow::~IAPWindow() = default;

void IAPWindow::createList()
{
    if (listCreated)
        return;
    list = new List(0, width, height);
    list->name = kListName;
    list->spacing = kListSpacing;
    list->margin = kListMargin;
    list->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, width, height);
    list->setPosition(0.0f, 0.0f, list->z);
    // Above the background, under the frame and the close button.
    const int32_t backgroundIndex = background != nullptr ? getChildIndex(background) : -1;
    // Without a background the index is -1 and the list becomes child 0; with the background at 2
    // it becomes child 3.
    addChildAt(list, backgroundIndex + 1);
    listCreated = true;
}

void IAPWindow::buildProductRows()
{
    // No category has been chosen yet, so the base class lists the store's records as they come.
    if (category < 0) {
        GameIAPWindow::buildProductRows();
        return;
    }
    // Fills a category that showCategory could not fill earlier for lack of records.
    if (!rowsBuilt)
        showCategory(category);
}

void IAPWindow::showCategory(int32_t newCategory)
{
    // Stored before the early returns below, so buildProductRows can catch up on the next return
    // to idle.
    category = newCategory;
    // Allows a call before the window was opened; an existing list is kept.
    createList();
    // The old rows go even if there is nothing to show, and rowsBuilt is cleared with them.
    list->removeAllItems();
    rowsBuilt = false;
    if (store == nullptr)
        return;
    const std::vector<AppStoreProduct*> records = store->getProductRecords();
    if (records.empty())
        return;
    const std::vector<std::string>& ids = store->getRegisteredIds();
    size_t first = 0;
    size_t last = records.size();  // excluded
    if (category == kMineralsCategory) {
        first = kMineralsFirst;
        last = kMineralsLast + 1;
    } else if (category == kBotsCategory) {
        first = kBotsFirst;
        last = kBotsLast + 1;
    }
    // Keeps the index inside the registered ids. With 12 ids the bots run from 6 to 11; with 5 ids
    // the loop does not run for them at all.
    last = std::min(last, ids.size());
    // A registered id for which the store has no product gets no row.
    for (size_t index = first; index < last; ++index)
        if (AppStoreProduct* record = store->getProduct(ids[index]))
            list->addItem(createProductRow(record), false);
    list->addItem(createRestoreRow(), false);
    list->updateLayout();
    rowsBuilt = true;
}

Button* IAPWindow::createProductRow(AppStoreProduct* record)
{
    const float rowWidth = list != nullptr ? list->getInnerWidth() : width;
    const float textWidth = rowWidth - 2.0f * kTextInset;
    auto* row = new Button();
    row->name = record->id;
    row->clickSound = kClickSound;
    row->addEventListener(kRowClickEvent, FunctorWrapper(this, &IAPWindow::onProductPressed));

    TextField* header = namedText(kHeaderName, "subheaderText", record->title, textWidth);
    TextField* price = namedText(kPriceName, "smallText", record->priceText, kPriceWidth);
    TextField* description = namedText(kDescriptionName, "tinyTextDark", record->description, textWidth);
    description->wordWrap = true;
    // Set again now that wrapping is on, before the height is measured for the row.
    description->setText(record->description);

    const float headerHeight = header->getTextHeight();
    // The padding is 10 above the header and 8 below the description. A header of 20 and a
    // description of 30 give a row of 68, the header at y 38 and the description at y 8.
    const float rowHeight = headerHeight + description->getTextHeight() + kRowPadding;
    row->width = rowWidth;
    row->height = rowHeight;
    row->setPartColorAlpha(kPartBackground, kRowColour, kRowAlpha, rowWidth, rowHeight);
    // y grows upward: the header's top 10 under the row's top, the description under it.
    const float headerY = rowHeight - kTextInset - headerHeight;
    header->setPosition(kTextInset, headerY, header->z);
    // The price follows the title by 10; a title wider than the row's text width counts only as
    // that width.
    price->setPosition(kTextInset + std::min(header->getTextWidth(), textWidth) + kTextInset, headerY, price->z);
    description->setPosition(kTextInset, headerY - description->getTextHeight(), description->z);
    row->addChild(header);
    row->addChild(price);
    row->addChild(description);

    // A product that can be bought only once and is already owned starts out locked.
    if (store != nullptr && !store->isConsumable(record->id) && store->isPurchased(record->id))
        lockRow(row);
    return row;
}

void IAPWindow::lockRow(DisplayObject* row)
{
    // Callers pass the result of a list search directly, so a product without a row ends here.
    if (row == nullptr)
        return;
    row->alpha = kLockedAlpha;
    if (auto* button = dynamic_cast<Button*>(row))
        button->disable();
    if (DisplayObject* price = row->getChildByName(kPriceName))
        price->alpha = 0.0f;
    if (DisplayObject* header = row->getChildByName(kHeaderName))
        header->setColor(kLockedHeaderColour);
}

Button* IAPWindow::createRestoreRow()
{
    const float rowWidth = list != nullptr ? list->getInnerWidth() : width;
    auto* row = new Button();
    row->clickSound = kClickSound;
    row->width = rowWidth;
    row->height = kRestoreHeight;
    row->setPartColorAlpha(kPartBackground, kRestoreColour, kRestoreAlpha, rowWidth, kRestoreHeight);
    row->addEventListener(kRowClickEvent, FunctorWrapper(this, &IAPWindow::onRestorePressed));

    TextField* heading = namedText("restoreText", "subheaderText", kRestoreText, rowWidth);
    heading->hAlignCode = TextField::kAlignCentre;
    // The heading's top is 4 under the row's top: with a height of 20 it sits at y 26, and a note
    // of 10 follows at y 16.
    heading->setPosition(0.0f, kRestoreHeight - 4.0f - heading->getTextHeight(), heading->z);
    TextField* note = namedText("restoreNote", "tinyText", kRestoreNote, rowWidth);
    note->wordWrap = true;
    note->hAlignCode = TextField::kAlignCentre;
    note->setColor(0xFFFFFF, 0.8f);
    note->setText(kRestoreNote);
    note->setPosition(0.0f, heading->y - note->getTextHeight(), note->z);
    row->addChild(heading);
    row->addChild(note);
    return row;
}

void IAPWindow::onPurchased(const std::string& productId)
{
    // An empty id would match each object whose storeProductId is empty.
    if (productId.empty())
        return;
    // A consumable can be bought again, so its row stays active.
    if (store != nullptr && !store->isConsumable(productId) && list != nullptr)
        lockRow(list->findItemByName(productId));

    const std::string prefix = store != nullptr ? store->productIdPrefix : std::string();
    // With the prefix "shop." the product "shop.allbots" unlocks each object whose buildGroup is
    // kBotTypeCode, besides any that names the product itself.
    const bool allBots = productId == prefix + kAllBotsSuffix;
    for (BuildableObject* object : BuildableObjectCatalogue::get().getLocalTable()) {
        if (object == nullptr)
            continue;
        if (object->storeProductId == productId || (allBots && object->buildGroup == kBotTypeCode))
            object->unlocked = true;
    }

    // Saves as well, so it comes after the unlocks.
    grantAndSave(productId);
    // Still the purchase state here, because handleEvent goes idle only afterwards. Products
    // handed out during a restore or while idle bring no message.
    if (getState() == kPurchasingState)
        showAlertText(kPurchaseCompleteText);
}

bool IAPWindow::highlightProduct(const std::string& productId)
{
    // No list, an empty id and a product outside the shown category all end in false.
    DisplayObject* row = list != nullptr && !productId.empty() ? list->findItemByName(productId) : nullptr;
    if (row == nullptr)
        return false;
    list->scrollToItem(row, 0, kHighlightSeconds);
    flashRowFrame(row);
    return true;
}
