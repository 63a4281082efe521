/*
 * Moves the player's changes to buildable objects between the local catalogue and the current
 * profile. recordCraftedObjects saves just the objects that differ from their defaults;
 * applyCraftedObjects writes the saved states back onto the catalogue objects, so the catalogue
 * must be filled first. Objects without a saved entry are left as they are.
 */
#include <algorithm>

#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/progress/PlayerProgress.h"
#include "velmar/engine/core/ErrorLog.h"

namespace {

bool differsFromCatalogue(const BuildableObject& object)
{
    return object.unlocked != object.unlockedByDefault || !object.installedModifications.empty() ||
           object.modificationSlots != object.defaultModificationSlots;
}

void clearInstalled(BuildableObject& object)
{
    // Relies on uninstallModification taking the entry out of installedModifications; otherwise
    // the loop would not end.
    while (!object.installedModifications.empty())
        object.uninstallModification(object.installedModifications.back().get());
}

}  // namespace

void recordCraftedObjects()
{
    const BuildableObjectCatalogue::Table& table = BuildableObjectCatalogue::get().getLocalTable();
    // An empty catalogue must not replace the saved states with an empty list.
    if (table.empty())
        return;
    std::vector<CraftedObjectState> states;
    for (const BuildableObject* object : table) {
        if (object == nullptr || !differsFromCatalogue(*object))
            continue;
        CraftedObjectState state;
        state.id = object->catalogueId;
        state.unlocked = object->unlocked;
        state.modSlots = object->modificationSlots;
        for (const auto& modification : object->installedModifications)
            state.mods.push_back(modification->modId);
        states.push_back(std::move(state));
    }
    currentPlayerProfile().craftedObjects = std::move(states);
}

int32_t applyCraftedObjects()
{
    int32_t skipped = 0;
    for (const CraftedObjectState& state : currentPlayerProfile().craftedObjects) {
        BuildableObject* object = getBuildableObject(state.id, 0);
        if (object == nullptr) {
            logError(__FILE__, __func__, __LINE__, "crafted object %d is not in the catalogue: skipped", state.id);
            ++skipped;
            continue;
        }
        object->unlocked = state.unlocked;
        // A negative count is not usable, so the object's present count stays and is logged.
        if (state.modSlots >= 0)
            object->modificationSlots = state.modSlots;
        else
            logError(__FILE__, __func__, __LINE__, "crafted object %d: %d slots kept at %d", state.id,
                     state.modSlots, object->modificationSlots);
        // Old modifications go first, so the saved ones replace them instead of adding to them.
        clearInstalled(*object);
        // Saved mods always fit: more of them than slots means the count was lost.
        object->modificationSlots =
            std::max(object->modificationSlots, static_cast<int32_t>(state.mods.size()));
        for (int32_t modId : state.mods) {
            if (object->installModification(modId) == nullptr) {
                logError(__FILE__, __func__, __LINE__, "crafted object %d: mod %d is not allowed: skipped",
                         state.id, modId);
                ++skipped;
            }
        }
    }
    // Missing objects and refused mods both count; a missing object counts once, whatever mods
    // were saved for it.
    return skipped;
}
