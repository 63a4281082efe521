/*
 * Sends HTTP requests from the main tick and reports their progress and outcome as events; it also
 * opens system links and registers the plug-in. On global event 8 queued requests are framed and
 * given a NetworkingHelper, the transfer pool runs and silent connections time out. Transfer
 * callbacks end in postRequestEvent(), which updates the request and queues events, and global
 * event 11 delivers them. A finished connection and its request are normally kept until that
 * delivery. The global event lock guards the shared lists and is taken again by nested calls, so
 * it has to be re-entrant.
 */
#include "velmar/platform/ios/IOSPluginNetworking.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/DataManager.h"
#include "velmar/platform/linux/SystemLinks.h"
#include "velmar/services/Device.h"
#include "velmar/services/ServiceSettings.h"

namespace {

constexpr char kCrlf[] = "\r\n";

// Such names stand between quotes on a header line of a multipart body, where a line break or a
// quote would end the name early.
bool frameableName(const std::string& name)
{
    return name.find_first_of("\r\n\"") == std::string::npos;
}

// Below "6.0" by number, as the store's old link forms want.
bool systemBelow6()
{
    // Compared as numbers because as text "10.0" would sort before "6.0". atof stops at the second
    // point, so "5.1.1" reads as 5.1. An empty version counts as not below.
    return !systemVersion.empty() && std::atof(systemVersion.c_str()) < 6.0;
}

}  // namespace

// ---- the connection ---------------------------------------------------------

NetworkingHelper::NetworkingHelper(IOSPluginNetworking& plugin, HttpTransferPool& transfers, const std::string& text,
                                   int32_t id)
    : url(text), requestId(id), owner(plugin), pool(transfers)
{
}

NetworkingHelper::~NetworkingHelper() = default;

bool NetworkingHelper::connect(const HttpTransferRequest& request)
{
    bytesSent = totalBytesToSend = bytesLoaded = 0;
    totalBytesToLoad = 0;
    timeout = 0.0f;
    finished = false;
    httpError = false;
    transfer = std::make_unique<HttpTransfer>(pool, this);
    if (!transfer->start(request)) {
        // No event is posted from here. The connection is only marked finished, and sendRequests()
        // reports the failure.
        transfer.reset();
        finished = true;
        return false;
    }
    receivedData.clear();
    return true;
}

// The transfer object is cancelled but kept, because finishConnection() also runs inside the
// transfer's own callbacks and must not destroy it there.
void NetworkingHelper::cancelConnection()
{
    if (transfer)
        transfer->cancel();
}

void NetworkingHelper::finishConnection()
{
    cancelConnection();
    url.clear();
    // From here on the transfer callbacks return early, and checkTimeouts() may retire the
    // connection.
    finished = true;
}

void NetworkingHelper::post(int32_t code)
{
    owner.postRequestEvent(this, code);
}

void NetworkingHelper::onTransferResponse(int status, int64_t expectedLength)
{
    if (finished)
        return;
    // An error status doesn't stop the transfer: the body is still received, and
    // onTransferFinished() then reports a failure.
    if (status >= 400)
        httpError = true;
    timeout = 0.0f;
    receivedData.clear();
    bytesLoaded = 0;
    // A negative length means the size is unknown and is stored as 0; onTransferData() then raises
    // it.
    totalBytesToLoad = expectedLength < 0 ? 0 : expectedLength;
    post(NetworkingRequest::kResponseEvent);
}

void NetworkingHelper::onTransferData(const char* bytes, size_t count)
{
    if (finished)
        return;
    // Each chunk restarts the count, so the timeout measures silence, not the whole duration.
    timeout = 0.0f;
    receivedData.append(bytes, count);
    bytesLoaded = static_cast<int32_t>(receivedData.size());
    // Keeps loaded from exceeding total. With an unknown length, chunks of 300 and 200 bytes give
    // 300 of 300, then 500 of 500.
    if (totalBytesToLoad < bytesLoaded)
        totalBytesToLoad = bytesLoaded;
    post(NetworkingRequest::kDataReceivedEvent);
}

void NetworkingHelper::onTransferBytesSent(int64_t sent, int64_t total)
{
    if (finished)
        return;
    // Progress of the upload alone does not keep the connection alive.
    bytesSent = static_cast<int32_t>(sent);
    totalBytesToSend = static_cast<int32_t>(total);
    post(NetworkingRequest::kUploadProgressEvent);
}

