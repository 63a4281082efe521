#pragma once

#include <vector>

#include "velmar/platform/linux/LocalStoreService.h"

class IOSPluginStore;

// The product request and its delegate: asks the platform store for the
// registered products and hands the answer to the plug-in.
class AppStoreHelper : public LocalStoreProductsDelegate {
public:
    explicit AppStoreHelper(IOSPluginStore* store);
    ~AppStoreHelper() override;

    // Nothing when no product is registered.
    void requestProductData();
    void productsReceived(const std::vector<LocalStoreProduct>& products) override;
    void productsFailed(const std::string& error) override;

private:
    IOSPluginStore* store;
};
