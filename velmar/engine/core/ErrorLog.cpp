#include "velmar/engine/core/ErrorLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The text after the last '/' and before the last '.' of what follows it.
std::string baseNameOf(const char* path)
{
    std::string name = path ? path : "";
    size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

void logError(const char* sourcePath, const char* function, int line, const char* format, ...)
{
    std::string text = "ERROR - " + baseNameOf(sourcePath) + "::" + (function ? function : "") + "::"
        + std::to_string(line) + " - ";

    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        std::string message(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(message.data(), message.size(), format, args);
        message.resize(static_cast<size_t>(length));
        text += message;
    }
    va_end(args);
    text += '\n';

    // One write per line so lines from different threads do not interleave.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
