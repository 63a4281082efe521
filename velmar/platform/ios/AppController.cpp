/*
 * Drives the game's life from the application's callbacks. Construction registers the plug-ins,
 * launch makes the GL window and then the view controller that runs the engine in it, and later
 * callbacks are forwarded to the view controller and the current services. A failed launch leaves
 * the view controller null, so the callbacks test it before use. The atomic active flag is shared
 * with the rendering code, which waits while it is false, so its place in each callback matters.
 */
#include "velmar/platform/ios/AppController.h"

#include <cstdio>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/io/Data.h"
#include "velmar/io/Files.h"
#include "velmar/io/sound/ISoundEngine.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/platform/ios/AdsPluginSdk.h"
#include "velmar/platform/ios/EAGLViewEngine.h"
#include "velmar/platform/ios/IOSPluginCloud.h"
#include "velmar/platform/ios/IOSPluginDevice.h"
#include "velmar/platform/ios/IOSPluginNetworking.h"
#include "velmar/platform/ios/IOSPluginReachability.h"
#include "velmar/platform/ios/IOSPluginStore.h"
#include "velmar/platform/ios/IOSPluginTwitter.h"
#include "velmar/platform/ios/MoviePlayer.h"
#include "velmar/platform/ios/ViewController.h"
#include "velmar/platform/linux/GLContext.h"
#include "velmar/platform/linux/PlatformApplication.h"
#include "velmar/platform/linux/PostingSheet.h"
#include "velmar/platform/linux/SystemLinks.h"
#include "velmar/services/IAds.h"
#include "velmar/services/IAnalytics.h"
#include "velmar/services/ICloud.h"
#include "velmar/services/INotificationServices.h"

// Drops just these three characters and keeps the rest in order: "<1f2e 3d4c>" becomes "1f2e3d4c",
// and an empty text stays empty.
std::string deviceTokenText(const std::string& tokenDescription)
{
    std::string token;
    for (char c : tokenDescription)
        if (c != '<' && c != '>' && c != ' ')
            token += c;
    return token;
}

AppController::AppController(PlatformOptions platformOptions, EngineHooks engineHooks,
                             ShellEnvironment shellEnvironment)
    : options(std::move(platformOptions)), hooks(std::move(engineHooks)), environment(std::move(shellEnvironment))
{
    // As on a phone, the application still counts as active while its
    // resign callback runs, so that a frame being presented can finish.
    environment.isApplicationActive = [this] { return active.load(); };
    registerReachabilityPlugin();
    registerNetworkingPlugin();
    registerStorePlugin();
    registerTwitterPlugin();
    registerCloudPlugin();
    registerAdsPlugin();
    registerMoviePlayer();
    SystemLinks::setHeadless(options.headless);
}

AppController::~AppController()
{
    // The view controller was given a raw pointer to the window, so it has to go first. After
    // applicationWillTerminate both are null already and this does nothing.
    viewController.reset();
    window.reset();
}

void AppController::applicationDidFinishLaunching(PlatformApplication& application)
{
    platform = &application;
    // Passes true for the launch; the return to the foreground passes false.
    currentAds->onAppActivated(true);
    orientationFlags = 6;
    // The desktop hands no notification to a launch, and has no push
    // service to register with.
    currentNotificationServices->onLifecycleChange();
    didFailToRegisterForRemoteNotificationsWithError(kNoPushNotificationsText);
    // The device plug-in keeps its install identifier in the documents directory.
    if (!environment.documentsDirectory.empty()) {
        documentsDirectory = environment.documentsDirectory;
        // Makes sure of one closing slash, so that a file name can be appended directly:
        // "/data/docs" becomes "/data/docs/".
        if (documentsDirectory.back() != '/')
            documentsDirectory += '/';
    }
    createDevicePlugin();
    // One second, spent before the window is made.
    environment.sleepMicroseconds(1000000);

    std::string error;
    window = GLContext::create(options, &error);
    if (!window) {
        // The reason is kept for getLaunchError, and returning here leaves both the window and the
        // view controller null.
        launchError = error;
        application.requestQuit();
        return;
    }
    // The posting sheet needs a window to appear over.
    PostingSheet::setWindowAvailable(!window->isHeadless());
    // apiVersion() counts in tenths, so 30 is printed as 3.
    if (window->isHeadless())
        std::printf("cindervale: running headless (%dx%d, OpenGL ES %d)\n", window->widthInPoints(),
                    window->heightInPoints(), window->apiVersion() / 10);
    viewController = std::make_unique<ViewController>(hooks, environment);
    // The view is loaded before the window is shown, and viewDidAppear comes last because it needs
    // the window.
    viewController->loadView();
    window->show();
    if (!viewController->viewDidAppear(window.get(), &application)) {
        launchError = "the engine view cannot be made: " + window->lastError();
        application.requestQuit();
    }
}

