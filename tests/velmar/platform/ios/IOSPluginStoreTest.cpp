/*
 * These tests run the store plug-in against the local store service, with a products file in a
 * temporary directory. Registered products are requested, bought and restored, and the results are
 * read as event lines, saved and secure counts, and analytics records. Two clocks drive it: tick()
 * moves requests and answers between plug-in and service, and update() hands the queued events to
 * listeners, so the log stays empty until an update has run. Consumables keep a second, secure
 * count from which lost purchases are given back, while kept products are restored by the
 * platform.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Time.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/platform/ios/IOSPluginStore.h"
#include "velmar/platform/linux/LocalStoreService.h"
#include "velmar/profile/Profile.h"
#include "velmar/services/Device.h"
#include "velmar/services/IAnalytics.h"

namespace {

// Every store event as one line: code, then its named values.
class EventLog : public Object {
public:
    void onEvent(Event* event)
    {
        // The cast is unchecked, so this listener may only be attached to a source whose events
        // are all DataEvents.
        auto* data = static_cast<DataEvent*>(event);
        std::string line = std::to_string(event->type);
        // Each name is looked up with count() first, because operator[] would add an empty entry
        // to the event. A purchase reads, for example, "1233 p.rare1 x2 restored 0".
        if (data->stringValues.count("productId"))
            line += " " + data->stringValues["productId"];
        if (data->intValues.count("quantity"))
            line += " x" + std::to_string(data->intValues["quantity"]);
        if (data->intValues.count("restored"))
            line += " restored " + std::to_string(data->intValues["restored"]);
        if (data->stringValues.count("error"))
            line += " \"" + data->stringValues["error"] + "\"";
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

class RecordingAnalytics : public IAnalytics {
public:
    void logEventWithParameters(const std::string& name, const std::string& k1, const std::string& v1,
                                const std::string& k2, const std::string& v2, const std::string& k3,
                                const std::string& v3, const std::string& k4, const std::string& v4,
                                const std::string& k5, const std::string& v5, const std::string& k6,
                                const std::string& v6) override
    {
        // Pairs that were left empty still appear, as "|=", so the expected texts also pin down
        // how many parameters were used.
        events.push_back(name + "|" + k1 + "=" + v1 + "|" + k2 + "=" + v2 + "|" + k3 + "=" + v3 + "|" + k4 + "=" +
                         v4 + "|" + k5 + "=" + v5 + "|" + k6 + "=" + v6);
    }
    std::vector<std::string> events;
};

// Five fields divided by tabs: id, title, description, price and currency. The rows cover missing
// texts (p.allbots), a missing price (p.free), a missing currency (p.nowhere) and an id the tests
// never register (p.unregistered).
constexpr char kProducts[] =
    "# test products\n"
    "p.rare1\tSmall Pack\tSome minerals\t0.99\tUSD\n"
    "p.rare2\tBig Pack\tMore minerals\t4.99\tEUR\n"
    "p.allbots\t\t\t9.99\tUSD\n"
    "p.free\tNo Price\tnone\t\tUSD\n"
    "p.nowhere\tNo Locale\tnone\t1.00\t\n"
    "p.unregistered\tOther\tnot asked for\t1.00\tUSD\n";

class StorePluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDataStore();
        // Set before event 1 goes out, so that whatever reads saved data on that event already
        // meets the fake.
        setDataManagerIO(new FakeDataIO(dataLog));
        dispatchGlobalEvent(1);
        savedDocuments = documentsDirectory;
        documentsDirectory = documents.path;
        documents.write("store-products.txt", kProducts);
        // The service is a single instance shared by all tests, so leftovers from the last one
        // have to be cleared.
        LocalStoreService::instance().reset();
        savedAnalytics = currentAnalytics;
        setAnalytics(&analytics);
        // Both values feed the minutes in the analytics records, and a purchase overwrites the
        // second, so each test starts from zero.
        profileSettings().playTime = 0.0f;
        profileSettings().lastPurchaseTime = 0;
        store = std::make_unique<IOSPluginStore>();
        store->startObserver();
        store->addAnyEventListener(FunctorWrapper(&log, &EventLog::onEvent));
    }
    void TearDown() override
    {
        // The store goes first, while the service it observes and the analytics object are still
        // in place. The global analytics pointer is then put back before this fixture's member is
        // destroyed.
        store.reset();
        LocalStoreService::instance().reset();
        setAnalytics(savedAnalytics);
        documentsDirectory = savedDocuments;
        resetDataStore();
    }

    // The main thread's tick and the update thread's frame.
    static void tick() { dispatchGlobalEvent(8); }
    static void update() { dispatchGlobalEvent(14); }

    void registerAndLoad()
    {
        // Five of the six rows are registered; p.unregistered is left out to show that it does not
        // come back.
        store->addProduct("p.rare1", true);
        store->addProduct("p.rare2", true);
        store->addProduct("p.allbots", false);
        store->addProduct("p.free", true);
        store->addProduct("p.nowhere", true);
        store->requestProductInfo();
        tick();  // asked
        tick();  // answered
        update();
        // One event reports the whole load, even though two of the five products end up without a
        // record. The log is then cleared, so that tests see only their own events.
        ASSERT_EQ(log.lines, std::vector<std::string>{"1231"});
        log.lines.clear();
    }

    void buy(const std::string& id, int32_t quantity)
    {
        // Only keeps the request. It takes two ticks to pay and be answered, and an update before
        // the event reaches the log.
        store->purchase(id, quantity);
        tick();  // the payment is sent
        tick();  // the store answers
        update();
    }

    FakeDataLog dataLog;
    TemporaryDirectory documents;
    std::string savedDocuments;
    RecordingAnalytics analytics;
    IAnalytics* savedAnalytics = nullptr;
    EventLog log;
    // Declared last, so it would be the first member destroyed even without the reset in
    // TearDown().
    std::unique_ptr<IOSPluginStore> store;
};

TEST_F(StorePluginTest, ProductRecordsCarryTheirPriceTextsAndStandInsForMissingTexts)
{
    registerAndLoad();
    struct Row {
        const char* id;
        const char* title;
        const char* description;
        const char* price;
        bool consumable;
    };
    for (const Row& row : {Row{"p.rare1", "Small Pack", "Some minerals", "$0.99", true},
                           Row{"p.rare2", "Big Pack", "More minerals", "4.99 EUR", true},
                           Row{"p.allbots", "Error", "Error", "$9.99", false}}) {
        SCOPED_TRACE(row.id);
        const AppStoreProduct* product = store->getProduct(row.id);
        ASSERT_NE(product, nullptr);
        EXPECT_EQ(product->title, row.title);
        EXPECT_EQ(product->description, row.description);
        EXPECT_EQ(product->priceText, row.price);
        EXPECT_EQ(product->consumable, row.consumable);
    }
    // Without a price or a price locale there is no record; what was not
    // asked for does not come back.
    EXPECT_FALSE(store->isProductLoaded("p.free"));
    EXPECT_FALSE(store->isProductLoaded("p.nowhere"));
    EXPECT_FALSE(store->isProductLoaded("p.unregistered"));
}

TEST_F(StorePluginTest, AMissingOrBrokenProductsFileFailsTheProductRequest)
{
    store->addProduct("p.rare1", true);
    // Replaces the file from SetUp() with a line of four fields where five are expected. The file
    // is read only after this point, so the new content counts.
    documents.write("store-products.txt", "p.rare1\tSmall Pack\t0.99\tUSD\n");
    store->requestProductInfo();
    tick();
    tick();
    update();
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind() with position 0 can match only at the start, so this compares the beginning and
    // leaves the rest of the message open.
    EXPECT_EQ(log.lines[0].rfind("1232 \"store-products.txt line 1: expected 5", 0), 0u) << log.lines[0];
    EXPECT_EQ(store->getProduct("p.rare1"), nullptr);
}

TEST_F(StorePluginTest, AConsumableBoughtTwiceCountsInBothCopiesAndIsGivenBackAfterAReset)
{
    registerAndLoad();
    const int64_t start = getTimeSeconds();
    // 3630 / 60 = 60.5, which is reported as 61. Likewise 150 / 60 = 2.5 becomes 3, and a second
    // passing during the test does not matter, as 151 / 60 still rounds to 3.
    profileSettings().playTime = 3630.0f;  // 60.5 minutes
    profileSettings().lastPurchaseTime = static_cast<int32_t>(start - 150);  // 2.5 minutes

    buy("p.rare1", 1);
    // The purchase stamps the current time, which the next one measures its minutes from.
    EXPECT_GE(profileSettings().lastPurchaseTime, start);
    buy("p.rare1", 2);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1233 p.rare1 x1 restored 0", "1233 p.rare1 x2 restored 0"}));
    EXPECT_EQ(getDataInt("p.rare1", PurchasesSection), 3);
    EXPECT_EQ(getSecureInt("p.rare1"), 3);
    EXPECT_EQ(store->getOwnedCount("p.rare1"), 3);
    // Two records for each purchase: one under the common name with the product as a parameter,
    // one under a name that contains the product.
    ASSERT_EQ(analytics.events.size(), 4u);
    // Halves round away from zero; the purchase number counts this purchase.
    EXPECT_EQ(analytics.events[0], "IAP|Product ID=p.rare1|Purchase Number=1|Minutes From Last Purchase=3|"
                                   "Playtime (Minutes)=61|=|=");
    EXPECT_EQ(analytics.events[1], "IAP: p.rare1|Purchase Number=1|Minutes From Last Purchase=3|"
                                   "Playtime (Minutes)=61|=|=|=");
    // The number counts units, not payments: 1 from the first purchase plus 2 from the second.
    EXPECT_EQ(analytics.events[2].rfind("IAP|Product ID=p.rare1|Purchase Number=3|", 0), 0u) << analytics.events[2];

    // The saved data goes; the secure copy stays and comes back as a give-back.
    clearAllData();
    // Reads the counts again after the wipe, so the plug-in's own figure falls to 0 while the
    // secure copy still says 3.
    store->loadPurchaseCounts(std::string());
    EXPECT_EQ(store->getOwnedCount("p.rare1"), 0);
    EXPECT_EQ(getSecureInt("p.rare1"), 3);
    log.lines.clear();
    analytics.events.clear();
    const int32_t lastPurchase = profileSettings().lastPurchaseTime;
    // Moved back by 1000 seconds so that a new stamp would show: the give-back must leave this
    // value alone.
    profileSettings().lastPurchaseTime = lastPurchase - 1000;
    store->restorePurchases();
    tick();  // a kept product is loaded, so the platform is asked
    tick();  // which has nothing: only the secure copies give back
    update();
    // The restore's end comes first and the give-back after it, as one event for all 3 units and
    // marked restored 1.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1236", "1233 p.rare1 x3 restored 1"}));
    EXPECT_EQ(getDataInt("p.rare1", PurchasesSection), 3);
    EXPECT_EQ(getSecureInt("p.rare1"), 3);
    EXPECT_TRUE(analytics.events.empty()) << "a give-back is not a purchase";
    EXPECT_EQ(profileSettings().lastPurchaseTime, lastPurchase - 1000);
    EXPECT_EQ(LocalStoreService::instance().unfinishedTransactionCount(), 0u);
}

TEST_F(StorePluginTest, ARestoreWithNothingToGiveBackFailsWithoutAskingThePlatform)
{
    // No record loaded at all, then only consumables without a secure copy.
    store->restorePurchases();
    tick();
    update();
    store->addProduct("p.rare1", true);
    store->requestProductInfo();
    tick();
    tick();
    // Now p.rare1 is loaded, but it is a consumable without a secure copy, so there is still
    // nothing to ask for or give back.
    store->restorePurchases();
    tick();
    tick();
    update();
    const std::string failed = std::string("1237 \"") + IStore::kNothingToRestoreText + "\"";
    EXPECT_EQ(log.lines, (std::vector<std::string>{failed, "1231", failed}));
}

TEST_F(StorePluginTest, AKeptProductIsRestoredByThePlatformAndCountsAgain)
{
    registerAndLoad();
    buy("p.allbots", 1);
    EXPECT_EQ(getDataInt("p.allbots", PurchasesSection), 1);
    EXPECT_EQ(getSecureInt("p.allbots"), 0) << "only consumables keep a secure copy";
    analytics.events.clear();
    log.lines.clear();

    store->restorePurchases();
    tick();  // the platform is asked
    tick();  // its transactions and the end of the restore
    update();
    // Here the platform's transaction comes before the end of the restore and is marked restored
    // 0: it is handled like a new purchase. So the count goes from 1 to 2 and two analytics
    // records are written.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1233 p.allbots x1 restored 0", "1236"}));
    EXPECT_EQ(getDataInt("p.allbots", PurchasesSection), 2);
    EXPECT_TRUE(store->isPurchased("p.allbots"));
    EXPECT_EQ(analytics.events.size(), 2u);
}

TEST_F(StorePluginTest, CancelledFailedAndUnknownPaymentsEachGetTheirEvent)
{
    registerAndLoad();
    // Holds for the next payment only, so it has to be set before each buy() that should go wrong.
    LocalStoreService::instance().setNextOutcome(LocalStoreService::Outcome::Cancelled);
    buy("p.rare1", 1);
    LocalStoreService::instance().setNextOutcome(LocalStoreService::Outcome::Failed);
    buy("p.rare1", 1);
    // In the products file but never registered, so the payment is turned down with a text that
    // names the id.
    buy("p.unregistered", 1);
    buy("p.rare1", 1);  // the outcome held for one payment only
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "1234 p.rare1",
                             std::string("1235 \"") + LocalStoreService::kFailedPaymentText + "\"",
                             "1235 \"The product p.unregistered is not available from the store.\"",
                             "1233 p.rare1 x1 restored 0",
                         }));
    // Three payments came to nothing; only the last one is counted.
    EXPECT_EQ(getDataInt("p.rare1", PurchasesSection), 1);
}

TEST_F(StorePluginTest, EventsWaitForTheUpdatesAndComeOutInOrderOneRequestATick)
{
    registerAndLoad();
    store->purchase("p.rare1", 1);
    // There is room for one waiting purchase, so p.rare1 is never paid for and leaves no event.
    store->purchase("p.rare2", 2);  // replaces the first
    store->restorePurchases();
    // Each tick starts one request, the purchase before the restore. The third tick is there for
    // the restore's answer.
    tick();  // the purchase only
    tick();  // its answer, and the restore
    tick();
    // Paused: nothing reaches a listener until the updates run again.
    EXPECT_TRUE(log.lines.empty());
    update();
    // A single update delivers everything that has gathered, oldest first, and leaves the queue
    // empty.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1233 p.rare2 x2 restored 0", "1236"}));
    EXPECT_EQ(store->queuedEventCount(), 0u);
}

TEST_F(StorePluginTest, AStoredCountAtOrBelowZeroEndsAtOneAfterAPurchase)
{
    setDataInt("p.allbots", -4, PurchasesSection);
    store->addProduct("p.allbots", false);
    EXPECT_EQ(store->getOwnedCount("p.allbots"), -4);
    EXPECT_FALSE(store->isPurchased("p.allbots"));
    // Called directly, without a payment. Adding 1 to -4 would give -3 and the product would still
    // seem not bought, so a count below one is set to 1 instead.
    store->onPurchased("p.allbots", 1, false);
    update();
    EXPECT_EQ(getDataInt("p.allbots", PurchasesSection), 1);
    EXPECT_EQ(store->getOwnedCount("p.allbots"), 1);
}

TEST_F(StorePluginTest, QueriesOfUnknownIdsAndCounts)
{
    // The two stores differ on an id they do not know: the plug-in takes it for a consumable, the
    // default store does not.
    EXPECT_TRUE(store->isConsumable("p.never"));
    EXPECT_FALSE(getDefaultStore()->isConsumable("p.never"));
    EXPECT_EQ(store->getOwnedCount("p.never"), 0);
    EXPECT_FALSE(store->isPurchased("p.never"));
    EXPECT_FALSE(store->hasProduct("p.never"));
    EXPECT_FALSE(store->hasAnyPurchase());

    // Registration reads the saved count and lifts a lower secure copy.
    setDataInt("p.rare1", 4, PurchasesSection);
    setSecureInt("p.rare1", 1);
    store->addProduct("p.rare1", true);
    EXPECT_TRUE(store->hasProduct("p.rare1"));
    EXPECT_EQ(getSecureInt("p.rare1"), 4);
    EXPECT_FALSE(store->isSecureCountBehind());
    // The count in memory becomes 4 + 2 = 6, while the saved and the secure figures stay at 4.
    store->addPurchaseCount("p.rare1", 2);  // not saved, so the secure copy is behind
    EXPECT_TRUE(store->isSecureCountBehind());
    EXPECT_EQ(getDataInt("p.rare1", PurchasesSection), 4);
    EXPECT_EQ(store->getTotalPurchaseCount(), 6);
    EXPECT_TRUE(store->hasAnyPurchase());
}

TEST_F(StorePluginTest, ThePluginComesWithStartUpAndGoesAtShutDown)
{
    registerStorePlugin();
    registerStorePlugin();  // once only
    // Event 6 makes the plug-in the current store, event 1 starts its observing, event 2 stops it
    // and event 3 brings the default store back. The order must be kept, as each step builds on
    // the one before.
    dispatchGlobalEvent(6);
    auto* plugin = dynamic_cast<IOSPluginStore*>(currentStore);
    ASSERT_NE(plugin, nullptr);
    dispatchGlobalEvent(1);
    EXPECT_TRUE(plugin->isObserving());
    // A global that other tests read too, so it is put back once both answers have been checked.
    const bool savedSystem = systemAtLeast6;
    systemAtLeast6 = false;
    EXPECT_FALSE(plugin->requestReview(0));
    systemAtLeast6 = true;
    EXPECT_TRUE(plugin->requestReview(0));
    systemAtLeast6 = savedSystem;
    // The review request also waits for a tick. The count of 1 shows that the refused call never
    // reached the service.
    tick();
    EXPECT_EQ(LocalStoreService::instance().reviewRequests(), 1);
    dispatchGlobalEvent(2);
    EXPECT_FALSE(plugin->isObserving());
    dispatchGlobalEvent(3);
    EXPECT_EQ(currentStore, getDefaultStore());
}

}  // namespace
