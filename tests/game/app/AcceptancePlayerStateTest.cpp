// The player's state through the whole program, run in this process with the
// real plug-ins on a data directory of the test's: the start-up creates the
// plug-ins (global event 6), the application loads the data, registers the
// products, grants and achievements and selects the player "player"; a
// restart is the application destroyed (global events 2 and 3) and made
// again on the same directory. Two data directories sharing one cloud folder
// are two devices of one player.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/ApplicationLoading.h"
#include "game/characters/Enemy.h"
#include "game/progress/Player.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/GameOptionsList.h"
#include "game/world/Terrain.h"
#include "tests/game/app/ApplicationTestSupport.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/platform/ios/IOSPluginCloud.h"
#include "velmar/platform/ios/IOSPluginNetworking.h"
#include "velmar/platform/ios/IOSPluginStore.h"
#include "velmar/platform/ios/IOSPluginTwitter.h"
#include "velmar/platform/linux/LocalStoreService.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameAchievement.h"
#include "velmar/profile/InputActions.h"
#include "velmar/profile/Profile.h"
#include "velmar/services/Device.h"
#include "velmar/services/ICloud.h"
#include "velmar/services/IStore.h"
#include "velmar/services/ServiceSettings.h"

namespace {

const std::string kPrefix = kStoreProductPrefix;
constexpr const char* kRareCurrencies[] = {"rare_green", "rare_blue", "rare_white"};

// Our own products with their prices; the store reads them from the device's
// documents directory.
constexpr char kProductsFile[] =
    "# id\ttitle\tdescription\tprice\tcurrency\n"
    "com.quenmarshmedia.cindervale.rare1\tRare Minerals I\tA handful of rare minerals\t0.99\tUSD\n"
    "com.quenmarshmedia.cindervale.rare2\tRare Minerals II\tA sack of rare minerals\t2.99\tUSD\n"
    "com.quenmarshmedia.cindervale.rare3\tRare Minerals III\tA crate of rare minerals\t4.99\tUSD\n"
    "com.quenmarshmedia.cindervale.rare4\tRare Minerals IV\tA cart of rare minerals\t9.99\tUSD\n"
    "com.quenmarshmedia.cindervale.rare5\tRare Minerals V\tA mine of rare minerals\t19.99\tUSD\n"
    "com.quenmarshmedia.cindervale.experiencedoubler\tExperience Doubler\tTwice the experience\t2.99\tUSD\n";

// The network of a player who is not signed in anywhere: keeps the game
// centre's plug-in out of these runs.
class OfflineNetwork : public IGameNetwork {
};

// What reaches the store window of the menu, which hands out the grant per
// unit bought or given back and saves the player: the purchases and restores
// the store announced in one run.
struct StoreEventRecorder {
    // One recorder a run: it hears the store of that run only.
    void attach(IStore* to)
    {
        store = to;
        purchases.clear();
        restores = 0;
        store->addEventListener(1233, FunctorWrapper(this, &StoreEventRecorder::onPurchased));
        store->addEventListener(1236, FunctorWrapper(this, &StoreEventRecorder::onRestored));
    }
    void detach()
    {
        if (store == nullptr)
            return;
        store->removeEventListener(1233, FunctorWrapper(this, &StoreEventRecorder::onPurchased));
        store->removeEventListener(1236, FunctorWrapper(this, &StoreEventRecorder::onRestored));
        store = nullptr;
    }
    void onPurchased(Event* event = nullptr)
    {
        auto* data = static_cast<DataEvent*>(event);
        const std::string id = data->stringValues["productId"];
        const int32_t quantity = data->intValues["quantity"];
        purchases.push_back(id.substr(kPrefix.size()) + " x" + std::to_string(quantity) +
                            (data->intValues["restored"] != 0 ? " restored" : ""));
    }
    void onRestored(Event* = nullptr) { ++restores; }

