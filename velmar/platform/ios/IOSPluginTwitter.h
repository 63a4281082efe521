#pragma once

#include <string>

#include "velmar/engine/core/ThreadLock.h"
#include "velmar/services/ITwitter.h"

// Posting through the system's posting sheet when it can post, else through
// the web intent. The sheet is shown on the main thread's tick (global event
// 8) from the pending strings, which both threads reach under a lock.
class IOSPluginTwitter : public ITwitter {
public:
    IOSPluginTwitter();
    ~IOSPluginTwitter() override;

    bool canTweet() override;
    bool tweet(const std::string& text, const std::string& imageName, const std::string& link) override;
    virtual void showPendingComposer();

    void onMainTick(Event* event = nullptr);
    void onSheetFinished();

private:
    ThreadLock pendingLock;
    std::string pendingText;
    std::string pendingImageName;
    std::string pendingLink;
};

// Once per program: the plug-in is created and made current at global event 6
// and removed (the default made current again) at event 2.
void registerTwitterPlugin();
