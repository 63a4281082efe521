#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The host's network as the reachability objects see it.
struct HostInterface {
    std::string name;
    bool up = false;
    bool loopback = false;
    bool pointToPoint = false;
    // IPv4 address and netmask in host byte order; 0 when the entry has none.
    uint32_t ipv4Address = 0;
    uint32_t ipv4Netmask = 0;
    // Any address of another family (IPv6).
    bool otherAddress = false;
};

struct HostNetworkState {
    // False when the interfaces could not be listed.
    bool known = false;
    std::vector<HostInterface> interfaces;
    // The interfaces that carry an IPv4 default route.
    std::vector<std::string> defaultRouteInterfaces;
};

// The interface names of the up default routes in the text of /proc/net/route.
std::vector<std::string> parseDefaultRoutes(const std::string& routeTable);
// The interfaces (getifaddrs) and default routes (/proc/net/route) of this host.
HostNetworkState readHostNetworkState();

// The reachability of the internet or of the local network, worked out from
// the host's interfaces and mapped onto the platform's reachability flags.
class ReachabilityIos {
public:
    // The platform's reachability flags.
    static constexpr uint32_t kFlagTransientConnection = 1u << 0;
    static constexpr uint32_t kFlagReachable = 1u << 1;
    static constexpr uint32_t kFlagConnectionRequired = 1u << 2;
    static constexpr uint32_t kFlagConnectionOnTraffic = 1u << 3;
    static constexpr uint32_t kFlagInterventionRequired = 1u << 4;
    static constexpr uint32_t kFlagConnectionOnDemand = 1u << 5;
    static constexpr uint32_t kFlagIsLocalAddress = 1u << 16;
    static constexpr uint32_t kFlagIsDirect = 1u << 17;
    static constexpr uint32_t kFlagIsWWAN = 1u << 18;

    // Network status values.
    static constexpr int32_t kNotReachable = 0;
    static constexpr int32_t kReachableViaWiFi = 1;
    static constexpr int32_t kReachableViaWWAN = 2;

    static std::unique_ptr<ReachabilityIos> reachabilityForInternetConnection();
    static std::unique_ptr<ReachabilityIos> reachabilityForLocalWiFi();

    int32_t currentReachabilityStatus() const;
    bool connectionRequired() const;
    static int32_t localWiFiStatusForFlags(uint32_t flags);
    static int32_t networkStatusForFlags(uint32_t flags);

    // The flags of the internet and of the local network for a host state.
    static uint32_t internetFlags(const HostNetworkState& state);
    static uint32_t localNetworkFlags(const HostNetworkState& state);

    // Where the host state comes from; tests put a fake list here.
    static HostNetworkState (*hostStateReader)();

    bool localWiFiRef = false;

private:
    // False when the host's state could not be read.
    bool readFlags(uint32_t& flags) const;
};
