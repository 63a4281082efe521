#pragma once

#include <cstdio>
#include <string>

// What the sound libraries write on standard error while a device opens.
// OpenAL Soft fixes its log level once per process and ALSA prints through
// its default handler, so each retry at a missing device would repeat the
// same errors. Between begin() and end() standard error goes to a temporary
// file; end() puts it back and copies the captured lines over: the
// libraries' own only when they may speak, every other line always, so a
// line another part of the program wrote meanwhile is not lost.
class SoundLibraryLog {
public:
    SoundLibraryLog() = default;
    // A capture still open ends with every line kept.
    ~SoundLibraryLog();
    SoundLibraryLog(const SoundLibraryLog&) = delete;
    SoundLibraryLog& operator=(const SoundLibraryLog&) = delete;

    // False, and nothing captured, when standard error cannot be redirected.
    bool begin();
    void end(bool librariesSpeak);

    // The last error line a library gave in the last capture, without the
    // library's prefix and function name; empty when it gave none.
    const std::string& lastError() const { return error; }

    // Whether the line is one of OpenAL Soft's or ALSA's.
    static bool isLibraryLine(const std::string& line);
    // The reason an error line of theirs gives; empty for other lines.
    static std::string errorText(const std::string& line);

private:
    FILE* capture = nullptr;
    int savedStderr = -1;
    std::string error;
};
