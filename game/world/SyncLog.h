#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The lockstep trace: one line per step of a turn with the synchronised draw
// count and the running checksum. Lines are kept only while logging is on, a
// network game runs and no desync has been seen; formatting is bounded to one
// 2048-byte line, and the format is always the caller's literal.
void writeSyncLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logging switch and line limit (20 at start, 3000 once content is loaded).
void setSyncLogging(bool on);
bool isSyncLogging();
void setSyncLogLineLimit(int32_t limit);
const std::vector<std::string>& getSyncLog();
void clearSyncLog();
// Drops the oldest lines beyond the limit.
void trimSyncLog();
// Called with every line that is kept (the replay tool writes them to its trace file).
void setSyncLogSink(void (*sink)(const std::string& line));
// The program's whole trace (cindervale --trace): while a hook is set, every
// line written goes to it as well, kept in the log or not, in single play too.
void setSyncTraceHook(void (*hook)(const std::string& line));
