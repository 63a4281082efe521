#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/ui/Window.h"

class BuildableObject;
class List;

// Lists the modifications one catalogue entry allows, each with its cost,
// how many are built and its cap, and crafts one into the entry's next free
// slot: it checks the wallet and the cap first and pays only once the
// modification is installed. After a craft it dispatches kCraftedEvent on
// itself and hides. Made and kept by the main menu beside CraftingWindow.
class CraftingModWindow : public Window {
public:
    static constexpr int32_t kCraftedEvent = 0;
    static constexpr float kWidth = 384.0f;
    static constexpr float kHeight = 256.0f;
    static constexpr float kListMargin = 8.0f;

    CraftingModWindow();
    ~CraftingModWindow() override;

    // Fills the list for the entry; null empties it.
    virtual void setObject(BuildableObject* entry);
    // A row's "CRAFT"; the button's value is the mod id.
    virtual void onCraftClicked(Event* event = nullptr);

    // "<name in lower case>:" or, for blocks, "<name> blocks:".
    static std::string headerFor(const BuildableObject* entry);
    // The description with the count built and the cap in brackets.
    static std::string rowTextFor(const BuildableObject* entry, int32_t modId);

    BuildableObject* getObject() const { return object; }
    List* getModList() const { return modList; }

private:
    BuildableObject* object = nullptr;
    List* modList = nullptr;
};
