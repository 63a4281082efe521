#include "game/windows/CraftingStore.h"

#include "game/app/Application.h"
#include "game/app/MainMenu.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FunctorWrapper.h"

Window* openCraftingStoreAt(int32_t, const std::string&)
{
    // The menu's store window arrives with the store; until then this is its absence.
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
