/*
 * Looks up a named setting in three layers and returns the first that applies: an override held in
 * memory, the data store, then a built-in table. The override functions change only the in-memory
 * map, so clearing an override uncovers the stored or built-in value again. One mutex guards that
 * map; the built-in table is constant once made and is read without a lock.
 */
#include "velmar/services/ServiceSettings.h"

#include <map>
#include <mutex>

#include "velmar/io/DataManager.h"

namespace {

// The signing key must match the servers'; every other default keeps the
// program on this machine or on hosts that never resolve.
const std::map<std::string, std::string>& builtInDefaults()
{
    static const std::map<std::string, std::string> defaults = {
        {"httpSigningKey", "cv-sign-2026-k7q3x"},
        {"contentServer", "http://127.0.0.1:5090"},
        {"analyticsId", "cindervale-local"},
        {"adUnitId", "cindervale-local-ads"},
        {"adsAppId", "5c1d0e7a9b3f42d68e0a71c4"},
        {"adsAppSignature", "3e9a1f0c7d5b28e4a6c0f19b7d3e5a2c8b0f4d61"},
        {"adsSimulation", "ok"},
        {"storeProductsFile", "store-products.txt"},
        {"cloudFolder", ""},
        {"socialHost", "social.example.invalid"},
        {"storeHost", "store.example.invalid"},
        {"reviewHost", "review.example.invalid"},
        {"searchHost", "search.example.invalid"},
        {"mapsHost", "maps.example.invalid"},
        {"makerArtistId", "100000001"},
        {"socialPageUrl", "http://social.example.invalid/quenmarshmedia"},
        {"secondSocialPageUrl", "http://video.example.invalid/quenmarshmedia"},
    };
    return defaults;
}

std::mutex overridesMutex;
// Returns a reference to the shared map, so callers must hold overridesMutex for as long as they
// use it.
std::map<std::string, std::string>& overrides()
{
    static std::map<std::string, std::string> values;
    return values;
}

}  // namespace

std::string getServiceSetting(const std::string& name)
{
    {
        // The inner block releases the mutex before the data store is read, and the value is
        // copied out while the lock is still held.
        std::lock_guard<std::mutex> hold(overridesMutex);
        auto found = overrides().find(name);
        if (found != overrides().end())
            return found->second;
    }
    std::string stored = getDataString(name, ServiceSettingsSection);
    // An empty stored value counts as not set and falls through to the default, whereas an empty
    // override above is returned as it is.
    if (!stored.empty())
        return stored;
    auto fallback = builtInDefaults().find(name);
    return fallback != builtInDefaults().end() ? fallback->second : std::string();
}

void setServiceSettingOverride(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> hold(overridesMutex);
    overrides()[name] = value;
}

void clearServiceSettingOverride(const std::string& name)
{
    std::lock_guard<std::mutex> hold(overridesMutex);
    overrides().erase(name);
}

void clearServiceSettingOverrides()
{
    std::lock_guard<std::mutex> hold(overridesMutex);
    overrides().clear();
}
