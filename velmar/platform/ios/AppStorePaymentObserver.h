#pragma once

#include <vector>

#include "velmar/platform/linux/LocalStoreService.h"

class IOSPluginStore;

// The payment queue's observer: turns finished, failed and restored
// transactions and the restore's end into the plug-in's results.
class AppStorePaymentObserver : public LocalStorePaymentObserver {
public:
    explicit AppStorePaymentObserver(IOSPluginStore* store);

    void updatedTransactions(const std::vector<LocalStoreTransaction>& transactions) override;
    void restoreFinished() override;
    void restoreFailed(const std::string& error, bool hasError) override;

private:
    void completeTransaction(const LocalStoreTransaction& transaction);
    void restoreTransaction(const LocalStoreTransaction& transaction);
    void failedTransaction(const LocalStoreTransaction& transaction);
    void verifyCompletedTransaction(const LocalStoreTransaction& transaction);

    IOSPluginStore* store;
};
