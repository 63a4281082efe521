#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/ui/Window.h"

class BuildableObject;
class BuildableObjectModification;
class CraftingModWindow;
class Fill;
class LabelButton;
class Layout;
class List;
class ListLabelButton;
class ScrollPane;
class Sprite;
class TextField;
class ToggleButton;
class ToggleManager;

// The main menu's crafting window: the catalogue entries that can be
// crafted or modified on the left, the chosen entry on the right with its
// description, CRAFT / BUY while it is locked and its modification slots
// once it is unlocked. Costs are tested and paid for real (the cost
// override is off while the window is open) from the current wallet, and
// only after the change they pay for is known to succeed. The menu makes
// one with its CraftingModWindow and keeps both for its whole life.
class CraftingWindow : public Window {
public:
    static constexpr float kListWidth = 200.0f;
    static constexpr float kListMargin = 8.0f;
    static constexpr float kRowHeight = 30.0f;
    static constexpr float kSlotHeight = 35.0f;
    static constexpr float kScrollSeconds = 0.4f;
    static constexpr int32_t kCraftingTutorial = 15;
    static constexpr int32_t kExtraSlotTutorial = 16;
    static constexpr const char* kLockName = "lock";
    static constexpr const char* kExtraSlotName = "extraSlotButton";

    // The modification window is not owned; it may be null (no slots open then).
    explicit CraftingWindow(CraftingModWindow* modWindow);
    ~CraftingWindow() override;

    void opened() override;
    void openFinished() override;
    void closed() override;

    virtual void refresh(bool rebuildSlots);
    virtual void refreshLockIcons();
    virtual void onSelectionChanged(Event* event = nullptr);
    virtual void onCraftClicked(Event* event = nullptr);
    virtual void onBuyClicked(Event* event = nullptr);
    virtual void onStoreClosed(Event* event = nullptr);
    virtual void onModSlotClicked(Event* event = nullptr);
    virtual void onModCrafted(Event* event = nullptr);
    virtual void onModWindowClosed(Event* event = nullptr);
    virtual void onDestroyModClicked(Event* event = nullptr);
    virtual void onDestroyModConfirmed(Event* event = nullptr);
    virtual void onAddSlotClicked(Event* event = nullptr);
    virtual void onAddSlotConfirmed(Event* event = nullptr);
    // An entry the keys move to scrolls to the list's middle.
    virtual void onFocusMoved(Event* event = nullptr);

    // Whether the crafting list shows the entry.
    static bool isListed(const BuildableObject* entry);
    // Locked, or the character's level is below the entry's.
    static bool isLockedForPlayer(const BuildableObject* entry);
    // The details title: "<name> Blocks", "<name>s" for add-ons, else the name.
    static std::string titleFor(const BuildableObject* entry);
    // The extra-slot question, with its cap when there is one.
    static std::string addSlotQuestion(const BuildableObject* entry);

    BuildableObject* getSelected() const { return selected; }
    List* getObjectList() const { return objectList; }
    ToggleManager* getToggleManager() const { return toggles; }
    ScrollPane* getPane() const { return pane; }
    Layout* getDetails() const { return details; }
    TextField* getTitleField() const { return titleText; }
    TextField* getDescriptionField() const { return descriptionText; }
    Layout* getButtonsRow() const { return buttonsRow; }
    LabelButton* getCraftButton() const { return craftButton; }
    LabelButton* getBuyButton() const { return buyButton; }
    TextField* getModsCaption() const { return modsCaption; }
    Layout* getModsLayout() const { return modsLayout; }
    Sprite* getHeaderIcon() const { return headerIcon; }
    CraftingModWindow* getModWindow() const { return modWindow; }
    // The slot button of that index, or null.
    ListLabelButton* getSlotButton(int32_t index) const;
    // The row of that catalogue id, or null.
    ToggleButton* getRow(int32_t catalogueId) const;

private:
    void build();
    void buildList();
    void addSlotButton(int32_t index);
    void makeFilledSlot(ListLabelButton* slot, const BuildableObjectModification* modification);
    void placeHeaderIcon(bool lockedForPlayer);
    void scrollToEnd();
    void watchModWindow(bool on);
    void watchStore(Window* store);
    void relayoutPane();
    // The entries down the left; the close mark, CRAFT / BUY and the slots
    // (each with its destroy mark) down the right, as far as they show.
    void registerFocus();

    BuildableObject* selected = nullptr;
    BuildableObjectModification* awaitingDestroy = nullptr;
    bool savedCostOverride = false;
    CraftingModWindow* modWindow = nullptr;
    Window* watchedStore = nullptr;
    ToggleManager* toggles = nullptr;
    List* objectList = nullptr;
    ScrollPane* pane = nullptr;
    Layout* details = nullptr;
    Sprite* header = nullptr;
    TextField* headerCaption = nullptr;
    TextField* titleText = nullptr;
    Sprite* iconBox = nullptr;
    Sprite* headerIcon = nullptr;
    Fill* separator = nullptr;
    TextField* descriptionText = nullptr;
    Layout* buttonsRow = nullptr;
    LabelButton* craftButton = nullptr;
    LabelButton* buyButton = nullptr;
    TextField* modsCaption = nullptr;
    Layout* modsLayout = nullptr;
};
