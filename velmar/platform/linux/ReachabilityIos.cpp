/*
 * Works out reachability from a snapshot of the host's interfaces and default routes. A status
 * query goes through readFlags, which asks hostStateReader for the state and turns it into flags
 * for the internet or the local network, as localWiFiRef says. The matching status function then
 * maps those flags to a status value. No result is kept between queries, and the flag functions
 * depend only on their arguments, so they work on an invented state too.
 */
#include "velmar/platform/linux/ReachabilityIos.h"

#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

constexpr unsigned kRouteUp = 0x1;  // RTF_UP

// Cellular modems show up as wwan interfaces.
bool isCellular(const HostInterface& entry)
{
    return entry.name.compare(0, 4, "wwan") == 0;
}

bool hasAddress(const HostInterface& entry)
{
    return entry.ipv4Address != 0 || entry.otherAddress;
}

bool isUsable(const HostInterface& entry)
{
    // An IPv6 address alone is enough here, while localNetworkFlags insists on an IPv4 one.
    return entry.up && !entry.loopback && hasAddress(entry);
}

}  // namespace

std::vector<std::string> parseDefaultRoutes(const std::string& routeTable)
{
    std::vector<std::string> names;
    std::istringstream lines(routeTable);
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        // The first line of the table holds the column titles.
        if (header) {
            header = false;
            continue;
        }
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        // A blank or cut-off line fails to fill the eight fields and is skipped.
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
            continue;
        unsigned long flagBits = 0;
        try {
            // The flags column is hexadecimal text: "0003" gives 3, whose lowest bit says the
            // route is up. Text that is no number throws, and the line is dropped.
            flagBits = std::stoul(flags, nullptr, 16);
        } catch (...) {
            continue;
        }
        // Both must be zero: a zero destination under a longer mask is a narrower route, not the
        // default one.
        if (destination == "00000000" && mask == "00000000" && (flagBits & kRouteUp) != 0)
            names.push_back(name);
    }
    return names;
}

HostNetworkState readHostNetworkState()
{
    HostNetworkState state;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return state;
    state.known = true;
    for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs lists one entry per address, so an interface with IPv4 and IPv6 yields two
        // records of the same name. An entry without an address has a null ifa_addr.
        if (entry->ifa_name == nullptr || entry->ifa_addr == nullptr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        HostInterface record;
        record.name = entry->ifa_name;
        record.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
        record.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        record.pointToPoint = (entry->ifa_flags & IFF_POINTOPOINT) != 0;
        if (family == AF_INET) {
            record.ipv4Address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
            if (entry->ifa_netmask != nullptr)
                record.ipv4Netmask =
                    ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        } else {
            record.otherAddress = true;
        }
        state.interfaces.push_back(record);
    }
    // The records hold their own copies of the names, so the list can go now.
    freeifaddrs(list);
    // If the table cannot be opened the text stays empty, which leaves no default route and so no
    // internet, though the state still counts as known.
    std::ifstream routes("/proc/net/route");
    std::stringstream text;
    text << routes.rdbuf();
    state.defaultRouteInterfaces = parseDefaultRoutes(text.str());
    return state;
}

// Shared by all reachability objects; readFlags treats a null pointer as an unknown state.
HostNetworkState (*ReachabilityIos::hostStateReader)() = &readHostNetworkState;

std::unique_ptr<ReachabilityIos> ReachabilityIos::reachabilityForInternetConnection()
{
    return std::make_unique<ReachabilityIos>();
}

std::unique_ptr<ReachabilityIos> ReachabilityIos::reachabilityForLocalWiFi()
{
    auto reachability = std::make_unique<ReachabilityIos>();
    reachability->localWiFiRef = true;
    return reachability;
}

uint32_t ReachabilityIos::internetFlags(const HostNetworkState& state)
{
    bool routed = false;
    bool onlyCellular = true;
    for (const std::string& name : state.defaultRouteInterfaces) {
        for (const HostInterface& entry : state.interfaces) {
            if (entry.name != name || !isUsable(entry))
                continue;
            routed = true;
            // One usable route that is not cellular clears the WWAN flag: default routes over
            // wwan0 and eth0 together count as plain reachable.
            if (!isCellular(entry))
                onlyCellular = false;
        }
    }
    if (!routed)
        return 0;
    return kFlagReachable | (onlyCellular ? kFlagIsWWAN : 0u);
}

uint32_t ReachabilityIos::localNetworkFlags(const HostNetworkState& state)
{
    for (const HostInterface& entry : state.interfaces) {
        // A /32 or point-to-point address has no neighbours to reach directly.
        if (entry.up && !entry.loopback && !entry.pointToPoint && !isCellular(entry) && entry.ipv4Address != 0 &&
            entry.ipv4Netmask != 0xFFFFFFFFu)
            return kFlagReachable | kFlagIsDirect;
    }
    return 0;
}

bool ReachabilityIos::readFlags(uint32_t& flags) const
{
    const HostNetworkState state = hostStateReader != nullptr ? hostStateReader() : HostNetworkState{};
    if (!state.known)
        return false;
    flags = localWiFiRef ? localNetworkFlags(state) : internetFlags(state);
    return true;
}

int32_t ReachabilityIos::localWiFiStatusForFlags(uint32_t flags)
{
    return (flags & kFlagReachable) != 0 && (flags & kFlagIsDirect) != 0 ? kReachableViaWiFi : kNotReachable;
}

int32_t ReachabilityIos::networkStatusForFlags(uint32_t flags)
{
    // The order matters: a cellular link is reported as WWAN before the connection-required flag
    // is looked at.
    if ((flags & kFlagReachable) == 0)
        return kNotReachable;
    if ((flags & kFlagIsWWAN) != 0)
        return kReachableViaWWAN;
    if ((flags & kFlagConnectionRequired) == 0)
        return kReachableViaWiFi;
    // A connection still to be made counts as reachable only if traffic or demand brings it up
    // without the user stepping in.
    if ((flags & (kFlagConnectionOnDemand | kFlagConnectionOnTraffic)) != 0 &&
        (flags & kFlagInterventionRequired) == 0)
        return kReachableViaWiFi;
    return kNotReachable;
}

int32_t ReachabilityIos::currentReachabilityStatus() const
{
    uint32_t flags = 0;
    // An unreadable host state is reported as not reachable.
    if (!readFlags(flags))
        return kNotReachable;
    return localWiFiRef ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool ReachabilityIos::connectionRequired() const
{
    uint32_t flags = 0;
    return readFlags(flags) && (flags & kFlagConnectionRequired) != 0;
}
