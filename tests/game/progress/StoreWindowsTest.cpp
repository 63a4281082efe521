// The store windows over a store of the test: rows per category, the states
// and their "Loading..." alert, buying, restoring, failures, locked kept
// products, bot unlocks and the grant saved per unit.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/progress/GameIAPWindow.h"
#include "game/progress/IAPWindow.h"
#include "game/progress/Player.h"
#include "game/progress/PlayerProgress.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/DataManager.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/Profile.h"
#include "velmar/services/IStore.h"

namespace {

constexpr const char* kPrefix = "p.";
// The game's products in its registration order; the bots last.
const std::vector<std::pair<std::string, bool>> kProducts = {
    {"rare1", true},          {"rare2", true},       {"rare3", true},         {"rare4", true},
    {"rare5", true},          {"experiencedoubler", false}, {"allbots", false}, {"constructorbot", false},
    {"attackerbot", false},   {"futurebot", false},  {"supportbot", false},   {"bruiserbot", false},
    {"dogbot", false},        {"sniperbot", false},
};
const char* const kRare[] = {"rare_green", "rare_blue", "rare_white"};

// Builds the full product id: "rare1" becomes "p.rare1".
std::string id(const std::string& shortName)
{
    return kPrefix + shortName;
}

// A store whose platform is the test: records, payments and answers by hand.
class FakeStore : public IStore {
public:
    // The order of these calls matters: the window lists its rows in registration order and picks
    // its categories by position.
    void addProduct(const std::string& productId, bool consumable) override
    {
        registeredIds.push_back(productId);
        kinds[productId] = consumable;
    }
    // An id that was not registered counts as consumable. A kept product must therefore be added
    // before its record is made, or the record gets the wrong kind.
    bool isConsumable(const std::string& productId) override
    {
        auto kind = kinds.find(productId);
        return kind == kinds.end() || kind->second;
    }
    bool canMakePayments() override { return payments; }
    // Only notes the request, for example "p.rare1 x1". Nothing is answered, so the window stays
    // in its purchasing state until the test sends an event.
    void purchase(const std::string& productId, int32_t quantity) override
    {
        purchases.push_back(productId + " x" + std::to_string(quantity));
    }
    void restorePurchases() override { ++restores; }
    void requestProductInfo() override { ++productRequests; }

    // Makes a record whose texts are derived from the id, so a row can be checked against its
    // product. The consumable flag is looked up, which is why registration comes first.
    void addRecord(const std::string& productId)
    {
        auto* record = new AppStoreProduct();
        record->id = productId;
        record->title = "Title of " + productId;
        record->description = "About " + productId;
        record->priceText = "$0.99";
        record->consumable = isConsumable(productId);
        loadedProducts.push_back(record);
    }
    // Changes the count without telling anyone. Tests call it before the window opens, so the rows
    // are built with the count in place.
    void own(const std::string& productId, int32_t count) { ownedCounts[productId] = count; }
    void answer(int32_t code, const std::map<std::string, std::string>& texts = {},
                const std::map<std::string, int32_t>& ints = {})
    {
        // The event names this store as its target, which the window requires of a store result.
        // Listeners run during the dispatch, so a test can check the outcome right after the call.
        DataEvent event(code, static_cast<EventDispatcher*>(this));
        event.stringValues = texts;
        event.intValues = ints;
        dispatchEventObject(&event);
    }
    // Reports bought units as the platform would. With restored at 0 the player sees a completion
    // text for each unit; with 1 the units are granted silently. The owned counts are not touched.
    void bought(const std::string& productId, int32_t quantity, int32_t restored = 0)
    {
        answer(kPurchaseCompleteEvent, {{"productId", productId}}, {{"quantity", quantity}, {"restored", restored}});
    }

    std::map<std::string, bool> kinds;
    bool payments = true;
    std::vector<std::string> purchases;
    int32_t restores = 0;
    int32_t productRequests = 0;
};

// Records every alert by text or key and every alert closed.
class RecordingTopLayer : public TopLayer {
public:
    AlertWindow* showAlert(const std::string& text, bool, int32_t) override
    {
        shown.push_back(text);
        return nullptr;
    }
    AlertWindow* showKeyedAlert(const std::string& key, bool, int32_t type) override
    {
        shown.push_back("key:" + key);
        // The type is kept for the loading alert alone, as that is the one whose kind a test
        // checks.
        if (key == "loading")
            loadingTypes.push_back(type);
        return nullptr;
    }
    void closeAlert(const std::string& alertName) override { closed.push_back(alertName); }

