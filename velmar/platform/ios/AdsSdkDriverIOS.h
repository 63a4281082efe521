#pragma once

#include <memory>

#include "velmar/platform/ios/AdsSdkDriver.h"

class AdsSdkDelegate;

// The driver over the platform's advertising SDK (here the simulated one of
// velmar/platform/linux). It owns the delegate that receives the callbacks.
class AdsSdkDriverIOS : public AdsSdkDriver {
public:
    AdsSdkDriverIOS();
    ~AdsSdkDriverIOS() override;

    void startService() override;
    void setAutomaticFetching(bool flag) override;
    void setFirstSessionInterstitials(bool flag) override;
    bool isInterstitialReady(const std::string& location) override;
    void requestInterstitial(const std::string& location) override;
    void presentInterstitial(const std::string& location) override;
    bool isRewardedVideoReady(const std::string& location) override;
    void requestRewardedVideo(const std::string& location) override;
    void presentRewardedVideo(const std::string& location) override;

    AdsSdkDelegate* getDelegate() const { return delegate.get(); }

private:
    std::unique_ptr<AdsSdkDelegate> delegate;
};
