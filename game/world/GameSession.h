#pragma once

#include <cstdint>

// Players taking part in the current game; one in single play.
extern int32_t sessionPlayerCount;
// Set while a saved game waits for the world it is loaded into.
extern bool savedGamePending;

// More than one player, or the game network is in a match.
bool isMultiplayerGame();
