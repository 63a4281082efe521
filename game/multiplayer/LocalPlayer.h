#pragma once

#include <cstdint>

// The number of this device's player in the game network; 0 without a network.
int32_t getLocalPlayerNumber();
