#pragma once

#include <string>

// Set once by the device plug-in from the application bundle, before readers run.
extern std::string applicationName;
extern std::string gameName;
extern std::string applicationVersion;
extern std::string bundleIdentifier;
