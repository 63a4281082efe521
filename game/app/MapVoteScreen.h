#pragma once

#include <cstdint>
#include <vector>

#include "game/app/MenuSubLayer.h"
#include "velmar/engine/core/ReferenceBase.h"

class Event;
class GNPlayer;
class IGameNetwork;
class LabelButton;
class Layout;
class MapVoteItem;
class Sprite;
class TerrainSetupWindow;
class TextField;
class Window;

// Sub-screen 8: every player of a match proposes a location (a terrain type,
// a shared fortress, another player's proposal or nothing) and presses READY.
// Each change is announced to the others (3451), READY with 3452. When every
// row is ready each device tallies the same records by itself; one
// synchronised draw breaks a tie. A 30-second countdown from the first ready
// player seen makes the local player ready.
class MapVoteScreen : public MenuSubLayer {
public:
    static constexpr float kCountdownSeconds = 30.0f;
    static constexpr float kHeaderHeight = 25.0f;

    MapVoteScreen();
    ~MapVoteScreen() override;

    // ---- virtual operations, in slot order ----
    virtual MapVoteItem* createVoteItem(GNPlayer* player);
    virtual MapVoteItem* findVoteItem(int32_t playerNumber);
    virtual MapVoteItem* onPlayerJoined(const std::string& playerId);
    virtual void refreshVoteItems(Event* event = nullptr);
    virtual void onPlayersChanged(Event* event = nullptr);
    virtual void onPlayerLeft(Event* event = nullptr);
    virtual void openTerrainSetup(Event* event = nullptr);
    virtual void openServerMaps(Event* event = nullptr);
    virtual void onVoteItemClicked(Event* event = nullptr);
    virtual void onMapChosen(Event* event = nullptr);
    virtual void updateCountdown(Event* event = nullptr);
    virtual void finishVoting(Event* event = nullptr);
    virtual void goToNextScreen();

    void onEnter() override;
    void layout(Event* event = nullptr) override;

    float getCountdown() const { return countdown; }
    bool isAllReady() const { return allReady; }
    const std::vector<MapVoteItem*>& getRows() const { return rows; }
    TextField* getHeaderText() const { return headerText; }
    LabelButton* getReadyButton() const { return readyButton; }
    TerrainSetupWindow* getTerrainWindow() const { return terrainWindow; }
    Window* getMapWindow() const { return mapWindow; }

private:
    void onGameMessage(Event* event = nullptr);
    void hideWindows();

    IGameNetwork* session = nullptr;
    float countdown = 0.0f;
    bool allReady = false;
    std::vector<MapVoteItem*> rows;
    Layout* column = nullptr;
    Sprite* header = nullptr;
    TextField* headerText = nullptr;
    LabelButton* readyButton = nullptr;
    TerrainSetupWindow* terrainWindow = nullptr;
    // The sharing window in its choosing mode.
    Window* mapWindow = nullptr;
    // The layer may release the windows first when the whole menu goes.
    ReferenceBase terrainWindowAlive;
    ReferenceBase mapWindowAlive;
};
