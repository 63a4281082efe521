#pragma once

#include <cstdint>

// The one set of screen metrics: the drawable's pixel size, the letterboxed
// viewport inside it and the virtual screen (480 x 320 units on the short
// side) that the interface and the 2-D layers are laid out in.
struct ScreenMetrics {
    int32_t surfaceWidth = 0;
    int32_t surfaceHeight = 0;
    int32_t surfacePixelCount = 0;
    // The surface size again, for targets sized as a fraction of the screen.
    int32_t targetBasisWidth = 0;
    int32_t targetBasisHeight = 0;
    int32_t viewportX = 0;
    int32_t viewportY = 0;
    int32_t viewportWidth = 0;
    int32_t viewportHeight = 0;
    // Virtual size in the interface's orientation.
    float screenWidth = 480.0f;
    float screenHeight = 320.0f;
    // Virtual size in the surface's own orientation.
    float frameScreenWidth = 480.0f;
    float frameScreenHeight = 320.0f;
    float pixelsPerUnitX = 1.0f;
    float pixelsPerUnitY = 1.0f;
    // Viewport pixels per virtual unit across; line widths and point sizes scale by it.
    float contentScale = 1.0f;
};

extern ScreenMetrics screenMetrics;

// The engine's screen values: screenMetrics.screenWidth and screenHeight in
// points (the virtual units) and this, the pixels per point. It is the
// metrics' content scale itself, 1 until the surface is set and recomputed
// with the metrics whenever the surface changes (global event 21).
inline float& screenScale = screenMetrics.contentScale;
