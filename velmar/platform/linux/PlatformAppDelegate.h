#pragma once

class PlatformApplication;

// The application delegate's life-cycle callbacks, on the main thread, in
// the order a mobile system gives them: launch, then active; resign active
// before entering the background; enter the foreground before becoming
// active again; terminate last.
class PlatformAppDelegate {
public:
    virtual ~PlatformAppDelegate() = default;

    virtual void applicationDidFinishLaunching(PlatformApplication& application) = 0;
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillTerminate() {}
};
