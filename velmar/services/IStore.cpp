#include "velmar/services/IStore.h"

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
