#pragma once

#include <cstdint>
#include <string>

// One stat bonus an equipped item gives its holder.
struct EquipBonus {
    int32_t id = 0;
    std::string stat;
    float amount = 0.0f;
    int32_t modificationId = -1;  // its modification on the holder; -1: none
};
