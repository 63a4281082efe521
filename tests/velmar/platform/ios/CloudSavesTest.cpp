/*
 * Plays out cloud saves between devices in one process, with a folder on disk as the cloud.
 * startDevice builds the application, top layer and plug-in over a data directory, run steps the
 * ticks and frames in which transfers proceed, and stopDevice takes everything down again. What
 * one device uploads stays in the folder as a 128-byte owner header followed by its data file, and
 * the tests check what the next device asks, loads or refuses. The documents directory, device
 * name and system version are globals, which the fixture saves and puts back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/IOSPluginDataManager.h"
#include "velmar/platform/ios/IOSPluginCloud.h"
#include "velmar/platform/linux/CloudFolder.h"
#include "velmar/services/Device.h"
#include "velmar/services/IStore.h"
#include "velmar/services/ServiceSettings.h"

namespace {

// The application records the screens it is asked for.
class RecordingApplication : public VelmarApplication {
public:
    // Only the number is kept; the base class isn't called, so no screen changes during a test.
    bool setState(int16_t screen) override
    {
        screens.push_back(screen);
        return true;
    }
    std::vector<int16_t> screens;
};

// Every product counts as a consumable, as the platform store's unknown ones do.
class ConsumablesStore : public IStore {
public:
    bool isConsumable(const std::string&) override { return true; }
};

// The local date text of a file's modification time, as the prompt shows it.
std::string fileDateText(const std::string& path)
{
    struct stat status {};
    // A text no prompt contains, so a missing file shows up plainly in the failed comparison.
    if (::stat(path.c_str(), &status) != 0)
        return "(missing)";
    std::tm parts{};
    const std::time_t seconds = status.st_mtim.tv_sec;
    localtime_r(&seconds, &parts);
    char text[32] = {};
    // Gives text such as "03/07 at 14:05" in local time, which the prompt has to use too for the
    // two to match.
    std::strftime(text, sizeof(text), "%m/%d at %H:%M", &parts);
    return text;
}

// Two devices are two data directories (each its own data file) sharing one
// cloud folder; one device runs at a time, as one program would.
class CloudSavesTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        resetDataStore();
        savedDocuments = documentsDirectory;
        savedDeviceName = deviceName;
        savedSystem8 = systemAtLeast8;
        // Set before a device starts, because the plug-in finds its container through it. The
        // folder isn't created here: the first-use test relies on the plug-in making it.
        setServiceSettingOverride("cloudFolder", cloud.path + "box");
        screenMetrics.screenWidth = 480.0f;
        screenMetrics.screenHeight = 320.0f;
    }

    void TearDown() override
    {
        // The device goes while its cloud folder and documents directory are still the ones it was
        // started with.
        stopDevice();
        clearServiceSettingOverride("cloudFolder");
        documentsDirectory = savedDocuments;
        deviceName = savedDeviceName;
        systemAtLeast8 = savedSystem8;
        UITest::TearDown();
        resetDataStore();
    }

    // Starts the program of a device on its data directory.
    void startDevice(const TemporaryDirectory& dir, const std::string& name, bool autoSync)
    {
        // Stopping first makes a second call for the same directory act as quitting and launching
        // again. It also means the old device is gone before the documents directory changes under
        // it.
        stopDevice();
        resetDataStore();
        documentsDirectory = dir.path;
        deviceName = name;
        setDataManagerIO(new IOSPluginDataManager());
        application = new RecordingApplication();
        application->setLoadingPause(false);
        top = new TopLayer();
        application->setTopLayer(top);
        plugin = new IOSPluginCloud();
        setCloud(plugin);
        plugin->setAutoUpload(autoSync);
        plugin->setAutoDownload(autoSync);
        // A new log for each start keeps counts from carrying over. It listens before initialize,
        // so events sent during the start are caught as well.
        events = std::make_unique<EventLog>();
        events->listenTo(plugin);
        plugin->initialize();
    }

    void stopDevice()
    {
        // No application means no device is running, so startDevice and TearDown may call this at
        // any time.
        if (!application)
            return;
        // The global lets go of the plug-in before it is deleted.
        setCloud(nullptr);
        delete plugin;
        plugin = nullptr;
        // The fixture doesn't delete the top layer itself; it takes it from the application and
        // then drops its own pointer.
        application->setTopLayer(nullptr);
        delete application;
        application = nullptr;
        top = nullptr;
        flushReleasedObjects();
        resetDataStore();
    }

    // Main-thread ticks and update frames, one of each per step.
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            dispatchGlobalEvent(8);
            frames(1);
        }
    }

    std::string cloudFile(const std::string& name) const { return cloud.path + "box/Documents/" + name; }
    std::string cloudBytes(const std::string& name) const { return cloud.read("box/Documents/" + name); }
    static std::string dataFileBytes()
    {
        // The buffer belongs to the caller, so it is copied into the string and then freed with
        // delete[]. The size is passed along because the bytes need not end in a zero.
        DataBuffer file = readDataFile();
        std::string bytes(reinterpret_cast<const char*>(file.data), size_t(file.size));
        delete[] file.data;
        return bytes;
    }
    bool alertOpen(const std::string& name) const
    {
        // No top layer, no alert of that name and a closed alert all count as not open.
        AlertWindow* window = top ? top->findAlertNamed(name) : nullptr;
        return window && window->isOpen();
    }
    // Counts from the last startDevice on, since the log is renewed there.
    int count(int32_t event) const { return int(std::count(events->types.begin(), events->types.end(), event)); }

    // Device A writes its marker and uploads it as the first copy.
    void uploadFromDeviceA(const std::string& name = "Device A")
    {
        // Automatic sync is off, yet a copy is uploaded: with nothing in the cloud, the start
        // creates the first one.
        startDevice(deviceA, name, false);
        setDataString("marker", "from A");
        run(4);
        ASSERT_EQ(count(ICloud::kUploadDoneEvent), 1);
        stopDevice();
    }

    TemporaryDirectory cloud;
    TemporaryDirectory deviceA;
    TemporaryDirectory deviceB;
    RecordingApplication* application = nullptr;
    TopLayer* top = nullptr;
    IOSPluginCloud* plugin = nullptr;
    std::unique_ptr<EventLog> events;
    std::string savedDocuments;
    std::string savedDeviceName;
    bool savedSystem8 = false;
};

TEST_F(CloudSavesTest, FirstUseCreatesTheCloudSaveWithTheDeviceHeaderAndRemembersItsDate)
{
    startDevice(deviceA, "Device A", false);
    setDataString("marker", "from A");
    const std::string uploaded = dataFileBytes();
    // initialize only begins the start; the container becomes available during the steps that
    // follow.
    EXPECT_FALSE(plugin->isAvailable());
    run(4);

    ASSERT_TRUE(plugin->isAvailable());
    EXPECT_TRUE(plugin->documentReady);
    const std::string copy = cloudBytes("app_v2.data");
    ASSERT_GT(copy.size(), 128u);
    // The header is the device name filled up with zero bytes: "Device A" takes 8 of the 128, and
    // the data file begins at byte 128.
    std::string header(128, '\0');
    header.replace(0, 8, "Device A");
    EXPECT_EQ(copy.substr(0, 128), header);
    // The data file as it was; the date stored afterwards changed it again.
    EXPECT_EQ(copy.substr(128), uploaded);

    const double date = CloudFolder::modificationDate(cloudFile("app_v2.data"));
    EXPECT_GT(date, 0.0);
    EXPECT_EQ(getDataFloat("iCloudDate", DeviceSection), date);
    // The date is kept twice: in the device section, where it outlasts the run, and in knownDate
    // for the running plug-in. Both must equal the file's date, or the device would take its own
    // upload for news.
    EXPECT_EQ(plugin->knownDate, date);
    EXPECT_EQ(events->types, std::vector<int32_t>{ICloud::kUploadDoneEvent});
    EXPECT_EQ(plugin->documentOwnerName(), "Device A");

    // The same device checks its own copy: nothing new, nothing asked.
    plugin->setAutoDownload(true);
    run(130);
    EXPECT_EQ(count(ICloud::kPromptShownEvent), 0);
    EXPECT_EQ(plugin->getPromptWindow(), nullptr);
}

TEST_F(CloudSavesTest, AnotherDevicesCopyIsAskedAboutOncePerDateAndCancellingKeepsTheLocalData)
{
    uploadFromDeviceA();
    const std::string date = fileDateText(cloudFile("app_v2.data"));

    startDevice(deviceB, "Device B", true);
    setDataString("marker", "from B");
    run(130);
    ASSERT_EQ(count(ICloud::kPromptShownEvent), 1);
    EXPECT_EQ(top->getAlertTexts().at("iCloudAlert"),
              "Your iCloud was updated by  'Device A'  on " + date + ". Would you like to load from this data?");
    ConfirmWindow* prompt = plugin->getPromptWindow();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isOpen());

    // The event is sent by hand in place of a button press, and the window is hidden by a separate
    // call.
    prompt->dispatchEvent(ConfirmWindow::kCancelledEvent);
    prompt->hide(false);
    // Twice the steps the first prompt was given, so a second prompt for the same date would have
    // had time to appear.
    run(260);
    EXPECT_EQ(count(ICloud::kPromptShownEvent), 1);
    EXPECT_EQ(getDataString("marker"), "from B");
    EXPECT_EQ(count(ICloud::kDownloadStartedEvent), 0);

    // After a restart the same copy is asked about again: nothing stored its date.
    startDevice(deviceB, "Device B", true);
    run(130);
    EXPECT_EQ(count(ICloud::kPromptShownEvent), 1);
    EXPECT_EQ(getDataString("marker"), "from B");
}

TEST_F(CloudSavesTest, ConfirmingTheDownloadLoadsTheCopyAndReturnsToTheMainMenu)
{
    startDevice(deviceA, "Device A", false);
    // Stored in a first run on A's directory. uploadFromDeviceA then starts on the same directory,
    // so the count of 3 is part of the copy. Device B has 1, and the result must be 3: the copy's
    // count replaces B's and isn't added to it.
    setDataInt("p.rare1", 3, PurchasesSection);
    stopDevice();
    uploadFromDeviceA();
    const double date = CloudFolder::modificationDate(cloudFile("app_v2.data"));
    ConsumablesStore store;
    setStore(&store);
    startDevice(deviceB, "Device B", true);
    setDataString("marker", "from B");
    setDataInt("p.rare1", 1, PurchasesSection);
    // The store now holds B's count of 1, so seeing 3 later proves that the download made it load
    // again.
    store.loadPurchaseCounts(std::string());
    run(130);
    ConfirmWindow* prompt = plugin->getPromptWindow();
    ASSERT_NE(prompt, nullptr);

    prompt->dispatchEvent(ConfirmWindow::kConfirmedEvent);
    EXPECT_EQ(top->getAlertTexts().at("iCloudDownloadingAlert"), "Downloading data...");
    EXPECT_TRUE(alertOpen("iCloudDownloadingAlert"));
    // Confirming starts the transfer and opens the alert at once, but the data are applied only in
    // later steps. Until then the local data are still B's.
    EXPECT_EQ(count(ICloud::kDownloadStartedEvent), 1);
    EXPECT_EQ(count(ICloud::kDownloadAppliedEvent), 0);
    run(4);

    EXPECT_EQ(count(ICloud::kDownloadAppliedEvent), 1);
    EXPECT_EQ(application->screens, std::vector<int16_t>{-100});
    EXPECT_FALSE(alertOpen("iCloudDownloadingAlert"));
    EXPECT_EQ(getDataString("marker"), "from A");
    // The copy's own date is stored, not the time of the download, so later checks find nothing
    // newer.
    EXPECT_EQ(getDataFloat("iCloudDate", DeviceSection), date);
    // The owned counts are the copy's, and the secure copy below them is raised.
    EXPECT_EQ(store.getPurchases(), (std::map<std::string, int32_t>{{"p.rare1", 3}}));
    EXPECT_EQ(getSecureInt("p.rare1"), 3);
    // The copy was written to this device's data file too.
    startDevice(deviceB, "Device B", false);
    // Automatic sync is off and no step has run since the start, so this value can only come from
    // B's own data file.
    EXPECT_EQ(getDataString("marker"), "from A");
    // The store is a local object of this test, so the global pointer must not outlast it.
    setStore(nullptr);
}

TEST_F(CloudSavesTest, TheSameDeviceAfterAReinstallWithAutomaticSyncDownloadsWithoutAsking)
{
    uploadFromDeviceA();
    TemporaryDirectory reinstalled;
    // The new directory holds no iCloudDate, so the copy counts as new, while its header still
    // carries this device's name. With automatic sync on, that combination loads without a prompt.
    startDevice(reinstalled, "Device A", true);
    run(8);
    EXPECT_EQ(count(ICloud::kPromptShownEvent), 0);
    EXPECT_EQ(count(ICloud::kDownloadStartedEvent), 1);
    EXPECT_EQ(count(ICloud::kDownloadAppliedEvent), 1);
    EXPECT_EQ(application->screens, std::vector<int16_t>{-100});
    EXPECT_EQ(getDataString("marker"), "from A");
}

TEST_F(CloudSavesTest, AManualCheckAlwaysAsksAlsoAboutThisDevicesOwnCopy)
{
    uploadFromDeviceA();
    startDevice(deviceA, "Device A", false);
    run(4);
    ASSERT_TRUE(plugin->documentReady);
    // A date that matches no file, so the check can't stop because the copy is already known. It
    // is set again before the second check for the same reason.
    plugin->knownDate = -1.0;
    EXPECT_TRUE(plugin->checkForNewerData());
    EXPECT_EQ(count(ICloud::kPromptShownEvent), 1);
    // A second prompt reuses the window with its own wording.
    plugin->getPromptWindow()->hide(false);
    plugin->knownDate = -1.0;
    EXPECT_TRUE(plugin->checkForNewerData());
    // A manual check speaks of a saved game "from" a date, where the automatic one says the cloud
    // "was updated".
    EXPECT_EQ(plugin->getPromptWindow()->getMessage(),
              "There is a saved game on iCloud by  'Device A'  from " + fileDateText(cloudFile("app_v2.data")) +
                  ". Would you like to load your game from that data?");
}

TEST_F(CloudSavesTest, AnOwnerNameIsShownWithPlainQuotesAndWithoutQuestionMarks)
{
    // In UTF-8 each curly quote takes three bytes, so whole sequences have to be replaced, not
    // single characters. The question mark at the end disappears from the prompt's text.
    uploadFromDeviceA("Bob\u2019s \u201cPad\u201d?");
    startDevice(deviceB, "Device B", true);
    run(130);
    EXPECT_EQ(top->getAlertTexts().at("iCloudAlert"),
              "Your iCloud was updated by  'Bob's \"Pad\"'  on " + fileDateText(cloudFile("app_v2.data")) +
                  ". Would you like to load from this data?");
}

TEST_F(CloudSavesTest, AnOldHeaderlessCopyIsReadWholeAndReplacedAtTheNextUpload)
{
    // The old copy: a data file alone, written by a device whose name it can't tell.
    startDevice(deviceA, "Device A", false);
    setDataString("marker", "old copy");
    const std::string oldFile = dataFileBytes();
    stopDevice();
    std::filesystem::create_directories(cloud.path + "box/Documents");
    // The old copy has its own file name, and its data begin at byte 0. Skipping 128 bytes, as
    // with the newer file, would cut into the data.
    cloud.write("box/Documents/app.data", oldFile);

    startDevice(deviceB, "Device B", true);
    run(8);
    EXPECT_EQ(plugin->documentOwnerName(), "");
    // Without a header there is no owner to name, and with automatic sync on the copy is loaded
    // without a question.
    EXPECT_EQ(count(ICloud::kPromptShownEvent), 0);
    EXPECT_EQ(count(ICloud::kDownloadAppliedEvent), 1);
    EXPECT_EQ(getDataString("marker"), "old copy");
    // Reading the old copy doesn't convert it. The file with a header appears only when this
    // device uploads.
    EXPECT_FALSE(std::filesystem::exists(cloudFile("app_v2.data")));

    setDataString("marker", "new copy");
    const std::string uploaded = dataFileBytes();
    ASSERT_TRUE(plugin->upload());
    run(4);
    EXPECT_EQ(count(ICloud::kUploadDoneEvent), 1);
    const std::string copy = cloudBytes("app_v2.data");
    ASSERT_GT(copy.size(), 128u);
    EXPECT_EQ(copy.substr(0, 8), "Device B");
    EXPECT_EQ(copy.substr(128), uploaded);
    EXPECT_EQ(getDataFloat("iCloudDate", DeviceSection), CloudFolder::modificationDate(cloudFile("app_v2.data")));
}

TEST_F(CloudSavesTest, ADamagedCloudCopyIsRefusedAndNothingIsReplaced)
{
    uploadFromDeviceA();
    const std::string good = cloudBytes("app_v2.data");
    // The cases break the copy at different depths: 100 bytes end inside the header, 128 leave no
    // data at all, the third keeps half the data, and the last has a whole header followed by text
    // that doesn't decode.
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"shorter than its header", good.substr(0, 100)},
        {"the header alone", good.substr(0, 128)},
        {"cut inside the data", good.substr(0, 128 + (good.size() - 128) / 2)},
        {"not a data file", good.substr(0, 128) + "!!not base64 at all!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cloud.write("box/Documents/app_v2.data", c.bytes);
        // Passing true turns both automatic directions on again, which the failure in the previous
        // round switched off.
        startDevice(deviceB, "Device B", true);
        setDataString("marker", "from B");
        const std::string before = dataFileBytes();
        run(130);
        // Even a damaged copy is offered, since the prompt needs only its date and owner. The
        // damage comes to light after the confirmation.
        ConfirmWindow* prompt = plugin->getPromptWindow();
        ASSERT_NE(prompt, nullptr);
        prompt->dispatchEvent(ConfirmWindow::kConfirmedEvent);
        run(4);
        EXPECT_EQ(count(ICloud::kDownloadFailedEvent), 1);
        EXPECT_EQ(count(ICloud::kDownloadAppliedEvent), 0);
        EXPECT_FALSE(alertOpen("iCloudDownloadingAlert"));
        // An empty list compares as "" and fails the check, where back() on it would be undefined.
        EXPECT_EQ(top->getAlerts().empty() ? "" : top->getAlerts().back()->getMessage(), "Failed to retrieve data!");
        EXPECT_EQ(getDataString("marker"), "from B");
        // The stored date is part of the data file, so equal bytes also show that the refused
        // copy's date was not recorded.
        EXPECT_EQ(dataFileBytes(), before);
        EXPECT_TRUE(application->screens.empty());
        // The automatic directions go off after a failed download.
        EXPECT_FALSE(plugin->isAutoDownload());
        EXPECT_FALSE(plugin->isAutoUpload());
    }
}

TEST_F(CloudSavesTest, AFailedUploadReportsItAndRecordsNoNewDate)
{
    startDevice(deviceA, "Device A", false);
    setDataString("marker", "from A");
    run(4);
    ASSERT_EQ(count(ICloud::kUploadDoneEvent), 1);
    const double firstDate = getDataFloat("iCloudDate", DeviceSection);

    // The container's folder can no longer take files (also not for root).
    std::filesystem::remove_all(cloud.path + "box/Documents");
    cloud.write("box/Documents", "a file where the folder was");
    setDataString("marker", "changed");
    // True means only that the upload was started; the failure arrives as an event in a later
    // step.
    ASSERT_TRUE(plugin->upload());
    run(4);
    EXPECT_EQ(count(ICloud::kUploadFailedEvent), 1);
    EXPECT_EQ(count(ICloud::kUploadDoneEvent), 1);
    // The last good upload's date has to stay. Recording a new one would claim a copy that was
    // never written.
    EXPECT_EQ(getDataFloat("iCloudDate", DeviceSection), firstDate);
    EXPECT_EQ(plugin->knownDate, firstDate);
    // Failure has to end the busy state just as success does.
    EXPECT_FALSE(plugin->busy);
}

TEST_F(CloudSavesTest, MirroredDocumentsTravelWithTheCloudSaveAndKeepToPlainNames)
{
    startDevice(deviceA, "Device A", false);
    deviceA.write("game1.dat", "fortress");
    plugin->addSyncedFile("game1.dat");
    plugin->addSyncedFile("../outside.dat");
    plugin->addSyncedFile("sub/inner.dat");
    plugin->addSyncedFile("game1.dat");
    // Four calls leave one entry: names with a path are refused, so neither a parent nor a
    // subdirectory can be reached through them, and a repeated name is not added twice.
    EXPECT_EQ(plugin->getSyncedFiles(), std::vector<std::string>{"game1.dat"});
    setDataString("marker", "from A");
    run(4);
    EXPECT_EQ(cloudBytes("game1.dat"), "fortress");
    stopDevice();

    startDevice(deviceB, "Device B", true);
    plugin->addSyncedFile("game1.dat");
    run(130);
    plugin->getPromptWindow()->dispatchEvent(ConfirmWindow::kConfirmedEvent);
    run(4);
    EXPECT_EQ(deviceB.read("game1.dat"), "fortress");

    EXPECT_FALSE(plugin->deleteCloudFile("../box/Documents/game1.dat"));
    EXPECT_TRUE(plugin->deleteCloudFile("game1.dat"));
    EXPECT_FALSE(std::filesystem::exists(cloudFile("game1.dat")));
    // Deleting the file also ends its mirroring, so its name leaves the list with it.
    EXPECT_TRUE(plugin->getSyncedFiles().empty());
    // The file is gone by now, so a second deletion has nothing to remove and says so.
    EXPECT_FALSE(plugin->deleteCloudFile("game1.dat"));
}

TEST_F(CloudSavesTest, TheTroubleshootingTipsFollowTheSystemVersion)
{
    // This plug-in is never initialised; the texts need no container.
    IOSPluginCloud tips;
    // Three counts the steps alone. Index 0 is the heading and 1 to 3 are the steps, so four
    // indices give text, and -1 or 4 give an empty string.
    EXPECT_EQ(tips.getTroubleshootingTipCount(), 3);
    EXPECT_EQ(tips.getTitle() + tips.getName() + tips.getSentenceName(), "iCloudiCloudiCloud");
    struct Case {
        bool system8;
        int32_t index;
        std::string text;
    } cases[] = {
        {true, 0, "iCloud Troubleshooting Tips"},
        {true, 1,
         "1. Make sure iCloud Drive in your device's iCloud settings is ON. RESTART your device. Proceed to Step 2 if "
         "there is still a problem..."},
        {true, 2,
         "2. Sign OUT of iCloud, then sign back IN. RESTART your device. Proceed to Step 3 if there is still a "
         "problem..."},
        {true, 3, "3. Turn OFF iCloud Drive, then turn it back ON. RESTART your device. Try accessing iCloud again."},
        {true, 4, ""},
        {true, -1, ""},
        {false, 1,
         "1. Make sure Documents and Data in your device's iCloud settings is ON. RESTART your device. Proceed to "
         "Step 2 if there is still a problem..."},
        {false, 2,
         "2. Sign OUT of iCloud, then sign back IN. RESTART your device. Proceed to Step 3 if there is still a "
         "problem..."},
        {false, 3,
         "3. Turn OFF Documents and Data, then turn it back ON. RESTART your device. Try accessing iCloud again."},
    };
    for (const Case& c : cases) {
        // The version is looked up on each call, so one object can be asked for both wordings.
        systemAtLeast8 = c.system8;
        EXPECT_EQ(tips.getTroubleshootingTip(c.index), c.text) << c.index << (c.system8 ? " (8.0)" : " (older)");
    }
}

TEST_F(CloudSavesTest, WithoutAContainerNothingIsAvailableAndNothingIsWritten)
{
    // A plain file under the container's name keeps the folder from being created.
    cloud.write("box", "a file where the container would be");
    startDevice(deviceA, "Device A", true);
    setDataString("marker", "from A");
    run(130);
    // A start that found no container may be repeated, and it must come to the same end without an
    // event.
    plugin->initialize();
    run(4);
    EXPECT_FALSE(plugin->isAvailable());
    EXPECT_FALSE(plugin->upload());
    EXPECT_FALSE(plugin->checkForNewerData());
    EXPECT_TRUE(events->types.empty());
    EXPECT_FALSE(hasData("iCloudDate", DeviceSection));
}

TEST_F(CloudSavesTest, TheShutDownReturnsThePluginToItsStateBeforeItsStart)
{
    uploadFromDeviceA();
    startDevice(deviceA, "Device A", false);
    run(4);
    ASSERT_TRUE(plugin->isAvailable());
    ASSERT_NE(plugin->getDocument(), nullptr);
    // Event 2 resets the plug-in but doesn't destroy it, so the same object can be examined and
    // started again below.
    dispatchGlobalEvent(2);
    EXPECT_FALSE(plugin->isAvailable());
    EXPECT_FALSE(plugin->initialised);
    EXPECT_EQ(plugin->getDocument(), nullptr);
    EXPECT_EQ(plugin->knownDate, 0.0);
    // It starts again as at launch.
    plugin->initialize();
    run(4);
    EXPECT_TRUE(plugin->isAvailable());
    EXPECT_NE(plugin->getDocument(), nullptr);
}

TEST_F(CloudSavesTest, ThePluginComesWithStartUpAndGoesAtShutDown)
{
    registerCloudPlugin();
    registerCloudPlugin();
    // The plug-in is made here, not at registration, and registering twice has to behave like
    // registering once. It is removed at event 3, whereas event 2 in the test above only resets
    // it.
    dispatchGlobalEvent(6);
    auto* made = dynamic_cast<IOSPluginCloud*>(currentCloud);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isSupported());
    dispatchGlobalEvent(3);
    EXPECT_EQ(currentCloud, getDefaultCloud());
}

}  // namespace
