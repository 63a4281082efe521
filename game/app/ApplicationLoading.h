#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The game's one-time content loading, on the update thread when the
// start-up screen is entered.

// Every store product id is this prefix followed by a suffix.
constexpr const char* kStoreProductPrefix = "com.quenmarshmedia.cindervale.";

// The product suffixes in registration order with their store kind
// (1 consumable); the bot products are not sold on the desktop.
struct StoreProductRow {
    const char* suffix;
    int32_t kind;
};
std::vector<StoreProductRow> storeProductsFor(int32_t deviceClass);

// Preloads, achievements, the store's products and rewards, the catalogue,
// the player "player", the lockstep trace settings and the action
// controller, then the game-network login. Does nothing when loaded is set;
// sets it (before the trace settings and the controller).
void loadGameContent(bool& loaded, int32_t deviceClass);

// What loading made that lives in no engine registry: released when the
// application goes (its objects are deleted with the engine's last flush).
void releaseGameContent();
