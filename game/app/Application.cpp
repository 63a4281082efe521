#include "game/app/Application.h"

#include "game/app/GameOptionsScreen.h"

#include <cmath>
#include <ctime>
#include <optional>

#include "game/app/ApplicationLoading.h"
#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/app/GameTopLayer.h"
#include "game/app/WindowAnimation.h"
#include "game/app/GameLaunch.h"
#include "game/app/LocalMatch.h"
#include "game/app/LocalSessionLaunch.h"
#include "game/app/OnlineSessionLaunch.h"
#include "game/app/MainMenu.h"
#include "game/app/ScriptTapReport.h"
#include "game/app/TurnLoop.h"
#include "game/blocks/BlockFactory.h"
#include "game/windows/GameServiceViewPresenter.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/LoadGame.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/services/Device.h"
#include "velmar/services/IGameNetwork.h"

GameLaunch gameLaunch;

std::string pendingGameName;
int32_t pendingMainMenuScreen = -1;
int32_t pendingGameMode = -1;
bool acceptInvitationPending = false;

namespace {

// The game's data file is plain Base64 of its texts, set before anything loads.
struct GameDataFormat {
    GameDataFormat() { dataCompressionEnabled = false; }
} gameDataFormat;

// The seed of the launched game, kept until its game screen is entered.
std::optional<int32_t> launchSeed;

int32_t secondsNow()
{
    return static_cast<int32_t>(std::time(nullptr));
}

}  // namespace

Application* getApplication()
{
    return dynamic_cast<Application*>(gameApplication.load());
}

TopLayer* getTopLayer()
{
    return topLayer;
}

int32_t selectFrameRate()
{
    constexpr int32_t kLowMemory = 601;  // MB
    const bool slow = devicePerformanceTier < 3 || devicePerformanceValue < kLowMemory || isMultiplayerGame();
    const int32_t rate = slow ? 30 : 60;
    if (std::fabs(static_cast<float>(rate) - framesPerSecond) > 1.0f)
        setFrameRate(rate);
    return rate;
}

// ---- Application -------------------------------------------------------------

Application::Application()
{
    className = "Application";
    currentMusic.clear();
    turnLoop = new TurnLoop();
    // Leaving a screen enters the next one at once.
    setLoadingPause(false);
    turnTimeBudget = kTurnTimeBudgetMax;
    turnTimeBudgetMax = kTurnTimeBudgetMax;
    WindowAnimation::install();
    registerContent();
    setTopLayer(new TopLayerKD());
    installGameServiceViews();
    setState(ScreenStartup);
}

Application::~Application()
{
    // The world and what it released go before the content and the
    // controller they use; the engine's own teardown only finds them empty.
    removeGameServiceViews();
    setLayers(nullptr, nullptr);
    flushReleasedObjects();
    deleteQueuedBlocks();
    setActionController(nullptr);
    flushReleasedObjects();
    stopLaunchedLocalSession();
    stopLaunchedOnlineSession();
    releaseLocalMatches(this);
    releaseGameContent();
    delete turnLoop;
    turnLoop = nullptr;
}

void Application::enterScreen()
{
    const int32_t next = getNextScreen();
    const int32_t current = getState();
    if (next != ScreenReload && current != ScreenReload)
        playMusic(next == ScreenMainMenu ? kMenuMusic : "", true, 1.0f);
    resetTurnEngine();
    if (next == ScreenMainMenu)
        preloadTexture(kMenuAtlas);
    else
        unpreloadTexture(kMenuAtlas);
    // The game's turn update runs only while the game screen is shown.
    gameScreenShown = next == ScreenGame;
    buildScreen(next);
    VelmarApplication::enterScreen();
}

