/*
 * Plays the part of an app store on the local machine: products come from a tab-separated file,
 * and payments succeed unless another outcome was set. Requests, payments and restores are only
 * queued when asked for; runPending takes the queues and makes the callbacks, so its owner must
 * call it regularly. Transactions stay in the unfinished list until finishTransaction removes
 * them, and observers added later are handed what is left there. Purchases marked for restoring
 * are also kept in a file among the documents, which restores read back. No method takes a lock,
 * so calls belong on one thread.
 */
#include "velmar/platform/linux/LocalStoreService.h"

#include <algorithm>
#include <charconv>
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <fstream>
#include <sstream>
#include <utility>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/io/Files.h"
#include "velmar/services/ServiceSettings.h"

namespace {

// Keeps empty fields, which the product format relies on: "a", tab, tab, "b" gives three fields
// with an empty one in the middle. An empty line gives one empty field.
std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

bool isCurrencyCode(const std::string& code)
{
    return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// from_chars ignores the locale, so the decimal sign is a point everywhere. The whole text must be
// used up: "0,99" stops at the comma and is refused. It also accepts "inf" and "nan", hence the
// isfinite check.
bool parsePrice(const std::string& text, double& out)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && stop == end && std::isfinite(out) && out >= 0.0;
}

// Every line of a text, without its line end.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Files with CRLF line ends would otherwise leave a carriage return in the last field, and
        // a currency code would fail its length check.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// False when the file is there but can't be read.
bool readFileText(const std::string& path, std::string& out)
{
    struct stat status {};
    // Opening a directory as a stream can succeed on Linux, so anything but a regular file is
    // turned away first.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    std::ostringstream text;
    // Copying an empty file sets the fail bit of the target stream, not of the file's, so an empty
    // file still counts as read and gives an empty text.
    text << in.rdbuf();
    if (in.bad())
        return false;
    out = text.str();
    return true;
}

// Takes over the buffer's memory and frees it despite the const reference, so call it once per
// buffer and don't touch the data afterwards.
std::string fileText(const DataBuffer& buffer)
{
    std::string text(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.size));
    delete[] buffer.data;
    return text;
}

}  // namespace

LocalStoreService& LocalStoreService::instance()
{
    static LocalStoreService service;
    return service;
}

// Builds the list aside and hands it over only at the end, so on an error out keeps its former
// content. A text with no product lines is valid and gives an empty list.
bool LocalStoreService::parseProducts(const std::string& text, std::vector<LocalStoreProduct>& out,
                                      std::string& error)
{
    std::vector<LocalStoreProduct> products;
    int lineNumber = 0;
    for (const std::string& line : splitLines(text)) {
        // Counted before comments and blank lines are skipped, so the number in an error matches
        // what an editor shows.
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        const std::vector<std::string> fields = splitFields(line);
        if (fields.size() != 5) {
            error = where + "expected 5 tab-separated fields, found " + std::to_string(fields.size());
            return false;
        }
        LocalStoreProduct product;
        product.id = fields[0];
        product.title = fields[1];
        product.description = fields[2];
        if (product.id.empty() || product.id.find(' ') != std::string::npos) {
            error = where + "the product id is empty or has a space";
            return false;
        }
        // An empty price or currency is allowed: such a product gets no record.
        if (!fields[3].empty()) {
            if (!parsePrice(fields[3], product.price)) {
                error = where + "the price \"" + fields[3] + "\" is not a number";
                return false;
            }
            // Tells a price of 0 from a missing one, as the number alone can't.
            product.hasPrice = true;
        }
        if (!fields[4].empty() && !isCurrencyCode(fields[4])) {
            error = where + "the currency \"" + fields[4] + "\" is not a three-letter code";
            return false;
        }
        product.currencyCode = fields[4];
        // Ids must be unique because requests pick products by id; a double entry would be
        // answered twice.
        for (const LocalStoreProduct& earlier : products)
            if (earlier.id == product.id) {
                error = where + "the product " + product.id + " is listed twice";
                return false;
            }
        products.push_back(std::move(product));
    }
    out = std::move(products);
    return true;
}

bool LocalStoreService::loadProducts(std::vector<LocalStoreProduct>& out, std::string& error)
{
    const std::string name = getServiceSetting("storeProductsFile");
    std::string path;
    DataBuffer buffer;
    // A file in the documents takes precedence over the one shipped in the resources. The choice
    // is made on existence alone: if the documents file does not parse, the load fails and the
    // resource is not tried.
    if (isSafeDocumentName(name) && documentPath(name, path) && fileExistsAtPath(path))
        buffer = readWholeFile(path, LocationAbsolute);
    else if (resourceExists(name))
        buffer = readWholeFile(name, LocationResources);
    else {
        error = "no products file \"" + name + "\"";
        return false;
    }
    if (!parseProducts(fileText(buffer), out, error)) {
        error = name + " " + error;
        return false;
    }
    return true;
}

