#pragma once

#include <cstdint>
#include <string>

#include "game/progress/SavedGameInfo.h"
#include "game/windows/GameEndGameWindow.h"

class Button;
class Data;
class LabelButton;
class NetworkingRequest;
class Sprite;

// The summary shown when the game is over: statistics per game mode, the
// standings of a versus game, the currencies earned, the buttons CHAT, EXIT,
// RELOAD and LEADERS, and for a fortress downloaded from the sharing server
// a panel asking for its rating.
class GameOverWindow : public GameEndGameWindow {
public:
    GameOverWindow();
    ~GameOverWindow() override;

    void build() override;
    void opened() override;
    void closed() override;
    void playOpenAnimation() override;

    // The sharing server: "get" asks for the fortress's record, "rate" sends
    // a rating.
    virtual void sendRequest(const std::string& action);
    virtual void onRequestFinished(Event* event = nullptr);
    virtual void onRequestFailed(Event* event = nullptr);
    virtual void releaseRequest();
    virtual void onReloadClicked(Event* event = nullptr);
    virtual void reload();
    virtual void rateUp(Event* event = nullptr);
    virtual void rateDown(Event* event = nullptr);
    virtual void hideRating();

    // Fills the fortress record from a "get" answer's first game when its
    // version is 6 or less and its mode is the one being played; whether it did.
    static bool readSharedFortress(Data& answer, int32_t gameMode, SavedGameInfo& record);

    // Set by the HUD before it opens the window; read in versus games only.
    uint8_t victorious = 0;
    // The fortress record as the sharing server answered it.
    SavedGameInfo sharedFortress;

    LabelButton* getChatButton() const { return chatButton; }
    LabelButton* getExitButton() const { return exitButton; }
    LabelButton* getReloadButton() const { return reloadButton; }
    Sprite* getRatingPanel() const { return ratingPanel; }
    Button* getThumbUp() const { return thumbUp; }
    Button* getThumbDown() const { return thumbDown; }
    const std::string& getAction() const { return action; }
    // The pending request of the action; null when none is pending.
    NetworkingRequest* getRequest() const;

protected:
    void addModeStats();
    void addStandings();
    void addEarnedCurrencies();
    void sendRating(const char* rating);
    void onExitClicked(Event* event = nullptr);
    void onChatClicked(Event* event = nullptr);

    std::string action;
    // The service owns the request; 0 when none is pending.
    int32_t requestId = 0;
    bool rowsAdded = false;
    LabelButton* chatButton = nullptr;
    LabelButton* exitButton = nullptr;
    LabelButton* reloadButton = nullptr;
    Sprite* ratingPanel = nullptr;
    Button* thumbUp = nullptr;
    Button* thumbDown = nullptr;
};
