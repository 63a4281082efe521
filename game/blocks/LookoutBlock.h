#pragma once

#include <cstdint>
#include <vector>

#include "game/blocks/Block.h"

// The Motion Sensor (type 81): while powered it reveals cloaked characters of
// every team near it, once a second of turns, so that turrets can target them.
class LookoutBlock : public ActiveBlock {
public:
    static constexpr int32_t kType = 81;

    LookoutBlock(Terrain* terrain, int32_t typeId);
    ~LookoutBlock() override;

    // Whether this lookout takes part in a reveal pass.
    bool isWatching() const;

    float sensorRange = 200.0f; // on each axis, world units
};

// Lookouts constructed with a terrain, in creation order.
std::vector<LookoutBlock*>& lookouts();
// Turns until the next reveal pass.
extern int32_t lookoutCountdown;

// The reveal pass, once a second of turns; the terrain turn update calls it
// right after its active blocks.
void updateLookouts(Terrain* terrain);