    // Hands over the alerts shown since the last call and leaves the list empty, so each check
    // sees new ones only. The closed names and loading types are not reset.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(shown);
        return out;
    }
    std::vector<std::string> shown;
    std::vector<std::string> closed;
    std::vector<int32_t> loadingTypes;
};

// The game's player, noting the rare green minerals at every save.
class CountingPlayer : public Player {
public:
    // Replaces the save with a note of the amount at that moment, which makes the order visible.
    // Three units of 20 give 20, 40, 60 when each is granted before its save; saving first would
    // give 0, 20, 40.
    void save() override { savedAmounts.push_back(getCurrencyAmount("rare_green", -1)); }
    std::vector<int32_t> savedAmounts;
};

// Replaces the global store, top layer, player, currencies and catalogue for one test and puts
// them back or clears them afterwards. The window starts out absent, so a test can register
// products before making one.
class StoreWindowsTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        resetDataStore();
        savedTop = topLayer;
        top = new RecordingTopLayer();
        topLayer = top;
        savedStore = currentStore;
        store.productIdPrefix = kPrefix;
        // The store must be current, with its prefix set, before the catalogue is rebuilt below.
        // The constructor bot then gets the id "p.constructorbot".
        setStore(&store);
        clearCurrencies();
        clearProductGrants();
        for (const char* rare : kRare)
            registerCurrency(rare, rare, "", "", 0, -1)->group = 9;
        // Only rare1 and rare3 pay out here, 20 and 200 of each currency. Buying another product
        // changes no amount.
        for (const auto& [pack, amount] : {std::pair{"rare1", 20}, {"rare3", 200}})
            for (const char* rare : kRare)
                addProductGrant(id(pack), rare, amount);
        player = new CountingPlayer();
        setCurrentPlayer(player);
        // The bots' product ids take the store's prefix.
        BuildableObjectCatalogue::get().destroyAll();
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
    }

    void TearDown() override
    {
        // The window listens to the store, so it goes before the store, the player and the top
        // layer are replaced.
        discard();
        UITest::TearDown();
        setCurrentPlayer(nullptr);
        BuildableObjectCatalogue::get().destroyAll();
        clearProductGrants();
        clearCurrencies();
        setStore(savedStore);
        topLayer = savedTop;
        delete top;
        resetDataStore();
        flushReleasedObjects();
    }

    // Adds all 14 products, or 6 when names containing "bot" are left out. Without records the ids
    // are known but have no title or price, which makes the window ask the store when it opens.
    void registerProducts(bool withBots = true, bool withRecords = true)
    {
        for (const auto& [name, consumable] : kProducts) {
            if (!withBots && (name.find("bot") != std::string::npos))
                continue;
            // Registered before its record, because the record takes its kind from the
            // registration.
            store.addProduct(id(name), consumable);
            if (withRecords)
                store.addRecord(id(name));
        }
    }

    // The layer owns its windows: they go through it.
    void discard()
    {
        if (window != nullptr)
            screen->removeAndReleaseWindow(window);
        window = nullptr;
        // Finishes the release at once, so the window has stopped listening when the test goes on.
        flushReleasedObjects();
    }
    // Gives a window that is on the screen but not shown. It already listens to the store, so
    // purchases reach it in this state. Any earlier window is discarded, so there is one at a
    // time.
    IAPWindow* make()
    {
        discard();
        window = new IAPWindow();
        screen->addWindow(window);
        return window;
    }
    IAPWindow* open()
    {
        make();
        window->show(true, -1);
        // Lets the opening run to its end before the window is checked and used.
        frames(40);
        EXPECT_TRUE(window->isOpen());
        return window;
    }

    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        for (DisplayObject* row : window->getList()->getItems())
            names.push_back(row->name.empty() ? "(restore)" : row->name);
        return names;
    }
    Button* row(const std::string& productId) const
    {
        return dynamic_cast<Button*>(window->getList()->findItemByName(productId));
    }
    Button* restoreRow() const
    {
        List* list = window->getList();
        // An empty list has no restore row. Null is returned then, which click reports as a
        // failure.
        return list->count() > 0 ? dynamic_cast<Button*>(list->getItem(list->count() - 1)) : nullptr;
    }
    static void click(Button* button)
    {
        // The assertion leaves only this helper. The test itself runs on, and its later checks
        // report what did not happen.
        ASSERT_NE(button, nullptr);
        button->dispatchEvent(kButtonClick);
    }
    // Takes the names by value and rewrites them in place: {"rare2"} becomes {"p.rare2",
    // "(restore)"}. Pass false to leave the last entry out.
    static std::vector<std::string> named(std::vector<std::string> shortNames, bool withRestore = true)
    {
        for (std::string& name : shortNames)
            name = id(name);
        if (withRestore)
            shortNames.push_back("(restore)");
        return shortNames;
    }

    FakeStore store;
    IStore* savedStore = nullptr;
    RecordingTopLayer* top = nullptr;
    TopLayer* savedTop = nullptr;
    CountingPlayer* player = nullptr;
    // Owned by the screen after addWindow; discard sets it back to null.
    IAPWindow* window = nullptr;
};

