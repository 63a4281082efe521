#pragma once

#include <string>

// Set by the sound engine once it exists: plays the named sound once at a
// world position with the default distances. Until then positional plays
// requested by the scene graph are dropped.
inline void (*playSoundAtHook)(const std::string& soundName, float x, float y, float z) = nullptr;
