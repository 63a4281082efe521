/*
 * Creates, stores and looks up HTTP request objects, signs form parameters and decides which
 * networking service callers get. A request is filled in and added to the map under the global
 * event lock, and lookups take the same lock. The default service is built once, and getNetworking
 * falls back to it while no other instance is set.
 */
#include "velmar/services/INetworking.h"

#include <sys/utsname.h>

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/io/Md5Context.h"
#include "velmar/services/Device.h"
#include "velmar/services/ServiceSettings.h"

NetworkingRequest::NetworkingRequest() : requestId(nextUniqueId())
{
    className = "NetworkingRequest";
    setState(kStateCreated);
}

bool NetworkingRequest::isDone() const
{
    // Read once, so both comparisons judge the same state.
    const int16_t current = getState();
    return current == kStateFinished || current == kStateFailed;
}

INetworking::INetworking()
{
    className = "INetworking";
}

INetworking::~INetworking()
{
    // Pointers handed out by the create calls or getRequest dangle after this.
    for (auto& entry : requests)
        delete entry.second;
    requests.clear();
}

std::string INetworking::escapeText(const std::string& text)
{
    std::string out;
    // A lower bound only: each space grows by two characters, so "a b" ends as the five characters
    // "a%20b".
    out.reserve(text.size());
    for (char ch : text) {
        if (ch == ' ')
            out += "%20";
        else
            out += ch;
    }
    return out;
}

void INetworking::openAppStorePage(const std::string&) {}
void INetworking::openMakerStorePage() {}
void INetworking::openReviewPage(int) {}
void INetworking::openStoreSearch(const std::string&) {}
void INetworking::openSocialPage() {}
void INetworking::openSecondSocialPage() {}
void INetworking::openMail(const std::string&) {}
void INetworking::openSms(const std::string&) {}
void INetworking::openMap(const std::string&) {}
void INetworking::openURL(const std::string&) {}

NetworkingRequest* INetworking::createRequest(const std::string& url)
{
    // The map is shared with the plug-in's send pass on the main thread.
    ThreadLockHolder hold(*getGlobalEventLock());
    auto* request = new NetworkingRequest();
    request->url = escapeText(url);
    // Replaces the request's initial 20 seconds with the service's value, 15 unless changed.
    request->timeout = defaultTimeout;
    request->setState(NetworkingRequest::kStateQueued);
    requests[request->requestId] = request;
    return request;
}

NetworkingRequest* INetworking::createRequestWithParameters(const std::string& url,
                                                            const std::map<std::string, std::string>& parameters)
{
    // The virtual call lets a subclass that overrides createRequest handle this variant too.
    NetworkingRequest* request = createRequest(url);
    request->parameters = parameters;
    return request;
}

NetworkingRequest* INetworking::createRequestWithBody(const std::string& url, const std::string& body)
{
    NetworkingRequest* request = createRequest(url);
    // Stored as given; the space escaping applies to the URL alone.
    request->body = body;
    return request;
}

NetworkingRequest* INetworking::getRequest(int32_t requestId)
{
    // The lock covers the lookup, not later use of the returned pointer, which the service still
    // owns.
    ThreadLockHolder hold(*getGlobalEventLock());
    auto found = requests.find(requestId);
    return found != requests.end() ? found->second : nullptr;
}

void INetworking::cancelRequest(int32_t) {}

std::string INetworking::getDeviceModelCode()
{
    return std::to_string(deviceCode);
}

std::string INetworking::getSystemVersion()
{
    struct utsname name {};
    if (uname(&name) != 0)
        return "unknown";
    return std::string(name.sysname) + " " + name.release;
}

std::string RequestSignature::digest(const std::string& key, const std::string& source)
{
    Md5Context md5;
    // Three updates in a row hash the same bytes as one joined string: key "K" and source "a1"
    // give the MD5 of "Ka1K".
    md5.update(key.data(), key.size());
    md5.update(source.data(), source.size());
    md5.update(key.data(), key.size());
    md5.finalize();
    return md5.hexDigest();
}

std::string RequestSignature::sign(const std::map<std::string, std::string>& parameters)
{
    std::string source;
    // The map iterates in ascending name order, so insertion order cannot change the signature:
    // b=2 and a=1 give "a1b2".
    for (const auto& [name, value] : parameters) {
        if (name.empty())
            continue;
        source += name;
        source += value;
    }
    return digest(getServiceSetting("httpSigningKey"), source);
}

namespace {

INetworking* defaultNetworking()
{
    // Never destroyed: requests may be made until the very end.
    static auto* instance = new INetworking();
    return instance;
}

INetworking* currentNetworking = nullptr;

void makeDefaultNetworking(Event* = nullptr)
{
    // Returns the existing instance on later calls, so the event neither builds a second service
    // nor replaces the current one.
    defaultNetworking();
}

// The default exists from program start and again on the defaults event.
struct DefaultNetworkingRegistration {
    DefaultNetworkingRegistration()
    {
        defaultNetworking();
        addGlobalEventListener(7, FunctorWrapper(&makeDefaultNetworking));
    }
} defaultNetworkingRegistration;

}  // namespace

INetworking* getNetworking()
{
    return currentNetworking ? currentNetworking : defaultNetworking();
}

void setNetworking(INetworking* networking)
{
    // The previous instance is not deleted and keeps its requests, so their ids are not found
    // through the new one.
    currentNetworking = networking;
}
