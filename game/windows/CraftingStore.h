#pragma once

#include <cstdint>
#include <string>

class Event;
class Window;

// The crafting windows' way into the main menu's store: at a category and,
// with a product id, at that product's row. The store window comes back so
// that its close can be watched; without a store the player is told it is
// not available and null comes back.
Window* openCraftingStoreAt(int32_t category, const std::string& product);
// The store at its first category: the "buy more" answer of both windows.
void openCraftingStore(Event* event = nullptr);

// Asks whether to buy more; yes opens the store at its first category.
void askToBuyMore(const std::string& question);

constexpr const char* kNotEnoughToCraftText =
    "You don't have enough resources to craft this. Would you like to buy more?";
constexpr const char* kStoreUnavailableText = "The store is not available.";
