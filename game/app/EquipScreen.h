#pragma once

#include <cstdint>
#include <string>

#include "game/app/MenuSubLayer.h"
#include "velmar/engine/ui/ToggleManager.h"

class ColorSlider;
class Event;
class LabelButton;
class LabelToggle;
class Layout;
class List;
class Model;
class Sprite;
class TerrainPlayerCharacter;
class TextField;
class Window;

// Sub-screen 10 of the main menu, the last step before every game: the
// character's colour, the bot brought along (a locked bot offers the store
// instead), a preview of both, and Start. In a match a players panel shows
// everyone's readiness; the first other player's start begins a countdown
// that starts the game for this player too.
class EquipScreen : public MenuSubLayer {
public:
    static constexpr int32_t kSubScreen = 10;
    static constexpr int32_t kPlayButtonId = -1;
    static constexpr int32_t kNoBot = -1;
    static constexpr int32_t kFirstBot = 300;
    static constexpr int32_t kLastBot = 309;
    static constexpr int32_t kChristmasBot = 309;
    static constexpr int32_t kLateBot = 308;  // listed right after the first bot
    static constexpr int32_t kPistolId = 200;
    static constexpr int32_t kBotTutorial = 33;
    static constexpr int32_t kBotCategory = 4;
    static constexpr float kCountdownSeconds = 30.0f;
    static constexpr float kColorSendDelay = 1.0f;
    static constexpr float kListWidth = 200.0f;
    static constexpr float kBoxWidth = 200.0f;
    static constexpr float kBoxHeight = 140.0f;
    static constexpr const char* kBackConfirmation =
        "This will end the match for you. Are you sure you want to go back?";
    static constexpr const char* kNoBotQuestion =
        "Are you sure you want to play without using a bot? They can be very helpful allies...";

    EquipScreen();
    ~EquipScreen() override;

    virtual void onPanelInput();
    virtual void buildPanel();
    virtual void refreshPlayerList();
    virtual void onPlayerStarted(int32_t player);
    virtual void togglePanel(Event* event = nullptr);
    virtual void setPanelVisible(bool animated);
    virtual void applyColors(Event* event = nullptr);
    virtual void onBotSelected();
    virtual void onBotInfoPressed(Event* event = nullptr);
    virtual void updateStartButton(Event* event = nullptr);
    virtual Model* createPreviewModel(int32_t botType, float x, float y, float z);
    virtual void onStartPressed(Event* event = nullptr);
    virtual void sendReady(Event* event = nullptr);
    virtual void showLockIcons(Event* event = nullptr);
    virtual void updateCountdown(Event* event = nullptr);

    void onEnter() override;
    void onLeave() override;
    void onMenuButtonClicked(Event* event = nullptr) override;
    void layout(Event* event = nullptr) override;
    void registerFocus() override;

    // A pre-game message (3451-3454) from a player, after its record was
    // stored; heard from the game session's dispatcher while entered.
    void onPreGameMessage(int32_t code, int32_t player);
    void onPreGameEvent(Event* event = nullptr);

    // The store product id of a bot type; empty for a bot that is not sold.
    static std::string getBotProductId(int32_t botType);

    ToggleManager& getBotGroup() { return botGroup; }
    List* getList() const { return list; }
    LabelButton* getPlayButton() const { return playButton; }
    ColorSlider* getColorSlider() const { return colorSlider; }
    TextField* getTitle() const { return title; }
    TextField* getCountdownHeader() const { return countdownHeader; }
    Sprite* getPreviewBox() const { return previewBox; }
    TerrainPlayerCharacter* getCharacterPreview() const { return characterPreview; }
    Model* getBotPreview() const { return botPreview; }
    Model* getChristmasBotPreview() const { return christmasBotPreview; }
    Sprite* getPlayersPanel() const { return playersPanel; }
    Layout* getPlayersLayout() const { return playersLayout; }
    LabelButton* getPlayersButton() const { return playersButton; }
    float getCountdown() const { return countdown; }
    float getColorSendDelay() const { return colorSendDelay; }
    bool isEntered() const { return entered; }
    bool isPanelOpen() const { return panelOpen; }

private:
    LabelToggle* makeBotRow(int32_t value, const std::string& label);
    Sprite* makeHeader(const std::string& text);
    void addSpacer(float w, float h);
    void listenToStore(Window* store);
    void stopListeningToStore();
    bool isStoreOpen() const;
    void listenToPreGameMessages(bool on);

    ToggleManager botGroup{1, true};
    bool entered = false;
    bool panelOpen = false;
    bool listeningToPreGame = false;
    bool colorChanged = false;
    float countdown = 0.0f;
    float colorSendDelay = 0.0f;
    TextField* countdownHeader = nullptr;
    TextField* title = nullptr;
    Sprite* previewBox = nullptr;
    TerrainPlayerCharacter* characterPreview = nullptr;
    Model* botPreview = nullptr;
    Model* christmasBotPreview = nullptr;
    LabelButton* playButton = nullptr;
    List* list = nullptr;
    ColorSlider* colorSlider = nullptr;
    Sprite* playersPanel = nullptr;
    Layout* playersLayout = nullptr;
    LabelButton* playersButton = nullptr;
    Window* watchedStore = nullptr;
};
