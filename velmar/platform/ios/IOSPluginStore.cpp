/*
 * Runs in-app purchases between the game and LocalStoreService. Calls such as purchase() only note
 * a request under the store lock; the tick on global event 8 sends it, and global event 14
 * delivers the results. The outcome methods queue DataEvents rather than calling listeners, so
 * purchase counts change in one place, dispatchResults(). A count is held three times, in the
 * saved data, in ownedCounts and, for consumables, in a secure copy that a restore uses to give
 * lost units back.
 */
#include "velmar/platform/ios/IOSPluginStore.h"

#include <algorithm>
#include <cstdio>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/io/DataManager.h"
#include "velmar/platform/ios/AppStoreHelper.h"
#include "velmar/platform/ios/AppStorePaymentObserver.h"
#include "velmar/platform/linux/LocalStoreService.h"
#include "velmar/services/Device.h"
#include "velmar/services/INetworking.h"

namespace {

// The payment sheet takes the input while it is up.
void beginSystemOverlay()
{
    // There may be no mouse yet, or none any more, so both overlay helpers do nothing then.
    if (currentMouse != nullptr)
        currentMouse->suspendForSystemView();
}

void endSystemOverlay()
{
    if (currentMouse != nullptr)
        currentMouse->resumeAfterSystemView();
}

IOSPluginStore* plugin = nullptr;

void createStorePlugin(Event*)
{
    // This takes over ownership from whatever store was current and deletes it, except for the
    // shared default and the plug-in itself, which a repeated event would find already current.
    if (currentStore != nullptr && currentStore != getDefaultStore() && currentStore != plugin)
        delete currentStore;
    if (plugin == nullptr)
        plugin = new IOSPluginStore();
    setStore(plugin);
}

void removeStorePlugin(Event*)
{
    // The pointer is withdrawn before the delete so that currentStore isn't left dangling; a store
    // installed by someone else is left alone.
    if (currentStore == plugin)
        setStore(nullptr);
    delete plugin;
    plugin = nullptr;
}

}  // namespace

IOSPluginStore::IOSPluginStore()
{
    className = "IOSPluginStore";
    addGlobalEventListener(1, FunctorWrapper(this, &IOSPluginStore::onStartObserver));
    addGlobalEventListener(2, FunctorWrapper(this, &IOSPluginStore::onStopObserver));
    addGlobalEventListener(14, FunctorWrapper(this, &IOSPluginStore::onDispatchResults));
    addGlobalEventListener(8, FunctorWrapper(this, &IOSPluginStore::onProcessRequests));
}

IOSPluginStore::~IOSPluginStore()
{
    // These must mirror the constructor's pairs of event number and method. The wrappers hold this
    // object's address, so one left behind would be called on a destroyed plug-in, as would a
    // redirect call still scheduled.
    removeGlobalEventListener(1, FunctorWrapper(this, &IOSPluginStore::onStartObserver));
    removeGlobalEventListener(2, FunctorWrapper(this, &IOSPluginStore::onStopObserver));
    removeGlobalEventListener(14, FunctorWrapper(this, &IOSPluginStore::onDispatchResults));
    removeGlobalEventListener(8, FunctorWrapper(this, &IOSPluginStore::onProcessRequests));
    cancelScheduledCall(FunctorWrapper(this, &IOSPluginStore::onRedirectDue), -1);
    // Both pointers are null if the stop event has already run, and the teardown isn't repeated.
    if (paymentObserver != nullptr || storeHelper != nullptr)
        stopObserver();
    for (auto& [id, product] : platformProducts)
        delete product;
    platformProducts.clear();
}

void IOSPluginStore::onStartObserver(Event*)
{
    startObserver();
}

void IOSPluginStore::onStopObserver(Event*)
{
    stopObserver();
}

void IOSPluginStore::onDispatchResults(Event*)
{
    dispatchResults();
}

void IOSPluginStore::onProcessRequests(Event*)
{
    // The platform store answers what was asked on an earlier tick first, so
    // that a request sent below completes on the next tick.
    LocalStoreService::instance().runPending();
    processRequests();
}

void IOSPluginStore::onRedirectDue(Event*)
{
    onStoreRedirect();
}

