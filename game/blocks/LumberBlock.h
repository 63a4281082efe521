#pragma once

#include "game/blocks/Block.h"

// The lumber mill (107): built into a tree trunk that stands on natural
// ground; while powered it trickles wood into every wallet and pays wood at
// the end of each wave.
class LumberBlock : public ActiveBlock {
public:
    static constexpr int32_t kLumberMillType = 107;
    static constexpr int32_t kTrickleWood = 10;

    LumberBlock(Terrain* terrain, int32_t typeId);

    bool canBeAddedAt(int32_t x, int32_t y, int32_t z) override;
    // The wave payout; null when dead, marked or unpowered.
    GameCurrencyAmount* collect(TerrainCharacter* target) override;
    void updateTurn() override;

    float progress = 0.0f;
    float interval = 12.0f; // seconds per trickle payment
    float yield = 0.0f;     // wood per wave payout
};
