/*
 * Shows the store's products and turns store events into grants for the player. Opening creates
 * the list, then either goes idle or asks for product data; entering the idle state is what closes
 * the loading alert and builds the rows. A click on a row starts a purchase, and the store's
 * answer comes back through handleEvent, which grants the units and returns to idle. The list has
 * to exist before any state change, because setState refuses to work without it.
 */
#include "game/progress/GameIAPWindow.h"

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/Profile.h"
#include "velmar/services/IStore.h"

namespace {

constexpr float kScreenShare = 0.9f;
constexpr float kCloseSize = 30.0f;
constexpr int32_t kCloseColour = 0x990000;
constexpr int32_t kBackgroundColour = 0x444444;
constexpr float kListMargin = 5.0f;
constexpr float kListAlpha = 0.6f;
constexpr float kRowHeight = 80.0f;
constexpr int32_t kRowColour = 0x000088;
constexpr float kRowTextInset = 5.0f;
constexpr int32_t kWhite = 0xFFFFFF;

constexpr const char* kLoadingKey = "loading";
constexpr const char* kConnectionErrorKey = "IAP.connectionError";
constexpr const char* kPermissionsErrorKey = "IAP.permissionsError";
constexpr const char* kPurchaseErrorKey = "IAP.purchaseError";

// The constructor listens to each code from the first to the last and handleEvent accepts the same
// span, so a store event numbered outside it would not be noticed.
constexpr int32_t kFirstStoreEvent = IStore::kProductInfoLoadedEvent;
constexpr int32_t kLastStoreEvent = IStore::kRestoreFailedEvent;

std::string stringValue(const Event* event, const char* key)
{
    // The cast below is valid only for a data event; other events, and a missing key, give the
    // empty text.
    if (event == nullptr || !event->isDataEvent())
        return std::string();
    const auto* data = static_cast<const DataEvent*>(event);
    auto found = data->stringValues.find(key);
    return found == data->stringValues.end() ? std::string() : found->second;
}

int32_t intValue(const Event* event, const char* key)
{
    // A missing quantity reads as 0, which makes handleEvent grant nothing.
    if (event == nullptr || !event->isDataEvent())
        return 0;
    const auto* data = static_cast<const DataEvent*>(event);
    auto found = data->intValues.find(key);
    return found == data->intValues.end() ? 0 : found->second;
}

}  // namespace

GameIAPWindow::GameIAPWindow()
{
    className = "GameIAPWindow";
    const float w = screenMetrics.screenWidth * kScreenShare;
    const float h = screenMetrics.screenHeight * kScreenShare;
    width = w;
    height = h;
    setPartColor(kPartClose, kCloseColour, kCloseSize, kCloseSize);
    setPartColorAlpha(kPartBackground, kBackgroundColour, 1.0f, w, h);
    setPartText(kPartLabel, "Store");
    if (title != nullptr) {
        title->hAlignCode = TextField::kAlignCentre;
        title->width = w - 2.0f * marginX;
        // y grows upward: level with the close button in the top corner.
        title->setPosition(marginX, h - (kCloseSize + title->getTextHeight()) * 0.5f, title->z);
    }
    // Weak: the plug-in may be deleted at shut-down before the window.
    setObjectReference(&store, currentStore);
    if (store != nullptr)
        for (int32_t code = kFirstStoreEvent; code <= kLastStoreEvent; ++code)
            store->addEventListener(code, FunctorWrapper(this, &GameIAPWindow::handleEvent));
}

GameIAPWindow::~GameIAPWindow()
{
    if (store != nullptr) {
        // The listeners are bound to this object, so they must be gone before it is; the reference
        // can be dropped only after that.
        store->removeListenersOfObject(this);
        setObjectReference(&store, static_cast<IStore*>(nullptr));
    }
}

void GameIAPWindow::opened()
{
    Window::opened();
    // Must come before both branches, since setState does nothing until the list is there.
    createList();
    // There is nothing to wait for when no store exists, the records are already held or no ids
    // are registered.
    if (store == nullptr || !store->getProductRecords().empty() || store->getRegisteredIds().empty())
        setState(kIdleState);
    else
        requestProducts();
}

bool GameIAPWindow::setState(int16_t newState)
{
    if (!listCreated)
        return false;
    switch (newState) {
    case kLoadingState:
    case kPurchasingState:
    case kRestoringState:
        if (topLayer != nullptr)
            topLayer->showKeyedAlert(kLoadingKey, false, kConfirmType);
        return Window::setState(newState);
    case kIdleState:
        if (topLayer != nullptr)
            topLayer->closeAlert(kLoadingKey);
        // A virtual call: a subclass decides here what fills the list. It runs on each return to
        // idle, so it has to cope with rows that already exist.
        buildProductRows();
        return Window::setState(newState);
    default:
        return false;
    }
}

void GameIAPWindow::handleEvent(Event* event)
{
    // Only the store the window listens to counts, and only while it is still the current one. The
    // target may be the address of the store or of its EventDispatcher base, which need not be
    // equal, so both are compared.
    const bool fromStore = event != nullptr && store != nullptr && store == currentStore &&
                           (event->target == store || event->target == static_cast<EventDispatcher*>(store));
    if (!fromStore || event->type < kFirstStoreEvent || event->type > kLastStoreEvent) {
        Window::handleEvent(event);
        return;
    }
    switch (event->type) {
    case IStore::kProductInfoLoadedEvent:
        // Only the answer the window waits for ends a state: a purchase stays on.
        if (getState() != kLoadingState)
            return;
        break;
    case IStore::kProductInfoFailedEvent:
        if (isOpen())
            showKeyedAlert(kConnectionErrorKey);
        break;
    case IStore::kPurchaseCompleteEvent: {
        const std::string productId = stringValue(event, "productId");
        // One call per unit: quantity 3 grants the product three times, 0 not at all.
        for (int32_t unit = intValue(event, "quantity"); unit > 0; --unit)
            onPurchased(productId);
        break;
    }
    case IStore::kPurchaseFailedEvent: {
        // The store's own error text is preferred; the general message stands in when it sent
        // none.
        const std::string error = stringValue(event, "error");
        if (!error.empty())
            showAlertText("Error: " + error);
        else
            showKeyedAlert(kPurchaseErrorKey);
        break;
    }
    default:
        break;
    }
    // Comes after the switch, so onPurchased still sees the state the event arrived in; IAPWindow
    // uses that to tell a purchase from a restore.
    setState(kIdleState);
    Window::handleEvent(event);
}

