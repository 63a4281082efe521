/*
 * Asks the platform store about the registered products and copies its answer into the plug-in.
 * The answer comes back through productsReceived or productsFailed.
 */
#include "velmar/platform/ios/AppStoreHelper.h"

#include <set>

#include "velmar/platform/ios/IOSPluginStore.h"

AppStoreHelper::AppStoreHelper(IOSPluginStore* store) : store(store) {}

AppStoreHelper::~AppStoreHelper()
{
    // The service holds this object as its delegate, so open requests must end before it goes.
    LocalStoreService::instance().cancelProductsRequests(this);
}

void AppStoreHelper::requestProductData()
{
    // With nothing registered no request starts, so neither callback follows.
    const std::vector<std::string>& registered = store->getRegisteredIds();
    if (registered.empty())
        return;
    // The set removes duplicates: "a", "b", "a" asks for two products.
    LocalStoreService::instance().startProductsRequest(std::set<std::string>(registered.begin(), registered.end()),
                                                       this);
}

void AppStoreHelper::productsReceived(const std::vector<LocalStoreProduct>& products)
{
    // The previous answer's products go first, or they would mix with the new ones.
    store->releaseProducts();
    for (const LocalStoreProduct& product : products) {
        // Every product gets a record, but only one with an id is kept as a platform product.
        store->addProductRecord(product);
        if (!product.id.empty())
            store->keepPlatformProduct(product);
    }
    // Comes after the loop, so listeners find the full list.
    store->onProductInfoLoaded();
}

void AppStoreHelper::productsFailed(const std::string& error)
{
    store->onProductInfoFailed(error);
}
