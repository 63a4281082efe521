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

void INotificationServices::receiveNotification(const Data&) {}

void INotificationServices::onAppStateChange() {}

void INotificationServices::onReturnToForeground() {}

Data INotificationServices::getNotificationData() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return notificationData;
}

std::string INotificationServices::getDeviceToken() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return deviceToken;
}

void INotificationServices::setDeviceToken(const std::string& token)
{
    {
        std::lock_guard<std::mutex> guard(stateLock);
        deviceToken = token;
    }
    dispatchEvent(kDeviceTokenStoredEvent);
}

void INotificationServices::onRegistrationFailed(const std::string&)
{
    dispatchEvent(kRegistrationFailedEvent);
}

INotificationServices* getDefaultNotificationServices()
{
    static INotificationServices* instance = new INotificationServices();
    return instance;
}
