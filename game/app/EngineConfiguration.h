#pragma once

#include <cstdint>

// The game's engine configuration, run once at engine start: the frame rate
// for this device (30 on low-end devices, else 60).
void configureEngine();

// Low-end: a handheld below performance tier 3. The desktop never is.
bool isLowEndDevice(int32_t deviceClass, int32_t performanceTier);