// Only queues the request. The delegate is kept as a plain pointer, so it must stay alive until it
// was answered or its requests were cancelled.
void LocalStoreService::startProductsRequest(const std::set<std::string>& ids, LocalStoreProductsDelegate* delegate)
{
    if (delegate != nullptr)
        productRequests.push_back({ids, delegate});
}

// Drops every queued request of this delegate, whatever ids they asked for.
void LocalStoreService::cancelProductsRequests(LocalStoreProductsDelegate* delegate)
{
    std::erase_if(productRequests, [delegate](const PendingProductsRequest& r) { return r.delegate == delegate; });
}

void LocalStoreService::addPayment(const std::string& productId, int32_t quantity, bool keptForRestore)
{
    payments.push_back({productId, quantity, keptForRestore});
}

// Requests are counted, not merged: two calls before the next run give two full restores.
void LocalStoreService::restoreCompletedTransactions()
{
    ++restoreRequests;
}

void LocalStoreService::finishTransaction(int32_t transactionId)
{
    // An unknown or already finished id matches nothing and is ignored.
    std::erase_if(unfinished, [transactionId](const LocalStoreTransaction& t) { return t.id == transactionId; });
}

void LocalStoreService::addObserver(LocalStorePaymentObserver* observer)
{
    // An observer listed twice would hear of each transaction twice.
    if (observer == nullptr || std::find(observers.begin(), observers.end(), observer) != observers.end())
        return;
    observers.push_back(observer);
    // Also noted as new, so that the next run hands it the transactions still unfinished.
    newObservers.push_back(observer);
}

void LocalStoreService::removeObserver(LocalStorePaymentObserver* observer)
{
    // Both lists must forget it, as each holds a plain pointer that the next run might call.
    std::erase(observers, observer);
    std::erase(newObservers, observer);
}

// Holds for one payment, and is read when the payment is run, not when it is added. With two
// payments queued and Cancelled set, the first is cancelled and the second is purchased.
void LocalStoreService::setNextOutcome(Outcome outcome)
{
    nextOutcome = outcome;
}

void LocalStoreService::requestReview()
{
    ++reviewCount;
    std::printf("store: the rating prompt was asked for\n");
    std::fflush(stdout);
}

void LocalStoreService::deliver(const std::vector<LocalStoreTransaction>& transactions)
{
    if (transactions.empty())
        return;
    // Stored before the observers are called, so that one may finish the transaction inside its
    // callback; stored afterwards, it would stay unfinished although it had been dealt with.
    unfinished.insert(unfinished.end(), transactions.begin(), transactions.end());
    // A copy, because a callback may add or remove observers, which would upset a loop over the
    // member itself.
    const std::vector<LocalStorePaymentObserver*> listening = observers;
    for (LocalStorePaymentObserver* observer : listening)
        observer->updatedTransactions(transactions);
}

// The order of the steps counts. New observers get the older unfinished transactions before
// payments add more, so none of them reaches an observer twice in that run. Payments go before
// restores, so a purchase kept in this run is already part of a restore asked for at the same
// time.
void LocalStoreService::runPending()
{
    // What the callbacks below ask for waits for the next call.
    const std::vector<LocalStorePaymentObserver*> arrived = std::exchange(newObservers, {});
    const std::vector<PendingProductsRequest> requests = std::exchange(productRequests, {});
    const std::vector<PendingPayment> paid = std::exchange(payments, {});
    const int32_t restores = std::exchange(restoreRequests, 0);

    // As on a launch: a new observer is handed what nobody finished.
    if (!unfinished.empty())
        for (LocalStorePaymentObserver* observer : arrived)
            if (std::find(observers.begin(), observers.end(), observer) != observers.end())
                observer->updatedTransactions(unfinished);

    if (!requests.empty()) {
        std::vector<LocalStoreProduct> known;
        std::string error;
        // The file is read once per run that has requests and serves all of them, so an edited
        // file takes effect at the next such run. If it can't be loaded, each delegate gets the
        // same error.
        const bool loaded = loadProducts(known, error);
        if (!loaded)
            logError(__FILE__, __func__, __LINE__, "store products: %s", error.c_str());
        for (const PendingProductsRequest& request : requests) {
            if (!loaded) {
                request.delegate->productsFailed(error);
                continue;
            }
            // Answers follow the order of the file, not of the request. Ids the file doesn't list
            // are left out without an error, so the answer may be empty.
            std::vector<LocalStoreProduct> answer;
            for (const LocalStoreProduct& product : known)
                if (request.ids.count(product.id) != 0)
                    answer.push_back(product);
            request.delegate->productsReceived(answer);
        }
    }

    for (const PendingPayment& payment : paid) {
        LocalStoreTransaction transaction;
        transaction.id = nextTransactionId++;
        transaction.productId = payment.productId;
        transaction.quantity = payment.quantity;
        // Taking the outcome puts Purchased back for the payment after this one.
        const Outcome outcome = std::exchange(nextOutcome, Outcome::Purchased);
        if (outcome == Outcome::Purchased) {
            transaction.state = LocalStoreTransaction::kPurchased;
            // Recorded before the observers hear of the purchase, so the attempt to keep it has
            // been made by the time they act on it. A failure to record is only logged; the
            // purchase goes through all the same.
            if (payment.keptForRestore)
                recordKeptPurchase(payment.productId, payment.quantity);
        } else {
            transaction.state = LocalStoreTransaction::kFailed;
            transaction.hasError = true;
            transaction.errorCode = outcome == Outcome::Cancelled ? LocalStoreTransaction::kCancelledCode : 0;
            transaction.errorText =
                outcome == Outcome::Cancelled ? std::string("The payment was cancelled.") : kFailedPaymentText;
        }
        deliver({transaction});
    }

    for (int32_t n = 0; n < restores; ++n) {
        // Each restore reads the file afresh. An unreadable file ends this restore with
        // restoreFailed and no restoreFinished.
        bool readable = true;
        const std::vector<std::pair<std::string, int32_t>> kept = readKeptPurchases(readable);
        if (!readable) {
            const std::vector<LocalStorePaymentObserver*> listening = observers;
            for (LocalStorePaymentObserver* observer : listening)
                observer->restoreFailed(kUnreadablePurchasesText, true);
            continue;
        }
        std::vector<LocalStoreTransaction> restored;
        for (const auto& [productId, quantity] : kept) {
            LocalStoreTransaction transaction;
            // Restored purchases get fresh ids and join the unfinished list like any payment, so
            // they need finishing too.
            transaction.id = nextTransactionId++;
            transaction.state = LocalStoreTransaction::kRestored;
            transaction.productId = productId;
            transaction.quantity = quantity;
            restored.push_back(transaction);
        }
        // With nothing kept this does nothing, but restoreFinished below still comes, so observers
        // always learn that the restore is over.
        deliver(restored);
        const std::vector<LocalStorePaymentObserver*> listening = observers;
        for (LocalStorePaymentObserver* observer : listening)
            observer->restoreFinished();
    }
}

