#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

// One HTTP request. The service creates and owns it; the creator sets its
// fields and maps right after the create call, and the plug-in sends it at
// its next main-thread tick. Its events reach listeners on the update thread:
// each code as a DataEvent on the INetworking instance, then as a plain Event
// on the request. A request is released once its final event is delivered.
class NetworkingRequest : public EventDispatcher {
public:
    static constexpr int32_t kResponseEvent = 4320;
    static constexpr int32_t kUploadProgressEvent = 4321;
    static constexpr int32_t kDataReceivedEvent = 4322;
    static constexpr int32_t kFinishedEvent = 4323;
    static constexpr int32_t kFailedEvent = 4324;

    // requestType: 6 asks for a GET (honoured only without files); any other value posts.
    static constexpr int32_t kTypePost = 5;
    static constexpr int32_t kTypeGet = 6;
    // responseKind: 7 also gives the body as text; 8 does not (files, images).
    static constexpr int32_t kResponseText = 7;
    static constexpr int32_t kResponseBinary = 8;

    // States (Object state): 0 created, 1 queued, 2 sent, 3 finished, 4 failed.
    static constexpr int16_t kStateCreated = 0;
    static constexpr int16_t kStateQueued = 1;
    static constexpr int16_t kStateSent = 2;
    static constexpr int16_t kStateFinished = 3;
    static constexpr int16_t kStateFailed = 4;

    NetworkingRequest();

    int32_t requestId = 0;
    int32_t requestType = kTypePost;
    // Seconds of inactivity; 0 or less never times out. The service's floor applies.
    float timeout = 20.0f;
    bool sign = true;
    int32_t totalBytesToSend = 0;
    int32_t bytesSent = 0;
    int32_t totalBytesToLoad = 0;
    int32_t bytesLoaded = 0;
    int32_t responseKind = kResponseText;
    std::string url;
    // Documents-directory file that receives the whole body on success.
    std::string savePath;
    // Sent instead of the form parameters, unsigned, when not empty.
    std::string body;
    std::map<std::string, std::string> headers;
    std::map<std::string, std::string> parameters;
    // Multipart part name to a documents-directory file name.
    std::map<std::string, std::string> files;
    std::string responseText;
    std::vector<int32_t> pendingEventCodes;

    virtual bool isDone() const;
};

// The HTTP request service and the system link opener. This default instance
// makes and keeps requests but never sends them; its link openers and
// cancelRequest do nothing. The plug-in (IOSPluginNetworking) does the work.
class INetworking : public EventDispatcher {
public:
    INetworking();
    ~INetworking() override;

    // Ascending by id; the service owns the requests.
    std::map<int32_t, NetworkingRequest*> requests;
    float defaultTimeout = 15.0f;

    // Every space becomes "%20"; nothing else changes.
    virtual std::string escapeText(const std::string& text);
    virtual void openAppStorePage(const std::string& appName);
    virtual void openMakerStorePage();
    virtual void openReviewPage(int appId);
    virtual void openStoreSearch(const std::string& term);
    virtual void openSocialPage();
    virtual void openSecondSocialPage();
    virtual void openMail(const std::string& address);
    virtual void openSms(const std::string& number);
    virtual void openMap(const std::string& address);
    virtual void openURL(const std::string& url);
    virtual NetworkingRequest* createRequestWithParameters(const std::string& url,
                                                           const std::map<std::string, std::string>& parameters);
    virtual NetworkingRequest* createRequestWithBody(const std::string& url, const std::string& body);
    // A queued request with the escaped URL and the default time-out.
    virtual NetworkingRequest* createRequest(const std::string& url);
    virtual NetworkingRequest* getRequest(int32_t requestId);
    virtual void cancelRequest(int32_t requestId);

    // Device values for reports.
    virtual std::string getDeviceModelCode();
    virtual std::string getSystemVersion();
};

// The service's signing of form parameters: MD5 of C + S + C in lowercase
// hex, C the signing key setting, S the names and raw values in order.
class RequestSignature {
public:
    static constexpr char kParameterName[] = "quenmarshKey";
    // The parameters with empty names are left out, as in the body.
    static std::string sign(const std::map<std::string, std::string>& parameters);
    static std::string digest(const std::string& key, const std::string& source);
};

class MultipartBoundary {
public:
    static constexpr char kText[] = "0xVQhTmLbOuNdArY";
};

INetworking* getNetworking();
// Makes the instance current (null: the default one again); not owned.
void setNetworking(INetworking* networking);