void AppController::applicationWillResignActive()
{
    if (viewController)
        viewController->onInterrupt();
    // Cleared only after onInterrupt has returned: swapBuffers waits while the flag is false, so
    // clearing it earlier would stall a frame still being presented.
    active.store(false);
}

void AppController::applicationDidEnterBackground()
{
    currentNotificationServices->onLifecycleChange();
    if (viewController)
        viewController->onMinimize();
}

void AppController::applicationWillEnterForeground()
{
    // A check is started only if automatic download is on and the cloud service is not already
    // busy.
    if (currentCloud->isAutoDownload() && !currentCloud->busy)
        currentCloud->checkForNewerData();
    currentAds->onAppActivated(false);
    currentNotificationServices->onLifecycleChange();
    if (currentNotificationServices->foregroundCheck)
        currentNotificationServices->onForegroundCheck();
    if (viewController)
        viewController->onMaximize();
}

void AppController::applicationDidBecomeActive()
{
    if (soundsSuspended.load())
        getSoundEngine()->resume();
    // Set before onActivate, so that the engine finds the application active when it resumes; a
    // swapBuffers call waiting on the flag can go on from here.
    active.store(true);
    if (viewController)
        viewController->onActivate();
}

void AppController::applicationWillTerminate()
{
    // The engine is told to quit while its view and window still exist; only then are they taken
    // down, in the same order as in the destructor.
    if (viewController)
        viewController->onQuit();
    viewController.reset();
    window.reset();
}

void AppController::applicationDidReceiveMemoryWarning()
{
    std::printf("WARNING: memory warning\n");
}

void AppController::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenDescription)
{
    currentNotificationServices->setDeviceToken(deviceTokenText(tokenDescription));
}

void AppController::didFailToRegisterForRemoteNotificationsWithError(const std::string& localizedDescription)
{
    currentNotificationServices->onRegistrationFailed(localizedDescription);
}

void AppController::didReceiveRemoteNotification(const Data& payload)
{
    // Stored before the view controller is told, so that whoever reacts to the push finds the new
    // payload.
    currentNotificationServices->setNotificationData(payload);
    // A notification that arrives while the application is not active counts as having launched
    // it; one that arrives during play does not.
    currentNotificationServices->launchedFromNotification = !active.load();
    if (viewController)
        viewController->onPushNotification();
}

void AppController::didReceiveLocalNotification(const Data& userInfo)
{
    currentNotificationServices->setNotificationData(userInfo);
    currentNotificationServices->launchedFromNotification = !active.load();
    if (viewController)
        viewController->onPushNotification();
    // The flag was set from the active state above. Only local notifications are reported to
    // analytics; remote ones are not.
    if (currentNotificationServices->launchedFromNotification)
        reportLaunchedFromNotification();
}

int32_t AppController::supportedInterfaceOrientationsForWindow(bool tablet) const
{
    return tablet ? kOrientationAll : kOrientationAllButUpsideDown;
}

void AppController::reportLaunchedFromNotification()
{
    // Reads back what setNotificationData stored, and logs nothing when the notification carries
    // no user data.
    Data data = currentNotificationServices->getNotificationData();
    if (data.has(INotificationServices::kUserDataKey))
        currentAnalytics->logEventWithParameters("Launched From Local Notification", "Key",
                                                 data.child(INotificationServices::kUserDataKey).text);
}