// With the records already there, opening must neither send a request nor raise an alert.
TEST_F(StoreWindowsTest, OpeningWithRecordsShowsEveryProductAtOnceWithoutLoading)
{
    registerProducts();
    open();
    EXPECT_EQ(window->getState(), GameIAPWindow::kIdleState);
    EXPECT_EQ(store.productRequests, 0);
    EXPECT_TRUE(top->take().empty());
    std::vector<std::string> all;
    for (const auto& product : kProducts)
        all.push_back(product.first);
    // Registration order, with the restore row after the last product.
    EXPECT_EQ(rowNames(), named(all));
    // The restore row says what it restores.
    ASSERT_NE(restoreRow()->getChildByName("restoreText"), nullptr);
    EXPECT_EQ(static_cast<TextField*>(restoreRow()->getChildByName("restoreText"))->getText(), "Restore Purchases");
    // A product row shows the record's texts.
    Button* pack = row(id("rare2"));
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(static_cast<TextField*>(pack->getChildByName("headerText"))->getText(), "Title of p.rare2");
    EXPECT_EQ(static_cast<TextField*>(pack->getChildByName("priceText"))->getText(), "$0.99");
    EXPECT_EQ(static_cast<TextField*>(pack->getChildByName("subText"))->getText(), "About p.rare2");
    EXPECT_EQ(pack->clickSound, "button_click.wav");
}

TEST_F(StoreWindowsTest, WithoutRecordsTheWindowAsksAndWaitsUnderLoading)
{
    registerProducts(true, false);
    open();
    EXPECT_EQ(store.productRequests, 1);
    EXPECT_EQ(window->getState(), GameIAPWindow::kLoadingState);
    EXPECT_EQ(top->take(), std::vector<std::string>{"key:loading"});
    EXPECT_EQ(top->loadingTypes, std::vector<int32_t>{Window::kConfirmType});
    // No restore row either: rows are built only once there are records.
    EXPECT_EQ(window->getList()->count(), 0);

    // The records have to be in the store before the answer, since the window builds its rows from
    // them when it hears the event.
    for (const auto& product : kProducts)
        store.addRecord(id(product.first));
    store.answer(IStore::kProductInfoLoadedEvent);
    EXPECT_EQ(window->getState(), GameIAPWindow::kIdleState);
    EXPECT_EQ(top->closed, std::vector<std::string>{"loading"});
    // One row for each of the 14 products and one for restoring, 15 in all.
    EXPECT_EQ(window->getList()->count(), static_cast<int32_t>(kProducts.size()) + 1);
}

TEST_F(StoreWindowsTest, AFailedProductRequestSaysSoOnlyWhileOpenAndLeavesAnEmptyList)
{
    registerProducts(true, false);
    // Closed: the failure is not shown.
    make();
    store.answer(IStore::kProductInfoFailedEvent, {{"error", "offline"}});
    EXPECT_TRUE(top->take().empty());

    window->show(true, -1);
    frames(40);
    // Throws away the loading alert raised by opening, so the next check sees the error text
    // alone.
    top->take();
    store.answer(IStore::kProductInfoFailedEvent, {{"error", "offline"}});
    EXPECT_EQ(top->take(), std::vector<std::string>{"key:IAP.connectionError"});
    // A failure also ends the loading state, so the window does not stay stuck under its alert.
    EXPECT_EQ(window->getState(), GameIAPWindow::kIdleState);
    EXPECT_EQ(window->getList()->count(), 0);
}

TEST_F(StoreWindowsTest, NoProductRegisteredIsIdleAtOnceWithAnEmptyList)
{
    open();
    EXPECT_EQ(window->getState(), GameIAPWindow::kIdleState);
    // With no registered id there is nothing to ask about, so the window skips loading altogether.
    EXPECT_EQ(store.productRequests, 0);
    EXPECT_EQ(window->getList()->count(), 0);
    EXPECT_TRUE(top->take().empty());
}

