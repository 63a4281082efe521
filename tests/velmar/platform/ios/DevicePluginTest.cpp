/*
 * Checks the device plug-in through the process-wide globals it fills in: its stored identifier,
 * the host classification, and the badge and pasteboard values. Each test points keychainFilePath
 * into a temporary directory, calls start() to build a new plug-in, then reads the globals or the
 * plug-in itself. Because that state is shared by the whole process, the fixture puts the keychain
 * path back, and a test that changes another global restores it itself.
 */
#include <gtest/gtest.h>

#include <net/if.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/io/Files.h"
#include "velmar/io/IOSPluginDataManager.h"
#include "velmar/platform/ios/IOSPluginDevice.h"
#include "velmar/services/Device.h"

namespace {

// A keychain file of its own for each test, and the plug-in gone afterwards.
class DevicePluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Event 2 drops a plug-in left over from earlier, so no test begins with one built on
        // another keychain file.
        dispatchGlobalEvent(2);
        // The process id and test name keep concurrent runs apart. A process id can come round
        // again, so leftovers under the same name are deleted first.
        directory = std::filesystem::temp_directory_path() /
                    ("cv-device-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        savedKeychain = keychainFilePath;
        keychainFilePath = (directory / "keychain").string();
    }
    void TearDown() override
    {
        // The plug-in goes before its keychain path is restored and the directory deleted, so it
        // does not outlive the file it was built on.
        dispatchGlobalEvent(2);
        keychainFilePath = savedKeychain;
        std::filesystem::remove_all(directory);
    }

    // Imitates an application start: the old plug-in is dropped first, so an identifier that
    // survives two calls must have come from the keychain file. The result is a copy, which a
    // later start cannot change.
    std::string start()
    {
        dispatchGlobalEvent(2);
        createDevicePlugin();
        return deviceIdentifier;
    }

    std::filesystem::path directory;
    std::string savedKeychain;
};

TEST_F(DevicePluginTest, TheIdentifierIsARandomUuidKeptAcrossStarts)
{
    const std::string first = start();
    EXPECT_TRUE(IOSPluginDevice::isUuidText(first)) << first;
    // Eight digits and a dash, then four digits and a dash, fill indexes 0 to 13, so index 14 is
    // the version digit.
    EXPECT_EQ(first[14], '4');  // a random (version 4) UUID
    EXPECT_EQ(start(), first);

    // Another install (another keychain) gets another identifier.
    keychainFilePath = (directory / "other-keychain").string();
    EXPECT_NE(start(), first);
}

TEST_F(DevicePluginTest, TheIdentifierIsNoHardwareAddress)
{
    const std::string identifier = start();
    std::string compact;
    // Without the dashes, an address that spans two groups of the identifier is still found by the
    // search below.
    for (char c : identifier)
        if (c != '-')
            compact += c;
    struct if_nameindex* names = if_nameindex();
    ASSERT_NE(names, nullptr);
    // The array ends with an entry whose index is 0, not with a count.
    for (struct if_nameindex* entry = names; entry->if_index != 0; ++entry) {
        const std::string address = getHardwareAddress(entry->if_name);
        SCOPED_TRACE(entry->if_name);
        // An interface may have no address. An empty string is found at position 0 of any text, so
        // it would fail the search below.
        if (address.empty())
            continue;
        EXPECT_EQ(address.size() % 2, 0u);
        EXPECT_NE(identifier, address);
        EXPECT_EQ(compact.find(address), std::string::npos);
    }
    if_freenameindex(names);
}

TEST_F(DevicePluginTest, AKeptValueThatIsNoUuidIsReplaced)
{
    IOSPluginDataManager keychain;
    // Seeds the identifier's key before the start. Reading it back afterwards shows that the
    // replacement was also stored, not just published in deviceIdentifier.
    keychain.setSecure(IOSPluginDevice::kIdentifierKey, "02:42:ac:11:00:02");
    const std::string identifier = start();
    EXPECT_TRUE(IOSPluginDevice::isUuidText(identifier)) << identifier;
    std::string kept;
    keychain.getSecure(IOSPluginDevice::kIdentifierKey, kept);
    EXPECT_EQ(kept, identifier);
}

TEST_F(DevicePluginTest, WithoutADocumentsDirectoryNothingIsWritten)
{
    keychainFilePath.clear();
    const std::string savedDocuments = documentsDirectory;
    documentsDirectory = "/";
    // Compared with the state afterwards rather than with false, so a file that already exists on
    // the host does not fail the test.
    const bool rootKeychainBefore = std::filesystem::exists("/.keychain");
    const std::string identifier = start();
    documentsDirectory = savedDocuments;
    EXPECT_TRUE(IOSPluginDevice::isUuidText(identifier));
    EXPECT_EQ(std::filesystem::exists("/.keychain"), rootKeychainBefore);
}

TEST_F(DevicePluginTest, TheHostIsADesktopWithItsOwnSystemVersion)
{
    start();
    EXPECT_EQ(deviceClass, 2);
    EXPECT_FALSE(deviceIsTablet);
    EXPECT_FALSE(deviceIsPhone);
    // Whatever the host's model, it is never taken for the simulator.
    EXPECT_NE(deviceCode, 10);
    // These model names are passed in directly, so the three checks give the same result on every
    // host.
    EXPECT_EQ(IOSPluginDevice::codeForHostModel("x86_64"), 26);
    EXPECT_EQ(IOSPluginDevice::codeForHostModel("i386"), 26);
    EXPECT_EQ(IOSPluginDevice::codeForHostModel("Standard PC (Q35 + ICH9, 2009)"), 26);
    // Looked up from the detected code instead of a fixed number, because the code depends on the
    // machine running the test.
    EXPECT_EQ(devicePerformanceTier, getDeviceCapability(deviceCode).performanceTier);
    // The layer's own version, whatever kernel the host runs.
    EXPECT_EQ(systemVersion, "8.0");
    EXPECT_TRUE(systemAtLeast6 && systemAtLeast7 && systemAtLeast8);
    // The three bytes are the UTF-8 form of the curly apostrophe, U+2019.
    EXPECT_EQ(deviceName.find("\xE2\x80\x99"), std::string::npos);
}

TEST_F(DevicePluginTest, BadgeAndPasteboardAreKeptWithoutAWindow)
{
    start();
    IOSPluginDevice* device = getDevicePlugin();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getBadgeNumber(), 0);
    device->setBadgeNumber(7);
    EXPECT_EQ(device->getBadgeNumber(), 7);
    device->copyToPasteboard("fortress 12");
    EXPECT_EQ(device->pasteboardText, "fortress 12");
    device->setScreenSleepEnabled(false);
    EXPECT_FALSE(device->screenSleepEnabled);
    // Nothing to vibrate on a desktop; it must not fail.
    device->vibrate();
}

}  // namespace
