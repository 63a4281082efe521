/*
 * Storage for the process-wide identity strings; the version reads "0" until set.
 */
#include "velmar/engine/core/AppIdentity.h"

std::string applicationName;
std::string gameName;
std::string applicationVersion = "0";
std::string bundleIdentifier;
