/*
 * Declares the object the advertising SDK calls back. The should... methods answer the SDK through
 * their return value, and the did... methods only tell it what happened. Both reach the engine
 * through the one driver pointer given at construction.
 */
#pragma once

#include <cstdint>
#include <string>

class AdsSdkDriver;

// The receiver of the advertising SDK's callbacks: each one it keeps becomes
// a driver event (SDK load-error values turned into engine codes).
class AdsSdkDelegate {
public:
    // The driver is used without a null check by the callbacks that queue events, so it must be a
    // valid one.
    explicit AdsSdkDelegate(AdsSdkDriver* driver) : driver(driver) {}
    virtual ~AdsSdkDelegate() = default;

    virtual bool shouldRequestInterstitial(const std::string& location);
    virtual void didCacheInterstitial(const std::string& location);
    virtual void didFailToLoadInterstitial(const std::string& location, int32_t sdkError);
    virtual bool shouldDisplayInterstitial(const std::string& location);
    virtual void didDismissInterstitial(const std::string& location);
    virtual void didCacheRewardedVideo(const std::string& location);
    virtual void didCompleteRewardedVideo(const std::string& location, int32_t reward);
    virtual bool shouldDisplayRewardedVideo(const std::string& location);
    virtual void didCloseRewardedVideo(const std::string& location);
    virtual void didFailToLoadRewardedVideo(const std::string& location, int32_t sdkError);
    // Not needed by the game.
    virtual void didClickInterstitial(const std::string& location);
    virtual void didCloseInterstitial(const std::string& location);
    virtual void didDisplayInterstitial(const std::string& location);
    virtual void didDisplayRewardedVideo(const std::string& location);

    AdsSdkDriver* getDriver() const { return driver; }

private:
    // Not owned: the driver must outlive every callback the SDK can still make.
    AdsSdkDriver* driver = nullptr;
};
