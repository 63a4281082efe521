/*
 * Checks the stand-alone defaults of the platform services and the calls that reach a replacement.
 * Services are found through global pointers such as currentCloud, which start at a default
 * instance and are refilled by global event 7 when null. Tests that swap a pointer, change the
 * documents directory or listen on a shared instance must undo it before their locals go out of
 * scope, or later tests would use dead objects. Events and plugin calls are recorded in vectors,
 * so their order is checked as well as their presence.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/io/Data.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/services/Device.h"
#include "velmar/services/IAds.h"
#include "velmar/services/IAnalytics.h"
#include "velmar/services/ICloud.h"
#include "velmar/services/IMediaPlayer.h"
#include "velmar/services/INotificationServices.h"

namespace {

TEST(DeviceTest, TheCapabilityTableGivesTierAndValueByDeviceCode)
{
    struct Case {
        int32_t code, tier, value;
    };
    // Tiers do not simply rise with the code: 14 is tier 3 while 15 is tier 2. Codes outside the
    // table, such as 17, 28 and -1, give zero for both numbers.
    const Case cases[] = {
        {0, 0, 0},     {1, 1, 256},   {4, 1, 512},   {9, 1, 256},   {10, 2, 512},  {13, 2, 1024},
        {14, 3, 1024}, {15, 2, 512},  {16, 3, 1024}, {17, 0, 0},    {18, 0, 0},    {19, 4, 1024},
        {21, 5, 1024}, {22, 6, 2048}, {23, 5, 1024}, {24, 5, 2048}, {25, 7, 4096}, {26, 7, 2048},
        {27, 6, 2048}, {28, 0, 0},    {-1, 0, 0},
    };
    for (const Case& c : cases) {
        // Adds the code to a failure message; without it a failure in this loop would not tell
        // which row caused it.
        SCOPED_TRACE(c.code);
        const DeviceCapability capability = getDeviceCapability(c.code);
        EXPECT_EQ(capability.performanceTier, c.tier);
        EXPECT_EQ(capability.performanceValue, c.value);
    }
}

TEST(ServiceDefaultsTest, EveryInterfaceHasItsDefaultInstanceFromTheStart)
{
    EXPECT_EQ(currentAds, getDefaultAds());
    EXPECT_EQ(currentAnalytics, getDefaultAnalytics());
    EXPECT_EQ(currentNotificationServices, getDefaultNotificationServices());
    EXPECT_EQ(currentCloud, getDefaultCloud());

    // The defaults event puts a default back where none is current.
    currentCloud = nullptr;
    dispatchGlobalEvent(7);
    EXPECT_EQ(currentCloud, getDefaultCloud());

    EXPECT_FALSE(currentCloud->isAutoDownload());
    EXPECT_FALSE(currentCloud->busy);
    EXPECT_FALSE(currentCloud->checkForNewerData());
}

// Keeps the type of each event in order of arrival. It copies the number and not the event
// pointer, so nothing here depends on how long an event lives.
class EventLog : public Object {
public:
    std::vector<int32_t> types;
    void onEvent(Event* event) { types.push_back(event->type); }
};

TEST(NotificationServicesTest, TheTokenIsStoredBeforeItsEventAndAFailureKeepsIt)
{
    INotificationServices services;
    EventLog log;
    std::string tokenSeen;
    // Reads the token back from inside the event handler. Were the event sent before the token was
    // stored, the text seen here would not be "abc123".
    class TokenReader : public Object {
    public:
        TokenReader(INotificationServices& services, std::string& seen) : services(services), seen(seen) {}
        void onStored(Event*) { seen = services.getDeviceToken(); }

    private:
        INotificationServices& services;
        std::string& seen;
    } reader(services, tokenSeen);
    services.addEventListener(6728, FunctorWrapper(&reader, &TokenReader::onStored));
    // This listener is not tied to a type, so it records both the token event 6728 and the failure
    // event 6729.
    services.addAnyEventListener(FunctorWrapper(&log, &EventLog::onEvent));

    services.setDeviceToken("abc123");
    // The failure comes after a successful registration, and the token must survive it.
    services.onRegistrationFailed("offline");
    EXPECT_EQ(tokenSeen, "abc123");
    EXPECT_EQ(services.getDeviceToken(), "abc123");
    EXPECT_EQ(log.types, (std::vector<int32_t>{6728, 6729}));
    EXPECT_TRUE(services.getNotificationData().isNull);
}

TEST(NotificationServicesTest, TheUserDataIsTheTextOfItsChildOrEmpty)
{
    // Writes the protected notification data directly, because the base class's own setter keeps
    // nothing, as the end of this test shows.
    class Filled : public INotificationServices {
    public:
        void fill(const Data& data) { notificationData = data; }
    } services;
    EXPECT_EQ(services.getUserData(), "");  // no data at all

    // Data is present but lacks the velmarData child, so the answer is empty and the alert text is
    // not used in its place.
    Data other;
    other.child("alert").setValue("hello");
    services.fill(other);
    EXPECT_EQ(services.getUserData(), "");

    Data payload;
    payload.child("velmarData").setValue("level-7");
    payload.child("alert").setValue("hello");
    services.fill(payload);
    EXPECT_EQ(services.getUserData(), "level-7");
    // Clearing leads back to null data, the same state as before the first fill.
    services.clearNotificationData();
    EXPECT_EQ(services.getUserData(), "");
    EXPECT_TRUE(services.getNotificationData().isNull);

    // The base keeps nothing it is handed and answers its queries with false.
    INotificationServices plain;
    plain.setNotificationData(payload);
    EXPECT_EQ(plain.getUserData(), "");
    EXPECT_FALSE(plain.reservedQuery1());
    EXPECT_FALSE(plain.reservedQuery2());
}

TEST(MediaPlayerTest, TheDefaultPlayerIsCurrentFromTheStartAndNeverStarts)
{
    EXPECT_EQ(currentMediaPlayer, getDefaultMediaPlayer());
    EXPECT_EQ(getMediaPlayer(), getDefaultMediaPlayer());
    EventLog log;
    getMediaPlayer()->addAnyEventListener(FunctorWrapper(&log, &EventLog::onEvent));
    EXPECT_FALSE(getMediaPlayer()->startLibraryMusic());
    getMediaPlayer()->stopLibraryMusic();
    EXPECT_TRUE(log.types.empty());
    // The default player outlives this test and the log does not, so the listener must go before
    // the log is destroyed.
    getMediaPlayer()->removeListenersOfObject(&log);

    currentMediaPlayer = nullptr;
    dispatchGlobalEvent(7);
    EXPECT_EQ(currentMediaPlayer, getDefaultMediaPlayer());
}

TEST(CloudDocumentsTest, ReleasingDeletesEveryDocumentAndEmptiesTheList)
{
    // Counts its own destruction in the caller's variable, the one trace left once the object is
    // gone.
    class Document : public Object {
    public:
        explicit Document(int& deleted) : deleted(deleted) {}
        ~Document() override { ++deleted; }

    private:
        int& deleted;
    };
    int deleted = 0;
    cloudDocuments.push_back(new Document(deleted));
    cloudDocuments.push_back(new Document(deleted));
    releaseCloudDocuments();
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(cloudDocuments.empty());
    // A second release works on an empty list; pointers left in it would be deleted twice here.
    releaseCloudDocuments();
}

TEST(CloudSyncTest, SyncedDocumentsAndCloudDeletionsReachTheCurrentPlugin)
{
    // Notes the calls in one shared list, so the order between adding, removing and deleting can
    // be compared. Deletion reports success, which the last deleteDocument call expects.
    class RecordingCloud : public ICloud {
    public:
        void addSyncedFile(const std::string& name) override { calls.push_back("add " + name); }
        void removeSyncedFile(const std::string& name) override { calls.push_back("remove " + name); }
        bool deleteCloudFile(const std::string& name) override
        {
            calls.push_back("delete " + name);
            return true;
        }
        std::vector<std::string> calls;
    };

    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("cv-cloud-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string savedDocuments = documentsDirectory;
    documentsDirectory = dir.string() + "/";
    // The replacement lives on this test's stack, so the old pointer is kept here and put back
    // below.
    ICloud* savedCloud = currentCloud;
    RecordingCloud cloud;
    currentCloud = &cloud;

    const char bytes[] = "fort";
    // The length 4 leaves out the array's closing zero. The last argument decides the plugin call:
    // true gives "add game1.dat", false gives "remove notes.txt" for the next write.
    EXPECT_TRUE(writeDocument("game1.dat", bytes, 4, true));
    EXPECT_TRUE(writeDocument("notes.txt", bytes, 4, false));
    EXPECT_TRUE(deleteDocument("game1.dat", true));

    currentCloud = savedCloud;
    documentsDirectory = savedDocuments;
    std::filesystem::remove_all(dir);
    EXPECT_EQ(cloud.calls, (std::vector<std::string>{"add game1.dat", "remove notes.txt",
                                                      "delete game1.dat"}));
}

TEST(CloudSyncTest, TheDefaultCloudDeletesNothing)
{
    ICloud& cloud = *getDefaultCloud();
    EXPECT_FALSE(cloud.deleteCloudFile("game1.dat"));
    EXPECT_FALSE(cloud.isSupported());
    EXPECT_FALSE(cloud.isAvailable());
    EXPECT_FALSE(cloud.upload());
    EXPECT_EQ(cloud.getTroubleshootingTipCount(), 0);
    // The tip count is zero, so even index 0 is out of range and must give empty text.
    EXPECT_EQ(cloud.getTroubleshootingTip(0), "");
    EXPECT_EQ(cloud.formatDate(), "");
    EXPECT_EQ(cloud.getTitle() + "|" + cloud.getName() + "|" + cloud.getSentenceName(), "Cloud|the cloud|The cloud");
}

}  // namespace
