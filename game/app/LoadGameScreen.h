#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "game/app/MenuSubLayer.h"

class DifficultyWindow;
class Event;
class LabelButton;
class Layout;
class List;
class ListLabelButton;
class ServerWindow;
class Sprite;
class TerrainSetupWindow;
class TextField;
class Window;

// Sub-screen 7 of the main menu: the rows that start a new game of the mode
// chosen before, then the local saved games of that mode; on the right the
// selected row's title, location, preview and start options, and Play/Load.
// Entering it ends any game-network session.
class LoadGameScreen : public MenuSubLayer {
public:
    static constexpr int32_t kSharedGameSavedEvent = 875;
    static constexpr int32_t kSessionEndReason = 51;
    // The Christmas theme is offered until this time (seconds since 1970, UTC).
    static constexpr int64_t kChristmasEnds = 1485907199;
    static constexpr float kListWidth = 200.0f;
    static constexpr float kRowHeight = 35.0f;
    static constexpr int32_t kSelectedColour = 0xffcc33;
    static constexpr int32_t kUnselectedColour = 0x666666;
    static constexpr int32_t kMaxNameLength = 20;

    LoadGameScreen();
    ~LoadGameScreen() override;

    void onEnter() override;
    void onLeave() override;
    void onMenuButtonClicked(Event* event = nullptr) override;
    void layout(Event* event = nullptr) override;
    // The gamepad's grid: the rows that can be tapped, then Map and Play beside them.
    void registerFocus() override;

    // ---- virtual operations, in slot order ----
    virtual void rebuildList();
    virtual void refreshDetails();
    virtual void onTerrainChosen(Event* event = nullptr);
    virtual void openSharingWindow(Event* event = nullptr);
    virtual void onSharedGameSaved(Event* event = nullptr);
    virtual void onRowPressed(Event* event = nullptr);
    virtual void selectRow(ListLabelButton* row);
    virtual void onPlayPressed();
    virtual void onDifficultyChosen(Event* event = nullptr);
    virtual void askDeleteGame(Event* event = nullptr);
    virtual void deleteGame(Event* event = nullptr);
    virtual bool getOptionValue(const std::string& key, bool defaultValue) const;
    virtual void addOptionCheckBox(const std::string& key, bool defaultValue, const std::string& label);
    virtual void setOptionValue(const std::string& key, bool value);
    virtual bool isOptionChecked(const std::string& key) const;
    virtual void onOptionToggled(Event* event = nullptr);
    virtual void reservedHook() {}
    virtual void openStorePage();
    virtual void onFrame(Event* event = nullptr);

    // The saved-game id a row stands for; empty for the rows that start something new.
    static std::string rowGameId(const DisplayObject* row);
    static bool isMultiplayerMode(int32_t mode);
    static std::string modeHeaderText(int32_t mode);

    const std::string& getSelectedId() const { return selectedId; }
    const std::string& getDeleteCandidate() const { return deleteCandidate; }
    ListLabelButton* getSelectedRow() const { return selectedRow; }
    ListLabelButton* getFirstRow() const { return firstRow; }
    ListLabelButton* getNewGameRow() const { return newGameRow; }
    List* getList() const { return list; }
    TextField* getTitleText() const { return titleText; }
    TextField* getDescriptionText() const { return descriptionText; }
    Sprite* getMineralIcon() const { return mineralIcon; }
    Sprite* getPreview() const { return preview; }
    Layout* getOptionsColumn() const { return optionsColumn; }
    LabelButton* getMapButton() const { return mapButton; }
    LabelButton* getPlayButton() const { return playButton; }
    TerrainSetupWindow* getTerrainWindow() const { return terrainWindow; }
    DifficultyWindow* getDifficultyWindow() const { return difficultyWindow; }
    ServerWindow* getSharingWindow() const { return sharingWindow; }

private:
    ListLabelButton* addRow(const std::string& label, int32_t colour, const std::string& gameId);
    Sprite* addHeader(const std::string& text, float height);
    Sprite* findOptionRow(const std::string& key) const;
    void clearOptionRows();

    std::string selectedId;
    std::string deleteCandidate;
    std::map<std::string, bool> optionValues;
    ListLabelButton* selectedRow = nullptr;
    ListLabelButton* firstRow = nullptr;
    ListLabelButton* newGameRow = nullptr;
    List* list = nullptr;
    TextField* titleText = nullptr;
    TextField* descriptionText = nullptr;
    Sprite* mineralIcon = nullptr;
    Sprite* preview = nullptr;
    Layout* optionsColumn = nullptr;
    LabelButton* mapButton = nullptr;
    LabelButton* playButton = nullptr;
    TerrainSetupWindow* terrainWindow = nullptr;
    // The fortress-sharing window, opened in its browse mode.
    ServerWindow* sharingWindow = nullptr;
    DifficultyWindow* difficultyWindow = nullptr;
};

// Starts the game the menu has set up: a chosen saved game (the set-up's
// current saved-game id) through the reload screen, else a new game on the
// game screen. The equip screen calls it when the player starts.
bool startMenuGame();
