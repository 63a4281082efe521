#pragma once

#include <cstdint>

// The game's engine configuration, run once at engine start: the frame rate
// for this device (30 on low-end devices, else 60) and the resource variants
// its graphics can afford.
void configureEngine();

// The "@lq" and "@lr" resource-name modifier bits a device with this
// performance tier and value wants.
int32_t lowQualityResourceModifiers(int32_t performanceTier, int32_t performanceValue);

// Low-end: a handheld below performance tier 3. The desktop never is.
bool isLowEndDevice(int32_t deviceClass, int32_t performanceTier);
