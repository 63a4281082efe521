#pragma once

#include <string>

// The platform services' settings: addresses, ids and keys that a deployment
// may change. A value comes from a run's override (tests, the command line),
// else from the data store's "Velmar.Settings" section, else the built-in
// default. Unknown names give empty text.
inline constexpr char ServiceSettingsSection[] = "Velmar.Settings";

std::string getServiceSetting(const std::string& name);
// For this run only; an empty value is an override too. Any thread.
void setServiceSettingOverride(const std::string& name, const std::string& value);
void clearServiceSettingOverride(const std::string& name);
void clearServiceSettingOverrides();