TEST_F(StoreWindowsTest, ABuyWaitsThroughAProductAnswerAndGrantsEachUnitBeforeSavingIt)
{
    registerProducts();
    open();
    // take does not empty this list, so it is cleared by hand. The check after the product answer
    // would otherwise count an earlier close.
    top->closed.clear();
    click(row(id("rare1")));
    EXPECT_EQ(store.purchases, std::vector<std::string>{"p.rare1 x1"});
    EXPECT_EQ(window->getState(), GameIAPWindow::kPurchasingState);
    EXPECT_EQ(top->take(), std::vector<std::string>{"key:loading"});

    // A product answer in the middle does not end the purchase.
    store.answer(IStore::kProductInfoLoadedEvent);
    // Only an answer to the purchase may end it. If product data did, the loading alert would
    // vanish while the payment was still open.
    EXPECT_EQ(window->getState(), GameIAPWindow::kPurchasingState);
    EXPECT_TRUE(top->closed.empty());

    store.bought(id("rare1"), 3);
    // Three units are handled one at a time, each granted and then saved: 20, 40, 60. A stop
    // between two units would thus lose none already saved.
    EXPECT_EQ(player->savedAmounts, (std::vector<int32_t>{20, 40, 60}));
    for (const char* rare : kRare)
        EXPECT_EQ(getCurrencyAmount(rare, -1), 60) << rare;
    // One text per unit, while the loading alert is closed just once for the whole purchase.
    EXPECT_EQ(top->take(), std::vector<std::string>(3, "Purchase Complete!"));
    EXPECT_EQ(window->getState(), GameIAPWindow::kIdleState);
    EXPECT_EQ(top->closed, std::vector<std::string>{"loading"});
}

TEST_F(StoreWindowsTest, UnitsGivenBackOrBoughtElsewhereAreGrantedWithoutPurchaseComplete)
{
    registerProducts();
    // Not even opened: the window hands out every 1233 it hears.
    make();
    // Marked as restored, so 200 is granted and saved but no completion text appears, even though
    // no restore was started from this window.
    store.bought(id("rare3"), 1, 1);
    EXPECT_EQ(player->savedAmounts, std::vector<int32_t>{200});
    EXPECT_TRUE(top->take().empty());

    window->show(true, -1);
    frames(40);
    click(restoreRow());
    EXPECT_EQ(store.restores, 1);
    EXPECT_EQ(window->getState(), GameIAPWindow::kRestoringState);
    EXPECT_EQ(top->take(), std::vector<std::string>{"key:loading"});
    // As the plug-in sends them: the restore's end, then the packs given back.
    store.answer(IStore::kRestoreFinishedEvent);
    // The window is idle again by now, yet the pack must still be granted. Grants therefore cannot
    // depend on the restoring state: 200 becomes 400.
    store.bought(id("rare3"), 1, 1);
    EXPECT_EQ(window->getState(), GameIAPWindow::kIdleState);
    EXPECT_EQ(player->savedAmounts, (std::vector<int32_t>{200, 400}));
    EXPECT_TRUE(top->take().empty());
}

TEST_F(StoreWindowsTest, FailedCancelledAndRefusedPurchasesEndIdleWithTheirTexts)
{
    registerProducts();
    open();
    struct Case {
        int32_t code;
        std::map<std::string, std::string> texts;
        std::vector<std::string> shown;
    };
    // The store's own error text is shown after "Error: ". An empty or absent text falls back to
    // the keyed message. A cancelled purchase and a failed restore show nothing.
    const Case cases[] = {
        {IStore::kPurchaseFailedEvent, {{"error", "Card declined"}}, {"Error: Card declined"}},
        {IStore::kPurchaseFailedEvent, {{"error", ""}}, {"key:IAP.purchaseError"}},
        {IStore::kPurchaseFailedEvent, {}, {"key:IAP.purchaseError"}},
        {IStore::kPurchaseCancelledEvent, {{"productId", id("rare1")}}, {}},
        {IStore::kRestoreFailedEvent, {{"error", "nothing"}}, {}},
    };
    for (const Case& c : cases) {
        // Each case starts a new purchase, so ending idle is a real change of state. The loading
        // alert is then dropped before the answer is sent.
        click(row(id("rare1")));
        top->take();
        store.answer(c.code, c.texts);
        EXPECT_EQ(top->take(), c.shown) << c.code;
        EXPECT_EQ(window->getState(), GameIAPWindow::kIdleState) << c.code;
    }
    EXPECT_TRUE(player->savedAmounts.empty());

    // A device that may not pay: neither buying nor restoring starts.
    store.payments = false;
    // The loop above left five purchases in this list. Without clearing it the check that nothing
    // was bought would fail.
    store.purchases.clear();
    click(row(id("rare2")));
    click(restoreRow());
    // One refusal for the buy click and one for the restore click, with no loading alert between
    // them.
    EXPECT_EQ(top->take(), std::vector<std::string>(2, "key:IAP.permissionsError"));
    EXPECT_TRUE(store.purchases.empty());
    EXPECT_EQ(store.restores, 0);
    EXPECT_EQ(window->getState(), GameIAPWindow::kIdleState);
}

