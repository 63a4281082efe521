/*
 * Checks how the host's interfaces and default routes turn into the two answers the game asks for,
 * internet and local network. The fixture swaps the static host reader for one returning a shared
 * fake state, so each table row runs the real plugin without touching the machine's network. The
 * remaining tests cover steps on their own: flags to status, route table text to interface names,
 * and the installing and removing of the plugin by global events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/platform/ios/IOSPluginReachability.h"
#include "velmar/platform/linux/ReachabilityIos.h"
#include "velmar/services/IReachability.h"

namespace {

HostInterface interfaceOf(const char* name, uint32_t address, uint32_t mask, bool up = true)
{
    HostInterface entry;
    entry.name = name;
    entry.up = up;
    entry.loopback = std::string(name) == "lo";
    entry.ipv4Address = address;
    entry.ipv4Netmask = mask;
    return entry;
}

const HostInterface kLoopback = interfaceOf("lo", 0x7F000001u, 0xFF000000u);
const HostInterface kEthernet = interfaceOf("eth0", 0xC0A80105u, 0xFFFFFF00u);

// Shared between the test body, which fills it, and readFake, which is a plain function and so
// cannot capture a local.
HostNetworkState fakeState;
HostNetworkState readFake()
{
    return fakeState;
}

class ReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override { ReachabilityIos::hostStateReader = &readFake; }
    // The reader is static and outlives the fixture, so the real one must go back or later tests
    // would read the fake state.
    void TearDown() override { ReachabilityIos::hostStateReader = &readHostNetworkState; }
};

TEST_F(ReachabilityTest, TheAnswersFollowTheHostsInterfacesAndRoutes)
{
    HostInterface cellular = interfaceOf("wwan0", 0x0A400001u, 0xFFFFFFF0u);
    HostInterface ethernetDown = kEthernet;
    ethernetDown.up = false;
    HostInterface tunnel = interfaceOf("tun0", 0x0A080001u, 0xFFFFFFFFu);
    tunnel.pointToPoint = true;
    // A zero IPv4 address and mask with otherAddress set stands for an interface that has only an
    // IPv6 address.
    HostInterface onlyIpv6 = interfaceOf("eth1", 0, 0);
    onlyIpv6.otherAddress = true;

    struct Case {
        const char* what;
        bool known;
        std::vector<HostInterface> interfaces;
        std::vector<std::string> routes;
        bool internet;
        bool localWifi;
    };
    // Internet needs a default route through an interface that is listed, up and not loopback. A
    // local network needs no route, which is why eth0 alone gives false and true, while the
    // cellular, tunnel and IPv6-only rows give true and false.
    const Case cases[] = {
        {"interfaces unreadable", false, {kEthernet}, {"eth0"}, false, false},
        {"only loopback", true, {kLoopback}, {}, false, false},
        {"loopback with a default route", true, {kLoopback}, {"lo"}, false, false},
        {"a local network without a route", true, {kLoopback, kEthernet}, {}, false, true},
        {"a routed local network", true, {kLoopback, kEthernet}, {"eth0"}, true, true},
        {"the routed interface is down", true, {kLoopback, ethernetDown}, {"eth0"}, false, false},
        {"the route names a missing interface", true, {kEthernet}, {"eth9"}, false, true},
        {"cellular only", true, {kLoopback, cellular}, {"wwan0"}, true, false},
        {"a tunnel is no local network", true, {tunnel}, {"tun0"}, true, false},
        {"an IPv6-only interface with a route", true, {onlyIpv6}, {"eth1"}, true, false},
    };
    // One plugin serves all the rows, so an answer kept from an earlier row would show up as a
    // failure.
    IOSPluginReachability plugin;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeState.known = c.known;
        fakeState.interfaces = c.interfaces;
        fakeState.defaultRouteInterfaces = c.routes;
        EXPECT_EQ(plugin.isInternetReachable(), c.internet);
        EXPECT_EQ(plugin.isLocalWifiReachable(), c.localWifi);
    }
}

TEST(ReachabilityStatusTest, TheStatusRulesOfTheFlags)
{
    using R = ReachabilityIos;
    struct Case {
        uint32_t flags;
        int32_t network;
        int32_t local;
    };
    // Reachable is the precondition for both answers: the direct flag alone gives nothing. A
    // required connection blocks reachability unless it can come up on demand or on traffic, and
    // needed intervention blocks it again. The local answer also needs the direct flag.
    const Case cases[] = {
        {0, R::kNotReachable, R::kNotReachable},
        {R::kFlagIsDirect, R::kNotReachable, R::kNotReachable},
        {R::kFlagReachable, R::kReachableViaWiFi, R::kNotReachable},
        {R::kFlagReachable | R::kFlagIsDirect, R::kReachableViaWiFi, R::kReachableViaWiFi},
        {R::kFlagReachable | R::kFlagIsWWAN, R::kReachableViaWWAN, R::kNotReachable},
        {R::kFlagReachable | R::kFlagConnectionRequired, R::kNotReachable, R::kNotReachable},
        {R::kFlagReachable | R::kFlagConnectionRequired | R::kFlagConnectionOnDemand, R::kReachableViaWiFi,
         R::kNotReachable},
        {R::kFlagReachable | R::kFlagConnectionRequired | R::kFlagConnectionOnTraffic, R::kReachableViaWiFi,
         R::kNotReachable},
        {R::kFlagReachable | R::kFlagConnectionRequired | R::kFlagConnectionOnTraffic |
             R::kFlagInterventionRequired,
         R::kNotReachable, R::kNotReachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(R::networkStatusForFlags(c.flags), c.network);
        EXPECT_EQ(R::localWiFiStatusForFlags(c.flags), c.local);
    }
}

TEST(ReachabilityRoutesTest, OnlyUpDefaultRoutesCount)
{
    // The layout of Linux's /proc/net/route, with addresses and flags in hex. Bit 1 of the flags
    // means up and bit 2 gateway, so 0003 counts and 0002 on wlan0 does not. The second eth0 line
    // has a destination other than zero and is no default route, and the short last line must be
    // skipped.
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "wlan0\t00000000\t0102A8C0\t0002\t0\t0\t600\t00000000\t0\t0\t0\n"
        "broken line\n";
    EXPECT_EQ(parseDefaultRoutes(table), std::vector<std::string>{"eth0"});
    EXPECT_TRUE(parseDefaultRoutes("").empty());
}

TEST(ReachabilityPluginTest, StartUpInstallsThePluginAndALaterShutDownStepRemovesIt)
{
    registerReachabilityPlugin();
    registerReachabilityPlugin();  // once only
    // Event 6 puts the plugin in place and event 3 brings the default back. The check against the
    // default comes first, so that the cast is made on an installed object.
    dispatchGlobalEvent(6);
    ASSERT_NE(currentReachability, getDefaultReachability());
    EXPECT_NE(dynamic_cast<IOSPluginReachability*>(currentReachability), nullptr);
    dispatchGlobalEvent(3);
    EXPECT_EQ(currentReachability, getDefaultReachability());
    EXPECT_FALSE(currentReachability->isInternetReachable());
}

}  // namespace
