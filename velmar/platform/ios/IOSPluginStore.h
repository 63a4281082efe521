#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "velmar/services/IStore.h"

class AppStoreHelper;
class AppStorePaymentObserver;
struct LocalStoreProduct;

// The store plug-in: requests made on the update thread (buy, restore, load
// product data, ask for a rating) become platform calls on the main thread's
// tick (global event 8), and the platform's answers become store events that
// dispatchResults hands out on the update thread (global event 14). The
// platform here is the local store service (velmar/platform/linux).
class IOSPluginStore : public IStore {
public:
    IOSPluginStore();
    ~IOSPluginStore() override;

    void addProduct(const std::string& id, bool consumable) override;
    void requestProductInfo() override;
    bool isConsumable(const std::string& id) override;
    bool canMakePayments() override;
    void purchase(const std::string& id, int32_t quantity) override;
    void restorePurchases() override;
    bool requestReview(int32_t appId) override;

    virtual void startObserver();
    virtual void stopObserver();
    virtual void dispatchResults();
    virtual void processRequests();
    virtual void clearProducts();
    virtual void releaseProducts();
    virtual void addProductRecord(const LocalStoreProduct& platformProduct);
    virtual void onProductInfoLoaded();
    virtual void onProductInfoFailed(const std::string& error);
    virtual bool isProductLoaded(const std::string& id);
    virtual int32_t getOwnedCount(const std::string& id);
    virtual void onPurchaseCancelled(const std::string& id);
    virtual void onPurchaseFailed(const std::string& error);
    virtual void onRestoreFinished();
    virtual void onRestoreFailed(const std::string& error);
    // Nothing in the system calls it.
    virtual void onStoreRedirect();

    // The platform product behind a loaded record.
    void keepPlatformProduct(const LocalStoreProduct& platformProduct);
    bool isObserving() const { return paymentObserver != nullptr; }

    // Global-event listeners.
    void onStartObserver(Event* event = nullptr);
    void onStopObserver(Event* event = nullptr);
    void onDispatchResults(Event* event = nullptr);
    void onProcessRequests(Event* event = nullptr);
    void onRedirectDue(Event* event = nullptr);

protected:
    bool restoreRequested = false;
    bool productDataRequested = false;
    bool reviewRequested = false;
    int32_t pendingPurchaseQuantity = 0;
    std::string pendingPurchaseId;
    int32_t redirectAppId = 0;
    std::map<std::string, bool> productKinds;
    bool redirectShown = false;
    AppStoreHelper* storeHelper = nullptr;
    AppStorePaymentObserver* paymentObserver = nullptr;
    std::map<std::string, LocalStoreProduct*> platformProducts;
};

// Once per program: the plug-in is created and made current at global event 6
// and removed (the default made current again) at event 3.
void registerStorePlugin();