void NetworkingHelper::onTransferFailed(const std::string& reason)
{
    if (finished)
        return;
    // No URL: a GET carries its parameters and signature in it.
    logError(__FILE__, __func__, __LINE__, "request %d failed: %s", requestId, reason.c_str());
    timeout = 0.0f;
    post(NetworkingRequest::kFailedEvent);
    finishConnection();
}

void NetworkingHelper::onTransferFinished()
{
    if (finished)
        return;
    timeout = 0.0f;
    bytesLoaded = static_cast<int32_t>(receivedData.size());
    // A complete transfer with an error status, such as 404, ends as a failure; the body received
    // goes along with it.
    post(httpError ? NetworkingRequest::kFailedEvent : NetworkingRequest::kFinishedEvent);
    finishConnection();
}

// ---- the service ------------------------------------------------------------

IOSPluginNetworking::IOSPluginNetworking()
{
    className = "IOSPluginNetworking";
    addGlobalEventListener(8, FunctorWrapper(this, &IOSPluginNetworking::onMainTick));
    addGlobalEventListener(11, FunctorWrapper(this, &IOSPluginNetworking::deliverEvents));
}

IOSPluginNetworking::~IOSPluginNetworking()
{
    // The listeners go first, so that no tick can reach the lists while they are being emptied.
    removeGlobalEventListener(8, FunctorWrapper(this, &IOSPluginNetworking::onMainTick));
    removeGlobalEventListener(11, FunctorWrapper(this, &IOSPluginNetworking::deliverEvents));
    ThreadLockHolder hold(*getGlobalEventLock());
    // Deleted here in the body, while the pool that their transfers refer to still exists.
    for (NetworkingHelper* connection : connections)
        delete connection;
    connections.clear();
    // Events not delivered by now are dropped without reaching a listener.
    for (DataEvent* event : pendingEvents)
        delete event;
    pendingEvents.clear();
    for (NetworkingRequest* request : retiredRequests)
        delete request;
    retiredRequests.clear();
    SystemLinks::reapChildren(false);
}

void IOSPluginNetworking::onMainTick(Event*)
{
    ThreadLockHolder hold(*getGlobalEventLock());
    // The order matters. Sending first lets a new request start in this same tick, and running the
    // pool before the timeouts lets data that has just arrived reset its connection's count.
    sendRequests();
    pool.perform();
    checkTimeouts();
    SystemLinks::reapChildren(false);
}

NetworkingRequest* IOSPluginNetworking::createRequest(const std::string& url)
{
    ThreadLockHolder hold(*getGlobalEventLock());
    NetworkingRequest* request = INetworking::createRequest(url);
    // sendRequests() passes over fresh ids until the next global event 11, which gives the caller
    // time to fill in parameters, headers and files on the returned request.
    freshRequests.insert(request->requestId);
    return request;
}

NetworkingHelper* IOSPluginNetworking::findConnection(int32_t requestId)
{
    ThreadLockHolder hold(*getGlobalEventLock());
    for (NetworkingHelper* connection : connections)
        if (connection->requestId == requestId)
            return connection;
    return nullptr;
}

