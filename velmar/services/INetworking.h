#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "velmar/engine/core/EventDispatcher.h"

// One HTTP request of the networking service. The caller sets its form,
// time-out, type and save path, then sends it; its listeners hear 4323 when it
// finished and 4324 when it failed (also on a time-out).
class NetworkingRequest : public EventDispatcher {
public:
    static constexpr int32_t kFinishedEvent = 4323;
    static constexpr int32_t kFailedEvent = 4324;
    // Saves the reply to savePath in the documents folder.
    static constexpr int32_t kTypeSaveToFile = 8;

    explicit NetworkingRequest(const std::string& url);

    std::string url;
    std::map<std::string, std::string> formParameters; // posted as a form when not empty
    int32_t timeoutSeconds = 30;
    int32_t requestType = 0;
    std::string savePath;

    // Set when the request has finished or failed.
    bool finished = false;
    bool failed = false;
    std::string errorMessage;
    std::string replyText;

    // Marks the request failed with the message and raises 4324.
    void fail(const std::string& message);
    // Marks the request finished with the reply and raises 4323.
    void finish(const std::string& reply);
};

// The HTTP request service. This default instance has no client: every
// request it is asked to send fails at once with a logged error, so callers
// take their failure path. An HTTP client plug-in replaces it.
class INetworking : public EventDispatcher {
public:
    INetworking();
    ~INetworking() override;

    // The caller owns the request (release it when done with it).
    virtual NetworkingRequest* createRequest(const std::string& url);
    virtual NetworkingRequest* createRequestWithParameters(const std::string& url,
                                                           const std::map<std::string, std::string>& form);
    // The service keeps what it needs: the caller may release the request once it has sent it.
    virtual void sendRequest(NetworkingRequest* request);

    // Device values for reports.
    virtual std::string getDeviceModelCode();
    virtual std::string getSystemVersion();
    // Opens the store page of a product; false when no store can be shown (the default).
    virtual bool openAppStorePage(const std::string& productId);
    // Opens the address outside the application; false when nothing can open
    // it (the default, which logs the address).
    virtual bool openURL(const std::string& url);
    // The maker's pages: its two social-network pages and its page in the app
    // store. False when no page can be opened (the default logs it).
    virtual bool openSocialPage();
    virtual bool openSecondSocialPage();
    virtual bool openMakerStorePage();
};

INetworking* getNetworking();
// Makes the instance current (null: the default one again); not owned.
void setNetworking(INetworking* networking);
