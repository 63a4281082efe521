#pragma once

#include <cstdint>

#include "game/app/Environment.h"

// The replay tool's headless world layer. Until players build with their
// characters, a tap-world action (type 1) of a replay is a scripted world
// operation chosen by p1 (ReplayWorldOperation) on the cell (p2, p3, p4):
// place block type p5, remove, an explosion of radius p5, or water. It runs
// inside the turn on every peer, so it changes the game as a player would.
class ReplayEnvironment : public Environment {
public:
    // What the explosion of a replay does to what it reaches.
    static constexpr float kExplosionDamage = 1000.0f;
    static constexpr float kExplosionPush = 1.0f;

    void handlePlayerAction(const TurnActionRecord& action) override;

    // Counts of what ran, for the summary.
    int32_t placed = 0;
    int32_t removed = 0;
    int32_t explosions = 0;
    int32_t waterReleased = 0;
    int32_t refused = 0; // out of range, outside the world, or not placeable there

private:
    bool runWorldOperation(const TurnActionRecord& action);
};
