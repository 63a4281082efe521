// The store window over the real store plug-in and the local store service
// with the shipped products: a click on a row buys through the simulated
// sheet and the minerals are granted and saved; after the saved data is lost
// a restore gives the packs back through the window.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/ApplicationLoading.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/progress/IAPWindow.h"
#include "game/progress/Player.h"
#include "game/progress/PlayerProgress.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/List.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/platform/ios/IOSPluginStore.h"
#include "velmar/platform/linux/LocalStoreService.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/Profile.h"

namespace {

// The currencies the packs pay out. Each granted pack gives the same amount of all three, so the
// checks loop over this list and expect one number.
const char* const kRare[] = {"rare_green", "rare_blue", "rare_white"};

// Keeps alerts as strings in the order they are raised. Keyed ones get the prefix "key:", so a
// single vector comparison checks both the order and the kind of alert. No window is made, and
// callers get null back.
class AlertTexts : public TopLayer {
public:
    AlertWindow* showAlert(const std::string& text, bool, int32_t) override
    {
        texts.push_back(text);
        return nullptr;
    }
    AlertWindow* showKeyedAlert(const std::string& key, bool, int32_t) override
    {
        texts.push_back("key:" + key);
        return nullptr;
    }
    std::vector<std::string> texts;
};

// Reads the file whole. If it cannot be opened the result is an empty string, which the assertion
// in SetUp turns into a failure before a store is started.
std::string shippedProducts()
{
    std::ifstream in(CV_SHIPPED_PRODUCTS, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class StoreWindowAcceptanceTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        resetDataStore();
        setDataManagerIO(new FakeDataIO(dataLog));
        dispatchGlobalEvent(1);
        savedDocuments = documentsDirectory;
        documentsDirectory = documents.path;
        const std::string products = shippedProducts();
        ASSERT_FALSE(products.empty());
        // The products file has to be in place before startStore asks for product data, so it is
        // written into the temporary directory first.
        documents.write("store-products.txt", products);
        LocalStoreService::instance().reset();
        savedTop = topLayer;
        top = new AlertTexts();
        topLayer = top;
        savedStore = currentStore;

        // Currencies and grants live in global tables. Clearing them first keeps entries left by
        // another test from adding to the amounts checked here.
        clearCurrencies();
        clearProductGrants();
        for (const char* rare : kRare)
            registerCurrency(rare, rare, "", "", 0, -1)->group = 9;
        resetCurrentPlayer();
        selectPlayer("player");
        startStore();
    }

    void TearDown() override
    {
        // The window goes first and is flushed while its store still exists. Only then is the old
        // store made current again and the plug-in destroyed, so the global store pointer does not
        // refer to a dead object.
        if (window != nullptr)
            screen->removeAndReleaseWindow(window);
        flushReleasedObjects();
        UITest::TearDown();
        setStore(savedStore);
        store.reset();
        LocalStoreService::instance().reset();
        selectPlayer(std::string());
        setCurrentPlayer(nullptr);
        BuildableObjectCatalogue::get().destroyAll();
        clearProductGrants();
        clearCurrencies();
        // The global pointer is put back before the delete, so it does not dangle in between.
        topLayer = savedTop;
        delete top;
        documentsDirectory = savedDocuments;
        resetDataStore();
        flushReleasedObjects();
    }

    // As the game starts its store: the grants, the products, their data.
    void startStore()
    {
        // Null on the call from SetUp. On the restart inside the test it is the window of the
        // first run, which must go before the plug-in it was opened on.
        if (window != nullptr)
            screen->removeAndReleaseWindow(window);
        window = nullptr;
        flushReleasedObjects();
        // The assignment below destroys the previous plug-in, so the global pointer is cleared
        // beforehand.
        setStore(nullptr);
        store = std::make_unique<IOSPluginStore>();
        store->startObserver();
        setStore(store.get());
        // Set before the grants and products, because both build their ids from it. A grant under
        // another id would not match the product that is bought.
        store->productIdPrefix = kStoreProductPrefix;
        clearProductGrants();
        // Makes six grants: 20 of each rare currency for rare1 and 200 of each for rare3, the pack
        // the test buys.
        for (const auto& [pack, amount] : {std::pair{"rare1", 20}, {"rare3", 200}})
            for (const char* rare : kRare)
                addProductGrant(store->productIdPrefix + pack, rare, amount);
        for (const StoreProductRow& product : storeProductsFor(0))
            store->addProduct(store->productIdPrefix + product.suffix, product.kind == 1);
        store->requestProductInfo();
        // The window is made only after the product data has had its ticks. It then opens idle,
        // and no loading alert from opening gets into the recorded texts.
        settle();
        window = new IAPWindow();
        screen->addWindow(window);
    }

    // Main-thread ticks for the plug-in and the service, then update frames.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            dispatchGlobalEvent(8);
            frames(1);
        }
    }

    void openStore()
    {
        window->show(true, -1);
        frames(40);
        ASSERT_TRUE(window->isOpen());
    }

    Button* row(const std::string& shortName) const
    {
        // Null when no row has that full product id, or when the item found is not a button.
        return dynamic_cast<Button*>(window->getList()->findItemByName(kStoreProductPrefix + shortName));
    }
    Button* restoreRow() const
    {
        // The restore row has no product id to look up, so it is taken by position as the last
        // item. The list must already have rows.
        List* list = window->getList();
        return dynamic_cast<Button*>(list->getItem(list->count() - 1));
    }

    static int32_t savedRare(const char* rare)
    {
        // Reads the data store, not the live currency table, so it shows whether a grant was
        // really saved. The section ends in the name given to selectPlayer.
        return getDataInt(std::string("currency") + rare, std::string(PlayerSection) + ".player");
    }

    FakeDataLog dataLog;
    TemporaryDirectory documents;
    std::string savedDocuments;
    AlertTexts* top = nullptr;
    TopLayer* savedTop = nullptr;
    IStore* savedStore = nullptr;
    // Owns the plug-in; setStore receives just the raw pointer.
    std::unique_ptr<IOSPluginStore> store;
    // Belongs to the screen once added, so it is released through the screen and not deleted here.
    IAPWindow* window = nullptr;
};

