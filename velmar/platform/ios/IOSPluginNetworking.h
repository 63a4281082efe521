#pragma once

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "velmar/platform/linux/HttpTransfer.h"
#include "velmar/services/INetworking.h"

class DataEvent;
class Event;
class IOSPluginNetworking;

// The platform connection of one request: it counts its own inactivity and
// turns the transfer's callbacks into the service's request events.
class NetworkingHelper : public HttpTransferListener {
public:
    NetworkingHelper(IOSPluginNetworking& owner, HttpTransferPool& pool, const std::string& url, int32_t requestId);
    ~NetworkingHelper() override;

    // Starts the prepared request; false, and finished, when it can't be made.
    bool connect(const HttpTransferRequest& request);
    const std::string& getData() const { return receivedData; }
    void cancelConnection();
    void finishConnection();

    void onTransferResponse(int status, int64_t expectedLength) override;
    void onTransferData(const char* bytes, size_t count) override;
    void onTransferBytesSent(int64_t sent, int64_t total) override;
    void onTransferFailed(const std::string& reason) override;
    void onTransferFinished() override;

    std::string url;
    bool finished = false;
    float timeout = 0.0f;
    bool httpError = false;
    int32_t requestId = 0;
    int32_t bytesSent = 0;
    int32_t totalBytesToSend = 0;
    int32_t bytesLoaded = 0;
    int64_t totalBytesToLoad = 0;

private:
    void post(int32_t code);

    std::string receivedData;
    IOSPluginNetworking& owner;
    HttpTransferPool& pool;
    std::unique_ptr<HttpTransfer> transfer;
};

// The HTTP request service over libcurl and the desktop's link opener.
// Requests are sent on the main thread's tick (global event 8) and their
// events delivered at the start of the next update frame (global event 11).
class IOSPluginNetworking : public INetworking {
public:
    IOSPluginNetworking();
    ~IOSPluginNetworking() override;

    void openAppStorePage(const std::string& appName) override;
    void openMakerStorePage() override;
    void openReviewPage(int appId) override;
    void openStoreSearch(const std::string& term) override;
    void openSocialPage() override;
    void openSecondSocialPage() override;
    void openMail(const std::string& address) override;
    void openSms(const std::string& number) override;
    void openMap(const std::string& address) override;
    void openURL(const std::string& url) override;
    NetworkingRequest* createRequest(const std::string& url) override;
    void cancelRequest(int32_t requestId) override;

    virtual void openPhone(const std::string& number);
    virtual NetworkingHelper* findConnection(int32_t requestId);
    virtual void sendRequests();
    virtual void checkTimeouts();
    virtual void cancelAllRequests();
    virtual void postRequestEvent(NetworkingHelper* connection, int32_t code);

    // In start order; owned.
    std::vector<NetworkingHelper*> connections;
    std::deque<DataEvent*> pendingEvents;

    // The body and the URL the send pass makes of a request; false, with the
    // reason, when it must not be sent (a multipart part that can't be framed).
    static bool buildTransfer(const NetworkingRequest& request, HttpTransferRequest& out, std::string& reason);
    // The platform's escaping of a link: bytes that may not stand in a URL.
    static std::string escapeLink(const std::string& text);

private:
    void onMainTick(Event* event = nullptr);
    void deliverEvents(Event* event = nullptr);
    void deliverPending();
    void removeConnection(NetworkingHelper* connection);
    void releaseRequest(int32_t requestId);
    // A finished connection goes, with its request, once the request's events are delivered.
    void retireWhenDelivered(NetworkingHelper* connection);

    HttpTransferPool pool;
    // Created in the current update frame: their creator may still be filling them.
    std::set<int32_t> freshRequests;
    // Left the map on the main thread; released on the update thread, which owns deferred deletion.
    std::vector<NetworkingRequest*> retiredRequests;
};

// Once per program: the plug-in is created and made current at global event 6
// and removed (the default made current again) at event 2.
void registerNetworkingPlugin();
void unregisterNetworkingPlugin();
