#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"

class BuildableObject;
class TerrainPlayerCharacter;

// Shared by the player character's command and build files.
namespace playercommands {

// A record's float parameter as an id, slot, state or level: truncated, with
// what is not a number or beyond the int range read as -1.
inline int32_t truncatedParam(float value)
{
    if (!std::isfinite(value) || value <= -2147483648.0f || value >= 2147483648.0f)
        return -1;
    return static_cast<int32_t>(value);
}

// Feedback to the owner of the character: callers check isLocal.
inline void alert(const std::string& text)
{
    if (topLayer)
        topLayer->showAlertMessage(text, -1);
}

inline void message(const std::string& text)
{
    showMessage(text, -1, 2.0f);
}

// Alive and taking part: its play state lets it act.
bool isActiveInGame(const TerrainPlayerCharacter& character);

// Prices are met from the acting player's own wallet, whichever catalogue
// table the object came from (a player without a table of its own reads the
// local one, whose owner is another player).
bool canPlayerAfford(BuildableObject& object, int32_t player);
void payForPlayer(BuildableObject& object, int32_t player);

} // namespace playercommands