TEST_F(StoreWindowsTest, OnlyTheCurrentStoresEventsCount)
{
    registerProducts();
    open();
    FakeStore other;
    // A complete and valid purchase, but from a store the window does not listen to.
    other.bought(id("rare1"), 1);
    // The window listens to its own store only; events of its store with
    // another target are not store results either.
    DataEvent forged(IStore::kPurchaseCompleteEvent, window);
    forged.stringValues["productId"] = id("rare1");
    forged.intValues["quantity"] = 1;
    store.dispatchEventObject(&forged);
    EXPECT_TRUE(player->savedAmounts.empty());

    // Gone, it stops listening.
    EXPECT_TRUE(store.hasEventListenerOf(IStore::kPurchaseCompleteEvent, window));
    discard();
    store.bought(id("rare1"), 1);
    EXPECT_TRUE(player->savedAmounts.empty());
}

TEST_F(StoreWindowsTest, AnOwnedKeptProductIsLockedAndABoughtOneLocksAtOnce)
{
    registerProducts();
    // Set before opening, so the row is already locked when it first appears.
    store.own(id("experiencedoubler"), 1);
    // A consumable that is owned stays buyable.
    store.own(id("rare1"), 2);
    open();
    Button* doubler = row(id("experiencedoubler"));
    ASSERT_NE(doubler, nullptr);
    EXPECT_FLOAT_EQ(doubler->alpha, 0.5f);
    EXPECT_FALSE(doubler->isEnabled());
    // The price is hidden on a locked row, as there is nothing left to pay for.
    EXPECT_FLOAT_EQ(doubler->getChildByName("priceText")->alpha, 0.0f);
    Button* pack = row(id("rare1"));
    EXPECT_TRUE(pack->isEnabled());
    EXPECT_FLOAT_EQ(pack->alpha, 1.0f);
    EXPECT_FLOAT_EQ(pack->getChildByName("priceText")->alpha, 1.0f);

    Button* bots = row(id("allbots"));
    ASSERT_TRUE(bots->isEnabled());
    click(bots);
    // The owned count in this store stays unset, so the lock must follow from the purchase event
    // itself, on the row already shown.
    store.bought(id("allbots"), 1);
    EXPECT_FALSE(bots->isEnabled());
    EXPECT_FLOAT_EQ(bots->getChildByName("priceText")->alpha, 0.0f);
}

