/*
 * Turns the command line into platform options; only an exact "--headless" after the program name
 * changes a default.
 */
#include "velmar/platform/linux/PlatformOptions.h"

#include <cstring>

PlatformOptions PlatformOptions::fromArguments(int argc, const char* const* argv)
{
    PlatformOptions options;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], "--headless") == 0)
            options.headless = true;
    }
    return options;
}