bool IOSPluginNetworking::buildTransfer(const NetworkingRequest& request, HttpTransferRequest& out, std::string& reason)
{
    std::string body;
    std::string source;
    // A preset body is sent as it is, in place of the encoded parameters, and no signature is
    // added to it.
    const bool presetBody = !request.body.empty();
    for (const auto& [name, value] : request.parameters) {
        if (name.empty())
            continue;
        // The text to sign joins raw names and values without separators, while the body gets the
        // encoded form. Parameters a=1 and b=2 give "a1b2" here and "a=1&b=2" in the body.
        source += name + value;
        if (!presetBody) {
            if (!body.empty())
                body += '&';
            body += name + "=" + urlEncode(value);
        }
    }
    std::string digest;
    if (presetBody) {
        body = request.body;
    } else if (request.sign) {
        digest = RequestSignature::digest(getServiceSetting("httpSigningKey"), source);
        if (!body.empty())
            body += '&';
        body += std::string(RequestSignature::kParameterName) + "=" + digest;
    }

    out = HttpTransferRequest();
    out.url = request.url;
    // Files force a POST, even when the request asks for GET.
    const bool get = request.requestType == NetworkingRequest::kTypeGet && request.files.empty();
    if (get) {
        // The question mark is added in every case, so the request's url has to come without a
        // query of its own.
        out.url += "?" + body;
        // The parameters now travel in the URL. Emptying the body also makes the Content-Length
        // below 0.
        body.clear();
    }
    out.method = get ? "GET" : "POST";

    // Header fields keep their first spelling; a second value of a name joins the first.
    auto addHeader = [&out](const std::string& name, const std::string& value, bool replace) {
        for (auto& field : out.headers) {
            // HTTP header names are case-insensitive, so "accept" and "Accept" have to meet in one
            // field.
            if (strcasecmp(field.first.c_str(), name.c_str()) == 0) {
                field.second = replace ? value : field.second + "," + value;
                return;
            }
        }
        out.headers.emplace_back(name, value);
    };
    for (const auto& [name, value] : request.headers)
        addHeader(name, value, false);

    if (request.files.empty()) {
        // These two replace what the caller set, since they have to match the body built here.
        addHeader("Content-Type", "application/x-www-form-urlencoded", true);
        addHeader("Content-Length", std::to_string(body.size()), true);
        out.body = body;
        return true;
    }

    const std::string boundary = MultipartBoundary::kText;
    const std::string separator = "--" + boundary + kCrlf;
    // The text always ends with an open separator, ready for the next part. Each field closes
    // itself with a new separator; a file doesn't, so the loop below puts one before every file
    // but the first, and the closing boundary ends the last.
    std::string multipart = separator;
    auto addField = [&](const std::string& name, const std::string& value) {
        if (!frameableName(name)) {
            reason = "a part name holds a line break or a quote";
            return false;
        }
        // The boundary is a fixed text, so a value that contains it would cut its own part short.
        // The request is refused instead.
        if (value.find(boundary) != std::string::npos) {
            reason = "a part holds the boundary";
            return false;
        }
        multipart += "Content-Disposition: form-data; name=\"" + name + "\"" + kCrlf + kCrlf + value + kCrlf + separator;
        return true;
    };
    for (const auto& [name, value] : request.parameters)
        if (!name.empty() && !addField(name, value))
            return false;
    if (!digest.empty() && !addField(RequestSignature::kParameterName, digest))
        return false;
    int fileIndex = 0;
    for (const auto& [part, fileName] : request.files) {
        if (part.empty() || fileName.empty())
            continue;
        if (!frameableName(part) || !frameableName(fileName)) {
            reason = "a part or file name holds a line break or a quote";
            return false;
        }
        // A file that can't be read adds no bytes; its part is still sent.
        int size = 0;
        unsigned char* bytes = readDocument(fileName, size);
        std::string content;
        // Assigned with its length, so zero bytes in a binary file are kept.
        if (bytes && size > 0)
            content.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
        // The buffer is freed here on every path; delete[] accepts null when nothing was read.
        delete[] bytes;
        if (content.find(boundary) != std::string::npos) {
            reason = "a file holds the boundary";
            return false;
        }
        if (fileIndex > 0)
            multipart += kCrlf + separator;
        multipart += "Content-Disposition: form-data; name=\"" + part + "\"; filename=\"" + fileName + "\"" + kCrlf +
                     "Content-Type: application/octet-stream" + kCrlf + kCrlf + content;
        ++fileIndex;
    }
    multipart += kCrlf + std::string("--") + boundary + "--" + kCrlf;
    addHeader("Content-Type", "multipart/form-data; boundary=" + boundary, true);
    out.body = multipart;
    return true;
}

void IOSPluginNetworking::sendRequests()
{
    ThreadLockHolder hold(*getGlobalEventLock());
    // Ids are collected first: a refused request's event may not change the walk.
    std::vector<NetworkingRequest*> queued;
    for (auto& [id, request] : requests)
        if (request->getState() == NetworkingRequest::kStateQueued && freshRequests.count(id) == 0)
            queued.push_back(request);
    for (NetworkingRequest* request : queued) {
        HttpTransferRequest transfer;
        std::string reason;
        const bool framed = buildTransfer(*request, transfer, reason);
        // Made even when framing failed, so that the failure takes the usual way: event, delivery,
        // then retirement by checkTimeouts().
        auto* connection = new NetworkingHelper(*this, pool, transfer.url, request->requestId);
        connections.push_back(connection);
        // Set before any failure is posted, which would otherwise be overwritten. It also keeps
        // the next tick from sending the request again.
        request->setState(NetworkingRequest::kStateSent);
        if (!framed) {
            logError(__FILE__, __func__, __LINE__, "request %d was not sent: %s", request->requestId, reason.c_str());
            connection->finished = true;
            postRequestEvent(connection, NetworkingRequest::kFailedEvent);
            continue;
        }
        // A connection that can't be made fails the request rather than leaving its caller waiting.
        if (!connection->connect(transfer)) {
            logError(__FILE__, __func__, __LINE__, "request %d: no connection could be made", request->requestId);
            postRequestEvent(connection, NetworkingRequest::kFailedEvent);
        }
    }
}