TEST_F(StoreWindowsTest, CategoriesPickTheirRegisteredProducts)
{
    struct Case {
        const char* what;
        bool withBots;
        int32_t category;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"minerals", true, IAPWindow::kMineralsCategory, named({"rare1", "rare2", "rare3", "rare4", "rare5"})},
        {"bots", true, IAPWindow::kBotsCategory,
         named({"allbots", "constructorbot", "attackerbot", "futurebot", "supportbot", "bruiserbot", "dogbot",
                "sniperbot"})},
        {"bots on a device class without them", false, IAPWindow::kBotsCategory, {"(restore)"}},
        {"all on a device class without bots", false, IAPWindow::kAllCategory,
         named({"rare1", "rare2", "rare3", "rare4", "rare5", "experiencedoubler"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own store, so products registered for one do not show up in the next.
        // The window is discarded before this store goes out of scope.
        FakeStore fresh;
        fresh.productIdPrefix = kPrefix;
        setStore(&fresh);
        for (const auto& [name, consumable] : kProducts)
            if (c.withBots || name.find("bot") == std::string::npos) {
                fresh.addProduct(id(name), consumable);
                fresh.addRecord(id(name));
            }
        // The window is not shown; choosing a category is enough to build the rows.
        make();
        window->showCategory(c.category);
        EXPECT_EQ(rowNames(), c.rows);
        EXPECT_TRUE(window->areRowsBuilt());
        discard();
        setStore(&store);
    }

    // An id without a record is skipped and still uses up its index.
    FakeStore partial;
    setStore(&partial);
    for (const auto& [name, consumable] : kProducts)
        partial.addProduct(id(name), consumable);
    partial.addRecord(id("rare2"));
    partial.addRecord(id("rare5"));
    // Positions count registered ids, not records. "dogbot" is at index 12 and stays a bot.
    // Counting records alone would put it at index 2, among the mineral packs.
    partial.addRecord(id("dogbot"));
    make();
    window->showCategory(IAPWindow::kMineralsCategory);
    EXPECT_EQ(rowNames(), named({"rare2", "rare5"}));
    window->showCategory(IAPWindow::kBotsCategory);
    EXPECT_EQ(rowNames(), named({"dogbot"}));
    discard();

    // No record at all: no row, not even the restore row, and nothing built.
    FakeStore empty;
    setStore(&empty);
    for (const auto& [name, consumable] : kProducts)
        empty.addProduct(id(name), consumable);
    make();
    window->showCategory(IAPWindow::kMineralsCategory);
    EXPECT_EQ(window->getList()->count(), 0);
    // Not marked as built, which keeps an empty list for lack of records apart from a category
    // that has merely no products, where the restore row still appears.
    EXPECT_FALSE(window->areRowsBuilt());
    discard();
    setStore(&store);
}

TEST_F(StoreWindowsTest, ABotProductUnlocksItsBotAndAllBotsUnlocksEveryBot)
{
    registerProducts();
    std::vector<BuildableObject*> bots;
    // Table entries can be null, so they are tested before their group is read.
    for (BuildableObject* object : BuildableObjectCatalogue::get().getLocalTable())
        if (object != nullptr && object->buildGroup == IAPWindow::kBotTypeCode)
            bots.push_back(object);
    // Ten bots but seven products for single bots, so some bots have no product of their own. The
    // purchase with an empty id below is aimed at those.
    ASSERT_EQ(bots.size(), 10u);
    // All start locked, so any unlocking seen later comes from a purchase in this test.
    for (BuildableObject* bot : bots)
        bot->unlocked = false;
    BuildableObject* constructor = getBuildableObject(301, 0);
    ASSERT_NE(constructor, nullptr);
    EXPECT_EQ(constructor->storeProductId, id("constructorbot"));
    open();

    // A product without an id names no bot, however many have no product.
    store.bought("", 1);
    for (BuildableObject* bot : bots)
        EXPECT_FALSE(bot->unlocked) << bot->catalogueId;
    EXPECT_TRUE(player->savedAmounts.empty());

    store.bought(id("constructorbot"), 1);
    for (BuildableObject* bot : bots)
        EXPECT_EQ(bot->unlocked, bot == constructor) << bot->catalogueId;
    // Nothing but bots is unlocked by them.
    BuildableObject* block = getBuildableObject(1, 0);
    ASSERT_NE(block, nullptr);
    // Locked on purpose: if the all-bots product reached beyond the bot group, this block would
    // change too.
    block->unlocked = false;

    store.bought(id("allbots"), 1);
    for (BuildableObject* bot : bots)
        EXPECT_TRUE(bot->unlocked) << bot->catalogueId;
    EXPECT_FALSE(block->unlocked);
    // Bot products grant no currency but are saved.
    EXPECT_EQ(player->savedAmounts, (std::vector<int32_t>{0, 0}));
}

TEST_F(StoreWindowsTest, AProductAskedForIsScrolledToAndFlashed)
{
    registerProducts();
    open();
    Button* target = row(id("dogbot"));
    ASSERT_NE(target, nullptr);
    // The flash is an extra child of the row, so counting children shows it come and go.
    const int32_t before = target->getNumChildren();
    EXPECT_TRUE(window->highlightProduct(id("dogbot")));
    EXPECT_EQ(target->getNumChildren(), before + 1);
    // An id with no row, and likewise an empty one, returns false instead of picking some other
    // row.
    EXPECT_FALSE(window->highlightProduct(id("nothing")));
    EXPECT_FALSE(window->highlightProduct(""));
    // The frame goes again after its flash.
    frames(90);
    EXPECT_EQ(target->getNumChildren(), before);
}

}  // namespace
