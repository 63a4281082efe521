/*
 * Keeps the registered currencies, the players' wallets and the product grants in one shared state
 * and routes reads, changes and payments by owner. When the owner has a wallet, the wallet holds
 * the amounts; otherwise the single-currency functions use the registered currency's global
 * amount, so a currency must be registered before that amount can change. Changes to amounts run
 * under a CurrencyChangeNotice, which raises one event when the outermost change ends. Payments
 * test the whole price first and only then subtract.
 */
#include "velmar/profile/Currencies.h"

#include <algorithm>
#include <map>
#include <vector>

#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/engine/core/EventDispatcher.h"

namespace {

struct CurrencyModule {
    std::map<std::string, GameCurrency*> registry;
    std::vector<std::string> order;  // registration order
    std::map<int32_t, GameCurrencyAmount*> wallets;
    GameCurrencyAmount* currentWallet = nullptr;
    bool costOverride = false;
    std::map<std::string, GameCurrencyAmount*> productGrants;
};

CurrencyModule& module()
{
    // Allocated on first use and never freed, so it can still be reached while other static
    // objects are destroyed at exit.
    static CurrencyModule* state = new CurrencyModule();
    return *state;
}

// The wallet an owner names; null for every owner without one (always for the
// current wallet until a session assigns it).
GameCurrencyAmount* walletOf(int32_t owner)
{
    CurrencyModule& m = module();
    if (owner == CurrencyOwner::kCurrentWallet)
        return m.currentWallet;
    auto wallet = m.wallets.find(owner);
    return wallet == m.wallets.end() ? nullptr : wallet->second;
}

int32_t clampedSum(int32_t a, int32_t b)
{
    // Added in 64 bits because signed 32-bit overflow is undefined: 2147483647 + 1 gives
    // 2147483647 instead of wrapping.
    int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// A negative price would pay the payer.
bool hasNegativeEntry(const GameCurrencyAmount& amount)
{
    for (const auto& [name, n] : amount.getEntries())
        if (n < 0)
            return true;
    return false;
}

// Without a wallet for the owner, an unregistered name changes nothing and
// tells nobody.
bool changesNothing(const std::string& name, int32_t owner)
{
    // The every-wallet owner is exempt, so a change for it raises its event even when there are no
    // wallets.
    return owner != CurrencyOwner::kEveryWallet && walletOf(owner) == nullptr && getCurrency(name) == nullptr;
}

// Visits the wallets in ascending player number. The callback must not remove wallets, which would
// invalidate the iteration.
template <class F>
void forEachWallet(F f)
{
    for (auto& [player, wallet] : module().wallets)
        f(*wallet);
}

} // namespace

GameCurrency* registerCurrency(const std::string& name, const std::string& displayName,
                               const std::string& description, const std::string& iconFrame, int32_t start,
                               int32_t maximum)
{
    CurrencyModule& m = module();
    auto existing = m.registry.find(name);
    if (existing != m.registry.end()) {
        // The registry gives up the old object and the name leaves the order list, so the
        // replacement is appended at the end as if it were new. Pointers obtained earlier from
        // getCurrency no longer lead to the registered currency.
        existing->second->release(1);
        m.registry.erase(existing);
        m.order.erase(std::remove(m.order.begin(), m.order.end(), name), m.order.end());
    }
    auto* currency = new GameCurrency();
    currency->index = static_cast<int32_t>(m.registry.size());
    currency->name = name;
    currency->displayName = displayName;
    currency->description = description;
    currency->iconFrame = iconFrame;
    currency->maximum = maximum;
    if (name == "gold" || name == "minerals")
        currency->group = kStorableCurrencyGroup;
    // A start of 500 becomes 300 under a maximum of 300 and stays 500 under a maximum of -1.
    currency->amount = maximum < 0 ? start : std::min(maximum, start);
    m.registry[name] = currency;
    m.order.push_back(name);
    return currency;
}

GameCurrency* getCurrency(const std::string& name)
{
    auto currency = module().registry.find(name);
    return currency == module().registry.end() ? nullptr : currency->second;
}

std::vector<std::string> getCurrencyNamesInGroup(int32_t group)
{
    std::vector<std::string> names;
    for (const auto& [name, currency] : module().registry)
        if (currency->group == group)
            names.push_back(name);
    return names;
}

const std::vector<std::string>& getCurrencyOrder()
{
    return module().order;
}

void clearCurrencies()
{
    // Product grants, the cost override and the listeners are left as they are.
    clearWallets();
    CurrencyModule& m = module();
    for (auto& [name, currency] : m.registry)
        currency->release(1);
    m.registry.clear();
    m.order.clear();
}

int32_t getCurrencyMax(const std::string& name)
{
    // An unregistered name answers -1, the same as a currency registered with a maximum of -1;
    // callers that must tell them apart use getCurrency.
    GameCurrency* currency = getCurrency(name);
    return currency ? currency->maximum : -1;
}

int32_t getCurrencyAmount(const std::string& name, int32_t owner)
{
    if (owner == CurrencyOwner::kEveryWallet) {
        int32_t sum = 0;
        // The sum stops at the 32-bit limits. It adds up what the wallets hold and does not look
        // at the cost override.
        forEachWallet([&](GameCurrencyAmount& w) { sum = clampedSum(sum, w.get(name)); });
        return sum;
    }
    // A wallet reads as unlimited for any name under the override, while an unregistered name
    // without a wallet still reads 0 below.
    if (GameCurrencyAmount* wallet = walletOf(owner))
        return isCostOverride() ? GameCurrencyAmount::kUnlimitedAmount : wallet->get(name);
    GameCurrency* currency = getCurrency(name);
    if (!currency)
        return 0;
    return isCostOverride() ? GameCurrencyAmount::kUnlimitedAmount : currency->amount;
}

namespace {
// Raises kCurrencyAmountsChanged once when the outermost change is done, so
// that an amount taken currency by currency tells its listeners once.
int32_t currencyChangeDepth = 0;
// Changes nest by depth: takeAmount on two global currencies goes 1, 2, 1, 2, 1, 0, and only the
// final 0 raises the event. Each function that changes amounts holds one of these as a local, so
// early returns are counted down as well.
struct CurrencyChangeNotice {
    CurrencyChangeNotice() { ++currencyChangeDepth; }
    ~CurrencyChangeNotice()
    {
        // The depth is lowered before the dispatch, so a listener that changes an amount itself
        // starts a new outermost change and causes another event.
        if (--currencyChangeDepth == 0)
            currencyDispatcher().dispatchEvent(kCurrencyAmountsChanged);
    }
    CurrencyChangeNotice(const CurrencyChangeNotice&) = delete;
    CurrencyChangeNotice& operator=(const CurrencyChangeNotice&) = delete;
};
} // namespace

EventDispatcher& currencyDispatcher()
{
    // Built on first use, so listeners can be added before anything else in this code has run.
    static EventDispatcher dispatcher;
    return dispatcher;
}

void addCurrencyListener(int32_t eventType, const FunctorWrapper& listener)
{
    currencyDispatcher().addEventListener(eventType, listener);
}

void removeCurrencyListener(int32_t eventType, const FunctorWrapper& listener)
{
    currencyDispatcher().removeEventListener(eventType, listener);
}

void setCurrencyAmount(const std::string& name, int32_t n, int32_t owner)
{
    if (changesNothing(name, owner))
        return;
    const CurrencyChangeNotice notice;
    if (owner == CurrencyOwner::kEveryWallet) {
        forEachWallet([&](GameCurrencyAmount& w) { w.set(name, n); });
        return;
    }
    if (GameCurrencyAmount* wallet = walletOf(owner)) {
        wallet->set(name, n);
        return;
    }
    GameCurrency* currency = getCurrency(name);
    if (!currency)
        return;
    int32_t v = n;
    // A maximum of 0 or below does not limit the amount. The minimum is applied after the maximum
    // and wins if the two conflict.
    if (currency->maximum > 0 && currency->maximum < n)
        v = currency->maximum;
    currency->amount = std::max(v, currency->minimum);
}

void addToCurrency(const std::string& name, int32_t n, int32_t owner)
{
    if (changesNothing(name, owner))
        return;
    const CurrencyChangeNotice notice;
    if (owner == CurrencyOwner::kEveryWallet) {
        forEachWallet([&](GameCurrencyAmount& w) { w.add(name, n); });
        return;
    }
    if (GameCurrencyAmount* wallet = walletOf(owner)) {
        wallet->add(name, n);
        return;
    }
    GameCurrency* currency = getCurrency(name);
    if (!currency)
        return;
    int32_t a = clampedSum(currency->amount, n);
    // With a maximum of 100, 90 + 20 gives 100; with a maximum of -1 it gives 110. The minimum is
    // not applied here, unlike in setCurrencyAmount and takeFromCurrency.
    currency->amount = (currency->maximum < 1 || a < currency->maximum) ? a : currency->maximum;
}

void takeFromCurrency(const std::string& name, int32_t n, int32_t owner)
{
    if (changesNothing(name, owner))
        return;
    const CurrencyChangeNotice notice;
    if (owner == CurrencyOwner::kEveryWallet) {
        forEachWallet([&](GameCurrencyAmount& w) { w.subtract(name, n); });
        return;
    }
    if (GameCurrencyAmount* wallet = walletOf(owner)) {
        wallet->subtract(name, n);
        return;
    }
    GameCurrency* currency = getCurrency(name);
    if (!currency)
        return;
    // Taking more than is held is not refused: 30 - 50 with a minimum of 0 leaves 0, and the
    // caller is not told. Use payCurrency where a shortfall must stop the purchase.
    currency->amount = std::max(clampedSum(currency->amount, -n), currency->minimum);
}

void addAmount(const GameCurrencyAmount& amount, int32_t owner)
{
    // An amount without entries still raises the event.
    const CurrencyChangeNotice notice;
    if (owner == CurrencyOwner::kEveryWallet) {
        forEachWallet([&](GameCurrencyAmount& w) { w.addAll(amount); });
        return;
    }
    if (GameCurrencyAmount* wallet = walletOf(owner)) {
        wallet->addAll(amount);
        return;
    }
    for (const auto& [name, n] : amount.getEntries())
        addToCurrency(name, n, CurrencyOwner::kCurrentWallet);
}

void takeAmount(const GameCurrencyAmount& amount, int32_t owner)
{
    const CurrencyChangeNotice notice;
    if (owner == CurrencyOwner::kEveryWallet) {
        forEachWallet([&](GameCurrencyAmount& w) { w.subtractAll(amount); });
        return;
    }
    if (GameCurrencyAmount* wallet = walletOf(owner)) {
        wallet->subtractAll(amount);
        return;
    }
    for (const auto& [name, n] : amount.getEntries())
        takeFromCurrency(name, n, CurrencyOwner::kCurrentWallet);
}

bool canAffordCurrency(const std::string& name, int32_t n, int32_t owner)
{
    if (owner == CurrencyOwner::kEveryWallet) {
        // Wallets are tested one by one, never as a sum, and a single failure decides the answer.
        // With no wallets the answer is true.
        bool all = true;
        forEachWallet([&](GameCurrencyAmount& w) { all = all && w.has(name, n); });
        return all;
    }
    if (GameCurrencyAmount* wallet = walletOf(owner))
        return isCostOverride() || wallet->has(name, n);
    return isCostOverride() || getCurrencyAmount(name, owner) >= n;
}

bool canAffordAmount(const GameCurrencyAmount& amount, int32_t owner)
{
    if (owner == CurrencyOwner::kEveryWallet) {
        bool all = true;
        forEachWallet([&](GameCurrencyAmount& w) { all = all && w.covers(amount); });
        return all;
    }
    if (GameCurrencyAmount* wallet = walletOf(owner))
        return isCostOverride() || wallet->covers(amount);
    return canAffordGlobal(amount);
}

bool canAffordGlobal(const GameCurrencyAmount& amount)
{
    if (isCostOverride())
        return true;
    // An unlimited price can never be paid from the global amounts.
    if (amount.unlimited)
        return false;
    // An amount without entries passes. When there is no current wallet, an unregistered name
    // reads 0, so a positive price in it cannot be paid.
    for (const auto& [name, n] : amount.getEntries())
        if (getCurrencyAmount(name, CurrencyOwner::kCurrentWallet) < n)
            return false;
    return true;
}

bool payCurrency(const std::string& name, int32_t n, int32_t owner)
{
    // The price is tested before anything is taken, so a refused payment changes nothing and
    // raises no event.
    if (n < 0 || !canAffordCurrency(name, n, owner))
        return false;
    if (owner == CurrencyOwner::kEveryWallet) {
        const CurrencyChangeNotice notice;
        forEachWallet([&](GameCurrencyAmount& w) { w.subtract(name, n); });
    } else if (!isCostOverride())
        takeFromCurrency(name, n, owner);
    return true;
}

bool payAmount(const GameCurrencyAmount& amount, int32_t owner)
{
    // All currencies are tested before the first is taken: a price of 10 gold and 5 minerals with
    // only 3 minerals held takes no gold either.
    if (hasNegativeEntry(amount) || !canAffordAmount(amount, owner))
        return false;
    if (owner == CurrencyOwner::kEveryWallet || !isCostOverride())
        takeAmount(amount, owner);
    return true;
}

void setWallet(int32_t player, const GameCurrencyAmount* start)
{
    // The event is raised even when an existing wallet is left as it is.
    const CurrencyChangeNotice notice;
    CurrencyModule& m = module();
    auto existing = m.wallets.find(player);
    if (existing != m.wallets.end()) {
        if (start) {
            // Refilled in place rather than replaced, so pointers from getWallet and the current
            // wallet stay valid.
            existing->second->clear();
            existing->second->addAll(*start);
        }
        return;
    }
    auto* wallet = new GameCurrencyAmount();
    if (start)
        wallet->addAll(*start);
    m.wallets[player] = wallet;
}

GameCurrencyAmount* getWallet(int32_t player)
{
    // Accepts kCurrentWallet as well as a player number. The wallet stays owned by this module, so
    // the pointer must not be used after clearWallets.
    return walletOf(player);
}

void clearWallets()
{
    CurrencyModule& m = module();
    // No change event is raised here; callers whose listeners show wallet amounts have to follow
    // with a change of their own.
    for (auto& [player, wallet] : m.wallets)
        wallet->release(1);
    m.wallets.clear();
    // Reset with the wallets, so that later lookups do not reach one that was released.
    m.currentWallet = nullptr;
}

void createPlayerWallets(const GameCurrencyAmount& start)
{
    // This also drops the current wallet, so a session has to assign it after this call, not
    // before.
    clearWallets();
    // The local player may be among the joined players too. The second setWallet empties the
    // wallet before filling it, so a start of 100 stays 100 instead of becoming 200. Each call
    // raises its own event.
    setWallet(getNetworkLocalPlayerNumber(), &start);
    for (GNPlayer* player : currentGameNetwork->getJoinedPlayers())
        if (player)
            setWallet(player->playerNumber, &start);
}

void addProductGrant(const std::string& productId, const std::string& name, int32_t n)
{
    // A reference to the map's slot: a new product starts as null and gets its amount here, and
    // later calls for the same product add to that amount.
    GameCurrencyAmount*& grant = module().productGrants[productId];
    if (grant == nullptr)
        grant = new GameCurrencyAmount();
    grant->add(name, n);
}

void applyProductGrant(const std::string& productId)
{
    // The grant is kept after it is applied, so applying the same product again adds it again.
    if (const GameCurrencyAmount* grant = getProductGrant(productId))
        addAmount(*grant, CurrencyOwner::kCurrentWallet);
}

const GameCurrencyAmount* getProductGrant(const std::string& productId)
{
    const auto& grants = module().productGrants;
    const auto grant = grants.find(productId);
    return grant == grants.end() ? nullptr : grant->second;
}

void clearProductGrants()
{
    // Pointers handed out by getProductGrant must not be used after this.
    for (auto& [id, grant] : module().productGrants)
        grant->release(1);
    module().productGrants.clear();
}

void setCostOverride(bool on)
{
    // No stored amount changes, so no event is raised; a display that shows amounts has to be
    // refreshed separately.
    module().costOverride = on;
}

bool isCostOverride()
{
    return module().costOverride;
}
