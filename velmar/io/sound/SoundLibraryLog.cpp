/*
 * Points standard error at a temporary file for a while, then sorts what arrived there line by
 * line. begin() swaps the descriptor itself, so output that bypasses the program's own streams is
 * caught too. end() swaps it back, remembers the last error a library gave and writes the kept
 * lines out. A non-null capture marks a running capture, and savedStderr holds a valid descriptor
 * only during one.
 */
#include "velmar/io/sound/SoundLibraryLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// OpenAL Soft's prefix before and since its logging was reworked, and ALSA's.
constexpr const char* kOpenALPrefixes[] = {"AL lib: ", "[ALSOFT] "};
constexpr const char* kALSAPrefix = "ALSA lib ";
constexpr const char* kErrorLevel = "(EE) ";

// A text shorter than the prefix gives false, since compare stops at the end of the text.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

const char* openALPrefixOf(const std::string& line)
{
    for (const char* prefix : kOpenALPrefixes) {
        if (startsWith(line, prefix))
            return prefix;
    }
    return nullptr;
}

// Loops because write may take only part of the text; an interrupted call is retried, and any
// other failure drops the rest.
void writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

std::string readAll(FILE* file)
{
    std::string text;
    // Writes through the duplicated descriptor moved the shared file offset, so reading has to go
    // back to the start first.
    std::rewind(file);
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    return text;
}

}  // namespace

SoundLibraryLog::~SoundLibraryLog()
{
    end(true);
}

bool SoundLibraryLog::isLibraryLine(const std::string& line)
{
    return openALPrefixOf(line) != nullptr || startsWith(line, kALSAPrefix);
}

std::string SoundLibraryLog::errorText(const std::string& line)
{
    std::string text;
    if (const char* prefix = openALPrefixOf(line)) {
        // Only errors: its warnings name back ends it merely skipped.
        text = line.substr(std::char_traits<char>::length(prefix));
        if (!startsWith(text, kErrorLevel))
            return "";
        text.erase(0, std::char_traits<char>::length(kErrorLevel));
        // The older format names the function first.
        const size_t colon = text.find(": ");
        // Cuts only when the first space is the one after the colon: "alc_open: no device" becomes
        // "no device", while "Could not open: busy" stays whole.
        if (colon != std::string::npos && text.find(' ') > colon)
            text.erase(0, colon + 2);
    } else if (startsWith(line, kALSAPrefix)) {
        // "file.c:line:(function) message"
        text = line.substr(std::char_traits<char>::length(kALSAPrefix));
        const size_t close = text.find(") ");
        if (close != std::string::npos)
            text.erase(0, close + 2);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

bool SoundLibraryLog::begin()
{
    // Ends a capture still running, or its saved descriptor would be overwritten and lost; error
    // is cleared afterwards because end() may set it.
    end(true);
    error.clear();
    std::fflush(stderr);
    capture = std::tmpfile();
    if (capture == nullptr)
        return false;
    savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    // On failure both fields go back to their idle values, so a later end() returns at once.
    if (savedStderr < 0 || dup2(fileno(capture), STDERR_FILENO) < 0) {
        if (savedStderr >= 0)
            ::close(savedStderr);
        savedStderr = -1;
        std::fclose(capture);
        capture = nullptr;
        return false;
    }
    return true;
}

void SoundLibraryLog::end(bool librariesSpeak)
{
    if (capture == nullptr)
        return;
    // Text still buffered belongs to the capture, so it must be flushed before the descriptor is
    // switched back.
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    savedStderr = -1;
    const std::string text = readAll(capture);
    std::fclose(capture);
    capture = nullptr;

    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find('\n', start);
        // Each line keeps its newline, and a last line without one runs to the end: "a\nb" gives
        // "a\n" and then "b".
        stop = stop == std::string::npos ? text.size() : stop + 1;
        const std::string line = text.substr(start, stop - start);
        start = stop;
        if (!isLibraryLine(line)) {
            kept += line;
            continue;
        }
        const std::string reason = errorText(line);
        // Recorded even when the line itself is withheld; lines without a reason leave the earlier
        // one in place.
        if (!reason.empty())
            error = reason;
        if (librariesSpeak)
            kept += line;
    }
    writeAll(STDERR_FILENO, kept);
}
