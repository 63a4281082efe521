#pragma once

#include <cstdint>
#include <string>
#include <vector>

class EventDispatcher;
class FunctorWrapper;
class GameCurrency;
class GameCurrencyAmount;

// The game's resources. Owner arguments: -2 every wallet, -1 the current
// wallet, n >= 0 the wallet of player n. Without such a wallet the registered
// currency's global amount is used (for -2: the existing wallets only).
namespace CurrencyOwner {
constexpr int32_t kEveryWallet = -2;
constexpr int32_t kCurrentWallet = -1;
}

// Replaces a currency of the same name; the start amount is lowered to a
// maximum of 0 or more.
GameCurrency* registerCurrency(const std::string& name, const std::string& displayName,
                               const std::string& description, const std::string& iconFrame, int32_t start,
                               int32_t maximum);
GameCurrency* getCurrency(const std::string& name);
// "gold" and "minerals" form group 10, the resources a crate holds.
constexpr int32_t kStorableCurrencyGroup = 10;
// The names of the registered currencies of a group, in registry (name) order.
std::vector<std::string> getCurrencyNamesInGroup(int32_t group);
// Every registered name in registration order: the order of texts and labels.
const std::vector<std::string>& getCurrencyOrder();
// Releases every currency and wallet.
void clearCurrencies();

int32_t getCurrencyMax(const std::string& name);
int32_t getCurrencyAmount(const std::string& name, int32_t owner);
void setCurrencyAmount(const std::string& name, int32_t n, int32_t owner);
void addToCurrency(const std::string& name, int32_t n, int32_t owner);
void takeFromCurrency(const std::string& name, int32_t n, int32_t owner);
void addAmount(const GameCurrencyAmount& amount, int32_t owner);
void takeAmount(const GameCurrencyAmount& amount, int32_t owner);
bool canAffordCurrency(const std::string& name, int32_t n, int32_t owner);
bool canAffordAmount(const GameCurrencyAmount& amount, int32_t owner);
bool canAffordGlobal(const GameCurrencyAmount& amount);
bool payCurrency(const std::string& name, int32_t n, int32_t owner);
bool payAmount(const GameCurrencyAmount& amount, int32_t owner);

// Wallets exist only during a multiplayer game. With a start amount an
// existing wallet is emptied and refilled; without one it stays as it is.
void setWallet(int32_t player, const GameCurrencyAmount* start);
GameCurrencyAmount* getWallet(int32_t player);
void clearWallets();
// clearWallets, then one wallet from the start amount for the local player and
// for every joined player of the game network.
void createPlayerWallets(const GameCurrencyAmount& start);

// Unlimited resources: while set every affordability test passes, every
// payment succeeds without taking anything, and the current owner and a single
// player read GameCurrencyAmount::kUnlimitedAmount of each currency.
void setCostOverride(bool on);
bool isCostOverride();

// What a store product (its full id) grants when bought.
void addProductGrant(const std::string& productId, const std::string& name, int32_t n);
// Adds the product's grant to the current owner; nothing without a grant.
void applyProductGrant(const std::string& productId);
// None for a product without a grant.
const GameCurrencyAmount* getProductGrant(const std::string& productId);
void clearProductGrants();

// Amounts changed (any wallet or global amount); raised once per outermost
// change, on the currency dispatcher. Listeners only show.
constexpr int32_t kCurrencyAmountsChanged = 12;
EventDispatcher& currencyDispatcher();
void addCurrencyListener(int32_t eventType, const FunctorWrapper& listener);
void removeCurrencyListener(int32_t eventType, const FunctorWrapper& listener);