// Copies the counters to the request and queues the news twice: a DataEvent for the plug-in's
// listeners and a code for the request's own. Nothing is dispatched here, since this can run
// inside a transfer callback, where a listener's cancel would delete the connection in use.
void IOSPluginNetworking::postRequestEvent(NetworkingHelper* connection, int32_t code)
{
    ThreadLockHolder hold(*getGlobalEventLock());
    NetworkingRequest* request = getRequest(connection->requestId);
    // The request is gone, so nobody is left to tell. checkTimeouts() ends the connection on its
    // next pass.
    if (!request) {
        connection->cancelConnection();
        return;
    }
    request->bytesSent = connection->bytesSent;
    request->totalBytesToSend = connection->totalBytesToSend;
    request->bytesLoaded = connection->bytesLoaded;
    request->totalBytesToLoad = static_cast<int32_t>(connection->totalBytesToLoad);

    auto* event = new DataEvent(code, this);
    event->intValues["requestId"] = request->requestId;
    event->stringValues["url"] = request->url;
    const std::string& received = connection->getData();
    if (code == NetworkingRequest::kFailedEvent) {
        request->setState(NetworkingRequest::kStateFailed);
        // Text received before a failure is handed over too, such as the body of an error page.
        if (request->responseKind == NetworkingRequest::kResponseText) {
            request->responseText = received;
            event->stringValues["data"] = received;
        }
    } else if (code == NetworkingRequest::kFinishedEvent) {
        request->setState(NetworkingRequest::kStateFinished);
        // A failed save is only logged; the request still counts as finished.
        if (!request->savePath.empty() &&
            !writeDocument(request->savePath, received.data(), static_cast<int>(received.size()), false))
            logError(__FILE__, __func__, __LINE__, "request %d: \"%s\" could not be written", request->requestId,
                     request->savePath.c_str());
        if (request->responseKind == NetworkingRequest::kResponseText) {
            request->responseText = received;
            event->stringValues["data"] = received;
        }
        event->intValues["dataSize"] = static_cast<int32_t>(received.size());
    }
    pendingEvents.push_back(event);
    // An undelivered code also holds back retireWhenDelivered(), which keeps the request and its
    // connection alive.
    request->pendingEventCodes.push_back(code);
}

void IOSPluginNetworking::deliverEvents(Event*)
{
    ThreadLockHolder hold(*getGlobalEventLock());
    // Whatever was created before this frame is filled in by now.
    freshRequests.clear();
    // Released before delivery, not after: a request that a listener retires during
    // deliverPending() then waits for the next event 11 and isn't released in the middle of its
    // own dispatch.
    for (NetworkingRequest* request : retiredRequests)
        request->release(1);
    retiredRequests.clear();
    deliverPending();
}

void IOSPluginNetworking::deliverPending()
{
    ThreadLockHolder hold(*getGlobalEventLock());
    while (!pendingEvents.empty()) {
        DataEvent* event = pendingEvents.front();
        // Taken off the queue before dispatch, because a listener may call cancelRequest(), which
        // enters this method again and would deliver the same event twice.
        pendingEvents.pop_front();
        dispatchEventObject(event);
        delete event;
    }
    // Listeners can add or remove requests, so the walk uses copied ids and looks up each request
    // afresh.
    std::vector<int32_t> ids;
    for (auto& [id, request] : requests)
        if (!request->pendingEventCodes.empty())
            ids.push_back(id);
    for (int32_t id : ids) {
        NetworkingRequest* request = getRequest(id);
        if (!request)
            continue;
        std::vector<int32_t> codes;
        // Emptied before dispatch, so a nested delivery doesn't repeat these codes, and codes
        // posted meanwhile stay queued on the request.
        codes.swap(request->pendingEventCodes);
        for (int32_t code : codes) {
            // A listener may cancel the request it hears about.
            if (getRequest(id) != request)
                break;
            request->dispatchEvent(code, request);
        }
    }
}

