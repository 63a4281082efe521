#pragma once

#include "game/blocks/Block.h"

// A model block (type 106, not for sale) standing on a floor: its Explode
// action kills every character of the other teams at once and removes it.
class KillAllBlock : public Block {
public:
    static constexpr int32_t kType = 106;

    KillAllBlock(Terrain* terrain, int32_t typeId);

    // The local team gets the Explode action.
    void init() override;
    bool doGameAction(const TurnActionRecord& action) override;
};
