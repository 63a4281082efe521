#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/app/MenuSubLayer.h"

class Event;
class GNPlayer;
class IGameNetwork;
class LabelButton;
class List;
class PlayerVoteItem;
class Sprite;
class TextField;

// Sub-screen 9 (arena): every player votes on the default weapon and on
// destructible blocks and presses READY (3453). The vote-screen pattern of the
// map vote: changes announced with 3451, a 30-second countdown from the first
// ready player seen, a tally on every device with four synchronised draws.
class PlayerVoteScreen : public MenuSubLayer {
public:
    static constexpr float kCountdownSeconds = 30.0f;

    PlayerVoteScreen();
    ~PlayerVoteScreen() override;

    // ---- virtual operations, in slot order ----
    virtual PlayerVoteItem* createVoteItem(GNPlayer* player);
    virtual PlayerVoteItem* findVoteItem(int32_t playerNumber);
    virtual PlayerVoteItem* onPlayerJoined(const std::string& playerId);
    virtual void refreshVoteItems(Event* event = nullptr);
    virtual void onVoteChanged(Event* event = nullptr);
    virtual void showVotes(Event* event = nullptr);
    virtual void onReadyPressed(Event* event = nullptr);
    virtual void updateCountdown(Event* event = nullptr);
    virtual void finishVoting(Event* event = nullptr);
    virtual void goToNextScreen();

    void onEnter() override;
    void layout(Event* event = nullptr) override;

    float getCountdown() const { return countdown; }
    bool isAllReady() const { return allReady; }
    const std::vector<PlayerVoteItem*>& getRows() const { return rows; }
    TextField* getHeaderText() const { return headerText; }
    LabelButton* getReadyButton() const { return readyButton; }
    List* getList() const { return list; }

private:
    void onGameMessage(Event* event = nullptr);

    IGameNetwork* session = nullptr;
    float countdown = 0.0f;
    bool allReady = false;
    std::vector<PlayerVoteItem*> rows;
    List* list = nullptr;
    Sprite* spacer = nullptr;
    Sprite* header = nullptr;
    TextField* headerText = nullptr;
    LabelButton* readyButton = nullptr;
};
