#pragma once

#include <string_view>

// True when `name` is one whole word of a blank-separated extension list.
bool hasExtensionWord(const char* list, std::string_view name);
