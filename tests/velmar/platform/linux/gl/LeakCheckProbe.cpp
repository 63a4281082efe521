// Run by ctest in the sanitised build: a GL context brings in the system
// libraries whose own allocations are suppressed, then the program leaks a
// block of its own. The leak checker must still name that block.
#include <cstdio>
#include <cstring>
#include <string>

#include "velmar/platform/linux/GLContext.h"

namespace {
char* keptOnlyHere = nullptr;
}

int main()
{
    PlatformOptions options;
    options.headless = true;
    options.width = 16;
    options.height = 16;
    std::string error;
    auto context = GLContext::create(options, &error);
    if (!context || !context->makeCurrent()) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return 1;
    }
    context.reset();
    keptOnlyHere = new char[4321];
    std::memset(keptOnlyHere, 1, 4321);
    keptOnlyHere = nullptr;
    return 0;
}
