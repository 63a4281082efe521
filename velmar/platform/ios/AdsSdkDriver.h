#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/platform/ios/AdsSdkDriverEvent.h"

// Engine error codes of a failed ad load.
inline constexpr int32_t kAdErrorNoConnection = 0;
inline constexpr int32_t kAdErrorNetwork = 2;
inline constexpr int32_t kAdErrorUnknown = 9;
// The SDK's load-error value (0 to 11; above 11 unknown) as an engine code.
int32_t adsEngineErrorCode(int32_t sdkValue);

// The only code that calls the advertising SDK. The SDK's callbacks arrive
// (through the delegate) as driver events appended under the driver's lock;
// the plug-in's tick takes them out under the same lock.
class AdsSdkDriver : public EventDispatcher {
public:
    AdsSdkDriver();
    ~AdsSdkDriver() override;

    virtual void startService() = 0;
    virtual void setAutomaticFetching(bool flag) = 0;
    virtual void setFirstSessionInterstitials(bool flag) = 0;
    virtual bool isInterstitialReady(const std::string& location) = 0;
    virtual void requestInterstitial(const std::string& location) = 0;
    virtual void presentInterstitial(const std::string& location) = 0;
    virtual bool isRewardedVideoReady(const std::string& location) = 0;
    virtual void requestRewardedVideo(const std::string& location) = 0;
    virtual void presentRewardedVideo(const std::string& location) = 0;

    // Any thread.
    void appendEvent(const AdsSdkDriverEvent& event);
    // Dispatches the pending events in arrival order on this driver, then
    // drops them; the caller holds the lock.
    void dispatchPendingEvents();
    size_t getPendingEventCount();

    ThreadLock lock;

protected:
    std::vector<AdsSdkDriverEvent> pendingEvents;
};