// ---- the interface ------------------------------------------------------------

void IOSPluginStore::addProduct(const std::string& id, bool consumable)
{
    if (!hasProduct(id))
        registeredIds.push_back(id);
    // Adding an id again changes its kind and reloads its counts without listing it twice.
    productKinds[id] = consumable;
    loadPurchaseCounts(id);
}

void IOSPluginStore::requestProductInfo()
{
    ThreadLockHolder hold(getStoreLock());
    productDataRequested = true;
}

bool IOSPluginStore::isConsumable(const std::string& id)
{
    const auto found = productKinds.find(id);
    // An id that was never added counts as consumable.
    return found == productKinds.end() || found->second;
}

bool IOSPluginStore::canMakePayments()
{
    return LocalStoreService::instance().canMakePayments();
}

void IOSPluginStore::purchase(const std::string& id, int32_t quantity)
{
    ThreadLockHolder hold(getStoreLock());
    // There is one slot, not a queue: a second purchase before the next tick replaces the first.
    pendingPurchaseId = id;
    pendingPurchaseQuantity = quantity;
}

void IOSPluginStore::restorePurchases()
{
    ThreadLockHolder hold(getStoreLock());
    restoreRequested = true;
}

// True means that the request was noted, not that a prompt was shown; the argument is ignored.
bool IOSPluginStore::requestReview(int32_t)
{
    // The rating prompt exists on every system here that is new enough.
    if (!systemAtLeast6)
        return false;
    ThreadLockHolder hold(getStoreLock());
    reviewRequested = true;
    return true;
}

// ---- the plug-in ----------------------------------------------------------------

void IOSPluginStore::startObserver()
{
    // Each object is made only if missing, so a repeated start doesn't register a second observer
    // with the store service.
    if (storeHelper == nullptr)
        storeHelper = new AppStoreHelper(this);
    if (paymentObserver == nullptr) {
        paymentObserver = new AppStorePaymentObserver(this);
        LocalStoreService::instance().addObserver(paymentObserver);
    }
}

void IOSPluginStore::stopObserver()
{
    if (paymentObserver != nullptr) {
        // The service must let go of the observer before it is deleted, or it would keep a pointer
        // to freed memory.
        LocalStoreService::instance().removeObserver(paymentObserver);
        delete paymentObserver;
        paymentObserver = nullptr;
    }
    delete storeHelper;
    storeHelper = nullptr;
    removeAllEventListeners();
    // Only the records in loadedProducts go here. The platform's copies in platformProducts stay
    // until the destructor, so a purchase can still find its product.
    releaseProducts();
}

void IOSPluginStore::dispatchResults()
{
    if (redirectShown) {
        // onStoreRedirect() clears the id once it has opened the page, so an id still set here
        // means the scheduled redirect hasn't run and has to be cancelled.
        if (redirectAppId != 0) {
            cancelScheduledCall(FunctorWrapper(this, &IOSPluginStore::onRedirectDue), -1);
            redirectAppId = 0;
        }
        if (topLayer != nullptr)
            topLayer->closeAlert("loading");
        redirectShown = false;
    }

    // The batch opens at the first completed purchase and closes after the drain, so several
    // purchases share one batch and a drain without any opens none.
    bool batchOpen = false;
    for (;;) {
        DataEvent* event = nullptr;
        {
            // The lock covers only the pop. Listeners run without it, and events queued while this
            // loop runs are picked up by the same loop.
            ThreadLockHolder hold(getStoreLock());
            if (queuedEvents.empty())
                break;
            event = queuedEvents.front();
            queuedEvents.pop_front();
        }
        if (event->type == kPurchaseCompleteEvent) {
            const std::string id = event->stringValues["productId"];
            const int32_t quantity = event->intValues["quantity"];
            const bool restored = event->intValues["restored"] != 0;
            endSystemOverlay();
            if (!batchOpen) {
                beginDataBatch();
                batchOpen = true;
            }
            // A count that went missing or below zero still ends at one unit.
            const int32_t stored = std::max(1, getDataInt(id, PurchasesSection) + quantity);
            setDataInt(id, stored, PurchasesSection);
            if (isConsumable(id)) {
                // A restored unit is already in the secure copy, so only new purchases add to it.
                // With 2 saved and 2 secure, buying 3 makes both 5; the max keeps the secure copy
                // from falling behind the saved count.
                const int32_t secure = getSecureInt(id) + (restored ? 0 : quantity);
                setSecureInt(id, std::max(secure, stored));
            }
            ownedCounts[id] = stored;
            // Listeners are told after the counts are stored, so getOwnedCount() already includes
            // the purchase.
            dispatchEventObject(event);
        } else if (event->type == kRestoreFinishedEvent) {
            // Consumables whose secure copy is ahead of the saved count come
            // back as given-back units, behind this event in the same drain.
            const std::map<std::string, int32_t> counted = ownedCounts;
            for (const std::string& id : registeredIds) {
                if (!isConsumable(id))
                    continue;
                const int32_t secure = getSecureInt(id);
                const auto found = counted.find(id);
                const int32_t count = found == counted.end() ? 0 : found->second;
                // With 7 secure and 4 counted, 3 units are given back. Flagged as restored, they
                // raise a saved count of 4 to 7 and leave the secure copy at 7, so a second
                // restore finds no difference.
                if (secure >= 1 && secure - count >= 1)
                    onPurchased(id, secure - count, true);
            }
            dispatchEventObject(event);
        } else {
            dispatchEventObject(event);
        }
        delete event;
    }
    if (batchOpen)
        endDataBatch();
}