// Deletes the connection, so the caller's pointer is dead afterwards. The caller holds the lock.
void IOSPluginNetworking::removeConnection(NetworkingHelper* connection)
{
    for (auto it = connections.begin(); it != connections.end();) {
        if (*it == connection)
            it = connections.erase(it);
        else
            ++it;
    }
    delete connection;
}

// Takes the request out of the map, so lookups no longer find it, but leaves the release to the
// next event 11. An unknown id is ignored.
void IOSPluginNetworking::releaseRequest(int32_t requestId)
{
    auto found = requests.find(requestId);
    if (found == requests.end())
        return;
    retiredRequests.push_back(found->second);
    requests.erase(found);
}

void IOSPluginNetworking::checkTimeouts()
{
    ThreadLockHolder hold(*getGlobalEventLock());
    // The length of one frame in seconds: 0.02 at 50 frames per second. While the rate is 0 no
    // time is counted.
    const float step = framesPerSecond > 0.0f ? 1.0f / framesPerSecond : 0.0f;
    // A copy, because retireWhenDelivered() erases from connections during the walk.
    std::vector<NetworkingHelper*> walk = connections;
    for (NetworkingHelper* connection : walk) {
        NetworkingRequest* request = getRequest(connection->requestId);
        if (!connection->finished) {
            connection->timeout += step;
            // Both limits have to be reached, so the longer one counts: with a default of 30, a
            // request timeout of 10 ends after 30 and one of 60 after 60. A request timeout of 0
            // or less never expires. A connection whose request is gone ends at once.
            const bool timedOut = !request || (connection->timeout >= defaultTimeout && request->timeout > 0.0f &&
                                               connection->timeout >= request->timeout);
            if (timedOut) {
                postRequestEvent(connection, NetworkingRequest::kFailedEvent);
                connection->cancelConnection();
                connection->finishConnection();
            }
        }
        if (connection->finished)
            retireWhenDelivered(connection);
    }
}

void IOSPluginNetworking::retireWhenDelivered(NetworkingHelper* connection)
{
    NetworkingRequest* request = getRequest(connection->requestId);
    // deliverPending() finds requests through the map, so one with undelivered codes has to stay
    // there. A later tick retires it.
    if (request && !request->pendingEventCodes.empty())
        return;
    releaseRequest(connection->requestId);
    removeConnection(connection);
}

void IOSPluginNetworking::cancelRequest(int32_t requestId)
{
    ThreadLockHolder hold(*getGlobalEventLock());
    NetworkingRequest* request = getRequest(requestId);
    NetworkingHelper* connection = findConnection(requestId);
    // A finished connection already has its outcome posted, so there is nothing left to cancel.
    if (connection && connection->finished)
        return;
    if (connection) {
        // Set before listeners run: one that cancels the same request again returns at the check
        // above, and late transfer callbacks are ignored.
        connection->finished = true;
        if (request)
            postRequestEvent(connection, NetworkingRequest::kFailedEvent);
    }
    // Listeners hear of the failure before this call returns. Everything else in the queue is
    // delivered now as well, including events of other requests.
    deliverPending();
    if (connection) {
        connection->cancelConnection();
        removeConnection(connection);
    }
    // Looked up again, since a listener may have removed the request during delivery. One that was
    // never sent has no connection and goes without a failure event.
    request = getRequest(requestId);
    if (request) {
        requests.erase(requestId);
        freshRequests.erase(requestId);
        request->release(1);
    }
}

// Unlike cancelRequest(), this delivers nothing itself. The failures wait for the next event 11,
// and checkTimeouts() retires the connections after that.
void IOSPluginNetworking::cancelAllRequests()
{
    ThreadLockHolder hold(*getGlobalEventLock());
    std::vector<NetworkingHelper*> walk = connections;
    for (NetworkingHelper* connection : walk) {
        if (!connection->finished) {
            postRequestEvent(connection, NetworkingRequest::kFailedEvent);
            connection->cancelConnection();
            connection->finishConnection();
        }
        retireWhenDelivered(connection);
    }
}

// ---- links ------------------------------------------------------------------

