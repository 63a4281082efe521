#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/windows/GamePauseWindow.h"

class BuildableObject;
class Button;
class ConfirmQuitWindow;
class DisplayObject;
class Layout;
class LabelToggle;
class List;
class Sprite;
class TextField;
class ToggleManager;

// The game's pause window: SAVE, QUIT and RELOAD, help, options and camera
// icons, a line with the barracks and character levels, and the catalogue
// browser (tabs Build and Equip, five categories) that fills the action-bar
// slots. The HUD opens it and pauses the game through its own window
// opening; this window neither pauses nor resumes.
class PauseWindow : public GamePauseWindow {
public:
    // Dispatched on the window after a tab change and after the tile list was refilled.
    static constexpr int32_t kTabChangedEvent = 4678;
    static constexpr int32_t kItemsRefilledEvent = 4679;
    static constexpr int32_t kTabBuild = 0;
    static constexpr int32_t kTabEquip = 1;
    static constexpr int32_t kCategoryTerrain = 0;
    static constexpr int32_t kCategoryWalls = 1;
    static constexpr int32_t kCategoryDefenses = 2;
    static constexpr int32_t kCategorySpecial = 3;
    static constexpr int32_t kCategoryEquipment = 4;
    static constexpr int32_t kCategoryCount = 5;

    PauseWindow();
    ~PauseWindow() override;

    void opened() override;
    void closed() override;
    void onScreenResize(Event* event) override;
    void build() override;
    void confirmQuit(Event* event = nullptr) override;
    void quit(Event* event = nullptr) override;

    virtual void onHelp(Event* event = nullptr);
    virtual void onOptions(Event* event = nullptr);
    Window* createOptionsWindow() override;
    virtual void onCamera(Event* event = nullptr);
    virtual void onTabChanged(Event* event = nullptr);
    virtual void onCategoryChanged(Event* event = nullptr);
    virtual void onItemTapped(Event* event = nullptr);
    virtual void onItemInfo(Event* event = nullptr);
    virtual void onActionSelectionChanged(Event* event = nullptr);
    virtual void buyPendingItem(Event* event = nullptr);
    virtual void onInfoWindowClosed(Event* event = nullptr);
    virtual void refreshItemLocks(Event* event = nullptr);
    virtual void openStorePage(Event* event = nullptr);
    virtual void confirmReload(Event* event = nullptr);
    virtual void reload(Event* event = nullptr);
    virtual void save(Event* event = nullptr);
    virtual void saveAndQuit(Event* event = nullptr);
    virtual void onGameSaved(Event* event = nullptr);
    virtual void onSaveWindowClosed(Event* event = nullptr);

    // The tapped tile's entry: the handlers take it from the event's target.
    void tapEntry(BuildableObject* entry);
    // The info line's text as onTabChanged sets it.
    static std::string infoLineText();
    // Whether the catalogue browser offers the entry in this game at all.
    static bool isListed(const BuildableObject* entry);
    static bool isOfferedInMode(const BuildableObject* entry, int32_t mode);
    // Which of the five lists an entry goes to; -1 none.
    static int32_t categoryOf(const BuildableObject* entry);

    uint8_t quitAfterSave = 0;
    uint8_t saved = 0;
    BuildableObject* pendingItem = nullptr;  // the catalogue's
    ConfirmQuitWindow* confirmQuitWindow = nullptr;
    Button* helpButton = nullptr;
    Button* optionsIconButton = nullptr;
    Button* cameraButton = nullptr;
    Layout* buttonRow = nullptr;
    Layout* iconRow = nullptr;
    Layout* categoryRow = nullptr;
    TextField* infoLine = nullptr;
    List* itemList = nullptr;
    ToggleManager* tabGroup = nullptr;
    ToggleManager* categoryGroup = nullptr;
    std::array<LabelToggle*, 2> tabs = {nullptr, nullptr};
    std::array<LabelToggle*, kCategoryCount> categoryButtons = {};
    std::array<Sprite*, 3> separators = {nullptr, nullptr, nullptr};
    std::array<std::vector<BuildableObject*>, kCategoryCount> itemLists;

private:
    void buildCatalogueWidgets();
    void fillItemLists();
    void listenToSaveWindow();
    void forgetSaveWindow();
    Window* saveWindow() const;
    Window* infoWindow() const;
    Window* infoWindowListened = nullptr;
    Window* saveWindowListened = nullptr;
};