// Clears the queues, observers and unfinished transactions without telling anyone. The id counter
// runs on, so later transactions don't reuse earlier ids, and the file of kept purchases stays as
// it is.
void LocalStoreService::reset()
{
    productRequests.clear();
    payments.clear();
    restoreRequests = 0;
    observers.clear();
    newObservers.clear();
    unfinished.clear();
    nextOutcome = Outcome::Purchased;
    reviewCount = 0;
}

void LocalStoreService::recordKeptPurchase(const std::string& productId, int32_t quantity)
{
    std::string path;
    if (!documentPath(kBoughtFileName, path))
        return;
    std::string text;
    if (fileExistsAtPath(path) && !readFileText(path, text)) {
        // Writing now would drop the earlier records.
        logError(__FILE__, __func__, __LINE__, "%s can't be read: the purchase of %s is not recorded for restores",
                 kBoughtFileName, productId.c_str());
        return;
    }
    // Without this a last line lacking its line end would run into the new record: "a", tab, "1"
    // followed by "b", tab, "2" would become one line of three fields, which the reader skips.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    // One line per purchase, never merged, so a product bought twice is later restored as two
    // transactions. The whole file is rewritten with the line added.
    text += productId + "\t" + std::to_string(quantity) + "\n";
    if (!writeFileAtomically(path, text.data(), static_cast<int>(text.size())))
        logError(__FILE__, __func__, __LINE__, "the purchase of %s could not be recorded for restores",
                 productId.c_str());
}

// No file yet means nothing was bought, which is a readable, empty result; only a file that exists
// but fails to read clears the flag. Bad lines are logged and skipped, so one of them doesn't cost
// the other purchases.
std::vector<std::pair<std::string, int32_t>> LocalStoreService::readKeptPurchases(bool& readable)
{
    std::vector<std::pair<std::string, int32_t>> kept;
    readable = true;
    std::string path;
    if (!documentPath(kBoughtFileName, path) || !fileExistsAtPath(path))
        return kept;
    std::string text;
    if (!readFileText(path, text)) {
        readable = false;
        return kept;
    }
    int lineNumber = 0;
    for (const std::string& line : splitLines(text)) {
        ++lineNumber;
        if (line.empty())
            continue;
        const std::vector<std::string> fields = splitFields(line);
        int32_t quantity = 0;
        // Null unless there are exactly two fields; the test below checks the count first and so
        // never parses with it.
        const char* end = fields.size() == 2 ? fields[1].data() + fields[1].size() : nullptr;
        if (fields.size() != 2 || fields[0].empty() ||
            std::from_chars(fields[1].data(), end, quantity).ptr != end || quantity < 1) {
            logError(__FILE__, __func__, __LINE__, "%s line %d is not \"<product id><tab><quantity>\": skipped",
                     kBoughtFileName, lineNumber);
            continue;
        }
        kept.emplace_back(fields[0], quantity);
    }
    return kept;
}
