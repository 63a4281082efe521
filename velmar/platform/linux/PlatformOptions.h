#pragma once

#include <string>

// How the platform layer should come up: in a window, or headless into an
// off-screen framebuffer of the given size.
struct PlatformOptions {
    bool headless = false;
    // Surface size in points; the drawable is this times `scale` in pixels.
    int width = 1280;
    int height = 720;
    // Pixels per point of the headless surface (a window reports its own).
    float scale = 1.0f;
    // Highest GL ES context version to try: 30 (ES 3, then ES 2) or 20.
    int maxApiVersion = 30;
    std::string title = "Cindervale";

    // Reads the platform's own switches ("--headless") and ignores the rest.
    static PlatformOptions fromArguments(int argc, const char* const* argv);
};
