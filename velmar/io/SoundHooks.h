#pragma once

#include <string>

// How the scene graph plays a frame sound once at a world position with the
// default distances. The sound module points it at playSoundAt when it is
// linked in; while it is null frame sounds play nothing.
inline void (*playSoundAtHook)(const std::string& soundName, float x, float y, float z) = nullptr;
