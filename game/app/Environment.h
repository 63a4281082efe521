#pragma once

#include <cstdint>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

class Barracks;
class Terrain;
class TerrainCharacter;
struct TurnActionRecord;

// The 3-D world layer while a game runs: the terrain, the player characters and
// the barracks, and the handler of player-owned turn actions. The game screen
// builds on it; headless games (tools, tests) use it as it is.
class Environment : public EventDispatcher {
public:
    Environment();
    ~Environment() override;

    // Player-owned actions (owner kind 2), after the HUD's handler.
    virtual void handlePlayerAction(const TurnActionRecord& action);

    Terrain* terrain = nullptr;                      // owned
    TerrainCharacter* localCharacter = nullptr;      // owned by the terrain
    std::vector<TerrainCharacter*> playerCharacters; // owned by the terrain
    Barracks* barracks = nullptr;
    bool released = false;
    bool beingDestroyed = false;
    int32_t fixedHour = -1;
    float currentHour = 12.0f;
};
