/*
 * Carries one SDK callback as plain values: its type, the ad location, and an error code or reward
 * where the type has one.
 */
#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/core/Event.h"

// A callback of the advertising SDK, kept until the plug-in's tick hands it on.
class AdsSdkDriverEvent : public Event {
public:
    static constexpr int32_t kInterstitialCached = 0;
    static constexpr int32_t kInterstitialFailed = 1;
    static constexpr int32_t kInterstitialWillDisplay = 3;
    static constexpr int32_t kInterstitialDismissed = 4;
    static constexpr int32_t kRewardedCached = 5;
    static constexpr int32_t kRewardedCompleted = 6;
    static constexpr int32_t kRewardedWillDisplay = 7;
    static constexpr int32_t kRewardedClosed = 8;
    static constexpr int32_t kRewardedFailed = 9;

    // The defaults give type 0, which is kInterstitialCached, so an event made without arguments
    // reads as a cached interstitial.
    AdsSdkDriverEvent(int32_t type = 0, const std::string& location = std::string(), int32_t errorCode = 0,
                      int32_t reward = 0)
        : Event(type), location(location), errorCode(errorCode), reward(reward)
    {
    }

    std::string location;
    // Has a meaning only in the two failed types: it is 0 in the others, and 0 is also
    // kAdErrorNoConnection, so look at the type first.
    int32_t errorCode = 0;  // engine error code
    // Set by kRewardedCompleted and left at 0 by the delegate's other events.
    int32_t reward = 0;
};
