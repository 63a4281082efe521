#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/io/Data.h"

// Push and local notifications: the device token the platform hands out,
// the data of the last notification, and registration results as events.
// The application shell calls it; the empty operations are hooks for a
// platform that does more with notifications.
class INotificationServices : public EventDispatcher {
public:
    static constexpr int32_t kDeviceTokenStoredEvent = 6728;
    static constexpr int32_t kRegistrationFailedEvent = 6729;
    // The child of the notification data that carries the game's payload.
    static constexpr const char* kUserDataKey = "velmarData";

    INotificationServices();
    ~INotificationServices() override;

    virtual std::string getDeviceToken() const;
    virtual Data getNotificationData() const;
    // The text of "velmarData"; empty without data or without that child.
    virtual std::string getUserData() const;
    virtual void clearNotificationData();
    // Stores the token, then raises 6728.
    virtual void setDeviceToken(const std::string& token);
    // Raises 6729; the text is not kept.
    virtual void onRegistrationFailed(const std::string& errorText);
    virtual bool reservedQuery1();
    virtual bool reservedQuery2();
    // On return to the foreground while foregroundCheck is set.
    virtual void onForegroundCheck();
    // With the user info of every received notification; the data stays empty here.
    virtual void setNotificationData(const Data& platformUserInfo);
    // At launch, on entering the background and on return to the foreground.
    virtual void onLifecycleChange();
    virtual void reservedOperation1();
    virtual void reservedOperation2();
    virtual void reservedOperation3();

protected:
    // The shell writes them on the main thread, game code reads them on the update thread.
    mutable std::mutex stateLock;
    Data notificationData;
    std::string deviceToken;

public:
    uint8_t foregroundCheck = 0;
    // Set by the shell: a notification arrived while the application was not active.
    uint8_t launchedFromNotification = 0;
};

extern INotificationServices* currentNotificationServices;
INotificationServices* getDefaultNotificationServices();
