#include "velmar/services/INetworking.h"

#include <sys/utsname.h>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/services/Device.h"

NetworkingRequest::NetworkingRequest(const std::string& url) : url(url)
{
    className = "NetworkingRequest";
}

void NetworkingRequest::fail(const std::string& message)
{
    finished = false;
    failed = true;
    errorMessage = message;
    dispatchEvent(kFailedEvent, this);
}

void NetworkingRequest::finish(const std::string& reply)
{
    finished = true;
    failed = false;
    replyText = reply;
    dispatchEvent(kFinishedEvent, this);
}

INetworking::INetworking()
{
    className = "INetworking";
}

INetworking::~INetworking() = default;

NetworkingRequest* INetworking::createRequest(const std::string& url)
{
    return new NetworkingRequest(url);
}

NetworkingRequest* INetworking::createRequestWithParameters(const std::string& url,
                                                            const std::map<std::string, std::string>& form)
{
    NetworkingRequest* request = createRequest(url);
    request->formParameters = form;
    return request;
}

void INetworking::sendRequest(NetworkingRequest* request)
{
    if (!request)
        return;
    logError(__FILE__, __func__, __LINE__, "no HTTP client is installed: the request to %s was not sent",
             request->url.c_str());
    request->fail("no HTTP client is installed");
}

bool INetworking::openAppStorePage(const std::string&)
{
    return false;
}

bool INetworking::openURL(const std::string& url)
{
    logError(__FILE__, __func__, __LINE__, "no link can be opened here: %s", url.c_str());
    return false;
}

bool INetworking::openSocialPage()
{
    logError(__FILE__, __func__, __LINE__, "no link can be opened: the first social page");
    return false;
}

bool INetworking::openSecondSocialPage()
{
    logError(__FILE__, __func__, __LINE__, "no link can be opened: the second social page");
    return false;
}

bool INetworking::openMakerStorePage()
{
    logError(__FILE__, __func__, __LINE__, "no link can be opened: the maker's store page");
    return false;
}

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

namespace {
INetworking* defaultNetworking()
{
    // Never destroyed: requests may be made until the very end.
    static auto* instance = new INetworking();
    return instance;
}

INetworking* currentNetworking = nullptr;
} // namespace

INetworking* getNetworking()
{
    return currentNetworking ? currentNetworking : defaultNetworking();
}

void setNetworking(INetworking* networking)
{
    currentNetworking = networking;
}
