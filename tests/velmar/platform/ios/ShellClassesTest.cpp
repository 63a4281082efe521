/*
 * Drives the iOS shell objects by hand, calling the view controller, the application delegate, the
 * device plug-in and the engine view directly instead of through the system. Results are read from
 * return values, from recording doubles for the notification, analytics and sound services, and
 * from process-wide globals. The delegate tests share a fixture that swaps the global service
 * pointers for the recorders and puts the old ones back. Other globals, such as the orientation
 * flags and the quitting flag, outlive a test, so tests that change them reset them before they
 * end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/core/AppIdentity.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/io/Data.h"
#include "velmar/io/sound/ISoundEngine.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/platform/ios/AppController.h"
#include "velmar/platform/ios/EAGLView.h"
#include "velmar/platform/ios/IOSPluginDevice.h"
#include "velmar/platform/ios/ViewController.h"
#include "velmar/services/Device.h"
#include "velmar/services/IAnalytics.h"
#include "velmar/services/ICloud.h"
#include "velmar/services/INotificationServices.h"

namespace {

// ---- view controller ----------------------------------------------------------------

TEST(ViewControllerTest, OrientationAnswersFollowTheAllowedOrientations)
{
    ViewController controller(EngineHooks{}, ShellEnvironment::system());
    struct Case {
        int32_t flags;
        bool tablet;
        int32_t supported;
        bool portrait, left, right;
    };
    // The rows show 1 allowing portrait, 2 landscape left and 4 landscape right, so 6 means both
    // landscapes. In the rows for 7 the tablet flag decides whether upside-down joins the
    // supported set. A lone 2 shows that the two answers differ: the supported set is wide, yet
    // only landscape left may be rotated to.
    const Case cases[] = {
        {6, false, kOrientationLandscapeLeft | kOrientationLandscapeRight, false, true, true},
        {6, true, kOrientationLandscapeLeft | kOrientationLandscapeRight, false, true, true},
        {1, false, kOrientationPortrait, true, false, false},
        {7, true, kOrientationAll, true, true, true},
        {7, false, kOrientationAllButUpsideDown, true, true, true},
        {2, false, kOrientationAllButUpsideDown, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " tablet " << c.tablet);
        // The controller reads this global at each call, so one controller serves all rows.
        orientationFlags = c.flags;
        EXPECT_EQ(controller.supportedInterfaceOrientations(c.tablet), c.supported);
        EXPECT_EQ(controller.shouldAutorotateToInterfaceOrientation(kOrientationPortrait), c.portrait);
        EXPECT_EQ(controller.shouldAutorotateToInterfaceOrientation(kOrientationLandscapeLeft), c.left);
        EXPECT_EQ(controller.shouldAutorotateToInterfaceOrientation(kOrientationLandscapeRight), c.right);
        // Upside-down is refused even in the tablet row for 7, whose supported set is
        // kOrientationAll.
        EXPECT_FALSE(controller.shouldAutorotateToInterfaceOrientation(kOrientationPortraitUpsideDown));
    }
    // Keeps the 2 of the last row from reaching later tests. A failed EXPECT does not leave the
    // test, so this line still runs after one.
    orientationFlags = 6;
}

TEST(ViewControllerTest, TheViewCountNeverGoesBelowZeroAndNoEngineViewWithoutAContext)
{
    ViewController controller(EngineHooks{}, ShellEnvironment::system());
    controller.loadView();
    controller.addSubview();
    controller.addSubview();
    controller.removeSubview();
    // Two added and one removed give 1, so loadView itself must not count as a view.
    EXPECT_EQ(controller.getViewCount(), 1);
    controller.removeSubview();
    // The count is already 0 here, and this extra removal must leave it there.
    controller.removeSubview();
    EXPECT_EQ(controller.getViewCount(), 0);

    // With null for both arguments no engine view is made, so the two calls at the end run with
    // getGlView() still null.
    EXPECT_FALSE(controller.viewDidAppear(nullptr, nullptr));
    EXPECT_EQ(controller.getGlView(), nullptr);
    controller.onQuit();  // nothing to stop
    controller.onMinimize();
}

// ---- application delegate -------------------------------------------------------------

class RecordingNotifications : public INotificationServices {
public:
    std::vector<std::string> log;
    // Keeps what it is given, as a platform that uses notification data would.
    void setNotificationData(const Data& payload) override
    {
        // The payload is stored under stateLock so that a reader holding the same lock cannot see
        // it half copied.
        std::lock_guard<std::mutex> guard(stateLock);
        notificationData = payload;
    }
    // The logged words, not the method names, are what the foreground test compares, in call
    // order.
    void onLifecycleChange() override { log.push_back("state change"); }
    void onForegroundCheck() override { log.push_back("return"); }
};

// Flattens an event to its name, first pair and second key and drops the remaining arguments. An
// event with another second key would therefore no longer match the expected text.
class RecordingAnalytics : public IAnalytics {
public:
    std::vector<std::string> events;
    void logEventWithParameters(const std::string& name, const std::string& key1, const std::string& value1,
                                const std::string& key2, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&) override
    {
        events.push_back(name + "|" + key1 + "=" + value1 + "|" + key2);
    }
};

// Keeps the types in arrival order, so one counter registered for several types also shows which
// came first.
class EventCounter : public Object {
public:
    std::vector<int32_t> types;
    void onEvent(Event* event) { types.push_back(event->type); }
};

// The controller is built with the fixture, before SetUp swaps the pointers. The recorders see its
// calls only because it looks the services up when it needs them.
class AppControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedNotifications = currentNotificationServices;
        savedAnalytics = currentAnalytics;
        currentNotificationServices = &notifications;
        currentAnalytics = &analytics;
    }
    void TearDown() override
    {
        // The recorders die with the fixture, so the globals must stop pointing at them here. This
        // also undoes a test that installed another service itself.
        currentNotificationServices = savedNotifications;
        currentAnalytics = savedAnalytics;
    }

    RecordingNotifications notifications;
    RecordingAnalytics analytics;
    INotificationServices* savedNotifications = nullptr;
    IAnalytics* savedAnalytics = nullptr;
    // Declared last, so it is destroyed before the recorders it may call.
    AppController controller{PlatformOptions{}, EngineHooks{}, ShellEnvironment::system()};
};

TEST(DeviceTokenTextTest, BracketsAndSpacesGoEverythingElseStays)
{
    // The characters go wherever they stand, not just at the ends: "<<a b>>" loses two brackets on
    // each side and the inner space.
    const std::pair<const char*, const char*> cases[] = {
        {"<1f2e 3d4c 5b6a>", "1f2e3d4c5b6a"},
        {"1f2e3d4c5b6a", "1f2e3d4c5b6a"},
        {"< 00ff >", "00ff"},
        {"<>", ""},
        {"", ""},
        {"ab\tcd-EF", "ab\tcd-EF"},  // only "<", ">" and the space are dropped
        {"<<a b>>", "ab"},
    };
    for (const auto& [description, token] : cases)
        EXPECT_EQ(deviceTokenText(description), token) << description;
}

TEST_F(AppControllerTest, TheDeviceTokenLosesItsBracketsAndBlanks)
{
    EventCounter counter;
    notifications.addEventListener(6728, FunctorWrapper(&counter, &EventCounter::onEvent));
    notifications.addEventListener(6729, FunctorWrapper(&counter, &EventCounter::onEvent));
    controller.didRegisterForRemoteNotificationsWithDeviceToken("<1f2e 3d4c 5b6a>");
    EXPECT_EQ(notifications.getDeviceToken(), "1f2e3d4c5b6a");
    controller.didFailToRegisterForRemoteNotificationsWithError("no network");
    // The success call comes first and the failure call second, so the list must read 6728, then
    // 6729.
    EXPECT_EQ(counter.types, (std::vector<int32_t>{6728, 6729}));
    // A failed registration keeps the token received earlier.
    EXPECT_EQ(notifications.getDeviceToken(), "1f2e3d4c5b6a");
}

TEST_F(AppControllerTest, ALocalNotificationWhileInactiveIsReportedWithItsKey)
{
    Data payload;
    payload.child("velmarData").setValue("daily-reward");
    // Everything below depends on the inactive state, so the test stops here if it does not hold.
    ASSERT_FALSE(controller.isActive());  // not launched yet
    controller.didReceiveLocalNotification(payload);
    EXPECT_TRUE(notifications.launchedFromNotification);
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"Launched From Local Notification|Key=daily-reward|"}));

    // A remote notification is never reported, and a payload without the key neither.
    controller.didReceiveRemoteNotification(payload);
    Data other;
    other.child("alert").setValue("hello");
    controller.didReceiveLocalNotification(other);
    EXPECT_EQ(analytics.events.size(), 1u);

    // The default service keeps no data, so nothing is reported through it.
    currentNotificationServices = getDefaultNotificationServices();
    // This is the same payload that was reported above; only the service differs. The report thus
    // depends on the data the service hands back, not on the argument alone.
    controller.didReceiveLocalNotification(payload);
    EXPECT_TRUE(currentNotificationServices->getNotificationData().isNull);
    EXPECT_EQ(analytics.events.size(), 1u);
}

TEST_F(AppControllerTest, ANotificationWhileActiveIsNotALaunchAndIsNotReported)
{
    controller.applicationDidBecomeActive();
    Data payload;
    payload.child("velmarData").setValue("daily-reward");
    controller.didReceiveLocalNotification(payload);
    EXPECT_FALSE(notifications.launchedFromNotification);
    // The value under the key still reaches the user data while active; only the launch mark and
    // the report are left out.
    EXPECT_EQ(notifications.getUserData(), "daily-reward");
    EXPECT_TRUE(analytics.events.empty());
}

TEST_F(AppControllerTest, ReturningToTheForegroundResumesTheNotificationsWhenAsked)
{
    controller.applicationWillEnterForeground();
    notifications.foregroundCheck = 1;
    controller.applicationWillEnterForeground();
    controller.applicationDidEnterBackground();
    // The first return logs one "state change". With foregroundCheck set, the second logs "state
    // change" and then "return", and going to the background adds the last entry.
    EXPECT_EQ(notifications.log, (std::vector<std::string>{"state change", "state change", "return", "state change"}));
    EXPECT_EQ(controller.supportedInterfaceOrientationsForWindow(true), kOrientationAll);
    EXPECT_EQ(controller.supportedInterfaceOrientationsForWindow(false), kOrientationAllButUpsideDown);
}

// Counts into the caller's variable, so the test needs no pointer to the engine once it has handed
// it over.
class CountingSoundEngine : public ISoundEngine {
public:
    explicit CountingSoundEngine(int& resumes) : resumes(resumes) {}
    void resume() override { ++resumes; }

private:
    int& resumes;
};

TEST_F(AppControllerTest, BecomingActiveResumesSuspendedSoundsOnly)
{
    int resumes = 0;
    setSoundEngine(new CountingSoundEngine(resumes));
    soundsSuspended = false;
    controller.applicationDidBecomeActive();
    EXPECT_EQ(resumes, 0);
    soundsSuspended = true;
    controller.applicationDidBecomeActive();
    EXPECT_EQ(resumes, 1);
    EXPECT_TRUE(controller.isActive());
    soundsSuspended = false;
    // The engine holds a reference to the local counter, so it is taken out before that variable
    // goes out of scope.
    setSoundEngine(nullptr);
}

// ---- device plug-in -------------------------------------------------------------------

TEST(DeviceTest, ThePluginDescribesTheDesktopAndTheBuildOnce)
{
    createDevicePlugin();
    IOSPluginDevice* first = getDevicePlugin();
    // Without this check the comparison below would also pass if both calls gave null.
    ASSERT_NE(first, nullptr);
    createDevicePlugin();
    // A second creation keeps the existing object, so pointers taken earlier stay valid.
    EXPECT_EQ(getDevicePlugin(), first);
    EXPECT_EQ(deviceClass, 2);
    EXPECT_EQ(deviceCode, 26);
    EXPECT_EQ(devicePerformanceTier, 7);
    EXPECT_EQ(devicePerformanceValue, 2048);
    EXPECT_TRUE(keyboardAvailable);
    EXPECT_EQ(applicationName, "Cindervale");
    EXPECT_EQ(gameName, "Cindervale");
    // The expected version comes from a macro, so a new version needs no edit here.
    EXPECT_EQ(applicationVersion, CV_EXPECTED_VERSION);
    EXPECT_EQ(bundleIdentifier, "com.quenmarshmedia.cindervale");

    dispatchGlobalEvent(2);  // shut-down removes it
    EXPECT_EQ(getDevicePlugin(), nullptr);
}

TEST(EngineStopTest, StoppingReleasesTheCloudDocuments)
{
    class Document : public Object {
    public:
        // The flag lives outside the object because it is read after the document has been
        // destroyed.
        explicit Document(bool& deleted) : deleted(deleted) {}
        ~Document() override { deleted = true; }

    private:
        bool& deleted;
    };
    bool deleted = false;
    cloudDocuments.push_back(new Document(deleted));
    FakeSystem system;
    TestView view(EngineHooks{}, system.environment());
    // No application was attached to this view, so stopping must also work without one.
    view.stopEngine();
    EXPECT_TRUE(deleted);
    // The list must be emptied as well, or it would keep a pointer to the deleted document.
    EXPECT_TRUE(cloudDocuments.empty());
    // Later tests must not start with the engine marked as quitting.
    engineQuitting = false;
}

}  // namespace
