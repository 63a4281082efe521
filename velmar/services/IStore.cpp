/*
 * Does the purchase bookkeeping that a platform store builds on: cached owned counts, product
 * records and a queue of result events. Counts are loaded from the purchases section into
 * ownedCounts, and the ownership queries read that cache, not the saved data. onPurchased turns a
 * result into a queued event and, for a new purchase, analytics; it leaves the owned counts alone.
 * The queue and the product records are used under one global lock, while the counts and
 * registered ids are used here without it.
 */
#include "velmar/services/IStore.h"

#include <cmath>

#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/core/Time.h"
#include "velmar/io/DataManager.h"
#include "velmar/profile/Profile.h"
#include "velmar/services/IAnalytics.h"

namespace {

// llround rounds halves away from zero: 90 seconds is 1.5 minutes and becomes "2".
std::string roundedText(double value)
{
    return std::to_string(static_cast<long long>(std::llround(value)));
}

void makeDefaultStore()
{
    if (currentStore == nullptr)
        currentStore = getDefaultStore();
}

void installDefaultStore(Event*)
{
    makeDefaultStore();
}

struct DefaultStoreRegistration {
    DefaultStoreRegistration()
    {
        getStoreLock();
        // currentStore is defined further down, but its null is a constant initialiser applied
        // before this constructor runs, so the pointer set here is not reset afterwards.
        makeDefaultStore();
        addGlobalEventListener(7, FunctorWrapper(&installDefaultStore));
    }
} defaultStoreRegistration;

}  // namespace

IStore* currentStore = nullptr;

ThreadLock& getStoreLock()
{
    static auto* lock = new ThreadLock();
    return *lock;
}

IStore* getDefaultStore()
{
    // Never destroyed: a late event may still ask for it during shut-down.
    static auto* instance = new IStore();
    return instance;
}

void setStore(IStore* store)
{
    currentStore = store != nullptr ? store : getDefaultStore();
}

AppStoreProduct::AppStoreProduct()
{
    className = "AppStoreProduct";
}

AppStoreProduct::~AppStoreProduct() = default;

IStore::IStore()
{
    className = "IStore";
}

IStore::~IStore()
{
    // The store owns both the events and the records, so pointers handed out by getProduct or
    // getProductRecords die with it.
    ThreadLockHolder hold(getStoreLock());
    for (DataEvent* event : queuedEvents)
        delete event;
    queuedEvents.clear();
    for (AppStoreProduct* product : loadedProducts)
        delete product;
    loadedProducts.clear();
}

AppStoreProduct* IStore::getProduct(const std::string& id)
{
    ThreadLockHolder hold(getStoreLock());
    for (AppStoreProduct* product : loadedProducts)
        if (product->id == id)
            return product;
    return nullptr;
}

std::vector<AppStoreProduct*> IStore::getProductRecords()
{
    ThreadLockHolder hold(getStoreLock());
    return loadedProducts;
}

void IStore::addProduct(const std::string&, bool) {}

bool IStore::hasProduct(const std::string& id)
{
    for (const std::string& registered : registeredIds)
        if (registered == id)
            return true;
    return false;
}

void IStore::requestProductInfo() {}

bool IStore::isConsumable(const std::string&)
{
    return false;
}

bool IStore::canMakePayments()
{
    return false;
}

void IStore::purchase(const std::string&, int32_t) {}

bool IStore::hasAnyPurchase()
{
    for (const auto& [id, count] : ownedCounts)
        if (count > 0)
            return true;
    return false;
}

int32_t IStore::getTotalPurchaseCount()
{
    int32_t total = 0;
    for (const auto& [id, count] : ownedCounts)
        total += count;
    return total;
}

bool IStore::isPurchased(const std::string& id)
{
    const auto found = ownedCounts.find(id);
    // An entry can hold a count of 0, so finding the id does not prove ownership.
    return found != ownedCounts.end() && found->second > 0;
}

bool IStore::isSecureCountBehind()
{
    for (const auto& [id, count] : ownedCounts) {
        if (!isConsumable(id))
            continue;
        return getSecureInt(id) < count;
    }
    return false;
}

std::map<std::string, int32_t> IStore::getPurchases()
{
    return ownedCounts;
}

void IStore::restorePurchases() {}

void IStore::addPurchaseCount(const std::string& id, int32_t quantity)
{
    // An id not seen before starts at 0, so adding 2 gives 2; a negative quantity lowers the count
    // with no floor.
    ownedCounts[id] += quantity;
}

// The persisted count replaces the cached one, so units added only through addPurchaseCount are
// lost on a reload. For a consumable, persisted 5 with secure 3 raises the secure copy to 5;
// persisted 2 with secure 5 changes neither.
void IStore::loadPurchaseCounts(const std::string& id)
{
    // The section is named in every call rather than selected, so that
    // another thread's section stays untouched.
    const auto loadOne = [this](const std::string& key) {
        const int32_t count = getDataInt(key, PurchasesSection);
        ownedCounts[key] = count;
        // A higher secure copy stays: the restore hands the difference back.
        if (isConsumable(key) && getSecureInt(key) < count)
            setSecureInt(key, count);
    };
    if (!id.empty()) {
        loadOne(id);
        return;
    }
    // Clearing first drops ids whose key has gone from the section.
    ownedCounts.clear();
    for (const std::string& key : getDataKeys(PurchasesSection))
        loadOne(key);
}

void IStore::onPurchased(const std::string& id, int32_t quantity, bool restored)
{
    auto* event = new DataEvent(kPurchaseCompleteEvent, this);
    event->stringValues["productId"] = id;
    event->intValues["quantity"] = quantity;
    event->intValues["restored"] = restored ? 1 : 0;
    // The queue takes ownership, so the event must be filled in before this call and left alone
    // after it.
    queueEvent(event);
    if (restored)
        return;

    ProfileSettings& settings = profileSettings();
    const int64_t now = getTimeSeconds();
    // The total must not include this purchase yet: 3 units owned and 2 bought give "5", but
    // calling addPurchaseCount first would give "7".
    const std::string number = std::to_string(quantity + getTotalPurchaseCount());
    const std::string minutesSince = roundedText(static_cast<double>(now - settings.lastPurchaseTime) / 60.0);
    const std::string playMinutes = roundedText(static_cast<double>(settings.playTime) / 60.0);
    IAnalytics* analytics = currentAnalytics != nullptr ? currentAnalytics : getDefaultAnalytics();
    analytics->logEventWithParameters("IAP", "Product ID", id, "Purchase Number", number,
                                      "Minutes From Last Purchase", minutesSince, "Playtime (Minutes)", playMinutes);
    analytics->logEventWithParameters("IAP: " + id, "Purchase Number", number, "Minutes From Last Purchase",
                                      minutesSince, "Playtime (Minutes)", playMinutes);
    // Set only after minutesSince is worked out, which needs the previous purchase's time.
    settings.lastPurchaseTime = static_cast<int32_t>(now);
}

bool IStore::requestReview(int32_t)
{
    return false;
}

void IStore::queueEvent(DataEvent* event)
{
    ThreadLockHolder hold(getStoreLock());
    queuedEvents.push_back(event);
}

size_t IStore::queuedEventCount()
{
    ThreadLockHolder hold(getStoreLock());
    return queuedEvents.size();
}