    IStore* store = nullptr;
    std::vector<std::string> purchases;
    int32_t restores = 0;
};

// One device: its data directory (data file and secure store) and its name.
struct DeviceFolder {
    explicit DeviceFolder(std::string name) : name(std::move(name)) {}
    TemporaryDirectory documents;
    std::string name;
};

class PlayerStateAcceptanceTest : public ApplicationTest {
protected:
    void SetUp() override
    {
        savedDocuments = documentsDirectory;
        savedDeviceName = deviceName;
        resetDataStore();
        setGameNetwork(&network);
        setServiceSettingOverride("cloudFolder", cloud.path + "container");
        // As the platform shell does before the engine starts.
        registerNetworkingPlugin();
        registerTwitterPlugin();
        registerStorePlugin();
        registerCloudPlugin();
    }
    void TearDown() override
    {
        stop();
        ApplicationTest::TearDown();
        unregisterNetworkingPlugin();
        clearServiceSettingOverrides();
        resetDataStore();
        documentsDirectory = savedDocuments;
        deviceName = savedDeviceName;
    }

    // The program started on the device, up to its main menu.
    void start(DeviceFolder& device)
    {
        documentsDirectory = device.documents.path;
        deviceName = device.name;
        std::FILE* products = std::fopen((device.documents.path + "store-products.txt").c_str(), "w");
        ASSERT_NE(products, nullptr);
        std::fputs(kProductsFile, products);
        std::fclose(products);
        // The shell's start-up: the plug-ins, then the defaults, then the application.
        dispatchGlobalEvent(6);
        dispatchGlobalEvent(7);
        create();
        ASSERT_TRUE(tickUntil([&] { return application->getState() == ScreenMainMenu && !isScreenTransitionRunning(); }))
            << "state " << application->getState();
        top = recordAlerts();
        ASSERT_NE(dynamic_cast<IOSPluginStore*>(currentStore), nullptr);
        ASSERT_NE(dynamic_cast<IOSPluginCloud*>(currentCloud), nullptr);
        ASSERT_NE(currentGamePlayer(), nullptr);
        storeEvents.attach(currentStore);
    }

    // The program quits: the application goes and the plug-ins with it.
    void stop()
    {
        storeEvents.detach();
        top = nullptr;
        if (application == nullptr)
            return;
        destroy();
        // What the next process would not find: the last run's profile, the
        // registries it filled and the platform store's requests.
        setCurrentPlayer(nullptr);
        inputActions().clear();
        inputActionNames().clear();
        profileSettings() = ProfileSettings();
        LocalStoreService::instance().reset();
    }

    void restart(DeviceFolder& device)
    {
        stop();
        start(device);
    }

    // One refresh: the main thread's tick, then an update step.
    void tick()
    {
        dispatchGlobalEvent(8);
        frame();
    }

    bool tickUntil(const std::function<bool()>& done, int limit = 900)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            tick();
        }
        return done();
    }

    static std::vector<int32_t> rareAmounts()
    {
        std::vector<int32_t> amounts;
        for (const char* name : kRareCurrencies)
            amounts.push_back(getCurrencyAmount(name, CurrencyOwner::kCurrentWallet));
        return amounts;
    }

    bool productsLoaded() { return currentStore->getProduct(kPrefix + "rare3") != nullptr; }

    // The confirmation that is open, or null.
    ConfirmWindow* openConfirm() const
    {
        for (AlertWindow* alert : top->getAlerts())
            if (alert->isConfirm && alert->isOpen())
                return dynamic_cast<ConfirmWindow*>(alert);
        return nullptr;
    }

    OfflineNetwork network;
    TemporaryDirectory cloud;
    // Folders outlive the runs on them (the last one ends in TearDown).
    DeviceFolder ana{"Ana\xe2\x80\x99s laptop?"};
    DeviceFolder ben{"Ben's desk"};
    StoreEventRecorder storeEvents;
    RecordingTopLayer* top = nullptr;
    std::string savedDocuments;
    std::string savedDeviceName;
};

