/*
 * Loads the game's content in one pass, guarded by a flag the caller owns, and runs the
 * application's start-up window and music. The loading pass moves from texture and model caches to
 * services, store products, item templates and the current player, and ends with the network
 * login. The start-up window receives its work as callbacks and decides when each one runs. The
 * music methods hand the application's currentMusic to shared functions, so switching, pausing and
 * resuming all refer to the same track.
 */
#include "game/app/ApplicationLoading.h"

#include "game/app/GameInputActions.h"

#include "game/app/Application.h"
#include "game/app/GameLaunch.h"
#include "game/app/GameOpeningLoadingWindow.h"
#include "game/app/MainMenu.h"
#include "game/app/Music.h"

#include "game/items/BuildableObjectCatalogue.h"
#include "game/progress/Achievement.h"
#include "game/progress/Player.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/TutorialContent.h"
#include "game/world/CVGameActionController.h"
#include "game/world/SavedGame.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/services/Device.h"
#include "velmar/services/ICloud.h"
#include "velmar/profile/Currencies.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/IStore.h"

namespace {

// Compared with the class given to storeProductsFor; every other value also gets the bot products.
constexpr int32_t kDesktopDeviceClass = 2;
// The file numbers start at 1 and the loop includes the last one, so 32 means block_water1.pvr to
// block_water32.pvr.
constexpr int32_t kWaterFrames = 32;
constexpr int32_t kSyncLogLines = 3000;

constexpr const char* kKeptTextures[] = {
    "block_textures.pvr",  "block_plant_textures.pvr", "explosionParticles.pvr",  "singleParticles.pvr",
    "shootingParticles.pvr", "bloodParticlesPixelated.pvr", "muzzleFlashCV.pvr",   "ui_game_icons.pvr",
    "ui_game_status_icons.pvr", "auraParticles.pvr",    "plasmaSphereBW.pvr",
};

constexpr const char* kKeptModels[] = {
    "goblin_pistol.vqb2",         "goblin_rocket.vqb2",         "goblin_shadow_addons.vqb2",
    "goblin_shadow.vqb2",         "goblin_special_addons.vqb2", "zizedir_creep.vqb2",
};

// Kind 1 becomes true in addProduct and 0 becomes false. The experiencedoubler row has no partner
// in kRewards, so loading registers no currency grant for it.
constexpr StoreProductRow kRareProducts[] = {
    {"rare1", 1}, {"rare2", 1}, {"rare3", 1}, {"rare4", 1}, {"rare5", 1}, {"experiencedoubler", 0},
};
constexpr StoreProductRow kBotProducts[] = {
    {"allbots", 0},    {"constructorbot", 0}, {"attackerbot", 0}, {"futurebot", 0},
    {"supportbot", 0}, {"bruiserbot", 0},     {"dogbot", 0},      {"sniperbot", 0},
};

// The suffix must match one in kRareProducts, because both tables build the product id from the
// same prefix. A suffix in one table only would leave a product without a grant or a grant without
// a product.
struct RewardRow {
    const char* suffix;
    int32_t amount;
};
// The same amount of each rare mineral per unit bought.
constexpr RewardRow kRewards[] = {{"rare1", 20}, {"rare2", 60}, {"rare3", 200}, {"rare4", 450}, {"rare5", 1000}};
// Each reward row is registered once per currency: 5 rows and 3 currencies make 15 grants, and one
// rare2 gives 60 of each, 180 in all.
constexpr const char* kRareCurrencies[] = {"rare_green", "rare_blue", "rare_white"};

}  // namespace

// The desktop class gets the 6 rare rows; any other class gets those followed by the 8 bot rows,
// 14 in all.
std::vector<StoreProductRow> storeProductsFor(int32_t klass)
{
    std::vector<StoreProductRow> out(std::begin(kRareProducts), std::end(kRareProducts));
    if (klass != kDesktopDeviceClass)
        out.insert(out.end(), std::begin(kBotProducts), std::end(kBotProducts));
    return out;
}

void loadGameContent(bool& loaded, int32_t klass)
{
    if (loaded)
        return;
    for (const char* name : kKeptTextures)
        preloadTexture(name);
    for (const char* name : kKeptModels)
        preloadModel(name);
    for (int32_t n = 1; n <= kWaterFrames; ++n)
        preloadTexture("block_water" + std::to_string(n) + ".pvr");

    // The cloud service may be absent, but the network and the store are used without a check, so
    // both must exist before loading starts.
    if (currentCloud != nullptr)
        currentCloud->initialize();
    currentGameNetwork->minimumPlayers = 1;

    // The mineral packs' grants, the products in their display order, then
    // the achievements; the player comes last, as it reads all of them.
    IStore* store = currentStore;
    // Both loops below read the prefix back from the store, so it has to be set first.
    store->productIdPrefix = kStoreProductPrefix;
    for (const RewardRow& r : kRewards)
        for (const char* currency : kRareCurrencies)
            addProductGrant(store->productIdPrefix + r.suffix, currency, r.amount);
    for (const StoreProductRow& p : storeProductsFor(klass))
        store->addProduct(store->productIdPrefix + p.suffix, p.kind == 1);
    store->requestProductInfo();
    createGameAchievements();

    rebuildBuildableObjectTemplates();
    // The local player's own table: characters equip, build and pay from it.
    createBuildableObjects(0);
    // One Player for the program: the Player registers its own actions, the
    // HUD's others follow. A loading again keeps it, since it may be one of
    // the listeners of the update being dispatched right now.
    if (currentGamePlayer() == nullptr || getCurrentPlayer() != currentGamePlayer())
        setCurrentPlayer(new Player());
    registerGameInputActions();
    refreshSavedGameList();
    selectPlayer(gameLaunch.playerName.empty() ? std::string("player") : gameLaunch.playerName);
    registerTutorialContent();
    loaded = true;

    setSyncLogLineLimit(kSyncLogLines);
    setSyncLogging(false);
    setActionController(new CVGameActionController());
    currentGameNetwork->login();
}

// The caller's loaded flag stays as it is, so loadGameContent with the same flag still returns at
// once afterwards.
void releaseGameContent()
{
    BuildableObjectCatalogue::get().destroyAll();
    clearProductGrants();
}

// ---- the application's side --------------------------------------------------

void GameApplication::loadContent()
{
    startMusicFadingIn(menuTrack);
    contentLoaded = true;
}

// Follows the next screen rather than the current one, and does nothing before contentLoaded is
// set.
void GameApplication::updateMusic()
{
    if (contentLoaded)
        switchMenuAndGameMusic(getNextScreen() == ScreenGame, menuTrack, gameTrack);
}

void GameApplication::showOpeningLoadingWindow()
{
    setTopLayer(new TopLayer());
    GameOpeningLoadingWindow::Steps steps;
    steps.runContentHooks = [] {
        runContentHook(kContentHookFirst);
        runContentHook(kContentHookSecond);
    };
    // This step captures the application itself, which must therefore outlive the window's use of
    // it; the other steps capture nothing.
    steps.loadContent = [this] { loadContent(); };
    steps.makeMainMenu = [] { return new MainMenu(-1); };
    setPopup(new GameOpeningLoadingWindow(std::move(steps)));
}

void Application::loadContent()
{
    loadGameContent(contentLoaded, deviceClass);
}

const std::string& Application::getMusic()
{
    return currentMusic;
}

void Application::playMusic(const std::string& name, bool play, float volume)
{
    switchMusic(currentMusic, name, play, volume);
}

void Application::resumeMusic()
{
    resumeMusicTrack(currentMusic);
}

void Application::pauseMusic()
{
    pauseMusicTrack(currentMusic);
}
