#pragma once

#include <mutex>
#include <string>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/io/Data.h"

// Push and local notifications: the device token the platform hands out,
// the data of the last notification, and registration results as events.
class INotificationServices : public EventDispatcher {
public:
    static constexpr int32_t kDeviceTokenStoredEvent = 6728;
    static constexpr int32_t kRegistrationFailedEvent = 6729;

    INotificationServices();
    ~INotificationServices() override;

    // Hooks of the life cycle and of received notifications; empty here.
    virtual void receiveNotification(const Data& payload);
    // At launch, on entering the background and on entering the foreground.
    virtual void onAppStateChange();
    // On entering the foreground while `resume` is set.
    virtual void onReturnToForeground();

    virtual Data getNotificationData() const;
    virtual std::string getDeviceToken() const;
    // Stores the token, then dispatches 6728.
    virtual void setDeviceToken(const std::string& token);
    // Dispatches 6729; the text is not kept.
    virtual void onRegistrationFailed(const std::string& errorText);

    // Written by the platform shell: a notification arrived while the
    // application was not active.
    bool receivedWhileInactive = false;
    bool resume = false;

protected:
    // The platform thread writes them, the update thread reads them.
    mutable std::mutex stateLock;
    Data notificationData;
    std::string deviceToken;
};

extern INotificationServices* currentNotificationServices;
INotificationServices* getDefaultNotificationServices();
