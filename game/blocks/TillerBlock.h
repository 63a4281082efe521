#pragma once

#include "game/blocks/Block.h"

// The tiller (type 120), built into a natural block's own cell, turns into
// tilled soil (121) after a while; tilled soil renews itself on the same count.
class TillerBlock : public ActiveBlock {
public:
    static constexpr int32_t kTiller = 120;
    static constexpr int32_t kTilledSoil = 121;

    TillerBlock(Terrain* terrain, int32_t typeId);

    bool canBeAddedAt(int32_t x, int32_t y, int32_t z) override;
    void updateTurn() override;

    float tillElapsed = 0.0f;
    float tillTime = 20.0f;
};