std::string IOSPluginNetworking::escapeLink(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that bytes above 0x7F don't become negative and index hex out of range.
        const auto c = static_cast<unsigned char>(ch);
        // The percent sign is left alone, so parts already encoded aren't encoded twice: "a b"
        // becomes "a%20b", and "a%20b" stays as it is. Separators such as & and ? pass too, so
        // query values need urlEncode() first.
        const bool unsafe = c <= 0x20 || c >= 0x7f || std::string("\"<>\\^`{|}").find(ch) != std::string::npos;
        if (unsafe) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

void IOSPluginNetworking::openURL(const std::string& url)
{
    SystemLinks::open(escapeLink(url));
}

void IOSPluginNetworking::openPhone(const std::string& number)
{
    SystemLinks::open("tel://" + number);
}

void IOSPluginNetworking::openAppStorePage(const std::string& appName)
{
    SystemLinks::open("itms-apps://" + getServiceSetting("storeHost") + "/apps/" + urlEncode(appName));
}

void IOSPluginNetworking::openMakerStorePage()
{
    const std::string host = getServiceSetting("storeHost");
    if (systemBelow6())
        SystemLinks::open("itms-apps://" + host + "/apps/quenmarshmedia/quenmarshmedia");
    else
        SystemLinks::open("itms-apps://" + host + "/artist/quenmarsh-media/id" + getServiceSetting("makerArtistId"));
}

void IOSPluginNetworking::openReviewPage(int appId)
{
    if (systemBelow6())
        SystemLinks::open("itms-apps://" + getServiceSetting("reviewHost") +
                          "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" +
                          std::to_string(appId));
    else
        SystemLinks::open("itms-apps://" + getServiceSetting("storeHost") + "/en/app/id" + std::to_string(appId));
}

void IOSPluginNetworking::openStoreSearch(const std::string& term)
{
    // The term is a query value: it can't add parameters of its own.
    openURL("http://" + getServiceSetting("searchHost") +
            "/WebObjects/MZSearch.woa/wa/search?WOURLEncoding=ISO8859_1&lang=1&output=lm&country=US&term=" +
            urlEncode(term) + "&media=software");
}

void IOSPluginNetworking::openSocialPage()
{
    openURL(getServiceSetting("socialPageUrl"));
}

void IOSPluginNetworking::openSecondSocialPage()
{
    openURL(getServiceSetting("secondSocialPageUrl"));
}

void IOSPluginNetworking::openMail(const std::string& address)
{
    openURL("mailto:" + address);
}

void IOSPluginNetworking::openSms(const std::string& number)
{
    openURL("sms:" + number);
}

void IOSPluginNetworking::openMap(const std::string& address)
{
    // urlEncode() keeps the address a single query value; the escaping in openURL() then leaves
    // its percent signs as they are.
    openURL("http://" + getServiceSetting("mapsHost") + "/maps?q=" + urlEncode(address));
}

// ---- registration -----------------------------------------------------------

namespace {

IOSPluginNetworking* plugin = nullptr;
// Counts registrations, so the listeners are added once however many callers register.
int pluginUsers = 0;

void createNetworkingPlugin(Event* = nullptr)
{
    // A repeated event 6 keeps the existing object and just makes it current again.
    if (plugin == nullptr)
        plugin = new IOSPluginNetworking();
    setNetworking(plugin);
}

void removeNetworkingPlugin(Event* = nullptr)
{
    // Cleared only if this plug-in is still the current one, so another set since then stays. It
    // comes before the delete, so that no pointer to a dead object remains.
    if (getNetworking() == plugin)
        setNetworking(nullptr);
    delete plugin;
    plugin = nullptr;
}

}  // namespace

void registerNetworkingPlugin()
{
    if (pluginUsers++ > 0)
        return;
    addGlobalEventListener(6, FunctorWrapper(&createNetworkingPlugin));
    addGlobalEventListener(2, FunctorWrapper(&removeNetworkingPlugin));
}

void unregisterNetworkingPlugin()
{
    // Two registrations need two calls here before the listeners go, and an extra call can't take
    // the count below 0. The plug-in object is deleted by event 2 alone, so that event has to come
    // before the last call.
    if (pluginUsers == 0 || --pluginUsers > 0)
        return;
    removeGlobalEventListener(6, FunctorWrapper(&createNetworkingPlugin));
    removeGlobalEventListener(2, FunctorWrapper(&removeNetworkingPlugin));
}
