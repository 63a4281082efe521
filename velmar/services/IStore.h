#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

// In-app purchases. The default instance knows no store: product requests
// and purchases fail later through the same events a store plug-in sends.
class IStore : public EventDispatcher {
public:
    static constexpr int32_t kPurchaseCompleteEvent = 1233;
    static constexpr int32_t kRestoreFinishedEvent = 1236;
    static constexpr int32_t kRestoreFailedEvent = 1237; // "error"

    struct Product {
        std::string id;  // the prefix followed by the suffix
        int32_t kind = 0;  // 1 consumable, 0 not
    };

    IStore();
    ~IStore() override;

    // Registered once each; a suffix given twice keeps its first kind.
    virtual void addProduct(const std::string& suffix, int32_t kind);
    virtual void requestProductInfo();
    // Asks the system for its rating prompt; whether one was shown (none here).
    virtual bool requestReview();

    // Asks the store for earlier purchases; the answer is event 1236 or
    // 1237. The default store has none to give and answers 1237 at once.
    virtual void restorePurchases();
    // Owned counts by product id, as the device store keeps them.
    virtual std::map<std::string, int32_t> getPurchases() const;
    // Reads the stored count of every product again.
    virtual void loadPurchaseCounts();
    // Grants a bought or restored product: its count grows by that much.
    virtual void onPurchased(const std::string& productId, int32_t count, bool restored);
    int32_t getPurchaseCount(const std::string& productId) const;

    const std::vector<Product>& getProducts() const { return products; }
    const Product* findProduct(const std::string& id) const;

    // Put before every product suffix.
    std::string productIdPrefix;
    // Times the product information was asked for.
    int32_t productInfoRequests = 0;

protected:
    std::vector<Product> products;
    std::map<std::string, int32_t> purchaseCounts;
};

// The current instance; the default one until a plug-in is set.
extern IStore* currentStore;
IStore* getDefaultStore();
// Makes the instance current (null: the default one again); not owned.
void setStore(IStore* store);