void GameIAPWindow::createList()
{
    if (listCreated)
        return;
    const float closeHeight = closeButton != nullptr ? closeButton->height : kCloseSize;
    const float listWidth = width - 2.0f * marginX;
    // Leaves one margin below the list and two plus the close button above it. With height 300,
    // button 30 and margin 5 the list is 255 high and reaches from y 5 to 260.
    const float listHeight = height - closeHeight - 3.0f * marginY;
    list = new List(0, listWidth, listHeight);
    list->name = kListName;
    list->margin = kListMargin;
    list->setPartColorAlpha(kPartBackground, 0x000000, kListAlpha, listWidth, listHeight);
    // Under the close button's row at the top.
    list->setPosition(marginX, marginY, list->z);
    addChild(list);
    // The list was added last and would cover the close button, so the button moves to the end of
    // the children.
    if (closeButton != nullptr)
        setChildIndex(closeButton, getNumChildren() - 1);
    listCreated = true;
}

void GameIAPWindow::requestProducts()
{
    if (store != nullptr)
        store->requestProductInfo();
    setState(kLoadingState);
}

void GameIAPWindow::buildProductRows()
{
    if (rowsBuilt || list == nullptr || store == nullptr)
        return;
    const std::vector<AppStoreProduct*> records = store->getProductRecords();
    // rowsBuilt stays false here, so the next return to idle tries again once records have
    // arrived.
    if (records.empty())
        return;
    for (AppStoreProduct* record : records)
        list->addItem(createProductRow(record), false);
    if (showRestoreRow)
        list->addItem(createRestoreRow(), false);
    // Laid out once, after the last row is in.
    list->updateLayout();
    rowsBuilt = true;
}

namespace {

Button* plainRow(float rowWidth)
{
    auto* row = new Button();
    row->width = rowWidth;
    row->height = kRowHeight;
    row->setPartColorAlpha(kPartBackground, kRowColour, 1.0f, rowWidth, kRowHeight);
    return row;
}

void addRowText(Button* row, const std::string& text)
{
    auto* field = new TextField(defaultFont, 6, 8, 9);
    field->width = row->width - 10.0f;
    field->hAlignCode = TextField::kAlignLeft;
    field->setColor(kWhite);
    field->setText(text);
    // The text must be set before this, because its height centres it: in a row 80 high, a text 30
    // high sits at y 25.
    field->setPosition(kRowTextInset, (row->height - field->getTextHeight()) * 0.5f, field->z);
    row->addChild(field);
}

}  // namespace

Button* GameIAPWindow::createProductRow(AppStoreProduct* record)
{
    Button* row = plainRow(list != nullptr ? list->getInnerWidth() : width);
    // The name carries the product id; onProductPressed reads it back to know what to buy.
    row->name = record->id;
    row->addEventListener(kRowClickEvent, FunctorWrapper(this, &GameIAPWindow::onProductPressed));
    addRowText(row, record->title + ": " + record->description + "\n" + record->priceText);
    return row;
}

Button* GameIAPWindow::createRestoreRow()
{
    Button* row = plainRow(list != nullptr ? list->getInnerWidth() : width);
    row->addEventListener(kRowClickEvent, FunctorWrapper(this, &GameIAPWindow::onRestorePressed));
    addRowText(row, kRestoreText);
    return row;
}

void GameIAPWindow::onRestorePressed(Event*)
{
    // Without a store or the right to pay, the alert is shown and the state stays as it was.
    if (store == nullptr || !store->canMakePayments()) {
        showKeyedAlert(kPermissionsErrorKey);
        return;
    }
    store->restorePurchases();
    setState(kRestoringState);
}

void GameIAPWindow::onProductPressed(Event* event)
{
    // A target that is no Button gives null, and the click is ignored.
    auto* row = event != nullptr ? dynamic_cast<Button*>(static_cast<EventDispatcher*>(event->target)) : nullptr;
    if (row != nullptr)
        buyProduct(row->name);
}

void GameIAPWindow::buyProduct(const std::string& productId)
{
    if (store == nullptr || !store->canMakePayments()) {
        showKeyedAlert(kPermissionsErrorKey);
        return;
    }
    store->purchase(productId, 1);
    setState(kPurchasingState);
}

void GameIAPWindow::onPurchased(const std::string& productId)
{
    grantAndSave(productId);
}

void GameIAPWindow::grantAndSave(const std::string& productId)
{
    // The grant comes first so that the save includes it.
    applyProductGrant(productId);
    saveCurrentPlayer();
}

void GameIAPWindow::showKeyedAlert(const std::string& key) const
{
    if (topLayer != nullptr)
        topLayer->showKeyedAlertMessage(key, -1);
}

void GameIAPWindow::showAlertText(const std::string& text) const
{
    if (topLayer != nullptr)
        topLayer->showAlert(text, false, -1);
}
