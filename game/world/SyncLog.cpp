/*
 * Collects formatted trace lines about the synchronised game and turns them into an error report
 * once the devices have diverged. The lines, the limit, the logging switch and the sink live in
 * the turn engine's state, while the trace hook and the fallback report host are kept here and
 * survive its resets. A line goes to the hook first and then, if it is to be kept, into the log
 * and on to the sink. sendSyncErrorReport empties the log whether or not a request was made.
 */
#include "game/world/SyncLog.h"

#include <cstdarg>
#include <cstdio>
#include <map>

#include "game/world/TurnEngine.h"
#include "velmar/engine/core/AppIdentity.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/DataManager.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/INetworking.h"

namespace {
constexpr size_t kLineBufferSize = 2048;

// Outlives every reset of the turn engine: it is the program's, not the game's.
void (*&syncTraceHook())(const std::string&)
{
    static void (*hook)(const std::string&) = nullptr;
    return hook;
}

// Used by getSyncReportHost only when the device section of the data store holds no host.
std::string& syncReportHost()
{
    static std::string host;
    return host;
}
} // namespace

void writeSyncLog(const char* format, ...)
{
    TurnEngineState& e = getTurnEngine();
    // Once a desync turn is recorded nothing more is kept, so the log ends at the point of
    // divergence.
    const bool kept = e.logging && e.lineLimit != 0 && e.desyncTurn == -1 && currentGameNetwork &&
                      currentGameNetwork->isInGame();
    if (!format || (!kept && !syncTraceHook()))
        return;
    char line[kLineBufferSize];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 2047 characters plus the terminator.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (syncTraceHook())
        syncTraceHook()(line);
    if (!kept)
        return;
    e.syncLog.emplace_back(line);
    if (e.logSink)
        e.logSink(e.syncLog.back());
}

void setSyncTraceHook(void (*hook)(const std::string& line))
{
    syncTraceHook() = hook;
}

void setSyncLogging(bool on)
{
    getTurnEngine().logging = on;
}

bool isSyncLogging()
{
    return getTurnEngine().logging;
}

void setSyncLogLineLimit(int32_t limit)
{
    getTurnEngine().lineLimit = limit;
}

const std::vector<std::string>& getSyncLog()
{
    return getTurnEngine().syncLog;
}

void clearSyncLog()
{
    getTurnEngine().syncLog.clear();
}

// Drops the oldest lines: with a limit of 3 and five lines, the first two go. A negative limit
// counts as 0 and empties the log.
void trimSyncLog()
{
    TurnEngineState& e = getTurnEngine();
    auto limit = static_cast<size_t>(std::max<int32_t>(0, e.lineLimit));
    if (e.syncLog.size() > limit)
        e.syncLog.erase(e.syncLog.begin(), e.syncLog.begin() + static_cast<std::ptrdiff_t>(e.syncLog.size() - limit));
}

void setSyncLogSink(void (*sink)(const std::string& line))
{
    getTurnEngine().logSink = sink;
}

void setSyncReportHost(const std::string& host)
{
    syncReportHost() = host;
}

std::string getSyncReportHost()
{
    std::string stored = getDataString("syncReportHost", DeviceSection);
    return stored.empty() ? syncReportHost() : stored;
}

std::string buildSyncErrorReport()
{
    INetworking* networking = getNetworking();
    std::string text = "Device " + networking->getDeviceModelCode() + ", OS version " + networking->getSystemVersion() +
                       ", Player " + std::to_string(getNetworkLocalPlayerNumber()) + " - " + applicationName + " v" +
                       applicationVersion + "\n\n";
    for (const std::string& line : getSyncLog())
        text += line + "\n";
    return text;
}

void sendSyncErrorReport()
{
    TurnEngineState& e = getTurnEngine();
    if (e.syncLog.empty())
        return;
    // A desync before turn 10 is not reported.
    if (e.logging && e.desyncTurn >= 10) {
        std::string host = getSyncReportHost();
        // Trailing slashes are removed before kSyncReportPath is appended.
        while (!host.empty() && host.back() == '/')
            host.pop_back();
        if (host.empty()) {
            logError(__FILE__, __func__, __LINE__, "no report host is set: the sync-error report was not sent");
        } else {
            if (host.find("://") == std::string::npos)
                host = "http://" + host;
            // The synced random seed serves as the report's id.
            std::map<std::string, std::string> form = {{"game", applicationName},
                                                       {"version", applicationVersion},
                                                       {"id", std::to_string(getSyncedRandomSeed())},
                                                       {"log", buildSyncErrorReport()}};
            // The service sends it at its next tick and releases it when done.
            getNetworking()->createRequestWithParameters(host + kSyncReportPath, form);
        }
    }
    clearSyncLog();
}