TEST_F(StoreWindowAcceptanceTest, ARowBuysThroughTheSimulatedStoreAndARestoreGivesThePackBackAfterTheDataIsLost)
{
    openStore();
    ASSERT_NE(row("rare3"), nullptr);
    EXPECT_EQ(window->getState(), GameIAPWindow::kIdleState);

    row("rare3")->dispatchEvent(kButtonClick);
    // The state changes within the click itself. The purchase is answered only during the ticks of
    // settle.
    EXPECT_EQ(window->getState(), GameIAPWindow::kPurchasingState);
    settle();
    EXPECT_EQ(window->getState(), GameIAPWindow::kIdleState);
    for (const char* rare : kRare) {
        EXPECT_EQ(getCurrencyAmount(rare, -1), 200) << rare;
        EXPECT_EQ(savedRare(rare), 200) << rare;
    }
    EXPECT_EQ(top->texts, (std::vector<std::string>{"key:loading", "Purchase Complete!"}));
    EXPECT_EQ(store->getOwnedCount(kStoreProductPrefix + std::string("rare3")), 1);

    // The saved data goes (the secure copies stay); the game starts again.
    clearAllData();
    // The player is selected anew after the wipe so that the amounts are read again. Otherwise the
    // 200 still in memory would pass for a successful restore.
    resetCurrentPlayer();
    selectPlayer("player");
    startStore();
    // With both the amount and the owned count at zero, the 200 checked at the end can come only
    // from the restore.
    ASSERT_EQ(getCurrencyAmount("rare_green", -1), 0);
    ASSERT_EQ(store->getOwnedCount(kStoreProductPrefix + std::string("rare3")), 0);
    openStore();
    // Drops the texts of the purchase, so the last comparison covers the restore alone.
    top->texts.clear();

    restoreRow()->dispatchEvent(kButtonClick);
    EXPECT_EQ(window->getState(), GameIAPWindow::kRestoringState);
    settle();
    EXPECT_EQ(window->getState(), GameIAPWindow::kIdleState);
    for (const char* rare : kRare) {
        EXPECT_EQ(getCurrencyAmount(rare, -1), 200) << rare;
        EXPECT_EQ(savedRare(rare), 200) << rare;
    }
    // Given back, not bought: no "Purchase Complete!".
    EXPECT_EQ(top->texts, std::vector<std::string>{"key:loading"});
}

}  // namespace
