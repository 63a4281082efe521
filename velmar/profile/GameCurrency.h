#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/core/Object.h"

// One registered currency with its global amount: the player's resources when
// no wallet stands in for them.
class GameCurrency : public Object {
public:
    GameCurrency();

    int32_t index = 0;  // registration order
    std::string name;
    std::string displayName;
    std::string description;
    std::string iconFrame;
    std::string symbol;
    int32_t group = 0;
    int32_t amount = 0;
    int32_t minimum = 0;
    int32_t maximum = -1;  // below 1: none
};
