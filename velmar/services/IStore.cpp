#include "velmar/services/IStore.h"

IStore::IStore()
{
    className = "IStore";
}

IStore::~IStore() = default;

void IStore::addProduct(const std::string& id, int32_t kind)
{
    for (Product& p : products)
        if (p.id == id) {
            p.kind = kind;
            return;
        }
    products.push_back(Product{id, kind});
}

void IStore::requestProductInfo() {}

bool IStore::hasProduct(const std::string& id) const
{
    for (const Product& p : products)
        if (p.id == id)
            return true;
    return false;
}

namespace {

IStore* currentStore = nullptr;

IStore& defaultStore()
{
    static IStore* store = new IStore();  // lives as long as the process
    return *store;
}

}  // namespace

IStore* getStore()
{
    return currentStore != nullptr ? currentStore : &defaultStore();
}

void setStore(IStore* store)
{
    currentStore = store;
}
