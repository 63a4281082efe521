/*
 * Turns a hardware model string into a small device code and looks up that code's figures,
 * compares dotted version strings, and reads a network interface's Ethernet address.
 * deviceCodeForModel tries exact names first, then the two families told apart by a generation
 * digit, then the tablet prefixes, and ends in a default. Its results are indexes into the table
 * behind getDeviceCapability, so the code lists and the table have to change together.
 */
#include "velmar/services/Device.h"

#include <cstdio>
#include <cstring>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

bool deviceIsTablet = false;
bool deviceIsPhone = false;
int32_t deviceClass = 0;
// Profile puts this number in front of its per-device property names when it is constructed, so it
// has to be set before then.
int32_t deviceCode = 0;
int32_t devicePerformanceTier = 1;
int32_t devicePerformanceValue = 256;
std::string systemVersion;
bool systemAtLeast6 = false;
bool systemAtLeast7 = false;
bool systemAtLeast8 = false;
std::string deviceIdentifier;
int32_t deviceMaxGraphicsQuality = 1;
int32_t deviceShadowLevels = 3;
bool deviceCanVibrate = false;
bool deviceVibrationEnabled = true;

namespace {

std::string hostName()
{
    // Zero-filled and passed one byte short, so the name is terminated even if it had to be cut.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0')
        return "Linux";
    return name;
}

}  // namespace

// Filled during static start-up, so an initialiser in another source file cannot count on it yet.
std::string deviceName = hostName();

namespace {

// Index = device code; codes 0, 17 and 18 have no figures.
constexpr DeviceCapability kCapabilities[] = {
    {0, 0},    {1, 256},  {1, 256},  {1, 256},  {1, 512},  {1, 256},  {1, 256},  {1, 256},  {1, 256},
    {1, 256},  {2, 512},  {2, 512},  {2, 512},  {2, 1024}, {3, 1024}, {2, 512},  {3, 1024}, {0, 0},
    {0, 0},    {4, 1024}, {4, 1024}, {5, 1024}, {6, 2048}, {5, 1024}, {5, 2048}, {7, 4096}, {7, 2048},
    {6, 2048},
};

bool startsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix compares as different; nothing is read past its end.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The model families whose generation is the digit after the prefix.
struct ModelFamily {
    const char* prefix;
    // Has to be longer than the prefix, because the character right after it is read without
    // another check.
    size_t minimumLength;
    char firstGeneration;
    int32_t codes[8];
    int32_t count;
};

constexpr ModelFamily kPhones = {"iPhone", 7, '2', {3, 4, 12, 14, 19, 21, 22, 26}, 8};
constexpr ModelFamily kPods = {"iPod", 5, '1', {5, 6, 7, 8, 15, 23}, 6};

int32_t familyCode(const std::string& model, const ModelFamily& family)
{
    if (model.size() < family.minimumLength || !startsWith(model, family.prefix))
        return 0;
    // "iPhone8,1" has '8', six above '2', and so gets codes[6], which is 22. Just one character is
    // read: "iPhone10,1" counts as '1', lies below the range and gives 0.
    const char generation = model[std::strlen(family.prefix)];
    if (generation < family.firstGeneration || generation >= family.firstGeneration + family.count)
        return 0;
    return family.codes[generation - family.firstGeneration];
}

}  // namespace

DeviceCapability getDeviceCapability(int32_t code)
{
    if (code < 0 || code >= static_cast<int32_t>(sizeof kCapabilities / sizeof kCapabilities[0]))
        return {0, 0};
    return kCapabilities[code];
}

int32_t deviceCodeForModel(const std::string& model, bool tablet)
{
    // These two share the generation digit '1', which the family table does not cover, so they are
    // matched by full name.
    if (model == "iPhone1,1")
        return 1;
    if (model == "iPhone1,2")
        return 2;
    // Zero means no match and lets the next test run, so no family may list 0 as a code.
    if (int32_t code = familyCode(model, kPhones))
        return code;
    if (int32_t code = familyCode(model, kPods))
        return code;
    if (startsWith(model, "iPad1"))
        return 9;
    if (startsWith(model, "iPad2"))
        return 11;
    if (startsWith(model, "iPad3"))
        return model == "iPad3,4" || model == "iPad3,5" || model == "iPad3,6" ? 16 : 13;
    if (startsWith(model, "iPad4"))
        return 20;
    if (startsWith(model, "iPad5"))
        return 24;
    if (startsWith(model, "iPad6"))
        return model == "iPad6,11" || model == "iPad6,12" ? 27 : 25;
    if (model == "i386" || model == "x86_64")
        return 10;
    // An unknown model gets a code that has figures, not 0, whose figures are zero.
    return tablet ? 25 : 26;
}

bool isVersionAtLeast(const std::string& version, const std::string& minimum)
{
    // Each dotted component counts by its leading digits ("0-18-amd64" is 0);
    // missing components are 0.
    auto component = [](const std::string& text, size_t& pos) {
        long value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Further digits are skipped once the value has nine, which keeps it within even a
            // 32-bit long.
            if (value < 100000000)
                value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        while (pos < text.size() && text[pos] != '.')
            ++pos;
        if (pos < text.size())
            ++pos;
        return value;
    };
    size_t a = 0;
    size_t b = 0;
    // Components compare as numbers, so "10.0" is above "9.3". "7" satisfies "7.0", because the
    // missing part reads as 0. Each call moves past at least one remaining character, so the loop
    // ends.
    while (a < version.size() || b < minimum.size()) {
        const long left = component(version, a);
        const long right = component(minimum, b);
        if (left != right)
            return left > right;
    }
    return true;
}

std::string getHardwareAddress(const std::string& interfaceName)
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return "";
    std::string text;
    for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Linux lists link-layer addresses as packet-family entries.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || entry->ifa_name == nullptr ||
            interfaceName != entry->ifa_name)
            continue;
        const auto* link = reinterpret_cast<const struct sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER)
            continue;
        // Starts afresh, so the last matching entry wins if an interface is listed more than once.
        text.clear();
        // Limited to the bytes the structure holds. The usual six-byte address becomes twelve hex
        // digits without separators.
        const int length = link->sll_halen < sizeof link->sll_addr ? link->sll_halen : sizeof link->sll_addr;
        for (int i = 0; i < length; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", link->sll_addr[i]);
            text += pair;
        }
        if (text.size() > 32)
            text.resize(32);
    }
    // The loop skips entries with continue and does not return, so the list is released on every
    // path that obtained it.
    freeifaddrs(list);
    return text;
}