TEST_F(PlayerStateAcceptanceTest, APurchaseLastsAcrossARestartAndARestoreGivesItBackAfterTheDataIsErased)
{
    DeviceFolder& device = ana;
    start(device);
    EXPECT_EQ(getCurrentPlayerName(), "player");
    EXPECT_EQ(rareAmounts(), (std::vector<int32_t>{0, 0, 0}));
    ASSERT_TRUE(tickUntil([&] { return productsLoaded(); }));
    EXPECT_EQ(currentStore->getProduct(kPrefix + "rare3")->priceText, "$4.99");

    currentStore->purchase(kPrefix + "rare3", 1);
    ASSERT_TRUE(tickUntil([&] { return !storeEvents.purchases.empty(); }));
    EXPECT_EQ(storeEvents.purchases, (std::vector<std::string>{"rare3 x1"}));
    EXPECT_EQ(rareAmounts(), (std::vector<int32_t>{200, 200, 200}));
    EXPECT_TRUE(currentStore->isPurchased(kPrefix + "rare3"));

    // A second start reads the currencies and the count back.
    restart(device);
    EXPECT_EQ(rareAmounts(), (std::vector<int32_t>{200, 200, 200}));
    EXPECT_TRUE(currentStore->isPurchased(kPrefix + "rare3"));

    // The options erase the saved data: nothing is owned any more, but the
    // secure copy of the consumable outlives it, and a restore hands it out again.
    {
        GameOptionsList options(0, 300.0f, 200.0f);
        options.resetData();
    }
    restart(device);
    EXPECT_EQ(rareAmounts(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_FALSE(currentStore->isPurchased(kPrefix + "rare3"));
    ASSERT_TRUE(tickUntil([&] { return productsLoaded(); }));
    currentStore->restorePurchases();
    ASSERT_TRUE(tickUntil([&] { return storeEvents.restores == 1 && !storeEvents.purchases.empty(); }));
    EXPECT_EQ(storeEvents.purchases, (std::vector<std::string>{"rare3 x1 restored"}));
    EXPECT_EQ(rareAmounts(), (std::vector<int32_t>{200, 200, 200}));
    EXPECT_EQ(top->alerts, (std::vector<std::string>{"Purchases restored!"}));

    restart(device);
    EXPECT_EQ(rareAmounts(), (std::vector<int32_t>{200, 200, 200}));
    EXPECT_TRUE(currentStore->isPurchased(kPrefix + "rare3"));
}

TEST_F(PlayerStateAcceptanceTest, AnUploadFromOneDeviceIsOfferedOnTheOtherAndLoadedThere)
{
    const std::string copy = cloud.path + "container/Documents/app_v2.data";
    struct stat status;

    // The first device's first start makes the cloud copy of its data.
    start(ana);
    ASSERT_TRUE(tickUntil([&] { return stat(copy.c_str(), &status) == 0 && getDataFloat("iCloudDate", DeviceSection) > 0.0; }));
    EXPECT_TRUE(openConfirm() == nullptr);
    // Automatic sync on: the next save uploads the changed settings.
    profileSettings().musicVolume = 0.25f;
    profileSettings().iCloudAutomatic = 1;
    currentCloud->setAutoUpload(true);
    int32_t uploads = 0;
    struct UploadCount {
        void onDone(Event* = nullptr) { ++*count; }
        int32_t* count;
    } counter{&uploads};
    currentCloud->addEventListener(ICloud::kUploadDoneEvent, FunctorWrapper(&counter, &UploadCount::onDone));
    saveCurrentPlayer();
    ASSERT_TRUE(tickUntil([&] { return uploads == 1; }));
    currentCloud->removeEventListener(ICloud::kUploadDoneEvent, FunctorWrapper(&counter, &UploadCount::onDone));
    stop();

    // The other device has its own data; asked for newer data, it offers the copy once.
    start(ben);
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 1.0f);
    currentCloud->knownDate = -1;
    ASSERT_TRUE(tickUntil([&] { return currentCloud->checkForNewerData() && openConfirm() != nullptr; }));
    const std::string date = currentCloud->formatDate();
    EXPECT_EQ(top->getAlertTexts().at("iCloudAlert"),
              "Your iCloud was updated by  'Ana's laptop'  on " + date + ". Would you like to load from this data?");
    openConfirm()->dispatchEvent(ConfirmWindow::kConfirmedEvent);
    ASSERT_TRUE(tickUntil([&] { return top->getAlertTexts().count("iCloudDownloadingAlert") != 0; }));
    EXPECT_EQ(top->getAlertTexts().at("iCloudDownloadingAlert"), "Downloading data...");
    // Loaded: the settings in memory are the first device's, on the main menu.
    ASSERT_TRUE(tickUntil([&] { return profileSettings().musicVolume == 0.25f; }));
    EXPECT_TRUE(tickUntil([&] { return application->getState() == ScreenMainMenu && !isScreenTransitionRunning(); }));
    EXPECT_EQ(getCurrentPlayerName(), "player");
    stop();

    // And they are this device's data from now on.
    start(ben);
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 0.25f);
}

