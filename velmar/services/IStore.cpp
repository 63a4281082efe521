#include "velmar/services/IStore.h"

#include "velmar/engine/core/DataEvent.h"
#include "velmar/io/DataManager.h"

IStore::IStore()
{
    className = "IStore";
}

IStore::~IStore() = default;

void IStore::addProduct(const std::string& suffix, int32_t kind)
{
    const std::string id = productIdPrefix + suffix;
    if (findProduct(id) == nullptr)
        products.push_back({id, kind});
}

void IStore::requestProductInfo()
{
    ++productInfoRequests;
}

bool IStore::requestReview()
{
    return false;
}

const IStore::Product* IStore::findProduct(const std::string& id) const
{
    for (const Product& product : products)
        if (product.id == id)
            return &product;
    return nullptr;
}

IStore* getDefaultStore()
{
    // Never destroyed: a late event may still ask for it during shut-down.
    static auto* instance = new IStore();
    return instance;
}

IStore* currentStore = getDefaultStore();

void setStore(IStore* store)
{
    currentStore = store != nullptr ? store : getDefaultStore();
}

void IStore::restorePurchases()
{
    // No store to ask: nothing can be restored.
    DataEvent failed(kRestoreFailedEvent, this);
    failed.stringValues["error"] = "No store is available on this device.";
    dispatchEventObject(&failed);
}

std::map<std::string, int32_t> IStore::getPurchases() const
{
    return purchaseCounts;
}

void IStore::loadPurchaseCounts()
{
    purchaseCounts.clear();
    for (const Product& product : products) {
        const int32_t count = getDataInt(product.id, PurchasesSection);
        if (count > 0)
            purchaseCounts[product.id] = count;
    }
}

void IStore::onPurchased(const std::string& productId, int32_t count, bool)
{
    if (count <= 0)
        return;
    const int32_t total = getPurchaseCount(productId) + count;
    purchaseCounts[productId] = total;
    setDataInt(productId, total, PurchasesSection);
}

int32_t IStore::getPurchaseCount(const std::string& productId) const
{
    const auto found = purchaseCounts.find(productId);
    return found == purchaseCounts.end() ? 0 : found->second;
}