void IOSPluginStore::processRequests()
{
    std::string purchaseId;
    int32_t purchaseQuantity = 0;
    bool restore = false;
    bool productData = false;
    bool review = false;
    {
        // One request per tick, in this order; the others wait.
        ThreadLockHolder hold(getStoreLock());
        // A quantity of zero or less is not sent, and it doesn't hold up the requests below.
        if (!pendingPurchaseId.empty() && pendingPurchaseQuantity > 0) {
            purchaseId = pendingPurchaseId;
            purchaseQuantity = pendingPurchaseQuantity;
            pendingPurchaseId.clear();
            pendingPurchaseQuantity = 0;
        } else if (restoreRequested) {
            restore = true;
            restoreRequested = false;
        } else if (productDataRequested) {
            productData = true;
            productDataRequested = false;
        } else if (reviewRequested) {
            review = true;
            reviewRequested = false;
        }
    }

    if (!purchaseId.empty()) {
        // Without payments the purchase is dropped: the windows ask first.
        if (!canMakePayments())
            return;
        // The overlay begins before the availability check because onPurchaseFailed() ends it; the
        // two calls have to stay paired.
        beginSystemOverlay();
        if (platformProducts.find(purchaseId) == platformProducts.end()) {
            // The store never described it, so no payment can be made for it.
            onPurchaseFailed("The product " + purchaseId + " is not available from the store.");
            return;
        }
        LocalStoreService::instance().addPayment(purchaseId, purchaseQuantity, !isConsumable(purchaseId));
        return;
    }
    if (restore) {
        // Only loaded products count here. One non-consumable is enough to ask the platform; with
        // consumables alone, a positive secure count finishes the restore locally, and
        // dispatchResults() then works out the units. With neither, for instance before any
        // product has loaded, the restore fails.
        bool anyKept = false;
        bool anySecure = false;
        {
            ThreadLockHolder hold(getStoreLock());
            for (const AppStoreProduct* product : loadedProducts) {
                if (!product->consumable)
                    anyKept = true;
                else if (getSecureInt(product->id) > 0)
                    anySecure = true;
            }
        }
        if (anyKept)
            LocalStoreService::instance().restoreCompletedTransactions();
        else if (anySecure)
            onRestoreFinished();
        else
            onRestoreFailed(kNothingToRestoreText);
        return;
    }
    if (productData) {
        if (storeHelper != nullptr)
            storeHelper->requestProductData();
        return;
    }
    if (review)
        LocalStoreService::instance().requestReview();
}

void IOSPluginStore::clearProducts()
{
    // With the kinds gone, isConsumable() answers true for every id until it is added again.
    registeredIds.clear();
    productKinds.clear();
}

