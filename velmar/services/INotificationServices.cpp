/*
 * Keeps the push device token and the last notification's data behind one mutex and tells
 * listeners when a token is stored or registration fails. Getters return copies, so callers hold
 * no reference into guarded state. A default instance becomes current at program start, and global
 * event 7 installs it again if the pointer is null by then.
 */
#include "velmar/services/INotificationServices.h"

#include "velmar/engine/core/GlobalEvents.h"

INotificationServices* currentNotificationServices = nullptr;

namespace {

void makeDefaultNotificationServices()
{
    if (currentNotificationServices == nullptr)
        currentNotificationServices = getDefaultNotificationServices();
}

void installDefaultNotificationServices(Event*)
{
    makeDefaultNotificationServices();
}

struct DefaultNotificationServicesRegistration {
    DefaultNotificationServicesRegistration()
    {
        makeDefaultNotificationServices();
        addGlobalEventListener(7, FunctorWrapper(&installDefaultNotificationServices));
    }
} defaultNotificationServicesRegistration;

}  // namespace

INotificationServices::INotificationServices()
{
    className = "INotificationServices";
}

INotificationServices::~INotificationServices() = default;

std::string INotificationServices::getDeviceToken() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return deviceToken;
}

Data INotificationServices::getNotificationData() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return notificationData;
}

std::string INotificationServices::getUserData() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    // Searches the guarded data directly, because calling getNotificationData here would lock the
    // same non-recursive mutex twice. A missing key and an empty text both give an empty string.
    const auto found = notificationData.children.find(kUserDataKey);
    return found == notificationData.children.end() ? std::string() : found->second.text;
}

void INotificationServices::clearNotificationData()
{
    std::lock_guard<std::mutex> guard(stateLock);
    // After this, getUserData returns an empty string.
    notificationData = Data();
}

void INotificationServices::setDeviceToken(const std::string& token)
{
    {
        // The inner block releases the mutex before the event goes out; otherwise a listener
        // calling getDeviceToken on the same thread would deadlock.
        std::lock_guard<std::mutex> guard(stateLock);
        deviceToken = token;
    }
    dispatchEvent(kDeviceTokenStoredEvent);
}

void INotificationServices::onRegistrationFailed(const std::string&)
{
    // The error text is dropped and any token stored earlier stays.
    dispatchEvent(kRegistrationFailedEvent);
}

bool INotificationServices::reservedQuery1()
{
    return false;
}

bool INotificationServices::reservedQuery2()
{
    return false;
}

void INotificationServices::onForegroundCheck() {}

// This base version ignores the data, so the getters keep returning what was there before.
void INotificationServices::setNotificationData(const Data&) {}

void INotificationServices::onLifecycleChange() {}

void INotificationServices::reservedOperation1() {}

void INotificationServices::reservedOperation2() {}

void INotificationServices::reservedOperation3() {}

INotificationServices* getDefaultNotificationServices()
{
    static INotificationServices* instance = new INotificationServices();
    return instance;
}
