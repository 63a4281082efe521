/*
 * Tests the local store service: reading the products file, product requests, payments, restoring
 * purchases and handing over unfinished transactions. The service is a single shared instance that
 * queues its work, so the tests register an observer or delegate, make their requests and then
 * call runPending() to have the answers delivered. The fixture points the global documents
 * directory at a temporary folder, where the products file and the record of kept purchases lie.
 * It resets the service around each test so that no observer or transaction carries over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/io/Files.h"
#include "velmar/platform/linux/LocalStoreService.h"
#include "velmar/services/ServiceSettings.h"

namespace {

// Writes each callback down as one line of text, so a test can compare both content and order.
// With finish set it closes a transaction from inside the callback, so the service has to cope
// with finishTransaction while it is still notifying.
class RecordingObserver : public LocalStorePaymentObserver {
public:
    void updatedTransactions(const std::vector<LocalStoreTransaction>& transactions) override
    {
        for (const LocalStoreTransaction& t : transactions) {
            // The number in front is the transaction state. In the tests below 1 appears for a
            // purchase, 2 for a cancelled payment and 3 for a restored purchase.
            lines.push_back(std::to_string(t.state) + " " + t.productId + " x" + std::to_string(t.quantity));
            if (finish)
                LocalStoreService::instance().finishTransaction(t.id);
        }
    }
    void restoreFinished() override { lines.push_back("restore finished"); }
    void restoreFailed(const std::string& error, bool) override { lines.push_back("restore failed: " + error); }
    std::vector<std::string> lines;
    bool finish = true;
};

class RecordingDelegate : public LocalStoreProductsDelegate {
public:
    void productsReceived(const std::vector<LocalStoreProduct>& products) override
    {
        for (const LocalStoreProduct& p : products)
            ids.push_back(p.id);
    }
    void productsFailed(const std::string& error) override { errors.push_back(error); }
    std::vector<std::string> ids;
    std::vector<std::string> errors;
};

// Redirects the globals the service reads and puts them back afterwards. savedRoot is taken when
// the fixture is constructed, before a test can change the resource root.
class LocalStoreServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedDocuments = documentsDirectory;
        // Set before the reset, so that the service starts out with the temporary folder in place.
        documentsDirectory = documents.path;
        service().reset();
    }
    void TearDown() override
    {
        // The reset drops raw pointers to observers and delegates, which are locals of the test
        // body and are gone by now.
        service().reset();
        documentsDirectory = savedDocuments;
        setResourceRoot(savedRoot);
    }
    static LocalStoreService& service() { return LocalStoreService::instance(); }

    TemporaryDirectory documents;
    std::string savedDocuments;
    std::string savedRoot = resourceRoot;
};

TEST(LocalStoreProductsFile, LinesParseIntoProductsAndABadLineRefusesTheFile)
{
    std::vector<LocalStoreProduct> products;
    std::string error;
    // Comment and blank lines are skipped and both line endings are accepted. Title, description,
    // price and currency may be empty as long as all four tabs are there.
    ASSERT_TRUE(LocalStoreService::parseProducts("# comment\r\n\r\na.b\tT\tD\t0.99\tUSD\r\nc\t\t\t12\tEUR\nd\tT\tD\t\t\n",
                                                 products, error))
        << error;
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[0].id, "a.b");
    EXPECT_EQ(products[0].title, "T");
    EXPECT_DOUBLE_EQ(products[0].price, 0.99);
    EXPECT_EQ(products[0].currencyCode, "USD");
    EXPECT_TRUE(products[1].title.empty());
    EXPECT_EQ(products[1].currencyCode, "EUR");
    // An empty price means that no price is known, which hasPrice tells apart from a price of 0.
    EXPECT_FALSE(products[2].hasPrice);
    EXPECT_TRUE(products[2].currencyCode.empty());

    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : {
             Case{"a\tT\tD\t0.99\n", "line 1: expected 5 tab-separated fields, found 4"},
             Case{"# x\na\tT\tD\t0,99\tUSD\n", "line 2: the price \"0,99\" is not a number"},
             Case{"a\tT\tD\t-1\tUSD\n", "line 1: the price \"-1\" is not a number"},
             Case{"a\tT\tD\t1\tusd\n", "line 1: the currency \"usd\" is not a three-letter code"},
             Case{"\tT\tD\t1\tUSD\n", "line 1: the product id is empty or has a space"},
             Case{"a\tT\tD\t1\tUSD\na\tT\tD\t2\tUSD\n", "line 2: the product a is listed twice"},
         }) {
        SCOPED_TRACE(c.text);
        products.clear();
        EXPECT_FALSE(LocalStoreService::parseProducts(c.text, products, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(products.empty());
    }
}

TEST_F(LocalStoreServiceTest, TheShippedListSellsTheGamesProductsUnlessTheDataDirectoryHasItsOwn)
{
    // The temporary documents folder has no list of its own yet, so the one under the resource
    // root is used.
    setResourceRoot(CV_STORE_RESOURCES);
    std::vector<LocalStoreProduct> products;
    std::string error;
    ASSERT_TRUE(LocalStoreService::loadProducts(products, error)) << error;
    std::vector<std::string> ids;
    for (const LocalStoreProduct& p : products) {
        // Drops the prefix the ids share, which keeps the expected list below short.
        ids.push_back(p.id.substr(std::string("com.quenmarshmedia.cindervale.").size()));
        EXPECT_TRUE(p.hasPrice && p.currencyCode == "USD" && !p.title.empty()) << p.id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"rare1", "rare2", "rare3", "rare4", "rare5", "experiencedoubler",
                                             "allbots", "constructorbot", "attackerbot", "futurebot", "supportbot",
                                             "bruiserbot", "dogbot", "sniperbot"}));

    // The player's own file replaces the shipped list and is not merged with it: a single product
    // remains.
    documents.write("store-products.txt", "mine\tT\tD\t1\tGBP\n");
    ASSERT_TRUE(LocalStoreService::loadProducts(products, error)) << error;
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].id, "mine");

    // A file name from the settings that exists nowhere is an error; the default list does not
    // step in. The override outlives this test unless it is cleared.
    setServiceSettingOverride("storeProductsFile", "none.txt");
    EXPECT_FALSE(LocalStoreService::loadProducts(products, error));
    EXPECT_EQ(error, "no products file \"none.txt\"");
    clearServiceSettingOverride("storeProductsFile");
}

TEST_F(LocalStoreServiceTest, ProductRequestsAnswerOnTheNextRunWithTheKnownOnesInFileOrder)
{
    documents.write("store-products.txt", "b\tT\tD\t1\tUSD\na\tT\tD\t1\tUSD\nc\tT\tD\t1\tUSD\n");
    RecordingDelegate delegate;
    // The answer keeps the file's order, b before a, not the order asked for. The unknown "z" is
    // left out without an error, and "c" was not requested.
    service().startProductsRequest({"a", "b", "z"}, &delegate);
    EXPECT_TRUE(delegate.ids.empty());
    service().runPending();
    EXPECT_EQ(delegate.ids, (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(delegate.errors.empty());

    RecordingDelegate cancelled;
    service().startProductsRequest({"a"}, &cancelled);
    // Requests are cancelled by their delegate. After this call the delegate may go away, as the
    // queued answer no longer reaches it.
    service().cancelProductsRequests(&cancelled);
    service().runPending();
    EXPECT_TRUE(cancelled.ids.empty());
}

TEST_F(LocalStoreServiceTest, OnlyKeptPurchasesAreRestoredAndABadRecordLineIsSkipped)
{
    RecordingObserver observer;
    service().addObserver(&observer);
    // The last argument says whether the purchase is kept. Both payments are reported alike, but
    // only the first is written to the record.
    service().addPayment("kept", 1, true);
    service().addPayment("spent", 3, false);
    service().runPending();
    EXPECT_EQ(observer.lines, (std::vector<std::string>{"1 kept x1", "1 spent x3"}));
    EXPECT_EQ(documents.read(LocalStoreService::kBoughtFileName), "kept\t1\n");

    // A later run on the same device: the record is all that is left.
    service().reset();
    // Each line is a product id, a tab and a quantity. The line without a tab is skipped and the
    // one after it is still restored.
    documents.write(LocalStoreService::kBoughtFileName, "kept\t1\nbroken line\nother\t2\n");
    RecordingObserver later;
    service().addObserver(&later);
    service().restoreCompletedTransactions();
    service().runPending();
    EXPECT_EQ(later.lines, (std::vector<std::string>{"3 kept x1", "3 other x2", "restore finished"}));
    // The observer finishes restored transactions as it does bought ones, so none stays open.
    EXPECT_EQ(service().unfinishedTransactionCount(), 0u);
}

TEST_F(LocalStoreServiceTest, AnUnreadableRecordFailsTheRestoreButNotThePayment)
{
    RecordingObserver observer;
    service().addObserver(&observer);
    // Something that is not a file stands where the record should be.
    const std::string record = documents.path + LocalStoreService::kBoughtFileName;
    // A directory under that name exists but cannot be read as a file, which differs from a
    // missing record.
    ASSERT_EQ(mkdir(record.c_str(), 0755), 0);
    // The restore is requested first, yet the payment's line is expected first: transactions are
    // delivered before the outcome of a restore.
    service().restoreCompletedTransactions();
    service().addPayment("new", 1, true);
    service().runPending();
    EXPECT_EQ(observer.lines, (std::vector<std::string>{
                                  "1 new x1",
                                  std::string("restore failed: ") + LocalStoreService::kUnreadablePurchasesText,
                              }));
    struct stat status {};
    ASSERT_EQ(stat(record.c_str(), &status), 0);
    // The payment went through without removing or replacing what stood in the record's place.
    EXPECT_TRUE(S_ISDIR(status.st_mode));
}

TEST_F(LocalStoreServiceTest, UnfinishedTransactionsGoToAnObserverThatArrivesLater)
{
    RecordingObserver first;
    // Leaves the transaction open after it was delivered, so the service has to keep it.
    first.finish = false;
    service().addObserver(&first);
    // Must come before the payment it is meant for.
    service().setNextOutcome(LocalStoreService::Outcome::Cancelled);
    service().addPayment("a", 1, false);
    service().runPending();
    ASSERT_EQ(first.lines, std::vector<std::string>{"2 a x1"});
    service().removeObserver(&first);

    RecordingObserver second;
    service().addObserver(&second);
    // No new payment was made: this run delivers the open transaction again with its state
    // unchanged. This observer finishes it, which brings the count to 0.
    service().runPending();
    EXPECT_EQ(second.lines, std::vector<std::string>{"2 a x1"});
    EXPECT_EQ(service().unfinishedTransactionCount(), 0u);
}

}  // namespace
