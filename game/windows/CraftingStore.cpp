/*
 * Leads the crafting windows to the main menu's store, with a yes to the buy question running
 * openCraftingStore as its callback.
 */
#include "game/windows/CraftingStore.h"

#include "game/app/Application.h"
#include "game/app/MainMenu.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FunctorWrapper.h"

Window* openCraftingStoreAt(int32_t category, const std::string& product)
{
    // The menu tells the player itself while it has no store window.
    if (currentMainMenu != nullptr) {
        currentMainMenu->openStoreAt(category, product);
        // This can be null when the menu has no store window, so a caller must test it before use.
        return currentMainMenu->storeWindow;
    }
    if (TopLayer* layer = getTopLayer())
        layer->showAlertMessage(kStoreUnavailableText, -1);
    return nullptr;
}

void openCraftingStore(Event*)
{
    openCraftingStoreAt(0, std::string());
}

void askToBuyMore(const std::string& question)
{
    if (TopLayer* layer = getTopLayer())
        layer->showConfirm(question, FunctorWrapper(&openCraftingStore), -1);
}
