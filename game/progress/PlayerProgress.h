#pragma once

#include <cstdint>

// What the game reads of the current player's profile. Until profiles exist
// every player is a new one.
int32_t getPlayerCharacterLevel();