void Application::buildScreen(int32_t next)
{
    switch (next) {
    case ScreenStartup:
        setLayers(nullptr, nullptr);
        if (!contentLoaded)
            loadContent();
        scheduleCall(FunctorWrapper(this, &Application::pollTransition), nullptr, kTransitionPollSeconds);
        return;
    case ScreenReload:
        setLayers(nullptr, nullptr);
        scheduleCall(FunctorWrapper(this, &Application::pollTransition), nullptr, kTransitionPollSeconds);
        return;
    case ScreenMainMenu:
        if (!contentLoaded) {
            setLayers(nullptr, nullptr);
            return;
        }
        currentGameNetwork->endSession(kReasonMainMenu);
        resetGame(true);
        if (pendingGameMode >= 0) {
            startNewGame(pendingGameMode);
            pendingGameMode = -1;
        }
        setLayers(new MainMenu(pendingMainMenuScreen), nullptr);
        pendingMainMenuScreen = -1;
        // The menu waits with the players until the session's match starts.
        startLaunchedLocalSession();
        startLaunchedOnlineSession();
        return;
    case ScreenOptions:
        setLayers(new GameOptionsScreen(), nullptr);
        return;
    case ScreenGame: {
        if (!currentGameNetwork->isInGame()) {
            seedSyncedRandom(launchSeed.value_or(secondsNow()));
            launchSeed.reset();
        } else {
            // Both sides print it: two different lines mean two worlds.
            reportLocalSession("network: the game's seed is " + std::to_string(getSyncedRandomSeed()));
        }
        auto* controls = new Controls();
        auto* environment = new Environment();
        setLayers(controls, environment);
        loadSavedGame("");
        return;
    }
    default:
        return;
    }
}

void Application::pollTransition()
{
    if (isScreenTransitionRunning())
        scheduleCall(FunctorWrapper(this, &Application::pollTransition), nullptr, kTransitionPollSeconds);
    else
        scheduleCall(FunctorWrapper(this, &Application::finishTransition), nullptr, kTransitionPollSeconds);
}

void Application::finishTransition()
{
    if (getState() == ScreenReload && gameState.gameMode >= 0) {
        resetGame(false);
        currentSaveId = pendingGameName;
        loadSavedGame("");
        pendingGameName.clear();
        setState(ScreenGame);
        return;
    }
    if (getState() == ScreenStartup && startLaunchedGame())
        return;
    setState(ScreenMainMenu);
}

bool Application::startLaunchedGame()
{
    if (!gameLaunch.isSet()) {
        // A seed alone seeds the first new game the menu starts.
        if (gameLaunch.seed) {
            launchSeed = gameLaunch.seed;
            gameLaunch.seed.reset();
        }
        return false;
    }
    const GameLaunch launch = gameLaunch;
    // Once: quitting that game goes to the menu.
    gameLaunch.startMode = -1;
    gameLaunch.savedGameName.clear();
    if (!launch.savedGameName.empty())
        return loadLaunchedGame(launch.savedGameName);
    startNewGame(launch.startMode);
    // The new set-up forgets the terrain type; the launch's goes in after it.
    if (launch.terrainType >= 0)
        gameState.chosenTerrainType = launch.terrainType;
    launchSeed = launch.seed;
    return setState(ScreenGame);
}

bool Application::loadLaunchedGame(const std::string& name)
{
    refreshSavedGameList();
    // The list is newest first: the newest game of that name.
    for (const SavedGameInfo& info : savedGameList()) {
        if (info.name != name || info.mode < 0)
            continue;
        // The way a game reloads while playing: its mode is set, the reload
        // screen loads the id and enters the game screen.
        startNewGame(info.mode);
        pendingGameName = info.id;
        return setState(ScreenReload);
    }
    logError(__FILE__, __func__, __LINE__, "no saved game is named \"%s\": the menu opens", name.c_str());
    return false;
}

int32_t Application::handleInputEvent(InputEvent* event)
{
    if (event != nullptr && script_tap_report::enabled())
        script_tap_report::reportPress(*event);
    return GameApplication::handleInputEvent(event);
}

void Application::onInterrupt()
{
    if (getState() != ScreenGame || paused || currentControls == nullptr)
        return;
    currentControls->showPauseWindow();
}

void Application::onQuit()
{
    GameApplication::onQuit();
}

void Application::onMinimize()
{
    GameApplication::onMinimize();
}

void Application::onMaximize()
{
    GameApplication::onMaximize();
}
