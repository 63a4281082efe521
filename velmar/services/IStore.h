#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/Object.h"

class DataEvent;
class ThreadLock;

// One product as the platform store described it.
class AppStoreProduct : public Object {
public:
    AppStoreProduct();
    ~AppStoreProduct() override;

    std::string id;
    std::string title;
    std::string description;
    std::string priceText;
    bool consumable = false;
};

// In-app purchases: the registered product ids and their kinds, the platform's
// product records and the units the device owns. Every store result becomes an
// event queued here and dispatched on the update thread by the plug-in. Owned
// counts persist in "Velmar.Device.Purchases"; consumables keep a second copy
// in the secure store, which outlives a reset of the saved data. The default
// instance has no platform: its platform operations do nothing.
class IStore : public EventDispatcher {
public:
    static constexpr int32_t kProductInfoLoadedEvent = 1231;
    static constexpr int32_t kProductInfoFailedEvent = 1232;  // "error"
    // "productId", "quantity", "restored"
    static constexpr int32_t kPurchaseCompleteEvent = 1233;
    static constexpr int32_t kPurchaseCancelledEvent = 1234;  // "productId"
    static constexpr int32_t kPurchaseFailedEvent = 1235;     // "error"
    static constexpr int32_t kRestoreFinishedEvent = 1236;
    static constexpr int32_t kRestoreFailedEvent = 1237;  // "error"

    static constexpr const char* kDefaultProductIdPrefix = "com.quenmarshmedia.NEED_TO_SET.";
    static constexpr const char* kNothingToRestoreText = "This device hasn't made any previous purchases!";

    IStore();
    ~IStore() override;

    // The loaded record of that id, or null.
    virtual AppStoreProduct* getProduct(const std::string& id);
    // A full product id (prefix + short name); the plug-in registers it and
    // loads its owned count.
    virtual void addProduct(const std::string& id, bool consumable);
    virtual bool hasProduct(const std::string& id);
    virtual void requestProductInfo();
    virtual bool isConsumable(const std::string& id);
    virtual bool canMakePayments();
    // A newer call replaces a purchase that has not been sent yet.
    virtual void purchase(const std::string& id, int32_t quantity);
    virtual bool hasAnyPurchase();
    virtual int32_t getTotalPurchaseCount();
    virtual bool isPurchased(const std::string& id);
    // Whether the first consumable in the owned counts has a lower secure copy.
    virtual bool isSecureCountBehind();
    virtual std::map<std::string, int32_t> getPurchases();
    virtual void restorePurchases();
    // Changes the cached count only; nothing is persisted.
    virtual void addPurchaseCount(const std::string& id, int32_t quantity);
    // Reads the persisted count of one id; an empty id reads every key again.
    virtual void loadPurchaseCounts(const std::string& id);
    // Queues 1233; a purchase (not a give-back) also reports analytics.
    virtual void onPurchased(const std::string& id, int32_t quantity, bool restored);
    // The app id is not used. True when a rating prompt will be asked for.
    virtual bool requestReview(int32_t appId);

    // Appends to the queued events under the store lock; the store owns it.
    void queueEvent(DataEvent* event);
    size_t queuedEventCount();
    // The loaded records in the order of the product response; the store keeps
    // owning them (they live until the next response).
    std::vector<AppStoreProduct*> getProductRecords();
    const std::vector<std::string>& getRegisteredIds() const { return registeredIds; }

    std::string productIdPrefix = kDefaultProductIdPrefix;

protected:
    // Guarded by the store lock.
    std::deque<DataEvent*> queuedEvents;
    std::map<std::string, int32_t> ownedCounts;
    std::vector<std::string> registeredIds;
    // Owned; guarded by the store lock.
    std::vector<AppStoreProduct*> loadedProducts;
};

ThreadLock& getStoreLock();
// The current instance; the default one until a plug-in is set.
extern IStore* currentStore;
// Made on first use, never deleted.
IStore* getDefaultStore();
// Makes the instance current (null: the default one again); not owned.
void setStore(IStore* store);
