#pragma once

#include <string>

#include "game/world/SyncLog.h"

// Whether a kept line of the sync log contains the text.
inline bool syncLogHas(const std::string& text)
{
    for (const std::string& line : getSyncLog())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
