/*
 * Checks the one-time content load, which fills the store, achievements, player and lockstep
 * settings, and the opening window that prepares a game in the background. Recording versions of
 * the network, cloud and store replace the services, so tests count calls instead of reaching
 * anything outside. The load is guarded by a flag the caller passes by reference. The window takes
 * its content steps as functions, runs some on the loader thread and queues the scene work, which
 * happens when the update thread drains its queue.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "game/app/ApplicationLoading.h"
#include "game/app/GameOpeningLoadingWindow.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/progress/Achievement.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/CVGameActionController.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/services/ICloud.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/IStore.h"

namespace {

// Counts logins in place of performing one, so a test can tell a single login from a repeated one.
class RecordingNetwork : public IGameNetwork {
public:
    void login() override { logins += 1; }
    int logins = 0;
};

class RecordingCloud : public ICloud {
public:
    void initialize() override { starts += 1; }
    int starts = 0;
};

// Remembers products in the order they were added, along with how many were known at each
// information request. That count is what proves the order of the two steps: a request made too
// early would record less than the full number.
class RecordingStore : public IStore {
public:
    struct Product {
        std::string id;
        bool consumable = false;
    };
    void addProduct(const std::string& id, bool consumable) override
    {
        // The base's id list is filled as well, because hasProduct is not overridden here and is
        // asked about these products later.
        registeredIds.push_back(id);
        products.push_back({id, consumable});
    }
    void requestProductInfo() override { infoRequestsAt.push_back(static_cast<int>(products.size())); }
    const std::vector<Product>& getProducts() const { return products; }
    std::vector<Product> products;
    std::vector<int> infoRequestsAt;  // the products known at each request
};

// Installs the three recorders as the current services for each test. Loading changes much global
// state, so TearDown undoes it piece by piece.
class ContentLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setGameNetwork(&network);
        previousCloud = currentCloud;
        currentCloud = &cloud;
        setStore(&store);
        // Logging starts on with a limit of 20, unlike the logging off and limit of 3000 checked
        // after loading, so those checks cannot pass on the starting values.
        setSyncLogLineLimit(20);
        setSyncLogging(true);
    }
    void TearDown() override
    {
        setActionController(nullptr);
        BuildableObjectCatalogue::get().destroyAll();
        clearProductGrants();
        // Released achievements go with the flush below.
        clearAchievements();
        flushReleasedObjects();
        // The recorders are members of this fixture, so the globals must stop pointing at them
        // before it is destroyed.
        setGameNetwork(nullptr);
        currentCloud = previousCloud;
        setStore(nullptr);
        setSyncLogging(false);
        resetCurrentPlayer();
    }

    RecordingNetwork network;
    RecordingCloud cloud;
    RecordingStore store;
    ICloud* previousCloud = nullptr;
};

// Keeps the order of the rows, so the comparisons below check the order of the products as well as
// their names.
std::vector<std::string> suffixes(const std::vector<StoreProductRow>& rows)
{
    std::vector<std::string> out;
    for (const StoreProductRow& r : rows)
        out.push_back(r.suffix);
    return out;
}

// Class 2 gets five rare packs and the experience doubler. Classes 0 and 1 get the same six first
// and then eight bots, which makes 14.
TEST_F(ContentLoadingTest, TheDesktopSellsNoBots)
{
    const std::vector<std::string> rare = {"rare1", "rare2", "rare3", "rare4", "rare5", "experiencedoubler"};
    EXPECT_EQ(suffixes(storeProductsFor(2)), rare);
    std::vector<std::string> handheld = rare;
    for (const char* bot : {"allbots", "constructorbot", "attackerbot", "futurebot", "supportbot", "bruiserbot",
                            "dogbot", "sniperbot"})
        handheld.push_back(bot);
    EXPECT_EQ(suffixes(storeProductsFor(0)), handheld);
    EXPECT_EQ(suffixes(storeProductsFor(1)), handheld);
}

TEST_F(ContentLoadingTest, LoadingRegistersTheStoreAchievementsPlayerAndLockstepSettings)
{
    // Starts at 4 so that the 1 expected after loading can only come from the load itself.
    network.minimumPlayers = 4;
    bool loaded = false;
    loadGameContent(loaded, 2);
    EXPECT_TRUE(loaded);

    EXPECT_EQ(store.productIdPrefix, "com.quenmarshmedia.cindervale.");
    ASSERT_EQ(store.getProducts().size(), 6u);
    EXPECT_EQ(store.getProducts()[0].id, "com.quenmarshmedia.cindervale.rare1");
    EXPECT_TRUE(store.getProducts()[0].consumable);
    // The rare packs at indexes 0 to 4 can be bought repeatedly; the doubler at index 5 is
    // registered as not consumable.
    EXPECT_TRUE(store.getProducts()[4].consumable);
    EXPECT_EQ(store.getProducts()[5].id, "com.quenmarshmedia.cindervale.experiencedoubler");
    EXPECT_FALSE(store.getProducts()[5].consumable);
    EXPECT_FALSE(store.hasProduct("com.quenmarshmedia.cindervale.allbots"));
    // Asked once, after every product is known.
    EXPECT_EQ(store.infoRequestsAt, (std::vector<int>{6}));

    // Each pack grants one amount in all three rare currencies. For example rare3 gives 200 blue,
    // 200 green and 200 white, and the entry count of 3 rules out a further currency.
    struct Reward {
        const char* suffix;
        int32_t amount;
    };
    for (const Reward& r : {Reward{"rare1", 20}, Reward{"rare2", 60}, Reward{"rare3", 200}, Reward{"rare4", 450},
                            Reward{"rare5", 1000}}) {
        SCOPED_TRACE(r.suffix);
        const GameCurrencyAmount* reward = getProductGrant(std::string("com.quenmarshmedia.cindervale.") + r.suffix);
        ASSERT_NE(reward, nullptr);
        EXPECT_EQ(reward->get("rare_blue"), r.amount);
        EXPECT_EQ(reward->get("rare_green"), r.amount);
        EXPECT_EQ(reward->get("rare_white"), r.amount);
        EXPECT_EQ(reward->getEntries().size(), 3u);
    }
    // The doubler carries no currency, so looking up its grant gives null instead of an empty
    // amount.
    EXPECT_EQ(getProductGrant("com.quenmarshmedia.cindervale.experiencedoubler"), nullptr);

    // Ten distinct ids with 0 as the lowest and 9 as the highest leave no gap in the numbering.
    ASSERT_EQ(achievementRegistry().size(), 10u);
    EXPECT_EQ(achievementRegistry().begin()->first, 0);
    EXPECT_EQ(achievementRegistry().rbegin()->first, 9);
    EXPECT_EQ(achievementRegistry().at(6)->target, 5000);

    EXPECT_EQ(getCurrentPlayerName(), "player");
    EXPECT_EQ(network.minimumPlayers, 1);
    EXPECT_EQ(network.logins, 1);
    EXPECT_EQ(cloud.starts, 1);
    EXPECT_FALSE(isSyncLogging());
    EXPECT_EQ(getTurnEngine().lineLimit, 3000);
    // The cast gives null both when no controller is installed and when it is of another kind, so
    // one check covers both.
    EXPECT_NE(dynamic_cast<CVGameActionController*>(getActionController()), nullptr);
}

TEST_F(ContentLoadingTest, HandheldsRegisterTheBotProducts)
{
    bool loaded = false;
    loadGameContent(loaded, 0);
    // Six common products plus eight bots, so the bots take indexes 6 to 13.
    ASSERT_EQ(store.getProducts().size(), 14u);
    EXPECT_EQ(store.getProducts()[6].id, "com.quenmarshmedia.cindervale.allbots");
    EXPECT_EQ(store.getProducts()[13].id, "com.quenmarshmedia.cindervale.sniperbot");
    EXPECT_FALSE(store.getProducts()[13].consumable);
}

TEST_F(ContentLoadingTest, LoadedContentIsNotLoadedAgain)
{
    bool loaded = false;
    loadGameContent(loaded, 2);
    GameActionController* controller = getActionController();
    // The registry is emptied while the flag stays true. If the second call did any work the
    // achievements would return, the counters would reach 2 or the controller pointer would
    // change.
    clearAchievements();
    loadGameContent(loaded, 2);
    EXPECT_TRUE(achievementRegistry().empty());
    EXPECT_EQ(network.logins, 1);
    EXPECT_EQ(cloud.starts, 1);
    EXPECT_EQ(getActionController(), controller);
}

// ---- the generic opening loading window ----------------------------------------

class RecordingOpening : public GameOpeningLoadingWindow {
public:
    using GameOpeningLoadingWindow::GameOpeningLoadingWindow;
    // Notes the progress as a whole number, tagged when the call comes from the wrong thread, then
    // lets the base do its work. Exact comparison of the steps therefore checks both order and
    // thread.
    void setProgress(float value) override
    {
        steps.push_back("progress " + std::to_string(static_cast<int>(value)) + (onUpdateThread() ? "" : " (elsewhere)"));
        GameOpeningLoadingWindow::setProgress(value);
    }
    void installMainMenu() override
    {
        steps.push_back(std::string("menu") + (onUpdateThread() ? "" : " (elsewhere)"));
        GameOpeningLoadingWindow::installMainMenu();
    }
    bool onUpdateThread() const { return std::this_thread::get_id() == updateThread; }

    // Taken when the window is constructed, so the thread that makes the window counts as the
    // update thread.
    std::thread::id updateThread = std::this_thread::get_id();
    std::vector<std::string> steps;
};

TEST_F(ContentLoadingTest, TheOpeningLoadsInTheBackgroundAndPutsTheMenuUpOnTheUpdateThread)
{
    setFrameRate(60);
    auto* application = new VelmarApplication();
    application->setLoadingPause(false);
    std::vector<std::string> background;
    std::thread::id menuMadeOn;
    Layer2D* menu = nullptr;
    GameOpeningLoadingWindow::Steps steps;
    // The steps capture locals by reference, so the window and its queued work must be finished
    // before this test returns.
    steps.runContentHooks = [&] { background.push_back("hooks"); };
    steps.loadContent = [&] { background.push_back("content"); };
    steps.makeMainMenu = [&] {
        menuMadeOn = std::this_thread::get_id();
        menu = new Layer2D();
        return menu;
    };
    auto* window = new RecordingOpening(steps);
    EXPECT_EQ(window->getClassName(), "GameOpeningLoadingWindow");
    EXPECT_FALSE(window->waitForInput);

    std::thread loader([window] { window->loadInBackground(); });
    // Joining first means the background thread has ended before its vectors and counters are
    // read, so no lock is needed, and whatever it queued is still waiting.
    loader.join();
    EXPECT_EQ(background, (std::vector<std::string>{"hooks", "content"}));
    EXPECT_EQ(store.infoRequestsAt.size(), 1u);
    EXPECT_EQ(network.logins, 1);
    EXPECT_EQ(cloud.starts, 1);
    // Nothing of the scene was touched off the update thread.
    EXPECT_TRUE(window->steps.empty());
    EXPECT_EQ(menu, nullptr);
    EXPECT_FALSE(window->loadingDone);

    // The queued work runs here, on the thread that made the window. The menu goes up between
    // progress 60 and 80, and only afterwards is the window marked done.
    drainFunctorQueue(kUpdateThreadQueue);
    EXPECT_EQ(window->steps,
              (std::vector<std::string>{"progress 40", "progress 60", "menu", "progress 80", "progress 100"}));
    EXPECT_EQ(menuMadeOn, std::this_thread::get_id());
    ASSERT_NE(menu, nullptr);
    // The layer returned by makeMainMenu becomes the current 2D layer, and no 3D layer is left
    // beside it.
    EXPECT_EQ(layer2D, menu);
    EXPECT_EQ(layer3D, nullptr);
    EXPECT_FLOAT_EQ(window->getProgress(), 100.0f);
    EXPECT_TRUE(window->loadingDone);

    delete window;
    delete application;
    flushReleasedObjects();
}

// The window is deleted between queueing its work and draining the queue. The queued work must
// notice that and skip the menu, since it would otherwise use a destroyed window. The two content
// steps are left unset, which loadInBackground has to accept.
TEST_F(ContentLoadingTest, WorkComingDueAfterTheWindowIsGoneFindsNothing)
{
    bool made = false;
    GameOpeningLoadingWindow::Steps steps;
    steps.makeMainMenu = [&] {
        made = true;
        return new Layer2D();
    };
    auto* window = new GameOpeningLoadingWindow(steps);
    window->loadInBackground();
    delete window;
    drainFunctorQueue(kUpdateThreadQueue);
    EXPECT_FALSE(made);
}

}  // namespace
