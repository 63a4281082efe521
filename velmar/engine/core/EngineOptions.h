#pragma once

#include <cstdint>

// Bit i stands for the i-th resource-name modifier ("@2x", "@3x", "@4x", "@lq",
// "@lr", ...); the resource lookup prefers names that match it. 0 at start.
extern int32_t wantedResourceModifiers;

// 0 low resolution ("@lr"), 1 low quality ("@lq"), 2 double-scale display ("@2x"),
// 3 quadruple-scale display ("@2x" and "@4x"). Other numbers do nothing.
void setEngineOption(int32_t option, bool on);
