/*
 * Pins how a model string becomes a device code, how a code leads to capability figures, how
 * dotted versions compare, and how the shared currentReachability pointer is replaced and
 * restored. The device checks are plain calls with a result; the reachability test changes
 * process-wide state through setReachability and ends with the default back in place for whatever
 * runs after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/services/Device.h"
#include "velmar/services/IReachability.h"

namespace {

TEST(DeviceModelTest, TheModelTableGivesTheDeviceCode)
{
    struct Case {
        const char* model;
        // The flag decides the code for a model without a row: "iPhone1,3" gives 26 without it and
        // 25 with it. A known row can ignore it, as "i386" gives 10 although the flag is set.
        bool tablet;
        int32_t code;
    };
    const Case cases[] = {
        {"iPhone1,1", false, 1},  {"iPhone1,2", false, 2},
        // Beginning with "iPhone1" is no row of its own.
        {"iPhone1,3", false, 26}, {"iPhone1,3", true, 25},
        {"iPhone2,1", false, 3},  {"iPhone9,4", false, 26},  {"iPhone7,2", false, 21},
        // The family rows need a full identifier: "iPhone" alone is unknown.
        {"iPhone", false, 26},    {"iPod1,1", false, 5},     {"iPod6,1", false, 23},
        {"iPod7,1", false, 26},   {"iPod", false, 26},       {"iPad1,1", true, 9},
        {"iPad2,5", true, 11},    {"iPad3,4", true, 16},     {"iPad3,6", true, 16},
        {"iPad3,1", true, 13},    {"iPad4,2", true, 20},     {"iPad5,3", true, 24},
        {"iPad6,11", true, 27},   {"iPad6,12", true, 27},    {"iPad6,3", true, 25},
        {"iPad6,1", true, 25},    {"x86_64", false, 10},     {"i386", true, 10},
        {"", false, 26},          {"Standard PC (Q35 + ICH9, 2009)", false, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(deviceCodeForModel(c.model, c.tablet), c.code);
    }
    // The figures follow the code: "iPad3,4" is tier 3, "iPad3,1" tier 2.
    EXPECT_EQ(getDeviceCapability(deviceCodeForModel("iPad3,4", true)).performanceTier, 3);
    EXPECT_EQ(getDeviceCapability(deviceCodeForModel("iPad3,1", true)).performanceValue, 1024);
    EXPECT_EQ(getDeviceCapability(deviceCodeForModel("iPad6,3", true)).performanceValue, 4096);
}

TEST(DeviceModelTest, VersionsCompareByNumberNotByText)
{
    // As text "10.2" would sort before "9.0". A missing part counts as zero, so "6" satisfies
    // "6.0", and a suffix such as "-18-amd64" does not disturb the leading numbers. Text without a
    // leading number satisfies no minimum here.
    struct Case {
        const char* version;
        const char* minimum;
        bool atLeast;
    };
    const Case cases[] = {
        {"6.0", "6.0", true},        {"5.1.1", "6.0", false},   {"10.2", "9.0", true},
        {"6", "6.0", true},          {"6.0.1", "6.0", true},    {"7.0", "8.0", false},
        {"6.1.0-18-amd64", "6.0", true},  {"6.1.0-18-amd64", "7.0", false},
        {"5.15.0-91-generic", "6.0", false}, {"", "6.0", false}, {"garbage", "6.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " vs " + c.minimum);
        EXPECT_EQ(isVersionAtLeast(c.version, c.minimum), c.atLeast);
    }
}

TEST(DeviceModelTest, NoInterfaceOfThatNameHasNoHardwareAddress)
{
    EXPECT_EQ(getHardwareAddress("no-such-interface0"), "");
    // The loopback interface has no Ethernet address.
    EXPECT_EQ(getHardwareAddress("lo"), "");
}

class CountingReachability : public IReachability {
public:
    // The default answers false, so a true can come only from this object.
    bool isInternetReachable() override { return true; }
};

TEST(ReachabilityDefaultTest, TheDefaultAnswersFalseAndComesBack)
{
    ASSERT_NE(currentReachability, nullptr);
    EXPECT_EQ(currentReachability, getDefaultReachability());
    EXPECT_FALSE(currentReachability->isInternetReachable());
    EXPECT_FALSE(currentReachability->isLocalWifiReachable());

    CountingReachability other;
    setReachability(&other);
    EXPECT_TRUE(currentReachability->isInternetReachable());
    // Null selects the default. This must happen before the function returns, because other is a
    // local and the global pointer would outlive it.
    setReachability(nullptr);
    EXPECT_EQ(currentReachability, getDefaultReachability());

    // The defaults event puts the default back where none is current.
    currentReachability = nullptr;
    dispatchGlobalEvent(7);
    EXPECT_EQ(currentReachability, getDefaultReachability());
}

}  // namespace