TEST_F(PlayerStateAcceptanceTest, EnemiesKilledRaiseTheCharacterLevelAndLevelFifteenUnlocksTheFirstAchievement)
{
    DeviceFolder& device = ana;
    start(device);
    Player* player = currentGamePlayer();
    EXPECT_EQ(currentPlayerProfile().characterLevel, 1);
    Terrain terrain(8, 8, 8);
    auto killEnemies = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            // Twenty points each.
            Enemy* enemy = createEnemy(&terrain, 5628);
            ASSERT_EQ(enemy->experienceValue, 20);
            enemy->kill();
            enemy->release(1);
        }
    };
    // 30 points lead to level 2: one death is 20, two are 40.
    killEnemies(1);
    EXPECT_EQ(currentPlayerProfile().characterLevel, 1);
    killEnemies(1);
    EXPECT_EQ(currentPlayerProfile().characterLevel, 2);
    EXPECT_EQ(currentPlayerProfile().experience, 40);
    EXPECT_EQ(getNextLevelThreshold(), 90);

    // From level 14 (2730 points, the next at 3150) 22 deaths reach level 15.
    player->setCharacterLevel(14, true, false);
    EXPECT_EQ(currentPlayerProfile().experience, 2730);
    GameAchievement* recruit = findAchievement(0);
    ASSERT_NE(recruit, nullptr);
    EXPECT_FALSE(recruit->unlocked);
    killEnemies(21);
    EXPECT_EQ(currentPlayerProfile().characterLevel, 14);
    EXPECT_FALSE(recruit->unlocked);
    killEnemies(1);
    EXPECT_EQ(currentPlayerProfile().characterLevel, 15);
    EXPECT_TRUE(recruit->unlocked);
    EXPECT_FALSE(findAchievement(1)->unlocked);
    bool announced = false;
    for (const auto& message : top->messages)
        announced = announced || message.first == "Achievement Unlocked: Recruit";
    EXPECT_TRUE(announced);

    // Both are the player's from the next start on.
    restart(device);
    EXPECT_EQ(currentPlayerProfile().characterLevel, 15);
    EXPECT_EQ(currentPlayerProfile().experience, 3170);
    EXPECT_TRUE(findAchievement(0)->unlocked);
    EXPECT_EQ(getNextLevelThreshold(), 15 * 15 * 16);
}

TEST_F(PlayerStateAcceptanceTest, EachProfileKeepsItsOwnSettingsAndBindings)
{
    DeviceFolder& device = ana;
    start(device);
    const int32_t jumpKey = getInputAction("Fly/Land").key;
    profileSettings().musicVolume = 0.3f;
    getCurrentPlayer()->setInputAction("Fly/Land", jumpKey + 1, -1, 1, 0, 0);
    saveCurrentPlayer();

    // A new profile starts from the defaults, and its own changes stay its own.
    ASSERT_TRUE(selectPlayer("second"));
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 1.0f);
    EXPECT_EQ(getInputAction("Fly/Land").key, jumpKey);
    profileSettings().musicVolume = 0.7f;
    getCurrentPlayer()->setInputAction("Fly/Land", jumpKey + 2, -1, 1, 0, 0);
    saveCurrentPlayer();

    ASSERT_TRUE(selectPlayer("player"));
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 0.3f);
    EXPECT_EQ(getInputAction("Fly/Land").key, jumpKey + 1);
    EXPECT_EQ(listPlayers(), (std::vector<std::string>{"player", "second"}));

    // Across a restart too; a name that would alias the name list is refused.
    restart(device);
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 0.3f);
    ASSERT_TRUE(selectPlayer("second"));
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 0.7f);
    EXPECT_EQ(getInputAction("Fly/Land").key, jumpKey + 2);
    EXPECT_FALSE(selectPlayer("allNames"));
    EXPECT_EQ(getCurrentPlayerName(), "second");
}

}  // namespace
