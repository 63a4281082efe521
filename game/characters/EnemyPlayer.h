#pragma once

#include <cstdint>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

class Terrain;
class TerrainCharacter;

// The enemy side of a game: it plans the squads of each level and, while it
// is not idle, runs once per turn. Owned by the game session, which releases
// it at the next reset.
class EnemyPlayer : public EventDispatcher {
public:
    static constexpr int32_t kSquadEntrySize = 4;

    explicit EnemyPlayer(int32_t level);
    ~EnemyPlayer() override;

    // Builds the squad plan of the current level; the plan starts empty and
    // the wave planner fills it.
    virtual void planLevel();
    // Sets the level and rebuilds the squad plan.
    virtual void setLevel(int32_t newLevel);
    // Appends one squad entry of four values (a saved game restores its plan this way).
    virtual void addSquadEntry(int32_t a, int32_t b, int32_t c, int32_t d);
    // Once per turn from the game update; does nothing while idle.
    virtual void update();
    // An enemy leaves the game (killed or released inside the turn): a decoy
    // no longer counts.
    virtual void onEnemyRemoved(TerrainCharacter* enemy);

    int32_t getLevel() const { return level; }
    const std::vector<int32_t>& getSquadPlan() const { return squadPlan; }
    // Turns run while not idle since the current level was planned.
    int32_t getActiveTurns() const { return activeTurns; }

    // Set: no squads are sent and the per-turn update is suspended.
    bool idle = false;
    // Set by the world layer when it builds the world; not owned.
    Terrain* terrain = nullptr;

private:
    int32_t level = 0;
    int32_t activeTurns = 0;
    std::vector<int32_t> squadPlan; // four values per squad entry
};
