#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "velmar/platform/ios/EngineHooks.h"
#include "velmar/platform/ios/ShellEnvironment.h"
#include "velmar/platform/linux/PlatformAppDelegate.h"
#include "velmar/platform/linux/PlatformOptions.h"

class Data;
class GLContext;
class ViewController;

// What the desktop reports instead of a push token: it has no push service.
inline constexpr const char* kNoPushNotificationsText = "Push notifications are not available on this system.";

// The platform's description of a device token ("<1f2e 3d4c>") as the
// token text: without "<", ">" and spaces.
std::string deviceTokenText(const std::string& tokenDescription);

// The application delegate: it builds the window and the root view
// controller at launch and forwards the life cycle to them.
class AppController : public PlatformAppDelegate {
public:
    // `environment.isApplicationActive` is replaced by this delegate's own
    // view of the life cycle.
    AppController(PlatformOptions options, EngineHooks hooks, ShellEnvironment environment);
    ~AppController() override;

    void applicationDidFinishLaunching(PlatformApplication& application) override;
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;

    void applicationDidReceiveMemoryWarning();
    // The token's description, "<" ">" and blanks included.
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenDescription);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& localizedDescription);
    void didReceiveRemoteNotification(const Data& payload);
    void didReceiveLocalNotification(const Data& userInfo);
    int32_t supportedInterfaceOrientationsForWindow(bool tablet) const;

    // Active from launch until the resign callback has run, again from
    // becoming active; readable from any thread.
    bool isActive() const { return active.load(); }
    // What kept the engine from starting, empty when it started.
    const std::string& getLaunchError() const { return launchError; }

    GLContext* getWindow() const { return window.get(); }
    ViewController* getViewController() const { return viewController.get(); }

private:
    void reportLaunchedFromNotification();

    PlatformOptions options;
    EngineHooks hooks;
    ShellEnvironment environment;
    std::atomic<bool> active{false};
    std::unique_ptr<GLContext> window;
    std::unique_ptr<ViewController> viewController;
    std::string launchError;
    PlatformApplication* platform = nullptr;
};
