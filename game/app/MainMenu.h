#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/app/GameMainMenu.h"

class AdWindow;
class DisplayObject;
class Fill;
class LabelButton;
class Layout;
class MenuSubLayer;
class Sprite;
class TextField;
class Window;

// The game's main menu: a slowly scrolling wall of blocks with turrets behind
// a bar with the player's level and resources, a BACK button, and one
// sub-screen at a time, switched with a slide by the menu's state (the
// sub-screen id). It owns the windows the menu opens.
class MainMenu : public GameMainMenu {
public:
    // Sub-screens.
    static constexpr int16_t kTitle = 0;
    static constexpr int16_t kGameMode = 6;
    static constexpr int16_t kSavedGames = 7;
    static constexpr int16_t kMapVote = 8;
    static constexpr int16_t kOptionsVote = 9;
    static constexpr int16_t kEquip = 10;
    // Actions: they leave the state unchanged.
    static constexpr int16_t kActionProfiles = 1;
    static constexpr int16_t kActionCraft = 2;
    static constexpr int16_t kActionOptions = 3;
    static constexpr int16_t kActionStore = 4;
    static constexpr int16_t kActionGuide = 5;
    static constexpr int16_t kActionRate = 11;

    static constexpr float kBlockSize = 50.0f;
    static constexpr float kSlideDuration = 0.5f;
    static constexpr int32_t kCurrencyChangedEvent = 12;

    // A negative sub-screen opens on the title.
    explicit MainMenu(int32_t subScreen);
    ~MainMenu() override;

    void buildContent() override;
    void update() override;
    // Actions (1 to 5 and 11) run and leave the state unchanged; the same id
    // as the state is refused; any other id becomes the state and slides its
    // sub-screen in (none for ids without one).
    bool setState(int16_t subScreen) override;
    void openWindow(Window* window, int32_t modalType, bool animate) override;

    virtual void addBackgroundRow();
    virtual void addBackgroundBlock(int32_t row, bool turret);
    virtual void onCurrencyChanged(Event* event = nullptr);
    virtual void showLevelAndResources();
    virtual void updateResources();
    // The resources label at the bar's right end, the level text before it.
    void placeResources(float w);
    // A negative target hides BACK; a non-empty text is confirmed first.
    virtual void showBackButton(int16_t target, const std::string& confirmation);
    virtual void hideBackButton();
    virtual void onBackPressed(Event* event = nullptr);
    virtual void goBack(Event* event = nullptr);
    virtual void openStore();
    virtual void openStoreAt(int32_t category, const std::string& productName);
    virtual void openOptionsWindow();
    // The lobby of a co-op or arena match of the player group: the lobby
    // window when the current game network can play. A local in-process
    // session (a loopback one with enough joined players) starts its match at
    // once, which leads to the map vote; with no network that can play the
    // one-player local match starts. False when no match can be started.
    virtual bool openLobby(int32_t playerGroup, int32_t minPlayers, int32_t maxPlayers);
    virtual void returnToPrevious();
    virtual void onSubScreenArrived(Event* event = nullptr);
    // Also the listener of the screen-resized event.
    virtual void layout(Event* event = nullptr);

    static bool isAction(int32_t id);
    // The pre-game screens of a match: map vote, options vote, equipment.
    bool isPreGameSubScreen() const;
    int16_t getPreviousSubScreen() const { return previousSubScreen; }
    // The last action asked for, -1 when none.
    int16_t getLastAction() const { return lastAction; }
    // The sub-screen shown (sliding in or arrived), or null.
    MenuSubLayer* getCurrentSubScreen() const { return currentSubScreen; }
    MenuSubLayer* getLeavingSubScreen() const { return leavingSubScreens.empty() ? nullptr : leavingSubScreens.back(); }
    size_t getLeavingCount() const { return leavingSubScreens.size(); }
    int16_t getBackTarget() const { return backTarget; }
    const std::string& getBackConfirmation() const { return backConfirmation; }
    LabelButton* getBackButton() const { return backButton; }
    size_t getBackgroundRowCount() const { return rows.size(); }
    TextField* getLevelText() const { return levelText; }
    Layout* getResourcesLabel() const { return resourcesLabel; }
    DisplayObject* getBackgroundContainer() const { return backgroundContainer; }
    Sprite* getBackPanel() const { return backPanel; }
    Fill* getFadeCover() const { return fadeCover; }
    DisplayObject* getBar() const { return bar; }

    // The windows the menu owns; null while their classes are not built.
    // Each is made in MainMenuWindows.cpp and registered with the layer.
    Window* storeWindow = nullptr;
    Window* optionsWindow = nullptr;
    Window* craftingWindow = nullptr;
    Window* craftingModWindow = nullptr;
    Window* multiplayerWindow = nullptr;
    AdWindow* adWindow = nullptr;

protected:
    // One line per owned window (MainMenuWindows.cpp).
    void createWindows();
    // The sub-screen of an id, null for ids without one (MainMenuSubScreens.cpp).
    MenuSubLayer* createSubScreen(int16_t subScreen);
    void placeSubScreen(MenuSubLayer* screen) const;
    void slideOut(MenuSubLayer* screen, bool back);
    void onLeavingSlid(Event* event = nullptr);
    void releaseLeaving();
    // Where the tutorial prompt sits over this sub-screen.
    void placeTutorialPrompt(int16_t subScreen);
    void runAction(int16_t action);
    void showGuide();
    void moveBackPanel(float y);
    float barY() const;

private:
    struct Block {
        DisplayObject* node = nullptr;
        float width = 0.0f;
        float depth = 0.0f;
    };

    int16_t previousSubScreen = kTitle;
    int16_t lastAction = -1;
    bool goingBack = false;
    MenuSubLayer* currentSubScreen = nullptr;
    // Sliding out, oldest first; each is released when its slide ends or,
    // at the latest, when the next sub-screen arrives.
    std::vector<MenuSubLayer*> leavingSubScreens;
    int16_t backTarget = -1;
    std::string backConfirmation;
    std::map<int32_t, std::vector<Block>> rows;
    DisplayObject* backgroundContainer = nullptr;
    float containerHeight = 0.0f;
    int32_t blockTexture = 1;
    int32_t rowCount = 0;
    int32_t columnCount = 0;
    Fill* fadeCover = nullptr;
    DisplayObject* bar = nullptr;
    Sprite* barSprite = nullptr;
    Layout* resourcesLabel = nullptr;
    TextField* levelText = nullptr;
    Sprite* backPanel = nullptr;
    LabelButton* backButton = nullptr;
    bool built = false;
};

// The menu while one exists, else null.
extern MainMenu* currentMainMenu;
