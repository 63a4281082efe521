#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/core/Object.h"

class Terrain;

// The area buff a character carries: what kind it is, whose it is, how
// strong and for which team. What it does to the characters around its owner
// comes with the buffs themselves.
class AOEEffect : public Object {
public:
    explicit AOEEffect(Terrain* terrain);

    Terrain* terrain = nullptr; // not owned
    std::string kind;
    int32_t ownerId = -1;
    float value = 0.0f;
    int32_t team = 0;
};
