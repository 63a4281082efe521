#pragma once

#include <cstdint>
#include <string>

// The command line of the program.
struct ProgramOptions {
    // --help or -h: print the usage and do nothing else.
    bool help = false;
    bool headless = false;
    // Quit after this many frames; 0 runs until the window is closed.
    int64_t frames = 0;
    // Surface size in points.
    int32_t width = 1280;
    int32_t height = 720;
    // Empty: the defaults ($XDG_DATA_HOME/cindervale; "resources" beside the program).
    std::string dataDirectory;
    std::string resourceDirectory;
    // Empty: no screenshot; else the PNG the last frame is written to.
    std::string screenshotPath;
};

struct ProgramOptionsResult {
    bool ok = false;
    std::string error;  // names the flag and what is wrong with it
    ProgramOptions options;
};

ProgramOptionsResult parseProgramOptions(int argc, const char* const* argv);
std::string programUsage(const std::string& programName);
