#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FunctorWrapper.h"

class Event;
class IGameNetwork;
class IStore;
class TopLayer;
class TurnLoop;

// The screens, as values of the application's state.
enum ScreenId : int16_t {
    ScreenMainMenu = -100,
    ScreenGame = -99,
    ScreenOptions = -98,
    ScreenStartup = 445,
    ScreenReload = 446,
    ScreenNone = -4000,
};

// The generic game layer over the engine's application: content loading,
// music switching, the game-network and store handlers and a default
// screen switch. The handlers are listeners bound to the virtual operations,
// so an override in the game's own class is the one called.
class GameApplication : public VelmarApplication {
public:
    // Keys of the content hook table; not screen ids.
    static constexpr int32_t kContentHookFirst = -96;
    static constexpr int32_t kContentHookSecond = -97;

    // Game-network events.
    static constexpr int32_t kInviteReceivedEvent = 17;
    static constexpr int32_t kMatchPrepareEvent = 19;
    static constexpr int32_t kMatchStartEvent = 20;
    static constexpr int32_t kMatchDataEvent = 21;
    static constexpr int32_t kMatchDisconnectEvent = 22;
    static constexpr int32_t kPlayerGroupEvent = 23;
    static constexpr int32_t kPlayerLeftEvent = 24;
    // Store events.
    static constexpr int32_t kPurchaseCompleteEvent = 1233;
    static constexpr int32_t kPurchasesRestoredEvent = 1236;
    static constexpr int32_t kPurchasesRestoreFailedEvent = 1237;

    // Disconnect reasons the handlers tell apart.
    static constexpr int32_t kReasonOthersLeft = 44;
    static constexpr int32_t kReasonTimedOut = 45;
    static constexpr int32_t kReasonMainMenu = 51;
    static constexpr int32_t kReasonOutOfSync = 2250;
    // The invitation is accepted this long after it arrives.
    static constexpr float kInviteAcceptDelay = 0.6f;

    GameApplication();
    ~GameApplication() override;

    void enterScreen() override;
    void onInterrupt() override;
    void onQuit() override;
    void onMinimize() override;
    void onMaximize() override;

    virtual void loadContent();
    virtual void updateMusic();
    virtual void onMatchPrepare(Event* event);
    virtual void onMatchStart(Event* event);
    virtual void onMatchData(Event* event);
    virtual void onMatchDisconnect(Event* event);
    virtual void onInviteReceived(Event* event);
    virtual void onPlayerGroup(Event* event);
    virtual void onPlayerLeft(Event* event);
    virtual void onPurchaseComplete(Event* event);
    virtual void onPurchasesRestored(Event* event);
    virtual void onPurchasesRestoreFailed(Event* event);
    // The generic opening loading window as the top layer's pinned window;
    // its background work hands the main menu to the update thread.
    virtual void showOpeningLoadingWindow();

    bool isContentLoaded() const { return contentLoaded; }
    // Moves the game-network listeners onto the current game network, after
    // a new session replaced it.
    void followGameNetwork();

    // Run only by the generic opening loading window, -96 then -97.
    static std::map<int32_t, FunctorWrapper>& contentHooks();
    static void runContentHook(int32_t key);

    // Used only by updateMusic and the generic loadContent; empty in this game.
    static std::string menuTrack;
    static std::string gameTrack;

protected:
    bool contentLoaded = false;

private:
    void subscribe();
    void unsubscribe();
    // The network's acceptance of the waiting invitation.
    void acceptInvite();

    // The instances listened to, so that exactly these listeners go.
    IGameNetwork* subscribedNetwork = nullptr;
    IStore* subscribedStore = nullptr;
};

// This game: its content, its screens and its per-frame turn loop.
class Application : public GameApplication {
public:
    // The game's own font, the default of every widget.
    static constexpr const char* kFontFile = "CharriotDeluxe.ttf";
    static constexpr int16_t kMainMenuScreen = ScreenMainMenu;
    // Positional sounds fade out over the width of a world.
    static constexpr float kSoundMaxDistance = 1500.0f;
    static constexpr float kTurnTimeBudgetMax = 8.0f;
    // The transition screens look again this often.
    static constexpr float kTransitionPollSeconds = 0.1f;
    static constexpr const char* kMenuMusic = "main_menu.caf";
    static constexpr const char* kMenuAtlas = "menu.pvr";
    // The game network's version tag; custom rooms carry it after ".v".
    static constexpr const char* kNetworkVersion = "2";

    // Registers the content, installs the game's top layer and, last, asks
    // for the start-up screen.
    Application();
    ~Application() override;

    void enterScreen() override;
    void onInterrupt() override;
    void onQuit() override;
    void onMinimize() override;
    void onMaximize() override;
    // The per-frame lockstep turn loop around the engine's frame step.
    void update() override;
    void loadContent() override;
    // Reports a scripted press before routing it (ScriptTapReport).
    int32_t handleInputEvent(InputEvent* event) override;

    void onMatchPrepare(Event* event) override;
    void onMatchStart(Event* event) override;
    void onMatchData(Event* event) override;
    void onMatchDisconnect(Event* event) override;
    void onPlayerGroup(Event* event) override;
    void onPlayerLeft(Event* event) override;

    // The transition screens wait for every layer transition to end, then go on.
    virtual void pollTransition();
    virtual void finishTransition();
    // The launch's saved game by name through the reload screen; false
    // (with an error line) when no local saved game has that name.
    virtual bool loadLaunchedGame(const std::string& name);
    virtual const std::string& getMusic();
    // An empty name stops the music; the same name again changes nothing.
    virtual void playMusic(const std::string& name, bool play, float volume);
    virtual void resumeMusic();
    virtual void pauseMusic();

    float getTurnTimeBudget() const { return turnTimeBudget; }
    void setTurnTimeBudget(float seconds) { turnTimeBudget = seconds; }
    float getTurnTimeBudgetMax() const { return turnTimeBudgetMax; }
    void refillTurnTimeBudget() { turnTimeBudget = turnTimeBudgetMax; }
    TurnLoop& getTurnLoop() { return *turnLoop; }

    std::string currentMusic;
    float turnTimeBudget = kTurnTimeBudgetMax;
    float turnTimeBudgetMax = kTurnTimeBudgetMax;

private:
    // The constructor's registrations: fonts, text styles, atlas frames,
    // currencies, preloads and the desktop's key badges.
    void registerContent();
    // What entering each screen installs before the engine enters it.
    void buildScreen(int32_t next);
    // The start option's new game in place of the menu; true when it started.
    bool startLaunchedGame();

    TurnLoop* turnLoop = nullptr;  // owned
};

// The application singleton; null before the render thread published it.
Application* getApplication();
// The engine's current top layer, or null.
TopLayer* getTopLayer();

// 30 frames a second on a slow or small device or in a multiplayer game,
// else 60; sets it when it differs from the current rate by more than 1.
int32_t selectFrameRate();

// Module-wide values of the application.
// The saved game the reload screen loads next.
extern std::string pendingGameName;
// Read and cleared when the main menu is built; -1: none.
extern int32_t pendingMainMenuScreen;
extern int32_t pendingGameMode;
// Set when an invitation sends the player to the saved-games sub-screen.
extern bool acceptInvitationPending;