void IOSPluginStore::releaseProducts()
{
    ThreadLockHolder hold(getStoreLock());
    for (AppStoreProduct* product : loadedProducts)
        delete product;
    loadedProducts.clear();
}

void IOSPluginStore::addProductRecord(const LocalStoreProduct& platformProduct)
{
    // A product without an id, price or currency gets no record.
    if (platformProduct.id.empty() || !platformProduct.hasPrice || platformProduct.currencyCode.empty())
        return;
    auto* record = new AppStoreProduct();
    record->id = platformProduct.id;
    record->title = platformProduct.title.empty() ? std::string("Error") : platformProduct.title;
    record->description = platformProduct.description.empty() ? std::string("Error") : platformProduct.description;
    // The kind is fixed when the record is made, so the id should have been added before its
    // product data arrives.
    record->consumable = isConsumable(record->id);
    char text[64];
    const float price = static_cast<float>(platformProduct.price);
    // A price of 1.99 reads "$1.99" in USD and "1.99 EUR" in EUR.
    if (platformProduct.currencyCode == "USD")
        std::snprintf(text, sizeof text, "$%.2f", price);
    else
        std::snprintf(text, sizeof text, "%.2f %s", price, platformProduct.currencyCode.c_str());
    record->priceText = text;
    ThreadLockHolder hold(getStoreLock());
    loadedProducts.push_back(record);
}

void IOSPluginStore::keepPlatformProduct(const LocalStoreProduct& platformProduct)
{
    // The lookup inserts a null entry for a new id. A known product is overwritten in place, so
    // its address stays the same.
    LocalStoreProduct*& kept = platformProducts[platformProduct.id];
    if (kept == nullptr)
        kept = new LocalStoreProduct(platformProduct);
    else
        *kept = platformProduct;
}

void IOSPluginStore::onProductInfoLoaded()
{
    queueEvent(new DataEvent(kProductInfoLoadedEvent, this));
}

void IOSPluginStore::onProductInfoFailed(const std::string& error)
{
    auto* event = new DataEvent(kProductInfoFailedEvent, this);
    event->stringValues["error"] = error;
    queueEvent(event);
}

bool IOSPluginStore::isProductLoaded(const std::string& id)
{
    return getProduct(id) != nullptr;
}

int32_t IOSPluginStore::getOwnedCount(const std::string& id)
{
    const auto found = ownedCounts.find(id);
    return found == ownedCounts.end() ? 0 : found->second;
}

void IOSPluginStore::onPurchaseCancelled(const std::string& id)
{
    // Input comes back at once, while listeners hear of the cancellation only when the queue is
    // drained.
    endSystemOverlay();
    auto* event = new DataEvent(kPurchaseCancelledEvent, this);
    event->stringValues["productId"] = id;
    queueEvent(event);
}

void IOSPluginStore::onPurchaseFailed(const std::string& error)
{
    endSystemOverlay();
    auto* event = new DataEvent(kPurchaseFailedEvent, this);
    event->stringValues["error"] = error;
    queueEvent(event);
}

void IOSPluginStore::onRestoreFinished()
{
    queueEvent(new DataEvent(kRestoreFinishedEvent, this));
}

void IOSPluginStore::onRestoreFailed(const std::string& error)
{
    auto* event = new DataEvent(kRestoreFailedEvent, this);
    event->stringValues["error"] = error;
    queueEvent(event);
}

void IOSPluginStore::onStoreRedirect()
{
    // The flag makes the next dispatchResults() close the "loading" alert.
    redirectShown = true;
    if (topLayer != nullptr)
        topLayer->showAlert("There was an error loading from the AppStore, so we had to redirect you. Sorry!", false,
                            -1);
    getNetworking()->openReviewPage(redirectAppId);
    // Cleared only after the page has been opened with it; zero marks that no redirect is waiting.
    redirectAppId = 0;
}

void registerStorePlugin()
{
    // A second call would otherwise add both listeners again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    addGlobalEventListener(6, FunctorWrapper(&createStorePlugin));
    addGlobalEventListener(3, FunctorWrapper(&removeStorePlugin));
}
