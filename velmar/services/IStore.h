#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

// In-app purchases. The default instance is a store that sells nothing: it
// keeps the products it is told about and never answers a request.
class IStore : public EventDispatcher {
public:
    static constexpr int32_t kPurchaseCompletedEvent = 1233;  // "productId", "quantity"
    static constexpr int32_t kRestoreFinishedEvent = 1236;
    static constexpr int32_t kRestoreFailedEvent = 1237;      // "error"

    struct Product {
        std::string id;
        // 1 consumable (bought again and again), 0 bought once.
        int32_t kind = 0;
    };

    IStore();
    ~IStore() override;

    // Product ids are this prefix followed by a suffix.
    std::string productIdPrefix;

    // A product added again keeps its place and takes the new kind.
    virtual void addProduct(const std::string& id, int32_t kind);
    // Asks the store for the products' prices and names.
    virtual void requestProductInfo();
    const std::vector<Product>& getProducts() const { return products; }
    bool hasProduct(const std::string& id) const;

protected:
    std::vector<Product> products;
};

// The current instance; the default one until a plug-in is set.
IStore* getStore();
// Makes the instance current (null: the default one again); not owned.
void setStore(IStore* store);
