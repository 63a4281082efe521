/*
 * Turns the advertising SDK's callbacks into events on the driver's queue. Each callback it keeps
 * copies its location, and where there is one its error or reward, into an AdsSdkDriverEvent and
 * hands that to appendEvent. Nothing reaches a listener from here: that happens when the driver
 * dispatches its queue. The questions the SDK asks are answered with true at once.
 */
#include "velmar/platform/ios/AdsSdkDelegate.h"

#include "velmar/platform/ios/AdsSdkDriver.h"

bool AdsSdkDelegate::shouldRequestInterstitial(const std::string&)
{
    return true;
}

void AdsSdkDelegate::didCacheInterstitial(const std::string& location)
{
    driver->appendEvent(AdsSdkDriverEvent(AdsSdkDriverEvent::kInterstitialCached, location));
}

void AdsSdkDelegate::didFailToLoadInterstitial(const std::string& location, int32_t sdkError)
{
    // The SDK's value is translated before it is queued, so listeners see engine codes only: an
    // SDK value of 5 arrives as 2, kAdErrorNetwork.
    driver->appendEvent(
        AdsSdkDriverEvent(AdsSdkDriverEvent::kInterstitialFailed, location, adsEngineErrorCode(sdkError)));
}

bool AdsSdkDelegate::shouldDisplayInterstitial(const std::string& location)
{
    // Only queued here: listeners hear of it when the queue is dispatched, so they cannot change
    // the answer given below.
    driver->appendEvent(AdsSdkDriverEvent(AdsSdkDriverEvent::kInterstitialWillDisplay, location));
    return true;
}

void AdsSdkDelegate::didDismissInterstitial(const std::string& location)
{
    driver->appendEvent(AdsSdkDriverEvent(AdsSdkDriverEvent::kInterstitialDismissed, location));
}

void AdsSdkDelegate::didCacheRewardedVideo(const std::string& location)
{
    driver->appendEvent(AdsSdkDriverEvent(AdsSdkDriverEvent::kRewardedCached, location));
}

void AdsSdkDelegate::didCompleteRewardedVideo(const std::string& location, int32_t reward)
{
    // The 0 fills the error code's place so that the reward lands in the fourth argument.
    driver->appendEvent(AdsSdkDriverEvent(AdsSdkDriverEvent::kRewardedCompleted, location, 0, reward));
}

bool AdsSdkDelegate::shouldDisplayRewardedVideo(const std::string& location)
{
    driver->appendEvent(AdsSdkDriverEvent(AdsSdkDriverEvent::kRewardedWillDisplay, location));
    return true;
}

void AdsSdkDelegate::didCloseRewardedVideo(const std::string& location)
{
    driver->appendEvent(AdsSdkDriverEvent(AdsSdkDriverEvent::kRewardedClosed, location));
}

void AdsSdkDelegate::didFailToLoadRewardedVideo(const std::string& location, int32_t sdkError)
{
    driver->appendEvent(
        AdsSdkDriverEvent(AdsSdkDriverEvent::kRewardedFailed, location, adsEngineErrorCode(sdkError)));
}

void AdsSdkDelegate::didClickInterstitial(const std::string&) {}
// Leaves no event: an interstitial's end is reported by didDismissInterstitial, while for a
// rewarded video it is the close callback that counts.
void AdsSdkDelegate::didCloseInterstitial(const std::string&) {}
void AdsSdkDelegate::didDisplayInterstitial(const std::string&) {}
void AdsSdkDelegate::didDisplayRewardedVideo(const std::string&) {}
