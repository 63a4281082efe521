/*
 * Sorts the payment queue's transactions into purchased, failed or cancelled and reports each to
 * the store plug-in. Purchased and restored ones take the same path through
 * verifyCompletedTransaction. A transaction is finished with the platform once its result has been
 * handed on.
 */
#include "velmar/platform/ios/AppStorePaymentObserver.h"

#include "velmar/platform/ios/IOSPluginStore.h"

AppStorePaymentObserver::AppStorePaymentObserver(IOSPluginStore* store) : store(store) {}

void AppStorePaymentObserver::updatedTransactions(const std::vector<LocalStoreTransaction>& transactions)
{
    for (const LocalStoreTransaction& transaction : transactions) {
        switch (transaction.state) {
        case LocalStoreTransaction::kPurchased:
            completeTransaction(transaction);
            break;
        case LocalStoreTransaction::kFailed:
            failedTransaction(transaction);
            break;
        case LocalStoreTransaction::kRestored:
            restoreTransaction(transaction);
            break;
        default:
            // Purchasing and deferred ones come back later; they stay unfinished.
            continue;
        }
        // Reached by break from the three settled states; the continue above skips it. It stands
        // after the report so that a transaction is not closed before the plug-in has been told.
        LocalStoreService::instance().finishTransaction(transaction.id);
    }
}

void AppStorePaymentObserver::completeTransaction(const LocalStoreTransaction& transaction)
{
    verifyCompletedTransaction(transaction);
}

void AppStorePaymentObserver::restoreTransaction(const LocalStoreTransaction& transaction)
{
    verifyCompletedTransaction(transaction);
}

// Passes on the quantity, so a transaction for 3 units is reported as 3. One with an empty product
// id produces no result.
void AppStorePaymentObserver::verifyCompletedTransaction(const LocalStoreTransaction& transaction)
{
    // A platform restore is reported as a purchase: its units count again.
    if (!transaction.productId.empty())
        store->onPurchased(transaction.productId, transaction.quantity, false);
}

void AppStorePaymentObserver::failedTransaction(const LocalStoreTransaction& transaction)
{
    // A failure without an error, or with the cancel code, counts as the user's cancellation and
    // names the product; any other failure passes on just the error text.
    if (transaction.hasError && transaction.errorCode != LocalStoreTransaction::kCancelledCode)
        store->onPurchaseFailed(transaction.errorText);
    else
        store->onPurchaseCancelled(transaction.productId);
}

void AppStorePaymentObserver::restoreFinished()
{
    store->onRestoreFinished();
}

void AppStorePaymentObserver::restoreFailed(const std::string& error, bool hasError)
{
    // The text counts only when hasError is set; otherwise the plug-in gets an empty string.
    store->onRestoreFailed(hasError ? error : std::string());
}
