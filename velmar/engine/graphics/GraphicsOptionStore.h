#pragma once

#include <string>

// The player's graphics choices in the data store: the value of each
// visible option under the device code in decimal, ".graphics." and the
// option key, in the current data section.

std::string graphicsOptionDataKey(const std::string& optionKey);
// Writes the current value of every visible option.
void storeGraphicsOptions();
// Selects every visible option's stored value (none stored: the default)
// and applies the options.
void restoreGraphicsOptions();
