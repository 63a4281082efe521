#pragma once

#include "velmar/engine/core/EventDispatcher.h"

// The advertising interface. The default instance does nothing; a platform
// plug-in makes itself current when it is created.
class IAds : public EventDispatcher {
public:
    IAds();
    ~IAds() override;

    // At launch with true, on each return to the foreground with false.
    virtual void onAppActivated(bool launch);
};

// The current instance; the default one until a plug-in installs itself.
extern IAds* currentAds;
// Made on first use, never deleted.
IAds* getDefaultAds();
