#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The store service of this platform, standing in for the system store: the
// products come from a settings file, payments and restores complete on a
// later main-thread tick (runPending) and reach the observers as transactions.
// Main thread only.

// One line of the products file: id, title, description, price, currency code.
struct LocalStoreProduct {
    std::string id;
    std::string title;
    std::string description;
    double price = 0.0;
    bool hasPrice = false;
    // ISO 4217 code ("USD", "EUR"); empty when the product has no price locale.
    std::string currencyCode;
};

struct LocalStoreTransaction {
    static constexpr int32_t kPurchasing = 0;
    static constexpr int32_t kPurchased = 1;
    static constexpr int32_t kFailed = 2;
    static constexpr int32_t kRestored = 3;
    // The error code of a payment the player cancelled.
    static constexpr int32_t kCancelledCode = 2;

    int32_t id = 0;
    int32_t state = kPurchasing;
    std::string productId;
    int32_t quantity = 1;
    bool hasError = false;
    int32_t errorCode = 0;
    std::string errorText;
};

class LocalStoreProductsDelegate {
public:
    virtual ~LocalStoreProductsDelegate() = default;
    // The known products among those asked for, in the file's order.
    virtual void productsReceived(const std::vector<LocalStoreProduct>& products) = 0;
    virtual void productsFailed(const std::string& error) = 0;
};

class LocalStorePaymentObserver {
public:
    virtual ~LocalStorePaymentObserver() = default;
    virtual void updatedTransactions(const std::vector<LocalStoreTransaction>& transactions) = 0;
    virtual void restoreFinished() = 0;
    virtual void restoreFailed(const std::string& error, bool hasError) = 0;
};

class LocalStoreService {
public:
    enum class Outcome { Purchased, Cancelled, Failed };

    static constexpr const char* kBoughtFileName = "store-service-purchases.txt";
    static constexpr const char* kFailedPaymentText = "The payment could not be completed.";
    static constexpr const char* kUnreadablePurchasesText = "The earlier purchases could not be read.";

    static LocalStoreService& instance();

    // Parses the products file's text; a malformed line is an error (with its
    // line number) and no product is taken from such a file.
    static bool parseProducts(const std::string& text, std::vector<LocalStoreProduct>& out, std::string& error);
    // The setting "storeProductsFile" in the documents directory, else the shipped resource of that name.
    static bool loadProducts(std::vector<LocalStoreProduct>& out, std::string& error);

    // Answers on the next runPending.
    void startProductsRequest(const std::set<std::string>& ids, LocalStoreProductsDelegate* delegate);
    void cancelProductsRequests(LocalStoreProductsDelegate* delegate);

    bool canMakePayments() const { return true; }
    // keptForRestore: a product that is not used up (the system store knows
    // each product's type; this one is told with the payment).
    void addPayment(const std::string& productId, int32_t quantity, bool keptForRestore);
    void restoreCompletedTransactions();
    void finishTransaction(int32_t transactionId);
    size_t unfinishedTransactionCount() const { return unfinished.size(); }

    // An added observer is handed the unfinished transactions on the next runPending.
    void addObserver(LocalStorePaymentObserver* observer);
    void removeObserver(LocalStorePaymentObserver* observer);

    // The outcome of the next payment only (tests and the command line).
    void setNextOutcome(Outcome outcome);
    // The rating prompt: a log line.
    void requestReview();
    int32_t reviewRequests() const { return reviewCount; }

    // Delivers what was asked before this call.
    void runPending();
    // Forgets every request, observer and transaction (tests).
    void reset();

private:
    struct PendingPayment {
        std::string productId;
        int32_t quantity = 1;
        bool keptForRestore = false;
    };
    struct PendingProductsRequest {
        std::set<std::string> ids;
        LocalStoreProductsDelegate* delegate = nullptr;
    };

    void deliver(const std::vector<LocalStoreTransaction>& transactions);
    void recordKeptPurchase(const std::string& productId, int32_t quantity);
    std::vector<std::pair<std::string, int32_t>> readKeptPurchases(bool& readable);

    std::vector<PendingProductsRequest> productRequests;
    std::vector<PendingPayment> payments;
    int32_t restoreRequests = 0;
    std::vector<LocalStorePaymentObserver*> observers;
    std::vector<LocalStorePaymentObserver*> newObservers;
    std::vector<LocalStoreTransaction> unfinished;
    Outcome nextOutcome = Outcome::Purchased;
    int32_t nextTransactionId = 1;
    int32_t reviewCount = 0;
};
